/*
 * Draws the zone strips under the keyboard and lets the user select a stroke or drag a zone's
 * upper edge. CPnlMapView paints the dB grid and keeps a row of CPnlMapZone child windows for the
 * enabled zones; Update either rebuilds that row or refits the existing strips. A strip copies
 * what it draws from its zone, reports clicks as wxEVT_PNL_MAPZONE and passes drags to CFocus.
 * Either can lead to a rebuild that retires the strip while its mouse handler still runs, hence
 * the m_isRetired checks. Grid and strips share one note offset, which keeps them aligned.
 */
#include "Views/Map/PnlMapView.h"

#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Views/Map/MapZoneEvent.h"
#include "Views/Widgets/Keyboard.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

wxDEFINE_EVENT(wxEVT_PNL_MAPZONE, CPnlMapZoneEvent);
wxIMPLEMENT_DYNAMIC_CLASS(CPnlMapZone, wxPanel);
wxIMPLEMENT_DYNAMIC_CLASS(CPnlMapView, CPnlCustomBase);

// clang-format off
wxBEGIN_EVENT_TABLE(CPnlMapZone, wxPanel)
    EVT_PAINT(CPnlMapZone::OnPaint)
    EVT_SIZE(CPnlMapZone::OnSize)
    EVT_MOUSE_EVENTS(CPnlMapZone::OnMouse)
    EVT_MOUSE_CAPTURE_LOST(CPnlMapZone::OnCaptureLost)
wxEND_EVENT_TABLE()
// clang-format on

namespace
{
const wxColour GridColour(125, 125, 125);
const wxColour FocusBarPen(100, 100, 100);
const wxColour FocusBarBrush(239, 220, 128);
const wxColour BarPen(120, 120, 120);
const wxColour InUseBrush(255, 0, 0);
// Between the grid's right edge and its dB labels.
constexpr int LabelGap = 4;
// The dB lines inside a bar are this much darker than the bar.
constexpr int LineShade = 35;

wxColour Darker(const wxColour& colour)
{
    // The subtraction is done in int, so a dark channel such as 20 stops at 0 instead of wrapping
    // round.
    auto down = [](unsigned char c) { return static_cast<unsigned char>(std::max(0, c - LineShade)); };
    return wxColour(down(colour.Red()), down(colour.Green()), down(colour.Blue()));
}

wxColour ColourOf(const CMapZone& zone)
{
    const SZoneColour& c = zone.GetColour();
    return wxColour(c.red, c.green, c.blue, c.alpha);
}
} // namespace

CPnlMapZone::CPnlMapZone(wxWindow* parent, const CMapZone& zone, bool isLast, const wxPoint& pos, const wxSize& size)
    : m_key(zone.m_no), m_zoneID(zone.m_zoneID), m_isLast(isLast)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxPanel::Create(parent, wxID_ANY, pos, size, 0, "panel");
    const CFocus* focus = CFocus::Get();
    if (focus && focus->GetZoneID() == m_zoneID && focus->GetStroke())
        m_focusLayer = focus->GetLayer();
    // Comes after Create, because it reads the client size.
    SetMapZone(zone);
}

// The bars copy the strokes' values and keep no pointers to them, so a repaint does not touch the
// map.
void CPnlMapZone::SetMapZone(const CMapZone& zone)
{
    m_colour = ColourOf(zone);
    m_bars.clear();
    for (const CMapStroke* stroke : zone.m_strokes)
        if (stroke && stroke->IsEnabled())
        {
            MapGeometry::SZoneBar bar;
            bar.isInUse = stroke->IsInUse();
            bar.strengthTop = stroke->m_relStrengthTop;
            bar.layer = stroke->m_layer;
            bar.outputLevel = stroke->GetOutputLevel();
            m_bars.push_back(bar);
        }
    const wxSize size = GetClientSize();
    m_width = size.x;
    m_height = size.y;
    ComputeLayout();
}

void CPnlMapZone::ComputeLayout()
{
    if (m_width > 0 && m_height > 0)
        MapGeometry::LayoutBars(m_bars, m_height);
}

void CPnlMapZone::OnSize(wxSizeEvent& event)
{
    const wxSize size = GetClientSize();
    if (size.x != m_width || size.y != m_height)
    {
        m_width = size.x;
        m_height = size.y;
        // LayoutBars starts again from the strengths, so repeated layouts do not pile up their
        // stretches.
        ComputeLayout();
    }
    event.Skip();
}

