#pragma once

#include "Views/PnlCustomBase.h"

#include <wx/timer.h>

// A pair of arrow buttons that only says "one up" or "one down": each press, and each repeat while
// the button is held, sends the toolkit's spin notices wxEVT_SCROLL_LINEUP / wxEVT_SCROLL_LINEDOWN
// (as wxSpinEvent, with this window's id) up the window tree. It holds no value, so it has no wrap
// point at which it could turn round, and it draws either way round: up and down arrows one above
// the other, or left (down) and right (up) arrows side by side, which the toolkit's own spin button
// cannot do on every platform. A layout places it as a "CPnlCustomBase" of subclass "CSpinArrows";
// it lies side by side when it is wider than high. It never takes the keyboard focus. GUI thread only.
class CSpinArrows : public CPnlCustomBase
{
  public:
    enum EOrientation
    {
        Vertical,
        Horizontal,
    };
    // Delay before a held button repeats, and the repeat interval.
    static constexpr int RepeatDelayMs = 400;
    static constexpr int RepeatIntervalMs = 60;

    CSpinArrows() = default;
    CSpinArrows(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, EOrientation orientation);
    ~CSpinArrows() override;

    // The orientation follows the size: side by side when wider than high.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, EOrientation orientation);

    EOrientation GetOrientation() const { return m_orientation; }
    bool AcceptsFocus() const override { return false; }
    // +1 for the half that steps up at (x, y) of the client area, -1 for the other half.
    int DirectionAt(const wxPoint& point) const;

  private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnTimer(wxTimerEvent& event);
    void Send(int direction);
    void Release();

    EOrientation m_orientation = Vertical;
    // The direction of the held button, 0 when none is held.
    int m_held = 0;
    wxTimer m_repeat;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CSpinArrows);
};
