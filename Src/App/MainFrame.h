#pragma once

#include "App/Project/ProjectCommandsUI.h"
#include "USBManager/ICallback.h"
#include "USBManager/IDialogs.h"
#include "USBManager/IProgress.h"

#include <wx/frame.h>

#include <memory>

class CFeatureStarts;
class CGlobalProgress;
class CProjectCommands;
class CView;
namespace Ostrel::Audio
{
class CStreamDuplex;
}
namespace Ostrel::USBManager
{
class CManager;
}

// The editor's only top-level window: the main view above the progress strip, the menu bar, the
// keyboard shortcuts, the project file commands, the close sequence and the about box. It owns the
// instrument manager and turns its reports into the status line, the connection label, the gauge,
// message boxes and the state of the "Manager" menu. Without a manager (its construction failed)
// the program runs as a pure editor and closing destroys the window at once. GUI thread only.
class CMainFrame : public wxFrame,
                   public IProjectCommandsUI,
                   public Ostrel::USBManager::ICallback,
                   public Ostrel::USBManager::IProgress,
                   public Ostrel::USBManager::IDialogs
{
  public:
    // Command ids of the keyboard shortcuts: the arrows plain, with Ctrl and with Shift, and the
    // playback toggle that the space bar reaches.
    enum ECommand
    {
        CommandUp = 54300,
        CommandDown = 54301,
        CommandLeft = 54302,
        CommandRight = 54303,
        CommandTogglePlay = 54304,
        CommandCtrlUp = 54305,
        CommandCtrlDown = 54306,
        CommandCtrlLeft = 54307,
        CommandCtrlRight = 54308,
        CommandShiftUp = 54309,
        CommandShiftDown = 54310,
        CommandShiftLeft = 54311,
        CommandShiftRight = 54312,
    };

    CMainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
               long style);
    ~CMainFrame() override;

    // Busy cursor and UI lock: while disabled, the keyboard commands, the File menu and closing do
    // nothing and the progress panel holds the mouse.
    void EnableUI(bool enable) override;
    bool IsUIEnabled() const { return m_isUIEnabled; }
    void SetInstrumentSize(const wxString& text);
    void FocusView();
    bool EnableMenu(const wxString& menu, bool enable);
    // The first item whose label without mnemonics and accelerator equals `label`.
    bool EnableMenuItem(const wxString& menu, const wxString& label, bool enable);
    bool CheckMenuItem(const wxString& menu, const wxString& label, bool check);
    void OpenProjectFile(const wxString& path);
    // Closes the project (save prompt unless forced) and starts a new one; false when refused.
    bool CloseProject(bool force);
    // Creates the instrument manager and hands it the working folder; a manager that cannot be
    // built leaves the program running without one, and the status line says why.
    void StartUSB();
    // Moves the window to `pos`, then sets `size` (-1 keeps a value), before it is first shown. A
    // window manager may still map the window where and as large as GTK first realized it; its
    // first report of the shown window's place is then corrected once.
    void PlaceWhenShown(const wxPoint& pos, const wxSize& size);
    // Lays the window and the notebook's pages out at the window's size before it is first shown.
    void LayoutForShow();
    // The "Manager" menu: every item, then the selection-dependent ones from the partition control.
    void UpdateManagerMenu(bool enable);
    Ostrel::USBManager::CManager* GetManager() const { return m_manager.get(); }
    // The feature mask handed to the manager: 0 unless the configuration holds "FeatureMask".
    static int ReadFeatureMask();

    CView* GetView() const { return m_view; }
    CGlobalProgress* GetProgress() const { return m_progress; }
    CProjectCommands* GetProjectCommands() const { return m_projectCommands.get(); }

    // The project commands' windows.
    void SetPercent(int percent) override;
    void SetTitle(const wxString& title) override;
    // Also the manager's error boxes: nothing when either text is empty.
    void ShowError(const wxString& message, const wxString& caption) override;
    void ShowInformation(const wxString& message, const wxString& caption) override;
    EAnswer AskYesNoCancel(const wxString& message, const wxString& caption) override;
    bool AskKeepOrRemove(const wxString& message, const wxString& caption) override;
    bool ChooseFileToOpen(const wxString& message, const wxString& folder, const wxString& filter,
                          wxString& path) override;
    bool ChooseFileToSave(const wxString& message, const wxString& folder, const wxString& name, const wxString& filter,
                          wxString& path) override;
    bool ChooseExistingFile(const wxString& message, const wxString& folder, const wxString& name,
                            const wxString& filter, wxString& path) override;

    // The instrument manager's reports.
    void OnPartitionListReady() override;
    void OnConnected(int result) override;
    void OnDisconnected() override;
    void OnProtocolError(const wxString& text) override;
    void OnOperationFinished(int result) override;
    void OnOperationStarted() override;
    void OnShutdownComplete() override;
    // kind ConnectionLabel: the connection label; any other kind: the status line.
    void SetStatusText(const wxString& text, int kind) override;
    void OnInstrumentEvent(wxEvent& event) override;
    void OnCheckWarning(int partition, int result, const wxString& message) override;

    // The instrument manager's progress.
    void SetText(const wxString& text) override;
    void EnableCancel(bool isEnabled) override;
    void OnFilesChanged(const Ostrel::FileManager::CFileLocations& locations) override;
    bool Update(Ostrel::USBManager::SProgress& progress) override;
    using wxFrame::Update;

    // The instrument manager's questions.
    void ShowWarning(const wxString& message, const wxString& caption) override;
    bool AskInformation(const wxString& message, const wxString& caption, bool canCancel) override;
    bool AskReplace(const wxString& message, const wxString& caption) override;
    bool ChooseFiles(const wxString& title, const wxString& filter, const wxString& startFolder, bool isMultiple,
                     wxArrayString& paths) override;
    bool ChooseFolder(const wxString& message, const wxString& startFolder, wxString& folder) override;
    int GetTextWidth(const wxString& text) override;

  private:
    class CPanelProgress;

    void BindEvents();
    void CreateControls();
    void SetStatus(const wxString& text);
    void SetGauge(int percent);
    void ShowOpening();
    void ReportOpenResult(int result);
    void ResetInstrumentSize();
    // The view's working folder, else the user's Documents folder, else the current folder.
    wxString ChooseWorkingFolder() const;
    wxString GetMediaFolder() const;

    // Escape, the space bar and the arrows: the keyboard commands, unless the focused control takes
    // the key as its own input (text boxes, spin controls, lists, sliders).
    void OnCharHook(wxKeyEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnActivate(wxActivateEvent& event);
    void CorrectPlacement();
    void OnShortcut(wxCommandEvent& event);
    void OnNewProject(wxCommandEvent& event);
    void OnOpenProject(wxCommandEvent& event);
    void OnSaveProject(wxCommandEvent& event);
    void OnSaveProjectAs(wxCommandEvent& event);
    void OnCloseProject(wxCommandEvent& event);
    void OnImportFiles(wxCommandEvent& event);
    void OnOpenDir(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnEncodeAndDownload(wxCommandEvent& event);
    void OnEncodeOnly(wxCommandEvent& event);
    void OnAudioSettings(wxCommandEvent& event);
    void OnManagerCommand(wxCommandEvent& event);
    void OnPartitionChanged(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    void OnPlay(wxCommandEvent& event);
    void OnPlayNoLoop(wxCommandEvent& event);
    void OnStop(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    bool m_isUIEnabled = true;
    wxPoint m_wantedPosition;
    wxSize m_wantedSize;
    bool m_isPlacementPending = false;
    // Refused quits while an operation runs; the third attempt closes without asking the manager.
    int m_quitCount = 0;
    bool m_isInstrumentConnected = false; // between OnConnected and OnDisconnected
    CView* m_view = nullptr;
    CGlobalProgress* m_progress = nullptr;
    std::unique_ptr<CProjectCommands> m_projectCommands;
    std::unique_ptr<Ostrel::Audio::CStreamDuplex> m_stream;
    // The progress panel as the manager's progress listener for the pages.
    std::unique_ptr<CPanelProgress> m_panelProgress;
    // The optional features' menu starts, windows and factory; made before the manager, which
    // uses the factory, and gone after it.
    std::unique_ptr<CFeatureStarts> m_featureStarts;
    std::unique_ptr<Ostrel::USBManager::CManager> m_manager;
};
