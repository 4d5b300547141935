// Zip archives against Python's zipfile as the independent writer and reader: round trips of
// times, empty files and nested folders, archives without entries, cancel and failure keeping an
// earlier archive, and a table of hostile archives that must never write outside the destination.
#include "Zip/CZipArchive.h"
#include "Zip/IZip.h"

#include "FileSystem/FileSystem.h"
#include "PythonZip.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>

#include <wx/arrstr.h>
#include <wx/datetime.h>

namespace
{
using Ostrel::Zip::CZipArchive;
namespace fs = std::filesystem;

class CSink : public Ostrel::Zip::IZip
{
  public:
    bool Progress(double percent) override
    {
        m_percents.push_back(percent);
        return m_stopAfter >= 0 && static_cast<int>(m_percents.size()) > m_stopAfter;
    }
    std::vector<double> m_percents;
    int m_stopAfter = -1;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Local time of 17 Dec 2026 at 10:15:<second>.<milliseconds>.
wxDateTime At(int second, int milliseconds = 0)
{
    return wxDateTime(17, wxDateTime::Dec, 2026, 10, 15, second, milliseconds);
}

void SetModificationTime(const std::string& path, const wxDateTime& time)
{
    const wxLongLong ms = time.GetValue();
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>((ms / 1000).GetValue());
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((ms % 1000).GetValue()) * 1000000L;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

wxDateTime ModificationTime(const std::string& path)
{
    return Ostrel::FileSystem::GetModificationTime(wxString::FromUTF8(path));
}

std::vector<std::string> FilesBelow(const fs::path& root)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files.push_back(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
    std::sort(files.begin(), files.end());
    return files;
}

struct ZipArchiveTest : ::testing::Test
{
    std::string Python(const std::string& script) { return RunPython(dir.Path().string(), script); }

    CTempDir dir;
    CSink sink;
};
} // namespace

TEST(ZipNames, TimeCorrectionDigitIsTheWholeSecondModuloTwo)
{
    EXPECT_EQ(Ostrel::Zip::GetTimeCorrectionDigit(At(30)), '0');
    EXPECT_EQ(Ostrel::Zip::GetTimeCorrectionDigit(At(31)), '1');
    EXPECT_EQ(Ostrel::Zip::GetTimeCorrectionDigit(At(30, 400)), '0') << "a fraction never rounds up";
    EXPECT_EQ(Ostrel::Zip::GetTimeCorrectionDigit(At(31, 999)), '1');
}

TEST(ZipNames, SafeEntryPaths)
{
    const struct
    {
        const char* name;
        const char* relative; // nullptr: refused
    } cases[] = {
        {"a.txt", "a.txt"},
        {"Piano/A/Grand.vpno", "Piano/A/Grand.vpno"},
        {"Piano\\A\\Grand.vpno", "Piano/A/Grand.vpno"},
        {"./a//b/./c", "a/b/c"},
        {"..a/b..", "..a/b.."},
        {"", nullptr},
        {"/etc/passwd", nullptr},
        {"\\etc\\passwd", nullptr},
        {"../up", nullptr},
        {"a/../../up", nullptr},
        {"a\\..\\..\\up", nullptr},
        {"a/..", nullptr},
        {"C:/x", nullptr},
        {"c:x", nullptr},
        {"C:\\x", nullptr},
        {"a\tb", nullptr},
        {".", nullptr},
        {"/", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wxString relative;
        const bool isSafe = Ostrel::Zip::MakeSafeEntryPath(wxString::FromUTF8(c.name), relative);
        EXPECT_EQ(isSafe, c.relative != nullptr);
        if (c.relative)
        {
            EXPECT_EQ(relative.utf8_string(), c.relative);
        }
    }
}

TEST_F(ZipArchiveTest, RoundTripKeepsBytesTimesAndFolders)
{
    const struct
    {
        const char* name;
        std::string bytes;
        wxDateTime time;
        const char* digit;
        wxDateTime restored;
    } cases[] = {
        {"even.bin", "even", At(30), "0", At(30)},
        {"odd.bin", "odd", At(31), "1", At(31)},
        {"Piano/A/fraction.bin", "fraction", At(30, 400), "0", At(30)},
        {"Piano/B/odd fraction.bin", "odd fraction", At(31, 700), "1", At(31)},
        {"Samp Lib/empty.bin", "", At(10), "0", At(10)},
        {"Programs/Größe.bin", std::string(200000, 'x'), At(11), "1", At(11)},
    };
    const std::string base = dir / "source";
    wxArrayString files;
    for (const auto& c : cases)
    {
        WriteAll(base + "/" + c.name, c.bytes);
        SetModificationTime(base + "/" + c.name, c.time);
        files.Add(wxString::FromUTF8(base + "/" + c.name));
    }
    const std::string archive = dir / "Backup 2026-12-17.vlb";
    CZipArchive zip(wxString::FromUTF8(archive), sink);
    ASSERT_EQ(zip.Zip(files, wxString::FromUTF8(base)), 0) << zip.GetErrorText();
    EXPECT_DOUBLE_EQ(sink.m_percents.back(), 100.0) << ::testing::PrintToString(sink.m_percents);

    // Python reads what was written: stored entries, UTF-8 flag where needed, the digit.
    const std::string listing = Python("z = zipfile.ZipFile(sys.argv[1] if len(sys.argv) > 1 else '" + archive +
                                       "')\n"
                                       "for i in z.infolist():\n"
                                       "    print(i.filename, i.compress_type, i.flag_bits & 0x800, i.date_time[5],\n"
                                       "          i.extra.decode(), len(z.read(i)), sep='|')\n");
    std::string expected;
    for (const auto& c : cases)
    {
        const bool isAscii = std::string(c.name).find("ö") == std::string::npos;
        expected += std::string(c.name) + "|0|" + (isAscii ? "0" : "2048") + "|" +
                    std::to_string(c.time.GetSecond() / 2 * 2) + "|" + c.digit + "|" + std::to_string(c.bytes.size()) +
                    "\n";
    }
    EXPECT_EQ(listing, expected);

    const std::string out = dir / "out";
    sink.m_percents.clear();
    CZipArchive unzip(wxString::FromUTF8(archive), sink);
    ASSERT_EQ(unzip.Unzip(wxString::FromUTF8(out)), 0) << unzip.GetErrorText();
    EXPECT_DOUBLE_EQ(sink.m_percents.back(), 100.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ReadAll(out + "/" + c.name) == c.bytes);
        EXPECT_EQ(ModificationTime(out + "/" + c.name), c.restored);
    }
}

TEST_F(ZipArchiveTest, ArchivesMadeElsewhereExtractWithTheirExtraSeconds)
{
    const std::string archive = dir / "made.zip";
    Python("z = zipfile.ZipFile('" + archive +
           "', 'w')\n"
           "def add(name, data, extra, method=zipfile.ZIP_STORED):\n"
           "    i = zipfile.ZipInfo(name, (2026, 12, 17, 10, 15, 30))\n"
           "    i.extra = extra\n"
           "    i.compress_type = method\n"
           "    z.writestr(i, data)\n"
           "add('one.bin', b'1', b'1')\n"
           "add('zero.bin', b'0', b'0')\n"
           "add('none.bin', b'', b'')\n"
           "add('word.bin', b'w', b'ab')\n"
           "add('a/b/deep.bin', b'deep' * 1000, b'1', zipfile.ZIP_DEFLATED)\n"
           "z.writestr(zipfile.ZipInfo('a/empty/'), b'')\n"
           "z.close()\n");
    const std::string out = dir / "out";
    CZipArchive unzip(wxString::FromUTF8(archive), sink);
    ASSERT_EQ(unzip.Unzip(wxString::FromUTF8(out)), 0) << unzip.GetErrorText();
    EXPECT_EQ(FilesBelow(out),
              (std::vector<std::string>{"a/", "a/b/", "a/b/deep.bin", "none.bin", "one.bin", "word.bin", "zero.bin"}))
        << "directory entries are skipped";
    EXPECT_EQ(ModificationTime(out + "/one.bin"), At(31));
    EXPECT_EQ(ModificationTime(out + "/zero.bin"), At(30));
    EXPECT_EQ(ModificationTime(out + "/none.bin"), At(30));
    EXPECT_EQ(ModificationTime(out + "/word.bin"), At(30));
    EXPECT_EQ(ModificationTime(out + "/a/b/deep.bin"), At(31));
    EXPECT_EQ(ReadAll(out + "/a/b/deep.bin").size(), 4000u);
    EXPECT_EQ(ReadAll(out + "/none.bin"), "");
}

TEST_F(ZipArchiveTest, ArchiveWithoutEntriesGivesAnEmptyFolder)
{
    const std::string archive = dir / "empty.zip";
    Python("zipfile.ZipFile('" + archive + "', 'w').close()\n");
    CZipArchive unzip(wxString::FromUTF8(archive), sink);
    ASSERT_EQ(unzip.Unzip(wxString::FromUTF8(dir / "out/deeper")), 0) << unzip.GetErrorText();
    EXPECT_TRUE(fs::is_directory(dir / "out/deeper"));
    EXPECT_TRUE(fs::is_empty(dir / "out/deeper"));

    const std::string written = dir / "written.zip";
    CZipArchive zip(wxString::FromUTF8(written), sink);
    ASSERT_EQ(zip.Zip(wxArrayString(), wxString::FromUTF8(dir.Path().string())), 0);
    EXPECT_EQ(Python("print(len(zipfile.ZipFile('" + written + "').infolist()))\n"), "0\n");
    EXPECT_DOUBLE_EQ(sink.m_percents.empty() ? 100.0 : sink.m_percents.back(), 100.0);
}

TEST_F(ZipArchiveTest, CancelledOrFailedZipKeepsTheEarlierArchive)
{
    wxArrayString files;
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
    {
        WriteAll(dir / std::string("src/") + name, std::string(150000, name[0]));
        files.Add(wxString::FromUTF8(dir / std::string("src/") + name));
    }
    const std::string archive = dir / "keep.zip";
    WriteAll(archive, "earlier archive");

    sink.m_stopAfter = 0;
    CZipArchive zip(wxString::FromUTF8(archive), sink);
    EXPECT_EQ(zip.Zip(files, wxString::FromUTF8(dir / "src")), 2) << "cancelled during the first of three files";
    EXPECT_TRUE(ReadAll(archive) == "earlier archive");

    sink.m_stopAfter = -1;
    wxArrayString missing = files;
    missing.Add(wxString::FromUTF8(dir / "src/gone.bin"));
    EXPECT_EQ(zip.Zip(missing, wxString::FromUTF8(dir / "src")), 1);
    EXPECT_NE(zip.GetErrorText().Find("gone.bin"), wxNOT_FOUND);
    EXPECT_TRUE(ReadAll(archive) == "earlier archive");

    wxArrayString outside = files;
    outside.Add(wxString::FromUTF8(archive));
    EXPECT_EQ(zip.Zip(outside, wxString::FromUTF8(dir / "src")), 1) << "a file outside the base folder";

    ::chmod(archive.c_str(), 0444);
    EXPECT_EQ(zip.Zip(files, wxString::FromUTF8(dir / "src")), 1) << "a read-only archive is not replaced";
    EXPECT_TRUE(ReadAll(archive) == "earlier archive");
    EXPECT_EQ(FilesBelow(dir.Path()),
              (std::vector<std::string>{"keep.zip", "src/", "src/a.bin", "src/b.bin", "src/c.bin"}))
        << "no temporary file is left";
    ::chmod(archive.c_str(), 0644);

    ASSERT_EQ(zip.Zip(files, wxString::FromUTF8(dir / "src")), 0);
    EXPECT_EQ(Python("print(len(zipfile.ZipFile('" + archive + "').infolist()))\n"), "3\n");
}

TEST_F(ZipArchiveTest, HostileArchivesNeverWriteOutsideTheDestination)
{
    // Each archive holds a harmless first entry and then the hostile one. result: what Unzip gives.
    const struct
    {
        const char* label;
        const char* script; // adds entries to the ZipFile z
        int result;
    } cases[] = {
        {"absolute", "z.writestr(zipfile.ZipInfo('/tmp/abs.txt'), b'x')\n", 1},
        {"dot-dot", "z.writestr(zipfile.ZipInfo('../up.txt'), b'x')\n", 1},
        {"nested dot-dot", "z.writestr(zipfile.ZipInfo('a/../../up.txt'), b'x')\n", 1},
        {"backslash dot-dot", "z.writestr(zipfile.ZipInfo('..\\\\up.txt'), b'x')\n", 1},
        {"backslash absolute", "z.writestr(zipfile.ZipInfo('\\\\up.txt'), b'x')\n", 1},
        {"drive", "z.writestr(zipfile.ZipInfo('C:/up.txt'), b'x')\n", 1},
        {"drive without separator", "z.writestr(zipfile.ZipInfo('C:up.txt'), b'x')\n", 1},
        {"directory entry", "z.writestr(zipfile.ZipInfo('folder/'), b'')\n", 0},
        {"dot-dot directory entry", "z.writestr(zipfile.ZipInfo('../folder/'), b'')\n", 1},
        {"duplicate name", "z.writestr(zipfile.ZipInfo('first.txt'), b'again')\n", 1},
        {"duplicate by backslash",
         "z.writestr(zipfile.ZipInfo('sub\\\\x.txt'), b'y')\n"
         "z.writestr(zipfile.ZipInfo('sub/x.txt'), b'z')\n",
         1},
        {"control character", "z.writestr(zipfile.ZipInfo('a\\x01b.txt'), b'x')\n", 1},
        {"bad UTF-8 name", "i = zipfile.ZipInfo('BADNAME.txt')\ni.flag_bits |= 0x800\nz.writestr(i, b'x')\n", 1},
        {"through a link", "z.writestr(zipfile.ZipInfo('link/escaped.txt'), b'x')\n", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        CTempDir work;
        const std::string archive = work / "hostile.zip";
        const std::string outside = work / "outside";
        fs::create_directory(outside);
        RunPython(work.Path().string(), "z = zipfile.ZipFile('" + archive +
                                            "', 'w')\n"
                                            "z.writestr(zipfile.ZipInfo('first.txt'), b'first')\n" +
                                            c.script +
                                            "z.close()\n"
                                            "d = open('" +
                                            archive +
                                            "', 'rb').read()\n"
                                            "d = d.replace(b'BADNAME', b'\\xff\\xfe\\xc3(ADX')\n"
                                            "if b'ADX' in d:\n"
                                            "    d = bytearray(d)\n"
                                            "    for sig, at in ((b'PK\\x03\\x04', 6), (b'PK\\x01\\x02', 8)):\n"
                                            "        p = d.find(sig)\n"
                                            "        while p >= 0:\n"
                                            "            d[p + at] = 0; d[p + at + 1] = 8\n"
                                            "            p = d.find(sig, p + 1)\n"
                                            "open('" +
                                            archive + "', 'wb').write(d)\n");
        const std::string out = work / "dest/inner";
        fs::create_directories(out);
        fs::create_directory_symlink(outside, out + "/link");
        CZipArchive unzip(wxString::FromUTF8(archive), sink);
        EXPECT_EQ(unzip.Unzip(wxString::FromUTF8(out)), c.result) << unzip.GetErrorText();
        EXPECT_EQ(c.result == 0, unzip.GetErrorText().empty());
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_FALSE(fs::exists(work / "dest/up.txt"));
        EXPECT_FALSE(fs::exists(work / "up.txt"));
        EXPECT_FALSE(fs::exists("/tmp/abs.txt"));
        if (c.result == 0)
        {
            EXPECT_EQ(ReadAll(out + "/first.txt"), "first");
        }
    }
}

TEST_F(ZipArchiveTest, DamagedArchivesAreErrorsNamingTheArchive)
{
    const std::string good = dir / "good.zip";
    Python("z = zipfile.ZipFile('" + good +
           "', 'w')\n"
           "z.writestr('a.bin', b'a' * 70000)\n"
           "z.writestr('b.bin', b'b' * 70000)\n"
           "z.close()\n");
    const std::string bytes = ReadAll(good);
    const struct
    {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"truncated in the second entry", bytes.substr(0, 100000)},
        {"truncated in the central directory", bytes.substr(0, bytes.size() - 30)},
        {"not a zip at all", std::string(5000, 'n')},
        {"empty file", ""},
        {"data changed", bytes.substr(0, 50) + "XYZ" + bytes.substr(53)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string archive = dir / "Damaged.vlb";
        WriteAll(archive, c.bytes);
        CZipArchive unzip(wxString::FromUTF8(archive), sink);
        EXPECT_EQ(unzip.Unzip(wxString::FromUTF8(dir / "out")), 1);
        EXPECT_NE(unzip.GetErrorText().Find("Damaged.vlb"), wxNOT_FOUND) << unzip.GetErrorText();
        fs::remove_all(dir / "out");
    }
    CZipArchive missing(wxString::FromUTF8(dir / "missing.zip"), sink);
    EXPECT_EQ(missing.Unzip(wxString::FromUTF8(dir / "out")), 1);
}

TEST_F(ZipArchiveTest, CancelledUnzipAnswersTwo)
{
    const std::string archive = dir / "big.zip";
    Python("z = zipfile.ZipFile('" + archive + "', 'w')\nz.writestr('a.bin', b'a' * 300000)\nz.close()\n");
    sink.m_stopAfter = 1;
    CZipArchive unzip(wxString::FromUTF8(archive), sink);
    EXPECT_EQ(unzip.Unzip(wxString::FromUTF8(dir / "out")), 2);
    EXPECT_EQ(sink.m_percents.size(), 2u);
}
