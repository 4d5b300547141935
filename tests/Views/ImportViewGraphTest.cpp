// The import page's waveform in the running program, with a recording of eight notes made by sox:
// the strokes cut from it drawn as regions where they lie, selections dragged with the real mouse,
// the context menus and zoom commands, a key off the instrument shown as it is, and the play cursor
// moving while the file plays.
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Focus.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/AlsaCapture.h"
#include "Views/ImportView.h"
#include "Views/View.h"
#include "Views/WaveGraph/PnlWaveGraph.h"
#include "Views/WaveGraph/PnlWavePlot.h"
#include "Views/Widgets/SpinCtrlNote.h"
#include "common/SoxTones.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/scrolbar.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

// Lets a failed colour comparison print text such as "rgb(230, 0, 0)" instead of raw bytes. It
// stands outside the unnamed namespace because the test library finds it by argument lookup, in
// the namespace of wxColour.
void PrintTo(const wxColour& colour, std::ostream* out)
{
    *out << colour.GetAsString(wxC2S_CSS_SYNTAX);
}

namespace
{
// Samples per second. Positions in the graph and in strokes count samples, so a time in seconds
// times Rate gives a position.
constexpr int Rate = 44100;
constexpr int NoteCount = 8;
// Each note: 0.1 s of silence, 0.4 s of tone, 0.5 s of silence.
constexpr double NoteStart = 0.1;
// Counted from the start of the note's own second. Note k sounds from (k + 0.1) * Rate to (k +
// 0.5) * Rate, so k = 3 covers samples 136710 to 154350.
constexpr double NoteEnd = 0.5;

// Runs Install once, before the first test starts the application.
class CAlsaEnvironment : public testing::Environment
{
  public:
    void SetUp() override { AlsaCapture::Install(); }
};
// The variable exists to make the registration happen during static initialisation, ahead of main.
// The test library takes ownership of the environment and deletes it.
[[maybe_unused]] const auto* g_environment = testing::AddGlobalTestEnvironment(new CAlsaEnvironment);

// Each test gets its own running application, recording and temporary directory. The helpers turn
// sample positions into columns and screen points, so tests can speak in seconds of the recording.
class ImportViewGraphTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_view = StartWithView(wxSize(1400, 900), &m_stream);
        ASSERT_NE(nullptr, m_view);
        // The cast gives null both for a missing window and for one of another class, and the
        // check below stops the test in either case.
        m_page = dynamic_cast<CImportView*>(wxWindow::FindWindowById(XRCID("ID_PANEL_IMPORTVIEW"), Frame()));
        ASSERT_NE(nullptr, m_page);
        m_graph = m_page->GetGraph();
        ASSERT_NE(nullptr, m_graph);
        ASSERT_NE(nullptr, m_graph->GetPlot());
        m_recording = MakeRecording();
        ASSERT_FALSE(m_recording.empty());
    }
    void TearDown() override { StopAndQuit(m_view); }

    // Eight notes of a C major scale in 16-bit stereo, one second each.
    std::string MakeRecording()
    {
        std::vector<SSoxTone> tones;
        for (double frequency : {261.63, 293.66, 329.63, 349.23, 392.0, 440.0, 493.88, 523.25})
            tones.push_back({frequency, 0.4});
        // 0.1 s before and 0.5 s after each 0.4 s tone make one second per note, 352800 samples in
        // all. Tests rely on this when they take second k as note k.
        return MakeSoxTones(m_dir, "scale", tones, 0.1, 0.5);
    }
    void AddRecording()
    {
        wxArrayString files;
        files.push_back(m_recording);
        m_page->RunImport(files, wxArrayString(), m_page->MakeDefaultOptions());
        Settle();
    }
    // The eight strokes keyed from C3 upwards, each where its note sounds.
    void AssignNotes()
    {
        // The recording has to be on the page first, since the assignment cuts its strokes from
        // it.
        AddRecording();
        // Key 48 is C3. Following strokes take the next keys in turn, whatever their pitch: the
        // fourth gets 51.
        Control<CSpinCtrlNote>("ID_PANEL_SPINNOTE_AUTO_STROKE_START")->SetNote(48);
        Control<wxCheckBox>("ID_CHECKBOX_MULTI_SAMPLE_CONTINUOUS")->SetValue(false);
        // ProcessEvent handles the click before it returns, so no real press is needed and the
        // assignment has been started by the time Settle runs.
        wxCommandEvent click(wxEVT_BUTTON, XRCID("ID_BUTTON_MULTI_ASSIGN"));
        m_page->GetEventHandler()->ProcessEvent(click);
        Settle();
        // A failed ASSERT leaves this helper but not the test that called it, which is why callers
        // check the number of strokes again.
        ASSERT_EQ("Assign completed successfully.", StatusText());
    }
    // Lets the graph's resize timer and queued events run.
    void Settle()
    {
        // The first wait lets the resize timer fire, the recompute then works on the final size,
        // and the last wait handles what it queued. Reading columns earlier could give values for
        // an old width.
        Pump(250);
        m_graph->RecomputeView();
        Pump(50);
    }
    // Gives null if the page has no such control or it is of another type.
    template <class T> T* Control(const char* name)
    {
        return dynamic_cast<T*>(wxWindow::FindWindowById(XRCID(name), m_page));
    }
    // Collects the strokes of all zones ordered by where they begin, so index k is note k however
    // the document groups them. The pointers belong to the document, so fetch the list again after
    // changing it.
    std::vector<const CCommonStroke*> Strokes() const
    {
        std::vector<const CCommonStroke*> strokes;
        const CProjectDoc* doc = CProjectDoc::Get();
        for (int z = 0; z < doc->GetZoneCount(); ++z)
            for (int i = 0; i < doc->GetZone(z)->GetStrokeCount(); ++i)
                strokes.push_back(doc->GetZone(z)->GetStroke(i));
        std::sort(strokes.begin(), strokes.end(),
                  [](const CCommonStroke* a, const CCommonStroke* b) { return a->m_begin < b->m_begin; });
        return strokes;
    }
    // Paints into a bitmap instead of reading the screen, so windows lying on top or a repaint
    // still pending cannot change the pixels.
    wxImage PaintPlot() const
    {
        const wxSize size = m_graph->GetPlot()->GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            // The inner block ends the device context before the conversion, because a bitmap
            // should not be read while it is still selected into one.
            wxMemoryDC dc(bitmap);
            m_graph->GetPlot()->Paint(dc, size.x, size.y);
        }
        return bitmap.ConvertToImage();
    }
    static wxColour At(const wxImage& image, int x, int y)
    {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }
    // The default row 40 is counted from the top of the plot and falls in the first lane.
    wxPoint ScreenOf(int position, int row = 40) const
    {
        return m_graph->GetPlot()->ClientToScreen(wxPoint(m_graph->PositionToX(position), row));
    }
    // Presses the left button at one position, drags to another and lets go, as the user would.
    void Drag(int from, int to)
    {
        // Moves the real pointer, so the plot has to be visible and uncovered. Each step is pumped
        // through before the next, and the stop halfway makes the plot see movement with the
        // button down. With equal ends this is a plain click.
        wxUIActionSimulator mouse;
        mouse.MouseMove(ScreenOf(from));
        Pump(30);
        mouse.MouseDown();
        Pump(30);
        mouse.MouseMove(ScreenOf((from + to) / 2));
        Pump(30);
        mouse.MouseMove(ScreenOf(to));
        Pump(30);
        mouse.MouseUp();
        Pump(100);
    }
    // Samples of one plot column around a position.
    int ColumnSamples() const
    {
        // Tolerance for positions that went through a pixel. With the whole recording in 1200
        // columns it is 352800 / 1200 + 1 = 295 samples; the 1 makes up for the division rounding
        // down, and max guards against a width of zero.
        const CWaveView& view = m_graph->GetView();
        return (view.m_viewEnd - view.m_viewStart) / std::max(view.m_plotWidth, 1) + 1;
    }
    CTempDir m_dir;
    std::string m_recording;
    std::unique_ptr<Ostrel::Audio::CStreamDuplex> m_stream;
    CView* m_view = nullptr;
    CImportView* m_page = nullptr;
    CPnlWaveGraph* m_graph = nullptr;
};
} // namespace

