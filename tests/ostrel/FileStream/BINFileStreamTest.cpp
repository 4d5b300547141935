/*
 * Checks the BIN container as it is written and read back: a 24-byte header, the payload, and a
 * two-byte checksum over both. The output stream takes type, bank, location, category, version and
 * time from an item, and the target file appears or changes only when Close succeeds. The input
 * stream checks the checksum on construction unless told to skip it, and ReadHeader then fills the
 * item before the payload is read. Both streams count positions from the start of the payload, so
 * header and checksum stay out of reach.
 */
#include "FileStream/BINFileStream.h"
#include "FileStream/StreamFactory.h"
#include "Protocol/FileTransfer/File.h"

#include "common/FileSizeLimit.h"
#include "common/TempDir.h"
#include "ostrel/FileStream/StreamFixtures.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

using namespace Ostrel::FileStream;
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::FourCCFromString;
using namespace StreamFixtures;

namespace
{
// The encoder's "vom" file with the payload "abc": bank, location and category all ones, version 8,
// then the CRC-16/CCITT-FALSE of the 27 bytes before it, low byte first.
const Bytes VomAbcFile = {0x43, 0x42, 0x49, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x76, 0x6F, 0x6D, 0x00, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x08, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0xB2, 0xE9};

// A fixed seed makes the bytes the same on every call, so a failure can be repeated. A shorter
// pattern is also the beginning of a longer one.
Bytes Pattern(size_t count)
{
    Bytes bytes(count);
    uint32_t state = 12345;
    for (auto& b : bytes)
    {
        // The unsigned arithmetic wraps modulo 2^32 by definition. The byte is taken from bit 16
        // upwards because the lowest bits of such a generator repeat after a few steps.
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 16);
    }
    return bytes;
}

// A container of the payload written as name in a temporary folder, and a stream that reads it
// into item with its checksum checked; the header is not read yet.
struct SStoredBin
{
    // Written creates the file and then returns its path, so the file exists by the time the
    // stream's constructor opens it and verifies the checksum.
    SStoredBin(const char* name, const Bytes& payload) : path(dir / name), in(Written(path, payload), &item, false) {}
    static const std::string& Written(const std::string& file, const Bytes& payload)
    {
        WriteFile(file, MakeBin(payload));
        return file;
    }
    // The order of these members matters. They are initialised from top to bottom, so the path
    // needs the folder and the stream needs both the path and the item. They are destroyed in
    // reverse, which closes the stream before its folder goes away.
    CTempDir dir;
    const std::string path;
    CFile item;
    CBINFileInputStream in;
};
} // namespace

// Only type and version are set, so the FF bytes for bank, location and category come from the
// item's defaults. TellO gives 3 and not 27, as the header is not counted.
TEST(BINContainer, EncoderHeaderWrittenByteExact)
{
    CTempDir dir;
    const std::string path = dir / "Strings.vom";
    CFile item;
    item.SetType(FourCCFromString("vom"));
    item.SetVersion(8);
    {
        CBINFileOutputStream out(path, &item);
        ASSERT_TRUE(out.IsOk());
        out.Write("abc", 3);
        EXPECT_EQ(3u, out.LastWrite());
        EXPECT_EQ(3, out.TellO());
        ASSERT_TRUE(out.Close());
        EXPECT_EQ(ErrorNone, out.GetError());
    }
    EXPECT_EQ(VomAbcFile, ReadFile(path));
    // Holds the fixture builder to the same fixed bytes, because many tests below take MakeBin as
    // their reference.
    EXPECT_EQ(VomAbcFile, MakeBin(Text("abc")));
}

