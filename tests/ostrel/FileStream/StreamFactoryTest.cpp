/*
 * Checks how a container is recognised from its bytes, and how opening one fills the item,
 * consults the converter and hands over a stream. Tests build files with the byte-level fixtures,
 * open them through the Open helper, and compare the result code, the item's fields and the calls
 * kept by a recording converter. The converter's turn comes after the container has been accepted,
 * so a failed open must leave its list empty. The last test compares descriptor counts to see that
 * no stream stays open.
 */
#include "FileStream/StreamFactory.h"
#include "FileStream/BINFileStream.h"
#include "FileStream/VMPFileStream.h"
#include "Protocol/FileTransfer/File.h"

#include "common/TempDir.h"
#include "ostrel/FileStream/StreamFixtures.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <memory>

using namespace Ostrel::FileStream;
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::FourCCFromString;
using namespace StreamFixtures;

namespace
{
// Records every call and answers with a fixed result and fixed new values.
class CRecordingConvert : public IConvert
{
  public:
    struct SCall
    {
        wxString tag;
        int kind;
        int32_t bank;
        int32_t location;
    };

    explicit CRecordingConvert(int answer, int32_t newBank = 0, int32_t newLocation = 0)
        : m_answer(answer), m_newBank(newBank), m_newLocation(newLocation)
    {
    }
    // Writes the new values whatever the answer is, so a test with answer 1 can show that the
    // factory ignores them: in the plain-file test 9 and 9 go out and the item keeps -1.
    int Convert(const wxString& typeTag, int containerKind, int32_t bank, int32_t location, int32_t& newBank,
                int32_t& newLocation) const override
    {
        m_calls.push_back({typeTag, containerKind, bank, location});
        newBank = m_newBank;
        newLocation = m_newLocation;
        return m_answer;
    }

    mutable std::vector<SCall> m_calls;

  private:
    int m_answer;
    int32_t m_newBank;
    int32_t m_newLocation;
};

struct SOpened
{
    EError result;
    std::unique_ptr<CVokraFileInputStream> stream;
};

SOpened Open(const std::string& path, CFile& item, const IConvert* converter, bool skipChecksum = false)
{
    // Starts from an invalid non-null pointer, so the factory must store a value on failure as
    // well; if it left 0x1 in place, the unique_ptr would try to delete that address.
    CVokraFileInputStream* raw = reinterpret_cast<CVokraFileInputStream*>(0x1);
    const EError result = OpenInputStream(path, raw, item, converter, skipChecksum);
    return {result, std::unique_ptr<CVokraFileInputStream>(raw)};
}

size_t OpenDescriptorCount()
{
    // The count includes the dot entries and the descriptor opendir itself uses; both measurements
    // contain them, so they cancel out in a comparison.
    size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd"))
    {
        while (::readdir(dir))
            ++count;
        ::closedir(dir);
    }
    return count;
}
} // namespace

TEST(ContainerProbe, TellsTheThreeKindsApart)
{
    CTempDir dir;
    struct SCase
    {
        const char* name;
        Bytes bytes;
        int type;
    };
    SVmpFields oldVersion;
    oldVersion.version = 0x0422;
    // Container version 1 still probes as BIN; its rejection comes later, when OpenInputStream
    // answers ErrorVersion for such a file.
    SBinFields version1;
    version1.containerVersion = 1;
    // A file shorter than the four-byte tag, even an empty one, is plain and not an error.
    const SCase cases[] = {{"a.vom", MakeBin(Text("abc")), ContainerBIN},
                           {"b.vom", MakeBin(Text("abc"), version1), ContainerBIN},
                           {"c.vmp", MakeVmp(), ContainerVMP},
                           {"d.vmp", MakeVmp(oldVersion), ProbedPlain},
                           {"e.txt", Text("plain text"), ProbedPlain},
                           {"f.bin", {}, ProbedPlain},
                           {"g.bin", Text("CBI"), ProbedPlain}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile(dir / c.name, c.bytes);
        int type = -1;
        EXPECT_EQ(ErrorNone, ProbeContainerType(dir / c.name, type));
        EXPECT_EQ(c.type, type);
    }
    // Reset to -1 so that ProbedPlain after the failure proves the probe wrote it. A folder path
    // fails in the same way as a missing file.
    int type = -1;
    EXPECT_EQ(ErrorFile, ProbeContainerType(dir / "missing.vom", type));
    EXPECT_EQ(ProbedPlain, type);
    EXPECT_EQ(ErrorFile, ProbeContainerType(dir.Path().string(), type));
}

