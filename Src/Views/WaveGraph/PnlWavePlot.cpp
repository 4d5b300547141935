/*
 * Paints the waveform lanes from stored points and turns mouse actions into queued plot events.
 * ComputeMainTrace sets the view: it brings lane count, buffers and lane height up to date, then
 * fills the main trace. UpdateOverlayTrace copies the range of that view, so it has to run
 * afterwards. Size and channel changes raise a height and a width flag, which UpdateLaneGeometry
 * and ComputeMainTrace later clear. Paint draws lane by lane, while OnMouse moves the selection
 * columns that PaintSelection reads. The play column may be set from another thread and is
 * therefore atomic.
 */
#include "Views/WaveGraph/PnlWavePlot.h"

#include <wx/dcbuffer.h>
#include <wx/thread.h>

#include <algorithm>
#include <cmath>

wxDEFINE_EVENT(wxEVT_PNL_WAVEPLOT, wxPnlWavePlotEvent);
wxIMPLEMENT_DYNAMIC_CLASS(CPnlWavePlot, CPnlCustomBase);

namespace
{
const wxColour NoSamples(230, 230, 230);
const wxColour LoopBand(189, 192, 219);
const wxColour LoopBandHighlight(126, 135, 220);
const wxColour EndXfade(227, 228, 235);
const wxColour EndXfadeHighlight(153, 158, 207);
const wxColour StartXfade(239, 240, 247);
const wxColour SelectionPen(76, 75, 170);
const wxColour SelectionBrush(96, 115, 190);
const wxColour Grid(210, 210, 210);
const wxColour Frame(90, 90, 90);
const wxColour SkipAttack(0, 140, 0);
// The position in this table is a trace's colourIndex; ComputeMainTrace uses 0, so the main trace
// takes the first colour.
const wxColour TraceColours[] = {wxColour(230, 0, 0), wxColour(65, 65, 65), wxColour(3, 213, 3)};

// An index outside 0 to 2 falls back to the first colour, so such a trace is still drawn.
wxColour TraceColour(int index)
{
    return index >= 0 && index < 3 ? TraceColours[index] : TraceColours[0];
}

// What "destination AND NOT source" leaves of a colour drawn over another; cairo has no such
// logical function, so the colour is computed and drawn plainly.
wxColour AndNot(const wxColour& destination, const wxColour& source)
{
    // The complement is an int with its high bits set, but the AND with a destination of 0 to 255
    // keeps the result in range. Pure red (255, 0, 0) over SelectionBrush (96, 115, 190) gives (0,
    // 115, 190).
    return wxColour(destination.Red() & ~source.Red(), destination.Green() & ~source.Green(),
                    destination.Blue() & ~source.Blue());
}
} // namespace

bool CPnlWavePlot::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    if (!wxPanel::Create(parent, id, pos, size, style, "panel"))
        return false;
    // The auto-buffered DC in OnPaint requires this style. Together with the empty erase handler
    // below it stops the background from being wiped before a paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CPnlWavePlot::OnPaint, this);
    Bind(wxEVT_SIZE, &CPnlWavePlot::OnSize, this);
    for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_RIGHT_DOWN,
                             wxEVT_RIGHT_UP, wxEVT_MOTION, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DCLICK,
                             wxEVT_LEAVE_WINDOW, wxEVT_ENTER_WINDOW, wxEVT_MOUSEWHEEL})
        Bind(type, &CPnlWavePlot::OnMouse, this);
    // The system can take the capture away without a button release, so the drag has to end here
    // as well. wxWidgets also expects a window that captures the mouse to handle this event.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_isDragging = false; });
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    UpdateLaneGeometry();
    return true;
}

