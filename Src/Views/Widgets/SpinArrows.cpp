/*
 * Draws a two-part arrow button and sends spin events while one half is held. A press sets m_held,
 * captures the mouse, starts a one-shot timer and sends one event; each tick restarts the timer
 * and sends another. Releasing the button, losing the capture or a tick that finds the control
 * disabled sets m_held back to 0, which ends the chain. No number is kept here: changing a value
 * is left to whoever handles the events.
 */
#include "Views/Widgets/SpinArrows.h"

#include <wx/dcbuffer.h>
#include <wx/link.h>
#include <wx/settings.h>
#include <wx/spinbutt.h>

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(CSpinArrows, CPnlCustomBase);
// Layouts name this class only by text; the main view pulls this file into the program.
wxFORCE_LINK_THIS_MODULE(SpinArrows);

CSpinArrows::CSpinArrows(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                         EOrientation orientation)
{
    Create(parent, id, pos, size, orientation);
}

CSpinArrows::~CSpinArrows()
{
    m_repeat.Stop();
    // A window must not be destroyed while it still holds the mouse capture.
    if (HasCapture())
        ReleaseMouse();
}

bool CSpinArrows::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long)
{
    // The style is ignored and the shape decides: 30 x 16 is horizontal, while a square is
    // vertical.
    return Create(parent, id, pos, size, size.x > size.y ? Horizontal : Vertical);
}

bool CSpinArrows::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                         EOrientation orientation)
{
    m_orientation = orientation;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxPanel::Create(parent, id, pos, size, wxNO_BORDER, "wxSpinButton"))
        return false;
    SetMinSize(size);
    m_repeat.SetOwner(this);
    Bind(wxEVT_PAINT, &CSpinArrows::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CSpinArrows::OnLeftDown, this);
    // The second press of a quick pair arrives as a double click, so without this it would send no
    // step.
    Bind(wxEVT_LEFT_DCLICK, &CSpinArrows::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CSpinArrows::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSpinArrows::OnCaptureLost, this);
    Bind(wxEVT_TIMER, &CSpinArrows::OnTimer, this);
    return true;
}

// The split matches the halves drawn by OnPaint: at width 15, x 0..6 steps down and 7..14 steps
// up. In a vertical control the upper part steps up.
int CSpinArrows::DirectionAt(const wxPoint& point) const
{
    const wxSize size = GetClientSize();
    if (m_orientation == Horizontal)
        return point.x >= size.x / 2 ? +1 : -1;
    return point.y < size.y / 2 ? +1 : -1;
}

void CSpinArrows::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour text = wxSystemSettings::GetColour(IsEnabled() ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT);
    const wxColour pressed = face.ChangeLightness(85);
    const bool isHorizontal = m_orientation == Horizontal;
    // The two halves: [0] steps down, [1] steps up.
    wxRect halves[2];
    if (isHorizontal)
    {
        halves[0] = wxRect(0, 0, size.x / 2, size.y);
        halves[1] = wxRect(size.x / 2, 0, size.x - size.x / 2, size.y);
    }
    else
    {
        halves[1] = wxRect(0, 0, size.x, size.y / 2);
        halves[0] = wxRect(0, size.y / 2, size.x, size.y - size.y / 2);
    }
    for (int i = 0; i < 2; ++i)
    {
        const int direction = i == 0 ? -1 : +1;
        const wxRect& r = halves[i];
        dc.SetPen(wxPen(shadow));
        dc.SetBrush(wxBrush(m_held == direction ? pressed : face));
        dc.DrawRectangle(r);
        // A triangle of about a third of the smaller side, pointing the way it steps.
        const int half = std::max(2, std::min(r.width, r.height) / 3);
        const wxPoint c(r.x + r.width / 2, r.y + r.height / 2);
        wxPoint points[3];
        if (isHorizontal)
        {
            // In a part 16 wide and 20 high, half is 5 and tip is 3, so the arrow spans 6 pixels
            // along its direction and 10 across.
            const int tip = direction > 0 ? half / 2 + 1 : -half / 2 - 1;
            points[0] = wxPoint(c.x + tip, c.y);
            points[1] = wxPoint(c.x - tip, c.y - half);
            points[2] = wxPoint(c.x - tip, c.y + half);
        }
        else
        {
            // y grows downwards, so the arrow that steps up has a negative tip.
            const int tip = direction > 0 ? -half / 2 - 1 : half / 2 + 1;
            points[0] = wxPoint(c.x, c.y + tip);
            points[1] = wxPoint(c.x - half, c.y - tip);
            points[2] = wxPoint(c.x + half, c.y - tip);
        }
        dc.SetPen(wxPen(text));
        dc.SetBrush(wxBrush(text));
        dc.DrawPolygon(3, points);
    }
}

void CSpinArrows::OnLeftDown(wxMouseEvent& event)
{
    if (!IsEnabled())
        return;
    m_held = DirectionAt(event.GetPosition());
    if (!HasCapture())
        CaptureMouse();
    Refresh();
    // The timer starts before the event goes out: the handler runs inside Send, and if it ends the
    // hold, the timer must already be running to be stopped.
    m_repeat.StartOnce(RepeatDelayMs);
    Send(m_held);
}

void CSpinArrows::OnLeftUp(wxMouseEvent&)
{
    Release();
}

void CSpinArrows::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The capture is already gone; only the held state and the repeat end.
    m_repeat.Stop();
    m_held = 0;
    Refresh();
}

void CSpinArrows::OnTimer(wxTimerEvent&)
{
    if (m_held == 0 || !IsEnabled())
    {
        Release();
        return;
    }
    m_repeat.StartOnce(RepeatIntervalMs);
    Send(m_held);
}

void CSpinArrows::Release()
{
    m_repeat.Stop();
    m_held = 0;
    if (HasCapture())
        ReleaseMouse();
    Refresh();
}

void CSpinArrows::Send(int direction)
{
    // These are the types wxSpinButton uses, so EVT_SPIN_UP and EVT_SPIN_DOWN handlers receive
    // them; EVT_SPIN listens for another type.
    wxSpinEvent event(direction > 0 ? wxEVT_SCROLL_LINEUP : wxEVT_SCROLL_LINEDOWN, GetId());
    event.SetEventObject(this);
    HandleWindowEvent(event);
}
