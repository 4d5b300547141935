// The main view in the running program: notebook pages, synchronisation, playback on a real stream
// (ALSA's file plug-in, installed before PortAudio starts) and on a stream that does not start, the
// keyboard shortcuts, the instrument's notes and the manager commands.
#include "Views/View.h"
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "App/Quorvex.h"
#include "Audio/AudioStream.h"
#include "Model/AppConstants.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeCache.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/AlsaCapture.h"
#include "Views/AudioDialog.h"
#include "Views/PnlCustomBase.h"
#include "Views/StrokePlayer.h"
#include "Views/TopPanelState.h"
#include "Views/ViewFakes.h"
#include "Views/Wave/WaveViewLoop.h"
#include "Views/WaveGraph/PnlWaveGraph.h"
#include "Views/Widgets/WidgetTestSupport.h"
#include "common/TempDir.h"
#include "common/WaitDeadline.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <cmath>

namespace
{
// GoogleTest runs this SetUp once, before the first test of the program, so the plug-in is in
// place before any fixture starts the application.
class CAlsaEnvironment : public testing::Environment
{
  public:
    void SetUp() override { AlsaCapture::Install(); }
};
// The variable exists so that the registration runs during static initialisation. GoogleTest takes
// ownership of the environment, so it must not be deleted here.
[[maybe_unused]] const auto* g_environment = testing::AddGlobalTestEnvironment(new CAlsaEnvironment);

std::vector<int16_t> Sine(int frames, double frequency, int rate)
{
    // The peak of 12000 is well inside the 16-bit limit of 32767, so the conversion cannot
    // overflow. At 440 Hz and 44100 Hz one period is about 100 frames.
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * frequency * i / rate));
    return samples;
}

// Each test gets a freshly started application and its own fixture. A test normally picks a
// stream, adds samples, focuses one and then drives the view; without a stream helper m_stream
// stays empty.
class ViewTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Must come before StartApp: settings stored by an earlier run, such as the audio level,
        // would otherwise replace the defaults the tests expect.
        RemoveConfigFile();
        ASSERT_TRUE(StartApp());
        m_view = Frame()->GetView();
        ASSERT_NE(nullptr, m_view);
        ViewFakes::MakeFocusAndCache(m_view);
        // The view gets the address of the pointer, not the stream. The pointer is still empty
        // here, and a stream assigned or reset later is seen without another call.
        m_view->SetStreamRef(&m_stream);
    }
    void TearDown() override
    {
        // The samples the tests added need no save prompt.
        if (CProjectDoc::Get())
            CProjectDoc::Get()->ClearModified();
        // A test may have closed the window itself, as the level test does; without a frame only
        // the application's exit step is left to run.
        if (Frame())
            QuitApp();
        else
            wxGetApp().OnExit();
        ViewFakes::DestroyFocusAndCache();
    }

    // A real 16-bit stereo stream on ALSA's default device (played into a file).
    void UseRealStream()
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test body
        // goes on without a usable stream.
        const int device = AlsaCapture::FindDefaultOutput();
        ASSERT_GE(device, 0);
        m_stream = Ostrel::Audio::CreateDuplexStream(AlsaCapture::OutputSpec(device), -1);
        ASSERT_NE(nullptr, m_stream);
    }
    // A stream that never opened: its start fails.
    void UseClosedStream()
    {
        // Unlike an empty m_stream this one is not null, so Play gets as far as trying to start it
        // and reports the failure in the status bar.
        m_stream = std::make_unique<Ostrel::Audio::CStreamDuplex>(AlsaCapture::OutputSpec(-1), nullptr, -1);
    }

    // Adds a stroke over a new WAV file of `seconds` on the key; returns its zone id after the update.
    int AddSample(int key, double seconds, double frequency = 440.0)
    {
        // The key is part of the file name, so samples on different keys have separate files; a
        // second sample on the same key would overwrite the first one's file.
        const std::string path = m_dir / ("sample" + std::to_string(key) + ".wav");
        // Half a second gives 22050 frames, and the stroke below is added with this same count.
        const int frames = static_cast<int>(44100 * seconds);
        ViewFakes::WriteWav(path, Sine(frames, frequency, 44100), 44100);
        CProjectDoc* doc = CProjectDoc::Get();
        const int fileID = doc->AddAudioFile(CAudioFile(path), true);
        EXPECT_EQ(0, doc->AddStroke(fileID, 0.5f, key, 0, 0, frames, -1, -1, -1, -1, true, 0, false));
        doc->UpdateStructure();
        // The zone is looked up only after UpdateStructure, and a key without a zone would make
        // this dereference null.
        return CFocus::Get()->GetMap()->FindZone(key)->m_zoneID;
    }
    void FocusSample(int key, int zoneID)
    {
        CFocus* focus = CFocus::Get();
        focus->SetKey(key, false);
        focus->SelectZone(zoneID, true);
    }
    void SelectPage(int page)
    {
        // SetSelection sends the page-change events, which ChangeSelection would not, so the view
        // reacts as it does to a user's choice. Pumping lets pending events run before the page is
        // checked.
        m_view->GetNotebook()->SetSelection(page);
        Pump(20);
        ASSERT_EQ(page, m_view->GetCurrentPage());
    }
    bool IsMenuItemEnabled(const wxString& menu, const wxString& label)
    {
        wxMenuBar* bar = Frame()->GetMenuBar();
        wxMenu* items = bar->GetMenu(bar->FindMenu(menu));
        // GetLabelText strips the mnemonic and the shortcut, so callers pass the plain label.
        // Submenus are not searched, and a label that is not found fails the test as well as
        // returning false.
        for (wxMenuItem* item : items->GetMenuItems())
            if (wxMenuItem::GetLabelText(item->GetItemLabel()) == label)
                return item->IsEnabled();
        ADD_FAILURE() << "no menu item " << label;
        return false;
    }
    // A real key press (XTest) with the main view holding the keyboard focus, as after Escape.
    void PressKey(int key, bool ctrl, bool shift)
    {
        // Synthetic keys go to the window that has the focus, so the frame is activated first. The
        // call below needs its :: because this member hides the global function.
        ActivateFrame();
        ::PressKey(key, (ctrl ? wxMOD_CONTROL : 0) | (shift ? wxMOD_SHIFT : 0));
    }
    void SendLevel(int percent)
    {
        // ProcessEvent handles the event before it returns, so a test can check the level on the
        // next line. The event carries whole percent: 37 becomes a level of 0.37.
        wxCommandEvent event(wxEVT_AUDIO_LEVEL);
        event.SetInt(percent);
        m_view->GetEventHandler()->ProcessEvent(event);
    }

    CTempDir m_dir;
    CView* m_view = nullptr;
    // Outlive the main window, whose view and pages point at them.
    std::unique_ptr<Ostrel::Audio::CStreamDuplex> m_stream;
    // Owns the proxy that a fake import page holds as a plain pointer. Fixture members are
    // destroyed after TearDown, so it is still valid while the window closes.
    std::unique_ptr<CStrokeProxy> m_fileProxy;
};
} // namespace

