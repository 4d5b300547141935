/*
 * Builds program files with MakeVmp, whole or altered in version, magic, location byte, byte sum
 * or length, writes them to a temporary folder and reads them back through CVMPFileInputStream.
 * Opening the stream can already store an error, which ReadHeader then returns; on success
 * ReadHeader fills the CFile given to the constructor. IsVMPFile, ReadVMPInfoField and
 * GetVMPFileVersion inspect the same stream and need no ReadHeader call before them. The last test
 * runs these three over the payload of a BIN container instead.
 */
#include "FileStream/VMPFileStream.h"
#include "FileStream/BINFileStream.h"
#include "Protocol/FileTransfer/File.h"

#include "common/TempDir.h"
#include "ostrel/FileStream/StreamFixtures.h"

#include <gtest/gtest.h>

using namespace Ostrel::FileStream;
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::FourCCFromString;
using namespace StreamFixtures;

TEST(ProgramContainer, HeaderAndInformationFillTheItem)
{
    CTempDir dir;
    const std::string path = dir / "Grand.vmp";
    const Bytes file = MakeVmp();
    WriteFile(path, file);
    CFile item;
    CVMPFileInputStream in(path, &item, false);
    ASSERT_TRUE(in.IsOk());
    ASSERT_EQ(ErrorNone, in.ReadHeader());
    EXPECT_EQ("Grand", item.GetName());
    EXPECT_EQ(int32_t(file.size()), item.GetSize());
    EXPECT_EQ(3, item.GetBank());
    EXPECT_EQ(4, item.GetLocation());
    EXPECT_EQ(-1, item.GetCategory());
    // 1088 is 0x0440: the item keeps the raw number, not the decoded 440.
    EXPECT_EQ(1088, item.GetVersion());
    EXPECT_EQ(FourCCFromString("vmp"), item.GetType());
    // The stream sees the whole file, header included.
    EXPECT_EQ(wxFileOffset(file.size()), in.GetLength());
    // ReadHeader has to leave the stream at offset 0, or this read would come up short.
    Bytes back(file.size());
    in.Read(back.data(), back.size());
    EXPECT_EQ(file, back);
    // The read above left the stream at its end, so ReadVMPInfoField has to seek to the field by
    // itself.
    uint32_t field = 0;
    EXPECT_EQ(ErrorNone, ReadVMPInfoField(in, field));
    EXPECT_EQ(3u, field);
}

TEST(ProgramContainer, VersionsAndDecodedFileVersion)
{
    struct SCase
    {
        uint16_t version;
        uint16_t infoVersion;
        uint8_t minor;
        // Depends on the file version but not on infoVersion: the rows with 0x0406 and 0x0451
        // still count as program files.
        bool isVmp;
        EError infoField;
        EError fileVersion;
        // Major version times 100 plus minor times 10: 0x0440 is major 4, so minor 2 gives 420,
        // and 0x0450 with minor 0 gives 500. It is compared only when fileVersion is ErrorNone;
        // elsewhere the 0 is a filler.
        int32_t decoded;
        EError readHeader;
    };
    // File versions 0x0423, 0x0430, 0x0440 and 0x0450 pass while their neighbours 0x0422 and
    // 0x0431 fail; infoVersion passes at 0x0407 but fails at 0x0406 and 0x0451. ReadHeader turns
    // each of these failures into ErrorHeader, yet it accepts 0x0430 and 0x0423, for which
    // GetVMPFileVersion has no answer.
    const SCase cases[] = {
        {0x0440, 0x0440, 2, true, ErrorNone, ErrorNone, 420, ErrorNone},
        {0x0450, 0x0407, 0, true, ErrorNone, ErrorNone, 500, ErrorNone},
        {0x0430, 0x0430, 1, true, ErrorNone, ErrorVersion, 0, ErrorNone},
        {0x0423, 0x042F, 1, true, ErrorNone, ErrorVersion, 0, ErrorNone},
        {0x0422, 0x0440, 1, false, ErrorVersion, ErrorVersion, 0, ErrorHeader},
        {0x0431, 0x0440, 1, false, ErrorVersion, ErrorVersion, 0, ErrorHeader},
        {0x0440, 0x0406, 1, true, ErrorVersion, ErrorVersion, 0, ErrorHeader},
        {0x0440, 0x0451, 1, true, ErrorVersion, ErrorVersion, 0, ErrorHeader},
    };
    CTempDir dir;
    const std::string path = dir / "Versions.vmp";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << std::hex << c.version << " " << c.infoVersion);
        SVmpFields fields;
        fields.version = c.version;
        fields.infoVersion = c.infoVersion;
        fields.minor = c.minor;
        WriteFile(path, MakeVmp(fields));
        CFile item;
        CVMPFileInputStream in(path, &item, false);
        EXPECT_EQ(c.isVmp, IsVMPFile(in));
        uint32_t field = 0;
        EXPECT_EQ(c.infoField, ReadVMPInfoField(in, field));
        int32_t version = 0;
        EXPECT_EQ(c.fileVersion, GetVMPFileVersion(in, version));
        if (c.fileVersion == ErrorNone)
        {
            EXPECT_EQ(c.decoded, version);
        }
        EXPECT_EQ(c.readHeader, in.ReadHeader());
    }
}

