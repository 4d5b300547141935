#pragma once

#include <wx/string.h>

#include <cstdint>

// Files the program writes over (projects, instrument files, lists, caches) are written under a
// temporary name beside their target and renamed over it only when complete, so that a failed or
// killed save never leaves a half-written file under the real name. The temporary name says what
// the file is and whose it is: hidden, the target's name, then ".saving-" and eight hex digits,
// then ".tmp" (".song.voiproj.saving-1f2e3d4c.tmp"). A save that was killed leaves such a file
// behind; the next successful save of the same target removes it (a project's also its next open).
namespace Ostrel::FileSystem
{
// The temporary name (no folder) of a target name with a given 32-bit tag.
wxString SaveTemporaryName(const wxString& targetName, uint32_t tag);
// True when `name` (no folder) is a temporary name of `targetName`.
bool IsSaveTemporaryOf(const wxString& name, const wxString& targetName);

// Creates a new temporary file for `target` in its folder, that no other file had (exclusive,
// close-on-exec, mode 0666 less the umask). Returns its descriptor, owned by the caller, and sets
// `temporaryPath`; -1 (errno set) when it cannot be created.
int CreateSaveTemporary(const wxString& target, wxString& temporaryPath);
// Renames the closed temporary file over `target`. On success the leftovers of earlier saves of
// the same target are removed; on failure the temporary file itself is. True when renamed.
bool CommitSaveTemporary(const wxString& temporaryPath, const wxString& target);
// Removes the temporary files of `target` that killed saves left: regular files of this user only,
// never following a symbolic link.
void RemoveStaleSaveTemporaries(const wxString& target);
} // namespace Ostrel::FileSystem
