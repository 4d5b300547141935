#pragma once

class wxCursor;
class wxString;

// What the views use of the application: the interface lock, the keyboard focus, the progress panel
// and the menu items of the main window, and the settings they keep. The application implements it;
// views reach it through GetAppServices(), so that they are built and tested without the
// application object. GUI thread only.
class IAppServices
{
  public:
    // Busy cursor and UI lock around long operations.
    virtual void EnableUI(bool enable) = 0;
    virtual bool IsUIEnabled() const = 0;
    // Keyboard focus to the main view, so that the keyboard commands keep working.
    virtual void FocusView() = 0;
    // A sentence in the status line (typed input that was refused says why there).
    virtual void ShowStatus(const wxString& text) = 0;
    // The instrument size text of the progress panel.
    virtual void SetInstrumentSize(const wxString& text) = 0;
    virtual void EnableMenuItem(const wxString& menu, const wxString& label, bool enable) = 0;
    virtual void CheckMenuItem(const wxString& menu, const wxString& label, bool check) = 0;
    virtual void SetCursor(const wxCursor& cursor) = 0;

    // Settings: each setter writes at once; a getter leaves its output untouched and returns false
    // when the key is absent or holds another type.
    virtual void SetMediaFilesDir(const wxString& folder) = 0;
    virtual bool GetMediaFilesDir(wxString& folder) const = 0;
    virtual bool GetAudioLevel(float& level) const = 0;
    virtual void SetAudioLevel(float level) = 0;
    // Empty when not set.
    virtual void GetWorkingDir(wxString& folder) const = 0;

    virtual bool DirExists(const wxString& path) const = 0;
    // Creates the folder and every missing parent.
    [[nodiscard]] virtual bool MakeDirTree(const wxString& path) const = 0;

    virtual ~IAppServices() = default;
};

// The running application's services; where the application object provides none (a test's own
// application), services that do nothing and settings that are never set.
IAppServices& GetAppServices();