TEST_F(ViewTest, NotebookShowsSevenPagesInOrderAndKeepsTheRemovedOnes)
{
    wxNotebook* notebook = m_view->GetNotebook();
    ASSERT_NE(nullptr, notebook);
    const char* titles[] = {"Audio File/Assign", "Sample Loop/Stop", "Sample Start", "Sample Alt Start",
                            "Instrument",        "Samp Preset",      "Manager"};
    // An ASSERT, because the loop below asks for the text of a page at every index of the list.
    ASSERT_EQ(std::size(titles), notebook->GetPageCount());
    for (size_t i = 0; i < std::size(titles); ++i)
        EXPECT_EQ(titles[i], notebook->GetPageText(i)) << i;
    // The sample and encode pages live on outside the notebook (their own panels built when addressed).
    for (const char* name : {"ID_PANEL_STROKE", "ID_PANEL_ENCODE"})
        EXPECT_NE(nullptr, wxWindow::FindWindowById(XRCID(name), m_view)) << name;
    for (int page : {CView::PageStroke, CView::PageEncode})
    {
        wxWindow* object = m_view->GetPageObject(page);
        ASSERT_NE(nullptr, object) << page;
        // IsShownOnScreen also looks at the parents, so this holds whether the page itself or a
        // window around it is hidden.
        EXPECT_FALSE(object->IsShownOnScreen()) << page;
    }
    SaveScreenshot(Frame(), "view.png");
}

