// Zip archives against Python's zipfile and Info-ZIP as the independent writers and readers: round
// trips of times, empty files and nested folders, archives without entries, cancel and failure
// keeping an earlier archive, a table of hostile archives that must never write outside the
// destination, entries other writers make, and archives bigger than they say or than there is room for.
#include "Zip/CZipArchive.h"
#include "Zip/IZip.h"

#include "FileSystem/FileSystem.h"
#include "PythonZip.h"
#include "common/FileSizeLimit.h"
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

// Records the percentages it is given and can ask for a cancel, so a test can check both the
// progress and the moment of stopping.
class CSink : public Ostrel::Zip::IZip
{
  public:
    bool Progress(double percent) override
    {
        m_percents.push_back(percent);
        // True asks the archive to stop. With m_stopAfter 0 the first report already does (1 > 0),
        // with 1 the second does (2 > 1), and a negative value lets the work run to its end.
        return m_stopAfter >= 0 && static_cast<int>(m_percents.size()) > m_stopAfter;
    }
    std::vector<double> m_percents;
    int m_stopAfter = -1;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes the missing parent folders and replaces an existing file. The stream is a temporary, so
// the file is closed, and its bytes written out, before the next statement.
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

// Splits the milliseconds into seconds and nanoseconds: a time ending in 30.400 s gives 400 *
// 1000000 = 400000000 ns. ASSERT_EQ leaves only this helper, so the calling test goes on after a
// failure.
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

// Gives paths relative to the root, folders marked with a trailing slash. They are sorted because
// a directory walk has no fixed order, and the tests compare whole lists.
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
    // The script is saved as script.py in the test's own folder and stays there, so a test that
    // lists the whole folder has to do so before its first call of this.
    std::string Python(const std::string& script) { return RunPython(dir.Path().string(), script); }

    CTempDir dir;
    CSink sink;
};
} // namespace

TEST(ZipNames, TimeCorrectionDigitIsTheWholeSecondModuloTwo)
{
    // A zip entry's time counts in steps of two seconds, so the odd second is lost. The digit
    // keeps it: 30 gives '0' and 31 gives '1'.
    EXPECT_EQ(Ostrel::Zip::GetTimeCorrectionDigit(At(30)), '0');
    EXPECT_EQ(Ostrel::Zip::GetTimeCorrectionDigit(At(31)), '1');
    EXPECT_EQ(Ostrel::Zip::GetTimeCorrectionDigit(At(30, 400)), '0') << "a fraction never rounds up";
    // Rounding 31.999 up would give 32 and the digit '0'; the fraction is cut off instead.
    EXPECT_EQ(Ostrel::Zip::GetTimeCorrectionDigit(At(31, 999)), '1');
}

TEST(ZipNames, SafeEntryPaths)
{
    // Backslashes count as separators, and empty or "." parts drop out: "./a//b/./c" becomes
    // "a/b/c". A ".." is refused only as a whole part, so "..a" passes, but "a/.." is refused
    // although it would not leave the folder. Control characters are refused up to U+009F, while
    // U+00A0 is an ordinary character.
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
        {"a\u0085b", nullptr},
        {"a\u009fb", nullptr},
        {"a\u00a0b", "a\u00a0b"},
        {".", nullptr},
        {"/", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wxString relative;
        const bool isSafe = Ostrel::Zip::MakeSafeEntryPath(wxString::FromUTF8(c.name), relative);
        EXPECT_EQ(isSafe, c.relative != nullptr);
        // The path is compared only for accepted names; what a refused name leaves in it is not
        // fixed by this test.
        if (c.relative)
        {
            EXPECT_EQ(relative.utf8_string(), c.relative);
        }
    }
}

TEST_F(ZipArchiveTest, RoundTripKeepsBytesTimesAndFolders)
{
    // The cases cover even and odd seconds, fractions, an empty file, spaces, nested folders, a
    // name outside ASCII and a file of 200000 bytes.
    const struct
    {
        const char* name;
        std::string bytes;
        wxDateTime time;
        // The extra field expected in the archive, a single character that tells whether the
        // second was odd.
        const char* digit;
        // The time expected after extraction. It is the whole second: 31.700 is stored as 30 with
        // digit 1 and comes back as 31, without the fraction.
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
        // The time is set after the bytes are written, since writing would move it to the present.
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
        // Looking for one letter is enough for this table, where "Größe" is the only name outside
        // ASCII.
        const bool isAscii = std::string(c.name).find("ö") == std::string::npos;
        // The first 0 is the method for stored data, and 2048 is 0x800, the flag for a UTF-8 name.
        // The second is rounded down to even, 31 / 2 * 2 = 30, because Python shows the zip time
        // without the digit.
        expected += std::string(c.name) + "|0|" + (isAscii ? "0" : "2048") + "|" +
                    std::to_string(c.time.GetSecond() / 2 * 2) + "|" + c.digit + "|" + std::to_string(c.bytes.size()) +
                    "\n";
    }
    EXPECT_EQ(listing, expected);

    const std::string out = dir / "out";
    // The sink is shared with the zipping above. Clearing it makes the last percentage below one
    // that Unzip reported.
    sink.m_percents.clear();
    CZipArchive unzip(wxString::FromUTF8(archive), sink);
    ASSERT_EQ(unzip.Unzip(wxString::FromUTF8(out)), 0) << unzip.GetErrorText();
    EXPECT_DOUBLE_EQ(sink.m_percents.back(), 100.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Comparing inside EXPECT_TRUE keeps a failure from printing 200000 characters.
        EXPECT_TRUE(ReadAll(out + "/" + c.name) == c.bytes);
        EXPECT_EQ(ModificationTime(out + "/" + c.name), c.restored);
    }
}

