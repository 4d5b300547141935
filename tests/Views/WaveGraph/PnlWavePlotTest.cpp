// The plot painted into a memory bitmap of known size: colours read at the columns and rows where
// the loop band, its crossfade areas, markers, regions, the selection, the area without samples, the
// lane gap and the play cursor must lie.
#include "Views/WaveGraph/PnlWavePlot.h"

#include "Views/WaveGraph/MemoryWaveSource.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <thread>

// Colours print as their text in failure messages.
void PrintTo(const wxColour& colour, std::ostream* out)
{
    *out << colour.GetAsString(wxC2S_CSS_SYNTAX);
}

namespace
{
constexpr int Width = 400;
constexpr int Height = 200;
// Two lanes: (200 - 10) / 2.
constexpr int LaneHeight = 95;
constexpr int Lane1Top = LaneHeight + 10;

class PnlWavePlotTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "plot");
        m_plot = new CPnlWavePlot;
        ASSERT_TRUE(m_plot->Create(m_frame, wxID_ANY, wxDefaultPosition, wxSize(Width, Height), 0));
        m_plot->SetSize(Width, Height);
        m_plot->UpdateLaneGeometry();
        // A quiet stereo stroke: its trace stays near the lanes' middle rows.
        m_source =
            std::make_unique<CMemoryWaveSource>(std::vector<std::vector<float>>(2, std::vector<float>(4000, 0.02f)));
        m_plot->ComputeMainTrace(*m_source, nullptr, 0, 4000, 1.0);
    }
    void TearDown() override { m_frame->Destroy(); }

    wxImage Paint()
    {
        wxBitmap bitmap(Width, Height, 24);
        {
            wxMemoryDC dc(bitmap);
            m_plot->Paint(dc, Width, Height);
        }
        return bitmap.ConvertToImage();
    }
    static wxColour At(const wxImage& image, int x, int y)
    {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }

    wxFrame* m_frame = nullptr;
    CPnlWavePlot* m_plot = nullptr;
    std::unique_ptr<CMemoryWaveSource> m_source;
};
} // namespace

TEST_F(PnlWavePlotTest, LanesSplitTheHeightAndTheGapStaysWhite)
{
    EXPECT_EQ(LaneHeight, m_plot->GetLaneHeight());
    EXPECT_EQ(2, m_plot->GetChannelCount());
    const wxImage image = Paint();
    EXPECT_EQ(*wxWHITE, At(image, 200, LaneHeight + 5));
    EXPECT_EQ(wxColour(255, 255, 255), At(image, 200, 10));
    // The trace lies on the middle rows of both lanes.
    EXPECT_EQ(wxColour(230, 0, 0), At(image, 200, LaneHeight / 2));
    EXPECT_EQ(wxColour(230, 0, 0), At(image, 200, Lane1Top + LaneHeight / 2));
    m_plot->SetChannelCount(9);
    EXPECT_EQ(2, m_plot->GetChannelCount());
}

TEST_F(PnlWavePlotTest, LoopBandWithItsCrossfadeAreasInEveryLane)
{
    m_plot->AddLoop(100, 200, 80, 180);
    const wxImage image = Paint();
    struct SCase
    {
        const char* name;
        int x;
        wxColour colour;
    };
    const SCase cases[] = {
        {"loop band", 150, wxColour(189, 192, 219)},
        {"end crossfade", 190, wxColour(227, 228, 235)},
        {"start crossfade", 90, wxColour(239, 240, 247)},
        {"outside", 60, wxColour(255, 255, 255)},
    };
    for (const SCase& c : cases)
        for (int top : {0, Lane1Top})
        {
            SCOPED_TRACE(testing::Message() << c.name << " lane at " << top);
            EXPECT_EQ(c.colour, At(image, c.x, top + 20));
        }
    m_plot->ClearMarkers();
    m_plot->SetLoopHighlight(true);
    m_plot->AddLoop(100, 101, 100, 101);
    const wxImage narrow = Paint();
    // A band narrower than two columns is drawn two columns wide, in the highlight colour.
    EXPECT_EQ(wxColour(126, 135, 220), At(narrow, 101, 20));
}