TEST_F(ViewTest, PageFirstShownByItsTabShowsTheProjectAsItIsThen)
{
    // Only the import page is built with the window; the loop page misses what happens before.
    ASSERT_EQ(nullptr, wxWindow::FindWindowById(XRCID("ID_PANEL_WAVEVIEW_LOOP"), m_view));
    const int zone = AddSample(60, 0.5);
    FocusSample(60, zone);
    // Size and level are set while the loop page does not exist, so it can show them later only by
    // reading the shared state when it is built.
    m_view->SetInstrumentSize("123 KB");
    m_view->GetTopPanelState()->SetLevel(0.5f, true);
    Pump(50);

    // A user's click on the "Sample Loop/Stop" tab.
    wxNotebook* notebook = m_view->GetNotebook();
    ActivateFrame();
    wxPoint tab(-1, -1);
    // HitTest tells which tab lies under a point. The scan goes down in rows of 4 pixels and stops
    // at the first hit, the left end of the tab on that row; adding 8 moves the click off its
    // edge.
    for (int y = 4; y < 40 && tab.x < 0; y += 4)
        for (int x = 0; x < notebook->GetSize().x && tab.x < 0; x += 4)
            if (notebook->HitTest(wxPoint(x, y)) == CView::PageLoop)
                tab = wxPoint(x + 8, y);
    ASSERT_GE(tab.x, 0) << "the tab is on the screen";
    ClickAt(notebook, tab);
    // The click arrives through the event queue, so the page change is awaited, for up to five
    // seconds, rather than expected at once.
    ASSERT_TRUE(PumpUntil([&] { return m_view->GetCurrentPage() == CView::PageLoop; }, 5000));
    Pump(100);

    auto* loop = dynamic_cast<CWaveViewLoop*>(wxWindow::FindWindowById(XRCID("ID_PANEL_WAVEVIEW_LOOP"), m_view));
    ASSERT_NE(nullptr, loop);
    EXPECT_EQ(loop, m_view->GetPageObject(CView::PageLoop)) << "built once";
    EXPECT_TRUE(loop->IsShownOnScreen());
    EXPECT_EQ(notebook->GetPage(CView::PageLoop)->GetClientSize(), loop->GetSize()) << "fills its page";
    // The focused stroke: its file and its waveform.
    const wxString path = CProjectDoc::Get()->FindAudioFile(CFocus::Get()->GetStroke()->m_fileID)->GetFullPath();
    auto* file = dynamic_cast<wxStaticText*>(wxWindow::FindWindowById(XRCID("wxID_STATIC_CURRENT_FILE"), loop));
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(AbbreviatePath(path), file->GetLabel());
    auto* graph = dynamic_cast<CPnlWaveGraph*>(wxWindow::FindWindowById(XRCID("ID_PANEL_WAVEGRAPH"), loop));
    ASSERT_NE(nullptr, graph);
    EXPECT_TRUE(graph->HasStroke());
    // The shared top-panel state as it stands: the instrument size and the level.
    auto* size = dynamic_cast<wxStaticText*>(wxWindow::FindWindowById(XRCID("wxID_STATIC_INSTRUMENT_SIZE"), loop));
    ASSERT_NE(nullptr, size);
    EXPECT_EQ("123 KB", size->GetLabel());
    auto* volume = dynamic_cast<wxSlider*>(wxWindow::FindWindowById(XRCID("ID_SLIDER_AUDIO_VOLUME"), loop));
    ASSERT_NE(nullptr, volume);
    // Level 0.5 belongs at the middle of the slider, whatever its maximum is.
    EXPECT_EQ(volume->GetMax() / 2, volume->GetValue());
    SaveScreenshot(Frame(), "view_loop_built_later.png");
}

TEST_F(ViewTest, SelectAllIsEnabledOnlyOnTheFirstAndManagerPages)
{
    // The order enters and leaves both enabled pages: 5 to 6 turns the item on, 6 to 0 and back
    // keeps it on, and 6 to 3 turns it off. A state left from the previous page would show.
    for (int page : {1, 2, 3, 4, 5, 6, 0, 6, 3})
    {
        SCOPED_TRACE(page);
        SelectPage(page);
        EXPECT_EQ(page == 0 || page == 6, IsMenuItemEnabled("Edit", "Select All"));
    }
}

TEST_F(ViewTest, PageChangeTellsThePagesWhichIsActive)
{
    // Created with new and not deleted here, because wxWidgets destroys child windows together
    // with their parent.
    auto* style = new ViewFakes::CPage(m_view);
    m_view->SetPageObject(CView::PageStyle, style);
    // The state is handed over by SetPageObject itself, before the page has been selected.
    EXPECT_EQ(m_view->GetTopPanelState(), style->sharedState);
    SelectPage(5);
    EXPECT_TRUE(style->isActive);
    ASSERT_FALSE(style->reasons.empty());
    EXPECT_EQ(0, style->reasons.back()) << "a page change is a focus change";
    SelectPage(4);
    EXPECT_FALSE(style->isActive);
}

