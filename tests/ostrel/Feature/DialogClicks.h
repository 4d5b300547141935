#pragma once

// Lets a dialog under test run its events and clicks its controls as a user's mouse would.

#include <wx/app.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <chrono>

inline void Pump(int ms = 100)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do
    {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    } while (std::chrono::steady_clock::now() < end);
}

// Clicks at the given point of the window (default: its middle).
inline void Click(wxWindow* window, wxPoint at = wxDefaultPosition)
{
    if (at == wxDefaultPosition)
        at = wxPoint(window->GetSize().x / 2, window->GetSize().y / 2);
    wxUIActionSimulator mouse;
    mouse.MouseMove(window->GetScreenRect().GetPosition() + at);
    Pump(50);
    mouse.MouseClick();
    Pump(150);
}
