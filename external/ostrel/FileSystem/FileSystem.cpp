/*
 * Runs file and folder operations through POSIX calls on paths that Native converts. Deleting and
 * listing classify entries with lstat, so a symbolic link counts as an entry of its own, while the
 * existence and time queries use stat and describe what the link points to. RemoveDirRecursive
 * puts its refusals in front of RemoveTree, which has none itself. ListFilesSorted recurses
 * through ListFolder, whereas GetAllFiles uses Walk and keeps the order the directory gives. The
 * listings return nothing, so a folder that cannot be opened simply adds no contents.
 */
#include "FileSystem/FileSystem.h"

#include <wx/arrstr.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace Ostrel::FileSystem
{
namespace
{
std::string Native(const wxString& path)
{
    return std::string(path.fn_str());
}

// Describes a link itself rather than its target; this keeps RemoveTree and Walk from leaving the
// tree through a link to a folder.
bool LStat(const std::string& path, struct stat& st)
{
    return ::lstat(path.c_str(), &st) == 0;
}

// "/a/b/" and "/a//b" name the same folder as "/a/b".
std::string WithoutTrailingSeparators(std::string path)
{
    // The size check keeps the root: "///" shrinks to "/", not to an empty string.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Compares resolved paths, so that a spelling with ".." or a link leading to the home folder is
// recognised too. A path that realpath cannot resolve is compared as given.
bool IsProtectedFolder(const std::string& path)
{
    char resolved[PATH_MAX];
    const std::string real = ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
    if (real == "/")
        return true;
    const char* home = std::getenv("HOME");
    if (home && *home)
    {
        char homeResolved[PATH_MAX];
        const std::string realHome =
            ::realpath(home, homeResolved) ? std::string(homeResolved) : WithoutTrailingSeparators(home);
        if (real == realHome)
            return true;
    }
    return false;
}

// Lets unique_ptr close the directory on the early returns as well.
struct SDirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Deletes depth first, because rmdir accepts only an empty folder. The first failure ends the run,
// and what was deleted before it stays deleted.
bool RemoveTree(const std::string& path)
{
    std::unique_ptr<DIR, SDirCloser> dir(::opendir(path.c_str()));
    if (!dir)
        return false;
    while (dirent* entry = ::readdir(dir.get()))
    {
        const std::string name = entry->d_name;
        // Following ".." would carry the deletion into the parent folder.
        if (name == "." || name == "..")
            continue;
        const std::string child = path + "/" + name;
        struct stat st;
        if (!LStat(child, st))
            return false;
        if (S_ISDIR(st.st_mode))
        {
            if (!RemoveTree(child))
                return false;
        }
        else if (::unlink(child.c_str()) != 0)
            return false;
    }
    return ::rmdir(path.c_str()) == 0;
}

// Adds a sub-folder before its contents, so a parent precedes its children in `folders`. A
// sub-folder that cannot be opened is still listed, without contents.
void Walk(const std::string& folder, wxArrayString& folders, wxArrayString& files)
{
    std::unique_ptr<DIR, SDirCloser> dir(::opendir(folder.c_str()));
    if (!dir)
        return;
    while (dirent* entry = ::readdir(dir.get()))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string child = folder + "/" + name;
        struct stat st;
        // An entry whose lstat fails is listed as a file rather than dropped.
        if (LStat(child, st) && S_ISDIR(st.st_mode))
        {
            folders.Add(wxString(child.c_str(), wxConvFile));
            Walk(child, folders, files);
        }
        else
            files.Add(wxString(child.c_str(), wxConvFile));
    }
}

// A null or invalid time becomes UTIME_OMIT, which tells utimensat to leave that time as it is.
timespec ToTimespec(const wxDateTime* time)
{
    timespec ts{};
    if (!time || !time->IsValid())
    {
        ts.tv_nsec = UTIME_OMIT;
        return ts;
    }
    const wxLongLong ms = time->GetValue();
    ts.tv_sec = static_cast<time_t>((ms / 1000).GetValue());
    ts.tv_nsec = static_cast<long>((ms % 1000).GetValue()) * 1000000L;
    // Division truncates toward zero, but tv_nsec must not be negative. For -1500 ms the parts are
    // -1 s and -500000000 ns; borrowing a second gives -2 s and 500000000 ns.
    if (ts.tv_nsec < 0)
    {
        ts.tv_nsec += 1000000000L;
        ts.tv_sec -= 1;
    }
    return ts;
}

// Drops anything finer than a millisecond. Times before 1970 work out as well: -2 s and 500000000
// ns give -2000 + 500 = -1500 ms.
wxDateTime FromTimespec(const timespec& ts)
{
    wxLongLong ms = wxLongLong(static_cast<wxLongLong_t>(ts.tv_sec)) * 1000 + ts.tv_nsec / 1000000;
    return wxDateTime(ms);
}
} // namespace

bool Rename(const wxString& source, const wxString& destination)
{
    const std::string from = Native(source);
    const std::string to = Native(destination);
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    struct stat st;
    if (!LStat(from, st) || S_ISDIR(st.st_mode))
        return false;
    if (!wxCopyFile(source, destination, true))
        return false;
    // Reached only after the copy succeeded, so a failed copy leaves the source in place.
    return ::unlink(from.c_str()) == 0;
}

bool Remove(const wxString& path)
{
    struct stat st;
    const std::string native = Native(path);
    // With lstat, a link to a folder passes this test and the link itself is deleted.
    if (!LStat(native, st) || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(native.c_str()) == 0;
}

bool Exists(const wxString& path)
{
    struct stat st;
    // Since stat follows links, a dangling link and a link to a folder both answer false.
    return ::stat(Native(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool GetTimes(const wxString& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation)
{
    struct stat st;
    if (::stat(Native(path).c_str(), &st) != 0)
        return false;
    if (access)
        *access = FromTimespec(st.st_atim);
    if (modification)
        *modification = FromTimespec(st.st_mtim);
    // Linux keeps no portable creation time; the status-change time is the nearest it has.
    if (creation)
        *creation = FromTimespec(st.st_ctim);
    return true;
}

bool SetTimes(const wxString& path, const wxDateTime* access, const wxDateTime* modification,
              const wxDateTime* /*creation*/)
{
    const std::string native = Native(path);
    struct stat st;
    // utimensat answers success for a missing file when both times are left out.
    if (::stat(native.c_str(), &st) != 0)
        return false;
    const timespec times[2] = {ToTimespec(access), ToTimespec(modification)};
    return ::utimensat(AT_FDCWD, native.c_str(), times, 0) == 0;
}

// A default-constructed wxDateTime is invalid, which is the answer when stat fails.
wxDateTime GetModificationTime(const wxString& path)
{
    wxDateTime modification;
    struct stat st;
    if (::stat(Native(path).c_str(), &st) == 0)
        modification = FromTimespec(st.st_mtim);
    return modification;
}

void GetAllFiles(const wxString& folder, wxArrayString& folders, wxArrayString& files)
{
    Walk(WithoutTrailingSeparators(Native(folder)), folders, files);
}

void ListFolder(const wxString& folder, wxArrayString& folders, wxArrayString& files)
{
    const std::string native = WithoutTrailingSeparators(Native(folder));
    std::unique_ptr<DIR, SDirCloser> dir(::opendir(native.c_str()));
    if (!dir)
        return;
    // Collected apart from the caller's arrays so that sorting touches just the new entries and
    // leaves earlier ones in their order.
    wxArrayString foundFolders;
    wxArrayString foundFiles;
    while (dirent* entry = ::readdir(dir.get()))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        const bool isFolder = LStat(native + "/" + name, st) && S_ISDIR(st.st_mode);
        (isFolder ? foundFolders : foundFiles).Add(wxString(name.c_str(), wxConvFile));
    }
    foundFolders.Sort();
    foundFiles.Sort();
    folders.insert(folders.end(), foundFolders.begin(), foundFolders.end());
    files.insert(files.end(), foundFiles.begin(), foundFiles.end());
}

// Sorts indices instead of names, so that an index still tells a file from a folder afterwards.
// With files "a.txt" and "c.txt" and folder "b", `names` is a.txt, c.txt, b and firstFolder is 2.
// The order becomes 0, 2, 1: a.txt, then everything below b, then c.txt.
void ListFilesSorted(const wxString& folder, wxArrayString& files)
{
    wxArrayString folders;
    wxArrayString names;
    ListFolder(folder, folders, names);
    const size_t firstFolder = names.size();
    names.insert(names.end(), folders.begin(), folders.end());
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
    const wxString base = wxString(WithoutTrailingSeparators(Native(folder)).c_str(), wxConvFile) + "/";
    for (const size_t i : order)
    {
        if (i >= firstFolder)
            ListFilesSorted(base + names[i], files);
        else
            files.Add(base + names[i]);
    }
}

bool IsControlCharacter(wxUniChar c)
{
    const auto code = c.GetValue();
    // The space (0x20) and the no-break space (0xA0) lie just outside the ranges and are allowed.
    return code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0);
}

bool GetFreeBytes(const wxString& path, uint64_t& bytes)
{
    struct statvfs st;
    if (::statvfs(Native(path).c_str(), &st) != 0)
        return false;
    // f_bavail counts blocks of f_frsize bytes; both are widened first so that the product is
    // formed in 64 bits.
    bytes = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
    return true;
}

wxString DescribeWriteError(int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return "the disk is full";
    return wxString(std::strerror(error), wxConvLocal);
}

bool DirExists(const wxString& path)
{
    if (path.empty())
        return false;
    struct stat st;
    return ::stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveDirRecursive(const wxString& path)
{
    if (path.empty())
        return false;
    // The separators must go before lstat: "link/" would be resolved to the folder behind the
    // link.
    const std::string native = WithoutTrailingSeparators(Native(path));
    struct stat st;
    if (!LStat(native, st))
        return errno == ENOENT;
    // Comes before the link case, so a link that resolves to the root or the home folder is
    // refused too.
    if (IsProtectedFolder(native))
        return false;
    // A plain file is refused; of a link, just the link is removed.
    if (!S_ISDIR(st.st_mode))
        return S_ISLNK(st.st_mode) && ::unlink(native.c_str()) == 0;
    return RemoveTree(native);
}

// Works upward until a parent exists, then creates on the way back. For "/a/b/c" with only "/a"
// present, the inner call makes "/a/b" and this one adds "c".
bool MakeDirRecursive(const wxString& path)
{
    if (path.empty())
        return false;
    if (DirExists(path))
        return true;
    const std::string native = WithoutTrailingSeparators(Native(path));
    const size_t slash = native.find_last_of('/');
    // Without a slash, or with one only at the start, the parent is the current folder or the root
    // and needs no creating.
    if (slash != std::string::npos && slash > 0)
    {
        const wxString parent(native.substr(0, slash).c_str(), wxConvFile);
        if (!DirExists(parent) && !MakeDirRecursive(parent))
            return false;
    }
    if (::mkdir(native.c_str(), 0777) == 0)
        return true;
    // Another process may have created the folder since the first check, which counts as success;
    // a file of that name does not. errno is read first because DirExists can change it.
    return errno == EEXIST && DirExists(path);
}

wxDirTraverseResult wxDirTraverserDetailed::OnFile(const wxString& fileName)
{
    m_files.Add(fileName);
    return wxDIR_CONTINUE;
}

// Continuing here makes the traversal descend into the folder.
wxDirTraverseResult wxDirTraverserDetailed::OnDir(const wxString& dirName)
{
    m_folders.Add(dirName);
    return wxDIR_CONTINUE;
}

wxDirTraverseResult wxDirTraverserDetailed::OnOpenError(const wxString& /*openErrorName*/)
{
    // Skips a folder that cannot be opened and lets the traversal go on.
    return wxDIR_IGNORE;
}
} // namespace Ostrel::FileSystem
