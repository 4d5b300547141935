// The wave pages in the running program, on strokes cut from a recording of sine tones made by sox:
// every control driven (the mouse where a user would click) and the stroke checked after each step,
// a short loop found by the search and then played, the batch commands over the project with their
// reports, and a screenshot of the loop page with a loop set.
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "App/Quorvex.h"
#include "Model/AppConstants.h"
#include "Model/AudioAccess.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/AlsaCapture.h"
#include "Views/GlobalProgress.h"
#include "Views/ImportView.h"
#include "Views/StrokePlayer.h"
#include "Views/View.h"
#include "Views/Wave/WaveEdit.h"
#include "Views/Wave/WaveViewLoop.h"
#include "Views/Wave/WaveViewStart.h"
#include "Views/Wave/WaveViewStroke.h"
#include "Views/WaveGraph/PnlWaveGraph.h"
#include "Views/WaveGraph/PnlWavePlot.h"
#include "Views/Widgets/SpinCtrl.h"
#include "Views/Widgets/SpinCtrlNote.h"
#include "Views/Widgets/SpinCtrldB.h"
#include "common/SoxTones.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The tones: frequency and length in seconds, each followed by 0.5 s of silence.
struct STone
{
    double frequency;
    double seconds;
};
// Index k here is also the stroke index in the tests, because the strokes are sorted by their
// place in the recording. The order from longest to shortest matters: stroke 0 has room for a loop
// ending at 1.4 s, while the later ones force loops to be moved.
const STone Tones[] = {{220.0, 1.5}, {261.63, 1.0}, {329.63, 0.6}, {440.0, 0.3}};
// Has to equal the number of entries in Tones. It bounds the loops over the strokes and sizes the
// per-stroke table of loop places in the alternate start test.
constexpr int ToneCount = 4;
// Key of A3, whose pitch is the 220 Hz of the first tone. The strokes go on the consecutive keys
// 57 to 60 although the tones are further apart, which is what gives the mapping check something
// to report.
constexpr int FirstKey = 57;

// Filled once before the first test and read back by the playback test, to find the sound that the
// output device received.
std::string g_capture;

class CAlsaEnvironment : public testing::Environment
{
  public:
    // Runs once for the whole program, before the first fixture is set up, so the capture is
    // installed before the application opens any view.
    void SetUp() override { g_capture = AlsaCapture::Install(); }
};
// The initialiser registers the environment while static objects are built, which is before the
// tests run. Google Test takes ownership of the object, so nothing deletes it here and the pointer
// is not read again.
[[maybe_unused]] const auto* g_environment = testing::AddGlobalTestEnvironment(new CAlsaEnvironment);

struct SProxyDeleter
{
    // Proxies asked for by the tests themselves go back through the audio access rather than a
    // plain delete. The pointers from ProxyOf are the pages' own and must not be wrapped in this.
    void operator()(CStrokeProxy* proxy) const { GetAudioAccess().DeleteStrokeProxy(proxy); }
};
using ProxyPtr = std::unique_ptr<CStrokeProxy, SProxyDeleter>;

class WavePagesTest : public testing::Test
{
  protected:
    // Order matters: the view has to exist before its pages can be looked up, and the import page
    // must be found before MakeProject can drive it. A failed assertion here skips the test body,
    // but TearDown still runs.
    void SetUp() override
    {
        // The address of the still empty m_stream is handed over, not a stream. The playback test
        // fills it later, just before it calls Play.
        m_view = StartWithView(wxSize(1500, 950), &m_stream);
        ASSERT_NE(nullptr, m_view);
        m_import = dynamic_cast<CImportView*>(wxWindow::FindWindowById(XRCID("ID_PANEL_IMPORTVIEW"), Frame()));
        ASSERT_NE(nullptr, m_import);
        m_loop = FindPage<CWaveViewLoop>(CView::PageLoop);
        m_start = FindPage<CWaveViewStart>(CView::PageStart);
        m_altStart = FindPage<CWaveViewStartSkipAttack>(CView::PageAltStart);
        m_strokePage = FindPage<CWaveViewStroke>(CView::PageStroke);
        ASSERT_NE(nullptr, m_loop);
        ASSERT_NE(nullptr, m_start);
        ASSERT_NE(nullptr, m_altStart);
        ASSERT_NE(nullptr, m_strokePage);
        // An ASSERT inside a helper returns from that helper alone. This wrapper turns such a
        // failure into a stop of SetUp as well, so no test body runs on a half-built project.
        ASSERT_NO_FATAL_FAILURE(MakeProject());
    }
    void TearDown() override { StopAndQuit(m_view); }

    // The cast gives null both for a missing page and for one of another class, so the null checks
    // in SetUp also prove that each page number leads to the expected type.
    template <class T> T* FindPage(int page) { return dynamic_cast<T*>(m_view->GetPageObject(page)); }
    // Looks a control up by its resource name among the descendants of one page. Null means that
    // the name is absent or that the control is not a T.
    template <class T> static T* Ctl(wxWindow* page, const char* name)
    {
        return dynamic_cast<T*>(wxWindow::FindWindowById(XRCID(name), page));
    }

    // The tones in one 16-bit stereo recording, cut into strokes keyed from A3 upwards.
    void MakeProject()
    {
        // Goes the way a user would: write one recording, import it, set the first key and press
        // the assign button. The strokes that come out are what every test of the fixture edits.
        std::vector<SSoxTone> tones;
        for (const STone& tone : Tones)
            tones.push_back({tone.frequency, tone.seconds});
        const std::string path = MakeSoxTones(m_dir, "tones", tones, 0.2, 0.5);
        ASSERT_FALSE(path.empty());
        wxArrayString files;
        files.push_back(path);
        m_import->RunImport(files, wxArrayString(), m_import->MakeDefaultOptions());
        Pump(100);
        Ctl<CSpinCtrlNote>(m_import, "ID_PANEL_SPINNOTE_AUTO_STROKE_START")->SetNote(FirstKey);
        Ctl<wxCheckBox>(m_import, "ID_CHECKBOX_MULTI_SAMPLE_CONTINUOUS")->SetValue(false);
        // The button's event is sent straight to the import page, whose handler has run by the
        // time ProcessEvent returns. The first key and the check box are therefore set before it.
        wxCommandEvent click(wxEVT_BUTTON, XRCID("ID_BUTTON_MULTI_ASSIGN"));
        m_import->GetEventHandler()->ProcessEvent(click);
        Pump(100);
        ASSERT_EQ("Assign completed successfully.", StatusText());
        // One stroke per tone is the ground for using the same index in Stroke(k) and Tones[k]. If
        // the cutting had split or joined tones, the later expectations would compare the wrong
        // pairs.
        ASSERT_EQ(static_cast<size_t>(ToneCount), Strokes().size());
    }
    // The strokes in the order of the recording.
    static std::vector<CCommonStroke*> Strokes()
    {
        // Collected afresh from the document at each call, so the result reflects the strokes as
        // they are now. The document groups them by zone, which need not be the order of the
        // recording.
        std::vector<CCommonStroke*> strokes;
        const CProjectDoc* doc = CProjectDoc::Get();
        for (int z = 0; z < doc->GetZoneCount(); ++z)
            for (int i = 0; i < doc->GetZone(z)->GetStrokeCount(); ++i)
                strokes.push_back(doc->GetZone(z)->GetStroke(i));
        // m_begin is a position in the recording. All strokes come from the same file, so
        // comparing these positions gives the order of the tones.
        std::sort(strokes.begin(), strokes.end(),
                  [](const CCommonStroke* a, const CCommonStroke* b) { return a->m_begin < b->m_begin; });
        return strokes;
    }
    // The index is not checked: k has to lie between 0 and ToneCount - 1.
    static CCommonStroke* Stroke(int k) { return Strokes()[static_cast<size_t>(k)]; }
    // Focuses a stroke and shows a notebook page.
    void Show(int strokeIndex, int page)
    {
        // The focus is set before the page is switched, so the page comes up with the wanted
        // stroke. Selection goes by the stroke's global ID, not by its index.
        ASSERT_TRUE(CFocus::Get()->SelectStroke(Stroke(strokeIndex)->m_globalID));
        if (m_view->GetNotebook()->GetSelection() != page)
            m_view->GetNotebook()->SetSelection(static_cast<size_t>(page));
        // Lets the events queued by the focus and page change run, so that the tests can read the
        // page's controls and proxy straight afterwards.
        Pump(250);
    }
    static CStrokeProxy* ProxyOf(WavePage::CWaveView* page) { return page->GetProxy(); }