TEST_F(ZipArchiveTest, ArchivesMadeElsewhereExtractWithTheirExtraSeconds)
{
    const std::string archive = dir / "made.zip";
    // Each extra field is given as raw bytes, with the entry's time fixed at second 30. That way
    // any other second after extraction can only come from the extra bytes.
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
    // "a/" and "a/b/" are there because deep.bin needs them, while "a/empty/", which had only an
    // entry of its own, is not made.
    EXPECT_EQ(FilesBelow(out),
              (std::vector<std::string>{"a/", "a/b/", "a/b/deep.bin", "none.bin", "one.bin", "word.bin", "zero.bin"}))
        << "directory entries are skipped";
    // The single byte '1' adds one second to the stored 30.
    EXPECT_EQ(ModificationTime(out + "/one.bin"), At(31));
    EXPECT_EQ(ModificationTime(out + "/zero.bin"), At(30));
    EXPECT_EQ(ModificationTime(out + "/none.bin"), At(30));
    // Two bytes are not a correction digit, so the stored time stays as it is.
    EXPECT_EQ(ModificationTime(out + "/word.bin"), At(30));
    EXPECT_EQ(ModificationTime(out + "/a/b/deep.bin"), At(31));
    // "deep" 1000 times is 4000 bytes, which also shows that a deflated entry is unpacked and not
    // copied.
    EXPECT_EQ(ReadAll(out + "/a/b/deep.bin").size(), 4000u);
    EXPECT_EQ(ReadAll(out + "/none.bin"), "");
}

TEST_F(ZipArchiveTest, ArchiveWithoutEntriesGivesAnEmptyFolder)
{
    const std::string archive = dir / "empty.zip";
    Python("zipfile.ZipFile('" + archive + "', 'w').close()\n");
    CZipArchive unzip(wxString::FromUTF8(archive), sink);
    // Neither "out" nor "deeper" exists yet, so Unzip has to make the whole path even with nothing
    // to put in it.
    ASSERT_EQ(unzip.Unzip(wxString::FromUTF8(dir / "out/deeper")), 0) << unzip.GetErrorText();
    EXPECT_TRUE(fs::is_directory(dir / "out/deeper"));
    EXPECT_TRUE(fs::is_empty(dir / "out/deeper"));

    const std::string written = dir / "written.zip";
    CZipArchive zip(wxString::FromUTF8(written), sink);
    ASSERT_EQ(zip.Zip(wxArrayString(), wxString::FromUTF8(dir.Path().string())), 0);
    EXPECT_EQ(Python("print(len(zipfile.ZipFile('" + written + "').infolist()))\n"), "0\n");
    // With nothing to do, no progress needs to be reported; if there was a report, the last one
    // must be 100.
    EXPECT_DOUBLE_EQ(sink.m_percents.empty() ? 100.0 : sink.m_percents.back(), 100.0);
}

