// The waveform graph as a window of its own (its layouts loaded as the program loads them) over
// strokes read from WAV files: the view of a new stroke, Y zoom buttons, overlays, the play cursor,
// the time labels that are skipped when they crowd, and strokes or plots of no width.
#include "Views/WaveGraph/PnlWaveGraph.h"

#include "GUI/EmbeddedLayouts.h"
#include "Model/CommonStroke.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/PnlCustomBase.h"
#include "Views/WaveGraph/GraphAxis.h"
#include "Views/WaveGraph/PnlWavePlot.h"
#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/fs_mem.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/tglbtn.h>
#include <wx/time.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <cmath>
#include <memory>

namespace
{
constexpr int Rate = 44100;

// The graph's own layouts, registered once as the program does at start-up.
void RegisterLayouts()
{
    static bool isDone = false;
    if (isDone)
        return;
    isDone = true;
    wxXmlResource::Get()->InitAllHandlers();
    wxXmlResource::Get()->AddHandler(new CPnlCustomBaseXmlHandler);
    for (const SEmbeddedLayout& layout : GetEmbeddedLayouts())
        if (wxString(layout.rootName).StartsWith("ID_WAVEGRAPH") || wxString(layout.rootName).StartsWith("ID_PNLGRAPH"))
            layout.registerLayout();
}

class PnlWaveGraphTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        RegisterLayouts();
        m_frame = new wxFrame(nullptr, wxID_ANY, "graph", wxDefaultPosition, wxSize(900, 400));
        m_graph = new CPnlWaveGraph;
        ASSERT_TRUE(m_graph->Create(m_frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0));
        m_xManager = new CPnlGraphXAxisManager;
        m_xManager->Create(m_frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
        m_yManager = new CPnlGraphYAxisManager;
        m_yManager->Create(m_frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
        auto* rows = new wxBoxSizer(wxVERTICAL);
        auto* top = new wxBoxSizer(wxHORIZONTAL);
        top->Add(m_yManager, 0, wxGROW);
        top->Add(m_graph, 1, wxGROW);
        rows->Add(top, 1, wxGROW);
        rows->Add(m_xManager, 0, wxGROW);
        m_frame->SetSizer(rows);
        m_frame->Show();
        m_frame->Layout();
        m_graph->AttachXAxisManager(m_xManager);
        m_graph->AttachYAxisManager(m_yManager);
        wxTheApp->Yield();
    }
    void TearDown() override
    {
        m_proxies.clear();
        m_frame->Destroy();
        wxTheApp->Yield();
    }

    // A proxy over a mono 16-bit WAV file of frames of a 440 Hz tone at the amplitude.
    CStrokeProxy* Stroke(int frames, double amplitude = 0.5)
    {
        std::vector<int> samples(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            samples[static_cast<size_t>(i)] =
                static_cast<int>(32767 * amplitude * std::sin(2 * M_PI * 440.0 * i / Rate));
        const std::string path = m_dir / ("s" + std::to_string(m_proxies.size()) + ".wav");
        WavBytes::WriteFile(path, WavBytes::Wave(WavBytes::SFormat(), WavBytes::Pcm16(samples)));
        auto& stroke = m_strokes.emplace_back(std::make_shared<CCommonStroke>());
        stroke->m_begin = 0;
        stroke->m_end = frames;
        stroke->m_start = 0;
        stroke->m_stop = frames;
        stroke->m_fileSampleRate = Rate;
        stroke->m_peakLevel = static_cast<float>(amplitude);
        auto& proxy = m_proxies.emplace_back(std::make_unique<CStrokeProxy>(stroke.get(), path));
        proxy->SetRawPositions(1);
        return proxy.get();
    }

    CTempDir m_dir;
    wxFrame* m_frame = nullptr;
    CPnlWaveGraph* m_graph = nullptr;
    CPnlGraphXAxisManager* m_xManager = nullptr;
    CPnlGraphYAxisManager* m_yManager = nullptr;
    std::vector<std::shared_ptr<CCommonStroke>> m_strokes;
    std::vector<std::unique_ptr<CStrokeProxy>> m_proxies;
};
} // namespace

TEST_F(PnlWaveGraphTest, BeforeAStrokeTheInitialViewShowsLabelsButNoData)
{
    EXPECT_EQ(0, m_graph->GetView().m_viewStart);
    EXPECT_EQ(80000, m_graph->GetView().m_viewEnd);
    EXPECT_TRUE(m_graph->GetPlot()->HasNoData());
    EXPECT_FALSE(m_graph->ComputeXTicks().ticks.empty());
}

TEST_F(PnlWaveGraphTest, AllShowsEachNewStrokeWholeAndAFixedPresetKeepsItsWidth)
{
    m_graph->SetStroke(Stroke(2 * Rate));
    EXPECT_EQ(2 * Rate, m_graph->GetView().m_viewEnd - m_graph->GetView().m_viewStart);
    EXPECT_TRUE(m_graph->GetXButton(0)->GetValue());
    EXPECT_TRUE(m_graph->GetXButton(5)->GetValue()); // "2" s has the same width
    m_graph->SetStroke(Stroke(3 * Rate));
    EXPECT_EQ(3 * Rate, m_graph->GetView().m_viewEnd - m_graph->GetView().m_viewStart);
    m_graph->SetXZoomPreset(9);
    m_graph->SetStroke(Stroke(4 * Rate));
    m_graph->RecomputeView();
    EXPECT_EQ(Rate / 10, m_graph->GetView().m_viewEnd - m_graph->GetView().m_viewStart);
    EXPECT_TRUE(m_graph->GetXButton(9)->GetValue());
    EXPECT_FALSE(m_graph->GetXButton(0)->GetValue());
}

// A width set by the graph's owner (the loop page's close-up of the loop joint) must outlive the
// re-read a resize makes of the stroke; under "All" a resize shows the stroke whole again.
TEST_F(PnlWaveGraphTest, AWidthHeldByTheOwnerSurvivesANewStrokeAndAResize)
{
    struct SCase
    {
        int preset;
        int expectedWidth;
    };
    const SCase cases[] = {{0, 2 * Rate}, {CPnlWaveGraph::XPresetHeldWidth, 300}};
    for (const SCase& c : cases)
    {
        m_frame->SetSize(900, 400);
        m_graph->SetXZoomPreset(c.preset);
        m_graph->SetStroke(Stroke(2 * Rate));
        m_graph->MoveAnchor(Rate, 0.5);
        m_graph->SetViewWidth(300);
        m_graph->RecomputeViewAndSlider();
        ASSERT_EQ(300, m_graph->GetView().m_viewEnd - m_graph->GetView().m_viewStart);
        m_frame->SetSize(700, 300);
        // The resize is settled by a 100 ms timer that re-reads the stroke.
        const wxLongLong until = wxGetLocalTimeMillis() + 400;
        while (wxGetLocalTimeMillis() < until)
        {
            wxTheApp->Yield();
            wxMilliSleep(5);
        }
        EXPECT_EQ(c.expectedWidth, m_graph->GetView().m_viewEnd - m_graph->GetView().m_viewStart) << c.preset;
        if (c.preset != 0)
        {
            EXPECT_EQ(Rate - 150, m_graph->GetView().m_viewStart);
        }
    }
}

TEST_F(PnlWaveGraphTest, TheSummaryIsBuiltOnlyForAViewThatNeedsIt)
{
    // A close-up of a few hundred samples reads them directly: no pass over the whole stroke.
    m_frame->SetSize(900, 400);
    m_graph->SetXZoomPreset(CPnlWaveGraph::XPresetHeldWidth);
    m_graph->SetViewWidth(300);
    m_graph->MoveAnchor(Rate, 0.5);
    m_graph->SetStroke(Stroke(2 * Rate));
    m_graph->RecomputeViewAndSlider();
    ASSERT_EQ(300, m_graph->GetView().m_viewEnd - m_graph->GetView().m_viewStart);
    EXPECT_FALSE(m_graph->IsSummaryBuilt());
    // The whole stroke at many samples per column is drawn from the summary.
    m_graph->SetViewWidth(2 * Rate);
    m_graph->RecomputeViewAndSlider();
    EXPECT_TRUE(m_graph->IsSummaryBuilt());
    // A new stroke starts without one again.
    m_graph->SetViewWidth(300);
    m_graph->SetStroke(Stroke(Rate));
    EXPECT_FALSE(m_graph->IsSummaryBuilt());
}

TEST_F(PnlWaveGraphTest, GraphsOfOneStrokeShareItsSummary)
{
    // A second page's graph, given its own copy of the stroke's proxy as pages hand strokes over.
    auto* other = new CPnlWaveGraph;
    ASSERT_TRUE(other->Create(m_frame, wxID_ANY, wxDefaultPosition, wxSize(900, 200), 0));
    m_frame->GetSizer()->Add(other, 1, wxGROW);
    m_frame->Layout();
    CStrokeProxy* proxy = Stroke(4 * Rate);
    m_graph->SetStroke(proxy);
    ASSERT_TRUE(m_graph->IsSummaryBuilt());
    std::unique_ptr<CStrokeProxy> copy(proxy->Clone());
    other->SetStroke(copy.get());
    EXPECT_EQ(m_graph->GetSummary(), other->GetSummary());
    // Handed the stroke again, a graph finds it again rather than reading the stroke once more.
    const CWaveSummary* first = m_graph->GetSummary();
    m_graph->SetStroke(copy.get());
    EXPECT_EQ(first, m_graph->GetSummary());
    // A loop that the graph does not play changes nothing it reads.
    proxy->GetStroke()->m_loopStart += 1000;
    m_graph->SetStroke(proxy);
    EXPECT_EQ(first, m_graph->GetSummary());
    // What the graph reads changes with the stop's release fade: another summary.
    proxy->GetStroke()->m_stop = 2 * Rate;
    proxy->GetStroke()->m_fadeOutLength = 1000;
    m_graph->SetStroke(proxy);
    ASSERT_TRUE(m_graph->IsSummaryBuilt());
    EXPECT_NE(first, m_graph->GetSummary());
}

TEST_F(PnlWaveGraphTest, YZoomChecksItsButtonAndTheSlider)
{
    m_graph->SetStroke(Stroke(Rate, 0.4));
    m_graph->SetYZoomPreset(1);
    EXPECT_DOUBLE_EQ(0.4f * 2.1, m_graph->GetYZoom());
    EXPECT_TRUE(m_graph->GetYButton(1)->GetValue());
    m_graph->SetYZoom(2.0, true);
    for (int preset = 1; preset <= 5; ++preset)
        EXPECT_FALSE(m_graph->GetYButton(preset)->GetValue()) << preset;
    EXPECT_EQ(CWaveView::YPresetOther, m_graph->GetYZoomPreset());
    EXPECT_EQ(CWaveView::YSliderOf(2.0), m_graph->GetYSlider()->GetValue());
}

TEST_F(PnlWaveGraphTest, AThirdOverlayIsRefused)
{
    m_graph->SetStroke(Stroke(Rate));
    EXPECT_TRUE(m_graph->AddOverlayStroke(Stroke(Rate), 1, 0, false, 0));
    EXPECT_TRUE(m_graph->AddOverlayStroke(Stroke(Rate), 2, 1, true, 100));
    EXPECT_FALSE(m_graph->AddOverlayStroke(Stroke(Rate), 0, 1, false, 0));
    m_graph->RecomputeView();
    EXPECT_EQ(2, m_graph->GetPlot()->GetOverlayTraceCount());
    m_graph->ClearOverlayStrokes();
    EXPECT_EQ(0, m_graph->GetPlot()->GetOverlayTraceCount());
    EXPECT_TRUE(m_graph->AddOverlayStroke(Stroke(Rate), 1, 0, false, 0));
}

TEST_F(PnlWaveGraphTest, PlayPositionBecomesAColumnOnlyWhileShownAndInside)
{
    m_graph->SetStroke(Stroke(2 * Rate));
    m_graph->SetPlayPosition(Rate, true);
    EXPECT_EQ(-2, m_graph->GetPlot()->GetPlayCursorX());
    m_graph->ShowPlayCursor(true);
    m_graph->SetPlayPosition(Rate, true);
    EXPECT_EQ(m_graph->PositionToX(Rate), m_graph->GetPlot()->GetPlayCursorX());
    m_graph->SetPlayPosition(Rate, false);
    EXPECT_EQ(-1, m_graph->GetPlot()->GetPlayCursorX());
    m_graph->SetPlayPosition(5 * Rate, true);
    EXPECT_EQ(-1, m_graph->GetPlot()->GetPlayCursorX());
}

TEST_F(PnlWaveGraphTest, CrowdedTimeLabelsAreSkipped)
{
    // The rule: a label needs its width plus 4 pixels after the last one drawn, and room before the unit.
    struct SCase
    {
        int width;
        int column;
        int last;
        int unitX;
        bool fits;
    };
    const SCase cases[] = {{20, 30, 0, 500, true},   {20, 24, 0, 500, false},   {20, 60, 35, 500, true},
                           {20, 50, 35, 500, false}, {20, 480, 400, 500, true}, {20, 487, 400, 500, false}};
    for (const SCase& c : cases)
        EXPECT_EQ(c.fits, pnlXText::Fits(c.width, c.column, c.last, c.unitX)) << c.column;
    // Painted into a narrow panel, a long view's labels thin out.
    m_graph->SetStroke(Stroke(10 * Rate));
    m_graph->ShowRange(0, 1000);
    wxBitmap bitmap(60, 16, 24);
    wxMemoryDC dc(bitmap);
    const int drawn = m_graph->GetXText()->Paint(dc, 60, 16);
    EXPECT_LT(static_cast<size_t>(drawn), m_graph->ComputeXTicks().ticks.size());
}

TEST_F(PnlWaveGraphTest, CrowdedAmplitudeLabelsAreThinnedFromTheZeroLine)
{
    // Lines closer than the text height get every stride-th label, counted from zero.
    const struct
    {
        int spacing;
        int textHeight;
        int stride;
    } cases[] = {{30, 14, 1}, {16, 14, 1}, {15, 14, 2}, {8, 14, 2}, {7, 14, 3}, {0, 14, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.stride, pnlYText::Stride(c.spacing, c.textHeight)) << c.spacing;
    m_graph->SetStroke(Stroke(Rate));
    const size_t all = m_graph->ComputeYTicks().ticks.size();
    ASSERT_GT(all, 2u);
    wxBitmap bitmap(40, 400, 24);
    wxMemoryDC dc(bitmap);
    // Lanes tall enough for every label, then squeezed low.
    EXPECT_EQ(static_cast<int>(all), m_graph->GetYText()->Paint(dc, 40, 400));
    m_frame->SetSize(900, 140);
    m_frame->Layout();
    m_graph->RecomputeView();
    const int drawn = m_graph->GetYText()->Paint(dc, 40, 400);
    EXPECT_GT(drawn, 0);
    EXPECT_LT(static_cast<size_t>(drawn), m_graph->ComputeYTicks().ticks.size());
}

// A stroke of length 0 and a plot squeezed to no width: nothing to draw, nothing divided by zero,
// and the graph keeps answering.
TEST_F(PnlWaveGraphTest, StrokeOrPlotOfNoWidthShowsNothing)
{
    m_graph->SetStroke(Stroke(0));
    EXPECT_EQ(0, m_graph->GetView().m_viewEnd - m_graph->GetView().m_viewStart);
    EXPECT_EQ(0, m_graph->GetPlot()->GetMainTrace().used);
    m_graph->ZoomIn(3, 0);
    m_graph->ZoomOut(3);
    m_graph->ShowPlayCursor(true);
    m_graph->SetPlayPosition(0, true);
    m_graph->GetPlot()->SetSize(0, 0);
    m_graph->SetStroke(Stroke(Rate));
    m_graph->RecomputeView();
    EXPECT_EQ(0, m_graph->GetPlot()->GetMainTrace().used);
    m_graph->SetXZoomPreset(12);
    m_graph->RecomputeView();
    wxBitmap bitmap(10, 10, 24);
    wxMemoryDC dc(bitmap);
    m_graph->GetPlot()->Paint(dc, 0, 0);
    m_graph->GetXText()->Paint(dc, 0, 0);
    m_graph->GetYText()->Paint(dc, 0, 0);
}

TEST_F(PnlWaveGraphTest, ClearStrokeReturnsToNoData)
{
    m_graph->SetStroke(Stroke(Rate));
    EXPECT_FALSE(m_graph->GetPlot()->HasNoData());
    m_graph->ClearStroke();
    EXPECT_TRUE(m_graph->GetPlot()->HasNoData());
    EXPECT_FALSE(m_graph->GetPlot()->GetMainTrace().HasPoints());
    m_graph->SetPlayPosition(10, true);
    m_graph->RecomputeView();
}