    // A user's click in the middle of a control (or in one half of an arrow pair: right is up).
    static void Click(wxWindow* window, int half = 0)
    {
        ASSERT_NE(nullptr, window);
        // The simulator moves the real pointer, so a press on a hidden control would land on
        // whatever lies at that place. Checking visibility first makes such a case fail here
        // instead of in a later expectation.
        ASSERT_TRUE(window->IsShownOnScreen());
        const wxSize size = window->GetClientSize();
        // The middle by default. For a pair of arrows 40 pixels wide, a positive half gives x = 30
        // and a negative one x = 10.
        int x = size.x / 2;
        if (half > 0)
            x = size.x * 3 / 4;
        else if (half < 0)
            x = size.x / 4;
        wxUIActionSimulator mouse;
        mouse.MouseMove(window->ClientToScreen(wxPoint(x, size.y / 2)));
        // The event loop has to turn between moving, pressing and releasing, so that each step is
        // delivered before the next one is made.
        Pump(20);
        mouse.MouseDown();
        Pump(20);
        mouse.MouseUp();
        Pump(60);
    }
    // A press of one of the arrows, as the arrows report it (a real press repeats while the page
    // redraws its graphs under the sanitizers, slower than the repeat interval).
    static void Arrow(wxWindow* page, const char* name, bool up) { Spin(page, name, up); }
    // The handler runs inside ProcessEvent, so the effect can be checked on the next line without
    // pumping. This also works for arrows that the layout hides, which a mouse click could not
    // reach.
    static void Spin(wxWindow* page, const char* name, bool up)
    {
        wxWindow* arrows = Ctl<wxWindow>(page, name);
        ASSERT_NE(nullptr, arrows);
        wxSpinEvent event(up ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, arrows->GetId());
        event.SetEventObject(arrows);
        arrows->GetEventHandler()->ProcessEvent(event);
    }
    // Text typed into a box, then Enter.
    static void Enter(wxWindow* page, const char* name, const wxString& text)
    {
        wxTextCtrl* box = Ctl<wxTextCtrl>(page, name);
        ASSERT_NE(nullptr, box);
        // ChangeValue sets the text without sending a text event, unlike SetValue. The Enter event
        // below is thus the one thing that makes the page take the entry.
        box->ChangeValue(text);
        wxCommandEvent event(wxEVT_TEXT_ENTER, box->GetId());
        event.SetEventObject(box);
        event.SetString(text);
        box->GetEventHandler()->ProcessEvent(event);
    }
    // The slider moved to a position, as its drag reports it.
    static void Slide(wxWindow* page, const char* name, int position)
    {
        wxSlider* slider = Ctl<wxSlider>(page, name);
        ASSERT_NE(nullptr, slider);
        // Setting a slider from code sends no event, so the page would not notice it; the event is
        // built by hand. Positions run from 0 to 1000, in thousandths of the range that the slider
        // stands for.
        slider->SetValue(position);
        wxCommandEvent event(wxEVT_SLIDER, slider->GetId());
        event.SetEventObject(slider);
        event.SetInt(position);
        slider->GetEventHandler()->ProcessEvent(event);
    }
    static void GraphClick(WavePage::CWaveView* page, int kind, int position)
    {
        // The event goes to the page as if its graph had sent it, with the position already in
        // samples. The graph's own conversion from pixels to samples is therefore not part of
        // these tests.
        wxPnlWaveGraphEvent event(wxEVT_PNL_WAVEGRAPH);
        event.SetEventObject(page->GetGraph());
        event.m_graphId = 0;
        event.m_kind = kind;
        event.m_position = position;
        page->GetEventHandler()->ProcessEvent(event);
    }
    static wxString Text(wxWindow* page, const char* name) { return Ctl<wxTextCtrl>(page, name)->GetValue(); }
    static bool IsEnabled(wxWindow* page, const char* name) { return Ctl<wxWindow>(page, name)->IsEnabled(); }
    // The progress gauge in percent: 100 after a completed batch, and less while one is running or
    // after it was cancelled.
    static int Gauge() { return Ctl<wxGauge>(Frame()->GetProgress(), "ID_GAUGE_GLOBAL")->GetValue(); }
    // Queues an action for the next time the application handles pending events. Queued just
    // before a batch starts, it runs when the batch lets events through, in the middle of the
    // work. Actions that capture locals by reference have to run before the test returns.
    static void DuringRun(std::function<void()> action) { wxGetApp().CallAfter(std::move(action)); }

    CTempDir m_dir;
    // Stays empty except in the playback test. The view was given its address in SetUp, so this
    // member must not be replaced by a stream held elsewhere.
    std::unique_ptr<Ostrel::Audio::CStreamDuplex> m_stream;
    CView* m_view = nullptr;
    CImportView* m_import = nullptr;
    CWaveViewLoop* m_loop = nullptr;
    CWaveViewStart* m_start = nullptr;
    CWaveViewStartSkipAttack* m_altStart = nullptr;
    CWaveViewStroke* m_strokePage = nullptr;
};
} // namespace

