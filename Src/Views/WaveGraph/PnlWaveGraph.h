#pragma once

#include "Model/Stroke/PlayCursor.h"
#include "Views/PnlCustomBase.h"
#include "Views/WaveGraph/WaveTrace.h"
#include "Views/WaveGraph/WaveView.h"

#include <wx/brush.h>
#include <wx/event.h>
#include <wx/pen.h>
#include <wx/timer.h>

#include <array>
#include <memory>
#include <vector>

class CPnlWavePlot;
class CStrokeProxy;
class pnlXText;
class pnlYText;
class wxPnlWavePlotEvent;
class wxScrollBar;
class wxScrollEvent;
class wxSlider;
class wxToggleButton;

// A click in the waveform, posted to the graph's own queue and passed up to the page.
class wxPnlWaveGraphEvent : public wxCommandEvent
{
  public:
    wxPnlWaveGraphEvent(wxEventType type = wxEVT_NULL) : wxCommandEvent(type, -1) {}
    wxEvent* Clone() const override { return new wxPnlWaveGraphEvent(*this); }

    int m_graphId = 0;
    int m_position = 0;      // sample position under the mouse
    double m_fraction = 0.0; // mouse column / plot width
    int m_kind = 0;          // the plot event's kind (wxPnlWavePlotEvent::EKind)
};
wxDECLARE_EVENT(wxEVT_PNL_WAVEGRAPH, wxPnlWaveGraphEvent);

// The waveform display of the import and wave pages: one stroke (its own clone of the proxy it was
// given) in a plot with one lane per channel, time labels below and amplitude labels on the left,
// zoomed and scrolled through the axis manager panels that a page attaches. It carries the marks
// the pages set (start, alternate start and stop markers, cursor, loop band with crossfade,
// coloured regions, selection, play cursor) as positions and hands them to the plot as columns.
// GUI thread only; the play cursor reaches it through a relay that the audio thread only stores into.
class CPnlWaveGraph : public CPnlCustomBase, public IPlayCursor
{
  public:
    static constexpr int ResizeSettleMs = 100;
    static constexpr int MaxOverlays = 2;

    CPnlWaveGraph();
    ~CPnlWaveGraph() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;
    void AttachXAxisManager(wxWindow* panel);
    void AttachYAxisManager(wxWindow* panel);
    void SetGraphId(int id) { m_graphId = id; }

    // Stroke. The graph keeps its own clone; a null proxy is ignored.
    void SetStroke(CStrokeProxy* proxy);
    void ClearStroke();
    bool HasStroke() const { return !m_hasNoStroke && m_proxy; }
    bool AddOverlayStroke(CStrokeProxy* proxy, int colourIndex, int layer, bool isEnvelope, int offset);
    void ClearOverlayStrokes();
    void SetNormalise(bool normalise) { m_isNormalising = normalise; }

    // View.
    void SetViewWidth(int width);
    // A preset outside 0 .. 12 leaves the width to the graph's owner: a new stroke or a resize keeps
    // it, where "All" would show the stroke whole again.
    static constexpr int XPresetHeldWidth = -1;
    void SetXZoomPreset(int preset);
    int GetXZoomPreset() const { return m_xPreset; }
    void SetAnchor(int position, double fraction);
    void MoveAnchor(int position, double fraction);
    int GetAnchor() const { return m_view.m_anchor; }
    double GetAnchorFraction() const { return m_view.m_anchorFraction; }
    void ShowRange(int start, int end);
    void ZoomIn(int factor, int centre);
    void ZoomOut(int factor);
    void ComputeView(bool withTraces);
    void RecomputeView();
    void RecomputeViewAndSlider();
    void SetYZoom(double range, bool moveSlider);
    void SetYZoomPreset(int preset);
    double GetYZoom() const { return m_view.m_yRange; }
    int GetYZoomPreset() const { return m_yPreset; }
    void AllowNegativeView() { m_view.m_isNegativeViewAllowed = true; }
    void ForbidNegativeView() { m_view.m_isNegativeViewAllowed = false; }
    void EnableScrolling();
    void DisableScrolling();
    void EnableAllButton();
    void DisableAllButton();
    void EnableXAxisControls(bool enable);
    void EnableYAxisControls(bool enable);
    void ShowYAxisText(bool show);

    // Marks (stored; shown at the next UpdateOverlays, which every recomputation runs).
    void ShowStartMarker(bool show) { m_marks.isStartShown = show; }
    void ShowSkipAttackMarker(bool show) { m_marks.isSkipAttackShown = show; }
    void SetSkipAttackPosition(int position) { m_marks.skipAttack = position; }
    int GetSkipAttackPosition() const { return m_marks.skipAttack; }
    void ShowStopMarker(bool show) { m_marks.isStopShown = show; }
    void SetStopPosition(int position) { m_marks.stop = position; }
    void SetLoop(int loopStart, int loopEnd);
    void SetCrossfadeLength(int samples) { m_marks.xfadeLength = samples; }
    void ShowLoop(bool show) { m_marks.isLoopShown = show; }
    void ShowCursorAt(int position);
    void MoveCursor(int position);
    void HideCursor();
    bool IsCursorInView() const { return m_marks.isCursorShown && m_view.IsInside(m_marks.cursor); }
    void SetSelection(int start, int end);
    void AddRegion(int start, int end, wxIntPtr userData, const wxBrush& brush, const wxPen& pen);
    bool RemoveRegion(wxIntPtr userData);
    void ClearRegions();
    wxIntPtr FindRegionAt(int position) const;
    void ShowRegion(wxIntPtr userData);
    void ClearMarkers();
    void UpdateOverlays();
    void ShowXGrid(bool show);
    void ShowYGrid(bool show);
    void EnableHoverLine(bool enable);
    void EnableSelection(bool enable);
    void ShowMarkers(bool show);
    void SetLoopHighlight();
    void ClearLoopHighlight();