void CPnlMapZone::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // Nothing to undo: the next button-up finds no capture.
}

void CPnlMapZone::Retire()
{
    // Set first, so that handlers still on the call stack can see it. The capture must be given
    // back before the window is destroyed, or wx is left with a dead capture window.
    m_isRetired = true;
    m_isEdgeArmed = false;
    if (HasCapture())
        ReleaseMouse();
    Hide();
    // The strip may be the window whose mouse handler asked for the rebuild; it goes once that
    // handler has returned.
    wxTheApp->ScheduleForDestruction(this);
}

void CPnlMapZone::OnPaint(wxPaintEvent&)
{
    wxBufferedPaintDC dc(this);
    Paint(dc);
}

void CPnlMapZone::Paint(wxDC& dc)
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(*wxWHITE));
    dc.DrawRectangle(-1, -1, m_width + 2, m_height + 2);
    for (size_t i = 0; i < m_bars.size(); ++i)
        DrawBar(dc, m_bars[i], MapGeometry::BarBottom(m_bars, i, m_height));
}

void CPnlMapZone::DrawBar(wxDC& dc, MapGeometry::SZoneBar& bar, int bottom)
{
    const int x = 1;
    const int right = m_width + 1;
    const bool isFocused = bar.layer == m_focusLayer;
    wxColour fill = isFocused ? FocusBarBrush : m_colour;
    // In use wins over focus for the fill; the border pen still shows the focus.
    if (bar.isInUse)
        fill = InUseBrush;
    dc.SetPen(wxPen(isFocused ? FocusBarPen : BarPen));
    dc.SetBrush(wxBrush(fill));
    // At width 40 the last strip's right border falls on column 39, inside it. In the others it
    // falls on column 40, out of sight, and the next strip's left border closes them. The bottom
    // row is shared with the bar below.
    dc.DrawRectangle(x - 1, bar.top, m_isLast ? right - x : right - x + 1, bottom - bar.top + 1);
    dc.SetPen(wxPen(Darker(fill)));
    const int lineEnd = m_isLast ? right - 2 : right;
    for (int y : MapGeometry::LineYs(m_height))
        if (y > bar.top && y < bottom)
            dc.DrawLine(x, y, lineEnd, y);
    dc.SetPen(*wxBLACK_PEN);
    bar.levelY = MapGeometry::ClampLevelY(bar.levelY, bar.top, bottom);
    dc.DrawLine(0, bar.levelY, right, bar.levelY);
}

void CPnlMapZone::SendZoneEvent(const wxMouseEvent& mouse)
{
    CPnlMapZoneEvent event(wxEVT_PNL_MAPZONE, -1);
    event.SetEventObject(this);
    event.Set(MapGeometry::FindLayerAtY(m_bars, mouse.GetY()), m_zoneID, mouse.ControlDown(), mouse.RightDown());
    ProcessWindowEvent(event);
}

void CPnlMapZone::OnMouse(wxMouseEvent& event)
{
    if (m_isRetired)
        return;
    if (event.LeftDown() || event.RightDown())
    {
        // Sent before a drag is set up: OnDrag moves only the focused zone, and handling this
        // event is what focuses it.
        SendZoneEvent(event);
        // The event may have rebuilt the row and retired this strip.
        if (m_isRetired)
            return;
    }
    if (event.LeftDown())
    {
        // The capture keeps drag events coming when the mouse leaves the strip; wx does not allow
        // the same window to take it twice.
        if (!HasCapture())
            CaptureMouse();
        if (m_isEdgeArmed)
        {
            SetCursor(wxCursor(wxCURSOR_SIZEWE));
            m_drag.Start(event.GetX(), event.GetY());
        }
    }
    else if (event.LeftUp())
    {
        if (HasCapture())
            ReleaseMouse();
    }
    else if (event.Moving())
        OnMotion(event);
    else if (event.Dragging() && m_isEdgeArmed)
        OnDrag(event);
}

