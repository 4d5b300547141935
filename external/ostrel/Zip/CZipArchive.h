#pragma once

#include <wx/string.h>

class wxArrayString;
class wxDateTime;

namespace Ostrel::Zip
{
class IZip;

// Results of Zip and Unzip.
enum EZipResult : int
{
    ZipSuccess = 0,
    ZipError = 1,     // the archive or a file could not be read or written, or is unsafe
    ZipCancelled = 2, // the progress sink asked to stop
};

// The digit kept in an entry's central extra field: the zip time field holds even seconds only,
// so an odd whole second is restored from it on extraction. Fractions of a second are dropped.
char GetTimeCorrectionDigit(const wxDateTime& time);

// Reduces an archive entry name to a path below the destination: "\" counts as "/", empty and "."
// components are dropped. False for a name that is empty, absolute, starts with a drive name
// ("C:"), has a ".." component or a control character; such an entry is never extracted.
bool MakeSafeEntryPath(const wxString& name, wxString& relative);

// Writes and extracts zip archives of instrument files: stored (uncompressed) entries named by
// their path below a base folder with "/" between folders, UTF-8 names with the UTF-8 flag, the
// file's modification time plus the correction digit. Built for one operation; not thread-safe.
class CZipArchive
{
  public:
    // sink: not owned, must outlive the object.
    CZipArchive(const wxString& archivePath, IZip& sink);

    // Archives the files (each below baseFolder) under the archive path. The archive is written to
    // a temporary file in the same folder and renamed into place only when complete, so a failed
    // or cancelled run leaves an earlier archive unchanged and no partial file. An existing archive
    // that is read-only is not replaced (error).
    int Zip(const wxArrayString& files, const wxString& baseFolder);
    // Extracts every file entry below the destination (created when missing); directory entries
    // are skipped. Nothing is ever written outside the destination: an unsafe or undecodable
    // name, a name given twice or a damaged entry ends the run with an error. Files already
    // extracted stay; the caller removes its folder.
    int Unzip(const wxString& destination);

    // What went wrong in the last failed run, naming the archive or the file; empty after success.
    const wxString& GetErrorText() const { return m_errorText; }

  private:
    int Fail(const wxString& text);

    wxString m_archivePath;
    IZip& m_sink;
    wxString m_errorText;
};
} // namespace Ostrel::Zip
