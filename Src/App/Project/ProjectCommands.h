#pragma once

#include "App/Project/ProjectFileIO.h"

#include <wx/string.h>

#include <memory>
#include <vector>

class CProjectDoc;
class IProjectCommandsUI;

// The File menu on the one project document: new, open (current and legacy versions), save, save as,
// close with its save prompt. After an open it repairs and completes the project (moved audio files,
// reload, cache fill, structure warning, missing pitches). It owns the window title and remembers the
// folder of the last project ("ProjectFileDir"). GUI thread only; windows only through the UI seam.
class CProjectCommands
{
  public:
    // Results of the commands.
    enum EResult
    {
        Done = 0,
        Cancelled = 2,
        // A message was shown.
        Failed = 3,
        // Not a project file; nothing shown.
        NotProjectFile = 4,
    };

    // Starts a new project. `ui` must outlive the object; `fileIO` null uses the program's readers.
    CProjectCommands(IProjectCommandsUI& ui, std::unique_ptr<IProjectFileIO> fileIO = nullptr);
    // Stores the project folder as "ProjectFileDir" when it exists.
    ~CProjectCommands();
    CProjectCommands(const CProjectCommands&) = delete;
    CProjectCommands& operator=(const CProjectCommands&) = delete;

    static wxString GetProjectFileExtension() { return "voiproj"; }
    static wxString GetEncodedSuffix() { return " encoded"; }

    void New();
    [[nodiscard]] int Open(const wxString& path);
    int OpenDialog(const wxString& defaultFolder);
    [[nodiscard]] int Save(const wxString& defaultFolder);
    int SaveAs(const wxString& defaultFolder);
    [[nodiscard]] int SaveTo(const wxString& path);
    // 0 when nothing needs saving or the user saved or discarded; 2 cancelled; a failed save's code.
    int AskSaveChanges(const wxString& defaultFolder);
    // With force the project is replaced without a prompt.
    [[nodiscard]] int Close(bool force, const wxString& defaultFolder);
    void SetTitle(const wxString& path);
    // Folder of the project file plus "<project name> encoded", ending in a separator.
    wxString GetEncodeFolder() const;
    [[nodiscard]] int ProbeFileVersion(const wxString& path);

    // Replaces the project file reader and writer.
    void SetFileIO(std::unique_ptr<IProjectFileIO> fileIO);

    const wxString& GetProjectFolder() const { return m_projectFolder; }
    bool IsNamed() const { return m_isNamed; }

  private:
    CProjectDoc& Doc() const;
    wxString FileFilter() const;
    void ShowOpenFailure(const wxString& path);
    void RelocateMissingFiles(int from, int to);
    // The question before missing files are removed: how many files, strokes and zones would go.
    wxString DescribeMissingFiles(const std::vector<int>& fileIDs) const;
    void ReloadAudioFiles(int from, int to);
    void PreloadStrokes(int from, int to);
    // Names the audio files whose samples were refused for want of memory while the project opened.
    void ReportAudioThatDoesNotFit();
    void WarnMultipleVelocities();
    void EstimateMissingPitches(int from, int to);
    void ReportProgress(int from, int to, size_t done, size_t total);

    IProjectCommandsUI& m_ui;
    std::unique_ptr<IProjectFileIO> m_fileIO;
    wxString m_projectFolder;
    bool m_isNamed = false;
};
