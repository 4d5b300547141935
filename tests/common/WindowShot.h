#pragma once

// Saves what a window shows (its client area) as a PNG in the test's output folder, after letting
// pending paints run.

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/window.h>

#include <chrono>
#include <string>
#include <thread>

inline bool SaveWindowShot(wxWindow* window, const std::string& name)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < end)
    {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    window->Update();
    const wxSize size = window->GetClientSize();
    wxBitmap bitmap(size);
    wxMemoryDC memory(bitmap);
    wxClientDC source(window);
    memory.Blit(0, 0, size.x, size.y, &source, 0, 0);
    memory.SelectObject(wxNullBitmap);
    return bitmap.SaveFile(wxString(VELLORIA_TEST_OUTPUT_DIR) + "/" + name, wxBITMAP_TYPE_PNG);
}