// The steps build on one another: each expected value starts from what the step before it left, so
// a step cannot be moved or dropped without reworking those that follow. The long loop comes
// first, then the stop and fade-out, which the page offers while the loop is off.
TEST_F(WavePagesTest, LoopPageEditsTheLongLoopAndTheStop)
{
    Show(0, CView::PageLoop);
    ASSERT_TRUE(m_loop->IsActive());
    EXPECT_NE("No file opened", m_loop->GetFileLabel()->GetLabel());
    EXPECT_TRUE(m_loop->GetGraph()->HasStroke());
    EXPECT_EQ(WavePage::CWaveView::ModeLoop, m_loop->GetGraphMode());
    CCommonStroke* stroke = Stroke(0);
    CStrokeProxy* proxy = ProxyOf(m_loop);
    ASSERT_NE(nullptr, proxy);
    // Positions in the proxy count samples at this rate, and the expectations are derived from it
    // rather than from a fixed number.
    const int rate = proxy->GetSampleRate();
    ASSERT_GT(rate, 0);

    Click(Ctl<wxWindow>(m_loop, "ID_RADIOBUTTON_LOOPTYPE_LONG"));
    EXPECT_TRUE(stroke->m_loopEnabled);
    EXPECT_FALSE(stroke->m_shortLoopEnabled);
    EXPECT_TRUE(Ctl<wxRadioButton>(m_loop, "ID_RADIOBUTTON_LOOPTYPE_LONG")->GetValue());
    // The loop type decides which groups of controls can be used: a long loop opens the start and
    // length fields, and closes the stop fields and the short loop's crossfade choices.
    EXPECT_TRUE(IsEnabled(m_loop, "ID_TEXT_STROKE_LOOP_LENGTH"));
    EXPECT_FALSE(IsEnabled(m_loop, "ID_TEXTCTRL_STOP"));
    EXPECT_FALSE(IsEnabled(m_loop, "ID_RADIOBUTTON_SHORT_XFADE_25"));
    // Fetched again after the change of loop type instead of relying on the earlier pointer.
    proxy = ProxyOf(m_loop);

    Enter(m_loop, "ID_TEXT_STROKE_LOOP_START", "0.5s");
    const int loopStart = static_cast<int>(0.5 * rate);
    EXPECT_EQ(loopStart, proxy->GetLoopStart());
    // The box shows the stored sample position formatted anew, not the text that was typed, so
    // "0.5s" is replaced by whatever FormatTime makes of it.
    EXPECT_EQ(WaveEdit::FormatTime(static_cast<double>(loopStart) / rate), Text(m_loop, "ID_TEXT_STROKE_LOOP_START"));

    // A loop under 100 ms becomes 100 ms.
    Enter(m_loop, "ID_TEXT_STROKE_LOOP_LENGTH", "1ms");
    // The running expectation for the loop length. At 44100 Hz it starts at 4410 samples, and the
    // arrow checks below change it as they go.
    int length = WaveEdit::MinLoopLength(0, rate);
    EXPECT_EQ(length, proxy->GetLoopLength());
    Arrow(m_loop, "ID_SPINBUTTON_LOOP_LENGTH_TRANSPORT", true);
    // The macro evaluates its argument once, so the += inside it also carries the new length
    // forward. From 4410 the steps give 5410, then 5400, then 5401.
    EXPECT_EQ(length += 1000, proxy->GetLoopLength());
    Arrow(m_loop, "ID_SPINBUTTON_LOOP_LENGTH_TEN", true);
    // Up on this pair takes 10 samples off, and down on the next pair adds one. The transport pair
    // goes the other way, with up making the loop longer.
    EXPECT_EQ(length -= 10, proxy->GetLoopLength());
    Arrow(m_loop, "ID_SPINBUTTON_LOOP_LENGTH_ONE", false);
    EXPECT_EQ(length += 1, proxy->GetLoopLength());
    EXPECT_EQ(wxString::Format("%d", length), Text(m_loop, "ID_TEXT_STROKE_LOOP_LENGTH_SAMPLES"));
    // A refused entry gets the stored value back.
    Enter(m_loop, "ID_TEXT_STROKE_LOOP_LENGTH", "abc");
    EXPECT_EQ(length, proxy->GetLoopLength());
    EXPECT_EQ(WaveEdit::FormatTime(static_cast<double>(length) / rate), Text(m_loop, "ID_TEXT_STROKE_LOOP_LENGTH"));

    Enter(m_loop, "ID_TEXTCTRL_XFADE", "10ms");
    EXPECT_EQ(static_cast<int>(0.01 * rate), proxy->GetLoopXFadeLength());
    Slide(m_loop, "ID_SCROLLBAR_XFADE", 500);
    // The crossfade slider is scaled to the loop length, so its middle is half the loop: 2700
    // samples for a loop of 5401.
    EXPECT_EQ(length / 2, proxy->GetLoopXFadeLength());
    Arrow(m_loop, "ID_SPINBUTTON_LOOP_LONG_XFADE_TRANSPORT", true);
    EXPECT_EQ(length / 2 + 300, proxy->GetLoopXFadeLength());
    Spin(m_loop, "ID_SPINBUTTON_LOOP_XFADE", false);
    // This second pair of arrows takes the same step of 300 samples as the transport pair, so one
    // press down undoes the press up before it.
    EXPECT_EQ(length / 2, proxy->GetLoopXFadeLength());

    Click(Ctl<wxWindow>(m_loop, "ID_RADIOBUTTON_XFMODE_CURVE2"));
    EXPECT_EQ(2, stroke->m_loopXFModeLong);
    EXPECT_FALSE(Ctl<wxRadioButton>(m_loop, "ID_RADIOBUTTON_XFMODE_LINEAR")->GetValue());
    Click(Ctl<wxWindow>(m_loop, "ID_RADIOBUTTON_XFMODE_CURVE1"));
    EXPECT_EQ(1, stroke->m_loopXFModeLong);

    Arrow(m_loop, "ID_SPINBUTTON_LOOP_START_TRANSPORT", true);
    EXPECT_EQ(loopStart + 1000, proxy->GetLoopStart());
    Arrow(m_loop, "ID_SPINBUTTON_LOOP_START", false);
    // One transport step of 1000 up and one single step down leave the start 999 samples on.
    EXPECT_EQ(loopStart + 999, proxy->GetLoopStart());
    Slide(m_loop, "ID_STROKE_LOOP_START_SCROLL", 100);
    // The start slider is scaled to the whole stroke and the result is cut to a whole sample. In a
    // stroke of 66150 samples, position 100 stands for sample 6615.
    EXPECT_EQ(static_cast<int>(100.0 * proxy->GetLength() / 1000), proxy->GetLoopStart());

    // A longer loop keeps the crossfade; a shorter one cuts it.
    Slide(m_loop, "ID_STROKE_LOOP_LENGTH_SCROLL", 300);
    length = static_cast<int>(300.0 * proxy->GetLength() / 1000);
    EXPECT_EQ(length, proxy->GetLoopLength());
    // The position is turned into samples and then back into a slider position. Cutting to whole
    // samples on the way must not let the slider slip to 299.
    EXPECT_EQ(300, Ctl<wxSlider>(m_loop, "ID_STROKE_LOOP_LENGTH_SCROLL")->GetValue());
    Enter(m_loop, "ID_TEXTCTRL_XFADE", "0.5s");
    // A precondition for the next check: a crossfade no longer than the shortest loop would not
    // need cutting, and the test would prove nothing.
    ASSERT_GT(proxy->GetLoopXFadeLength(), WaveEdit::MinLoopLength(0, rate));
    Enter(m_loop, "ID_TEXT_STROKE_LOOP_LENGTH_SAMPLES", "10");
    // Ten samples are far below the shortest loop, so the length is raised to the minimum. The
    // crossfade may not exceed the loop and comes down to the same value.
    EXPECT_EQ(WaveEdit::MinLoopLength(0, rate), proxy->GetLoopLength());
    EXPECT_EQ(WaveEdit::MinLoopLength(0, rate), proxy->GetLoopXFadeLength());

    // The graph: a left press moves the loop start, a right press the loop end.
    GraphClick(m_loop, wxPnlWavePlotEvent::LeftDown, rate / 4);
    EXPECT_EQ(rate / 4, proxy->GetLoopStart());
    GraphClick(m_loop, wxPnlWavePlotEvent::RightDown, rate / 4 + rate / 2);
    // The right press gives the loop's end, and the length is the distance from the start. At
    // 44100 Hz that is 33075 - 11025 = 22050.
    EXPECT_EQ(rate / 2, proxy->GetLoopLength());
    // An edit made in the graph must also move the slider, not just the stored value.
    EXPECT_EQ(WaveEdit::SliderOf(rate / 4, proxy->GetLength()),
              Ctl<wxSlider>(m_loop, "ID_STROKE_LOOP_START_SCROLL")->GetValue());
    EXPECT_TRUE(m_loop->GetGraph()->GetView().m_strokeLength > 0);

    // The close-up shows the joint while "View trim" is ticked.
    EXPECT_FALSE(m_loop->GetCloseUpGraph()->IsShown());
    Click(Ctl<wxWindow>(m_loop, "ID_CHECKBOX_VIEW_TRIM"));
    EXPECT_TRUE(m_loop->GetCloseUpGraph()->IsShown());
    EXPECT_TRUE(m_loop->GetCloseUpGraph()->HasStroke());
    Click(Ctl<wxWindow>(m_loop, "ID_CHECKBOX_VIEW_TRIM"));
    EXPECT_FALSE(m_loop->GetCloseUpGraph()->IsShown());

    // No loop: the stop and the fade-out.
    Click(Ctl<wxWindow>(m_loop, "ID_RADIOBUTTON_LOOPTYPE_OFF"));
    EXPECT_FALSE(stroke->m_loopEnabled);
    EXPECT_TRUE(IsEnabled(m_loop, "ID_TEXTCTRL_STOP"));
    EXPECT_FALSE(IsEnabled(m_loop, "ID_TEXT_STROKE_LOOP_START"));
    proxy = ProxyOf(m_loop);
    Enter(m_loop, "ID_TEXTCTRL_STOP", "1s");
    EXPECT_EQ(rate, proxy->GetStopPosition());
    Arrow(m_loop, "ID_SPINBUTTON_STOP_TRANSPORT", true);
    EXPECT_EQ(rate + 1000, proxy->GetStopPosition());
    Arrow(m_loop, "ID_SPINBUTTON_STOP_TRANSPORT", false);
    EXPECT_EQ(rate, proxy->GetStopPosition());
    Slide(m_loop, "ID_SCROLLBAR_STOP", 1000);
    EXPECT_EQ(proxy->GetLength(), proxy->GetStopPosition());
    // The same left press that set the loop start above now sets the stop, because the loop is
    // off.
    GraphClick(m_loop, wxPnlWavePlotEvent::LeftDown, rate / 2);
    EXPECT_EQ(rate / 2, proxy->GetStopPosition());

    Enter(m_loop, "ID_TEXTCTRL_STOP_FADEOUT", "250ms");
    // A tolerance of one sample allows for rounding where the fade-out is converted between time
    // and samples.
    EXPECT_NEAR(rate / 4, proxy->GetFadeOutLength(), 1);
    Enter(m_loop, "ID_TEXTCTRL_STOP_FADEOUT", "2s"); // one second at most
    // An entry over the limit is refused and the earlier 250 ms stay; it is not cut down to one
    // second.
    EXPECT_NEAR(rate / 4, proxy->GetFadeOutLength(), 1);
    Slide(m_loop, "ID_SCROLLBAR_STOP_FADEOUT", 1000);
    // The end of this slider stands for one second whatever the stroke's length, unlike the stop
    // slider, whose end is the end of the stroke.
    EXPECT_NEAR(rate, proxy->GetFadeOutLength(), 1);
    Arrow(m_loop, "ID_SPINBUTTON_FADEOUT_TRANSPORT", true);
    EXPECT_NEAR(rate, proxy->GetFadeOutLength(), 1);
    // Both ends hold: a step up at one second changed nothing above, and a step down from 0 must
    // not make the length negative. The step up that follows shows the size of a step, 100
    // samples.
    Slide(m_loop, "ID_SCROLLBAR_STOP_FADEOUT", 0);
    Arrow(m_loop, "ID_SPINBUTTON_FADEOUT_TRANSPORT", false);
    EXPECT_EQ(0, proxy->GetFadeOutLength());
    Arrow(m_loop, "ID_SPINBUTTON_FADEOUT_TRANSPORT", true);
    EXPECT_NEAR(100, proxy->GetFadeOutLength(), 1);
    EXPECT_TRUE(stroke->m_modified);
}