    // IPlayCursor, both on the GUI thread here (the relay delivers the audio thread's position).
    void ShowPlayCursor(bool show) override;
    void SetPlayPosition(double filePosition, bool playing) override;

    int PositionToX(int position) const { return m_view.PositionToX(position); }
    void UpdateScrollBar();
    void UpdateGeometry(bool withTraces);
    // The tick lists for the label panels; they also fill the plot's grid.
    CWaveView::SXTicks ComputeXTicks();
    CWaveView::SYTicks ComputeYTicks();

    const CWaveView& GetView() const { return m_view; }
    // The summary the main trace was last drawn from: the one the stroke's audio keeps for what the
    // graph reads, built by the first graph whose view needed it; null for views that read the
    // samples directly.
    bool IsSummaryBuilt() const { return m_summary != nullptr; }
    const CWaveSummary* GetSummary() const { return m_summary.get(); }
    // The samples per column from which a view reads the summary rather than the samples.
    static constexpr int SummarySamplesPerColumn = 32;
    CPnlWavePlot* GetPlot() const { return m_plot; }
    pnlXText* GetXText() const { return m_xText; }
    pnlYText* GetYText() const { return m_yText; }
    int GetLaneHeight() const { return m_laneHeight; }
    int GetLaneGap() const { return m_laneGap; }
    int GetChannelCount() const { return m_channelCount; }
    wxToggleButton* GetXButton(int preset) const { return m_xButtons[static_cast<size_t>(preset)]; }
    wxToggleButton* GetYButton(int preset) const { return m_yButtons[static_cast<size_t>(preset - 1)]; }
    wxScrollBar* GetScrollBar() const { return m_scrollBar; }
    wxSlider* GetYSlider() const { return m_ySlider; }

  private:
    struct SOverlayStroke
    {
        std::unique_ptr<CStrokeProxy> proxy;
        std::unique_ptr<CProxyWaveSource> source;
        int traceIndex = -1;
        int offset = 0;
        int layer = 0;
        int colourIndex = 0;
        bool isEnvelope = false;
    };
    struct SRegion
    {
        wxIntPtr userData;
        int start;
        int end;
        wxBrush brush;
        wxPen pen;
    };

    // Loads the graph's layout into it.
    void CreateControls(wxWindow* parent);
    // Prepares the source's reading and finds the summary that the proxy's stroke keeps for it; when
    // there is none and the view covers many positions per column, builds and keeps it.
    std::shared_ptr<const CWaveSummary> SummaryFor(CStrokeProxy& proxy, CProxyWaveSource& source) const;
    // The scale of the main trace over the current view.
    double MainScale();
    void ComputeTraces(bool perOverlayPeak);
    void SetScrollThumb();
    void CheckXButtons(int width);
    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnPlotEvent(wxPnlWavePlotEvent& event);
    void OnScroll(wxScrollEvent& event);
    void OnScrollLine(wxScrollEvent& event);
    void ScrollTo(int position);
    void OnXSlider(wxCommandEvent& event);
    void OnYSlider(wxCommandEvent& event);
    void OnXZoomButton(int preset);
    void OnYZoomButton(int preset);

    pnlYText* m_yText = nullptr;
    CPnlWavePlot* m_plot = nullptr;
    wxSlider* m_ySlider = nullptr;
    pnlXText* m_xText = nullptr;
    wxScrollBar* m_scrollBar = nullptr;
    wxSlider* m_xSlider = nullptr;
    std::array<wxToggleButton*, 5> m_yButtons{};
    std::array<wxToggleButton*, CWaveView::XPresetCount> m_xButtons{};
    wxWindow* m_xManager = nullptr;
    wxWindow* m_yManager = nullptr;
    bool m_hasNoStroke = true;
    bool m_isPlayCursorShown = false;
    int m_graphId = 0;
    int m_channelCount = 2;
    std::unique_ptr<CStrokeProxy> m_proxy;
    // Reads the clone for the traces.
    std::unique_ptr<CProxyWaveSource> m_source;
    std::shared_ptr<const CWaveSummary> m_summary;
    std::array<SOverlayStroke, MaxOverlays> m_overlays;
    int m_overlayCount = 0;
    float m_peakLevel = 1.0f;
    int m_laneHeight = 150;
    int m_laneGap = 10;
    double m_xTickStep = 10000.0;
    std::vector<SRegion> m_regions;
    int m_scrollRange = 0;
    int m_scrollThumb = 0;
    int m_scrollPage = 0;
    int m_xPreset = 0;
    int m_yPreset = 2;
    CWaveView m_view;
    CWaveView::SMarks m_marks;
    int m_lastXSlider = -1;
    int m_lastYSlider = -1;
    int m_lastScroll = -1;
    bool m_isScrolling = true;
    bool m_isAllEnabled = true;
    bool m_isNormalising = false;
    wxTimer m_refreshTimer;
    bool m_isFirstStroke = true;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CPnlWaveGraph);
};
