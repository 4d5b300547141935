/*
 * Turns one stroke and the marks set on it into what the plot draws: positions in samples are kept
 * here, and m_view converts them to columns and scales for the plot's traces, markers, regions and
 * grid. Setters mostly store state, while ComputeView and ShowRange do the work in a fixed order:
 * plot width, tick step, traces, overlays, then the scroll bar. Scroll bar, slider, button and
 * resize handlers change the width, anchor or amplitude range and then run one of these paths. The
 * controls are optional, so the code tests their pointers before use.
 */
#include "Views/WaveGraph/PnlWaveGraph.h"

#include "Model/Stroke/StrokeProxy.h"
#include "Views/WaveGraph/GraphAxis.h"
#include "Views/WaveGraph/PnlWavePlot.h"

#include <wx/log.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/tglbtn.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cmath>

wxDEFINE_EVENT(wxEVT_PNL_WAVEGRAPH, wxPnlWaveGraphEvent);
wxIMPLEMENT_DYNAMIC_CLASS(CPnlWaveGraph, CPnlCustomBase);

namespace
{
// The index is the preset number passed to CWaveView::PresetWidth, with 0 for the whole stroke.
// Reordering the names would tie buttons to the wrong widths.
const char* const XButtonNames[CWaveView::XPresetCount] = {
    "ID_TOGGLEBUTTON_ALL",   "ID_TOGGLEBUTTON_50s",   "ID_TOGGLEBUTTON_20s",  "ID_TOGGLEBUTTON_10s",
    "ID_TOGGLEBUTTON_5s",    "ID_TOGGLEBUTTON_2s",    "ID_TOGGLEBUTTON_1s",   "ID_TOGGLEBUTTON_500ms",
    "ID_TOGGLEBUTTON_200ms", "ID_TOGGLEBUTTON_100ms", "ID_TOGGLEBUTTON_50ms", "ID_TOGGLEBUTTON_20ms",
    "ID_TOGGLEBUTTON_10ms"};
// Amplitude presets count from 1, so preset n has its name at n - 1; m_yButtons is indexed the
// same way.
const char* const YButtonNames[5] = {"ID_TOGGLEBUTTON_YALL", "ID_TOGGLEBUTTON_Y1", "ID_TOGGLEBUTTON_Y05",
                                     "ID_TOGGLEBUTTON_Y01", "ID_TOGGLEBUTTON_Y001"};

// Setting a wxToggleButton's value from code sends no toggle event, so checking a button here does
// not run the zoom handlers again.
void Check(wxToggleButton* button, bool check)
{
    if (button)
        button->SetValue(check);
}

void EnableWindow(wxWindow* window, bool enable)
{
    if (window)
        window->Enable(enable);
}
} // namespace

CPnlWaveGraph::CPnlWaveGraph() = default;

CPnlWaveGraph::~CPnlWaveGraph()
{
    // A resize may have left a one-shot tick pending, and it must not reach a graph that is being
    // destroyed.
    m_refreshTimer.Stop();
}

// Second step of wx's two-step creation. The id, position, size and style arguments are ignored.
bool CPnlWaveGraph::Create(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&, long)
{
    // The controls have to be found first, because the owner calls and the tick computation below
    // use them.
    CreateControls(parent);
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    m_regions.clear();
    if (m_xText)
        m_xText->SetOwner(this);
    if (m_yText)
        m_yText->SetOwner(this);
    m_view.m_maxPosition = 0;
    Bind(wxEVT_SIZE, &CPnlWaveGraph::OnSize, this);
    Bind(wxEVT_PNL_WAVEPLOT, &CPnlWaveGraph::OnPlotEvent, this);
    Bind(wxEVT_TIMER, &CPnlWaveGraph::OnTimer, this);
    m_refreshTimer.SetOwner(this);
    // Fills the grid from the view's default values, so the plot has lines before the first stroke
    // arrives.
    ComputeXTicks();
    ComputeYTicks();
    return true;
}

void CPnlWaveGraph::CreateControls(wxWindow* parent)
{
    // A missing layout is only logged, and Create still goes on and returns true.
    if (!wxXmlResource::Get()->LoadPanel(this, parent, "ID_WAVEGRAPH"))
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
    m_yText = FindLayoutControl<pnlYText>(this, "ID_PANEL6", "pnlYText");
    m_plot = FindLayoutControl<CPnlWavePlot>(this, "ID_PANEL_PLOT", "CPnlWavePlot");
    m_xText = FindLayoutControl<pnlXText>(this, "ID_PANEL8", "pnlXText");
}