TEST(BINContainer, FixtureReadsIntoItem)
{
    CTempDir dir;
    const std::string path = dir / "Strings.vom";
    WriteFile(path, VomAbcFile);
    CFile item;
    CBINFileInputStream in(path, &item, false);
    ASSERT_TRUE(in.IsOk());
    ASSERT_EQ(ErrorNone, in.ReadHeader());
    // The header has no field for the name, the size or the time. The name comes from the file
    // name without its extension, and the size is the file's 29 bytes less 24 for the header and 2
    // for the checksum.
    EXPECT_EQ("Strings", item.GetName());
    EXPECT_EQ(3, item.GetSize());
    // The bank is stored in 16 bits and read back unsigned, so FF FF becomes 65535. The location
    // has the same width but is read as signed and gives -1.
    EXPECT_EQ(65535, item.GetBank());
    EXPECT_EQ(-1, item.GetLocation());
    EXPECT_EQ(-1, item.GetCategory());
    EXPECT_EQ(8, item.GetVersion());
    EXPECT_EQ(0x766F6D00u, item.GetType());
    EXPECT_GT(item.GetTime(), 0);
    EXPECT_EQ(3, in.GetLength());
    char buffer[8] = {};
    in.Read(buffer, sizeof buffer);
    EXPECT_EQ(3u, in.LastRead());
    EXPECT_EQ(std::string("abc"), std::string(buffer, 3));
    EXPECT_TRUE(in.Eof());
    wxString tag;
    // The stream stands at its end here, so ReadTypeTag must find the header regardless of the
    // read position.
    EXPECT_EQ(ErrorNone, CBINFileInputStream::ReadTypeTag(in, tag));
    EXPECT_EQ("vom", tag);
}

TEST(BINContainer, RoundTripWithSeeksAndFileTime)
{
    CTempDir dir;
    const std::string path = dir / "Piano.vsmp";
    const Bytes payload = Pattern(3 * 524288 + 1000);
    CFile written;
    written.SetType(FourCCFromString("vsmp"));
    written.SetBank(5);
    written.SetLocation(-1);
    written.SetCategory(12);
    written.SetVersion(8);
    // The item's time is in milliseconds. The cast comes before the multiplication because 1.6e12
    // does not fit into 32 bits.
    written.SetTime(int64_t(1600000000) * 1000);
    {
        CBINFileOutputStream out(path, &written);
        ASSERT_TRUE(out.IsOk());
        // The encoder writes its blocks out of order: the tail first, then the head.
        const size_t split = 70000;
        // Seeking beyond the end of a still empty payload is allowed on output; the gap is filled
        // by the second write. A checksum summed up in the order of writing would be wrong here.
        EXPECT_EQ(wxFileOffset(split), out.SeekO(split));
        out.Write(payload.data() + split, payload.size() - split);
        EXPECT_EQ(wxFileOffset(0), out.SeekO(0));
        out.Write(payload.data(), split);
        EXPECT_EQ(wxFileOffset(payload.size()), out.GetLength());
        ASSERT_TRUE(out.Close());
    }
    const Bytes file = ReadFile(path);
    // 24 bytes of header and 2 of checksum.
    ASSERT_EQ(payload.size() + 26, file.size());
    // The checksum covers everything before itself and is stored low byte first. It is recomputed
    // bit by bit in the fixture, apart from the stream's own calculation.
    EXPECT_EQ(Crc16Bitwise(file, file.size() - 2), uint16_t(file[file.size() - 2] | file[file.size() - 1] << 8));
    struct stat st;
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    // The file's modification time is in seconds, the item's in milliseconds. As the header holds
    // no time, this is the only place where it survives.
    EXPECT_EQ(1600000000, st.st_mtime);

    CFile read;
    CBINFileInputStream in(path, &read, false);
    ASSERT_EQ(ErrorNone, in.ReadHeader());
    EXPECT_EQ(int32_t(payload.size()), read.GetSize());
    EXPECT_EQ(5, read.GetBank());
    EXPECT_EQ(-1, read.GetLocation());
    EXPECT_EQ(12, read.GetCategory());
    EXPECT_EQ(written.GetType(), read.GetType());
    EXPECT_EQ(int64_t(1600000000) * 1000, read.GetTime());
    Bytes back(payload.size());
    in.Read(back.data(), back.size());
    EXPECT_EQ(back.size(), in.LastRead());
    EXPECT_EQ(payload, back);
}

