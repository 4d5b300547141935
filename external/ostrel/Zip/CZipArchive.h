#pragma once

#include <cstdint>
#include <limits>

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
// ("C:"), has a ".." component or a control character (FileSystem::IsControlCharacter); such an
// entry is never extracted.
bool MakeSafeEntryPath(const wxString& name, wxString& relative);

// Writes and extracts zip archives of instrument files: stored (uncompressed) entries named by
// their path below a base folder with "/" between folders, UTF-8 names with the UTF-8 flag, made
// on Unix with the mode 0644 (so that other tools read the names as UTF-8 and extract readable
// files), the file's modification time plus the correction digit (a time before 1980 is stored as
// 1980-01-01 00:00:00, one after the last the zip field holds as 2107-12-31 23:59:58, never wrapped
// round). Extracts stored and deflated entries, also those whose sizes follow their data; refuses
// encrypted entries and other methods. Built for one operation; not thread-safe.
class CZipArchive
{
  public:
    // archivePath: not empty. sink: not owned, must outlive the object.
    CZipArchive(const wxString& archivePath, IZip& sink);

    // Archives the files (each below baseFolder, which is not empty) under the archive path. The
    // archive is written to a temporary file in the same folder and renamed into place only when
    // complete, so a failed or cancelled run leaves an earlier archive unchanged and no partial
    // file. An existing archive that is read-only is not replaced (error).
    int Zip(const wxArrayString& files, const wxString& baseFolder);
    // Extracts every file entry below the destination (created when missing); directory entries
    // are skipped. Nothing is ever written outside the destination: an unsafe or undecodable
    // name, a name given twice or a damaged entry ends the run with an error. Before anything is
    // written, the sizes the archive declares must fit the size limit and the free space of the
    // destination's disk; an entry that grows past its declared size is cut off with an error.
    // Files already extracted stay; the caller removes its folder.
    int Unzip(const wxString& destination);
    // What the caller can use of an archive's files (the instrument's room for them): `bytes` and
    // `perFileBytes` more for each file, for the headers that files carry beside what the
    // instrument stores. Unzip refuses an archive whose declared sizes add up to more. No limit
    // until set.
    void SetSizeLimit(uint64_t bytes, uint64_t perFileBytes = 0)
    {
        m_sizeLimit = bytes;
        m_perFileLimit = perFileBytes;
    }

    // What went wrong in the last failed run, naming the archive or the file; empty after success.
    const wxString& GetErrorText() const { return m_errorText; }

  private:
    int Fail(const wxString& text);

    wxString m_archivePath;
    IZip& m_sink;
    wxString m_errorText;
    uint64_t m_sizeLimit = std::numeric_limits<uint64_t>::max();
    uint64_t m_perFileLimit = 0;
};
} // namespace Ostrel::Zip