// The search starts from the place of the long loop, so that one is set first. The found loop is
// then played, captured and compared by loudness with the model's own rendering. Only ratios are
// compared, because the two use different sample formats.
TEST_F(WavePagesTest, ShortLoopIsFoundBySearchAndPlays)
{
    Show(0, CView::PageLoop);
    CCommonStroke* stroke = Stroke(0);
    Enter(m_loop, "ID_TEXT_STROKE_LOOP_START", "0.3s"); // nothing: the loop is off
    Click(Ctl<wxWindow>(m_loop, "ID_RADIOBUTTON_LOOPTYPE_LONG"));
    Enter(m_loop, "ID_TEXT_STROKE_LOOP_START", "0.6s");
    Click(Ctl<wxWindow>(m_loop, "ID_RADIOBUTTON_LOOPTYPE_SHORT"));
    ASSERT_TRUE(stroke->m_loopEnabled);
    ASSERT_TRUE(stroke->m_shortLoopEnabled);
    EXPECT_TRUE(IsEnabled(m_loop, "ID_RADIOBUTTON_SHORT_XFADE_25"));
    EXPECT_FALSE(IsEnabled(m_loop, "ID_TEXT_STROKE_LOOP_LENGTH"));
    CStrokeProxy* proxy = ProxyOf(m_loop);
    const int rate = proxy->GetSampleRate();
    // A whole number of periods of the 220 Hz tone, near where the loop was.
    const double periods = proxy->GetLoopLength() * 220.0 / rate;
    // One period at 44100 Hz is 200.45 samples, so a loop of 401 samples is 2.0005 periods and
    // passes. The search can only pick whole samples, hence the tolerance.
    EXPECT_NEAR(std::round(periods), periods, 0.05);
    // Rules out an empty loop, which would pass the check above because 0 is a whole number too.
    EXPECT_GE(std::round(periods), 1.0);
    // The search may shift the start by up to one period to find a crossing, with two samples
    // added for rounding. At 44100 Hz that allows about 202 samples around 26460.
    EXPECT_NEAR(0.6 * rate, proxy->GetLoopStart(), rate / 220.0 + 2);
    // With a short loop the transports search for the next crossing instead of moving by samples.
    const int before = proxy->GetLoopStart();
    Arrow(m_loop, "ID_SPINBUTTON_LOOP_START_TRANSPORT", true);
    EXPECT_GT(proxy->GetLoopStart(), before);
    // A fixed transport step would have moved the start by exactly 1000, so staying below that
    // shows that the search was used.
    EXPECT_LT(proxy->GetLoopStart(), before + 1000);
    Arrow(m_loop, "ID_SPINBUTTON_LOOP_START", false);
    EXPECT_LT(proxy->GetLoopStart(), before + 1000);

    Click(Ctl<wxWindow>(m_loop, "ID_RADIOBUTTON_SHORT_XFADE_25"));
    EXPECT_EQ(25, stroke->m_loopXFadeShort);
    EXPECT_FALSE(Ctl<wxRadioButton>(m_loop, "ID_RADIOBUTTON_SHORT_XFADE_OFF")->GetValue());
    Click(Ctl<wxWindow>(m_loop, "ID_RADIOBUTTON_MAPPING"));
    EXPECT_FALSE(stroke->m_shortLoopUsesPitch);
    Click(Ctl<wxWindow>(m_loop, "ID_RADIOBUTTON_PITCH_ESTIMATE"));
    EXPECT_TRUE(stroke->m_shortLoopUsesPitch);
    // The hidden cycles field keeps 0 .. 10.
    Enter(m_loop, "ID_TEXTCTRL_SHORTLOOP_CYCLES", "3");
    EXPECT_EQ(3, stroke->m_loopCyclesShort);
    // Changing the number of cycles fits the loop again: three periods are about 601 samples at
    // 44100 Hz.
    EXPECT_NEAR(3.0, proxy->GetLoopLength() * 220.0 / rate, 0.1);
    Enter(m_loop, "ID_TEXTCTRL_SHORTLOOP_CYCLES", "11");
    // A value outside the range is refused and leaves 3 in place, which the arrow below then takes
    // down to 2.
    EXPECT_EQ(3, stroke->m_loopCyclesShort);
    Spin(m_loop, "ID_SPINBUTTON_SHORTLOOP_CYCLES", false);
    EXPECT_EQ(2, stroke->m_loopCyclesShort);

    // Played: the sound goes on past the stroke's end, at the level it had before the loop.
    const int device = AlsaCapture::FindDefaultOutput();
    ASSERT_GE(device, 0);
    // Assigned to the member whose address the view received in SetUp, so it has to be in place
    // before Play is called.
    m_stream = Ostrel::Audio::CreateDuplexStream(AlsaCapture::OutputSpec(device), -1);
    ASSERT_NE(nullptr, m_stream);
    Pump(50);
    m_view->Play(false);
    ASSERT_NE(nullptr, m_view->GetPlayer());
    const double strokeSeconds = static_cast<double>(proxy->GetLength()) / rate;
    // A deadline by the clock rather than a count of pumps, so that slow event handling does not
    // change how long the stroke plays. The extra 0.8 s leave room for the measuring window after
    // the stroke's own end.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(strokeSeconds + 0.8);
    while (std::chrono::steady_clock::now() < until)
        Pump(20);
    // A stroke played once would have run out by now, so a player that is still busy is the first
    // sign that the loop holds.
    EXPECT_FALSE(m_view->GetPlayer()->IsFinished());
    m_view->Stop();
    const std::vector<int16_t> played = AlsaCapture::ReadCapture(g_capture);
    // The capture holds interleaved stereo samples, two to a frame.
    const size_t frames = played.size() / 2;
    ASSERT_GT(frames, static_cast<size_t>((strokeSeconds + 0.3) * 44100));
    // Root mean square over one channel, the even samples. The caller keeps from + count within
    // the capture, as nothing is checked here.
    const auto rms = [&](size_t from, size_t count)
    {
        double sum = 0;
        for (size_t i = from; i < from + count; ++i)
            sum += static_cast<double>(played[2 * i]) * played[2 * i];
        return std::sqrt(sum / static_cast<double>(count));
    };
    // 0.2 s at the output's 44100 frames per second, long enough to cover 44 periods of the 220 Hz
    // tone.
    const size_t window = 8820;
    // Stop fades out over 0.1 s and then sends silence until the stream is aborted: the loop is
    // measured in the 0.2 s before the fade (with 10 ms to spare), which lie beyond the stroke's end
    // (the output starts after a pre-roll of under 0.1 s) and so come from the loop alone.
    size_t sounding = frames;
    // Walks back over the silence at the end. A sine can pass through zero in its last frames,
    // which may cost a frame or so and is covered by the 10 ms to spare. A silent capture ends at
    // 0 and fails the assertion below.
    while (sounding > 0 && played[2 * (sounding - 1)] == 0)
        --sounding;
    const size_t fade = static_cast<size_t>(CStrokePlayer::FadeSeconds * 44100);
    // Needed before the subtraction that follows: these are unsigned numbers, and a capture that
    // is too short would wrap round to a huge index.
    ASSERT_GT(sounding, fade + window + 441);
    const size_t loopFrom = sounding - fade - window - 441;
    // Confirms that the window lies past the stroke's end even after the pre-roll, so that it
    // measures the loop and not the tail of the tone.
    ASSERT_GT(loopFrom, static_cast<size_t>((strokeSeconds + 0.1) * 44100));
    // The tone before the loop (0.3 s to 0.5 s of the output) against the loop.
    const double toneLevel = rms(static_cast<size_t>(0.3 * 44100), window);
    const double looped = rms(loopFrom, window);
    // Guards the ratio further down. With near silence the level would be noise, or a division by
    // zero.
    EXPECT_GT(toneLevel, 1000.0);

    // The model's own rendering of the same playback, read as the player reads it: the level of the
    // loop against the tone's is the same in both.
    ProxyPtr model(CFocus::Get()->GetStrokeProxy());
    // This proxy is the test's own and is released at the end of the scope. Its playback settings
    // are made on it and not on the page's proxy.
    ASSERT_NE(nullptr, model);
    model->SetOutputChannels(2);
    model->SetIgnoreOffsetRamp(1);
    // The loop has to stay in force here, as the measurement is about what sounds after the
    // stroke's end.
    model->SetIgnoreLoop(0);
    model->SetReadMode(CStrokeProxy::ReadModeCrossfade);
    model->SetRawPositions(0);
    model->StartPlayback(-1, 0, -1, true, nullptr);
    const int modelRate = model->GetSampleRate();
    // The same length of time in the model's own rate: 88200 frames of output would be 96000
    // frames at 48000 Hz.
    const size_t modelFrames = static_cast<size_t>(static_cast<double>(frames) / 44100 * modelRate);
    // Starts out as zeros. If reading stops early the rest stays silent, the loop's level drops
    // and the comparison fails, so the break below hides nothing.
    std::vector<float> rendered(modelFrames * 2);
    for (size_t done = 0; done < modelFrames;)
    {
        // Reads in blocks of at most 4096 frames with a shorter last one: 10000 frames are read as
        // 4096, 4096 and 1808.
        const int n = static_cast<int>(std::min<size_t>(4096, modelFrames - done));
        if (model->Read(&rendered[done * 2], n) != 0)
            break;
        done += static_cast<size_t>(n);
    }
    const auto modelRms = [&](size_t from, size_t count)
    {
        double sum = 0;
        for (size_t i = from; i < from + count; ++i)
            sum += static_cast<double>(rendered[2 * i]) * rendered[2 * i];
        return std::sqrt(sum / static_cast<double>(count));
    };
    const size_t modelWindow = static_cast<size_t>(0.2 * modelRate);
    const double modelTone = modelRms(static_cast<size_t>(0.3 * modelRate), modelWindow);
    // The last 0.2 s of the rendering. The capture was checked to be over 0.3 s longer than the
    // stroke, so this window too lies wholly in the loop.
    const double modelLooped = modelRms(modelFrames - modelWindow, modelWindow);
    ASSERT_GT(modelTone, 0.0);
    // The model sustains the loop at the tone's level, and so does the player's output.
    EXPECT_NEAR(1.0, modelLooped / modelTone, 0.1) << modelTone << " " << modelLooped;
    // The captured level goes through the player and 16-bit output as well, so it is given
    // slightly more room than the model's own ratio.
    EXPECT_NEAR(modelLooped / modelTone, looped / toneLevel, 0.15) << toneLevel << " " << looped;
}

