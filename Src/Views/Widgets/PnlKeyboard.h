#pragma once

#include "Views/PnlCustomBase.h"

#include <wx/bitmap.h>

class CKeyboard;

// Shows the shared keyboard in a page's top bar and hands it the clicks. Paints through an
// off-screen bitmap and ignores erase-background events, so the keyboard does not flicker. GUI
// thread only.
class CPnlKeyboard : public CPnlCustomBase
{
  public:
    CPnlKeyboard() = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;
    // The keyboard shown (not owned; it outlives the panel's events); the panel registers for its
    // repaints.
    void SetKeyboard(CKeyboard* keyboard);
    CKeyboard* GetKeyboard() const { return m_keyboard; }

  private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}

    CKeyboard* m_keyboard = nullptr;
    // The off-screen picture, kept between paints of the same size.
    wxBitmap m_buffer;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CPnlKeyboard);
    wxDECLARE_EVENT_TABLE();
};