// The steps depend on each other: the lane count sizes the buffers, the buffer width gives the
// number of columns, and Compute scales its rows by the lane height.
void CPnlWavePlot::ComputeMainTrace(IWaveSource& source, const CWaveSummary* summary, int start, int end, double scale)
{
    const int channels = source.GetChannelCount();
    // A count of 0 or above MaxLanes leaves the lanes as they are.
    if (channels <= MaxLanes && channels > 0 && channels != m_laneCount)
    {
        m_laneCount = channels;
        m_isHeightChanged = m_isWidthChanged = true;
        Refresh(false);
    }
    if (m_isWidthChanged)
    {
        // This empties the overlays too, so they show nothing until UpdateOverlayTrace fills them
        // again.
        AllocateTraces();
        m_isWidthChanged = false;
    }
    if (m_isHeightChanged)
        UpdateLaneGeometry();
    m_hasNoData = false;
    m_mainTrace.start = start;
    m_mainTrace.end = end;
    m_mainTrace.colourIndex = 0;
    // Needs the buffers allocated above. With 800 columns and a range of 8000 samples this is
    // 10.0; PaintLane and SnapX use the value later.
    m_samplesPerColumn = CTraceBuilder::SamplesPerColumn(m_mainTrace, start, end);
    CTraceBuilder::Compute(m_mainTrace, source, summary, start, end, scale, m_laneHeight);
    Refresh(false);
}

// Returns the index of the trace it filled, which stays valid until ClearTraces. A new overlay
// takes its width from the main trace, so without an allocated main trace it has no points.
int CPnlWavePlot::UpdateOverlayTrace(int index, IWaveSource* source, int layer, int colourIndex, bool isEnvelope,
                                     double scale, int offset)
{
    if (!source || source->GetChannelCount() <= 0)
        return -1;
    if (index < -1 || index >= static_cast<int>(m_overlays.size()))
        return -1;
    if (index == -1)
    {
        auto trace = std::make_unique<SPlotTrace>();
        trace->Allocate(m_laneCount, m_mainTrace.pointsPerLane);
        m_overlays.push_back(std::move(trace));
        index = static_cast<int>(m_overlays.size()) - 1;
    }
    SPlotTrace& trace = *m_overlays[static_cast<size_t>(index)];
    trace.start = m_mainTrace.start;
    trace.end = m_mainTrace.end;
    trace.offset = offset;
    trace.colourIndex = colourIndex;
    trace.isEnvelope = isEnvelope;
    trace.layer = layer;
    m_hasNoData = false;
    // The offset shifts which samples are read, not where they are drawn. With a main range of 0
    // to 1000 and an offset of 100, samples 100 to 1100 are read and sample 100 lands in column 0.
    CTraceBuilder::Compute(trace, *source, nullptr, trace.start + offset, trace.end + offset, scale, m_laneHeight);
    Refresh(false);
    return index;
}

void CPnlWavePlot::AllocateTraces()
{
    // Two points per column, enough for the lowest and highest sample of a column or for the two
    // halves of an envelope.
    const int perLane = 2 * std::max(m_clientWidth, 0);
    m_mainTrace.Allocate(m_laneCount, perLane);
    for (auto& trace : m_overlays)
        trace->Allocate(m_laneCount, perLane);
}

void CPnlWavePlot::ClearTraces()
{
    m_overlays.clear();
    m_mainTrace.Allocate(0, 0);
    // The main trace now has no buffer; the flag makes the next ComputeMainTrace allocate one even
    // if the window keeps its size.
    m_isWidthChanged = true;
}

void CPnlWavePlot::SetMarker(int kind, int column)
{
    for (SMarkerEntry& marker : m_markers)
        if (marker.kind == kind)
        {
            marker.column = column;
            return;
        }
    m_markers.push_back({kind, column});
}

void CPnlWavePlot::AddLoop(int loopStart, int loopEnd, int xfadeStart, int xfadeEnd)
{
    m_loops.push_back({loopStart, loopEnd, xfadeStart, xfadeEnd});
}

void CPnlWavePlot::AddRegion(int column1, int column2, const wxBrush& brush, const wxPen& pen)
{
    m_regions.push_back({column1, column2, brush, pen});
}

// A drag in progress keeps its selection, so the graph can rebuild its regions while the user is
// still pulling. Otherwise both columns become -1, which PaintSelection takes as no selection.
void CPnlWavePlot::ClearRegions()
{
    m_regions.clear();
    if (!m_isDragging)
        m_selection1 = m_selection2 = -1;
}