// Loops stroke 0 from 1.0 s to 1.4 s and applies that to the rest. Shorter strokes cannot hold it
// where it is, so their loops are moved and their notes listed in one message at the end.
TEST_F(WavePagesTest, ApplyLoopOverTheProjectLocksAndReports)
{
    Show(0, CView::PageLoop);
    Click(Ctl<wxWindow>(m_loop, "ID_RADIOBUTTON_LOOPTYPE_LONG"));
    Enter(m_loop, "ID_TEXT_STROKE_LOOP_START", "1s");
    Enter(m_loop, "ID_TEXT_STROKE_LOOP_LENGTH", "400ms");
    Click(Ctl<wxWindow>(m_loop, "ID_RADIOBUTTON_XFMODE_CURVE2"));
    CSpinCtrl* variation = Ctl<CSpinCtrl>(m_loop, "ID_SPINCTRL_VAR_APPLY_ALL");
    ASSERT_NE(nullptr, variation);
    EXPECT_EQ(25, variation->GetValue());
    // With no variation allowed, the expected place and length follow exactly from the reference
    // loop, and the checks below can demand equality.
    variation->SetValue(0);
    CStrokeProxy* reference = ProxyOf(m_loop);
    // Read before the batch runs, so that the expectations rest on the reference as it was when
    // the command was given.
    const int S = reference->GetLoopStart();
    const int L = reference->GetLoopLength();
    const int rate = reference->GetSampleRate();

    bool wasLocked = false;
    bool wasBusy = false;
    // Starts below the range that is checked later, so the test fails if the queued action has not
    // run at all.
    int gaugeDuring = -1;
    DuringRun(
        [&]
        {
            wasLocked = !wxGetApp().IsUIEnabled();
            wasBusy = Frame()->GetProgress()->IsBusy();
            gaugeDuring = Gauge();
        });
    CDialogScript dialogs;
    // The answer to the report has to be prepared before the button is pressed, as the message
    // comes up within the run and waits for a reply.
    dialogs.Message(wxID_OK);
    wxButton* apply = Ctl<wxButton>(m_loop, "ID_BUTTON_APPLY_ALL");
    ASSERT_TRUE(apply->IsEnabled());
    wxCommandEvent press(wxEVT_BUTTON, apply->GetId());
    press.SetEventObject(apply);
    apply->GetEventHandler()->ProcessEvent(press);
    Pump(100);
    EXPECT_TRUE(wasLocked);
    EXPECT_TRUE(wasBusy);
    EXPECT_GE(gaugeDuring, 0);
    EXPECT_LT(gaugeDuring, 100);
    // The lock and the busy state belong to the run alone. Left on, they would keep the user out
    // of the program after the report.
    EXPECT_TRUE(wxGetApp().IsUIEnabled());
    EXPECT_FALSE(Frame()->GetProgress()->IsBusy());
    EXPECT_EQ("Apply all completed.", StatusText());
    EXPECT_EQ(100, Gauge());

    // In the document's order, as the report lists them.
    std::vector<wxString> moved;
    const CProjectDoc* doc = CProjectDoc::Get();
    // Kept in the document's order and not that of Strokes(), because the report's text is
    // compared as a whole and the order of the notes matters. The reference stroke is left out,
    // since the batch copies from it.
    std::vector<CCommonStroke*> targets;
    for (int z = 0; z < doc->GetZoneCount(); ++z)
        for (int i = 0; i < doc->GetZone(z)->GetStrokeCount(); ++i)
            if (doc->GetZone(z)->GetStroke(i) != Stroke(0))
                targets.push_back(doc->GetZone(z)->GetStroke(i));
    // Without this check, an empty list would let the loop below pass without testing anything.
    ASSERT_EQ(static_cast<size_t>(ToneCount - 1), targets.size());
    for (CCommonStroke* stroke : targets)
    {
        SCOPED_TRACE(stroke->m_globalID);
        EXPECT_TRUE(stroke->m_loopEnabled);
        EXPECT_FALSE(stroke->m_shortLoopEnabled);
        EXPECT_EQ(2, stroke->m_loopXFModeLong);
        // A new proxy for each stroke, released at the end of each round, so it shows the values
        // the batch has stored.
        ProxyPtr proxy(GetAudioAccess().GetStrokeProxy(*stroke));
        const WaveEdit::SPlacement expected = WaveEdit::PlaceLongLoop(S, L, proxy->GetEndPosition());
        EXPECT_EQ(expected.start, proxy->GetLoopStart());
        // The shortest loop length is applied first and the stroke's own length caps the result,
        // as a loop cannot be longer than its stroke.
        EXPECT_EQ(std::min(WaveEdit::MinLoopLength(expected.length, rate), proxy->GetLength()), proxy->GetLoopLength());
        EXPECT_GE(proxy->GetLoopStart(), 0);
        if (expected.isMoved)
            moved.push_back(NoteNumberToName(doc->FindZoneOfStroke(stroke->m_globalID)->m_no));
    }
    // The two shortest strokes at least cannot hold a loop that ends at 1.4 s.
    EXPECT_GE(moved.size(), 2u);
    ASSERT_EQ(1u, dialogs.Shown().size());
    // The expected text is built from the list gathered above, so the test fails if a moved stroke
    // is missing, extra or out of order.
    EXPECT_EQ(WaveEdit::LoopReport(moved, {}).ToStdString(), dialogs.Shown()[0].message.ToStdString());
    EXPECT_EQ("Message", dialogs.Shown()[0].caption);
    EXPECT_EQ(dialogs.Shown()[0].message, m_loop->GetLastReport());
}

