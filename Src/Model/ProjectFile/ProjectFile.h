#pragma once

#include <wx/string.h>

class CProjectDoc;
class CProjectFileStream;

// The project file: a block tree of "key = value" lines holding one project document. The writer
// writes format version 27; the reader takes versions 10 to 27 (newer ones as 27). CProjectDoc::Save
// and CProjectDoc::Open are the entry points; these helpers are shared with the legacy reader.
namespace ProjectFile
{
constexpr int CurrentVersion = 27;
constexpr int OldestCurrentVersion = 10;
constexpr const char* Extension = "voiproj";

// Format version of a project file from its first two lines; -1 when it is not a project file.
[[nodiscard]] int ProbeVersion(const wxString& path);

// An audio file name as stored in the file (relative to the project folder, possibly with the
// Windows separator) made absolute; "." ".." and "~" resolved.
wxString AbsoluteAudioPath(const wxString& stored, const wxString& projectFolder);
// The name as the file stores it: relative to the project folder, with "/" between folders.
wxString RelativeAudioPath(const wxString& absolute, const wxString& projectFolder);

// Checks what a reader produced before it replaces the open project: distinct ids, keys in the
// editor's range, every instrument and map mirroring the common zones, strokes and audio files.
// Repairs the id counters when they lag behind the ids in use. False for a document that the
// program cannot safely work with.
[[nodiscard]] bool ValidateDocument(CProjectDoc& document);

// Before a save replaces a project of an older format that only the legacy reader takes, the old
// file is kept beside it as "<name>.v<version>.voiproj" (never overwriting an existing copy).
// False when the copy could not be made.
[[nodiscard]] bool PreserveLegacyFile(const wxString& path);
} // namespace ProjectFile