// Call this once per panel: a second call would bind every handler again. The panel and its
// controls are kept as plain pointers and the handlers hold this graph's pointer, so both sides
// must stay alive while either can still use the other.
void CPnlWaveGraph::AttachXAxisManager(wxWindow* panel)
{
    if (!panel)
        return;
    m_xManager = panel;
    m_scrollBar = FindLayoutControl<wxScrollBar>(panel, "ID_XSCROLL", "wxScrollBar");
    m_xSlider = FindLayoutControl<wxSlider>(panel, "ID_XSLIDE", "wxSlider");
    for (int preset = 0; preset < CWaveView::XPresetCount; ++preset)
    {
        m_xButtons[static_cast<size_t>(preset)] =
            FindLayoutControl<wxToggleButton>(panel, XButtonNames[preset], "wxToggleButton");
        // The preset number is captured by value because the loop variable is gone by the time the
        // button is clicked.
        if (wxToggleButton* button = m_xButtons[static_cast<size_t>(preset)])
            button->Bind(wxEVT_TOGGLEBUTTON, [this, preset](wxCommandEvent&) { OnXZoomButton(preset); });
    }
    if (m_scrollBar)
    {
        for (const auto& type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN,
                                 wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE})
            m_scrollBar->Bind(type, &CPnlWaveGraph::OnScroll, this);
        // The arrow steps get their own handler because their position first goes through the
        // view's ScrollLinePosition, while the other scroll events use the reported position as it
        // is.
        for (const auto& type : {wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN})
            m_scrollBar->Bind(type, &CPnlWaveGraph::OnScrollLine, this);
    }
    if (m_xSlider)
        m_xSlider->Bind(wxEVT_SLIDER, &CPnlWaveGraph::OnXSlider, this);
}

void CPnlWaveGraph::AttachYAxisManager(wxWindow* panel)
{
    if (!panel)
        return;
    m_yManager = panel;
    m_ySlider = FindLayoutControl<wxSlider>(panel, "ID_YSLIDE", "wxSlider");
    if (m_ySlider)
        m_ySlider->Bind(wxEVT_SLIDER, &CPnlWaveGraph::OnYSlider, this);
    for (int preset = 1; preset <= 5; ++preset)
    {
        // A reference to the array slot, so the control that is found is stored for SetYZoom and
        // EnableYAxisControls as well as bound here.
        wxToggleButton*& button = m_yButtons[static_cast<size_t>(preset - 1)];
        button = FindLayoutControl<wxToggleButton>(panel, YButtonNames[preset - 1], "wxToggleButton");
        if (button)
            button->Bind(wxEVT_TOGGLEBUTTON, [this, preset](wxCommandEvent&) { OnYZoomButton(preset); });
    }
}

// ---- Stroke ----

void CPnlWaveGraph::SetStroke(CStrokeProxy* proxy)
{
    if (!proxy)
        return;
    // OnTimer passes the graph's own clone back in after a resize. Then the clone, its source and
    // the summary are kept, and only the view and the traces are computed again.
    if (proxy != m_proxy.get())
    {
        m_proxy.reset(proxy->Clone());
        // The source reads through a plain pointer to the clone, so it has to be replaced together
        // with it. The summary belongs to the former stroke and is dropped for the same reason.
        m_source = std::make_unique<CProxyWaveSource>(m_proxy.get());
        m_summary.reset();
    }
    // Must be cleared before anything below draws, since ComputeTraces does nothing while it is
    // set.
    m_hasNoStroke = false;
    m_view.m_strokeLength = std::max(m_proxy->GetLength(), 0);
    m_peakLevel = m_proxy->GetPeakLevel();
    // Only the "All" preset follows the length of the new stroke; with another preset number the
    // former width in samples stays.
    if (m_xPreset == 0)
        SetViewWidth(m_view.m_strokeLength);
    // Fits the range to the new peak with a small margin: a peak of 0.5 gives a range of 1.05,
    // enough for -0.5 to 0.5. The traces this call computes still use the former view and are
    // replaced by UpdateGeometry below.
    if (m_yPreset == 1)
        SetYZoom(m_peakLevel * 2.1, true);
    m_view.m_rate = m_proxy->GetSampleRate();
    m_channelCount = m_proxy->GetChannelCount();
    if (m_plot)
        m_plot->SetChannelCount(m_channelCount);
    m_view.m_minPosition = 0;
    m_view.m_maxPosition = m_view.m_strokeLength;
    // After the first stroke the traces are left out here, because UpdateGeometry(true) computes
    // them for the new view two lines down.
    ComputeView(m_isFirstStroke);
    UpdateScrollBar();
    UpdateGeometry(true);
    m_isFirstStroke = false;
    if (m_xText)
        m_xText->Refresh(false);
    if (m_yText)
        m_yText->Refresh(false);
}