// A cancel is sent from within the run, through the queued action. The batch has to notice it
// between two strokes, leave the remaining strokes alone and still undo its lock.
TEST_F(WavePagesTest, ApplyLoopCanBeCancelledBetweenStrokes)
{
    Show(0, CView::PageLoop);
    Click(Ctl<wxWindow>(m_loop, "ID_RADIOBUTTON_LOOPTYPE_LONG"));
    Enter(m_loop, "ID_TEXT_STROKE_LOOP_START", "0.05s");
    // Taken before the run, for comparison afterwards. Exact equality of these doubles is fair,
    // since a stroke that was not touched keeps the very same value.
    std::vector<double> before;
    for (int k = 0; k < ToneCount; ++k)
        before.push_back(Stroke(k)->m_loopStart);
    bool wasLocked = false;
    DuringRun(
        [&]
        {
            wasLocked = !wxGetApp().IsUIEnabled();
            wxCommandEvent event(wxEVT_BUTTON, XRCID("ID_BUTTON_GLOBALPROGRESS_CANCEL"));
            event.SetEventObject(Frame()->GetProgress());
            Frame()->GetProgress()->GetEventHandler()->ProcessEvent(event);
        });
    m_loop->ApplyAll(1);
    // Also proves that the action ran while the batch was at work. Had it run later, the interface
    // would have been unlocked.
    EXPECT_TRUE(wasLocked);
    EXPECT_EQ("Apply all cancelled.", StatusText());
    EXPECT_LT(Gauge(), 100);
    // Stopped after the first stroke: every other stroke is as it was.
    int untouched = 0;
    for (int k = 1; k < ToneCount; ++k)
        untouched += Stroke(k)->m_loopStart == before[static_cast<size_t>(k)] ? 1 : 0;
    // Of the three other strokes one may have been changed, because the stroke in hand when the
    // cancel arrives can still be finished. So at least 4 - 2 = 2 must be as they were.
    EXPECT_GE(untouched, ToneCount - 2);
    EXPECT_TRUE(wxGetApp().IsUIEnabled());
    EXPECT_FALSE(Frame()->GetProgress()->IsBusy());
    // The cancelled path has to clean up just as the completed one does, or the next batch would
    // find one still marked as running.
    EXPECT_FALSE(WavePage::CWaveView::IsBatchRunning());
}

TEST_F(WavePagesTest, ApplyShortLoopsToEveryStroke)
{
    Show(0, CView::PageLoop);
    Click(Ctl<wxWindow>(m_loop, "ID_RADIOBUTTON_LOOPTYPE_LONG"));
    Enter(m_loop, "ID_TEXT_STROKE_LOOP_START", "0.2s");
    Click(Ctl<wxWindow>(m_loop, "ID_RADIOBUTTON_LOOPTYPE_SHORT"));
    Click(Ctl<wxWindow>(m_loop, "ID_RADIOBUTTON_SHORT_XFADE_10"));
    m_loop->ApplyAll(7);
    EXPECT_EQ("Apply all completed.", StatusText());
    EXPECT_EQ(100, Gauge());
    // Starts at 1, since stroke 0 is the source of the settings.
    for (int k = 1; k < ToneCount; ++k)
    {
        SCOPED_TRACE(k);
        const CCommonStroke* stroke = Stroke(k);
        EXPECT_TRUE(stroke->m_loopEnabled);
        EXPECT_TRUE(stroke->m_shortLoopEnabled);
        EXPECT_EQ(10, stroke->m_loopXFadeShort);
        // The cast is needed because GetStrokeProxy takes a stroke that is not const; the test
        // itself changes nothing through it.
        ProxyPtr proxy(GetAudioAccess().GetStrokeProxy(*const_cast<CCommonStroke*>(stroke)));
        // Each stroke's own fit: whole periods of its own tone.
        const double periods = proxy->GetLoopLength() * Tones[k].frequency / proxy->GetSampleRate();
        // Shows that the length was searched anew and not copied. A loop of two periods at 220 Hz,
        // 401 samples at 44100 Hz, would be 2.38 periods of the 261.63 Hz tone and fail.
        EXPECT_NEAR(std::round(periods), periods, 0.1);
        EXPECT_GE(proxy->GetLoopStart(), 0);
    }
}

