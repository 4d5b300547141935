#pragma once

#include "Import/ImportOptions.h"
#include "Views/Import/ImportGraphPanel.h"
#include "Views/PnlCustomBase.h"
#include "Views/ViewPages.h"

#include <wx/arrstr.h>

#include <memory>
#include <vector>

class CAudioFileList;
class CFileListPanel;
class CGlobalProgress;
class CImportGraphPanel;
class CManualAssignBox;
class CMultiAssignBox;
class CPnlWaveGraph;
class CSingleAssignBox;
class CStrokeProxy;
class CTopPanel;
class wxMenu;

// The page where recordings enter the project and strokes are cut from them: the project's audio
// files, the open file with its selection, and three ways of making strokes (one per file keyed by
// its name, several per file found by level, one from a selection). Every run of the importers goes
// through the audio-file adder with this page as progress sink and message-box owner; the interface
// is locked while it runs. Each box of the layout is a part of its own (the file list, the graph, the
// three assign boxes); the page holds the open file, runs the imports and refreshes the parts in
// turn when the project changes. GUI thread only.
class CImportView : public CPnlCustomBase, public IImportPage, public IImportProgress, public IImportNotifier
{
  public:
    // The note-name rule every import of this page uses (no end anchor: "C#4_soft" still gives C#4).
    static constexpr const char* NotePattern = "[A-Ha-h][b#]?[0-8][UDR]?";
    // Selection steps of the spin buttons, in seconds.
    static constexpr double SelectionStepSeconds = 0.05;

    CImportView() = default;
    ~CImportView() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;
    // The status line of the progress panel.
    void SetLabel(const wxString& text) override;

    // IImportProgress: false when the user pressed Cancel.
    bool SetPercent(int percent) override;
    void SetText(const wxString& text) override;
    // IImportNotifier: modal boxes over the top window.
    void ShowError(const wxString& text, const wxString& caption) override;
    void ShowInformation(const wxString& text, const wxString& caption) override;

    // IViewPage.
    void SetActive(bool active) override;
    bool IsActive() const { return m_isActive; }
    void SetSharedState(IKeyboardModel* keyboard, STopPanelState* state) override;
    void SetProgress(CGlobalProgress* progress) override { m_progress = progress; }
    // The main view reloads the pages after a project was closed and resets them after one was
    // opened.
    void ReloadPage() override { CloseFile(); }
    void ResetPage() override { ResetForProject(); }
    void Synchronize(int reason) override;
    IPlayCursor* GetPlayCursorGraph() override;

    // IImportPage.
    int GetAudioFileID() const override { return m_openFile; }
    CStrokeProxy* GetFileProxy() const override { return m_proxy.get(); }
    bool GetSelection(int& start, int& end) const override;
    void SelectAllFiles() override;
    wxString GetMediaFolder() const override;
    void AddFiles() override;
    void AddFolder() override;

    // After a project was opened: no open file; the media folder follows the project (its first
    // audio file's folder, else the project file's) and stays when neither names one.
    void ResetForProject();
    // After a project was closed: no open file and no selection; the media folder stays.
    void CloseFile();
    bool HasSelection() const;
    // Re-reads the document into the page.
    void RefreshView();

    // The options every action starts from.
    SImportOptions MakeDefaultOptions() const;
    // Imports the files, then the folders; false unless everything succeeded.
    bool RunImport(const wxArrayString& files, const wxArrayString& folders, const SImportOptions& options);
    // The status text for an import result (the action word is "Add" when adding only).
    static wxString ResultText(int result, const SImportOptions& options);
    bool OpenFile(int id);
    // No file is open any more: no proxy, no selection, and the automatic boxes cannot assign.
    void ForgetOpenFile();
    const wxString& GetOpenFilePath() const { return m_openFilePath; }

    // The parts of the page, each over its box of the layout; they exist once Create has run.
    CImportGraphPanel& GetGraphPanel() { return *m_graphPanel; }
    CManualAssignBox& GetManualBox() { return *m_manualBox; }

    // What the parts do, for the main view and the tests.
    CAudioFileList* GetFileList() const;
    CPnlWaveGraph* GetGraph() const;
    // Splits the focused stroke under the cursor (the selection start) into two that overlap by 0.1 s
    // on each side of it; the second goes one key higher, moving the zones above up a key.
    void SplitAtCursor();
    void SetSelectionStart(int position);
    void SetSelectionEnd(int position);
    int GetSelectionStart() const;
    int GetSelectionEnd() const;
    // Commands of the graph's context menus.
    using enum CImportGraphPanel::EMenu;
    // The menu a right click at a position offers (built, not shown); tests read it.
    std::unique_ptr<wxMenu> MakeContextMenu(int position);
    // Runs a context-menu command as if chosen.
    void RunMenuCommand(int id);

  private:
    // The assign buttons of the two boxes that act on an open file.
    void EnableAssign(bool enable);
    // A focused stroke of another file opens that file; the boxes and the graph show the stroke.
    void UpdateFocusedStroke();

    CTopPanel* m_topPanel = nullptr;
    std::unique_ptr<CFileListPanel> m_filePanel;
    std::unique_ptr<CImportGraphPanel> m_graphPanel;
    std::unique_ptr<CSingleAssignBox> m_singleBox;
    std::unique_ptr<CMultiAssignBox> m_multiBox;
    std::unique_ptr<CManualAssignBox> m_manualBox;

    // The open file's whole-file stroke, reading raw file positions.
    std::unique_ptr<CStrokeProxy> m_proxy;
    int m_openFile = -1;
    wxString m_openFilePath;
    CGlobalProgress* m_progress = nullptr; // not owned
    bool m_isActive = true;
    // Guards against a refresh that opens a file which refreshes again.
    bool m_isRefreshing = false;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CImportView);
};