TEST_F(ViewTest, CtrlAOnTheManagerPageWithoutAnInstrumentDoesNothing)
{
    SelectPage(6);
    // This first command meets the page the application built, the next one a fake whose control
    // is null. Neither has a result to compare; they must simply return.
    SendMenu("ID_SELECT_ALL");
    auto* manager = new ViewFakes::CManagerPage(m_view);
    m_view->SetPageObject(CView::PageManager, manager);
    SendMenu("ID_SELECT_ALL");
    // None of these commands may touch the null control; getting through the whole list is the
    // check.
    m_view->Upload();
    m_view->Download();
    m_view->DeleteSelection();
    m_view->Format();
    m_view->Clean();
    m_view->RefreshPartition();
    EXPECT_EQ(nullptr, m_view->GetPartitionCtrl());

    // Once a partition control exists the commands reach it.
    ViewFakes::CPartitionControl control;
    control.eraseResult = 3;
    manager->control = &control;
    SendMenu("ID_SELECT_ALL");
    // Nothing is selected yet, so this upload must not reach the control. Only the one after
    // hasSelection is set does, which is why "Upload" stands once in the expected list.
    m_view->Upload();
    control.hasSelection = true;
    m_view->Upload();
    // With eraseResult at 3, not 0, the view follows "Erase" with a status text, and the list
    // holds both in that order.
    m_view->Clean();
    m_view->RefreshPartition();
    m_view->SetOrganize(true);
    const std::vector<std::string> expected = {"SelectAll(true)", "Upload", "Erase",
                                               "Status: Unable to issue erase command.", "Reload"};
    EXPECT_EQ(expected, control.calls);
    // The organise mode goes to the page and not to its control, so it is recorded in a list of
    // its own.
    EXPECT_EQ(std::vector<bool>{true}, manager->organizeModes);
}

TEST_F(ViewTest, LevelStartsAtDefaultAndIsStoredOnClose)
{
    // This default is visible only because SetUp removed the stored settings before the start.
    EXPECT_FLOAT_EQ(0.8f, m_view->GetOutputLevel());
    EXPECT_FLOAT_EQ(0.8f, m_view->GetTopPanelState()->level);
    SendLevel(37);
    EXPECT_FLOAT_EQ(0.37f, m_view->GetOutputLevel());
    EXPECT_FLOAT_EQ(0.37f, m_view->GetTopPanelState()->level);
    CProjectDoc::Get()->ClearModified();
    // The level is written when the window closes, so the test quits by itself before reading the
    // setting. TearDown then finds no frame.
    QuitApp();
    EXPECT_EQ("0.37", ReadSetting("AudioLevel"));
}

TEST_F(ViewTest, WithoutStreamPlayDoesNothing)
{
    const int zone = AddSample(60, 0.5);
    FocusSample(60, zone);
    // Empties the very pointer the view refers to, so it has no stream from here on;
    // UpdateTopPanels then brings audioReady up to date.
    m_stream.reset();
    m_view->UpdateTopPanels();
    EXPECT_FALSE(m_view->GetTopPanelState()->audioReady);
    m_view->Play(false);
    EXPECT_EQ(nullptr, m_view->GetPlayer());
}

TEST_F(ViewTest, StreamThatDoesNotStartLeavesNoPlayerAndStopReturns)
{
    UseClosedStream();
    const int zone = AddSample(60, 0.5);
    FocusSample(60, zone);
    // Makes sure there is something to play. Without a proxy the missing player below would say
    // nothing about the stream.
    ASSERT_NE(nullptr, m_view->GetPlayProxy());
    m_view->Play(false);
    EXPECT_EQ(nullptr, m_view->GetPlayer());
    EXPECT_EQ("Unable to start audio playback.", StatusText());
    // There is no player to stop here, and the toggle after it makes one more attempt that must
    // also end without a player.
    m_view->Stop();
    m_view->TogglePlay();
    EXPECT_EQ(nullptr, m_view->GetPlayer());
}

TEST_F(ViewTest, SpacePlaysTheFocusedSampleAndStops)
{
    UseRealStream();
    // Twenty seconds are far longer than the test plays, so the sample cannot end by itself and be
    // mistaken for a stop by the space key.
    const int zone = AddSample(60, 20.0);
    FocusSample(60, zone);
    EXPECT_EQ(CView::PlayFocusedSample, m_view->GetPlayMode());
    SelectPage(1);
    PressKey(WXK_SPACE, false, false);
    ASSERT_NE(nullptr, m_view->GetPlayer());
    EXPECT_EQ("Playing focused sample...", StatusText());
    EXPECT_EQ(0, m_view->GetPlayProxy()->GetIgnoreLoop()) << "the loop plays on the wave pages";
    // The position moves only as the stream asks for samples, so playback gets some time before it
    // is checked.
    Pump(100);
    EXPECT_GT(m_view->GetPlayProxy()->GetPosition(), 0);
    PressKey(WXK_SPACE, false, false);
    EXPECT_EQ(nullptr, m_view->GetPlayer());
    EXPECT_EQ("", StatusText());
    // Play without loop.
    m_view->Play(true);
    ASSERT_NE(nullptr, m_view->GetPlayer());
    EXPECT_EQ(1, m_view->GetPlayProxy()->GetIgnoreLoop());
    m_view->Stop();
    EXPECT_EQ(nullptr, m_view->GetPlayer());
}

