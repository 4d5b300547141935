#pragma once

#include "Import/ImportOptions.h"

#include <wx/arrstr.h>

class CProjectDoc;

// Runs an import over a list of files or a folder for the import view: warns about files that
// would land on the same key, checks and imports each file, and reports progress and cancellation.
// Lives for one add or assign action. GUI thread only.
class CAudioFileAdder
{
  public:
    enum EResult
    {
        ResultDone = 0,
        ResultNoFiles = 4,     // the folder holds no WAV file; also CheckFile's refusal
        ResultCheckFailed = 5, // a file failed the file check
        ResultCancelled = 10,
    };

    // Neither pointer is owned; both may be null.
    CAudioFileAdder(const SImportOptions& options, IImportProgress* progress, IImportNotifier* notifier = nullptr);

    // 0 when every file was imported, 10 when cancelled, else the code of the last failed file.
    [[nodiscard]] int AddFiles(const wxArrayString& files, CProjectDoc& document);
    // 4 when the folder holds no WAV file (the extension in any case).
    [[nodiscard]] int AddFolder(const wxString& folder, CProjectDoc& document);
    // 0 for a WAV file that opens as RIFF; 4 otherwise (with a box when a WAV file does not open).
    [[nodiscard]] int CheckFile(const wxString& path);
    // Warns when several files name the same key.
    void CheckDuplicates(const wxArrayString& files);

  private:
    SImportOptions m_options;
    IImportProgress* m_progress;
    IImportNotifier* m_notifier;
};
