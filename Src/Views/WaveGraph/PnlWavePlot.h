#pragma once

#include "Views/PnlCustomBase.h"
#include "Views/WaveGraph/WaveTrace.h"

#include <wx/brush.h>
#include <wx/event.h>
#include <wx/pen.h>

#include <atomic>
#include <memory>
#include <vector>

class wxDC;

// A mouse action in the plot, posted to the plot's own queue and travelling up to the graph.
class wxPnlWavePlotEvent : public wxCommandEvent
{
  public:
    enum EKind
    {
        RightDown = 0,
        RightUp = 1,
        LeftDown = 2,
        LeftUp = 3,
        LeftDouble = 4,
    };
    wxPnlWavePlotEvent(wxEventType type = wxEVT_NULL, int kind = 0, int x = 0, int y = 0)
        : wxCommandEvent(type, -1), m_kind(kind), m_x(x), m_y(y)
    {
    }
    wxEvent* Clone() const override { return new wxPnlWavePlotEvent(*this); }

    int m_kind;
    int m_x; // client column
    int m_y; // client row
};
wxDECLARE_EVENT(wxEVT_PNL_WAVEPLOT, wxPnlWavePlotEvent);

// The drawing surface of the waveform graph: one lane per channel, stacked with a gap, and in each
// lane from back to front the areas without samples, loop bands, regions, the selection, the grid,
// the traces, the lane frame, the markers, the hover line and the play cursor. It keeps the columns
// the graph computed and paints them; trace points are computed when the view changes, never while
// painting. GUI thread, except SetPlayCursorX (see there).
class CPnlWavePlot : public CPnlCustomBase
{
  public:
    static constexpr int MaxLanes = 8;
    static constexpr int MinLaneHeight = 10;

    CPnlWavePlot() = default;
    ~CPnlWavePlot() override = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;

    // Traces. The source reads the graph's proxy; the summary may be null.
    void ComputeMainTrace(IWaveSource& source, const CWaveSummary* summary, int start, int end, double scale);
    // -1 for a source without channels or an index outside the list; index -1 adds a trace.
    int UpdateOverlayTrace(int index, IWaveSource* source, int layer, int colourIndex, bool isEnvelope, double scale,
                           int offset);
    void AllocateTraces();
    void ClearTraces();
    const SPlotTrace& GetMainTrace() const { return m_mainTrace; }
    int GetOverlayTraceCount() const { return static_cast<int>(m_overlays.size()); }
    double GetSamplesPerColumn() const { return m_samplesPerColumn; }

    // Marks from the graph (none of these repaints).
    void ClearXGrid() { m_xGrid.clear(); }
    void AddXGridLine(int column) { m_xGrid.push_back(column); }
    void ClearYGrid() { m_yGrid.clear(); }
    void AddYGridLine(int row) { m_yGrid.push_back(row); }
    void AddMarker(int kind, int column) { m_markers.push_back({kind, column}); }
    // The first marker of the kind takes the column; without one, a marker is appended.
    void SetMarker(int kind, int column);
    void AddLoop(int loopStart, int loopEnd, int xfadeStart, int xfadeEnd);
    void AddRegion(int column1, int column2, const wxBrush& brush, const wxPen& pen);
    void ClearRegions();
    void ClearMarkers();
    void SetSelectionX(int startColumn, int endColumn);
    void ShowXGrid(bool show) { m_isXGridShown = show; }
    void ShowYGrid(bool show) { m_isYGridShown = show; }
    void EnableHoverLine(bool enable) { m_isHoverLineOn = enable; }
    void EnableSelection(bool enable) { m_isSelectionOn = enable; }
    void ShowMarkers(bool show) { m_areMarkersShown = show; }
    void SetLoopHighlight(bool highlight) { m_isLoopHighlighted = highlight; }
    void SetNoData(bool noData) { m_hasNoData = noData; }
    bool HasNoData() const { return m_hasNoData; }
    // Nothing above MaxLanes or for the current count.
    void SetChannelCount(int count);
    int GetChannelCount() const { return m_laneCount; }
    int GetLaneHeight() const { return m_laneHeight; }
    int GetLaneGap() const { return m_laneGap; }
    int GetSelectionStartColumn() const { return m_selection1; }
    int GetSelectionEndColumn() const { return m_selection2; }

    // Play cursor. SetPlayCursorX may be called from any thread: it stores the column atomically
    // and asks, in a form allowed from that thread, for the two one-pixel columns to be repainted.
    void ShowPlayCursor(bool show);
    void SetPlayCursorX(int column);
    int GetPlayCursorX() const { return m_playColumn.load(std::memory_order_relaxed); }

    // Recomputes the lane height for the client size (also on every size event).
    void UpdateLaneGeometry();
    // Paints the plot as it stands into a device context of the given size; OnPaint uses it.
    void Paint(wxDC& dc, int width, int height);
    // The column of the nearest sample under x when a column holds less than one sample.
    int SnapX(int x) const;

  private:
    struct SMarkerEntry
    {
        int kind;
        int column;
    };
    struct SLoopEntry
    {
        int loopStart;
        int loopEnd;
        int xfadeStart;
        int xfadeEnd;
    };
    struct SRegionEntry
    {
        int column1;
        int column2;
        wxBrush brush;
        wxPen pen;
    };

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouse(wxMouseEvent& event);
    void BeginDrag(int x, int y);
    void Post(int kind, int x, int y);
    void RefreshColumn(int column);
    void PaintLane(wxDC& dc, int width, int paintedPlayColumn);
    void PaintTrace(wxDC& dc, const SPlotTrace& trace, int lane);
    void PaintSelection(wxDC& dc);
    void PaintMarkers(wxDC& dc, int paintedPlayColumn);

    bool m_isHeightChanged = true;
    bool m_isWidthChanged = true;
    int m_laneCount = 2;
    int m_clientHeight = 10;
    int m_clientWidth = 10;
    std::vector<std::unique_ptr<SPlotTrace>> m_overlays;
    SPlotTrace m_mainTrace;
    int m_laneHeight = 150;
    int m_laneGap = 10;
    std::vector<int> m_xGrid;
    std::vector<int> m_yGrid;
    std::vector<SMarkerEntry> m_markers;
    std::vector<SLoopEntry> m_loops;
    std::vector<SRegionEntry> m_regions;
    bool m_isHoverLineOn = false;
    bool m_isSelectionOn = false;
    int m_hoverColumn = -1;
    int m_selection1 = -1;
    int m_selection2 = -1;
    bool m_hasSelection = false;
    double m_samplesPerColumn = 10.0;
    bool m_isMouseInside = false;
    bool m_areMarkersShown = true;
    bool m_isPlayCursorShown = false;
    std::atomic<int> m_playColumn{-2};
    int m_paintedPlayColumn = -2;
    bool m_isDragging = false;
    bool m_isLoopHighlighted = false;
    bool m_hasNoData = true;
    bool m_isXGridShown = true;
    bool m_isYGridShown = true;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CPnlWavePlot);
};