TEST_F(ViewTest, FinishedPlaybackStopsTheStreamAndReleasesThePlayer)
{
    UseRealStream();
    const int zone = AddSample(60, 0.3);
    FocusSample(60, zone);
    SelectPage(1);
    // Passing true ignores the loop, so this short sample comes to its end.
    m_view->Play(true);
    ASSERT_NE(nullptr, m_view->GetPlayer());
    // The stroke ends; the view notices within its cursor interval.
    const CWaitDeadline deadline(20000);
    // Pump runs the event loop, which the view needs to notice the end. The deadline keeps a
    // playback that never finishes from hanging the test; the check after the loop then fails.
    while (m_view->GetPlayer() && !deadline.IsPast())
        Pump(CView::CursorIntervalMs);
    EXPECT_EQ(nullptr, m_view->GetPlayer());
    EXPECT_FALSE(m_stream->IsActive()) << "a stream left running keeps the audio thread busy";
    // Space plays it again.
    PressKey(WXK_SPACE, false, false);
    // A second start on the same stream shows that it was stopped in a way that lets it run again.
    ASSERT_NE(nullptr, m_view->GetPlayer());
    EXPECT_TRUE(m_stream->IsActive());
    m_view->Stop();
    EXPECT_FALSE(m_stream->IsActive());
}

TEST_F(ViewTest, MovingTheFocusContinuesPlaybackWithTheNewSampleFromTheSamePosition)
{
    UseRealStream();
    AddSample(60, 20.0);
    const int zone62 = AddSample(62, 20.0, 550.0);
    // Adding key 62 updated the structure once more, so the id for key 60 is read afterwards
    // instead of being kept from its own AddSample call.
    const int zone60 = CFocus::Get()->GetMap()->FindZone(60)->m_zoneID;
    FocusSample(60, zone60);
    SelectPage(2);
    m_view->Play(false);
    ASSERT_NE(nullptr, m_view->GetPlayer());
    Pump(100);
    const int before = m_view->GetPlayProxy()->GetPosition();
    ASSERT_GT(before, 0);
    FocusSample(62, zone62);
    ASSERT_NE(nullptr, m_view->GetPlayer()) << "playback goes on";
    EXPECT_EQ(CFocus::Get()->GetStroke()->m_globalID, m_view->GetPlayProxy()->GetGlobalID());
    // At least the old position, not exactly it, because the stream keeps running between the two
    // readings. Both samples last 20 seconds, so the position also lies inside the new one.
    EXPECT_GE(m_view->GetPlayProxy()->GetPosition(), before);
    EXPECT_EQ(m_view->GetWaveProxy()->GetGlobalID(), m_view->GetPlayProxy()->GetGlobalID());
    m_view->Stop();
}

TEST_F(ViewTest, ChangedValuesReachTheRunningPlayerAtOnce)
{
    UseRealStream();
    const int zone = AddSample(60, 20.0);
    FocusSample(60, zone);
    SelectPage(1);
    m_view->Play(false);
    CStrokePlayer* player = m_view->GetPlayer();
    ASSERT_NE(nullptr, player);
    // Step and scale are read before the changes, so the checks below compare ratios and do not
    // depend on the sample's own rate or level.
    const double step = player->GetStep();
    const float scale = player->GetScale();
    CFocus::Get()->SetStrokeGain(2.0);
    CFocus::Get()->SetMapDetune(50);
    // The same pointer proves that the values below come from the playback already running and not
    // from a restarted one.
    ASSERT_EQ(player, m_view->GetPlayer()) << "the same playback goes on";
    EXPECT_NEAR(2.0 * scale, player->GetScale(), 0.01);
    // A detune of 50 cents is 50/1200 of an octave, so the step grows by 2^(50/1200), about
    // 1.0293.
    EXPECT_NEAR(step * std::pow(2.0, 50.0 / 1200.0), player->GetStep(), 1e-9);
    m_view->Stop();
}

