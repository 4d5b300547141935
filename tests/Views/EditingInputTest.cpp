// The editing pages driven as a user drives them, with real clicks and keys through the display
// server and a window manager: the sample a typed value lands in after a new sample was assigned
// above the focused one, the status line's word on refused input and on a sample sent on to a free
// key, and the read-only start fields.
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "Audio/AudioStream.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/AlsaCapture.h"
#include "Views/AudioFileList.h"
#include "Views/ImportView.h"
#include "Views/View.h"
#include "Views/Wave/WaveViewLoop.h"
#include "Views/Wave/WaveViewStart.h"
#include "Views/WaveGraph/PnlWaveGraph.h"
#include "Views/WaveGraph/PnlWavePlot.h"
#include "Views/Widgets/SpinCtrlNote.h"
#include "common/SoxTones.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <vector>

namespace
{
constexpr int FirstKey = 48;

// Playback runs on ALSA's file plug-in over its null device, which takes frames as fast as they
// come, long before a sound card would play them. ALSA reads this when PortAudio starts, before the
// first test.
class CAlsaEnvironment : public testing::Environment
{
  public:
    void SetUp() override { AlsaCapture::Install(); }
};
[[maybe_unused]] const auto* g_environment = testing::AddGlobalTestEnvironment(new CAlsaEnvironment);

class EditingInputTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_view = StartWithView(wxSize(1400, 950), &m_stream);
        ASSERT_NE(nullptr, m_view);
        m_import = dynamic_cast<CImportView*>(wxWindow::FindWindowById(XRCID("ID_PANEL_IMPORTVIEW"), Frame()));
        m_loop = dynamic_cast<CWaveViewLoop*>(Frame()->GetView()->GetPageObject(CView::PageLoop));
        ASSERT_NE(nullptr, m_import);
        ASSERT_NE(nullptr, m_loop);
        // Two tones of a second each, cut into the strokes of keys 48 and 49.
        const std::string path = MakeSoxTones(m_dir, "tones", {{220.0, 1.0}, {330.0, 1.0}}, 0.2, 0.5);
        ASSERT_FALSE(path.empty());
        wxArrayString files;
        files.push_back(path);
        m_import->RunImport(files, wxArrayString(), m_import->MakeDefaultOptions());
        Pump(100);
        Control<CSpinCtrlNote>(m_import, "ID_PANEL_SPINNOTE_AUTO_STROKE_START")->SetNote(FirstKey);
        ActivateFrame();
        ClickOn(Control<wxButton>(m_import, "ID_BUTTON_MULTI_ASSIGN"));
        ASSERT_EQ("Assign completed successfully.", StatusText());
        ASSERT_EQ((std::vector<int>{FirstKey, FirstKey + 1}), ZoneKeys());
    }
    void TearDown() override { StopAndQuit(m_view); }

    template <class T> static T* Control(wxWindow* page, const char* name)
    {
        auto* control = dynamic_cast<T*>(wxWindow::FindWindowById(XRCID(name), page));
        EXPECT_NE(nullptr, control) << name;
        return control;
    }
    static std::vector<int> ZoneKeys()
    {
        std::vector<int> keys;
        for (int z = 0; z < CProjectDoc::Get()->GetZoneCount(); ++z)
            keys.push_back(CProjectDoc::Get()->GetZone(z)->GetNo());
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    static CCommonStroke* StrokeAt(int key)
    {
        const CCommonZone* zone = CProjectDoc::Get()->FindZone(key);
        return zone && zone->GetStrokeCount() > 0 ? zone->GetStroke(0) : nullptr;
    }
    void ShowPage(int page)
    {
        m_view->GetNotebook()->SetSelection(static_cast<size_t>(page));
        Pump(250);
    }
    // Clicks into a text box, replaces its text by typing and presses Enter.
    static void TypeInto(wxTextCtrl* box, const wxString& text)
    {
        ASSERT_NE(nullptr, box);
        ClickOn(box);
        ASSERT_EQ(box, wxWindow::FindFocus())
            << "the click focuses the box; enabled " << box->IsEnabled() << " shown " << box->IsShownOnScreen();
        box->SelectAll();
        TypeText(text);
        PressKey(WXK_RETURN);
    }
    static wxTextCtrl* NoteText(wxWindow* noteControl)
    {
        return dynamic_cast<wxTextCtrl*>(noteControl->FindWindow(30600));
    }

    CTempDir m_dir;
    std::unique_ptr<Ostrel::Audio::CStreamDuplex> m_stream;
    CView* m_view = nullptr;
    CImportView* m_import = nullptr;
    CWaveViewLoop* m_loop = nullptr;
};
} // namespace