void CPnlWaveGraph::ClearStroke()
{
    m_hasNoStroke = true;
    m_proxy.reset();
    m_source.reset();
    m_summary.reset();
    if (!m_plot)
        return;
    m_plot->SetNoData(true);
    m_plot->ClearTraces();
    // ClearTraces has made the stored indices stale. The overlays themselves stay, and the next
    // ComputeTraces asks the plot for new traces.
    for (SOverlayStroke& overlay : m_overlays)
        overlay.traceIndex = -1;
    m_plot->Refresh(false);
}

// Stores a clone of the overlay and returns false for a null proxy or when MaxOverlays are already
// held. Nothing is drawn until the next ComputeTraces, which needs a main stroke as well.
bool CPnlWaveGraph::AddOverlayStroke(CStrokeProxy* proxy, int colourIndex, int layer, bool isEnvelope, int offset)
{
    if (m_overlayCount >= MaxOverlays || !proxy)
        return false;
    SOverlayStroke& overlay = m_overlays[static_cast<size_t>(m_overlayCount++)];
    overlay.proxy.reset(proxy->Clone());
    overlay.source = std::make_unique<CProxyWaveSource>(overlay.proxy.get());
    overlay.traceIndex = -1;
    overlay.offset = offset;
    overlay.layer = layer;
    overlay.colourIndex = colourIndex;
    overlay.isEnvelope = isEnvelope;
    return true;
}

void CPnlWaveGraph::ClearOverlayStrokes()
{
    if (m_plot)
        m_plot->ClearTraces();
    for (SOverlayStroke& overlay : m_overlays)
        overlay = SOverlayStroke();
    m_overlayCount = 0;
}

// ---- View ----

void CPnlWaveGraph::CheckXButtons(int width)
{
    if (!m_xManager)
        return;
    for (wxToggleButton* button : m_xButtons)
        Check(button, false);
    for (int preset = 1; preset < CWaveView::XPresetCount; ++preset)
        if (CWaveView::PresetWidth(preset, m_view.m_rate, m_view.m_strokeLength) == width)
            Check(m_xButtons[static_cast<size_t>(preset)], true);
    if (width == m_view.m_strokeLength)
        Check(m_xButtons[0], true);
}

void CPnlWaveGraph::SetViewWidth(int width)
{
    CheckXButtons(width);
    m_view.m_viewWidth = width == m_view.m_strokeLength ? m_view.m_strokeLength : width;
}

// Only records the preset, sets the width and adapts the scroll bar and buttons. The caller has to
// run RecomputeView for the plot to follow, as OnXZoomButton does through RecomputeViewAndSlider.
void CPnlWaveGraph::SetXZoomPreset(int preset)
{
    m_xPreset = preset;
    if (preset == 0)
    {
        SetViewWidth(m_view.m_strokeLength);
        if (m_xManager && m_scrollBar)
            m_scrollBar->Disable();
        return;
    }
    if (m_isScrolling && m_xManager && m_scrollBar)
        m_scrollBar->Enable();
    if (preset >= 1 && preset < CWaveView::XPresetCount)
        SetViewWidth(CWaveView::PresetWidth(preset, m_view.m_rate, m_view.m_strokeLength));
}

// Sets the lasting anchor. MoveAnchor changes only the current one, so HideCursor and the "All"
// button can return to the values saved here.
void CPnlWaveGraph::SetAnchor(int position, double fraction)
{
    m_view.m_anchor = m_view.m_savedAnchor = position;
    m_view.m_anchorFraction = m_view.m_savedAnchorFraction = fraction;
}

void CPnlWaveGraph::MoveAnchor(int position, double fraction)
{
    m_view.m_anchor = position;
    m_view.m_anchorFraction = fraction;
}