TEST_F(ImportViewGraphTest, OpenRecordingIsShownWholeInTwoLanes)
{
    AddRecording();
    ASSERT_TRUE(m_graph->HasStroke());
    const CWaveView& view = m_graph->GetView();
    EXPECT_EQ(0, view.m_viewStart);
    EXPECT_EQ(NoteCount * Rate, view.m_viewEnd);
    EXPECT_EQ(2, m_graph->GetPlot()->GetChannelCount());
    // Asks for about two trace points per column, with a few missing at the edges allowed.
    EXPECT_GT(m_graph->GetPlot()->GetMainTrace().used, 2 * view.m_plotWidth - 4);
    // A note's column reaches near the tone's amplitude; a silent column stays on the middle row.
    const wxImage image = PaintPlot();
    // The row of silence in the first lane. Below, 2.3 s lies in the middle of the third note (2.1
    // to 2.5 s) and 2.75 s in the pause after it. In a lane 300 rows high the tone must colour
    // more than 50 rows.
    const int middle = m_graph->GetPlot()->GetLaneHeight() / 2;
    const int tone = m_graph->PositionToX(static_cast<int>(2.3 * Rate));
    const int silence = m_graph->PositionToX(static_cast<int>(2.75 * Rate));
    int toneRows = 0;
    int silenceRows = 0;
    for (int y = 0; y < m_graph->GetPlot()->GetLaneHeight(); ++y)
    {
        toneRows += At(image, tone, y) == wxColour(230, 0, 0);
        silenceRows += At(image, silence, y) == wxColour(230, 0, 0);
    }
    EXPECT_GT(toneRows, middle / 3);
    EXPECT_LE(silenceRows, 2);
}