// The end is reported before any read is tried, and a read then returns nothing instead of the
// checksum bytes that follow the header.
TEST(BINContainer, EmptyPayloadIsAtEndAtOnce)
{
    SStoredBin bin("Empty.vom", {});
    CBINFileInputStream& in = bin.in;
    ASSERT_EQ(ErrorNone, in.ReadHeader());
    EXPECT_EQ(0, bin.item.GetSize());
    EXPECT_EQ(0, in.GetLength());
    EXPECT_TRUE(in.Eof());
    EXPECT_FALSE(in.CanRead());
    char c;
    in.Read(&c, 1);
    EXPECT_EQ(0u, in.LastRead());
}

// Valid read positions for 50 bytes are 0 to 49. Seeking to 50, the end itself, is refused, and a
// refused seek leaves the position alone, so the relative seek by 10 starts from 0.
TEST(BINContainer, SeekStaysInsidePayload)
{
    const Bytes payload = Pattern(50);
    SStoredBin bin("Seek.vom", payload);
    CBINFileInputStream& in = bin.in;
    ASSERT_EQ(ErrorNone, in.ReadHeader());
    EXPECT_EQ(49, in.SeekI(49));
    EXPECT_EQ(49, in.TellI());
    EXPECT_EQ(wxFileOffset(0), in.SeekI(0, wxFromStart));
    EXPECT_EQ(wxInvalidOffset, in.SeekI(50));
    EXPECT_EQ(wxInvalidOffset, in.SeekI(-1));
    EXPECT_EQ(0, in.TellI());
    EXPECT_EQ(10, in.SeekI(10, wxFromCurrent));
    uint8_t b = 0;
    in.Read(&b, 1);
    EXPECT_EQ(payload[10], b);
}

// Of the 100 bytes asked for, only 190 to 199 belong to the payload. The two checksum bytes behind
// them must be neither returned nor counted.
TEST(BINContainer, ReadStopsBeforeChecksum)
{
    const Bytes payload = Pattern(200);
    SStoredBin bin("Tail.vom", payload);
    CBINFileInputStream& in = bin.in;
    ASSERT_EQ(ErrorNone, in.ReadHeader());
    ASSERT_EQ(190, in.SeekI(190));
    uint8_t buffer[100];
    in.Read(buffer, sizeof buffer);
    ASSERT_EQ(10u, in.LastRead());
    EXPECT_TRUE(std::equal(buffer, buffer + 10, payload.begin() + 190));
    EXPECT_TRUE(in.Eof());
    // ReadAt takes its own position, so it works although the stream is at its end, and it is cut
    // off at the payload's end in the same way.
    EXPECT_EQ(10u, in.ReadAt(190, buffer, sizeof buffer));
    EXPECT_EQ(0u, in.ReadAt(200, buffer, sizeof buffer));
}

// The loop runs over all 46 bytes, header and stored checksum included. A CRC-16 detects every
// error confined to 16 adjacent bits, so no single changed byte can slip through. The error is
// known right after construction and ReadHeader repeats it, even where the tag itself was damaged.
TEST(BINContainer, EveryChangedByteFailsTheChecksum)
{
    CTempDir dir;
    const std::string path = dir / "Broken.vom";
    const Bytes good = MakeBin(Pattern(20));
    for (size_t i = 0; i < good.size(); ++i)
    {
        SCOPED_TRACE(i);
        Bytes bad = good;
        bad[i] ^= 0x40;
        WriteFile(path, bad);
        CFile item;
        CBINFileInputStream checked(path, &item, false);
        EXPECT_EQ(ErrorChecksum, checked.GetStoredError());
        EXPECT_FALSE(checked.IsOk());
        EXPECT_EQ(ErrorChecksum, checked.ReadHeader());
    }
    Bytes bad = good;
    // Byte 30 is the payload's byte 6, behind the 24 header bytes. With the check skipped, the
    // header is still valid and all 20 bytes can be read.
    bad[30] ^= 1;
    WriteFile(path, bad);
    CFile item;
    CBINFileInputStream unchecked(path, &item, true);
    ASSERT_EQ(ErrorNone, unchecked.ReadHeader());
    uint8_t buffer[20];
    unchecked.Read(buffer, sizeof buffer);
    EXPECT_EQ(20u, unchecked.LastRead());
}