TEST_F(ZipArchiveTest, CancelledOrFailedZipKeepsTheEarlierArchive)
{
    wxArrayString files;
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
    {
        // The files are filled with the first letter of their name, 150000 bytes each.
        WriteAll(dir / std::string("src/") + name, std::string(150000, name[0]));
        files.Add(wxString::FromUTF8(dir / std::string("src/") + name));
    }
    const std::string archive = dir / "keep.zip";
    // The earlier content is no zip at all, which does not matter to Zip and makes a changed
    // archive easy to tell.
    WriteAll(archive, "earlier archive");

    // The first report asks for the stop, and Zip answers 2 for cancelled, as distinct from 1 for
    // an error.
    sink.m_stopAfter = 0;
    CZipArchive zip(wxString::FromUTF8(archive), sink);
    EXPECT_EQ(zip.Zip(files, wxString::FromUTF8(dir / "src")), 2) << "cancelled during the first of three files";
    EXPECT_TRUE(ReadAll(archive) == "earlier archive");

    sink.m_stopAfter = -1;
    // The missing file comes after three good ones, and the error has to name it. The good files
    // must not lead to a partial archive.
    wxArrayString missing = files;
    missing.Add(wxString::FromUTF8(dir / "src/gone.bin"));
    EXPECT_EQ(zip.Zip(missing, wxString::FromUTF8(dir / "src")), 1);
    EXPECT_NE(zip.GetErrorText().Find("gone.bin"), wxNOT_FOUND);
    EXPECT_TRUE(ReadAll(archive) == "earlier archive");

    // The archive itself serves as the outside file. It exists, so a missing file cannot be the
    // reason for the refusal.
    wxArrayString outside = files;
    outside.Add(wxString::FromUTF8(archive));
    EXPECT_EQ(zip.Zip(outside, wxString::FromUTF8(dir / "src")), 1) << "a file outside the base folder";

    ::chmod(archive.c_str(), 0444);
    // Renaming a new file over a read-only one needs write permission on the folder only and would
    // succeed. The answer 1 therefore depends on the old archive's own mode being respected.
    EXPECT_EQ(zip.Zip(files, wxString::FromUTF8(dir / "src")), 1) << "a read-only archive is not replaced";
    EXPECT_TRUE(ReadAll(archive) == "earlier archive");
    // Listed before Python is called in this test, because that would add script.py to the folder.
    EXPECT_EQ(FilesBelow(dir.Path()),
              (std::vector<std::string>{"keep.zip", "src/", "src/a.bin", "src/b.bin", "src/c.bin"}))
        << "no temporary file is left";
    ::chmod(archive.c_str(), 0644);

    // The same object has been cancelled and has failed several times by now, so this also shows
    // that no earlier error or stop lingers in it.
    ASSERT_EQ(zip.Zip(files, wxString::FromUTF8(dir / "src")), 0);
    EXPECT_EQ(Python("print(len(zipfile.ZipFile('" + archive + "').infolist()))\n"), "3\n");
}

TEST_F(ZipArchiveTest, HostileArchivesNeverWriteOutsideTheDestination)
{
    // Each archive holds a harmless first entry and then the hostile one. result: what Unzip gives.
    const struct
    {
        const char* label;
        // The text is unescaped twice, by C++ and by Python: four backslashes here become two in
        // the script and one in the entry's name.
        const char* script; // adds entries to the ZipFile z
        // Only the plain directory entry gives 0, since it is merely skipped. A directory entry
        // with ".." is still an error, so names are checked before folders are passed over.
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
        // A new folder for each case, so files left by one hostile archive cannot disturb the
        // checks of the next.
        CTempDir work;
        const std::string archive = work / "hostile.zip";
        const std::string outside = work / "outside";
        fs::create_directory(outside);
        // BADNAME and its replacement are both 7 bytes long, so the offsets in the archive still
        // hold. The bytes 0 and 8 written to the flags read as 0x0800 in little-endian order,
        // which declares the names as UTF-8. The loop does so for all headers found, and first.txt
        // stays valid because ASCII is also UTF-8.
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
        // The destination lies two levels deep so that an escape stays inside the work folder and
        // can be seen: "../up.txt" would land in "dest", and one more step up in the work folder
        // itself.
        const std::string out = work / "dest/inner";
        fs::create_directories(out);
        // The name "link/escaped.txt" is harmless as text. Only this link, already present in the
        // destination, would carry it to the outside folder, so checking names alone is not
        // enough.
        fs::create_directory_symlink(outside, out + "/link");
        CZipArchive unzip(wxString::FromUTF8(archive), sink);
        EXPECT_EQ(unzip.Unzip(wxString::FromUTF8(out)), c.result) << unzip.GetErrorText();
        // The error text has to be empty on success and filled on refusal.
        EXPECT_EQ(c.result == 0, unzip.GetErrorText().empty());
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_FALSE(fs::exists(work / "dest/up.txt"));
        EXPECT_FALSE(fs::exists(work / "up.txt"));
        // An absolute path is checked at its real place, because it would not land anywhere below
        // the work folder.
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
    // Both entries are stored. A header with a name of 5 characters takes 35 bytes, so the data of
    // a.bin fills bytes 35 to 70034 and that of b.bin starts at 70070.
    Python("z = zipfile.ZipFile('" + good +
           "', 'w')\n"
           "z.writestr('a.bin', b'a' * 70000)\n"
           "z.writestr('b.bin', b'b' * 70000)\n"
           "z.close()\n");
    const std::string bytes = ReadAll(good);
    // The cut at 100000 falls into the data of b.bin. Dropping the last 30 bytes removes the
    // 22-byte end record and 8 bytes of the directory before it. The three bytes changed at 50 lie
    // in the data of a.bin and keep its length, so only the checksum can tell.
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
        // The archive's name has to be in the message whatever the damage is.
        EXPECT_NE(unzip.GetErrorText().Find("Damaged.vlb"), wxNOT_FOUND) << unzip.GetErrorText();
        // A damaged archive may have left some files behind. They are removed so that the next
        // case starts without them; a folder that was never made is no error here.
        fs::remove_all(dir / "out");
    }
    CZipArchive missing(wxString::FromUTF8(dir / "missing.zip"), sink);
    EXPECT_EQ(missing.Unzip(wxString::FromUTF8(dir / "out")), 1);
}