TEST_F(EditingInputTest, ValuesTypedAfterAnAssignAboveTheFocusedZoneLandInTheNewSample)
{
    // The highest zone is focused: its zone id is 0, the id a new zone above it takes.
    CCommonStroke* old = StrokeAt(FirstKey + 1);
    ASSERT_TRUE(CFocus::Get()->SelectStroke(old->m_globalID));
    ASSERT_EQ(0, CFocus::Get()->GetZoneID());
    ShowPage(CView::PageImport);
    // The recording opens with a click on its row.
    wxListCtrl* list = m_import->GetFileList();
    wxRect row;
    ASSERT_TRUE(list->GetItemRect(0, row));
    ClickAt(list, row.GetPosition() + wxPoint(10, row.height / 2));
    ASSERT_NE(-1, m_import->GetAudioFileID());
    // A drag over the waveform selects a range; the typed limits then set it exactly.
    CPnlWaveGraph* graph = m_import->GetGraph();
    const int rate = m_import->GetFileProxy()->GetSampleRate();
    const auto screenOf = [&](double seconds)
    { return graph->GetPlot()->ClientToScreen(wxPoint(graph->PositionToX(static_cast<int>(seconds * rate)), 40)); };
    wxUIActionSimulator mouse;
    // Inside the highest sample's region: a click there keeps it focused.
    const double from = old->m_begin / 44100.0 + 0.1;
    mouse.MouseMove(screenOf(from));
    Pump(30);
    mouse.MouseDown();
    Pump(30);
    mouse.MouseMove(screenOf(from + 0.2));
    Pump(30);
    mouse.MouseMove(screenOf(from + 0.4));
    Pump(30);
    mouse.MouseUp();
    Pump(100);
    ASSERT_TRUE(m_import->HasSelection());
    ASSERT_EQ(old, CFocus::Get()->GetStroke()) << "the drag lies in the highest sample, which stays focused";
    TypeInto(Control<wxTextCtrl>(m_import, "ID_TEXTCTRL_SELECTION_START"), wxString::Format("%.2f", from));
    TypeInto(Control<wxTextCtrl>(m_import, "ID_TEXTCTRL_SELECTION_STOP"), wxString::Format("%.2f", from + 0.5));
    TypeInto(NoteText(Control<wxWindow>(m_import, "ID_PANEL_MANUAL_STROKE_NOTE")), "C4");
    ClickOn(Control<wxButton>(m_import, "ID_BUTTON_MANUAL_ASSIGN"));
    ASSERT_EQ("Sample assigned.", StatusText());
    CCommonStroke* added = StrokeAt(60);
    ASSERT_NE(nullptr, added);
    ASSERT_EQ(added, CFocus::Get()->GetStroke()) << "the new sample is focused";
    const int oldLoopStart = static_cast<int>(old->m_loopStart);
    const bool wasOldLooped = old->m_loopEnabled;

    ShowPage(CView::PageLoop);
    ASSERT_NE(nullptr, m_loop->GetProxy());
    ClickOn(Control<wxWindow>(m_loop, "ID_RADIOBUTTON_LOOPTYPE_LONG"));
    ASSERT_TRUE(added->m_loopEnabled) << "the loop type reached the new sample";
    TypeInto(Control<wxTextCtrl>(m_loop, "ID_TEXT_STROKE_LOOP_START"), "100ms");
    // The recording's rate is 44,100 Hz.
    EXPECT_NEAR(added->m_begin + 0.1 * 44100, added->m_loopStart, 2.0);
    EXPECT_EQ(oldLoopStart, static_cast<int>(old->m_loopStart)) << "the sample below kept its loop";
    EXPECT_EQ(wasOldLooped, old->m_loopEnabled);
}