std::shared_ptr<const CWaveSummary> CPnlWaveGraph::SummaryFor(CStrokeProxy& proxy, CProxyWaveSource& source) const
{
    // A summary that already exists is used for close-ups too; the span test below only decides
    // whether to build one.
    if (std::shared_ptr<const CWaveSummary> kept = FindSharedSummary(proxy, source))
        return kept;
    // Reading the view's own samples costs little while a column covers few of them; the summary,
    // one pass over the whole stroke, pays for itself only on views of many samples per column. A
    // close-up of a few periods never needs it, so a new stroke there is drawn without that pass.
    const int64_t span = static_cast<int64_t>(m_view.m_viewEnd) - m_view.m_viewStart;
    // On a plot 800 columns wide the limit is 32 * 800 = 25600 positions, and a shorter view gets
    // null. The 64-bit span and product cannot overflow, and a plot without a width yet counts as
    // one column.
    if (span < static_cast<int64_t>(SummarySamplesPerColumn) * std::max(m_view.m_plotWidth, 1))
        return nullptr;
    wxBusyCursor busy;
    return BuildSharedSummary(proxy, source);
}

// Besides returning the scale this replaces m_summary, possibly with null, so it must run before
// the main trace is drawn.
double CPnlWaveGraph::MainScale()
{
    if (m_proxy && m_source)
        m_summary = SummaryFor(*m_proxy, *m_source);
    double peak = 0.0;
    if (m_isNormalising && m_source)
    {
        // The view can reach beyond either end of the stroke, so the peak is taken only over the
        // part the source covers.
        int from = std::max(m_view.m_viewStart, m_source->GetBegin());
        int to = std::min(m_view.m_viewEnd, m_source->GetEnd());
        CWaveSummary::CCursor cursor;
        for (int c = 0; c < m_source->GetChannelCount(); ++c)
        {
            float lo = 0.0f;
            float hi = 0.0f;
            const bool isRead = m_summary ? m_summary->MinMax(*m_source, c, from, to, lo, hi, cursor)
                                          : CWaveSummary::ReadMinMax(*m_source, c, from, to, lo, hi, cursor);
            // One peak is taken over all channels, so the lanes share a scale and keep their
            // loudness relative to each other. If nothing could be read it stays 0.
            if (isRead)
                peak = std::max({peak, static_cast<double>(std::fabs(lo)), static_cast<double>(std::fabs(hi))});
        }
    }
    return m_view.TraceScale(m_isNormalising, peak);
}

// Draws the main trace and then the overlays for the current view range, which must be up to date.
// With perOverlayPeak and normalising on, an overlay is scaled by its own peak; otherwise it takes
// the main trace's scale.
void CPnlWaveGraph::ComputeTraces(bool perOverlayPeak)
{
    if (!m_plot || !m_source || m_hasNoStroke)
        return;
    double scale = MainScale();
    m_plot->ComputeMainTrace(*m_source, m_summary.get(), m_view.m_viewStart, m_view.m_viewEnd, scale);
    for (int i = 0; i < m_overlayCount; ++i)
    {
        SOverlayStroke& overlay = m_overlays[static_cast<size_t>(i)];
        if (perOverlayPeak && m_isNormalising && overlay.proxy)
        {
            // The overlay is read at the view range shifted by its offset: a view of 1000 to 5000
            // with an offset of 200 looks at 1200 to 5200.
            const float peak =
                overlay.proxy->GetPeak(m_view.m_viewStart + overlay.offset, m_view.m_viewEnd + overlay.offset);
            // A peak of 0.45 gives a scale of 2, which brings the overlay to 0.9. The test avoids
            // dividing by zero on silence.
            if (peak > 0.0f)
                scale = 0.9 / peak;
        }
        if (overlay.source)
            overlay.source->Prepare();
        // The index is -1 until the overlay has a trace; the plot's answer is kept so that the
        // next call updates the same trace.
        overlay.traceIndex = m_plot->UpdateOverlayTrace(overlay.traceIndex, overlay.source.get(), overlay.layer,
                                                        overlay.colourIndex, overlay.isEnvelope, scale, overlay.offset);
    }
}

void CPnlWaveGraph::SetScrollThumb()
{
    // The view may start before the stroke, but a scroll bar position cannot be negative.
    if (m_xManager && m_scrollBar && m_scrollBar->IsShown())
        m_scrollBar->SetThumbPosition(std::max(m_view.m_scrollPosition, 0));
}

void CPnlWaveGraph::ComputeView(bool withTraces)
{
    if (!m_plot)
        return;
    // The width comes first because ticks and mark columns are derived from it. The ticks then set
    // m_xTickStep, which UpdateScrollBar uses as its page size.
    m_view.m_plotWidth = m_plot->GetClientSize().x;
    m_view.ComputeView();
    ComputeXTicks();
    if (withTraces)
        ComputeTraces(true);
    UpdateOverlays();
    SetScrollThumb();
}