TEST(ProgramContainer, WrongMagicIsTagError)
{
    CTempDir dir;
    const std::string path = dir / "Magic.vmp";
    SVmpFields fields;
    // The free functions tell a wrong magic (ErrorTag) from a wrong version (ErrorVersion);
    // ReadHeader reports both as ErrorHeader.
    fields.magic = "TVMQ";
    WriteFile(path, MakeVmp(fields));
    CFile item;
    CVMPFileInputStream in(path, &item, false);
    EXPECT_FALSE(IsVMPFile(in));
    uint32_t field = 0;
    EXPECT_EQ(ErrorTag, ReadVMPInfoField(in, field));
    int32_t version = 0;
    EXPECT_EQ(ErrorTag, GetVMPFileVersion(in, version));
    EXPECT_EQ(ErrorHeader, in.ReadHeader());
}

TEST(ProgramContainer, LocationByte)
{
    CTempDir dir;
    const std::string path = dir / "Location.vmp";
    // The byte holds the location plus one, so 0 means no location (-1) and 255 means 254, which
    // needs an unsigned read.
    for (auto [byte, location] : {std::pair<uint8_t, int32_t>{0, -1}, {1, 0}, {255, 254}})
    {
        // Without the cast the byte would be printed as a character.
        SCOPED_TRACE(int(byte));
        SVmpFields fields;
        fields.locationPlusOne = byte;
        WriteFile(path, MakeVmp(fields));
        CFile item;
        CVMPFileInputStream in(path, &item, false);
        ASSERT_EQ(ErrorNone, in.ReadHeader());
        EXPECT_EQ(location, item.GetLocation());
    }
}

TEST(ProgramContainer, ByteSumGuardsEverythingAfterTheHeader)
{
    CTempDir dir;
    const std::string path = dir / "Sum.vmp";
    SVmpFields fields;
    fields.correctSum = false;
    WriteFile(path, MakeVmp(fields));
    CFile item;
    CVMPFileInputStream checked(path, &item, false);
    // The sum is checked while the stream is opened, so the error is there before ReadHeader,
    // which passes it on.
    EXPECT_EQ(ErrorChecksum, checked.GetStoredError());
    EXPECT_EQ(ErrorChecksum, checked.ReadHeader());
    // With true as the third argument the sum is not checked, and the otherwise intact file
    // parses.
    CVMPFileInputStream unchecked(path, &item, true);
    EXPECT_EQ(ErrorNone, unchecked.ReadHeader());

    // The header itself is not summed: changing a byte in its unread part keeps the sum valid.
    Bytes file = MakeVmp();
    file[15] ^= 0xFF;
    WriteFile(path, file);
    CVMPFileInputStream header(path, &item, false);
    EXPECT_EQ(ErrorNone, header.ReadHeader());
    file = MakeVmp();
    file[60] ^= 0x01;
    WriteFile(path, file);
    CVMPFileInputStream body(path, &item, false);
    EXPECT_EQ(ErrorChecksum, body.ReadHeader());
}

TEST(ProgramContainer, TruncatedFilesAreHeaderErrors)
{
    CTempDir dir;
    const std::string path = dir / "Cut.vmp";
    const Bytes full = MakeVmp();
    for (size_t length : {size_t(10), size_t(22), size_t(60), size_t(124)})
    {
        SCOPED_TRACE(length);
        WriteFile(path, Bytes(full.begin(), full.begin() + length));
        CFile item;
        // The sum check is off, so ErrorHeader comes from the missing bytes and not from a sum
        // that no longer fits.
        CVMPFileInputStream in(path, &item, true);
        EXPECT_EQ(ErrorHeader, in.ReadHeader());
        uint32_t field = 0;
        EXPECT_NE(ErrorNone, ReadVMPInfoField(in, field));
    }
}

TEST(ProgramContainer, ReadThroughBinPayload)
{
    CTempDir dir;
    const std::string path = dir / "Grand.vpno";
    SVmpFields fields;
    fields.bank = 7;
    fields.version = 0x0450;
    fields.minor = 3;
    WriteFile(path, MakeBin(MakeVmp(fields), SBinFields{"CBIN", 0, "vpno"}));
    CFile item;
    CBINFileInputStream in(path, &item, false);
    ASSERT_EQ(ErrorNone, in.ReadHeader());
    EXPECT_TRUE(IsVMPFile(in));
    uint32_t field = 0;
    EXPECT_EQ(ErrorNone, ReadVMPInfoField(in, field));
    EXPECT_EQ(7u, field);
    int32_t version = 0;
    EXPECT_EQ(ErrorNone, GetVMPFileVersion(in, version));
    // 0x0450 gives major 5, and minor 3 adds 30.
    EXPECT_EQ(530, version);
    // The reads leave the stream where it was.
    EXPECT_EQ(0, in.TellI());
}