void CPnlWavePlot::ClearMarkers()
{
    m_markers.clear();
    m_loops.clear();
    ClearRegions();
}

void CPnlWavePlot::SetSelectionX(int startColumn, int endColumn)
{
    m_selection1 = startColumn;
    m_selection2 = endColumn;
    // With this set, the selection is painted even when EnableSelection is off.
    m_hasSelection = true;
}

void CPnlWavePlot::SetChannelCount(int count)
{
    if (count > MaxLanes || count <= 0 || count == m_laneCount)
        return;
    m_laneCount = count;
    // The height flag is used up by the next call, but the width flag stays set until
    // ComputeMainTrace reallocates. Until then PaintTrace skips lanes that a trace does not have.
    m_isHeightChanged = m_isWidthChanged = true;
    UpdateLaneGeometry();
    Refresh(false);
}

void CPnlWavePlot::ShowPlayCursor(bool show)
{
    // Hiding has to wipe the drawn line at once; when showing, the line appears with the next
    // repaint, such as one SetPlayCursorX asks for.
    if (m_isPlayCursorShown && !show)
        Refresh(false);
    m_isPlayCursorShown = show;
}

void CPnlWavePlot::RefreshColumn(int column)
{
    if (column >= 0)
        RefreshRect(wxRect(column, 0, 1, std::max(m_clientHeight, 1)), false);
}

void CPnlWavePlot::SetPlayCursorX(int column)
{
    // Relaxed order is enough because the column is a value of its own and no other data is handed
    // over with it.
    const int old = m_playColumn.exchange(column, std::memory_order_relaxed);
    if (old == column)
        return;
    if (!wxThread::IsMain())
    {
        // Windows are the GUI thread's: the repaint is asked for there.
        CallAfter(
            [this, old, column]
            {
                // The painted column is read here, on the GUI thread, which is the one that writes
                // it. It can lag behind old: if column 10 was painted and the cursor moved to 11
                // and then 12 before a repaint, the line to wipe is still at 10.
                RefreshColumn(m_paintedPlayColumn);
                RefreshColumn(old);
                RefreshColumn(column);
            });
        return;
    }
    RefreshColumn(m_paintedPlayColumn);
    RefreshColumn(column);
}

// Compares the client size with the last one seen and raises the flags. The width flag is left for
// ComputeMainTrace, since new buffers are of no use before the points are computed again.
void CPnlWavePlot::UpdateLaneGeometry()
{
    const wxSize size = GetClientSize();
    if (size.y != m_clientHeight)
        m_isHeightChanged = true;
    if (size.x != m_clientWidth)
        m_isWidthChanged = true;
    m_clientHeight = size.y;
    m_clientWidth = size.x;
    if (m_isHeightChanged)
    {
        const int lanes = std::max(m_laneCount, 1);
        // The gaps between lanes are taken off first: a height of 310 with two lanes and a gap of
        // 10 gives 150 each. In a very low window the lanes keep MinLaneHeight and may run past
        // the bottom, where Paint stops.
        m_laneHeight = std::max((m_clientHeight - (lanes - 1) * m_laneGap) / lanes, MinLaneHeight);
        m_isHeightChanged = false;
    }
}

void CPnlWavePlot::OnSize(wxSizeEvent& event)
{
    UpdateLaneGeometry();
    Refresh(true);
    event.Skip();
}

void CPnlWavePlot::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    Paint(dc, size.x, size.y);
}

