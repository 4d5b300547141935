#pragma once

#include <cstdint>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

// The bundle list file (".vosb") tells the instrument which single files of a single-stroke encode
// (the map file and its sample files) make up one sound. Layout, little-endian:
//   offset 0  4 bytes  magic "vosb"
//   offset 4  2 bytes  0
//   offset 6  2 bytes  n, the number of entries
//   offset 8           n entries: a file name without folder and extension, Windows-1252, then NUL
//                      0 to 2 zero bytes, so that the file size is a multiple of 3
namespace BundleList
{
inline constexpr char Magic[4] = {'v', 'o', 's', 'b'};
inline constexpr size_t HeaderSize = 8;
// The instrument reads the file in groups of three bytes.
inline constexpr size_t SizeMultiple = 3;
// The count field is 16 bits wide.
inline constexpr size_t MaxEntries = 0xFFFF;

// The entry of one written file: its name without folder and extension.
wxString EntryName(const wxString& path);

// The file's bytes for the listed paths; false (and `bytes` empty) when there are more entries than
// the count field holds or a name is empty.
bool Build(const wxArrayString& paths, std::vector<uint8_t>& bytes);

// Writes the file for the listed paths through a temporary file in the same folder that is renamed
// into place, so that a failure never leaves a partial list under `path`. False when the list cannot
// be built or the file cannot be written.
[[nodiscard]] bool Write(const wxString& path, const wxArrayString& paths);
} // namespace BundleList