TEST_F(ImportViewGraphTest, EachStrokeIsARegionWhereItsNoteSounds)
{
    AssignNotes();
    const std::vector<const CCommonStroke*> strokes = Strokes();
    ASSERT_EQ(static_cast<size_t>(NoteCount), strokes.size());
    const wxImage image = PaintPlot();
    for (int k = 0; k < NoteCount; ++k)
    {
        SCOPED_TRACE(k);
        const CCommonStroke* stroke = strokes[static_cast<size_t>(k)];
        // The stroke lies over its note.
        EXPECT_LE(stroke->m_begin, (k + NoteStart + 0.05) * Rate);
        // A stroke may cut at most 0.05 s from either end of its note. The first must begin by
        // sample 6615 and end no earlier than 19845. How far it reaches into the silence is left
        // open here.
        EXPECT_GE(stroke->m_end, (k + NoteEnd - 0.05) * Rate);
        const int middle = static_cast<int>((k + 0.3) * Rate);
        EXPECT_EQ(stroke->GetGlobalID(), m_graph->FindRegionAt(middle));
        // Painted: the region's colour at the top of both lanes above the note, white beyond it.
        const int column = m_graph->PositionToX(middle);
        // Row 2 is close to the lane's upper edge, far from the middle row around which the trace
        // swings, so the region's own colour is read.
        const wxColour top = At(image, column, 2);
        EXPECT_NE(wxColour(255, 255, 255), top);
        EXPECT_NE(wxColour(230, 230, 230), top);
        // The second lane starts one lane height plus the gap below the first, and the same column
        // must have the same colour there.
        const int lane1 = m_graph->GetPlot()->GetLaneHeight() + m_graph->GetPlot()->GetLaneGap();
        EXPECT_EQ(top, At(image, column, lane1 + 2));
        if (k + 1 < NoteCount)
        {
            const CCommonStroke* next = strokes[static_cast<size_t>(k + 1)];
            const int gap = static_cast<int>((stroke->m_end + next->m_begin) / 2);
            // The space between two strokes is checked when it is wider than 4 columns. In a
            // narrower one, rounding could put the midpoint's column on the edge of a region.
            if (m_graph->PositionToX(static_cast<int>(next->m_begin)) - m_graph->PositionToX(stroke->m_end) > 4)
            {
                EXPECT_EQ(-1, m_graph->FindRegionAt(gap));
                EXPECT_EQ(wxColour(255, 255, 255), At(image, m_graph->PositionToX(gap), 2));
            }
        }
    }
}

