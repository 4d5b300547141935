#include "Views/Widgets/Keyboard.h"

#include "Model/Focus.h"
#include "Model/KeyRange.h"
#include "Model/MapInfo.h"

#include <wx/dc.h>
#include <wx/settings.h>
#include <wx/window.h>

#include <algorithm>

wxDEFINE_EVENT(wxEVT_PNL_KEYBOARD, wxPnlKeyboardEvent);
wxIMPLEMENT_DYNAMIC_CLASS(CKeyboard, wxEvtHandler);

namespace
{
using Layout = CKeyboardLayout;
constexpr int W = Layout::SlotWidth;
constexpr int T = Layout::TopMargin;
constexpr int WT = Layout::WhiteTop;
constexpr int BH = Layout::BlackHeight;

bool IsKey(int key)
{
    return key >= 0 && key < CKeyboard::KeyCount;
}
} // namespace

CKeyboard::CKeyboard() : CKeyboard(nullptr, *wxWHITE)
{
}

CKeyboard::CKeyboard(wxEvtHandler* target, const wxColour& background)
    : m_layout(LowestKey(), HighestKey()), m_target(target)
{
    CreateResources(background);
    SetDisplayRange(LowestKey(), HighestKey());
    m_bracketLow = LowestKey();
    m_bracketHigh = HighestKey();
}

CKeyboard::~CKeyboard() = default;

void CKeyboard::CreateResources(const wxColour& background)
{
    m_background = background;
    m_backgroundBrush = wxBrush(background);
    m_focusPen = wxPen(wxColour(100, 100, 100));
    m_zonePen = wxPen(wxColour(120, 120, 120));
    m_plainPen = wxPen(wxColour(140, 140, 140));
    m_greyPen = wxPen(wxColour(100, 100, 100));
    m_greyBrush = wxBrush(wxColour(170, 170, 170));
    m_focusBrush = wxBrush(wxColour(239, 220, 128));
    m_pressedBrush = wxBrush(wxColour(255, 0, 0));
    m_rootDotBrush = wxBrush(wxColour(100, 100, 100));
    m_dotPen = wxPen(wxColour(100, 100, 100));
    m_bracketPen = wxPen(wxColour(100, 100, 100));
    m_bracketBrush = wxBrush(wxColour(100, 100, 100));
    for (SKeyStyle& style : m_styles)
    {
        style.pen = m_plainPen;
        style.brush = m_backgroundBrush;
    }
}

void CKeyboard::SetZoneSource(const IKeyZones* zones)
{
    m_zones = zones;
    InvalidateStyles();
}

void CKeyboard::SetDisplayRange(int lowest, int highest)
{
    m_layout.SetDisplayRange(lowest, highest);
}

bool CKeyboard::SetRange(int low, int high)
{
    if (low < GetLowNote() || high > GetHighNote())
        return false;
    m_bracketLow = low;
    m_bracketHigh = high;
    return true;
}

int CKeyboard::HitTest(const wxMouseEvent& event) const
{
    return m_layout.HitTest(event.GetX(), event.GetY());
}

void CKeyboard::ClearKeyMarks()
{
    m_focusKey = -1;
    for (SKeyState& state : m_states)
    {
        state.isZoneEnabled = false;
        state.isZoneRoot = false;
        state.zoneID = -1;
    }
    InvalidateStyles();
}

void CKeyboard::SetKeyMark(int key, int zoneID, bool enabled)
{
    // Callers pass the keys of map zones; anything else would lie outside the states.
    if (!IsKey(key))
        return;
    m_states[key].isZoneEnabled = enabled;
    m_states[key].isZoneRoot = true;
    m_states[key].zoneID = zoneID;
}

void CKeyboard::SetFocusKey(int key)
{
    m_focusKey = key;
    InvalidateStyles();
}

void CKeyboard::InvalidateStyles()
{
    for (SKeyStyle& style : m_styles)
        style.isValid = false;
}

void CKeyboard::RebuildKeyStyles()
{
    InvalidateStyles();
    for (int key = GetLowNote(); key < GetHighNote() && key < KeyCount; ++key)
        ComputeKeyStyle(key);
}

void CKeyboard::RefreshPanels()
{
    for (const wxWeakRef<wxWindow>& panel : m_panels)
        if (panel)
            panel->Refresh(false);
}