TEST_F(EditingInputTest, RefusedTypedValuesSayWhyInTheStatusLine)
{
    ASSERT_TRUE(CFocus::Get()->SelectStroke(StrokeAt(FirstKey)->m_globalID));
    ShowPage(CView::PageLoop);
    ClickOn(Control<wxWindow>(m_loop, "ID_RADIOBUTTON_LOOPTYPE_LONG"));
    CCommonStroke* stroke = StrokeAt(FirstKey);
    const double loopStart = stroke->m_loopStart;
    const wxString end = wxString::Format("(%.2f s)", m_loop->GetProxy()->GetEndPosition() /
                                                          static_cast<double>(m_loop->GetProxy()->GetSampleRate()));
    struct SCase
    {
        const char* typed;
        wxString status;
    };
    const SCase cases[] = {
        {"500", "Loop Start: 500 s lies past the end of the sample " + end + "; type 500ms for milliseconds"},
        {"abc", "Loop Start: \"abc\" is not a time; type seconds (1.5) or milliseconds (250ms)"},
        {"nan", "Loop Start: \"nan\" is not a time; type seconds (1.5) or milliseconds (250ms)"},
        {"1e300", "Loop Start: \"1e300\" is not a time; type seconds (1.5) or milliseconds (250ms)"},
        {"-5", "Loop Start: -5 s lies below 0"},
        {"1,2", "Loop Start: \"1,2\" is not a time; type seconds (1.5) or milliseconds (250ms)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.typed);
        TypeInto(Control<wxTextCtrl>(m_loop, "ID_TEXT_STROKE_LOOP_START"), c.typed);
        EXPECT_EQ(c.status, StatusText());
        EXPECT_EQ(loopStart, stroke->m_loopStart) << "nothing reached the sample";
    }

    // A gain that is not a number keeps the gain and says so.
    ShowPage(CView::PageMap);
    wxWindow* gainField = wxWindow::FindWindowById(XRCID("ID_SPINCTRL_STROKE_GAIN"), Frame());
    ASSERT_NE(nullptr, gainField);
    const double gain = CFocus::Get()->GetMapStroke()->m_gain;
    TypeInto(dynamic_cast<wxTextCtrl*>(gainField->FindWindow(30500)), "nan");
    EXPECT_TRUE(StatusText().EndsWith(": \"nan\" is not a gain in dB (-9.0 to 9.0 dB)")) << StatusText();
    EXPECT_EQ(gain, CFocus::Get()->GetMapStroke()->m_gain);
}

TEST_F(EditingInputTest, RefusedNumbersRangesAndNoteNamesSayWhyInTheStatusLine)
{
    CCommonStroke* stroke = StrokeAt(FirstKey);
    ASSERT_TRUE(CFocus::Get()->SelectStroke(stroke->m_globalID));
    ShowPage(CView::PageLoop);
    ClickOn(Control<wxWindow>(m_loop, "ID_RADIOBUTTON_LOOPTYPE_SHORT"));
    ASSERT_TRUE(stroke->m_shortLoopEnabled);
    const int cycles = stroke->m_loopCyclesShort;
    const double adjust = stroke->m_loopLengthAdjustShort;
    struct SCase
    {
        const char* field;
        const char* typed;
        const char* status;
    };
    const SCase loopCases[] = {
        {"ID_TEXTCTRL_SHORTLOOP_CYCLES", "11", "Cycles: 11 lies outside 0 to 10 cycles"},
        {"ID_TEXTCTRL_SHORTLOOP_CYCLES", "abc", "Cycles: \"abc\" is not a whole number of cycles"},
        {"ID_TEXTCTRL_LOOPSHORT_ADJUST", "12", "Length Adjust: 12 lies outside -10 to 10 samples"},
        {"ID_TEXTCTRL_LOOPSHORT_ADJUST", "nan", "Length Adjust: \"nan\" is not a number of samples"},
    };
    for (const SCase& c : loopCases)
    {
        SCOPED_TRACE(c.typed);
        // The layout hides the short loop's typed fields; shown here, they take keys as any other.
        wxTextCtrl* box = Control<wxTextCtrl>(m_loop, c.field);
        box->Show();
        m_loop->Layout();
        Pump(50);
        TypeInto(box, c.typed);
        EXPECT_EQ(c.status, StatusText());
        EXPECT_EQ(cycles, stroke->m_loopCyclesShort);
        EXPECT_EQ(adjust, stroke->m_loopLengthAdjustShort);
    }

    // The import page's range boxes, with the recording open.
    ShowPage(CView::PageImport);
    wxListCtrl* list = m_import->GetFileList();
    wxRect row;
    ASSERT_TRUE(list->GetItemRect(0, row));
    ClickAt(list, row.GetPosition() + wxPoint(10, row.height / 2));
    Pump(100);
    // A range dragged over the graph gives the boxes something to hold.
    CPnlWavePlot* plot = m_import->GetGraph()->GetPlot();
    const wxSize plotSize = plot->GetClientSize();
    wxUIActionSimulator sim;
    sim.MouseMove(plot->ClientToScreen(wxPoint(plotSize.x / 5, plotSize.y / 2)));
    Pump(30);
    sim.MouseDown();
    Pump(30);
    sim.MouseMove(plot->ClientToScreen(wxPoint(plotSize.x / 2, plotSize.y / 2)));
    Pump(30);
    sim.MouseUp();
    Pump(100);
    const SCase importCases[] = {
        {"ID_TEXTCTRL_SELECTION_START", "abc", "Range Begin: \"abc\" is not a time; type seconds (such as 1.25)"},
        {"ID_TEXTCTRL_SELECTION_STOP", "1,5", "Range End: \"1,5\" is not a time; type seconds (such as 1.25)"},
        {"ID_TEXTCTRL_SELECTION_STOP", "99999999999",
         "Range End: 99999999999 s lies outside the file (0.00s to 3.40s)"},
    };
    for (const SCase& c : importCases)
    {
        SCOPED_TRACE(c.typed);
        TypeInto(Control<wxTextCtrl>(m_import, c.field), c.typed);
        EXPECT_EQ(c.status, StatusText().ToStdString());
    }

    // A note name left incomplete at Enter gives way to the note, and says so.
    CSpinCtrlNote* rootKey = Control<CSpinCtrlNote>(m_import, "ID_PANEL_MANUAL_STROKE_NOTE");
    const int key = rootKey->GetNote();
    TypeInto(NoteText(rootKey), "E");
    EXPECT_EQ("Root Key: \"E\" is not a note name (such as C4 or F#3)", StatusText().ToStdString());
    EXPECT_EQ(key, rootKey->GetNote());
}

TEST_F(EditingInputTest, ARootKeyTypedOntoAKeyThatHoldsASampleSaysWhereTheSampleWent)
{
    // 49 moved onto 48, which holds a sample: down to the next free key below.
    ASSERT_TRUE(CFocus::Get()->SelectStroke(StrokeAt(FirstKey + 1)->m_globalID));
    ShowPage(CView::PageImport);
    CSpinCtrlNote* rootKey = Control<CSpinCtrlNote>(m_import, "ID_PANEL_SPINCTRL_NOTE_FOCUSED_STROKE");
    ASSERT_TRUE(rootKey->IsShownOnScreen());
    TypeInto(NoteText(rootKey), "C3");
    EXPECT_EQ((std::vector<int>{FirstKey - 1, FirstKey}), ZoneKeys());
    EXPECT_EQ("Root Key: C3 holds a sample; the sample went to B2, the next free key below it", StatusText());
}

TEST_F(EditingInputTest, StartFieldsOnlyShowTheirValuesAndTheMarkerStandsAtTheValue)
{
    CCommonStroke* stroke = StrokeAt(FirstKey);
    ASSERT_TRUE(CFocus::Get()->SelectStroke(stroke->m_globalID));
    struct SCase
    {
        int page;
        const char* pageName;
        const char* field;
    };
    const SCase cases[] = {
        {CView::PageStart, "ID_PANEL_WAVEVIEW_START", "ID_TEXTCTRL_START"},
        {CView::PageAltStart, "ID_PANEL_WAVEVIEW_START_SKIP_ATTACK", "ID_TEXTCTRL_START_SECONDARY"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.field);
        ShowPage(c.page);
        wxWindow* page = wxWindow::FindWindowById(XRCID(c.pageName), Frame());
        wxTextCtrl* field = Control<wxTextCtrl>(page, c.field);
        ASSERT_TRUE(field->IsShownOnScreen());
        EXPECT_FALSE(field->IsEditable());
        EXPECT_EQ(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE), field->GetBackgroundColour())
            << "drawn as a value, not as an entry";
        const wxString shown = field->GetValue();
        ClickOn(field);
        EXPECT_NE(field, wxWindow::FindFocus()) << "no caret: the click does not focus it";
        TypeText("5");
        EXPECT_EQ(shown, field->GetValue());
    }

    // The alternate start moved by its transport: the marker stands at the value the field shows.
    auto* altStart = dynamic_cast<CWaveViewStartSkipAttack*>(Frame()->GetView()->GetPageObject(CView::PageAltStart));
    ASSERT_NE(nullptr, altStart);
    wxWindow* transport = Control<wxWindow>(altStart, "ID_SPINBUTTON_SKIPATTACK_TRANSPORT");
    for (int i = 0; i < 3; ++i)
        ClickAt(transport, wxPoint(transport->GetClientSize().x * 3 / 4, transport->GetClientSize().y / 2));
    ASSERT_GT(stroke->m_startSecondary, stroke->m_start);
    CStrokeProxy* proxy = altStart->GetProxy();
    ASSERT_NE(nullptr, proxy);
    const double fieldMs = (stroke->m_startSecondary - stroke->m_start) * 1000.0 / 44100;
    const double markerMs = altStart->GetGraph()->GetSkipAttackPosition() * 1000.0 / proxy->GetSampleRate();
    EXPECT_NEAR(fieldMs, markerMs, 0.1);
}