TEST_F(ImportViewGraphTest, ClickOnAStrokeFocusesItAndADragSelectsARangeToAssign)
{
    AssignNotes();
    const std::vector<const CCommonStroke*> strokes = Strokes();
    ASSERT_EQ(static_cast<size_t>(NoteCount), strokes.size());

    // A click on the fourth note focuses its stroke; the key field shows its key.
    const int fourth = static_cast<int>(3.3 * Rate);
    // Equal ends make this a press and release without movement, which has to focus and not
    // select.
    Drag(fourth, fourth);
    ASSERT_NE(nullptr, CFocus::Get()->GetStroke());
    EXPECT_EQ(strokes[3]->GetGlobalID(), CFocus::Get()->GetStroke()->GetGlobalID());
    EXPECT_EQ(51, Control<CSpinCtrlNote>("ID_PANEL_SPINCTRL_NOTE_FOCUSED_STROKE")->GetNote());
    EXPECT_TRUE(m_graph->IsCursorInView());

    // A drag over part of the seventh note selects it, to the column, and paints it over the region.
    const int from = static_cast<int>(6.2 * Rate);
    const int to = static_cast<int>(6.4 * Rate);
    // Taken before the drag, for the colour check further down. There the selection colour keeps
    // just the bits that the focus colour lacks: 96 & ~239 = 0, 115 & ~220 = 35 and 190 & ~128 =
    // 62, so the pixel must be (0, 35, 62).
    const int middle = m_graph->PositionToX((from + to) / 2);
    Drag(from, to);
    EXPECT_NEAR(from, m_page->GetSelectionStart(), 2 * ColumnSamples());
    EXPECT_NEAR(to, m_page->GetSelectionEnd(), 2 * ColumnSamples());
    // The expected text is built from the selection the page holds, not from 6.2 s, because the
    // drag is exact to a column and the second decimal may differ.
    EXPECT_EQ(wxString::Format("%.2fs", m_page->GetSelectionStart() / double(Rate)),
              Control<wxTextCtrl>("ID_TEXTCTRL_SELECTION_START")->GetValue());
    // The press focused the note's stroke, whose region takes the focus colour (239, 220, 128); the
    // selection over it shows darkened by it.
    EXPECT_EQ(wxColour(96 & ~239, 115 & ~220, 190 & ~128), At(PaintPlot(), middle, 20));

    // Its menu assigns it to a free key.
    const std::unique_ptr<wxMenu> menu = m_page->MakeContextMenu((from + to) / 2);
    ASSERT_NE(nullptr, menu->FindItem(CImportView::MenuAssign));
    EXPECT_EQ("Assign Sample", menu->GetLabelText(CImportView::MenuAssign));
    // The command carries no position. That was given to MakeContextMenu, so the menu is made
    // first here and in the tests below.
    m_page->RunMenuCommand(CImportView::MenuAssign);
    Settle();
    EXPECT_EQ("Sample assigned.", StatusText());
    // The new stroke is added beside the seventh, although it lies inside it: nine in all.
    ASSERT_EQ(static_cast<size_t>(NoteCount + 1), Strokes().size());
    const CCommonStroke* added = CProjectDoc::Get()->FindStroke(CProjectDoc::Get()->GetLastGlobalStrokeID());
    ASSERT_NE(nullptr, added);
    EXPECT_NEAR(from, added->m_begin, 2 * ColumnSamples());
    EXPECT_NEAR(to, added->m_end, 2 * ColumnSamples());
}