void CPnlWaveGraph::RecomputeView()
{
    ComputeView(true);
    // Has to follow ComputeView, as the thumb size is the new view range and the page is the new
    // tick step.
    UpdateScrollBar();
    if (m_xText)
        m_xText->Refresh(false);
}

void CPnlWaveGraph::RecomputeViewAndSlider()
{
    RecomputeView();
    // Setting a wxSlider's value from code sends no slider event, so this does not lead back into
    // OnXSlider.
    if (m_xManager && m_xSlider)
        m_xSlider->SetValue(std::clamp(CWaveView::XSliderOf(m_view.m_viewWidth), 0, 100));
}

// Takes the range as given instead of having ComputeView work it out. The preset number is left
// alone, so while it is 0 the next stroke or resize shows the whole stroke again.
void CPnlWaveGraph::ShowRange(int start, int end)
{
    if (m_isScrolling && m_xManager && m_scrollBar)
        m_scrollBar->Enable();
    m_view.ShowRange(start, end);
    SetViewWidth(end - start);
    if (m_plot)
        m_view.m_plotWidth = m_plot->GetClientSize().x;
    ComputeXTicks();
    ComputeTraces(false);
    UpdateOverlays();
    UpdateScrollBar();
    SetScrollThumb();
    if (m_xText)
        m_xText->Refresh(false);
}

void CPnlWaveGraph::ZoomIn(int factor, int centre)
{
    const CWaveView::SRange range = m_view.ZoomInRange(factor, centre);
    ShowRange(range.start, range.end);
}

void CPnlWaveGraph::ZoomOut(int factor)
{
    const CWaveView::SRange range = m_view.ZoomOutRange(factor);
    ShowRange(range.start, range.end);
}

void CPnlWaveGraph::SetYZoom(double range, bool moveSlider)
{
    m_view.m_yRange = range;
    if (m_yManager)
        for (wxToggleButton* button : m_yButtons)
            Check(button, false);
    // A preset number above 5 stands for a range that fits no button, and then none is checked.
    m_yPreset = CWaveView::YPresetOf(range, m_peakLevel);
    if (m_yManager && m_yPreset <= 5)
        Check(m_yButtons[static_cast<size_t>(m_yPreset - 1)], true);
    UpdateGeometry(true);
    if (m_yManager && m_yText)
        m_yText->Refresh(false);
    if (moveSlider && m_yManager && m_ySlider)
        m_ySlider->SetValue(std::clamp(CWaveView::YSliderOf(range), 0, 100));
}

void CPnlWaveGraph::SetYZoomPreset(int preset)
{
    if (preset >= 1 && preset <= 5)
        SetYZoom(CWaveView::PresetYRange(preset, m_peakLevel), true);
}

void CPnlWaveGraph::EnableScrolling()
{
    // With the whole stroke in view the bar stays disabled; the flag below lets a later preset or
    // ShowRange enable it.
    if (m_xPreset != 0 && m_xManager && m_scrollBar)
        m_scrollBar->Enable();
    m_isScrolling = true;
}

void CPnlWaveGraph::DisableScrolling()
{
    if (m_xManager && m_scrollBar)
        m_scrollBar->Disable();
    m_isScrolling = false;
}

void CPnlWaveGraph::EnableAllButton()
{
    if (m_xManager)
        EnableWindow(m_xButtons[0], true);
    m_isAllEnabled = true;
}

void CPnlWaveGraph::DisableAllButton()
{
    if (m_xManager)
        EnableWindow(m_xButtons[0], false);
    m_isAllEnabled = false;
}

void CPnlWaveGraph::EnableXAxisControls(bool enable)
{
    if (!m_xManager)
        return;
    EnableWindow(m_scrollBar, enable && m_isScrolling && m_xPreset != 0);
    EnableWindow(m_xSlider, enable);
    // Enabling does not check them again; that happens at the next SetViewWidth.
    if (!enable)
        for (wxToggleButton* button : m_xButtons)
            Check(button, false);
    EnableWindow(m_xButtons[0], enable && m_isAllEnabled);
    for (int preset = 1; preset < CWaveView::XPresetCount; ++preset)
        EnableWindow(m_xButtons[static_cast<size_t>(preset)], enable);
}

