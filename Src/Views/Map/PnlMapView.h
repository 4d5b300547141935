#pragma once

#include "Views/Map/MapGeometry.h"
#include "Views/PnlCustomBase.h"

#include <wx/colour.h>

#include <vector>

class CKeyboard;
class CMapZone;
class wxMouseCaptureLostEvent;
class wxMouseEvent;
class wxPaintEvent;
class wxSizeEvent;

// One enabled zone of the focused map as a strip under the keyboard: its strokes stacked by
// strength with a line at each output level. A click focuses the zone and the stroke under the
// mouse (through a zone event); dragging the right edge moves the zone's top note. GUI thread only.
class CPnlMapZone : public wxPanel
{
  public:
    CPnlMapZone() = default;
    CPnlMapZone(wxWindow* parent, const CMapZone& zone, bool isLast, const wxPoint& pos, const wxSize& size);

    // Rebuilds the bars from the zone's enabled strokes.
    void SetMapZone(const CMapZone& zone);
    void SetFocusLayer(int layer) { m_focusLayer = layer; }
    void SetLast(bool isLast) { m_isLast = isLast; }
    int GetKey() const { return m_key; }
    int GetZoneID() const { return m_zoneID; }
    int GetFocusLayer() const { return m_focusLayer; }
    const std::vector<MapGeometry::SZoneBar>& GetBars() const { return m_bars; }
    // The strip is taken out of the row: it hides, lets the mouse go and is deleted once the
    // event that is running has returned.
    void Retire();
    bool IsRetired() const { return m_isRetired; }
    // Paints the strip into a device context of its size.
    void Paint(wxDC& dc);

  private:
    void ComputeLayout();
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void SendZoneEvent(const wxMouseEvent& event);
    void OnMotion(const wxMouseEvent& event);
    void OnDrag(const wxMouseEvent& event);
    void DrawBar(wxDC& dc, MapGeometry::SZoneBar& bar, int bottom);

    wxColour m_colour;
    int m_key = -1;
    int m_zoneID = -1;
    int m_focusLayer = -1;
    std::vector<MapGeometry::SZoneBar> m_bars;
    int m_height = 0;
    int m_width = 0;
    bool m_isEdgeArmed = false;
    bool m_isLast = false;
    bool m_isRetired = false;
    MapGeometry::CEdgeDrag m_drag;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CPnlMapZone);
    wxDECLARE_EVENT_TABLE();
};

// The "Sample Gain" grid of the map page: the dB scale and its frame, and the row of zone strips
// that it rebuilds or resizes at every update. GUI thread only.
class CPnlMapView : public CPnlCustomBase
{
  public:
    CPnlMapView() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;

    // The note scale (not owned).
    void SetKeyboard(const CKeyboard* keyboard) { m_keyboard = keyboard; }
    // Where the keyboard's notes lie in the grid: NoteToX + offset. A change rebuilds the row.
    void SetNoteOffset(int offset);
    int GetNoteOffset() const { return m_offset; }
    void SetNeedsRebuild(bool needsRebuild) { m_needsRebuild = needsRebuild; }
    bool NeedsRebuild() const { return m_needsRebuild; }
    // Retires every strip.
    void Clear();
    void Reset();
    // Builds the row anew (structure changes, a changed number of enabled zones) or resizes and
    // refills the strips from the focused map.
    void Update(int reason);
    const std::vector<CPnlMapZone*>& GetStrips() const { return m_strips; }
    // Paints the scale and frame into a device context of the grid's size.
    void Paint(wxDC& dc);

  private:
    std::vector<MapGeometry::SZoneRange> EnabledZones() const;
    void Rebuild(const std::vector<MapGeometry::SZoneRange>& zones);
    void Resize(const std::vector<MapGeometry::SZoneRange>& zones);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    int m_lastHeight = 0;
    bool m_needsRebuild = true;
    int m_offset = MapGeometry::DefaultNoteOffset;
    std::vector<CPnlMapZone*> m_strips; // owned by the window tree
    const CKeyboard* m_keyboard = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CPnlMapView);
};
