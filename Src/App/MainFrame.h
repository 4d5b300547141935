#pragma once

#include "App/Project/ProjectCommandsUI.h"

#include <wx/frame.h>

#include <memory>

class CGlobalProgress;
class CProjectCommands;
class CView;
namespace Ostrel::Audio
{
class CStreamDuplex;
}

// The editor's only top-level window: the main view above the progress strip, the menu bar, the
// keyboard shortcuts, the project file commands, the close sequence and the about box. It runs without
// an instrument manager (none can be built yet): the "Manager" menu stays disabled and closing
// destroys the window at once. GUI thread only.
class CMainFrame : public wxFrame, public IProjectCommandsUI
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
    void StartUSB();

    CView* GetView() const { return m_view; }
    CGlobalProgress* GetProgress() const { return m_progress; }
    CProjectCommands* GetProjectCommands() const { return m_projectCommands.get(); }

    // The project commands' windows.
    void SetPercent(int percent) override;
    void SetTitle(const wxString& title) override;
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

  private:
    void CreateControls();
    void ConnectKeys(wxWindow* window, const wxAcceleratorTable& table);
    void SetStatus(const wxString& text);
    void SetGauge(int percent);
    void ShowOpening();
    void ReportOpenResult(int result);
    void ResetInstrumentSize();
    wxString GetMediaFolder() const;

    void OnKeyDown(wxKeyEvent& event);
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
    void OnAbout(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    void OnPlay(wxCommandEvent& event);
    void OnPlayNoLoop(wxCommandEvent& event);
    void OnStop(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    bool m_isUIEnabled = true;
    CView* m_view = nullptr;
    CGlobalProgress* m_progress = nullptr;
    std::unique_ptr<CProjectCommands> m_projectCommands;
    std::unique_ptr<Ostrel::Audio::CStreamDuplex> m_stream;

    wxDECLARE_EVENT_TABLE();
};
