/*
 * Draws the shared keyboard into a window through a bitmap and passes mouse presses on to it.
 * SetKeyboard ties the panel to one keyboard at a time; without one it paints white and ignores
 * clicks. The picture fills the client area from (0, 0), so mouse events are handed over
 * unchanged.
 */
#include "Views/Widgets/PnlKeyboard.h"

#include "Views/Widgets/Keyboard.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/link.h>

wxIMPLEMENT_DYNAMIC_CLASS(CPnlKeyboard, CPnlCustomBase);
// Layouts name this class only by text; the main view pulls this file into the program.
wxFORCE_LINK_THIS_MODULE(PnlKeyboard);

// clang-format off
wxBEGIN_EVENT_TABLE(CPnlKeyboard, CPnlCustomBase)
    EVT_PAINT(CPnlKeyboard::OnPaint)
    EVT_LEFT_DOWN(CPnlKeyboard::OnLeftDown)
    EVT_LEFT_DCLICK(CPnlKeyboard::OnLeftDown)
    EVT_RIGHT_DOWN(CPnlKeyboard::OnRightDown)
    EVT_ERASE_BACKGROUND(CPnlKeyboard::OnEraseBackground)
wxEND_EVENT_TABLE()
// clang-format on

bool CPnlKeyboard::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    return wxPanel::Create(parent, id, pos, size, style, "panel");
}

void CPnlKeyboard::SetKeyboard(CKeyboard* keyboard)
{
    // Leaving the old keyboard first keeps the panel registered only with the one it shows; null
    // just detaches it.
    if (m_keyboard)
        m_keyboard->RemovePanel(this);
    m_keyboard = keyboard;
    if (m_keyboard)
        m_keyboard->AddPanel(this);
    Refresh(false);
}

void CPnlKeyboard::OnPaint(wxPaintEvent&)
{
    // Made before the size test, because on Windows a paint handler that creates no wxPaintDC
    // leaves the area invalid and is called again and again.
    wxPaintDC window(this);
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0)
        return;
    if (!m_buffer.IsOk() || m_buffer.GetSize() != size)
        m_buffer = wxBitmap(size);
    wxMemoryDC memory(m_buffer);
    if (m_keyboard)
        m_keyboard->Paint(memory, size.x, size.y);
    else
    {
        memory.SetBackground(*wxWHITE_BRUSH);
        memory.Clear();
    }
    window.Blit(0, 0, size.x, size.y, &memory, 0, 0, wxCOPY);
}

void CPnlKeyboard::OnLeftDown(wxMouseEvent& event)
{
    if (m_keyboard)
        m_keyboard->OnLeftDown(event);
}

void CPnlKeyboard::OnRightDown(wxMouseEvent& event)
{
    if (m_keyboard)
        m_keyboard->OnRightDown(event);
}