// The altered headers carry a matching checksum, so the tag and version checks are reached.
// IsBINFile goes by the tag and accepts container version 1, while ReadHeader and ReadTypeTag both
// reject it with the same error.
TEST(BINContainer, HeaderChecks)
{
    struct SCase
    {
        const char* name;
        SBinFields fields;
        bool probedAsBin;
        EError readHeader;
    };
    SBinFields version1;
    version1.containerVersion = 1;
    SBinFields wrongTag;
    wrongTag.tag = "CBIM";
    const SCase cases[] = {{"valid", {}, true, ErrorNone},
                           {"container version 1", version1, true, ErrorVersion},
                           {"wrong tag", wrongTag, false, ErrorTag}};
    CTempDir dir;
    const std::string path = dir / "Header.vom";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile(path, MakeBin(Text("payload"), c.fields));
        CFile scratch;
        CVokraFileInputStream plain(path, &scratch);
        EXPECT_EQ(c.probedAsBin, IsBINFile(plain));
        CFile item;
        CBINFileInputStream in(path, &item, false);
        EXPECT_EQ(c.readHeader, in.ReadHeader());
        wxString tag;
        EXPECT_EQ(c.readHeader, CBINFileInputStream::ReadTypeTag(in, tag));
    }
}

TEST(BINContainer, BankAndLocationMinusOneRoundTrip)
{
    CTempDir dir;
    const std::string path = dir / "Keys.vpno";
    CFile written;
    written.SetType(FourCCFromString("vpno"));
    written.SetBank(-1);
    written.SetLocation(-1);
    {
        CBINFileOutputStream out(path, &written);
        out.Write("x", 1);
        ASSERT_TRUE(out.Close());
    }
    const Bytes file = ReadFile(path);
    // Bytes 8 to 15 are the type tag, the bank and the location. A bank of -1 is written as FF FF
    // but comes back as 65535, so it does not survive the round trip as the same number.
    EXPECT_EQ(Bytes({'v', 'p', 'n', 'o', 0xFF, 0xFF, 0xFF, 0xFF}), Bytes(file.begin() + 8, file.begin() + 16));
    CFile read;
    CBINFileInputStream in(path, &read, false);
    ASSERT_EQ(ErrorNone, in.ReadHeader());
    EXPECT_EQ(65535, read.GetBank());
    EXPECT_EQ(-1, read.GetLocation());
}

// The smallest valid container has 26 bytes. Lengths 24 and 25 hold a whole header but not the
// whole checksum, and are refused like the shorter ones.
TEST(BINContainer, ShortFileStartingWithTag)
{
    CTempDir dir;
    const std::string path = dir / "Short.vom";
    const Bytes full = MakeBin({});
    for (size_t length : {size_t(4), size_t(23), size_t(24), size_t(25)})
    {
        SCOPED_TRACE(length);
        WriteFile(path, Bytes(full.begin(), full.begin() + length));
        CFile item;
        CBINFileInputStream checked(path, &item, false);
        EXPECT_EQ(ErrorChecksum, checked.ReadHeader());
        CBINFileInputStream unchecked(path, &item, true);
        EXPECT_EQ(ErrorHeader, unchecked.ReadHeader());
        // The length must be cut off at 0; for the 4-byte file a plain subtraction would give 4 -
        // 26 = -22.
        EXPECT_EQ(0, unchecked.GetLength());
        char c;
        unchecked.Read(&c, 1);
        EXPECT_EQ(0u, unchecked.LastRead());
    }
}