void CPnlWavePlot::Paint(wxDC& dc, int width, int height)
{
    // Read once per paint, so that every lane draws the cursor in the same column even if another
    // thread moves it meanwhile. The copy tells SetPlayCursorX which column to wipe.
    const int paintedPlayColumn = m_playColumn.load(std::memory_order_relaxed);
    m_paintedPlayColumn = paintedPlayColumn;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(*wxWHITE));
    dc.DrawRectangle(-1, -1, width + 2, height + 2);
    for (int lane = 0; lane < m_laneCount; ++lane)
    {
        const int top = lane * (m_laneHeight + m_laneGap);
        if (top >= height)
            break;
        // From here on the lane is drawn in its own coordinates with row 0 at its top, which lets
        // the helpers ignore the lane's place in the window.
        dc.SetDeviceOrigin(0, top);
        dc.SetClippingRegion(0, 0, width, m_laneHeight);
        PaintLane(dc, width, paintedPlayColumn);
        for (const auto& trace : m_overlays)
            if (trace->layer == 0)
                PaintTrace(dc, *trace, lane);
        if (m_mainTrace.HasPoints())
            PaintTrace(dc, m_mainTrace, lane);
        for (const auto& trace : m_overlays)
            if (trace->layer == 1)
                PaintTrace(dc, *trace, lane);
        dc.SetPen(wxPen(Frame));
        dc.DrawLine(0, 0, width - 1, 0);
        dc.DrawLine(0, m_laneHeight - 1, width - 1, m_laneHeight - 1);
        dc.DrawLine(0, 0, 0, m_laneHeight - 1);
        // DrawLine leaves out its end point, so this edge runs one row further to close the bottom
        // right corner.
        dc.DrawLine(width - 1, 0, width - 1, m_laneHeight);
        PaintMarkers(dc, paintedPlayColumn);
        // Clipping regions intersect, so without this the next lane would be clipped to nothing.
        dc.DestroyClippingRegion();
    }
    dc.SetDeviceOrigin(0, 0);
}

void CPnlWavePlot::PaintLane(wxDC& dc, int width, int)
{
    const int h = m_laneHeight;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(255, 255, 255)));
    dc.DrawRectangle(-1, -1, width + 2, h + 2);
    if (m_mainTrace.HasPoints() && !m_hasNoData)
    {
        dc.SetPen(wxPen(NoSamples));
        dc.SetBrush(wxBrush(NoSamples));
        const int used = m_mainTrace.used;
        if (used == 0)
            dc.DrawRectangle(1, 1, width - 1, h - 2);
        else
        {
            // Half the width of a sample in columns, by which the grey area keeps away from the
            // outermost samples. At 0.1 samples per column it is 5; from 1 sample per column
            // upwards it is 0.
            const int halfSample = m_samplesPerColumn > 0 ? static_cast<int>(0.5 / m_samplesPerColumn) : 0;
            // Lane 0 stands for all lanes here, since used is shared by them.
            const int first = m_mainTrace.Lane(0)[0].x;
            const int last = m_mainTrace.Lane(0)[used - 1].x;
            if (first > 1)
                dc.DrawRectangle(1, 1, first - halfSample, h - 2);
            if (last < width - 1)
                dc.DrawRectangle(last + halfSample, 1, width - last - 1, h - 2);
        }
    }
    if (m_mainTrace.HasPoints() && m_areMarkersShown)
        for (const SLoopEntry& loop : m_loops)
        {
            const wxColour& band = m_isLoopHighlighted ? LoopBandHighlight : LoopBand;
            dc.SetPen(wxPen(band));
            dc.SetBrush(wxBrush(band));
            // At least 2 columns wide, so a loop whose ends fall into one column stays visible.
            dc.DrawRectangle(loop.loopStart, 0, std::max(loop.loopEnd - loop.loopStart, 2), h);
            dc.SetBrush(wxBrush(m_isLoopHighlighted ? EndXfadeHighlight : EndXfade));
            // Drawn after the band because it covers the band's tail. A loop of 100 to 300 with
            // xfadeStart 80 and xfadeEnd 280 shows the end fade in 280 to 300 and the start fade
            // in 80 to 100, ahead of the band.
            dc.DrawRectangle(loop.xfadeEnd, 0, loop.loopEnd - loop.xfadeEnd, h);
            dc.SetBrush(wxBrush(StartXfade));
            dc.DrawRectangle(loop.xfadeStart, 0, loop.loopStart - loop.xfadeStart, h);
        }
    if (m_mainTrace.HasPoints())
        for (const SRegionEntry& region : m_regions)
        {
            dc.SetPen(region.pen);
            dc.SetBrush(region.brush);
            // The two columns of a region may come in either order.
            const int lo = std::min(region.column1, region.column2);
            dc.DrawRectangle(lo, 0, std::max(region.column1, region.column2) - lo, h);
        }
    PaintSelection(dc);
    dc.SetPen(wxPen(Grid));
    if (m_isXGridShown)
        for (int column : m_xGrid)
            dc.DrawLine(column, 0, column, h);
    if (m_isYGridShown)
        for (int row : m_yGrid)
            dc.DrawLine(0, row, width, row);
}