void CPnlMapZone::OnMotion(const wxMouseEvent& event)
{
    // Disarmed first, so that both early returns leave the edge undraggable.
    m_isEdgeArmed = false;
    if (!MapGeometry::IsOnEdge(event.GetX(), m_width))
    {
        SetCursor(wxCursor(wxCURSOR_SIZENS));
        return;
    }
    const CFocus* focus = CFocus::Get();
    const CMapInfo* map = focus ? focus->GetMap() : nullptr;
    // The zone with the id one lower is taken as the next one up the keyboard; without one the
    // edge has room.
    const CMapZone* next = map ? map->FindZoneByID(m_zoneID - 1) : nullptr;
    if (!MapGeometry::HasRoomToGrow(m_key, next))
    {
        SetCursor(wxCursor(wxCURSOR_SIZENS));
        return;
    }
    SetCursor(wxCursor(wxCURSOR_SIZEWE));
    m_drag.Start(event.GetX(), event.GetY());
    m_isEdgeArmed = true;
}

void CPnlMapZone::OnDrag(const wxMouseEvent& event)
{
    CFocus* focus = CFocus::Get();
    // Only the zone that the click focused moves.
    if (!focus || focus->GetZoneID() != m_zoneID)
        return;
    const int keys = m_drag.Step(event.GetX(), event.GetY());
    if (keys == 0)
        return;
    const CMapZone* zone = focus->GetMapZone();
    // Top note 64 and a step of 2 ask for 66. The call may refuse, or lead to a rebuild that
    // retires this strip; deletion is deferred, so m_isRetired can still be read afterwards.
    const bool isTaken = zone && focus->SetZoneTopNote(zone->m_topNote + keys);
    if (m_isRetired)
        return;
    // Gives the motion back: the next Step measures from before the refused one, so the edge and
    // the mouse do not drift apart.
    if (!isTaken)
        m_drag.Refuse();
    SetCursor(wxCursor(isTaken ? wxCURSOR_SIZEWE : wxCURSOR_NO_ENTRY));
}

bool CPnlMapView::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    // Paint fills the whole panel, so wx need not erase it first. The clip style below keeps the
    // grid's painting off the strips.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxPanel::Create(parent, id, pos, size, style | wxCLIP_CHILDREN))
        return false;
    Bind(wxEVT_PAINT, &CPnlMapView::OnPaint, this);
    Bind(wxEVT_SIZE, &CPnlMapView::OnSize, this);
    return true;
}

void CPnlMapView::SetNoteOffset(int offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    // The grid moves with the next paint, the strips only with the next Update.
    m_needsRebuild = true;
    Refresh(false);
}

void CPnlMapView::Clear()
{
    for (CPnlMapZone* strip : m_strips)
        strip->Retire();
    // Retired strips are still child windows awaiting deletion; dropping the pointers keeps Resize
    // and OnSize away from them.
    m_strips.clear();
}

void CPnlMapView::Reset()
{
    Clear();
    m_needsRebuild = true;
    Refresh(false);
}

std::vector<MapGeometry::SZoneRange> CPnlMapView::EnabledZones() const
{
    std::vector<MapGeometry::SZoneRange> zones;
    const CFocus* focus = CFocus::Get();
    if (const CMapInfo* map = focus ? focus->GetMap() : nullptr)
        for (const CMapZone* zone : map->m_zones)
            if (zone->m_isEnabled)
                zones.push_back({zone->m_no, zone->m_topNote});
    // LayoutStrips starts each strip after the previous zone's top note, so it needs ascending
    // keys.
    std::sort(zones.begin(), zones.end(),
              [](const MapGeometry::SZoneRange& a, const MapGeometry::SZoneRange& b) { return a.key < b.key; });
    return zones;
}

// Reason 2 forces a rebuild; otherwise the row is rebuilt when one is pending or the number of
// enabled zones differs from the number of strips. A caller that swaps one enabled zone for
// another must pass 2, since the count stays the same. Rebuild and Resize use the keyboard and the
// focus unchecked and rely on the test here.
void CPnlMapView::Update(int reason)
{
    if (!m_keyboard || !CFocus::Get())
        return;
    if (reason == 2)
        m_needsRebuild = true;
    const std::vector<MapGeometry::SZoneRange> zones = EnabledZones();
    if (zones.size() != m_strips.size())
        m_needsRebuild = true;
    // A rebuild with no zones keeps the flag, so that the first enabled zone builds the row.
    if (m_needsRebuild)
        Rebuild(zones);
    else
        Resize(zones);
    Refresh(false);
}

