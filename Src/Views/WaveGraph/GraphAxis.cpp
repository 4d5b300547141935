/*
 * Draws the tick labels along the time and level axes of the wave graph and loads the two panels
 * that manage those axes. The label panels keep no ticks: each paint asks the graph for them
 * afresh, and without a graph the panel is only cleared. Painting goes through a Paint method that
 * takes a DC and a size and returns how many ticks were labelled, so it does not depend on a paint
 * event.
 */
#include "Views/WaveGraph/GraphAxis.h"

#include "Views/WaveGraph/PnlWaveGraph.h"
#include "Views/WaveGraph/PnlWavePlot.h"

#include <wx/dcbuffer.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstdlib>

wxIMPLEMENT_DYNAMIC_CLASS(pnlXText, wxPanel);
wxIMPLEMENT_DYNAMIC_CLASS(pnlYText, wxPanel);
wxIMPLEMENT_DYNAMIC_CLASS(CPnlGraphXAxisManager, CPnlCustomBase);
wxIMPLEMENT_DYNAMIC_CLASS(CPnlGraphYAxisManager, CPnlCustomBase);

namespace
{
// Indexed by the tick unit, 0 to 4. Neighbouring units share a text, so the text alone does not
// identify the unit.
const char* const UnitTexts[] = {"[smp]", "[ms]", "[ms]", "[s]", "[s]"};

void Clear(wxDC& dc, int width, int height)
{
    // With no outline pen, the rectangle reaches one pixel past each edge so that no border pixel
    // keeps old content.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(*wxWHITE));
    dc.DrawRectangle(-1, -1, width + 2, height + 2);
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    dc.SetTextForeground(*wxBLACK);
}

void RepaintOnSize(wxSizeEvent& event)
{
    if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject()))
        window->Refresh(false);
    // Skip lets other size handlers, such as the sizer layout, still receive the event.
    event.Skip();
}
} // namespace

pnlXText::pnlXText()
{
    // wxAutoBufferedPaintDC requires this background style, set before the first paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &pnlXText::OnPaint, this);
    Bind(wxEVT_SIZE, &RepaintOnSize);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
}

void pnlXText::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    Paint(dc, size.x, size.y);
}

int pnlXText::Paint(wxDC& dc, int width, int height)
{
    Clear(dc, width, height);
    if (!m_graph)
        return 0;
    const CWaveView::SXTicks ticks = m_graph->ComputeXTicks();
    const wxString unit = UnitTexts[ticks.unit >= 0 && ticks.unit <= 4 ? ticks.unit : 0];
    // The unit is right-aligned and its left edge then limits the labels: 30 pixels of text in a
    // width of 400 leave it at 370.
    const int unitX = width - dc.GetTextExtent(unit).x;
    dc.DrawText(unit, unitX, 0);
    int lastDrawn = 0;
    int drawn = 0;
    for (const CWaveView::STick& tick : ticks.ticks)
    {
        const int w = dc.GetTextExtent(tick.text).x;
        if (!Fits(w, tick.pixel, lastDrawn, unitX))
            continue;
        dc.DrawText(tick.text, tick.pixel - w / 2, 0);
        // Only a drawn label moves this mark, so a skipped one does not push out its successors.
        // It starts at 0, the panel's left edge.
        lastDrawn = tick.pixel;
        ++drawn;
    }
    return drawn;
}

pnlYText::pnlYText()
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &pnlYText::OnPaint, this);
    Bind(wxEVT_SIZE, &RepaintOnSize);
}

void pnlYText::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    Paint(dc, size.x, size.y);
}

int pnlYText::Paint(wxDC& dc, int width, int height)
{
    Clear(dc, width, height);
    if (!m_graph)
        return 0;
    const CWaveView::SYTicks ticks = m_graph->ComputeYTicks();
    const CPnlWavePlot* plot = m_graph->GetPlot();
    const int lanes = plot ? plot->GetChannelCount() : m_graph->GetChannelCount();
    const int laneHeight = plot ? plot->GetLaneHeight() : m_graph->GetLaneHeight();
    const int gap = plot ? plot->GetLaneGap() : m_graph->GetLaneGap();
    // Tick pixels count from the top of the plot. A plot top of 40 and a panel at y 10 give 30 to
    // add.
    const int offset = m_plotTop - GetPosition().y;
    if (ticks.ticks.empty())
        return 0;
    // The absolute value allows ticks listed upwards or downwards. A single tick has no neighbour,
    // so the lane height stands in for the spacing.
    const int spacing = ticks.ticks.size() > 1 ? std::abs(ticks.ticks[1].pixel - ticks.ticks[0].pixel) : laneHeight;
    const int stride = Stride(spacing, dc.GetTextExtent("0").y);
    // The range is centred on zero: the zero line's tick is the one nearest the lane's middle.
    const auto zero =
        std::min_element(ticks.ticks.begin(), ticks.ticks.end(),
                         [laneHeight](const auto& a, const auto& b)
                         { return std::abs(a.pixel - laneHeight / 2) < std::abs(b.pixel - laneHeight / 2); });
    const int zeroIndex = static_cast<int>(zero - ticks.ticks.begin());
    int drawn = 0;
    for (int i = 0; i < static_cast<int>(ticks.ticks.size()); ++i)
    {
        // Counting from the zero line keeps its label whatever the stride: with zeroIndex 4 and
        // stride 3, ticks 1, 4 and 7 are drawn. A negative difference works too, as -3 % 3 is 0.
        if ((i - zeroIndex) % stride != 0)
            continue;
        const CWaveView::STick& tick = ticks.ticks[static_cast<size_t>(i)];
        const wxSize extent = dc.GetTextExtent(tick.text);
        // Each lane repeats the label one lane height plus gap further down: height 100, gap 4 and
        // pixel 50 give 154 in lane 1, before the offset. The tick is counted once, not per lane.
        for (int lane = 0; lane < lanes; ++lane)
            dc.DrawText(tick.text, width - extent.x - 5,
                        lane * (laneHeight + gap) + tick.pixel + offset - extent.y / 2);
        ++drawn;
    }
    return drawn;
}

bool CPnlGraphXAxisManager::Create(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&, long)
{
    // LoadPanel creates the window of this already constructed object, so the id, position, size
    // and style arguments go unused.
    if (!wxXmlResource::Get()->LoadPanel(this, parent, "ID_PNLGRAPHXAXISMANAGER"))
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
    // The page's sizers keep the panel wide enough for its buttons, which GTK cannot squeeze.
    if (GetSizer())
        SetMinSize(GetSizer()->GetMinSize());
    Bind(wxEVT_SIZE, &RepaintOnSize);
    return true;
}

bool CPnlGraphYAxisManager::Create(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&, long)
{
    if (!wxXmlResource::Get()->LoadPanel(this, parent, "ID_PNLGRAPHYAXISMANAGER"))
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
    if (GetSizer())
    {
        // Fits the panel to its contents first; the minimum size then keeps outer sizers from
        // shrinking it.
        GetSizer()->SetSizeHints(this);
        SetMinSize(GetSizer()->GetMinSize());
    }
    Centre(wxBOTH);
    return true;
}