TEST(StreamFactory, PlainFileKeepsCapitalsInTypeAndLowersTheTag)
{
    CTempDir dir;
    const std::string path = dir / "Grand Piano.VPN";
    WriteFile(path, Text("0123456789"));
    CFile item;
    CRecordingConvert converter(1, 9, 9);
    SOpened opened = Open(path, item, &converter);
    ASSERT_EQ(ErrorNone, opened.result);
    ASSERT_TRUE(opened.stream);
    EXPECT_EQ(ContainerPlain, opened.stream->GetContainerType());
    EXPECT_EQ("Grand Piano", item.GetName());
    EXPECT_EQ(10, item.GetSize());
    // The type is built from the extension as spelled, VPN, while the converter receives it in
    // lower case, vpn.
    EXPECT_EQ(FourCCFromString("VPN"), item.GetType());
    EXPECT_EQ(0, item.GetVersion());
    EXPECT_EQ(-1, item.GetBank());
    EXPECT_EQ(-1, item.GetLocation());
    EXPECT_EQ(-1, item.GetCategory());
    EXPECT_GT(item.GetTime(), 0);
    ASSERT_EQ(1u, converter.m_calls.size());
    EXPECT_EQ("vpn", converter.m_calls[0].tag);
    EXPECT_EQ(ProbedPlain, converter.m_calls[0].kind);
    char buffer[16];
    opened.stream->Read(buffer, sizeof buffer);
    EXPECT_EQ(10u, opened.stream->LastRead());
    EXPECT_EQ(std::string("0123456789"), std::string(buffer, 10));
}

TEST(StreamFactory, ConverterAnswerZeroReplacesBankAndLocation)
{
    CTempDir dir;
    const std::string path = dir / "Grand.vmp";
    WriteFile(path, MakeVmp());
    CFile item;
    CRecordingConvert converter(0, 11, 22);
    SOpened opened = Open(path, item, &converter);
    ASSERT_EQ(ErrorNone, opened.result);
    EXPECT_EQ(ContainerVMP, opened.stream->GetContainerType());
    ASSERT_EQ(1u, converter.m_calls.size());
    EXPECT_EQ("vmp", converter.m_calls[0].tag);
    EXPECT_EQ(ContainerVMP, converter.m_calls[0].kind);
    EXPECT_EQ(3, converter.m_calls[0].bank);
    // The fixture stores location plus one: its byte 5 reaches the converter as 4.
    EXPECT_EQ(4, converter.m_calls[0].location);
    EXPECT_EQ(11, item.GetBank());
    EXPECT_EQ(22, item.GetLocation());

    CFile kept;
    // The stock converter leaves the values from the file, 3 and 4, in place.
    const CConvert defaultConverter;
    SOpened again = Open(path, kept, &defaultConverter);
    ASSERT_EQ(ErrorNone, again.result);
    EXPECT_EQ(3, kept.GetBank());
    EXPECT_EQ(4, kept.GetLocation());
}

TEST(StreamFactory, BinHoldingProgramTakesBankAndVersionFromIt)
{
    CTempDir dir;
    SVmpFields program;
    program.bank = 6;
    program.minor = 1;
    struct SCase
    {
        const char* tag;
        uint32_t binVersion;
        int32_t expectedVersion;
    };
    // The program's version is used only when the BIN header carries none (-1).
    const SCase cases[] = {{"VPNO", 0xFFFFFFFF, 410}, {"vmp", 0xFFFFFFFF, 410}, {"vpno", 8, 8}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        const std::string path = dir / "Wrapped.bin";
        SBinFields fields;
        // Upper-case VPNO is recognised as a program too, and unlike a plain file's extension the
        // tag reaches the converter unchanged.
        fields.typeTag = c.tag;
        fields.version = c.binVersion;
        // Bank 2 must lose to the program's 6. Location 5 must stay: the program's own byte 5
        // would mean 4, so the two sources cannot be confused.
        fields.bank = 2;
        fields.location = 5;
        WriteFile(path, MakeBin(MakeVmp(program), fields));
        CFile item;
        CRecordingConvert converter(1);
        SOpened opened = Open(path, item, &converter);
        ASSERT_EQ(ErrorNone, opened.result);
        EXPECT_EQ(ContainerBIN, opened.stream->GetContainerType());
        EXPECT_EQ(6, item.GetBank());
        EXPECT_EQ(5, item.GetLocation());
        EXPECT_EQ(c.expectedVersion, item.GetVersion());
        EXPECT_EQ(FourCCFromString(c.tag), item.GetType());
        ASSERT_EQ(1u, converter.m_calls.size());
        EXPECT_EQ(c.tag, converter.m_calls[0].tag);
        EXPECT_EQ(ContainerBIN, converter.m_calls[0].kind);
        EXPECT_EQ(6, converter.m_calls[0].bank);
    }
}

