#pragma once

#include <cstdint>

#include <wx/string.h>

namespace Ostrel::Protocol::FileTransfer
{
class CFile;
}

// Local file names made from names that come from the instrument, and the comparisons of local
// files with instrument files.
namespace Ostrel::FileManager::detail
{
// One safe path component: separators ("/", "\") and control characters become "_", and a name of
// dots only ("", ".", "..") gets "Unnamed" in front, so it can never leave or name its folder.
wxString SafePathComponent(const wxString& name);
// While a file of the path exists: "name#n.ext" becomes "name#n+1.ext", a name without "#" gets "#1".
wxString MakeUniqueName(const wxString& path);
// "Grand#2.vsmp" becomes "Grand.vsmp"; a name without "#" stays.
wxString StripCopySuffix(const wxString& name);
// The file name of a path with its extension ("a/b/c.vos" gives "c.vos").
wxString FileNameOf(const wxString& path);
// Whether the product keeps file dates for the partition of that name.
bool PartitionHasFileDates(const wxString& partitionName);
// True when both times are equal to the second; order 0 equal, 1 the local file is later, 2 earlier.
// An unreadable, negative or too large time counts as the earliest.
bool CompareFileDates(const Ostrel::Protocol::FileTransfer::CFile& item, const wxString& localPath, int* order);
} // namespace Ostrel::FileManager::detail
