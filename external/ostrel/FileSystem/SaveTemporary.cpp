/*
 * Supports saving by writing a sibling file and renaming it over the target. CreateSaveTemporary
 * hands out an open descriptor, the caller writes and closes the file, and CommitSaveTemporary
 * renames it and then clears leftovers. Temporary and target share a folder because rename does
 * not work across file systems. Leftovers are recognised by name alone before their type and owner
 * are checked, so the building and the matching of names must change together.
 */
#include "FileSystem/SaveTemporary.h"

#include <wx/filename.h>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Ostrel::FileSystem
{
namespace
{
constexpr const char* Infix = ".saving-";
constexpr const char* Suffix = ".tmp";
// Must agree with the %08x in SaveTemporaryName, or the names made there would not be recognised.
constexpr size_t TagDigits = 8;
// Names already taken are tried again with a new tag; this many tries find a free one.
constexpr int CreateAttempts = 100;

std::string Native(const wxString& path)
{
    return std::string(path.fn_str());
}

wxString FolderOf(const wxString& target)
{
    const wxString folder = wxFileName(target).GetPath();
    // A bare file name has no folder part; without "." the candidate would start with "/" and land
    // in the root.
    return folder.empty() ? wxString(".") : folder;
}
} // namespace

wxString SaveTemporaryName(const wxString& targetName, uint32_t tag)
{
    return wxString::Format(".%s%s%08x%s", targetName, Infix, tag, Suffix);
}

bool IsSaveTemporaryOf(const wxString& name, const wxString& targetName)
{
    const wxString head = "." + targetName + Infix;
    if (!name.StartsWith(head) || !name.EndsWith(Suffix))
        return false;
    // The length cannot go negative: `head` ends in "-", which the suffix does not contain, so the
    // two cannot overlap.
    const wxString tag = name.Mid(head.length(), name.length() - head.length() - wxStrlen(Suffix));
    return tag.length() == TagDigits && tag.find_first_not_of("0123456789abcdef") == wxString::npos;
}

int CreateSaveTemporary(const wxString& target, wxString& temporaryPath)
{
    const wxString folder = FolderOf(target);
    const wxString name = wxFileName(target).GetFullName();
    thread_local std::mt19937 generator{std::random_device{}()};
    for (int attempt = 0; attempt < CreateAttempts; ++attempt)
    {
        const wxString candidate = folder + "/" + SaveTemporaryName(name, static_cast<uint32_t>(generator()));
        // O_EXCL makes the check for an existing name and the creation one step, and refuses an
        // existing symbolic link too.
        const int fd = ::open(Native(candidate).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            temporaryPath = candidate;
            return fd;
        }
        // Other errors, such as a missing folder, would not be cured by a new tag.
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

bool CommitSaveTemporary(const wxString& temporaryPath, const wxString& target)
{
    if (::rename(Native(temporaryPath).c_str(), Native(target).c_str()) != 0)
    {
        ::unlink(Native(temporaryPath).c_str());
        return false;
    }
    // By now the new file bears the target's name, so this sweep cannot match it.
    RemoveStaleSaveTemporaries(target);
    return true;
}

void RemoveStaleSaveTemporaries(const wxString& target)
{
    const std::string folder = Native(FolderOf(target));
    const wxString name = wxFileName(target).GetFullName();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get()))
    {
        if (!IsSaveTemporaryOf(wxString(entry->d_name, *wxConvFileName), name))
            continue;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            ::unlinkat(dirFd, entry->d_name, 0);
    }
}
} // namespace Ostrel::FileSystem