void CPnlWaveGraph::EnableYAxisControls(bool enable)
{
    if (!m_yManager)
        return;
    EnableWindow(m_ySlider, enable);
    for (wxToggleButton* button : m_yButtons)
    {
        if (!enable)
            Check(button, false);
        EnableWindow(button, enable);
    }
}

void CPnlWaveGraph::ShowYAxisText(bool show)
{
    if (m_yText)
        m_yText->Show(show);
}

// ---- Marks ----

void CPnlWaveGraph::SetLoop(int loopStart, int loopEnd)
{
    m_marks.loopStart = loopStart;
    m_marks.loopEnd = loopEnd;
}

void CPnlWaveGraph::ShowCursorAt(int position)
{
    m_marks.isCursorShown = true;
    // The anchor follows the cursor, so zooming keeps to it. The saved anchor is untouched and
    // HideCursor brings it back.
    m_marks.cursor = m_view.m_anchor = position;
    if (!m_plot || !m_view.IsInside(position))
        return;
    const int column = PositionToX(position);
    m_plot->SetMarker(CWaveView::MarkerCursor, column);
    const int width = m_plot->GetClientSize().x;
    // Records where the cursor stands in the plot: column 200 of 800 gives 0.25. A plot without a
    // width keeps the former fraction.
    if (width > 0)
        m_view.m_anchorFraction = static_cast<double>(column) / width;
    m_plot->Refresh(false);
}

void CPnlWaveGraph::MoveCursor(int position)
{
    if (!m_marks.isCursorShown)
        return;
    m_marks.cursor = m_view.m_anchor = position;
    if (m_plot && m_view.IsInside(position))
    {
        m_plot->SetMarker(CWaveView::MarkerCursor, PositionToX(position));
        m_plot->Refresh(false);
    }
}

void CPnlWaveGraph::HideCursor()
{
    if (!m_marks.isCursorShown)
        return;
    m_view.m_anchor = m_view.m_savedAnchor;
    m_view.m_anchorFraction = m_view.m_savedAnchorFraction;
    m_marks.isCursorShown = false;
    if (m_plot)
        m_plot->Refresh(false);
}

void CPnlWaveGraph::SetSelection(int start, int end)
{
    m_marks.selectionStart = start;
    m_marks.selectionEnd = end;
}

void CPnlWaveGraph::AddRegion(int start, int end, wxIntPtr userData, const wxBrush& brush, const wxPen& pen)
{
    m_regions.push_back({userData, start, end, brush, pen});
    UpdateOverlays();
}

bool CPnlWaveGraph::RemoveRegion(wxIntPtr userData)
{
    // Only the first region with this value is removed, so userData should be unique. FindRegionAt
    // returns -1 for no region, which makes -1 unusable as a value.
    const auto found =
        std::find_if(m_regions.begin(), m_regions.end(), [&](const SRegion& r) { return r.userData == userData; });
    if (found == m_regions.end())
        return false;
    m_regions.erase(found);
    UpdateOverlays();
    if (m_plot)
        m_plot->Refresh(false);
    return true;
}

void CPnlWaveGraph::ClearRegions()
{
    if (m_plot)
        m_plot->ClearRegions();
    m_regions.clear();
    // The selection is emptied along with the regions.
    m_marks.selectionStart = m_marks.selectionEnd = 0;
}

wxIntPtr CPnlWaveGraph::FindRegionAt(int position) const
{
    // Both ends count as inside, and where regions overlap the one added first is returned.
    for (const SRegion& region : m_regions)
        if (region.start <= position && position <= region.end)
            return region.userData;
    return -1;
}

void CPnlWaveGraph::ShowRegion(wxIntPtr userData)
{
    for (const SRegion& region : m_regions)
        if (region.userData == userData)
        {
            ShowRange(region.start, region.end);
            return;
        }
}

void CPnlWaveGraph::ClearMarkers()
{
    if (m_plot)
        m_plot->ClearMarkers();
}