TEST_F(ImportViewGraphTest, StrokeMenuAndZoomCommandsMoveTheView)
{
    AssignNotes();
    const std::vector<const CCommonStroke*> strokes = Strokes();
    ASSERT_EQ(static_cast<size_t>(NoteCount), strokes.size());
    // 5.3 s is in the middle of the sixth note, so the menu concerns strokes[5].
    const int inside = static_cast<int>(5.3 * Rate);
    const std::unique_ptr<wxMenu> menu = m_page->MakeContextMenu(inside);
    const std::vector<std::pair<int, const char*>> items = {{CImportView::MenuDisable, "Disable Sample"},
                                                            {CImportView::MenuDeassign, "Deassign Sample"},
                                                            {CImportView::MenuSplit, "Split Sample At Cursor"},
                                                            {CImportView::MenuZoomSample, "Zoom Sample"},
                                                            {CImportView::MenuZoomIn, "Zoom In"},
                                                            {CImportView::MenuZoomOut, "Zoom Out"},
                                                            {CImportView::MenuZoomOutFull, "Zoom Out Full"}};
    for (const auto& [id, label] : items)
    {
        SCOPED_TRACE(label);
        ASSERT_NE(nullptr, menu->FindItem(id));
        EXPECT_EQ(label, menu->GetLabelText(id));
    }
    // Nothing is selected in this test, so there is no range to assign and the entry must be
    // absent.
    EXPECT_EQ(nullptr, menu->FindItem(CImportView::MenuAssign));

    m_page->RunMenuCommand(CImportView::MenuZoomSample);
    EXPECT_EQ(static_cast<int>(strokes[5]->m_begin), m_graph->GetView().m_viewStart);
    EXPECT_EQ(static_cast<int>(strokes[5]->m_end), m_graph->GetView().m_viewEnd);
    // Kept as the reference for the next two steps. Zooming in leaves a third and zooming out
    // triples it again, with small losses from whole numbers: 17642 becomes 5880 and then 17640,
    // which is why a few samples of difference are accepted.
    const int width = m_graph->GetView().m_viewEnd - m_graph->GetView().m_viewStart;
    m_page->MakeContextMenu(inside);
    m_page->RunMenuCommand(CImportView::MenuZoomIn);
    EXPECT_NEAR(width / 3, m_graph->GetView().m_viewEnd - m_graph->GetView().m_viewStart, 2);
    m_page->RunMenuCommand(CImportView::MenuZoomOut);
    EXPECT_NEAR(width, m_graph->GetView().m_viewEnd - m_graph->GetView().m_viewStart, 3);
    m_page->RunMenuCommand(CImportView::MenuZoomOutFull);
    EXPECT_EQ(0, m_graph->GetView().m_viewStart);
    EXPECT_EQ(NoteCount * Rate, m_graph->GetView().m_viewEnd);

    // Deassigning from the menu takes the stroke and its region away.
    m_page->MakeContextMenu(inside);
    // The document may drop the stroke here, so nothing is read through the strokes list
    // afterwards.
    m_page->RunMenuCommand(CImportView::MenuDeassign);
    Settle();
    EXPECT_EQ("Sample deassigned.", StatusText());
    EXPECT_EQ(-1, m_graph->FindRegionAt(inside));
}

TEST_F(ImportViewGraphTest, ZoomButtonsAndScrollBarMoveTheView)
{
    AddRecording();
    // Button 6 is the preset for one second, so the view must become exactly Rate samples wide.
    wxToggleButton* oneSecond = m_graph->GetXButton(6);
    ASSERT_NE(nullptr, oneSecond);
    wxUIActionSimulator mouse;
    mouse.MouseMove(oneSecond->ClientToScreen(wxPoint(oneSecond->GetSize().x / 2, oneSecond->GetSize().y / 2)));
    Pump(30);
    mouse.MouseClick();
    Pump(100);
    EXPECT_EQ(6, m_graph->GetXZoomPreset());
    EXPECT_EQ(Rate, m_graph->GetView().m_viewEnd - m_graph->GetView().m_viewStart);
    ASSERT_TRUE(m_graph->GetScrollBar()->IsEnabled());
    // The thumb is as long as the visible part, and scroll positions are samples too: 2 * Rate
    // sent below is the new left edge.
    EXPECT_EQ(Rate, m_graph->GetScrollBar()->GetThumbSize());
    // Scrolling to 2 s shows 2 s .. 3 s.
    wxScrollEvent scroll(wxEVT_SCROLL_THUMBRELEASE, m_graph->GetScrollBar()->GetId(), 2 * Rate, wxHORIZONTAL);
    scroll.SetEventObject(m_graph->GetScrollBar());
    m_graph->GetScrollBar()->GetEventHandler()->ProcessEvent(scroll);
    EXPECT_EQ(2 * Rate, m_graph->GetView().m_viewStart);
    EXPECT_EQ(3 * Rate, m_graph->GetView().m_viewEnd);
    // The Y buttons set the amplitude range.
    wxCommandEvent half(wxEVT_TOGGLEBUTTON, m_graph->GetYButton(3)->GetId());
    half.SetEventObject(m_graph->GetYButton(3));
    // Setting one amplitude button must release its neighbour, as the buttons behave like a group
    // with one choice.
    m_graph->GetYButton(3)->GetEventHandler()->ProcessEvent(half);
    EXPECT_DOUBLE_EQ(1.1, m_graph->GetYZoom());
    EXPECT_TRUE(m_graph->GetYButton(3)->GetValue());
    EXPECT_FALSE(m_graph->GetYButton(2)->GetValue());
}