TEST(StreamFactory, BinHoldingBrokenProgram)
{
    CTempDir dir;
    const std::string path = dir / "Wrapped.bin";
    SBinFields fields;
    fields.typeTag = "vpno";
    // A BIN version given: the program's information field error is returned.
    WriteFile(path, MakeBin(Text("not a program at all, just some bytes"), fields));
    CFile item;
    CRecordingConvert converter(0);
    SOpened opened = Open(path, item, &converter);
    EXPECT_EQ(ErrorTag, opened.result);
    EXPECT_FALSE(opened.stream);
    EXPECT_TRUE(converter.m_calls.empty());
    // No BIN version: the program's version is needed and its error returned.
    SVmpFields program;
    // The checksum and the information block are as in an accepted program; version 0x0430 alone
    // makes this one fail.
    program.version = 0x0430;
    fields.version = 0xFFFFFFFF;
    WriteFile(path, MakeBin(MakeVmp(program), fields));
    opened = Open(path, item, &converter);
    EXPECT_EQ(ErrorVersion, opened.result);
    EXPECT_FALSE(opened.stream);
}

TEST(StreamFactory, ErrorsLeaveNoStreamAndSkipTheConverter)
{
    CTempDir dir;
    SBinFields version1;
    version1.containerVersion = 1;
    Bytes broken = MakeBin(Text("payload"));
    // The header takes 24 bytes, so index 26 is the third payload byte: y (0x79) becomes x (0x78),
    // while the trailer still holds the old CRC.
    broken[26] ^= 1;
    SVmpFields badSum;
    badSum.correctSum = false;
    SVmpFields badInfo;
    // MakeVmp sums the block with this value already in it, so the checksum matches and the header
    // error is what surfaces.
    badInfo.infoVersion = 0x0406;
    // A whole header but no room for the trailer.
    Bytes shortBin = MakeBin({});
    // An empty BIN is 26 bytes, 24 of header and 2 of CRC; cutting it to 25 leaves half a trailer.
    // With the check on that is a checksum error, without it a header error.
    shortBin.resize(25);
    struct SCase
    {
        const char* name;
        Bytes bytes;
        bool skipChecksum;
        EError result;
    };
    const SCase cases[] = {{"version.vom", MakeBin(Text("x"), version1), false, ErrorVersion},
                           {"broken.vom", broken, false, ErrorChecksum},
                           {"badsum.vmp", MakeVmp(badSum), false, ErrorChecksum},
                           {"badinfo.vmp", MakeVmp(badInfo), false, ErrorHeader},
                           {"short.vom", shortBin, false, ErrorChecksum},
                           {"short-unchecked.vom", shortBin, true, ErrorHeader}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile(dir / c.name, c.bytes);
        CFile item;
        CRecordingConvert converter(0);
        SOpened opened = Open(dir / c.name, item, &converter, c.skipChecksum);
        EXPECT_EQ(c.result, opened.result);
        EXPECT_FALSE(opened.stream);
        EXPECT_TRUE(converter.m_calls.empty());
    }
    CFile item;
    SOpened missing = Open(dir / "missing.vom", item, nullptr);
    EXPECT_EQ(ErrorFile, missing.result);
    EXPECT_FALSE(missing.stream);
}

TEST(StreamFactory, SkipChecksumOpensDamagedContainers)
{
    CTempDir dir;
    Bytes broken = MakeBin(Text("payload"));
    broken[26] ^= 1;
    WriteFile(dir / "broken.vom", broken);
    CFile item;
    SOpened opened = Open(dir / "broken.vom", item, nullptr, true);
    ASSERT_EQ(ErrorNone, opened.result);
    char buffer[16];
    opened.stream->Read(buffer, sizeof buffer);
    // All 7 payload bytes come back though 16 were asked for, so the trailer stays hidden even
    // when it is not checked.
    EXPECT_EQ(7u, opened.stream->LastRead());
}

TEST(StreamFactory, NoDescriptorIsLeft)
{
    CTempDir dir;
    WriteFile(dir / "a.vom", MakeBin(Text("abc")));
    WriteFile(dir / "b.vmp", MakeVmp());
    Bytes broken = MakeBin(Text("abc"));
    broken[25] ^= 1;
    WriteFile(dir / "c.vom", broken);
    const size_t before = OpenDescriptorCount();
    for (const char* name : {"a.vom", "b.vmp", "c.vom", "missing"})
    {
        CFile item;
        // The result is destroyed at the end of each pass, which closes a good stream; for c.vom
        // the factory itself must close the file it rejected.
        SOpened opened = Open(dir / name, item, nullptr);
    }
    {
        CFile item;
        CBINFileOutputStream out(dir / "d.vom", &item);
        out.Write("x", 1);
        EXPECT_TRUE(out.Close());
        // Never written or closed, so its destructor alone has to release the descriptor before
        // the count below.
        CBINFileOutputStream dropped(dir / "e.vom", &item);
    }
    EXPECT_EQ(before, OpenDescriptorCount());
}
