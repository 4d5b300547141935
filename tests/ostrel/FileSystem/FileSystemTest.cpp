/*
 * Exercises the file system helpers on real files, each test in its own CTempDir, so tests share
 * no files. WriteFile and std::filesystem set up a tree, a helper acts on it, and std::filesystem,
 * ReadFile or a second helper looks at what is left. Much of it pins down edge cases: links,
 * hidden files, trailing separators, missing paths and folders that must not be deleted. Two tests
 * change state beyond their own files, the HOME variable and a folder's permissions, and have to
 * put it back before they end.
 */
#include "FileSystem/FileSystem.h"

#include "common/TempDir.h"
#include "common/Unprivileged.h"

#include <gtest/gtest.h>
#include <wx/arrstr.h>
#include <wx/dir.h>

#include <cerrno>
#include <fstream>
#include <unistd.h>
#include <vector>

using namespace Ostrel::FileSystem;
namespace fs = std::filesystem;

namespace
{
// The stream is a temporary, so it is flushed and closed when the statement ends and the content
// is on disk for the next line. The parent folder must exist; a failed write is not reported here.
void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Returns an empty string for a missing file as well, so tests check existence separately.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST(FileSystem, RenameReplacesExistingDestination)
{
    CTempDir dir;
    WriteFile(dir / "a", "new");
    WriteFile(dir / "b", "old");
    EXPECT_TRUE(Rename(dir / "a", dir / "b"));
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ("new", ReadFile(dir / "b"));
}

TEST(FileSystem, RenameOfMissingSourceFails)
{
    CTempDir dir;
    EXPECT_FALSE(Rename(dir / "missing", dir / "b"));
}

TEST(FileSystem, RenameFolderOntoExistingFolderFails)
{
    CTempDir dir;
    // Both folders get a child because POSIX rename may replace an empty folder; only a
    // destination with something in it forces the failure.
    fs::create_directories(dir / "x/inner");
    fs::create_directories(dir / "y/inner");
    EXPECT_FALSE(Rename(dir / "x", dir / "y"));
    EXPECT_TRUE(fs::exists(dir / "x/inner"));
}

TEST(FileSystem, RemoveAndExistsAreForFilesOnly)
{
    CTempDir dir;
    WriteFile(dir / "f", "x");
    fs::create_directory(dir / "d");
    EXPECT_TRUE(Exists(dir / "f"));
    EXPECT_FALSE(Exists(dir / "d"));
    EXPECT_FALSE(Remove(dir / "d"));
    EXPECT_TRUE(Remove(dir / "f"));
    EXPECT_FALSE(Exists(dir / "f"));
    // The second removal fails: a file that is already gone counts as an error, unlike in
    // RemoveDirRecursive.
    EXPECT_FALSE(Remove(dir / "f"));
}

TEST(FileSystem, TimesRoundTripAndCreationTimeIsSkipped)
{
    CTempDir dir;
    WriteFile(dir / "f", "x");
    // Whole seconds, so the comparison below does not depend on how finely the file system stores
    // times.
    const wxDateTime access(1, wxDateTime::Jan, 2001, 10, 20, 30);
    const wxDateTime modified(2, wxDateTime::Feb, 2002, 11, 21, 31);
    const wxDateTime created(3, wxDateTime::Mar, 2003);
    // A creation time is passed along and ignored without making the call fail.
    EXPECT_TRUE(SetTimes(dir / "f", &access, &modified, &created));
    wxDateTime a, m;
    EXPECT_TRUE(GetTimes(dir / "f", &a, &m, nullptr));
    EXPECT_EQ(access, a);
    EXPECT_EQ(modified, m);
    EXPECT_EQ(modified, GetModificationTime(dir / "f"));
    // Only one time given: the other stays.
    EXPECT_TRUE(SetTimes(dir / "f", nullptr, &access, nullptr));
    EXPECT_TRUE(GetTimes(dir / "f", &a, nullptr, nullptr));
    EXPECT_EQ(access, a);
}

TEST(FileSystem, MissingFileHasInvalidTimes)
{
    CTempDir dir;
    EXPECT_FALSE(GetModificationTime(dir / "missing").IsValid());
    wxDateTime m;
    EXPECT_FALSE(GetTimes(dir / "missing", nullptr, &m, nullptr));
    // Even with no time to set, a missing file makes the call fail.
    EXPECT_FALSE(SetTimes(dir / "missing", nullptr, nullptr, nullptr));
}

TEST(FileSystem, GetAllFilesListsEveryLevel)
{
    CTempDir dir;
    fs::create_directory(dir / "sub");
    WriteFile(dir / "one", "1");
    WriteFile(dir / "sub/.hidden", "2");
    wxArrayString folders, files;
    GetAllFiles(dir.Path().string(), folders, files);
    ASSERT_EQ(1u, folders.size());
    EXPECT_EQ(wxString(dir / "sub"), folders[0]);
    ASSERT_EQ(2u, files.size());
    // Sorted first because the order in which a folder is read is not fixed.
    files.Sort();
    EXPECT_EQ(wxString(dir / "one"), files[0]);
    EXPECT_EQ(wxString(dir / "sub/.hidden"), files[1]);
}

TEST(FileSystem, TraverserCollectsFilesAndFolders)
{
    CTempDir dir;
    fs::create_directory(dir / "sub");
    WriteFile(dir / "sub/f", "1");
    wxArrayString folders, files;
    // The traverser takes files before folders, the reverse of GetAllFiles; both are
    // wxArrayString, so a swap would compile.
    wxDirTraverserDetailed traverser(files, folders);
    wxDir(dir.Path().string()).Traverse(traverser, wxEmptyString, wxDIR_DEFAULT);
    EXPECT_EQ(1u, folders.size());
    EXPECT_EQ(1u, files.size());
}

TEST(FileSystem, DirExistsIgnoresTrailingSeparator)
{
    CTempDir dir;
    const std::string path = dir.Path().string();
    EXPECT_TRUE(DirExists(path));
    EXPECT_TRUE(DirExists(path + "/"));
    EXPECT_FALSE(DirExists(path + "/missing"));
    EXPECT_FALSE(DirExists(path + "/missing/"));
    EXPECT_FALSE(DirExists(""));
}

TEST(FileSystem, MakeDirRecursiveCreatesMissingParents)
{
    CTempDir dir;
    fs::create_directory(dir / "a");
    EXPECT_TRUE(MakeDirRecursive(dir / "a/b/c"));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    // A folder that already exists counts as success, with or without a trailing separator.
    EXPECT_TRUE(MakeDirRecursive(dir / "a/b/c/"));
    WriteFile(dir / "file", "x");
    // A parent that is a regular file cannot be turned into a folder.
    EXPECT_FALSE(MakeDirRecursive(dir / "file/sub"));
}

TEST(FileSystem, RemoveDirRecursiveDeletesTree)
{
    CTempDir dir;
    fs::create_directories(dir / "t/a/b");
    WriteFile(dir / "t/a/b/f", "x");
    WriteFile(dir / "t/.h", "x");
    EXPECT_TRUE(RemoveDirRecursive(dir / "t/"));
    EXPECT_FALSE(fs::exists(dir / "t"));
    // Removing a tree that is already gone succeeds, so the call can be repeated.
    EXPECT_TRUE(RemoveDirRecursive(dir / "t"));
}

TEST(FileSystem, RemoveDirRecursiveNeverFollowsLinks)
{
    CTempDir dir;
    fs::create_directories(dir / "outside");
    WriteFile(dir / "outside/keep", "x");
    fs::create_directories(dir / "t");
    // One link lies inside the tree and one is itself the path to remove. In both cases the link
    // has to go while the folder it points to keeps its file.
    fs::create_directory_symlink(dir / "outside", dir / "t/link");
    fs::create_directory_symlink(dir / "outside", dir / "toplink");
    EXPECT_TRUE(RemoveDirRecursive(dir / "t"));
    EXPECT_FALSE(fs::exists(dir / "t"));
    EXPECT_TRUE(RemoveDirRecursive(dir / "toplink"));
    EXPECT_FALSE(fs::is_symlink(dir / "toplink"));
    EXPECT_TRUE(fs::exists(dir / "outside/keep"));
}

TEST(FileSystem, RemoveDirRecursiveRefusesRootAndHome)
{
    EXPECT_FALSE(RemoveDirRecursive("/"));
    EXPECT_FALSE(RemoveDirRecursive("//"));
    EXPECT_FALSE(RemoveDirRecursive(""));
    CTempDir home;
    fs::create_directory(home / "keep");
    // Copied into a string because setenv may invalidate the pointer from getenv; the null check
    // is needed since a string cannot be built from null.
    const std::string previous = getenv("HOME") ? getenv("HOME") : "";
    // HOME belongs to the whole process, so it is restored below, before the temporary folder goes
    // away. Pointing it at that folder keeps the real home out of reach if the refusal ever
    // breaks.
    setenv("HOME", home.Path().c_str(), 1);
    EXPECT_FALSE(RemoveDirRecursive(home.Path().string()));
    EXPECT_FALSE(RemoveDirRecursive(home.Path().string() + "/"));
    setenv("HOME", previous.c_str(), 1);
    EXPECT_TRUE(fs::exists(home / "keep"));
}

TEST(FileSystem, RemoveDirRecursiveStopsAtUndeletableEntry)
{
    CTempDir dir;
    fs::create_directories(dir / "t/locked");
    WriteFile(dir / "t/locked/f", "x");
    // Without write permission on the folder its entries cannot be deleted. Root is not bound by
    // these bits, hence RunUnprivileged; the lambda returns true when the removal reports failure.
    fs::permissions(dir / "t/locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(RunUnprivileged({dir.Path()}, [&] { return !RemoveDirRecursive(dir / "t"); }))
        << "the removal reports the entry it could not delete";
    EXPECT_TRUE(fs::exists(dir / "t/locked/f"));
    // Write permission has to come back, or the temporary folder could not be cleaned up.
    fs::permissions(dir / "t/locked", fs::perms::owner_all);
}

TEST(FileSystem, ListingsHoldHiddenFilesInNameOrderAndNeverFollowLinks)
{
    CTempDir dir;
    const std::string root = dir.Path().string();
    fs::create_directories(dir / "b/.hidden folder");
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "outside");
    WriteFile(dir / "c.bin", "c");
    WriteFile(dir / ".dot.bin", "d");
    WriteFile(dir / "a/z.bin", "z");
    WriteFile(dir / "b/.hidden folder/x.bin", "x");
    WriteFile(dir / "b/y.bin", "y");
    WriteFile(dir / "outside/secret.bin", "s");
    fs::create_directory_symlink(dir / "outside", dir / "link");

    wxArrayString folders, files;
    ListFolder(root, folders, files);
    // ListFolder gives bare names of one level, and puts a link to a folder among the files.
    EXPECT_EQ(std::vector<wxString>(folders.begin(), folders.end()), (std::vector<wxString>{"a", "b", "outside"}));
    EXPECT_EQ(std::vector<wxString>(files.begin(), files.end()), (std::vector<wxString>{".dot.bin", "c.bin", "link"}));

    wxArrayString below;
    // The trailing slash must not be doubled in the results, since the code below cuts off the
    // root and exactly one separator.
    ListFilesSorted(root + "/", below);
    std::vector<std::string> relative;
    for (const wxString& path : below)
        relative.push_back(path.utf8_string().substr(root.size() + 1));
    // The order goes by name at each level, with folders and files mixed: "b/y.bin" comes before
    // "c.bin", and "link" before "outside/secret.bin".
    EXPECT_EQ(relative, (std::vector<std::string>{".dot.bin", "a/z.bin", "b/.hidden folder/x.bin", "b/y.bin", "c.bin",
                                                  "link", "outside/secret.bin"}))
        << "every file, hidden ones too; a link to a folder is a file";

    wxArrayString none;
    ListFilesSorted(root + "/missing", none);
    EXPECT_TRUE(none.empty());
}

TEST(FileSystem, ControlCharactersAreC0DelAndC1)
{
    // Runs well past 0x9F so that 0xA0 and later letters are shown not to be control characters.
    for (unsigned code = 0; code < 0x300; ++code)
    {
        const bool isControl = code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F);
        EXPECT_EQ(IsControlCharacter(wxUniChar(code)), isControl) << code;
    }
}

TEST(FileSystem, WriteFailuresAreDescribedInTheUsersWords)
{
    EXPECT_EQ(DescribeWriteError(ENOSPC), "the disk is full");
    EXPECT_EQ(DescribeWriteError(EDQUOT), "the disk is full");
    // Errors other than a full disk or quota keep the system's own text.
    EXPECT_EQ(DescribeWriteError(EFBIG), "File too large");

    CTempDir dir;
    uint64_t bytes = 0;
    EXPECT_TRUE(GetFreeBytes(dir.Path().string(), bytes));
    EXPECT_GT(bytes, 0u);
    EXPECT_FALSE(GetFreeBytes(dir / "missing", bytes));
}