// A stroke on a key above the instrument's keys shows that key, marked, not the highest key.
TEST_F(ImportViewGraphTest, KeyOffTheInstrumentIsShownAsItIs)
{
    AddRecording();
    CProjectDoc* doc = CProjectDoc::Get();
    // AddStroke returns 0 on success. The stroke is put on key 105 directly, over samples 4410 to
    // 22050 of the first note, without going through the page's own key assignment.
    ASSERT_EQ(
        0, doc->AddStroke(m_page->GetAudioFileID(), 0.5f, 105, 0, Rate / 10, Rate / 2, -1, -1, -1, -1, true, 0, false));
    doc->UpdateStructure();
    // The field shows the key of the focused stroke, so the new one needs the focus before its key
    // can be read.
    CFocus::Get()->SelectStroke(doc->GetLastGlobalStrokeID());
    Settle();
    auto* key = Control<CSpinCtrlNote>("ID_PANEL_SPINCTRL_NOTE_FOCUSED_STROKE");
    ASSERT_NE(nullptr, key);
    EXPECT_EQ(105, key->GetNote());
    EXPECT_TRUE(key->IsMarked());
}

TEST_F(ImportViewGraphTest, PlayMovesTheCursorAcrossTheWaveform)
{
    const int device = AlsaCapture::FindDefaultOutput();
    ASSERT_GE(device, 0);
    // The stream has to exist before Play is called, and a machine without a default output fails
    // at the check above.
    m_stream = Ostrel::Audio::CreateDuplexStream(AlsaCapture::OutputSpec(device), -1);
    ASSERT_NE(nullptr, m_stream);
    AddRecording();
    m_view->Play(false);
    // A set, so a cursor that stands still counts once. Three different columns prove that it
    // moves.
    std::set<int> columns;
    // Ends the loop if playback stalls, so the test fails after 20 s instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (columns.size() < 3 && std::chrono::steady_clock::now() < deadline)
    {
        // The cursor moves through events of this same thread, so the loop has to let them run.
        wxTheApp->Yield();
        const int column = m_graph->GetPlot()->GetPlayCursorX();
        if (column >= 0)
            columns.insert(column);
    }
    EXPECT_GE(columns.size(), 3u);
    // The cursor is drawn where it stands.
    const int column = m_graph->GetPlot()->GetPlayCursorX();
    // A negative column means that no cursor is shown, as may be the case once playback has ended.
    // No events are handled between reading the column and painting, so the cursor cannot move
    // away in between.
    if (column >= 0)
    {
        const wxImage image = PaintPlot();
        EXPECT_EQ(wxColour(90, 90, 90), At(image, column, 5));
    }
    m_view->Stop();
}

TEST_F(ImportViewGraphTest, Screenshot)
{
    AssignNotes();
    // Selects part of the sixth note, so the picture shows a selection, a focused region and plain
    // regions together. Just the saving is checked, not the pixels.
    Drag(static_cast<int>(5.2 * Rate), static_cast<int>(5.45 * Rate));
    Pump(100);
    EXPECT_TRUE(SaveScreenshot(wxString(VELLORIA_TEST_OUTPUT_DIR) + "/import_view_eight_notes.png"));
}