TEST_F(ViewTest, LevelEventReachesTheRunningPlayer)
{
    UseRealStream();
    const int zone = AddSample(60, 20.0);
    FocusSample(60, zone);
    SelectPage(1);
    m_view->Play(false);
    ASSERT_NE(nullptr, m_view->GetPlayer());
    SendLevel(50);
    // Half level gives 16384 * 0.5 = 8192. At the starting level of 0.8 it would be 13107.2, so a
    // missed event cannot pass.
    EXPECT_NEAR(16384.0f * 0.5f, m_view->GetPlayer()->GetScale(), 0.01);
    m_view->Stop();
}

TEST_F(ViewTest, NotesOfTheInstrumentInsideTheNoteRangeFocusTheirKey)
{
    auto keyboard = std::make_unique<ViewFakes::CKeyboard>();
    // The plain pointer is taken before ownership moves into the view, and is valid only while the
    // view keeps this keyboard.
    ViewFakes::CKeyboard* fake = keyboard.get();
    m_view->SetKeyboard(std::move(keyboard));
    CFocus* focus = CFocus::Get();
    ASSERT_TRUE(focus->SetKey(60, false));
    // The rows build on each other, each starting from the key the row before left focused. Notes
    // 16 and 109 lie just outside the range and leave 60; 17 and 108 are its two ends. Releasing
    // 64 and the time-out of 70 do not move the focus.
    const struct
    {
        int kind;
        int note;
        int focusedKey;
    } cases[] = {{SInstrumentNote::NoteOn, 16, 60},   {SInstrumentNote::NoteOn, 109, 60},
                 {SInstrumentNote::NoteOn, 17, 17},   {SInstrumentNote::NoteOn, 108, 108},
                 {SInstrumentNote::NoteOff, 64, 108}, {SInstrumentNote::NoteOn, 64, 64},
                 {SInstrumentNote::TimeOut, 70, 64}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", note " << c.note);
        m_view->OnNoteEvent({c.kind, c.note});
        ASSERT_NE(nullptr, focus->GetNoteInfo());
        EXPECT_EQ(c.focusedKey, focus->GetNoteInfo()->m_no);
    }
    // Only the notes inside the range were pressed, and the time-out of note 70 appears in neither
    // list.
    EXPECT_EQ((std::vector<int>{17, 108, 64}), fake->pressed);
    EXPECT_EQ((std::vector<int>{64}), fake->released);
    m_view->OnNoteEvent({SInstrumentNote::PortClosed, 0});
    EXPECT_EQ(1, fake->allReleased);
}

TEST_F(ViewTest, ArrowShortcuts)
{
    auto keyboard = std::make_unique<ViewFakes::CKeyboard>();
    ViewFakes::CKeyboard* fake = keyboard.get();
    m_view->SetKeyboard(std::move(keyboard));
    auto* map = new ViewFakes::CMapPage(m_view);
    m_view->SetPageObject(CView::PageMap, map);
    CFocus* focus = CFocus::Get();
    // One below the highest note, so the first Ctrl+Right reaches 108 and the second shows that it
    // stops there.
    ASSERT_TRUE(focus->SetKey(107, false));

    PressKey(WXK_RIGHT, true, false);
    EXPECT_EQ(108, focus->GetNoteInfo()->m_no);
    PressKey(WXK_RIGHT, true, false);
    EXPECT_EQ(108, focus->GetNoteInfo()->m_no) << "not beyond the highest note";
    PressKey(WXK_LEFT, true, true);
    EXPECT_EQ(107, focus->GetNoteInfo()->m_no) << "Ctrl+Shift+Left acts as Ctrl+Left";
    // Left and Right without Ctrl are passed to the keyboard model, with Shift asking for the
    // neighbour. The fake records them and leaves the focus where it is.
    PressKey(WXK_LEFT, false, false);
    PressKey(WXK_RIGHT, false, true);
    EXPECT_EQ((std::vector<std::string>{"previous", "next neighbour"}), fake->selections);

    SelectPage(1);
    PressKey(WXK_UP, false, false);
    EXPECT_TRUE(map->steps.empty()) << "detune steps only on the map page";
    SelectPage(4);
    PressKey(WXK_UP, false, false);
    // Ctrl makes no difference to the detune step: Ctrl+Down still gives -1, as Up gives 1.
    PressKey(WXK_DOWN, true, false);
    EXPECT_EQ((std::vector<int>{1, -1}), map->steps);
}