void CPnlWavePlot::PaintSelection(wxDC& dc)
{
    // A negative column means no selection, and equal columns are a click without a drag; both
    // paint nothing.
    if (!(m_hasSelection || m_isSelectionOn) || m_selection1 < 0 || m_selection2 < 0 || m_selection1 == m_selection2)
        return;
    const int lo = std::min(m_selection1, m_selection2);
    const int hi = std::max(m_selection1, m_selection2);
    const int h = m_laneHeight;
    dc.SetPen(wxPen(SelectionPen));
    dc.SetBrush(wxBrush(SelectionBrush));
    dc.DrawRectangle(lo, 0, hi - lo, h);
    // Where a region lies under the selection, the selection shows darkened by the region's colour.
    for (const SRegionEntry& region : m_regions)
    {
        const int c1 = std::min(region.column1, region.column2);
        const int c2 = std::max(region.column1, region.column2);
        const int from = std::max(lo, c1);
        const int to = std::min(hi, c2);
        if (from > to)
            continue;
        dc.SetPen(wxPen(AndNot(SelectionBrush, region.pen.GetColour())));
        dc.SetBrush(wxBrush(AndNot(SelectionBrush, region.brush.GetColour())));
        dc.DrawRectangle(from, 0, to - from, h);
    }
}

void CPnlWavePlot::PaintTrace(wxDC& dc, const SPlotTrace& trace, int lane)
{
    if (m_hasNoData || !trace.HasPoints() || lane >= trace.laneCount || trace.used <= 0)
        return;
    dc.SetPen(wxPen(TraceColour(trace.colourIndex)));
    const int middle = m_laneHeight / 2;
    // The points go to wxWidgets without a copy, so SPoint must keep the size and the x, y order
    // of wxPoint.
    static_assert(sizeof(SPlotTrace::SPoint) == sizeof(wxPoint));
    const auto* points = reinterpret_cast<const wxPoint*>(trace.Lane(lane));
    if (!trace.isEnvelope)
    {
        if (trace.used > 1)
            dc.DrawLines(trace.used, points, 0, middle);
        return;
    }
    const int half = trace.used / 2;
    if (half > 1)
    {
        dc.DrawLines(half, points, 0, middle);
        // The highs start at the middle of the lane's buffer, where ComputeEnvelope puts them, and
        // not right after the last low.
        dc.DrawLines(half, points + trace.pointsPerLane / 2, 0, middle);
    }
}

void CPnlWavePlot::PaintMarkers(wxDC& dc, int paintedPlayColumn)
{
    // This also hides the hover line and the play cursor, which are drawn further down.
    if (!m_areMarkersShown || m_hasNoData)
        return;
    const int h = m_laneHeight;
    const wxPoint left[] = {{0, 0}, {-10, 5}, {0, 10}};
    const wxPoint right[] = {{0, 0}, {10, 5}, {0, 10}};
    for (const SMarkerEntry& marker : m_markers)
    {
        const int x = marker.column;
        if (marker.kind == 0)
        {
            // The cursor is the inverse of the white lane: black.
            dc.SetPen(*wxBLACK_PEN);
            dc.DrawLine(x, 0, x, h);
            continue;
        }
        if (marker.kind < 2 || marker.kind > 5)
            continue;
        const wxColour& colour = marker.kind == 3 ? SkipAttack : Frame;
        dc.SetPen(wxPen(colour));
        dc.SetBrush(wxBrush(colour));
        // Kinds 2 and 3 point left, 4 and 5 point right, and 3 has a colour of its own; kind 1 and
        // those above 5 were skipped above.
        const wxPoint* triangle = marker.kind <= 3 ? left : right;
        dc.DrawPolygon(3, triangle, x, 0);
        dc.DrawPolygon(3, triangle, x, h - 10);
        dc.DrawLine(x, 0, x, h);
    }
    if (m_isHoverLineOn && m_isMouseInside)
    {
        dc.SetPen(wxPen(Grid));
        dc.DrawLine(m_hoverColumn, 0, m_hoverColumn, h);
    }
    if (m_isPlayCursorShown && paintedPlayColumn >= 0)
    {
        dc.SetPen(wxPen(Frame));
        dc.DrawLine(paintedPlayColumn, 0, paintedPlayColumn, h);
    }
}