// Rebuilds the plot's marks from the stored positions, so it must run after a change of the view
// or of the marks. It asks for no repaint itself.
void CPnlWaveGraph::UpdateOverlays()
{
    if (!m_plot)
        return;
    m_plot->ClearMarkers();
    m_marks.regions.clear();
    // Copied in the order of m_regions, because the index in the computed columns is used below to
    // find each region's brush and pen.
    for (const SRegion& region : m_regions)
        m_marks.regions.push_back({region.start, region.end});
    const CWaveView::SOverlays overlays = m_view.ComputeOverlays(m_marks);
    for (const CWaveView::SMarker& marker : overlays.markers)
        m_plot->AddMarker(marker.kind, marker.column);
    for (const CWaveView::SLoopColumns& loop : overlays.loops)
        m_plot->AddLoop(loop.loopStart, loop.loopEnd, loop.xfadeStart, loop.xfadeEnd);
    for (const CWaveView::SRegionColumns& region : overlays.regions)
    {
        const SRegion& source = m_regions[static_cast<size_t>(region.index)];
        m_plot->AddRegion(region.column1, region.column2, source.brush, source.pen);
    }
    if (overlays.hasSelection)
        m_plot->SetSelectionX(overlays.selection1, overlays.selection2);
}

void CPnlWaveGraph::ShowXGrid(bool show)
{
    if (m_plot)
        m_plot->ShowXGrid(show);
}

void CPnlWaveGraph::ShowYGrid(bool show)
{
    if (m_plot)
        m_plot->ShowYGrid(show);
}

void CPnlWaveGraph::EnableHoverLine(bool enable)
{
    if (m_plot)
        m_plot->EnableHoverLine(enable);
}

void CPnlWaveGraph::EnableSelection(bool enable)
{
    if (m_plot)
        m_plot->EnableSelection(enable);
}

void CPnlWaveGraph::ShowMarkers(bool show)
{
    if (m_plot)
        m_plot->ShowMarkers(show);
}

void CPnlWaveGraph::SetLoopHighlight()
{
    if (m_plot)
        m_plot->SetLoopHighlight(true);
}

void CPnlWaveGraph::ClearLoopHighlight()
{
    if (m_plot)
        m_plot->SetLoopHighlight(false);
}

// ---- Play cursor ----

void CPnlWaveGraph::ShowPlayCursor(bool show)
{
    m_isPlayCursorShown = show;
    if (m_plot)
        m_plot->ShowPlayCursor(show);
}

void CPnlWaveGraph::SetPlayPosition(double filePosition, bool playing)
{
    if (!m_proxy || !m_isPlayCursorShown || !m_plot)
        return;
    const int position = m_proxy->ToPosition(filePosition);
    // Column -1 stands for no cursor, used when playback has stopped or has left the visible
    // range.
    const int column = playing && m_view.IsInside(position) ? PositionToX(position) : -1;
    m_plot->SetPlayCursorX(column);
}

// ---- Ticks, scroll bar, geometry ----

CWaveView::SXTicks CPnlWaveGraph::ComputeXTicks()
{
    CWaveView::SXTicks ticks = m_view.ComputeXTicks();
    m_xTickStep = ticks.step;
    if (m_plot)
    {
        m_plot->ClearXGrid();
        for (const CWaveView::STick& tick : ticks.ticks)
            m_plot->AddXGridLine(tick.pixel);
    }
    return ticks;
}

CWaveView::SYTicks CPnlWaveGraph::ComputeYTicks()
{
    // Without a plot the lane height last stored is used, so the label panel still gets ticks.
    CWaveView::SYTicks ticks = m_view.ComputeYTicks(m_plot ? m_plot->GetLaneHeight() : m_laneHeight);
    if (m_plot)
    {
        m_plot->ClearYGrid();
        for (const CWaveView::STick& tick : ticks.ticks)
            m_plot->AddYGridLine(tick.pixel);
    }
    return ticks;
}

void CPnlWaveGraph::UpdateScrollBar()
{
    // The range is a view longer than the stroke, so the thumb can travel the whole stroke: a
    // length of 100000 and a view of 20000 give a range of 120000 and a last position of 100000.
    // Keeping it at 0 or above also keeps the clamp below valid, as its upper bound may not be
    // less than its lower.
    m_scrollRange = std::max(m_view.m_viewWidth + m_view.m_strokeLength, 0);
    m_scrollThumb = std::clamp(m_view.m_viewEnd - m_view.m_viewStart, 0, m_scrollRange);
    m_scrollPage = static_cast<int>(m_xTickStep);
    if (m_xManager && m_scrollBar && m_scrollBar->IsShown())
        m_scrollBar->SetScrollbar(std::max(m_view.m_scrollPosition, 0), m_scrollThumb, m_scrollRange, m_scrollPage,
                                  true);
}

