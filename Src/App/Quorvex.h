#pragma once

#include <wx/app.h>
#include <wx/timer.h>

// The application object: start-up, the main window and shut-down.
class Quorvex : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;

private:
    // A terminate request from the session (logout, kill) closes the main window as the user would.
    // The signal handler only sets a flag; this timer acts on it on the GUI thread.
    void WatchTerminateSignal();

    wxTimer m_signalTimer;
};

wxDECLARE_APP(Quorvex);
