#pragma once

#include "App/Project/ProjectFileIO.h"

#include <wx/modalhook.h>
#include <wx/string.h>

#include <wx/gdicmn.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CView;
class wxDialog;
class wxWindow;
namespace Ostrel::Audio
{
class CStreamDuplex;
}

// Starts the application as the program's entry does (single-instance check, settings, layouts, main
// window), with the given command-line arguments after the program name. False when it refused.
bool StartApp(const std::vector<wxString>& args = {});
// Closes the main window as the window manager would (no refusal), lets it be destroyed and runs
// the application's exit handling.
void QuitApp();
CMainFrame* Frame();
// Starts the program from the default settings with its window at `size` and its main view playing
// through the test's stream; null when it did not start.
CView* StartWithView(const wxSize& size, std::unique_ptr<Ostrel::Audio::CStreamDuplex>* stream);
// Stops the view's playing, forgets the project's changes (so no save question comes) and quits.
void StopAndQuit(CView* view);
// Lets pending events and paints run for about `ms` milliseconds.
void Pump(int ms = 100);
// Lets events run until done() holds; false when `ms` milliseconds passed first.
bool PumpUntil(const std::function<bool()>& done, int ms = 20000);
// The progress strip's status line.
wxString StatusText();
// Copies the main window as it shows now into a PNG file; false when it could not be written.
bool SaveScreenshot(const wxString& path);
// Sends a menu command of the main window by its layout name.
void SendMenu(const char* name);
// Real input through the display server (XTest), as a user gives it: the window manager decides
// which window gets it. ActivateFrame makes the main window the active one and gives the main view
// the keyboard focus.
void ActivateFrame();
// A key with its modifiers (wxMOD_CONTROL, wxMOD_SHIFT, ...) to the focused control.
void PressKey(int key, int modifiers = 0);
void TypeText(const wxString& text);
// Moves the pointer to a point of the window (client coordinates) and clicks there.
void ClickAt(wxWindow* window, const wxPoint& point, int button = 1);
// Clicks the middle of the window.
void ClickOn(wxWindow* window);
// The user's settings file the program reads and writes.
wxString ConfigFilePath();
// Writes settings before StartApp ("key=value" lines at the root).
void WriteConfigFile(const std::string& lines);
// Removes the settings file, so that StartApp begins from the defaults.
void RemoveConfigFile();
// A setting as the settings file holds it now; empty when it is absent.
wxString ReadSetting(const wxString& key);

// A socket path has room for about 100 bytes; a test's own temporary folder lies too deep. A test
// fixture that plugs virtual instruments derives from this first.
struct SShortTempFolder
{
    SShortTempFolder();
};

// Answers the program's modal dialogs in order and records what they said. A dialog beyond the
// script fails the test and is cancelled.
class CDialogScript : public wxModalDialogHook
{
  public:
    struct SShown
    {
        wxString kind; // "message" or "file"
        wxString message;
        wxString caption;
        wxString folder;   // file dialogs
        wxString name;     // file dialogs
        wxString wildcard; // file dialogs
        // Message boxes: the labels of the Yes and No buttons, and whether No is the default.
        wxString yesLabel;
        wxString noLabel;
        bool isNoDefault = false;
    };

    CDialogScript();
    ~CDialogScript() override;

    // A message box answered with wxID_OK, wxID_YES, wxID_NO or wxID_CANCEL.
    CDialogScript& Message(int answer);
    // A file dialog answered with a path, or cancelled when the path is empty.
    CDialogScript& File(const wxString& path);
    // Another dialog (a choice, the features' own dialogs) answered with the id after prepare has
    // set its controls as the user would.
    CDialogScript& Dialog(int answer, std::function<void(wxDialog&)> prepare);

    const std::vector<SShown>& Shown() const { return m_shown; }
    bool IsDone() const { return m_answers.empty(); }

  protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

  private:
    struct SAnswer
    {
        bool isFile;
        int id;
        wxString path;
        std::function<void(wxDialog&)> prepare;
    };
    std::deque<SAnswer> m_answers;
    std::vector<SShown> m_shown;
};

// A project file reader and writer for the tests: the head of the format (block "QuorvexProject" and
// its version) and the audio file counter, through the project text stream. Writes can be made to
// fail with the stream's write error.
class CFakeProjectFileIO : public IProjectFileIO
{
  public:
    explicit CFakeProjectFileIO(bool& failWrites) : m_failWrites(failWrites) {}
    int ProbeVersion(const wxString& path) override;
    bool Read(CProjectDoc& doc, const wxString& path) override;
    bool ReadLegacy(CProjectDoc& doc, const wxString& path) override;
    bool Write(CProjectDoc& doc, const wxString& path) override;

    // Writes a file of the given version holding the counter value.
    static bool WriteFile(const wxString& path, int version, int maxAudioFileID);

  private:
    bool& m_failWrites;
};

// Installs the fake reader and writer in the running program; `failWrites` must outlive it.
void UseFakeProjectFiles(bool& failWrites);
