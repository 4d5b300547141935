#pragma once

#include <cstdint>

#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/string.h>

class wxArrayString;

// Small file and folder helpers shared by the file streams, the file manager, the name cache, the
// zip archive and the features. Every function reports success through its result; none shows
// anything or throws. Paths are local paths with "/" as separator.
namespace Ostrel::FileSystem
{
// Renames or moves a file or folder. When the system rename fails (another file system, say), a file
// is copied over the destination and the source deleted; a folder is never copied.
[[nodiscard]] bool Rename(const wxString& source, const wxString& destination);
// Deletes a file (not a folder).
bool Remove(const wxString& path);
// True when a file (not a folder) of that path exists.
bool Exists(const wxString& path);
// Reads the file's times; any of the out pointers may be null.
bool GetTimes(const wxString& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation);
// Sets the file's times; any pointer may be null. Linux cannot set a creation time: it is skipped
// without failing the call.
[[nodiscard]] bool SetTimes(const wxString& path, const wxDateTime* access, const wxDateTime* modification,
                            const wxDateTime* creation);
// The modification time, or the invalid time when it cannot be read.
wxDateTime GetModificationTime(const wxString& path);
// Appends the full paths of every file and sub-folder below `folder`, at any depth, hidden ones
// included. Symbolic links to folders are listed as files and not descended into.
void GetAllFiles(const wxString& folder, wxArrayString& folders, wxArrayString& files);
// The entries directly in `folder` by name (no folder part), hidden ones included, each list in name
// order: real sub-folders into `folders`, everything else (a symbolic link too) into `files`.
void ListFolder(const wxString& folder, wxArrayString& folders, wxArrayString& files);
// Appends the full paths of every file below `folder` at any depth, hidden ones included, in name
// order with each sub-folder's files where its name falls. Symbolic links to folders are listed as
// files and not descended into.
void ListFilesSorted(const wxString& folder, wxArrayString& files);
// True when the folder exists; a trailing separator makes no difference. An empty path is false.
bool DirExists(const wxString& path);
// Deletes the folder and everything in it; true when the folder is gone (also when it never
// existed). Symbolic links are deleted, never followed. The file-system root and the user's home
// folder are refused (false, nothing deleted).
[[nodiscard]] bool RemoveDirRecursive(const wxString& path);
// Creates the folder and every missing parent; true when it exists afterwards.
[[nodiscard]] bool MakeDirRecursive(const wxString& path);

// The one rule for names that come from outside (archives, manifests, the instrument): a C0 control
// character, DEL or a C1 control character (U+0080 to U+009F, which some terminals obey as commands)
// never becomes part of a local file name.
bool IsControlCharacter(wxUniChar c);

// The bytes an unprivileged user may still write on the file system that holds `path`.
bool GetFreeBytes(const wxString& path, uint64_t& bytes);
// A write failure's cause in the user's words, from its errno: "the disk is full" for a full disk
// or an exhausted quota, otherwise the system's own text.
wxString DescribeWriteError(int error);

// Collects the full paths of every file and folder of a traversal into two caller-owned arrays.
class wxDirTraverserDetailed : public wxDirTraverser
{
  public:
    wxDirTraverserDetailed(wxArrayString& files, wxArrayString& folders) : m_files(files), m_folders(folders) {}
    wxDirTraverseResult OnFile(const wxString& fileName) override;
    wxDirTraverseResult OnDir(const wxString& dirName) override;
    wxDirTraverseResult OnOpenError(const wxString& openErrorName) override;

  private:
    wxArrayString& m_files;
    wxArrayString& m_folders;
};
} // namespace Ostrel::FileSystem
