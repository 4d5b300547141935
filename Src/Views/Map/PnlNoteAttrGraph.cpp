/*
 * Draws the gain of each key as a step curve and turns a click on a key's column into a change of
 * the focus key. No gain is kept here: each paint reads them from the focused map through CFocus,
 * so a changed gain shows once the panel is refreshed. Painting and hit test share MapGeometry,
 * the keyboard's layout and m_offset, which keeps the column that is clicked the column that is
 * drawn. Without a keyboard the panel is plain white and ignores clicks.
 */
#include "Views/Map/PnlNoteAttrGraph.h"

#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Views/Widgets/Keyboard.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>
#include <vector>

wxIMPLEMENT_DYNAMIC_CLASS(CPnlNoteAttrGraph, wxPanel);

// clang-format off
wxBEGIN_EVENT_TABLE(CPnlNoteAttrGraph, wxPanel)
    EVT_PAINT(CPnlNoteAttrGraph::OnPaint)
    EVT_LEFT_DOWN(CPnlNoteAttrGraph::OnLeftDown)
wxEND_EVENT_TABLE()
// clang-format on

namespace
{
const wxColour ColumnPen(200, 200, 200);
const wxColour CurvePen(75, 75, 75);
const wxColour FramePen(100, 100, 100);
// The bottom rows of the panel stay background.
constexpr int BottomMargin = 4;
} // namespace

CPnlNoteAttrGraph::CPnlNoteAttrGraph()
{
    // Paint fills the whole panel itself, so erasing the background beforehand would only add
    // flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

void CPnlNoteAttrGraph::SetKeyboard(const CKeyboard* keyboard)
{
    m_keyboard = keyboard;
    m_range = MapGeometry::NoteGainRange;
    Refresh(false);
}

void CPnlNoteAttrGraph::SetNoteOffset(int offset)
{
    m_offset = offset;
    Refresh(false);
}

void CPnlNoteAttrGraph::OnPaint(wxPaintEvent&)
{
    wxBufferedPaintDC dc(this);
    Paint(dc);
}

void CPnlNoteAttrGraph::Paint(wxDC& dc)
{
    const wxSize size = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(*wxWHITE));
    // One pixel larger on each side, so that the client area is covered to its edges: a panel of
    // 100 x 50 is filled from (-1, -1) with 102 x 52.
    dc.DrawRectangle(-1, -1, size.x + 2, size.y + 2);
    const CFocus* focus = CFocus::Get();
    const CMapInfo* map = focus ? focus->GetMap() : nullptr;
    if (!m_keyboard || !map)
        return;
    const int h = MapGeometry::NoteGraphHeight(size.y);
    const int low = m_keyboard->GetLowNote();
    const int high = m_keyboard->GetHighNote();
    std::vector<int> ys;
    for (int n = low; n <= high; ++n)
        ys.push_back(MapGeometry::NoteGainToY(map->GetNoteGain(n), h, m_range));
    // DrawColumns makes its rectangles height + 1 tall, which puts their bottom border on row h.
    // The clip cuts that row off and keeps the margin below it white.
    dc.SetClippingRegion(0, 0, size.x, h);
    DrawScale(dc, h);
    dc.SetPen(wxPen(CurvePen));
    const CKeyboardLayout& layout = m_keyboard->GetLayout();
    for (int i = 0; i < static_cast<int>(ys.size()); ++i)
    {
        const MapGeometry::SColumn column = MapGeometry::NoteColumn(layout, low + i, m_offset);
        // The riser joins the previous column's right edge to this column's left edge; the first
        // key has no predecessor.
        if (i > 0)
            dc.DrawLine(MapGeometry::NoteColumn(layout, low + i - 1, m_offset).x2, ys[i - 1], column.x1, ys[i]);
        dc.DrawLine(column.x1, ys[i], column.x2, ys[i]);
    }
    const int x1 = MapGeometry::NoteColumn(layout, low, m_offset).x1;
    const int x2 = MapGeometry::NoteColumn(layout, high, m_offset).x2;
    dc.SetPen(wxPen(FramePen));
    dc.DrawLine(x1, 0, x2, 0);
    dc.DrawLine(x1, 0, x1, h - 1);
    dc.DrawLine(x2, 0, x2, h - 1);
    // wxDC::DrawLine leaves out its end point, so x2 + 1 is needed to fill the corner at (x2, h -
    // 1).
    dc.DrawLine(x1, h - 1, x2 + 1, h - 1);
    dc.DestroyClippingRegion();
}

void CPnlNoteAttrGraph::DrawScale(wxDC& dc, int height)
{
    DrawColumns(dc, height);
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Smaller());
    dc.SetTextForeground(*wxBLACK);
    const auto ys = MapGeometry::NoteLabelYs(height);
    const wxString labels[3] = {wxString::Format("+%d dB", m_range), "0 dB", wxString::Format("-%d dB", m_range)};
    // Right of the highest note, where the panel has room for the labels whole.
    const int right = m_keyboard
                          ? MapGeometry::NoteColumn(m_keyboard->GetLayout(), m_keyboard->GetHighNote(), m_offset).x2
                          : m_offset;
    for (int i = 0; i < 3; ++i)
    {
        // The lowest label stays inside the graph whatever the font's height.
        const wxSize text = dc.GetTextExtent(labels[i]);
        dc.DrawText(labels[i], right + 4, std::min(ys[i], height - text.y));
    }
}

// Needs m_keyboard; Paint has already returned when there is none.
void CPnlNoteAttrGraph::DrawColumns(wxDC& dc, int height)
{
    dc.SetPen(wxPen(ColumnPen));
    const CKeyboardLayout& layout = m_keyboard->GetLayout();
    for (int n = m_keyboard->GetLowNote(); n <= m_keyboard->GetHighNote(); ++n)
    {
        const MapGeometry::SColumn column = MapGeometry::NoteColumn(layout, n, m_offset);
        dc.SetBrush(n == m_keyboard->GetFocusKey() ? m_keyboard->GetFocusBrush() : wxBrush(*wxWHITE));
        // Both edges belong to the column, hence the + 1: x1 = 10 and x2 = 19 give a width of 10.
        dc.DrawRectangle(column.x1, 0, column.x2 - column.x1 + 1, height + 1);
        dc.DrawLine(column.x1, height / 2, column.x2, height / 2);
    }
}

void CPnlNoteAttrGraph::OnLeftDown(wxMouseEvent& event)
{
    CFocus* focus = CFocus::Get();
    if (!m_keyboard || !focus)
        return;
    const int note = MapGeometry::NoteAtX(m_keyboard->GetLayout(), event.GetX(), m_keyboard->GetLowNote(),
                                          m_keyboard->GetHighNote(), m_offset);
    // No key lies at this x, so the focus stays where it is.
    if (note == -1)
        return;
    focus->SetKey(note, true);
    focus->NotifyDataChanged();
}