// m_begin and m_end bound the stroke's region in the file, and m_start moves between them. Each
// control is driven against both ends, down to a start that equals the end and leaves a stroke
// without audio.
TEST_F(WavePagesTest, StartPageKeepsTheStartInsideTheRegion)
{
    Show(1, CView::PageStart);
    ASSERT_TRUE(m_start->IsActive());
    EXPECT_EQ(WavePage::CWaveView::ModeStart, m_start->GetGraphMode());
    CCommonStroke* stroke = Stroke(1);
    const double begin = stroke->m_begin;
    const double end = stroke->m_end;
    Slide(m_start, "ID_SCROLLBAR_START", 0);
    EXPECT_EQ(begin, stroke->m_start);
    // The box shows the distance from the region's beginning, not the position in the file.
    EXPECT_EQ("0.00ms", Text(m_start, "ID_TEXTCTRL_START"));
    // Down at the region's beginning stays there: there is no audio before it.
    Arrow(m_start, "ID_SPINBUTTON_START_TRANSPORT", false);
    EXPECT_EQ(begin, stroke->m_start);
    Arrow(m_start, "ID_SPINBUTTON_START_TRANSPORT", true);
    // The position is cut to a whole sample before the step of 500 is added: a beginning at 1000.7
    // gives 1500.
    EXPECT_EQ(static_cast<int>(begin) + 500, stroke->m_start);
    EXPECT_EQ(WaveEdit::FormatTime(500.0 / stroke->m_fileSampleRate), Text(m_start, "ID_TEXTCTRL_START"));
    Slide(m_start, "ID_SCROLLBAR_START", 500);
    EXPECT_EQ(static_cast<int>(begin + (end - begin) / 2), stroke->m_start);
    // The slider has to return to the position it was given, although the start was cut to a whole
    // sample in between.
    EXPECT_EQ(500, Ctl<wxSlider>(m_start, "ID_SCROLLBAR_START")->GetValue());
    Pump(200);
    EXPECT_TRUE(SaveScreenshot(wxString(VELLORIA_TEST_OUTPUT_DIR) + "/wave_start_page.png"));
    // The graph shows file samples from the start: a press 1000 samples on moves the start there.
    const double start = stroke->m_start;
    GraphClick(m_start, wxPnlWavePlotEvent::LeftDown, 1000);
    // The position in the graph is counted from the current start, so it is added to that and not
    // to the region's beginning.
    EXPECT_EQ(start + 1000, stroke->m_start);
    Slide(m_start, "ID_SCROLLBAR_START", 1000);
    EXPECT_EQ(end, stroke->m_start);
    Arrow(m_start, "ID_SPINBUTTON_START_TRANSPORT", true);
    // The end holds in the same way as the beginning did: a step past it leaves the start where it
    // is. The stroke now has no length, which the next steps rely on.
    EXPECT_EQ(end, stroke->m_start);

    // A stroke of length 0 divides by nothing on the loop page: its sliders show 0.
    Show(1, CView::PageLoop);
    CStrokeProxy* proxy = ProxyOf(m_loop);
    ASSERT_NE(nullptr, proxy);
    EXPECT_EQ(0, proxy->GetLength());
    Click(Ctl<wxWindow>(m_loop, "ID_RADIOBUTTON_LOOPTYPE_LONG"));
    EXPECT_EQ(0, Ctl<wxSlider>(m_loop, "ID_STROKE_LOOP_START_SCROLL")->GetValue());
    EXPECT_EQ(0, Ctl<wxSlider>(m_loop, "ID_STROKE_LOOP_LENGTH_SCROLL")->GetValue());
    // Moving a slider whose range is 0 must be harmless too, not just showing it.
    Slide(m_loop, "ID_STROKE_LOOP_LENGTH_SCROLL", 700);
    Click(Ctl<wxWindow>(m_loop, "ID_RADIOBUTTON_LOOPTYPE_OFF"));
    EXPECT_EQ(0, Ctl<wxSlider>(m_loop, "ID_SCROLLBAR_STOP")->GetValue());
}

TEST_F(WavePagesTest, AlternateStartPageAndItsApply)
{
    // Loops for every stroke, at different places.
    const double loopSeconds[ToneCount] = {1.0, 0.3, 0.4, 0.1};
    // Set directly on the strokes, as the page edits one stroke at a time and the apply below
    // needs a loop in each of them.
    for (int k = 0; k < ToneCount; ++k)
    {
        CCommonStroke* stroke = Stroke(k);
        stroke->SetLoopEnabled(true);
        stroke->SetShortLoopEnabled(false);
        // Loop starts are positions in the file, so the seconds are turned into samples at the
        // file's rate and added to the stroke's start. The alternate start begins level with the
        // normal one, which is an offset of 0.
        stroke->SetLoopStart(stroke->m_start + loopSeconds[k] * stroke->m_fileSampleRate);
        stroke->SetStartSecondary(stroke->m_start);
    }
    Show(0, CView::PageAltStart);
    ASSERT_TRUE(m_altStart->IsActive());
    CCommonStroke* stroke = Stroke(0);
    EXPECT_EQ("0.00ms", Text(m_altStart, "ID_TEXTCTRL_START_SECONDARY"));
    Slide(m_altStart, "ID_SCROLLBAR_START_SECONDARY", 0);
    EXPECT_EQ(stroke->m_start, stroke->m_startSecondary);
    Slide(m_altStart, "ID_SCROLLBAR_START_SECONDARY", 1000);
    // The slider covers the span from the stroke's start to its loop start, so its far end puts
    // the alternate start exactly on the loop.
    EXPECT_EQ(stroke->m_loopStart, stroke->m_startSecondary);
    Arrow(m_altStart, "ID_SPINBUTTON_SKIPATTACK_TRANSPORT", true);
    EXPECT_EQ(stroke->m_loopStart, stroke->m_startSecondary);
    Arrow(m_altStart, "ID_SPINBUTTON_SKIPATTACK_TRANSPORT", false);
    // A step of 1000 samples down from the loop start, which is first cut to a whole sample. The
    // step up before it had no room and changed nothing.
    EXPECT_EQ(static_cast<int>(stroke->m_loopStart) - 1000, stroke->m_startSecondary);
    CStrokeProxy* proxy = ProxyOf(m_altStart);
    // A press at or after the loop start changes nothing.
    const double kept = stroke->m_startSecondary;
    // Graph positions are samples of the proxy, counted from the stroke's start, while the stored
    // values are positions in the file. The two must be converted before they are compared.
    GraphClick(m_altStart, wxPnlWavePlotEvent::LeftDown, proxy->GetLoopStart() + 10);
    EXPECT_EQ(kept, stroke->m_startSecondary);
    GraphClick(m_altStart, wxPnlWavePlotEvent::LeftDown, proxy->GetLoopStart() / 2);
    // The two m_start terms cancel out, so the expected value is the result of ToFilePosition
    // itself, a position in the file. One sample is allowed for rounding.
    EXPECT_NEAR(stroke->m_start + proxy->ToFilePosition(proxy->GetLoopStart() / 2) - stroke->m_start,
                stroke->m_startSecondary, 1.0);
    EXPECT_EQ(WaveEdit::FormatTime((stroke->m_startSecondary - stroke->m_start) / stroke->m_fileSampleRate),
              Text(m_altStart, "ID_TEXTCTRL_START_SECONDARY"));

    // Apply: the same offset from each stroke's start, but never past its loop start.
    Slide(m_altStart, "ID_SCROLLBAR_START_SECONDARY", 800);
    const double offset = stroke->m_startSecondary - stroke->m_start;
    // At position 800 the offset is about 0.8 s of the 1.0 s up to the loop. The other loops begin
    // 0.3, 0.4 and 0.1 s in, so an offset over 0.5 s makes sure that each target meets the limit
    // at its loop start.
    ASSERT_GT(offset, 0.5 * stroke->m_fileSampleRate);
    Click(Ctl<wxWindow>(m_altStart, "ID_BUTTON_APPLY_ALL_START_SECONDARY"));
    EXPECT_EQ("Alternate starts applied.", StatusText());
    EXPECT_TRUE(SaveScreenshot(wxString(VELLORIA_TEST_OUTPUT_DIR) + "/wave_alt_start_page.png"));
    EXPECT_EQ(100, Gauge());
    for (int k = 1; k < ToneCount; ++k)
    {
        SCOPED_TRACE(k);
        const CCommonStroke* target = Stroke(k);
        EXPECT_GE(target->m_startSecondary, target->m_start);
        EXPECT_LE(target->m_startSecondary, target->m_loopStart);
        // Whichever comes first, the copied offset or the target's own loop start. For stroke 1
        // that is 0.3 s, not 0.8 s.
        EXPECT_NEAR(std::min(target->m_start + offset, target->m_loopStart), target->m_startSecondary, 1.0);
    }
}