void CKeyboard::SetKeyPressed(int key, bool pressed)
{
    if (!IsKey(key) || m_states[key].isPressed == pressed)
        return;
    m_states[key].isPressed = pressed;
    if (!pressed)
        m_styles[key].isValid = false;
    RefreshPanels();
}

void CKeyboard::SetAllKeysPressed(bool pressed)
{
    bool isChanged = false;
    for (int key = 0; key < KeyCount; ++key)
    {
        if (m_states[key].isPressed == pressed)
            continue;
        m_states[key].isPressed = pressed;
        if (!pressed)
            m_styles[key].isValid = false;
        isChanged = true;
    }
    if (isChanged)
        RefreshPanels();
}

const CKeyboard::SKeyState& CKeyboard::GetKeyState(int key) const
{
    static const SKeyState none;
    return IsKey(key) ? m_states[key] : none;
}

const CKeyboard::SKeyStyle& CKeyboard::GetKeyStyle(int key) const
{
    static const SKeyStyle none;
    return IsKey(key) ? m_styles[key] : none;
}

int CKeyboard::ZoneAtKey(int key) const
{
    if (m_zones)
        return m_zones->GetZoneAtKey(key);
    const CFocus* focus = CFocus::Get();
    return focus ? focus->GetZoneAtKey(key) : -1;
}

const CMapZone* CKeyboard::FindMapZone(int no) const
{
    if (m_zones)
        return m_zones->FindMapZone(no);
    const CFocus* focus = CFocus::Get();
    return focus ? focus->FindMapZone(no) : nullptr;
}

void CKeyboard::ComputeKeyStyle(int key)
{
    SKeyStyle& style = m_styles[key];
    const int playing = ZoneAtKey(key);
    const CMapZone* zone = playing != -1 ? FindMapZone(playing) : nullptr;
    if (key == m_focusKey && zone)
    {
        style.pen = zone->m_isEnabled ? m_focusPen : m_greyPen;
        style.brush = zone->m_isEnabled ? m_focusBrush : m_greyBrush;
    }
    else if (zone && zone->m_isEnabled)
    {
        const SZoneColour& colour = zone->GetColour();
        style.pen = m_zonePen;
        style.brush = wxBrush(wxColour(colour.red, colour.green, colour.blue));
    }
    else if (m_states[key].isZoneRoot)
    {
        style.pen = m_greyPen;
        style.brush = m_greyBrush;
    }
    else
    {
        style.pen = m_plainPen;
        style.brush = m_backgroundBrush;
    }
    style.isZoneRoot = FindMapZone(key) != nullptr;
    style.rootPlays = style.isZoneRoot && playing == key;
    style.isValid = true;
}

const CKeyboard::SKeyStyle& CKeyboard::UsableStyle(int key)
{
    static const SKeyStyle none;
    if (!IsKey(key))
        return none;
    if (!m_styles[key].isValid)
        ComputeKeyStyle(key);
    return m_styles[key];
}

void CKeyboard::Paint(wxDC& dc, int width, int height)
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(m_backgroundBrush);
    dc.DrawRectangle(-1, -1, width + 2, height + 2);

    int xa = 0;
    int xb = 0;
    m_layout.GetBracket(m_bracketLow, m_bracketHigh, xa, xb);
    dc.SetPen(m_bracketPen);
    dc.SetBrush(m_bracketBrush);
    dc.DrawLine(xa, 0, xb, 0);
    dc.DrawLine(xa, 1, xb, 1);
    dc.DrawLine(xa, 2, xa + 2, 2);
    dc.DrawLine(xa, 3, xa + 2, 3);
    dc.DrawLine(xb - 2, 2, xb, 2);
    dc.DrawLine(xb - 2, 3, xb, 3);

    PaintWhiteKeys(dc, height);
    PaintBlackKeys(dc);
}