TEST_F(ZipArchiveTest, CancelledUnzipAnswersTwo)
{
    const std::string archive = dir / "big.zip";
    Python("z = zipfile.ZipFile('" + archive + "', 'w')\nz.writestr('a.bin', b'a' * 300000)\nz.close()\n");
    // The first report lets the work go on and the second stops it. One entry of 300000 bytes
    // therefore has to report more than once.
    sink.m_stopAfter = 1;
    CZipArchive unzip(wxString::FromUTF8(archive), sink);
    EXPECT_EQ(unzip.Unzip(wxString::FromUTF8(dir / "out")), 2);
    // Exactly two reports: after the answer to stop, Progress is not called again.
    EXPECT_EQ(sink.m_percents.size(), 2u);
}

namespace
{
// Writes the files (name below `base`, bytes, modification time) and zips them into `archive`.
struct SSourceFile
{
    // Relative to the base folder, with forward slashes, so it is also the name the entry has in
    // the archive.
    std::string name;
    std::string bytes;
    wxDateTime time;
};

// The times are set before zipping, because Zip takes them from the files on disk. The entries are
// listed in the order of the sources. Gives back the result of Zip, 0 on success.
int ZipFiles(const std::string& archive, const std::string& base, const std::vector<SSourceFile>& sources,
             Ostrel::Zip::IZip& sink, wxString* error = nullptr)
{
    wxArrayString files;
    for (const SSourceFile& source : sources)
    {
        WriteAll(base + "/" + source.name, source.bytes);
        SetModificationTime(base + "/" + source.name, source.time);
        files.Add(wxString::FromUTF8(base + "/" + source.name));
    }
    CZipArchive zip(wxString::FromUTF8(archive), sink);
    const int result = zip.Zip(files, wxString::FromUTF8(base));
    // The text is copied out here because the archive object ends with this function. A caller
    // that passes no pointer does not get it.
    if (error)
        *error = zip.GetErrorText();
    return result;
}

} // namespace

TEST_F(ZipArchiveTest, ArchivesWrittenHereReadCleanInOtherTools)
{
    // The names mix ASCII and others, and contain spaces and nested folders, so the UTF-8 flag has
    // to be right entry by entry.
    const std::vector<SSourceFile> sources = {
        {"Samp Lib/Bank 1/Café.vsmp", "cafe", At(31)},
        {"Samp Lib/Bank 1/Alto.vsmp", "alto", At(30)},
        {"Program/Größe/日本.vm2p", std::string(70000, 'p'), At(11)},
        {"meta.xml", "<bundle/>", At(10)},
    };
    const std::string archive = dir / "Written.vlb";
    ASSERT_EQ(ZipFiles(archive, dir / "source", sources, sink), 0);

    const SToolRun tested = RunTool("unzip -t " + Quoted(archive));
    EXPECT_EQ(tested.m_status, 0) << tested.m_output;
    // unzip uses this word when an entry's name differs between its local header and the central
    // directory.
    EXPECT_EQ(tested.m_output.find("mismatching"), std::string::npos) << tested.m_output;
    EXPECT_NE(tested.m_output.find("No errors detected"), std::string::npos) << tested.m_output;

    const SToolRun listed = RunTool("zipinfo " + Quoted(archive));
    EXPECT_EQ(listed.m_status, 0) << listed.m_output;
    for (const SSourceFile& source : sources)
    {
        SCOPED_TRACE(source.name);
        const size_t line = listed.m_output.find(source.name);
        ASSERT_NE(line, std::string::npos) << listed.m_output;
        // Takes the part of the line before the name, from just after the previous line break. If
        // there were none, npos + 1 wraps to 0 and the text starts at the beginning of the output.
        const std::string text =
            listed.m_output.substr(listed.m_output.rfind('\n', line) + 1, line - listed.m_output.rfind('\n', line) - 1);
        // zipinfo shows the mode first, then "unx" for an archive made on Unix and "stor" for data
        // without compression.
        EXPECT_EQ(text.rfind("-rw-r--r--", 0), 0u) << text;
        EXPECT_NE(text.find(" unx "), std::string::npos) << text;
        EXPECT_NE(text.find(" stor "), std::string::npos) << text;
    }

    // testzip gives None when all checksums agree. The 3 stands for Unix, 2048 is the UTF-8 flag,
    // and 33188 is octal 100644: 32768 for a regular file plus 420 for the mode 0644.
    EXPECT_EQ(Python("z = zipfile.ZipFile(" + Quoted(archive) +
                     ")\n"
                     "print(z.testzip())\n"
                     "for i in z.infolist():\n"
                     "    print(i.filename, i.create_system, i.flag_bits & 0x800, i.external_attr >> 16, sep='|')\n"),
              "None\n"
              "Samp Lib/Bank 1/Café.vsmp|3|2048|33188\n"
              "Samp Lib/Bank 1/Alto.vsmp|3|0|33188\n"
              "Program/Größe/日本.vm2p|3|2048|33188\n"
              "meta.xml|3|0|33188\n")
        << "made on Unix as regular files of mode 0644";

    const std::string out = dir / "unzipped";
    const SToolRun extracted = RunTool("unzip -q " + Quoted(archive) + " -d " + Quoted(out));
    EXPECT_EQ(extracted.m_status, 0) << extracted.m_output;
    for (const SSourceFile& source : sources)
    {
        SCOPED_TRACE(source.name);
        // Only the bytes are compared, not the times, because the digit that restores odd seconds
        // is private to this program's archives.
        EXPECT_TRUE(ReadAll(out + "/" + source.name) == source.bytes);
    }
}