void CPnlMapView::Rebuild(const std::vector<MapGeometry::SZoneRange>& zones)
{
    Freeze();
    Clear();
    m_needsRebuild = zones.empty();
    const CFocus* focus = CFocus::Get();
    const std::vector<MapGeometry::SStripSpan> spans =
        MapGeometry::LayoutStrips(m_keyboard->GetLayout(), zones, m_offset);
    const int height = GetClientSize().y;
    m_lastHeight = height;
    for (size_t i = 0; i < spans.size(); ++i)
    {
        const CMapZone* zone = focus->FindMapZone(spans[i].key);
        // A skipped zone leaves fewer strips than zones, so the next Update rebuilds again.
        if (!zone)
            continue;
        m_strips.push_back(new CPnlMapZone(this, *zone, i + 1 == spans.size(), wxPoint(spans[i].left, 0),
                                           wxSize(spans[i].width, height)));
    }
    Thaw();
}

// Keeps the windows and changes only their place and content, so a strip whose edge is being
// dragged keeps the mouse capture.
void CPnlMapView::Resize(const std::vector<MapGeometry::SZoneRange>& zones)
{
    const CFocus* focus = CFocus::Get();
    const CMapZone* focusZone = focus->GetMapZone();
    const CMapStroke* focusStroke = focus->GetMapStroke();
    const int focusKey = focusZone ? focusZone->m_no : -1;
    const int focusLayer = focusStroke ? focusStroke->m_layer : -1;
    const std::vector<MapGeometry::SStripSpan> spans =
        MapGeometry::LayoutStrips(m_keyboard->GetLayout(), zones, m_offset);
    const int height = GetClientSize().y;
    Freeze();
    for (size_t i = 0; i < m_strips.size() && i < spans.size(); ++i)
    {
        CPnlMapZone* strip = m_strips[i];
        // The strips keep the keys they were built with; the spans follow the zones' top notes.
        const CMapZone* zone = focus->FindMapZone(strip->GetKey());
        if (!zone)
            continue;
        // Size before content: SetMapZone lays the bars out for the client size it finds.
        strip->SetSize(spans[i].left, 0, spans[i].width, height);
        strip->SetMapZone(*zone);
        strip->SetFocusLayer(strip->GetKey() == focusKey ? focusLayer : -1);
        strip->Refresh(false);
    }
    Thaw();
}

void CPnlMapView::OnSize(wxSizeEvent& event)
{
    const int height = GetClientSize().y;
    // Only the height follows the panel; left and width come from the keyboard's layout and are
    // kept.
    if (height != m_lastHeight)
    {
        m_lastHeight = height;
        for (CPnlMapZone* strip : m_strips)
        {
            const wxRect rect = strip->GetRect();
            strip->SetSize(rect.x, rect.y, rect.width, height);
        }
    }
    Refresh(false);
    event.Skip();
}

void CPnlMapView::OnPaint(wxPaintEvent&)
{
    wxBufferedPaintDC dc(this);
    Paint(dc);
}

void CPnlMapView::Paint(wxDC& dc)
{
    const wxSize size = GetClientSize();
    const int w = size.x;
    const int h = size.y;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(*wxWHITE));
    dc.DrawRectangle(-1, -1, w + 2, h + 2);
    if (!m_keyboard)
        return;
    const auto ys = MapGeometry::LineYs(h);
    const int u = m_keyboard->NoteToX(m_keyboard->GetLowNote()) + m_offset;
    const int v = m_keyboard->NoteToXEnd(m_keyboard->GetHighNote()) + m_offset - 1;
    dc.SetPen(wxPen(GridColour));
    dc.DrawLine(u, 1, v, 1);
    // DrawLine leaves out its end point, so v + 1 fills the lower right corner. Rows 1 and h - 2
    // match the top of the strongest bar and the bottom of the weakest.
    dc.DrawLine(u, h - 2, v + 1, h - 2);
    dc.DrawLine(u, 1, u, h - 2);
    dc.DrawLine(v, 1, v, h - 2);
    for (int y : ys)
        dc.DrawLine(u, y, v, y);
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Smaller());
    dc.SetTextForeground(*wxBLACK);
    // The labels stand right of the highest note, where the panel has room for them whole; left of
    // the lowest note the keyboard's margin is too narrow for "+12 dB".
    for (int i = 0; i < MapGeometry::LineCount; ++i)
    {
        const wxString label = MapGeometry::LineLabels[i];
        const wxSize text = dc.GetTextExtent(label);
        // The two 4s cancel out, which centres the text on its line: a label 12 pixels high at y =
        // 50 starts at 44.
        dc.DrawText(label, v + LabelGap, ys[i] - 4 - text.y / 2 + 4);
    }
}
