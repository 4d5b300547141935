// The bundle list file: bytes of the written examples, padding to a multiple of three, the count
// field's limit, and the write through a temporary file.
#include "Encode/BundleList.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

wxArrayString Paths(std::initializer_list<const char*> paths)
{
    wxArrayString list;
    for (const char* path : paths)
        list.Add(wxString::FromUTF8(path));
    return list;
}

struct SCase
{
    const char* name;
    wxArrayString paths;
    std::string hex; // two digits and a space per byte
};
} // namespace

TEST(BundleListTest, BytesOfWrittenLists)
{
    const SCase cases[] = {
        // Magic, 0, count 2, "P" NUL, "P#3" NUL, one zero byte: 15 bytes.
        {"map and one sample", Paths({"/out/P encoded/P.vom", "/out/P encoded/P#3.vos"}),
         "76 6F 73 62 00 00 02 00 50 00 50 23 33 00 00 "},
        // Header alone is 8 bytes: one zero byte up to 9.
        {"empty list", Paths({}), "76 6F 73 62 00 00 00 00 00 "},
        // 8 + "AB" NUL = 11: one zero byte.
        {"one entry", Paths({"AB.vom"}), "76 6F 73 62 00 00 01 00 41 42 00 00 "},
        // 8 + "A" NUL = 10: two zero bytes.
        {"two zero bytes", Paths({"/x/A.vos"}), "76 6F 73 62 00 00 01 00 41 00 00 00 "},
        // 8 + "ABC" NUL = 12 needs none.
        {"no padding", Paths({"ABC.vos"}), "76 6F 73 62 00 00 01 00 41 42 43 00 "},
        // Only the last extension goes and the folder stays out of the name: 8 + 11 = 19, two zero bytes.
        {"dots", Paths({"/a.b/My.Song#12.vos"}), "76 6F 73 62 00 00 01 00 4D 79 2E 53 6F 6E 67 23 31 32 00 00 00 "},
        // Windows-1252: e-acute is E9, the euro sign 80; a character outside the code page is '?'.
        {"code page", Paths({"/x/\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD.vos"}), "76 6F 73 62 00 00 01 00 E9 80 3F 00 "},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(BundleList::Build(c.paths, bytes));
        EXPECT_EQ(Hex(c.hex), bytes);
        EXPECT_EQ(0u, bytes.size() % 3);
    }
}

TEST(BundleListTest, CountIsLittleEndianSixteenBits)
{
    wxArrayString paths;
    for (int i = 0; i < 0x0102; ++i)
        paths.Add(wxString::Format("/o/S#%d.vos", i));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BundleList::Build(paths, bytes));
    EXPECT_EQ(0x02, bytes[6]);
    EXPECT_EQ(0x01, bytes[7]);
}

TEST(BundleListTest, MoreEntriesThanTheCountHoldsAreRefused)
{
    wxArrayString paths;
    for (size_t i = 0; i <= BundleList::MaxEntries; ++i)
        paths.Add("S.vos");
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_FALSE(BundleList::Build(paths, bytes));
    EXPECT_TRUE(bytes.empty());
    paths.RemoveAt(0);
    EXPECT_TRUE(BundleList::Build(paths, bytes));
    EXPECT_EQ(0xFF, bytes[6]);
    EXPECT_EQ(0xFF, bytes[7]);
}

TEST(BundleListTest, NamelessEntryIsRefused)
{
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(BundleList::Build(Paths({"/o/A.vom", "/o/"}), bytes));
}

TEST(BundleListTest, WriteReplacesTheFileWhole)
{
    CTempDir dir;
    const std::string path = dir / "P.vosb";
    {
        std::ofstream old(path, std::ios::binary);
        old << "an older and much longer list that must not survive in part";
    }
    ASSERT_TRUE(BundleList::Write(path, Paths({"/o/P.vom", "/o/P#3.vos"})));
    EXPECT_EQ(Hex("76 6F 73 62 00 00 02 00 50 00 50 23 33 00 00 "), ReadAll(path));
    // Nothing but the list is left in the folder (no temporary file).
    wxArrayString files;
    wxDir::GetAllFiles(wxString::FromUTF8(dir.Path().c_str()), &files);
    EXPECT_EQ(1u, files.size());
}

TEST(BundleListTest, FailedWriteKeepsTheOldFile)
{
    CTempDir dir;
    const std::string path = dir / "P.vosb";
    {
        std::ofstream old(path, std::ios::binary);
        old << "old";
    }
    // A list that cannot be built leaves the old file alone.
    wxArrayString tooMany;
    for (size_t i = 0; i <= BundleList::MaxEntries; ++i)
        tooMany.Add("S.vos");
    EXPECT_FALSE(BundleList::Write(path, tooMany));
    EXPECT_EQ(Hex("6F 6C 64 "), ReadAll(path));
    // A folder that does not exist cannot take the file.
    EXPECT_FALSE(BundleList::Write(dir / "missing/P.vosb", Paths({"P.vom"})));
    EXPECT_FALSE(wxFileName::FileExists(dir / "missing/P.vosb"));
}