TEST_F(ZipArchiveTest, DatesOutsideTheZipRangeAreClampedNeverWrapped)
{
    // The zip date holds the year as 7 bits counted from 1980, so it ends at 1980 + 127 = 2107.
    // Seconds go in steps of two, which makes 58 the last one.
    const wxDateTime first(1, wxDateTime::Jan, 1980, 0, 0, 0);
    const wxDateTime last(31, wxDateTime::Dec, 2107, 23, 59, 58);
    const struct
    {
        const char* name;
        wxDateTime time;
        const char* stored; // the zip date and time as Python reads them
        // For a clamped time this is the limit itself, without the odd second. 1979 at 23:59:59
        // gives 00:00:00 and not 00:00:01, while 00:00:01 in 1980 is in range and keeps its
        // second.
        wxDateTime restored;
    } cases[] = {
        {"epoch.bin", wxDateTime(1, wxDateTime::Jan, 1970, 0, 0, 0), "(1980, 1, 1, 0, 0, 0)", first},
        {"1975.bin", wxDateTime(15, wxDateTime::Jun, 1975, 12, 30, 0), "(1980, 1, 1, 0, 0, 0)", first},
        {"before.bin", wxDateTime(31, wxDateTime::Dec, 1979, 23, 59, 59), "(1980, 1, 1, 0, 0, 0)", first},
        {"first.bin", first, "(1980, 1, 1, 0, 0, 0)", first},
        {"odd.bin", wxDateTime(1, wxDateTime::Jan, 1980, 0, 0, 1), "(1980, 1, 1, 0, 0, 0)",
         wxDateTime(1, wxDateTime::Jan, 1980, 0, 0, 1)},
        {"last.bin", wxDateTime(31, wxDateTime::Dec, 2107, 23, 59, 59), "(2107, 12, 31, 23, 59, 58)", last},
        {"2150.bin", wxDateTime(1, wxDateTime::Mar, 2150, 8, 0, 0), "(2107, 12, 31, 23, 59, 58)", last},
    };
    std::vector<SSourceFile> sources;
    for (const auto& c : cases)
        sources.push_back({c.name, c.name, c.time});
    const std::string archive = dir / "Dates.vlb";
    ASSERT_EQ(ZipFiles(archive, dir / "source", sources, sink), 0);
    // Checked first, since a file system that cannot hold such years would clamp them itself and
    // the test would say nothing about Zip.
    for (const auto& c : cases)
        ASSERT_EQ(ModificationTime(dir / (std::string("source/") + c.name)), c.time)
            << c.name << ": the file system keeps the time";

    const std::string listing = Python("for i in zipfile.ZipFile(" + Quoted(archive) +
                                       ").infolist():\n    print(i.date_time, i.extra.decode())\n");
    std::string expected;
    // The digit follows the restored time and not the source: 2107 at 23:59:59 has an odd second
    // but is clamped to 58, so its digit is 0.
    for (const auto& c : cases)
        expected += std::string(c.stored) + " " + (c.restored.GetSecond() % 2 != 0 ? "1" : "0") + "\n";
    EXPECT_EQ(listing, expected);

    CZipArchive unzip(wxString::FromUTF8(archive), sink);
    ASSERT_EQ(unzip.Unzip(wxString::FromUTF8(dir / "out")), 0) << unzip.GetErrorText();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModificationTime(dir / (std::string("out/") + c.name)), c.restored);
    }
}