int CPnlWavePlot::SnapX(int x) const
{
    // With one or more samples per column there is nothing to snap to, and 0 means an empty view
    // that would divide by zero below.
    if (m_samplesPerColumn >= 1.0 || m_samplesPerColumn <= 0.0)
        return x;
    // Rounds to the nearest sample and goes back to its column. At 0.25 samples per column, x = 5
    // gives sample 1 and column 4, while x = 6 gives sample 2 and column 8.
    return static_cast<int>(std::trunc(std::trunc(m_samplesPerColumn * x + 0.5) / m_samplesPerColumn));
}

void CPnlWavePlot::Post(int kind, int x, int y)
{
    auto* event = new wxPnlWavePlotEvent(wxEVT_PNL_WAVEPLOT, kind, x, y);
    event->SetEventObject(this);
    // The queue takes ownership of the event and delivers it after the mouse handler has returned,
    // so it must come from the heap.
    wxQueueEvent(this, event);
}

// Starts with an empty selection at the clamped column. The capture keeps motion and the button
// release coming when the pointer leaves the plot.
void CPnlWavePlot::BeginDrag(int x, int y)
{
    if (!HasCapture())
        CaptureMouse();
    const int c = std::clamp(x, 0, std::max(m_clientWidth, 0));
    m_selection1 = m_selection2 = c;
    m_isDragging = true;
    Refresh(false);
    Post(wxPnlWavePlotEvent::LeftDown, c, y);
}

void CPnlWavePlot::OnMouse(wxMouseEvent& event)
{
    if (m_hasNoData)
        return;
    const int x = event.GetX();
    const int y = event.GetY();
    const int width = std::max(m_clientWidth, 0);
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_LEFT_DOWN)
        BeginDrag(x, y);
    else if (type == wxEVT_LEFT_UP)
    {
        m_isDragging = false;
        // The capture may already be lost, and releasing one that is not held trips a wxWidgets
        // assertion.
        if (HasCapture())
            ReleaseMouse();
        const int c = std::clamp(SnapX(x), 0, width);
        m_selection2 = c;
        Post(wxPnlWavePlotEvent::LeftUp, c, y);
    }
    else if (type == wxEVT_RIGHT_DOWN)
        Post(wxPnlWavePlotEvent::RightDown, x, y);
    else if (type == wxEVT_RIGHT_UP)
        Post(wxPnlWavePlotEvent::RightUp, x, y);
    else if (type == wxEVT_LEFT_DCLICK)
        Post(wxPnlWavePlotEvent::LeftDouble, x, y);
    else if (type == wxEVT_MOTION)
    {
        const bool isButtonDown = event.ButtonIsDown(wxMOUSE_BTN_ANY);
        // Without a button the motion matters for the hover line, with one for the selection;
        // other motion causes no repaint.
        if ((!isButtonDown && m_isHoverLineOn) || (isButtonDown && m_isSelectionOn))
        {
            m_hoverColumn = SnapX(x);
            if (m_isDragging)
                m_selection2 = std::clamp(m_hoverColumn, 0, width);
            Refresh(false);
        }
    }
    else if (type == wxEVT_LEAVE_WINDOW)
        m_isMouseInside = false;
    else if (type == wxEVT_ENTER_WINDOW)
    {
        m_isMouseInside = true;
        // The button went down outside the plot, so no LeftDown arrived; entering with it held
        // starts the drag at the point of entry.
        if (!m_isDragging && event.LeftIsDown())
            BeginDrag(x, y);
    }
}
