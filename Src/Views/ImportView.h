#pragma once

#include "Import/ImportOptions.h"
#include "Views/PnlCustomBase.h"
#include "Views/ViewPages.h"

#include <wx/arrstr.h>

#include <memory>
#include <vector>

class CAudioFileList;
class CKeyboard;
class CPnlWaveGraph;
class CTopPanel;
class wxPnlWaveGraphEvent;
class CGlobalProgress;
class CStrokeProxy;
class wxButton;
class wxBrush;
class wxCheckBox;
class wxPen;
class wxMenu;
class wxRadioButton;
class wxSpinEvent;
class CSpinCtrl;
class CSpinCtrlNote;
class wxStaticText;
class wxTextCtrl;

// The page where recordings enter the project and strokes are cut from them: the project's audio
// files, the open file with its selection, and three ways of making strokes (one per file keyed by
// its name, several per file found by level, one from a selection). Every run of the importers goes
// through the audio-file adder with this page as progress sink and message-box owner; the interface
// is locked while it runs. GUI thread only.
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
    wxString GetMediaFolder() const override { return m_mediaFolder; }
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
    void ManualAssign(int start, int end, int key);
    // Splits the focused stroke under the cursor (the selection start) into two that overlap by 0.1 s
    // on each side of it; the second goes one key higher, moving the zones above up a key.
    void SplitAtCursor();
    void SetSelectionStart(int position);
    void SetSelectionEnd(int position);
    int GetSelectionStart() const { return m_selectionStart; }
    int GetSelectionEnd() const { return m_selectionEnd; }
    CAudioFileList* GetFileList() const { return m_fileList; }
    CPnlWaveGraph* GetGraph() const { return m_graph; }
    // Commands of the graph's context menus.
    enum EMenu
    {
        MenuAssign = 30510,
        MenuDeassign = 30511,
        MenuSplit = 30512,
        MenuDisable = 30514,
        MenuEnable = 30515,
        MenuZoomOut = 30520,
        MenuZoomOutFull = 30521,
        MenuZoomSelection = 30522,
        MenuZoomIn = 30523,
        MenuZoomSample = 30524,
        MenuPlay = 30530,
        MenuPlayNoLoop = 30531,
        MenuNothing = 30610,
    };
    // The menu a right click at a position offers (built, not shown); tests read it.
    std::unique_ptr<wxMenu> MakeContextMenu(int position);
    // Runs a context-menu command as if chosen.
    void RunMenuCommand(int id);

  private:
    void FindControls();
    void BindEvents();
    void DrawRegions();
    // The colours of a stroke region on a key, as the keyboard shows the key.
    void RegionStyle(int key, int focusedKey, wxBrush& brush, wxPen& pen) const;
    void OnWaveGraphEvent(wxPnlWaveGraphEvent& event);
    void OnMenu(wxCommandEvent& event);
    void Zoom(int id);
    void PostParentClick(const char* buttonName);
    void UpdateFileControls();
    void UpdateSelectionTexts();
    void UpdateFocusedStroke();
    void UpdateRootKey();
    void RemoveSelectedFiles();
    void SetSelectedFilesEnabled(bool enable);
    void DeassignStroke(int globalID);
    void SetStrokeEnabled(int globalID, bool enable);
    void RecolourFocusedMap();
    // Seconds typed into a selection box as a frame position; false when it is no number.
    bool ParseSeconds(const wxString& text, int& frames) const;
    void StepSelection(bool isStart, int direction);
    int FocusedZoneKey() const;
    // The stroke of the open file whose region holds the position (the focused one first); -1 none.
    int FindRegionAt(int position) const;

    void OnAdd(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnFileEnabled(wxCommandEvent& event);
    void OnStrokeEnabled(wxCommandEvent& event);
    void OnDeassign(wxCommandEvent& event);
    void OnManualAssign(wxCommandEvent& event);
    void OnMultiAssign(wxCommandEvent& event);
    void OnRemap(wxCommandEvent& event);
    void OnDeassignAll(wxCommandEvent& event);
    void OnAssignName(wxCommandEvent& event);
    void OnAssignNumber(wxCommandEvent& event);
    void OnSingleAssign(wxCommandEvent& event);
    void OnListActivated(wxCommandEvent& event);
    void OnListDeselected(wxCommandEvent& event);
    void OnListRemove(wxCommandEvent& event);
    void OnListEnable(wxCommandEvent& event);
    void OnListDisable(wxCommandEvent& event);
    void OnFocusedStrokeKey(wxCommandEvent& event);
    void OnStartKey(wxCommandEvent& event);
    void OnRootKey(wxCommandEvent& event);
    void OnSelectionStartText(wxCommandEvent& event);
    void OnSelectionStopText(wxCommandEvent& event);
    void OnSelectionStartUp(wxSpinEvent& event);
    void OnSelectionStartDown(wxSpinEvent& event);
    void OnSelectionStopUp(wxSpinEvent& event);
    void OnSelectionStopDown(wxSpinEvent& event);

    CTopPanel* m_topPanel = nullptr;
    // The main view's keyboard (not owned): its key colours paint the stroke regions.
    CKeyboard* m_keyboard = nullptr;
    CAudioFileList* m_fileList = nullptr;
    wxCheckBox* m_fileEnabled = nullptr;
    wxButton* m_removeFile = nullptr;
    wxButton* m_addFile = nullptr;
    wxStaticText* m_fileLabel = nullptr;
    CPnlWaveGraph* m_graph = nullptr;
    wxRadioButton* m_assignName = nullptr;
    wxRadioButton* m_assignNumber = nullptr;
    wxButton* m_singleAssign = nullptr;
    CSpinCtrlNote* m_startKey = nullptr;
    CSpinCtrl* m_interval = nullptr;
    wxButton* m_remap = nullptr;
    CSpinCtrl* m_threshold = nullptr;
    wxCheckBox* m_continuous = nullptr;
    wxButton* m_multiAssign = nullptr;
    CSpinCtrlNote* m_rootKey = nullptr;
    CSpinCtrlNote* m_focusedStrokeKey = nullptr;
    wxTextCtrl* m_selectionStartText = nullptr;
    wxWindow* m_selectionStartSpin = nullptr;
    wxTextCtrl* m_selectionStopText = nullptr;
    wxWindow* m_selectionStopSpin = nullptr;
    wxCheckBox* m_strokeEnabled = nullptr;
    wxButton* m_deassign = nullptr;
    wxButton* m_manualAssign = nullptr;
    wxButton* m_deassignAll = nullptr;

    // The assign mode of the two radios (one group, so the toolkit switches the other one off).
    bool m_isNameMode = true;
    // The Root Key spin's value before the user turned it.
    int m_lastRootKey = 60;
    // Frame positions in the open file; -1 when there is no selection. The start is also the cursor.
    int m_selectionStart = -1;
    int m_selectionEnd = -1;
    int m_rightClickPosition = 0;
    // The open file's whole-file stroke, reading raw file positions.
    std::unique_ptr<CStrokeProxy> m_proxy;
    int m_openFile = -1;
    int m_contextStroke = -1;
    int m_focusedRegion = -1;
    wxString m_openFilePath;
    // The default folder of the file and folder dialogs ("MediaFilesDir").
    wxString m_mediaFolder;
    CGlobalProgress* m_progress = nullptr; // not owned
    bool m_isActive = true;
    // Guards against a refresh that opens a file which refreshes again.
    bool m_isRefreshing = false;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CImportView);
};