TEST_F(ZipArchiveTest, EntriesWhoseSizesFollowTheirDataExtractFromTheDirectorysSizes)
{
    // Written to a stream that cannot seek, as Python does for a pipe and other writers always do:
    // flag bit 3, zero sizes in the local headers, a descriptor after each entry's data.
    const std::string archive = dir / "Streamed.zip";
    // zipfile finds that it cannot seek in Pipe, which offers only write, and so puts the sizes
    // after the data. The entries cover a stored, an empty, a nested and a deflated file.
    const std::string make = "class Pipe(io.RawIOBase):\n"
                             "    def __init__(s, f): s.f = f\n"
                             "    def writable(s): return True\n"
                             "    def write(s, b): return s.f.write(b)\n"
                             "with open(" +
                             Quoted(archive) +
                             ", 'wb') as f:\n"
                             "    z = zipfile.ZipFile(Pipe(f), 'w')\n"
                             "    z.writestr(zipfile.ZipInfo('big.bin', (2026, 12, 17, 10, 15, 30)), b'B' * 200000)\n"
                             "    z.writestr('empty.bin', b'')\n"
                             "    z.writestr('deep/small.bin', b'small')\n"
                             "    z.writestr('packed.bin', b'P' * 100000, zipfile.ZIP_DEFLATED)\n"
                             "    z.close()\n"
                             "print(sorted({i.flag_bits & 8 for i in zipfile.ZipFile(" +
                             Quoted(archive) + ").infolist()}))\n";
    // The script prints the set of distinct values of bit 3. A single 8 proves that all entries
    // have the flag, so the test really covers this form.
    ASSERT_EQ(Python("import io\n" + make), "[8]\n");
    const std::string out = dir / "out";
    CZipArchive unzip(wxString::FromUTF8(archive), sink);
    ASSERT_EQ(unzip.Unzip(wxString::FromUTF8(out)), 0) << unzip.GetErrorText();
    EXPECT_TRUE(ReadAll(out + "/big.bin") == std::string(200000, 'B'));
    EXPECT_EQ(ReadAll(out + "/empty.bin"), "");
    EXPECT_EQ(ReadAll(out + "/deep/small.bin"), "small");
    EXPECT_TRUE(ReadAll(out + "/packed.bin") == std::string(100000, 'P'));
    // The entry has no extra field, so the even second stays 30.
    EXPECT_EQ(ModificationTime(out + "/big.bin"), At(30));
    EXPECT_DOUBLE_EQ(sink.m_percents.back(), 100.0);

    // Such an entry whose data no longer matches its checksum, or is cut short, is damaged.
    const std::string bytes = ReadAll(archive);
    // big.bin is the first entry and is stored, so the first run of 1000 B's is the start of its
    // data.
    const size_t data = bytes.find(std::string(1000, 'B'));
    ASSERT_NE(data, std::string::npos);
    std::string changed = bytes;
    // One byte well inside the 200000 changes while the length stays, so only the checksum gives
    // it away.
    changed[data + 5000] = 'X';
    const struct
    {
        const char* label;
        std::string bytes;
        // The changed byte is pinned on big.bin. With 500 bytes cut out, what follows moves
        // forward and no longer lies where the directory says, and the message names just the
        // archive.
        const char* error;
    } cases[] = {
        {"data changed", changed, "big.bin in Damaged.zip is damaged"},
        {"data cut short", bytes.substr(0, data + 1000) + bytes.substr(data + 1500), "Damaged.zip is damaged"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string damaged = dir / "Damaged.zip";
        WriteAll(damaged, c.bytes);
        CZipArchive broken(wxString::FromUTF8(damaged), sink);
        EXPECT_EQ(broken.Unzip(wxString::FromUTF8(dir / "damaged")), 1);
        EXPECT_EQ(broken.GetErrorText().utf8_string(), c.error);
        // Removes what a broken extraction may have left, so the second case starts from the same
        // state.
        fs::remove_all(dir / "damaged");
    }
}

TEST_F(ZipArchiveTest, UnsupportedMethodsAndEncryptionAreNamedAndNothingIsWritten)
{
    const char* const method = "bad.bin in Refused.zip uses a compression method that is not supported";
    const char* const encrypted = "bad.bin in Refused.zip is encrypted, which is not supported";
    // Python's script adds bad.bin to the ZipFile z, after a harmless first entry.
    // Changes a 16-bit field of bad.bin's local and central headers (its offset in each) to a value,
    // or sets its bit 0 for the value None.
    const auto patch = [](const char* local, const char* central, const char* value)
    {
        // A local header has its name at offset 30 and a central one at 46. Only headers whose
        // name begins with bad.bin are changed, so first.txt remains an entry that could be
        // extracted. Searching on from p + 1 finds the next header of the same kind.
        return std::string("d = bytearray(open(a, 'rb').read())\n"
                           "for sig, at, name in ((b'PK\\x03\\x04', ") +
               local + ", 30), (b'PK\\x01\\x02', " + central +
               ", 46)):\n"
               "    p = d.find(sig)\n"
               "    while p >= 0:\n"
               "        if d[p + name:p + name + 7] == b'bad.bin':\n"
               "            v = " +
               value +
               "\n"
               "            d[p + at:p + at + 2] = bytes([v, 0]) if v is not None else "
               "bytes([d[p + at] | 1, d[p + at + 1]])\n"
               "        p = d.find(sig, p + 1)\n"
               "open(a, 'wb').write(d)\n";
    };
    // The method lies at offset 8 of the local header and 10 of the central one. The data is left
    // as plain stored bytes, so only the declared number can lead to the refusal.
    const std::string setMethod = patch("8", "10", "99");
    // The flags lie at offsets 6 and 8. None sets bit 0, which marks encryption, and keeps the
    // other flags.
    const std::string setEncrypted = patch("6", "8", "None");
    const struct
    {
        const char* label;
        std::string python;  // makes the archive a
        // Used only when the Python text is empty; each case fills one of the two.
        std::string command; // or Info-ZIP does, in the folder of first.txt and bad.bin
        const char* error;
    } cases[] = {
        {"bzip2", "z.writestr('bad.bin', b'x' * 1000, zipfile.ZIP_BZIP2)\nz.close()\n", "", method},
        {"lzma", "z.writestr('bad.bin', b'x' * 1000, zipfile.ZIP_LZMA)\nz.close()\n", "", method},
        {"method 99", "z.writestr('bad.bin', b'plain')\nz.close()\n" + setMethod, "", method},
        {"encrypted flag over plain data", "z.writestr('bad.bin', b'plain')\nz.close()\n" + setEncrypted, "",
         encrypted},
        {"zip -P", "", "zip -q Refused.zip first.txt && zip -q -P secret Refused.zip bad.bin", encrypted},
        {"zip -0 -P", "", "zip -q Refused.zip first.txt && zip -q -0 -P secret Refused.zip bad.bin", encrypted},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        CTempDir work;
        const std::string archive = work / "Refused.zip";
        if (!c.python.empty())
            RunPython(work.Path().string(), "a = " + Quoted(archive) +
                                                "\nz = zipfile.ZipFile(a, 'w')\n"
                                                "z.writestr('first.txt', b'first')\n" +
                                                c.python);
        else
        {
            WriteAll(work / "first.txt", "first");
            WriteAll(work / "bad.bin", std::string(100, 'b'));
            // Changing to the folder first gives the entries their bare names, as the expected
            // error needs. With the commands joined by &&, a failure of either shows in the
            // status, so a missing zip tool stops the test here and not at a puzzling error text.
            const SToolRun made = RunTool("cd " + Quoted(work.Path().string()) + " && " + c.command);
            ASSERT_EQ(made.m_status, 0) << made.m_output;
        }
        const std::string out = work / "out";
        CZipArchive unzip(wxString::FromUTF8(archive), sink);
        EXPECT_EQ(unzip.Unzip(wxString::FromUTF8(out)), 1);
        EXPECT_EQ(unzip.GetErrorText().utf8_string(), c.error);
        // first.txt comes before the refused entry and could be extracted by itself. Its absence
        // shows that the whole directory is checked before the first write.
        EXPECT_FALSE(fs::exists(out + "/first.txt")) << "refused before anything is written";
        EXPECT_FALSE(fs::exists(out + "/bad.bin"));
    }
}

TEST_F(ZipArchiveTest, DeclaredSizesBeyondTheLimitOrTheFreeSpaceWriteNothing)
{
    const std::string archive = dir / "Sizes.zip";
    Python("z = zipfile.ZipFile(" + Quoted(archive) +
           ", 'w')\nz.writestr('a.bin', b'a' * 600000)\nz.writestr('b.bin', b'b' * 600000)\nz.close()\n");
    {
        CZipArchive unzip(wxString::FromUTF8(archive), sink);
        // One byte less than the 2 * 600000 = 1200000 bytes declared. Both numbers print as 1.1
        // MB, which is why the message shows the same size twice.
        unzip.SetSizeLimit(1199999);
        EXPECT_EQ(unzip.Unzip(wxString::FromUTF8(dir / "limited")), 1);
        EXPECT_EQ(unzip.GetErrorText().utf8_string(),
                  "The files in Sizes.zip add up to 1.1 MB, more than the instrument can hold "
                  "(1.1 MB)");
        // The limit is checked before the destination folder is made.
        EXPECT_FALSE(fs::exists(dir / "limited"));
        // The second number is an allowance for each file. The limit of 1191808 plus 4096 for each
        // of the two files is 1200000, exactly the sum, which is still accepted.
        unzip.SetSizeLimit(1200000 - 2 * 4096, 4096);
        EXPECT_EQ(unzip.Unzip(wxString::FromUTF8(dir / "limited")), 0) << "exactly the limit, with room for each file";
    }

    // Sizes declared beyond the free space of the destination's disk: entries of nearly 4 GB each.
    uint64_t freeBytes = 0;
    ASSERT_TRUE(Ostrel::FileSystem::GetFreeBytes(wxString::FromUTF8(dir.Path().string()), freeBytes));
    // Enough entries to pass the free space by less than one entry. With 100000000000 bytes free,
    // the division gives 23 and the count is 24, which declares about 103 GB. The size stays just
    // below 0xFFFFFFFF, which the zip format reserves for zip64.
    const uint64_t entries = freeBytes / 0xFFFFFFF0u + 1;
    // An ordinary zip counts its entries in 16 bits, so the test keeps clear of 65535.
    ASSERT_LT(entries, 60000u) << "a disk this large leaves no room for the test's archive";
    const std::string huge = dir / "Huge.zip";
    Python("z = zipfile.ZipFile(" + Quoted(huge) + ", 'w')\nfor n in range(" + std::to_string(entries) +
           "):\n    z.writestr('f%d.bin' % n, b'x')\nz.close()\n");
    // The archive is made with one byte per entry and only then has its declared sizes raised, so
    // it takes little space itself.
    Python(DeclaredSizeScript(huge, ".bin", 0xFFFFFFF0u));
    // A new object without a size limit set, so that the free space is what refuses the archive.
    CZipArchive unzip(wxString::FromUTF8(huge), sink);
    EXPECT_EQ(unzip.Unzip(wxString::FromUTF8(dir / "huge")), 1);
    // A search from the end limited to position 0 tests for a beginning. The rest of the message
    // is left open, as it depends on the disk.
    EXPECT_EQ(unzip.GetErrorText().rfind(
                  "There is not enough free space in " + dir.Path().string() + "/huge to extract Huge.zip: ", 0),
              0u)
        << unzip.GetErrorText();
    // Unlike with the size limit, the folder itself exists by now, but nothing has been put in it.
    EXPECT_TRUE(fs::is_empty(dir / "huge"));
}

TEST_F(ZipArchiveTest, AnEntryThatGrowsPastItsDeclaredSizeIsCutOff)
{
    // 20 MB of zeros that say they are 1000 bytes, in both headers.
    const std::string archive = dir / "Bomb.zip";
    // Zeros deflate to a small fraction of their size, so the archive is tiny compared with what
    // it unpacks to.
    Python("z = zipfile.ZipFile(" + Quoted(archive) +
           ", 'w')\nz.writestr('bomb.bin', bytes(20000000), zipfile.ZIP_DEFLATED)\nz.close()\n");
    // Both headers are changed alike, so the lie cannot be found by comparing them; it shows only
    // while the data is being unpacked.
    Python(DeclaredSizeScript(archive, "bomb.bin", 1000));
    CZipArchive unzip(wxString::FromUTF8(archive), sink);
    EXPECT_EQ(unzip.Unzip(wxString::FromUTF8(dir / "out")), 1);
    EXPECT_EQ(unzip.GetErrorText().utf8_string(),
              "bomb.bin in Bomb.zip is damaged: it holds more data than it declares");
    // The file is still there, cut at the declared size, since file_size would throw for a missing
    // one. Output is limited while it is written and not measured afterwards.
    EXPECT_LE(fs::file_size(dir / "out/bomb.bin"), 1000u);
}

TEST_F(ZipArchiveTest, WriteFailuresSayWhichFileAndWhy)
{
    // Written before the limit below starts, as its 300000 bytes are three times what the limit
    // lets a file hold.
    WriteAll(dir / "src/big.bin", std::string(300000, 'x'));
    const std::string archive = dir / "Full.vlb";
    WriteAll(archive, "earlier archive");
    {
        // Lives only in this block. The archive of 300000 bytes that Python makes later would not
        // fit under it.
        CFileSizeLimit limit(100000);
        CZipArchive zip(wxString::FromUTF8(archive), sink);
        EXPECT_EQ(zip.Zip(wxArrayString(1, wxString::FromUTF8(dir / "src/big.bin")), wxString::FromUTF8(dir / "src")),
                  1);
        // When zipping, the message names the archive by its full path, together with the system's
        // text for the error.
        EXPECT_EQ(zip.GetErrorText().utf8_string(), "Unable to write " + archive + ": File too large");
    }
    EXPECT_TRUE(ReadAll(archive) == "earlier archive");
    // No partial or temporary file remains. This too is listed before Python puts its script into
    // the folder.
    EXPECT_EQ(FilesBelow(dir.Path()), (std::vector<std::string>{"Full.vlb", "src/", "src/big.bin"}));

    const std::string big = dir / "Big.zip";
    Python("z = zipfile.ZipFile(" + Quoted(big) + ", 'w')\nz.writestr('a/big.bin', b'x' * 300000)\nz.close()\n");
    // Starts after Big.zip has been made, so it affects only the extraction.
    CFileSizeLimit limit(100000);
    CZipArchive unzip(wxString::FromUTF8(big), sink);
    EXPECT_EQ(unzip.Unzip(wxString::FromUTF8(dir / "out")), 1);
    // When extracting, the message gives the entry's name in the archive and not its path on disk.
    EXPECT_EQ(unzip.GetErrorText().utf8_string(), "Unable to write a/big.bin: File too large");
}