TEST_F(PnlWavePlotTest, MarkersAtTheirColumnsWithTheirTriangles)
{
    m_plot->AddMarker(2, 300);
    m_plot->AddMarker(3, 320);
    m_plot->AddMarker(4, 340);
    const wxImage image = Paint();
    EXPECT_EQ(wxColour(90, 90, 90), At(image, 300, 30));
    EXPECT_EQ(wxColour(90, 90, 90), At(image, 296, 5)); // start: triangle pointing left
    EXPECT_EQ(wxColour(255, 255, 255), At(image, 304, 5));
    EXPECT_EQ(wxColour(0, 140, 0), At(image, 320, 30));
    EXPECT_EQ(wxColour(0, 140, 0), At(image, 316, LaneHeight - 5)); // its lower triangle
    EXPECT_EQ(wxColour(90, 90, 90), At(image, 344, 5));             // stop: pointing right
    EXPECT_EQ(wxColour(255, 255, 255), At(image, 336, 5));
}

TEST_F(PnlWavePlotTest, RegionsAndTheSelectionOverThem)
{
    m_plot->AddRegion(50, 70, wxBrush(wxColour(200, 100, 50)), wxPen(wxColour(200, 100, 50)));
    m_plot->SetSelectionX(250, 250);
    wxImage image = Paint();
    EXPECT_EQ(wxColour(200, 100, 50), At(image, 60, 20));
    // A selection of no width is not drawn.
    EXPECT_EQ(wxColour(255, 255, 255), At(image, 250, 20));
    m_plot->SetSelectionX(40, 260);
    image = Paint();
    EXPECT_EQ(wxColour(96, 115, 190), At(image, 250, 20));
    // Over the region the selection shows its colour with the region's bits taken out.
    EXPECT_EQ(wxColour(96 & ~200, 115 & ~100, 190 & ~50), At(image, 60, 20));
}

TEST_F(PnlWavePlotTest, RangeWithoutSamplesIsGrey)
{
    m_plot->ComputeMainTrace(*m_source, nullptr, -4000, 4000, 1.0);
    wxImage image = Paint();
    EXPECT_EQ(wxColour(230, 230, 230), At(image, 100, 20));
    EXPECT_EQ(wxColour(255, 255, 255), At(image, 300, 20));
    m_plot->ComputeMainTrace(*m_source, nullptr, 5000, 9000, 1.0);
    EXPECT_EQ(0, m_plot->GetMainTrace().used);
    image = Paint();
    EXPECT_EQ(wxColour(230, 230, 230), At(image, 300, 20));
}

TEST_F(PnlWavePlotTest, PlayCursorIsDrawnAtItsColumnWhileShown)
{
    m_plot->SetPlayCursorX(370);
    EXPECT_EQ(wxColour(255, 255, 255), At(Paint(), 370, 30));
    m_plot->ShowPlayCursor(true);
    EXPECT_EQ(wxColour(90, 90, 90), At(Paint(), 370, 30));
    m_plot->SetPlayCursorX(-1);
    EXPECT_EQ(wxColour(255, 255, 255), At(Paint(), 370, 30));
}

// The audio thread may move the play cursor: it stores the column only; the repaint it asks for
// runs on the GUI thread.
TEST_F(PnlWavePlotTest, PlayCursorFromAnotherThreadOnlyStoresTheColumn)
{
    m_plot->ShowPlayCursor(true);
    std::thread audio([this] { m_plot->SetPlayCursorX(123); });
    audio.join();
    EXPECT_EQ(123, m_plot->GetPlayCursorX());
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(wxColour(90, 90, 90), At(Paint(), 123, 30));
}