void CKeyboard::PaintWhiteKeys(wxDC& dc, int height)
{
    dc.SetFont(*wxSMALL_FONT);
    dc.SetTextForeground(*wxBLACK);
    for (const Layout::SWhiteKey& key : m_layout.GetWhiteKeys())
    {
        const SKeyStyle& style = UsableStyle(key.note);
        const int x = key.x;
        dc.SetPen(style.pen);
        dc.SetBrush(GetKeyState(key.note).isPressed ? m_pressedBrush : style.brush);
        dc.DrawRectangle(x, T + WT, 2 * W, height - WT - T);
        dc.DrawLine(x, T + WT + 1, x + 2 * W, T + WT + 1);
        dc.DrawLine(x, height - 2, x + 2 * W, height - 2);
        if (key.hasLeftEdge)
            dc.DrawLine(x - 1, T + WT, x - 1, T + height - 1);
        if (key.hasRightEdge)
            dc.DrawLine(x + 2 * W, T + WT, x + 2 * W, T + height - 1);
        if (key.note % 12 == 0)
            dc.DrawText(wxString::Format("C%d", key.note / 12 - 1), x + 2, T + WT + 31);
        PaintRootDot(dc, key.note, style, x, T + WT + 20);
    }
}

void CKeyboard::PaintBlackKeys(wxDC& dc)
{
    for (const Layout::SBlackKey& key : m_layout.GetBlackKeys())
    {
        const SKeyStyle& style = UsableStyle(key.note);
        const int x = key.x;
        dc.SetPen(style.pen);
        dc.SetBrush(GetKeyState(key.note).isPressed ? m_pressedBrush : style.brush);
        dc.DrawRectangle(x, T + 1, 2 * W, BH);
        dc.DrawLine(x, T + 2, x + 2 * W, T + 2);
        dc.DrawLine(x, T + BH - 1, x + 2 * W, T + BH - 1);
        if (key.hasLeftEdge)
            dc.DrawLine(x - 1, T + 1, x - 1, T + BH);
        if (key.hasRightEdge)
            dc.DrawLine(x + 2 * W, T + 1, x + 2 * W, T + BH);
        PaintRootDot(dc, key.note, style, x, T + WT - 9);
    }
}

void CKeyboard::PaintRootDot(wxDC& dc, int key, const SKeyStyle& style, int x, int y)
{
    if (!style.isZoneRoot)
        return;
    dc.SetPen(m_dotPen);
    if (style.rootPlays)
        dc.SetBrush(m_rootDotBrush);
    else
        dc.SetBrush(GetKeyState(key).isPressed ? m_pressedBrush : style.brush);
    dc.DrawEllipse(x + W - 5, y, 10, 10);
}

void CKeyboard::PostKey(int key, bool isControlDown, bool isRightButton)
{
    if (!m_target)
        return;
    wxPnlKeyboardEvent event(wxEVT_PNL_KEYBOARD, -1);
    event.Set(key, GetKeyState(key).zoneID, isControlDown, isRightButton);
    event.SetEventObject(this);
    m_target->AddPendingEvent(event);
}

void CKeyboard::OnLeftDown(wxMouseEvent& event)
{
    const int key = HitTest(event);
    if (key >= LowestKey() && key <= HighestKey())
        PostKey(key, event.ControlDown(), false);
}

void CKeyboard::OnRightDown(wxMouseEvent& event)
{
    const int key = HitTest(event);
    if (key >= LowestKey() && key <= HighestKey())
        PostKey(key, event.ControlDown(), event.RightIsDown() || event.RightDown());
}

void CKeyboard::SelectNextKey(bool anyKey)
{
    for (int key = m_focusKey + 1; key < KeyCount; ++key)
        if (anyKey || m_states[key].isZoneEnabled)
        {
            PostKey(key, false, false);
            return;
        }
}

void CKeyboard::SelectPreviousKey(bool anyKey)
{
    for (int key = m_focusKey - 1; key >= 0; --key)
        if (anyKey || m_states[key].isZoneEnabled)
        {
            PostKey(key, false, false);
            return;
        }
}

void CKeyboard::AddPanel(wxWindow* panel)
{
    if (panel && std::none_of(m_panels.begin(), m_panels.end(), [panel](const wxWeakRef<wxWindow>& p) { return p == panel; }))
        m_panels.emplace_back(panel);
}

void CKeyboard::RemovePanel(wxWindow* panel)
{
    m_panels.erase(std::remove_if(m_panels.begin(), m_panels.end(),
                                  [panel](const wxWeakRef<wxWindow>& p) { return !p || p == panel; }),
                   m_panels.end());
}
