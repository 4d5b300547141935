#pragma once

#include <wx/string.h>

class CProjectDoc;

// Reading and writing the project file, kept apart so that the readers plug in where the project
// commands use them. Each call leaves the document's last error (its error code) on failure.
class IProjectFileIO
{
  public:
    virtual ~IProjectFileIO() = default;

    // Format version named in the file's head, the project stream's error code when the head cannot
    // be read, or -1 when the file does not open.
    [[nodiscard]] virtual int ProbeVersion(const wxString& path) = 0;
    // Current format (versions 10 to 27) into the document.
    [[nodiscard]] virtual bool Read(CProjectDoc& doc, const wxString& path) = 0;
    // Legacy format (versions 5 and 9), converted into the document.
    [[nodiscard]] virtual bool ReadLegacy(CProjectDoc& doc, const wxString& path) = 0;
    // Writes the document, overwriting an existing file.
    [[nodiscard]] virtual bool Write(CProjectDoc& doc, const wxString& path) = 0;
};

#include <memory>

// The program's reader and writer of the project file.
std::unique_ptr<IProjectFileIO> CreateProjectFileIO();