TEST_F(ViewTest, KeyboardShowsTheMapZonesAndTheFocusedOne)
{
    auto keyboard = std::make_unique<ViewFakes::CKeyboard>();
    ViewFakes::CKeyboard* fake = keyboard.get();
    m_view->SetKeyboard(std::move(keyboard));
    AddSample(60, 0.2);
    const int zone = AddSample(64, 0.2);
    FocusSample(64, zone);
    // The fake empties its marks on each clearing, so two marks mean one per zone in the latest
    // redraw and not a sum over several updates.
    ASSERT_EQ(2u, fake->marks.size());
    EXPECT_EQ(64, fake->focusKey);
    EXPECT_EQ((std::pair<int, int>{36, 96}), fake->range);
}

TEST_F(ViewTest, ImportPagePlaysItsSelectionItsFileOrTheFocusedSample)
{
    UseRealStream();
    auto* import = new ViewFakes::CImportPage(m_view);
    m_view->SetPageObject(CView::PageImport, import);
    const int zone = AddSample(60, 20.0);
    FocusSample(60, zone);
    const CCommonStroke* stroke = CFocus::Get()->GetStroke();
    ASSERT_NE(nullptr, stroke);
    // The fixture takes ownership of the returned proxy; the fake page is given only the plain
    // pointer.
    m_fileProxy.reset(CFocus::Get()->GetStrokeProxy());
    import->fileID = stroke->m_fileID;
    import->proxy = m_fileProxy.get();
    SelectPage(0);

    struct SCase
    {
        const char* name;
        bool selection;
        bool sample;
        int mode;
        const char* status;
    };
    // The cases show the order of preference: a file selection wins even over a focused sample, a
    // focused sample wins over the whole file, and the file is played when neither is there.
    const SCase cases[] = {
        {"selection", true, true, CView::PlayFileSelection, "Playing file selection..."},
        {"sample without loop", false, true, CView::PlayFocusedSample, "Playing focused sample..."},
        {"whole file", false, false, CView::PlayFile, "Playing file..."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        import->hasSelection = c.selection;
        import->selection = {1000, 5000};
        if (c.sample)
            FocusSample(60, zone);
        else
            CFocus::Get()->ClearStroke(true);
        EXPECT_EQ(c.mode, m_view->GetPlayMode());
        PressKey(WXK_SPACE, false, false);
        ASSERT_NE(nullptr, m_view->GetPlayer());
        EXPECT_EQ(c.status, StatusText());
        EXPECT_EQ(1, m_view->GetPlayProxy()->GetIgnoreLoop()) << "no loop on the import page";
        // Needed before the next case, because the space key toggles: with a player still running
        // it would stop playback instead of starting it.
        m_view->Stop();
    }

    // Moving from the file's playback to a sample stops playback.
    import->hasSelection = false;
    CFocus::Get()->ClearStroke(true);
    m_view->Play(false);
    ASSERT_NE(nullptr, m_view->GetPlayer());
    SelectPage(1);
    // Unlike a move from one sample to another, which goes on playing, this changes what kind of
    // thing is played, so the player must be gone.
    FocusSample(60, zone);
    EXPECT_EQ(nullptr, m_view->GetPlayer());
}

TEST_F(ViewTest, MenuStrokeCommandsSwitchTheStrokesOfTheFocusedZone)
{
    const int zone = AddSample(60, 0.2);
    FocusSample(60, zone);
    const int id = CFocus::Get()->GetStroke()->m_globalID;
    // Makes the zone's first stroke the one the menu commands act on, as the check of
    // GetMenuStroke confirms.
    m_view->OnMapZone(zone, 0, true);
    EXPECT_EQ(id, m_view->GetMenuStroke());
    wxCommandEvent disable(wxEVT_MENU, CView::MenuStrokeDisable);
    // The command is sent straight to the view's handler, so no popup menu has to be opened.
    m_view->GetEventHandler()->ProcessEvent(disable);
    EXPECT_FALSE(CFocus::Get()->IsStrokeEnabled(id));
    wxCommandEvent enableAll(wxEVT_MENU, CView::MenuStrokeEnableAll);
    m_view->GetEventHandler()->ProcessEvent(enableAll);
    EXPECT_TRUE(CFocus::Get()->IsStrokeEnabled(id));
}

TEST_F(ViewTest, DeassignRemovesTheZoneAtTheMenuKeyOrReportsThatThereIsNone)
{
    // The view's own rule: no import page holds a file whose samples the focus would follow.
    m_view->SetPageObject(CView::PageImport, nullptr);
    // A context request on a key without a zone opens no menu but remembers the key.
    m_view->OnKeyboardContext(60);
    EXPECT_EQ(60, m_view->GetMenuKey());
    wxCommandEvent deassign(wxEVT_MENU, CView::MenuKeyDeassign);
    // The same event is sent twice in this test, first with no zone on key 60 and later, after a
    // sample was added there, with one to remove.
    m_view->GetEventHandler()->ProcessEvent(deassign);
    EXPECT_EQ("Remove failed: Unable to acquire zone", StatusText());

    // Key 64 gets a zone so that one is left to take the focus once key 60 loses its own.
    AddSample(64, 0.2);
    const int zone = AddSample(60, 0.2);
    FocusSample(60, zone);
    // The menu key is still 60 from the context request above, so this removes the zone just
    // added.
    m_view->GetEventHandler()->ProcessEvent(deassign);
    EXPECT_EQ(nullptr, CProjectDoc::Get()->FindZone(60));
    ASSERT_NE(nullptr, CFocus::Get()->GetMapZone());
    EXPECT_EQ(64, CFocus::Get()->GetMapZone()->m_no) << "the nearest zone is focused";
}

TEST_F(ViewTest, AltStartPagePlaysFromTheSkipAttackStart)
{
    // A stream that does not start leaves the proxy where playback was prepared.
    UseClosedStream();
    const int zone = AddSample(60, 2.0);
    CCommonStroke* stroke = CProjectDoc::Get()->FindZone(60)->GetStroke(0);
    ASSERT_NE(nullptr, stroke);
    // Written before the sample is focused, so that the proxy used for playback already has a
    // skip-attack start above 0.
    stroke->m_startSecondary = 30000;
    FocusSample(60, zone);
    const int skipAttackStart = m_view->GetPlayProxy()->GetSkipAttackStart();
    ASSERT_GT(skipAttackStart, 0);
    const struct
    {
        int page;
        int start;
    } cases[] = {{3, skipAttackStart}, {2, 0}, {1, 0}};
    // The alternate-start page comes first, so a start position left over from it would show on
    // the two pages that must begin at 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.page);
        SelectPage(c.page);
        // The alternate-start page reads the stroke, which brings the skip-attack start in line with
        // the alternate start written straight into the stroke above.
        const int start = c.page == 3 ? m_view->GetPlayProxy()->GetSkipAttackStart() : c.start;
        m_view->Play(false);
        EXPECT_EQ(start, m_view->GetPlayProxy()->GetPosition());
    }
}