TEST_F(EditingInputTest, SpaceStartsAndStopsPlaybackAndTheCursorFollowsTheStream)
{
    // The output chosen in the audio settings as their dialog keeps it (low latency, the buffer left
    // to the device), opened as the program opens it at its start.
    const int device = AlsaCapture::FindDefaultOutput();
    ASSERT_GE(device, 0);
    Ostrel::Audio::CStreamDuplexSpec chosen;
    chosen.m_sampleRate = 44100;
    chosen.m_bufferFrames = 0;
    chosen.m_output.device = device;
    chosen.m_output.channels = 2;
    chosen.m_output.sampleFormat = Ostrel::Audio::SampleFormatInt16;
    chosen.m_output.ApplyLatencyMode(false);
    Ostrel::Audio::CStreamDuplexSpecList settings;
    settings.Add(chosen);
    settings.Save();
    m_stream = Ostrel::Audio::CreateDefaultDuplexStream();
    ASSERT_NE(nullptr, m_stream);
    struct SCase
    {
        int page;
        const char* status;
    };
    const SCase cases[] = {
        {CView::PageLoop, "Playing focused sample..."},
        {CView::PageImport, "Playing file..."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.status);
        ShowPage(c.page);
        if (c.page == CView::PageImport)
        {
            // The recording opens with a click on its row; no sample stays focused.
            wxListCtrl* list = m_import->GetFileList();
            wxRect row;
            ASSERT_TRUE(list->GetItemRect(0, row));
            ClickAt(list, row.GetPosition() + wxPoint(10, row.height / 2));
            CFocus::Get()->ClearStroke(true);
        }
        else
            ASSERT_TRUE(CFocus::Get()->SelectStroke(StrokeAt(FirstKey)->m_globalID));
        Pump(100);
        CPnlWavePlot* plot = (c.page == CView::PageImport ? m_import->GetGraph() : m_loop->GetGraph())->GetPlot();
        ActivateFrame();
        PressKey(WXK_SPACE);
        ASSERT_NE(nullptr, m_view->GetPlayer());
        EXPECT_EQ(c.status, StatusText());
        // The null device has taken the whole sound at once; the cursor still walks at the pace
        // the sound is heard.
        std::set<int> columns;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
        while (std::chrono::steady_clock::now() < end)
        {
            Pump(30);
            if (plot->GetPlayCursorX() >= 0)
                columns.insert(plot->GetPlayCursorX());
        }
        EXPECT_GE(columns.size(), 5u) << "the cursor moves";
        ASSERT_NE(nullptr, m_view->GetPlayer()) << "a sound of a second is still playing";
        PressKey(WXK_SPACE);
        EXPECT_EQ(nullptr, m_view->GetPlayer()) << "Space stops it";
        EXPECT_EQ("", StatusText());
    }
}