// Without Close the data is discarded. The empty folder shows that no temporary file stays behind
// either.
TEST(BINContainer, DestroyedWithoutCloseLeavesNothing)
{
    CTempDir dir;
    const std::string path = dir / "Unfinished.vom";
    CFile item;
    {
        CBINFileOutputStream out(path, &item);
        out.Write("abc", 3);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(0u, FolderEntryCount(dir.Path()));
}

// Overwriting follows the same rule: the old content stays until Close replaces it, so an
// interrupted write cannot damage it.
TEST(BINContainer, UnfinishedWriteKeepsExistingTarget)
{
    CTempDir dir;
    const std::string path = dir / "Keep.vom";
    WriteFile(path, VomAbcFile);
    CFile item;
    {
        CBINFileOutputStream out(path, &item);
        out.Write("defgh", 5);
        // Until Close the old file is untouched.
        EXPECT_EQ(VomAbcFile, ReadFile(path));
    }
    EXPECT_EQ(VomAbcFile, ReadFile(path));
    EXPECT_EQ(1u, FolderEntryCount(dir.Path()));
}

TEST(BINContainer, FailedWriteIsReportedAndKeepsTarget)
{
    CTempDir dir;
    const std::string path = dir / "Full.vom";
    WriteFile(path, VomAbcFile);
    CFile item;
    item.SetType(FourCCFromString("vom"));
    const Bytes payload = Pattern(4000);
    CBINFileOutputStream out(path, &item);
    ASSERT_TRUE(out.IsOk());
    {
        // The limit applies only within this block, so the failure hits the write and not the
        // checks that follow.
        CFileSizeLimit limit(1000);
        out.Write(payload.data(), payload.size());
    }
    EXPECT_LT(out.LastWrite(), payload.size());
    EXPECT_FALSE(out.IsOk());
    EXPECT_EQ(ErrorFile, out.GetError());
    // After a failed write Close must refuse to replace the target, and the first error stays
    // readable. The stream still exists when the folder is counted, so the unfinished file is gone
    // before the destructor runs.
    EXPECT_FALSE(out.Close());
    EXPECT_EQ(ErrorFile, out.GetError());
    EXPECT_EQ(VomAbcFile, ReadFile(path));
    EXPECT_EQ(1u, FolderEntryCount(dir.Path()));
}

// The write succeeds and the failure comes only in Close, which has to append 2 bytes at the limit
// of 30. Callers must therefore check the result of Close and not just IsOk after the last write.
TEST(BINContainer, FailedChecksumAppendIsReportedAndKeepsTarget)
{
    CTempDir dir;
    const std::string path = dir / "NoRoom.vom";
    CFile item;
    item.SetType(FourCCFromString("vom"));
    CBINFileOutputStream out(path, &item);
    out.Write("abcdef", 6);
    ASSERT_TRUE(out.IsOk());
    {
        // Room for header and payload but not for the two checksum bytes.
        CFileSizeLimit limit(24 + 6);
        EXPECT_FALSE(out.Close());
    }
    EXPECT_EQ(ErrorFile, out.GetError());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(0u, FolderEntryCount(dir.Path()));
}

// A stream that could not create its file stays usable as an object: writes report 0 bytes and
// Close returns false.
TEST(BINContainer, CreateFailureIsFileError)
{
    CTempDir dir;
    const std::string path = dir / "missing-folder/File.vom";
    CFile item;
    CBINFileOutputStream out(path, &item);
    EXPECT_FALSE(out.IsOk());
    EXPECT_EQ(ErrorFile, out.GetError());
    out.Write("abc", 3);
    EXPECT_EQ(0u, out.LastWrite());
    EXPECT_FALSE(out.Close());
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Writing works without an item, but Close cannot complete the container and gives an error
// distinct from a file error. No target file is created.
TEST(BINContainer, CloseWithoutItemIsArgumentError)
{
    CTempDir dir;
    const std::string path = dir / "NoItem.vom";
    CBINFileOutputStream out(path, nullptr);
    out.Write("abc", 3);
    EXPECT_FALSE(out.Close());
    EXPECT_EQ(ErrorArgument, out.GetError());
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Numbers are stored low byte first: 0x1234 becomes 34 12, -2 becomes FE FF, and 0x01020304
// becomes 04 03 02 01. Bytes 4 to 7 hold the container version, which is 0 unless set.
TEST(BINContainer, HeaderRecordLayout)
{
    SBINHeader header;
    std::memcpy(header.m_tag, "CBIN", 4);
    std::memcpy(header.m_typeTag, "vom", 3);
    header.m_bank = 0x1234;
    header.m_location = -2;
    header.m_category = 0x01020304;
    header.m_version = 8;
    uint8_t bytes[BINHeaderBytes];
    EncodeBINHeader(header, bytes);
    const Bytes expected = {'C',  'B',  'I',  'N',  0, 0, 0, 0, 'v', 'o', 'm', 0,
                            0x34, 0x12, 0xFE, 0xFF, 4, 3, 2, 1, 8,   0,   0,   0};
    EXPECT_EQ(expected, Bytes(bytes, bytes + sizeof bytes));
    SBINHeader decoded;
    DecodeBINHeader(bytes, decoded);
    EXPECT_EQ(-2, decoded.m_location);
    EXPECT_EQ(0x1234, decoded.m_bank);
    EXPECT_EQ("vom", GetBINTypeTag(decoded));
    // Type tags are Windows-1252 bytes: 0xE9 is U+00E9 and 0x80 the euro sign.
    std::memcpy(decoded.m_typeTag, "\xE9\x80", 3);
    // The three bytes copied include the literal's closing zero, which overwrites the "m" left
    // from "vom" and ends the tag after two characters.
    EXPECT_EQ(wxString::FromUTF8("\xC3\xA9\xE2\x82\xAC"), GetBINTypeTag(decoded));
}

TEST(BINContainer, OutputSeeksInPayloadCoordinates)
{
    CTempDir dir;
    const std::string path = dir / "Seeks.vom";
    CFile item;
    item.SetType(FourCCFromString("vom"));
    item.SetVersion(8);
    {
        CBINFileOutputStream out(path, &item);
        EXPECT_EQ(0, out.TellO());
        out.Write("abcdef", 6);
        EXPECT_EQ(6, out.GetLength());
        // From position 6 back by 4 is 2, so the X replaces the "c". The length stays 6, since
        // writing inside the payload overwrites and does not insert.
        EXPECT_EQ(2, out.SeekO(-4, wxFromCurrent));
        out.Write("X", 1);
        // One before the end is position 5, so the Y replaces the "f".
        EXPECT_EQ(5, out.SeekO(-1, wxFromEnd));
        out.Write("Y", 1);
        // The header is not reachable through payload coordinates.
        EXPECT_EQ(wxInvalidOffset, out.SeekO(-7, wxFromEnd));
        // Seven before the end of 6 bytes would be -1. The refused seek leaves the position at 6,
        // behind the Y.
        EXPECT_EQ(6, out.TellO());
        ASSERT_TRUE(out.Close());
    }
    EXPECT_EQ(MakeBin(Text("abXdeY")), ReadFile(path));
}

TEST(BINContainer, TypeTagOfOtherFiles)
{
    CTempDir dir;
    struct SCase
    {
        const char* name;
        Bytes bytes;
        EError result;
    };
    // The plain text is 27 bytes long, enough for a header, so it fails on the tag. The 4-byte
    // file has the right tag but is too short for a header. A type of four characters fills its
    // field with no closing zero.
    const SCase cases[] = {{"plain.txt", Text("this is no container at all"), ErrorTag},
                           {"short.bin", Text("CBIN"), ErrorHeader},
                           {"vsmp.bin", MakeBin(Text("x"), SBinFields{"CBIN", 0, "vsmp"}), ErrorNone}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile(dir / c.name, c.bytes);
        CFile item;
        CVokraFileInputStream plain(dir / c.name, &item);
        wxString tag = "unchanged";
        EXPECT_EQ(c.result, CBINFileInputStream::ReadTypeTag(plain, tag));
        // On failure the caller's string keeps its old value, so the result code has to be checked
        // before the tag is used.
        EXPECT_EQ(c.result == ErrorNone ? "vsmp" : "unchanged", tag);
    }
}
