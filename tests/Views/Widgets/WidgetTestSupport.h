#pragma once

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/window.h>

#include <string>

// Saves what a shown window displays as a PNG in the test's output folder, for a person to look at.
// False when the file could not be written.
inline bool SaveScreenshot(wxWindow* window, const std::string& name)
{
    window->Update();
    const wxSize size = window->GetSize();
    wxBitmap bitmap(size);
    wxMemoryDC memory(bitmap);
    wxWindowDC source(window);
    memory.Blit(0, 0, size.x, size.y, &source, 0, 0);
    memory.SelectObject(wxNullBitmap);
    return bitmap.SaveFile(wxString(VELLORIA_TEST_OUTPUT_DIR) + "/" + name, wxBITMAP_TYPE_PNG);
}