TEST_F(ViewTest, FileSelectionIsConvertedFromFileFramesToPlayPositions)
{
    // A stream that does not start leaves the proxy where playback was prepared.
    UseClosedStream();
    auto* import = new ViewFakes::CImportPage(m_view);
    m_view->SetPageObject(CView::PageImport, import);
    const int zone = AddSample(60, 2.0);
    FocusSample(60, zone);
    m_fileProxy.reset(CFocus::Get()->GetStrokeProxy());
    // The import page counts file frames (44,100 Hz); playback counts output samples (35,002 Hz).
    m_fileProxy->SetRawPositions(1);
    import->fileID = CFocus::Get()->GetStroke()->m_fileID;
    import->proxy = m_fileProxy.get();
    import->hasSelection = true;
    import->selection = {44100, 88200};
    SelectPage(0);
    // The fake's fields were set directly, which the view cannot notice, so it is told to look at
    // the focus and the page again.
    CFocus::Get()->NotifyFocusChanged();
    ASSERT_EQ(CView::PlayFileSelection, m_view->GetPlayMode());
    m_view->Play(false);
    // The selection starts at file frame 44100, exactly one second in, and one second of output is
    // 35002 samples. An unconverted start would show as 44100.
    EXPECT_EQ(35002, m_view->GetPlayProxy()->GetPosition());
    EXPECT_EQ("Unable to start audio playback.", StatusText());
}

TEST_F(ViewTest, ConnectionTakesTheProductsKeyRange)
{
    auto keyboard = std::make_unique<ViewFakes::CKeyboard>();
    ViewFakes::CKeyboard* fake = keyboard.get();
    m_view->SetKeyboard(std::move(keyboard));
    // Setting the keyboard already gives it a range. This check matters for the one below: the
    // fake starts with 0 to 0, so only a change from 36 to 96 proves that OnConnected set it.
    EXPECT_EQ((std::pair<int, int>{36, 96}), fake->range);
    // Without a recognised instrument the current product is the generic one: keys 0 to 0.
    m_view->OnConnected(0);
    EXPECT_EQ(0, CAppConstants::Get()->GetInstrumentLowestKey());
    EXPECT_EQ(0, CAppConstants::Get()->GetInstrumentHighestKey());
    EXPECT_EQ((std::pair<int, int>{0, 0}), fake->range);
    // These three calls have no result to compare; they must return normally although no
    // instrument was recognised.
    m_view->OnDisconnected();
    m_view->OnOperationStarted();
    m_view->OnOperationFinished(0);
}