TEST_F(WavePagesTest, StrokePageEditsGainAndDetuneAndRunsItsChecks)
{
    Show(0, CView::PageLoop);
    // The page is made active by hand, without going through the notebook. The focus is then
    // announced again, so that the page takes up the stroke that was selected before it became
    // active.
    m_strokePage->SetActive(true);
    CFocus::Get()->NotifyFocusChanged();
    Pump(50);
    // Gain and detune are kept on the stroke's entry in the map and not on the stroke itself, so
    // the checks read them from here.
    CMapStroke* mapStroke = CFocus::Get()->GetMapStroke();
    ASSERT_NE(nullptr, mapStroke);
    CSpinCtrldB* gain = Ctl<CSpinCtrldB>(m_strokePage, "ID_WAVEVIEW_SPINCTRLDB_STROKE_GAIN");
    CSpinCtrl* detune = Ctl<CSpinCtrl>(m_strokePage, "ID_SPINBUTTON_DETUNE");
    ASSERT_NE(nullptr, gain);
    ASSERT_NE(nullptr, detune);
    EXPECT_TRUE(gain->IsEnabled());
    // The value is set first and the event sent after it, because setting it from code does not
    // stand in for the user's change.
    gain->SetValue(-6.0);
    wxCommandEvent gainEvent(wxEVT_SPINCTRLDB_VALUE, gain->GetId());
    gain->GetEventHandler()->ProcessEvent(gainEvent);
    // Decibels are stored as a linear factor: 10 to the power of -6 / 20 is 0.50119.
    EXPECT_NEAR(0.5011872336272722, mapStroke->m_gain, 1e-12);
    detune->SetValue(-12);
    wxCommandEvent detuneEvent(wxEVT_SPINCTRL_VALUE, detune->GetId());
    detune->GetEventHandler()->ProcessEvent(detuneEvent);
    EXPECT_EQ(-12, mapStroke->m_detune);

    // The graph's click sets the cursor that every page shares.
    GraphClick(m_strokePage, wxPnlWavePlotEvent::LeftDown, 1000);
    // As on the alternate start page, the m_start terms cancel and the cursor is compared with a
    // position in the file. It is read from the class and not from one page.
    EXPECT_NEAR(Stroke(0)->m_start + ProxyOf(m_strokePage)->ToFilePosition(1000) - Stroke(0)->m_start,
                WavePage::CWaveView::GetCursorFilePosition(), 1e-9);

    // The tones are A3, C4, E4 and A4 on keys A3, A#3, B3 and C4: two fit, two do not.
    m_strokePage->ValidateMapping();
    EXPECT_EQ("Validation completed.", StatusText());
    const wxString report = m_strokePage->GetLastReport();
    EXPECT_TRUE(report.StartsWith("Mapping missmatch for note(s):\n\n")) << report;
    // The report names the key first and the note that was heard second. E4 on B3 is five
    // semitones out and A4 on C4 nine, while C4 on A#3 is just two.
    EXPECT_NE(wxNOT_FOUND, report.Find("B3(->E4)")) << report;
    EXPECT_NE(wxNOT_FOUND, report.Find("C4(->A4)")) << report;
    // This finds the key A3 alone: an entry for A#3 would read "A#3(->", which does not contain
    // the text searched for.
    EXPECT_EQ(wxNOT_FOUND, report.Find("A3(->")) << report;

    // Tuning from a short loop of exactly one period of the key gives 0; others are measured.
    m_strokePage->TuneAll();
    EXPECT_EQ("Tune completed.", StatusText());
    EXPECT_EQ(100, Gauge());
    // Undoes the activation made by hand at the beginning, so that the page is inactive again
    // before the program is shut down.
    m_strokePage->SetActive(false);
}

TEST_F(WavePagesTest, Screenshot)
{
    Show(0, CView::PageLoop);
    Click(Ctl<wxWindow>(m_loop, "ID_RADIOBUTTON_LOOPTYPE_LONG"));
    Enter(m_loop, "ID_TEXT_STROKE_LOOP_START", "0.6s");
    Enter(m_loop, "ID_TEXT_STROKE_LOOP_LENGTH", "0.5s");
    Enter(m_loop, "ID_TEXTCTRL_XFADE", "100ms");
    Click(Ctl<wxWindow>(m_loop, "ID_CHECKBOX_VIEW_TRIM"));
    Pump(400);
    // Has the main graph work out its view again at its final size, after the close-up has taken
    // its share of the page.
    m_loop->GetGraph()->RecomputeView();
    Pump(100);
    // "View trim" shows three periods of the key around the loop's joint, and keeps showing them
    // once the graph has settled after being shown and resized.
    CPnlWaveGraph* closeUp = m_loop->GetCloseUpGraph();
    ASSERT_NE(nullptr, closeUp);
    EXPECT_TRUE(closeUp->IsShownOnScreen());
    CStrokeProxy* proxy = ProxyOf(m_loop);
    // For the key of 220 Hz at a rate of 44100 Hz this is 601 samples.
    const int width = static_cast<int>(3.0 * proxy->GetSampleRate() / proxy->GetKeyFrequency());
    // The joint lies half a crossfade before the loop's end. At 44100 Hz the loop set above gives
    // 26460 - 2205 + 22050 = 46305.
    const int joint = proxy->GetLoopStart() - proxy->GetLoopXFadeLength() / 2 + proxy->GetLoopLength();
    const CWaveView& view = closeUp->GetView();
    EXPECT_EQ(width, view.m_viewEnd - view.m_viewStart);
    // An odd width such as 601 puts the middle between two samples, so the centre may be off by up
    // to one.
    EXPECT_NEAR(joint, (view.m_viewStart + view.m_viewEnd) / 2.0, 1.0);
    EXPECT_TRUE(SaveScreenshot(wxString(VELLORIA_TEST_OUTPUT_DIR) + "/wave_loop_page.png"));
    // At the window's default size every control of the page still lies inside the window.
    Frame()->SetSize(1000, 600);
    Pump(400);
    // Screen coordinates for the window and for the controls alike, so the rectangles can be
    // compared although the controls sit in nested panels.
    const wxRect window = Frame()->GetScreenRect();
    for (const char* name : {"ID_BUTTON_APPLY_ALL", "ID_SPINCTRL_VAR_APPLY_ALL", "ID_TEXTCTRL_STOP_FADEOUT"})
    {
        wxWindow* control = Ctl<wxWindow>(m_loop, name);
        ASSERT_NE(nullptr, control) << name;
        EXPECT_TRUE(window.Contains(control->GetScreenRect())) << name;
    }
    EXPECT_TRUE(SaveScreenshot(wxString(VELLORIA_TEST_OUTPUT_DIR) + "/wave_loop_page_default_size.png"));
    // The spare controls the layout hides stay hidden beside the ones in use.
    for (const char* name :
         {"ID_SPINBUTTON_LOOP_XFADE", "ID_SPINBUTTON_SHORTLOOP_XFADE", "ID_SPINBUTTON_SHORTLOOP_CYCLES",
          "ID_SPINBUTTON_LOOPSHORT_ADJUST", "ID_SPINBUTTON_STOP_FADEOUT", "ID_TEXTCTRL_SHORTLOOP_CYCLES"})
        EXPECT_FALSE(Ctl<wxWindow>(m_loop, name)->IsShownOnScreen()) << name;
}
