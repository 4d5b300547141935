#pragma once

#include "App/ReadyMark.h"
#include "Views/AppServices.h"

#include <wx/app.h>
#include <wx/datetime.h>
#include <wx/timer.h>

#include <memory>

class CMainFrame;
class wxConfigBase;
class wxColour;
class wxCursor;
class wxSingleInstanceChecker;

// The application object: single-instance check, configuration, layouts, the main window, and the
// small services that every window reaches through wxGetApp() (the views through IAppServices).
// GUI thread only. The services that forward to the main window do nothing while it does not exist.
class Quorvex : public wxApp, public IAppServices
{
  public:
    Quorvex();
    ~Quorvex() override;

    bool OnInit() override;
    int OnExit() override;

    // The main window, null before OnInit made it and after it was destroyed.
    CMainFrame* GetMainFrame() const { return m_mainFrame; }
    // Called by the main window's destructor.
    void ForgetMainFrame(const CMainFrame* frame);

    // Busy cursor and UI lock around long operations; see CMainFrame::EnableUI.
    void EnableUI(bool enable) override;
    bool IsUIEnabled() const override;
    void ShowStatus(const wxString& text) override;
    void SetInstrumentSize(const wxString& text) override;
    void EnableMenuItem(const wxString& menu, const wxString& label, bool enable) override;
    void CheckMenuItem(const wxString& menu, const wxString& label, bool check) override;
    void SetCursor(const wxCursor& cursor) override;
    // Keyboard focus to the main view, so that the keyboard commands keep working.
    void FocusView() override;

    // Settings at the root of the configuration; each setter writes at once. A getter leaves its
    // output untouched and returns false when the key is absent or holds another type.
    void SetMediaFilesDir(const wxString& folder) override;
    bool GetMediaFilesDir(wxString& folder) const override;
    void SetProjectFileDir(const wxString& folder);
    bool GetProjectFileDir(wxString& folder) const;
    // Stored as the text of the number ("%g", independent of the locale).
    bool GetAudioLevel(float& level) const override;
    void SetAudioLevel(float level) override;
    // Empty when not set; the program never writes it.
    void GetWorkingDir(wxString& folder) const override;

    // Stored window placement. Positions are kept at least 50 pixels inside the right and bottom
    // screen edges and never negative; a size read is at most the screen and at least 100 x 50.
    wxPoint GetWindowPos() const;
    void SetWindowPos(const wxPoint& pos);
    wxSize GetWindowSize() const;
    void SetWindowSize(const wxSize& size);
    // The size rule of GetWindowSize, applied in place.
    void ClampFrameSize(wxSize& size) const;

    // 0 when the file was removed.
    [[nodiscard]] int RemoveFile(const wxString& path) const;
    // True when the path exists and is not a folder.
    bool FileExists(const wxString& path) const;
    // Modification time; invalid when it cannot be read.
    wxDateTime GetFileTime(const wxString& path) const;
    bool DirExists(const wxString& path) const override;
    // Creates the folder and every missing parent.
    [[nodiscard]] bool MakeDirTree(const wxString& path) const override;

  private:
    void OnLeftDown(wxMouseEvent& event);
    void RegisterHandlersAndLayouts();
    // A terminate request from the session (logout, kill) closes the main window as the user would.
    // The signal handler only sets a flag; this timer acts on it on the GUI thread.
    void WatchTerminateSignal();
    void ReleaseInstanceAndConfig();

    CMainFrame* m_mainFrame = nullptr;
    std::unique_ptr<wxConfigBase> m_config;
    std::unique_ptr<wxSingleInstanceChecker> m_instanceChecker;
    wxTimer m_signalTimer;
    CReadyMark m_readyMark;

    wxDECLARE_EVENT_TABLE();
};

wxDECLARE_APP(Quorvex);

// The stock white, copied once and kept for the process's life; background of the main view and the
// map panels.
const wxColour& GetWhiteColour();