void CPnlWaveGraph::UpdateGeometry(bool withTraces)
{
    if (m_plot)
    {
        m_laneHeight = m_plot->GetLaneHeight();
        m_laneGap = m_plot->GetLaneGap();
    }
    // The amplitude labels are a separate panel and need the plot's top to line up with its lanes.
    if (m_yText)
        m_yText->SetPlotTop(m_plot ? m_plot->GetPosition().y : 0);
    if (withTraces)
        ComputeTraces(false);
}

// ---- Events ----

void CPnlWaveGraph::OnSize(wxSizeEvent& event)
{
    if (m_plot && m_proxy && !m_hasNoStroke)
    {
        // Restarting the timer on each size event means the stroke is computed once, 100 ms after
        // the last one, and not at every step of a drag.
        m_refreshTimer.Stop();
        m_refreshTimer.StartOnce(ResizeSettleMs);
    }
    // Lets wx go on with its own size handling, which lays out the child controls.
    event.Skip();
}

void CPnlWaveGraph::OnTimer(wxTimerEvent&)
{
    if (m_plot && m_proxy && !m_hasNoStroke)
    {
        SetStroke(m_proxy.get());
        return;
    }
    // Reached when there is no stroke to draw, for instance when it was cleared while the timer
    // was running; only the geometry and the view are updated.
    UpdateGeometry(false);
    ComputeView(false);
}

void CPnlWaveGraph::OnPlotEvent(wxPnlWavePlotEvent& plotEvent)
{
    auto* event = new wxPnlWaveGraphEvent(wxEVT_PNL_WAVEGRAPH);
    event->SetEventObject(this);
    event->m_graphId = m_graphId;
    // XToPosition also fills the event's fraction through its second argument.
    event->m_position = m_view.XToPosition(plotEvent.m_x, event->m_fraction);
    event->m_kind = plotEvent.m_kind;
    // The queue takes ownership of the event, so it must not be deleted here. Handlers run later,
    // after the plot has finished its own event.
    wxQueueEvent(this, event);
}

void CPnlWaveGraph::ScrollTo(int position)
{
    // Dragging and then releasing the thumb can report the same position twice; the repeat is not
    // drawn again.
    if (position == m_lastScroll)
        return;
    m_lastScroll = position;
    // Puts the anchor at its fraction of the view that starts at the scroll position: a width of
    // 20000, a fraction of 0.5 and position 30000 give 40000.
    m_view.m_anchor = static_cast<int>(m_view.m_viewWidth * m_view.m_anchorFraction + position);
    ComputeView(true);
    if (m_xText)
        m_xText->Refresh(false);
}

void CPnlWaveGraph::OnScroll(wxScrollEvent& event)
{
    ScrollTo(event.GetPosition());
}

void CPnlWaveGraph::OnScrollLine(wxScrollEvent& event)
{
    ScrollTo(m_view.ScrollLinePosition(event.GetPosition()));
}

void CPnlWaveGraph::OnXSlider(wxCommandEvent& event)
{
    const int value = event.GetInt();
    if (value == m_lastXSlider)
        return;
    m_lastXSlider = value;
    SetViewWidth(CWaveView::XSliderWidth(value));
    RecomputeViewAndSlider();
}

void CPnlWaveGraph::OnYSlider(wxCommandEvent& event)
{
    const int value = event.GetInt();
    if (value == m_lastYSlider)
        return;
    m_lastYSlider = value;
    // The slider is already where the user put it, so it is not moved back from the computed
    // range.
    SetYZoom(CWaveView::YSliderRange(value), false);
}

void CPnlWaveGraph::OnXZoomButton(int preset)
{
    if (preset == 0)
    {
        m_xPreset = 0;
        SetViewWidth(m_view.m_strokeLength);
        if (m_xManager && m_scrollBar)
            m_scrollBar->Disable();
        // Showing the whole stroke also drops the cursor's hold on the anchor, as HideCursor does,
        // so later zooming starts from the saved place.
        m_view.m_anchor = m_view.m_savedAnchor;
        m_view.m_anchorFraction = m_view.m_savedAnchorFraction;
        if (m_marks.isCursorShown)
        {
            m_marks.isCursorShown = false;
            if (m_plot)
                m_plot->Refresh(false);
        }
    }
    else
    {
        m_xPreset = preset;
        if (m_isScrolling && m_xManager && m_scrollBar)
            m_scrollBar->Enable();
        SetViewWidth(CWaveView::PresetWidth(preset, m_view.m_rate, m_view.m_strokeLength));
    }
    RecomputeViewAndSlider();
}

void CPnlWaveGraph::OnYZoomButton(int preset)
{
    SetYZoomPreset(preset);
}
