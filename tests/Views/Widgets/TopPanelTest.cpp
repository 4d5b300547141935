// The top bar and the keyboard in the running program's main window: real clicks on keys focus them
// (or open the key's menu), the shared state shows on every bar, the volume slider sets the output
// level, and the keyboard shows the zones of the project.
#include "Views/TopPanel.h"
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "Audio/AudioStream.h"
#include "Model/AudioFile.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeCache.h"
#include "Views/AlsaCapture.h"
#include "Views/TopPanelState.h"
#include "Views/View.h"
#include "Views/ViewFakes.h"
#include "Views/Widgets/Keyboard.h"
#include "Views/Widgets/PnlKeyboard.h"
#include "Views/Widgets/WidgetTestSupport.h"
#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Runs each test in a newly started program. SetUp makes the focus and the cache for the main
// view, takes the view's keyboard and sees that the import page has a top bar. The tests then
// click real keys or call the view, and read the outcome from the focus, the keyboard and the bar.
// AddSample supplies the zones that a key needs before it can be focused as one or show its menu.
class TopPanelTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Goes before the start, because a stored output level would change the 80 that the slider
        // test expects.
        RemoveConfigFile();
        ASSERT_TRUE(StartApp());
        m_view = Frame()->GetView();
        ASSERT_NE(nullptr, m_view);
        ViewFakes::MakeFocusAndCache(m_view);
        m_keyboard = dynamic_cast<CKeyboard*>(m_view->GetKeyboard());
        ASSERT_NE(nullptr, m_keyboard) << "the main view makes the program's keyboard";
        m_top = InstallTopPanel();
        ASSERT_NE(nullptr, m_top);
        Frame()->Raise();
        Pump(200);
    }

    void TearDown() override
    {
        // The samples change the project, so the modified flag is cleared first and quitting meets
        // no unsaved work. Focus and cache go last, after the program that uses them has ended.
        if (CProjectDoc::Get())
            CProjectDoc::Get()->ClearModified();
        QuitApp();
        ViewFakes::DestroyFocusAndCache();
    }

    // The import page's top bar: the page's own once it has one, else one put in its place the way
    // the page builds it on the view's keyboard and state.
    CTopPanel* InstallTopPanel()
    {
        wxWindow* slot = wxWindow::FindWindowById(XRCID("ID_IMPORT_TOPPANEL"), Frame());
        if (!slot)
            return nullptr;
        if (auto* top = dynamic_cast<CTopPanel*>(slot))
            return top;
        auto* top = new CTopPanel;
        top->Create(slot->GetParent(), wxID_ANY, wxDefaultPosition, wxSize(828, 68), wxNO_BORDER | wxWANTS_CHARS);
        // Replace finds the place for the new bar by looking up the slot in the sizer, so the slot
        // must still be there. It does not delete the old window, so that is done next.
        slot->GetContainingSizer()->Replace(slot, top);
        slot->Destroy();
        top->SetSharedState(m_view->GetKeyboard(), m_view->GetTopPanelState());
        top->GetParent()->Layout();
        return top;
    }

    // Adds a stroke over a new WAV file on the key; returns its zone id.
    int AddSample(int key)
    {
        const std::string path = m_dir / ("sample" + std::to_string(key) + ".wav");
        // 8820 samples at 44100 per second are 0.2 seconds of a 440 Hz tone, with peaks of 12000
        // that fit into 16 bits.
        std::vector<int> samples(8820);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int>(12000 * std::sin(2 * M_PI * 440.0 * i / 44100));
        WavBytes::WriteFile(path, WavBytes::Wave(WavBytes::SFormat(), WavBytes::Pcm16(samples)));
        CProjectDoc* doc = CProjectDoc::Get();
        const int fileID = doc->AddAudioFile(CAudioFile(path), true);
        EXPECT_EQ(0, doc->AddStroke(fileID, 0.5f, key, 0, 0, static_cast<int>(samples.size()), -1, -1, -1, -1, true, 0,
                                    false));
        // Both calls come before the lookup, so that the map searched by FindZone includes the new
        // stroke.
        doc->UpdateStructure();
        CFocus::Get()->NotifyStructureChanged();
        return CFocus::Get()->GetMap()->FindZone(key)->m_zoneID;
    }

    // The screen point inside a key of the shown keyboard, below the dots.
    wxPoint KeyPoint(int note) const
    {
        CPnlKeyboard* panel = m_top->GetKeyboardPanel();
        const int height = panel->GetClientSize().y;
        // White keys are hit near the bottom edge, below the black keys, and black keys near the
        // top. In a client area 68 high that is y = 62 and y = 12.
        for (const auto& key : m_keyboard->GetLayout().GetWhiteKeys())
            if (key.note == note)
                return panel->ClientToScreen(wxPoint(key.x + 7, height - 6));
        for (const auto& key : m_keyboard->GetLayout().GetBlackKeys())
            if (key.note == note)
                return panel->ClientToScreen(wxPoint(key.x + 7, 12));
        ADD_FAILURE() << "no key " << note;
        return {};
    }

    void ClickKey(int note, bool isRight)
    {
        m_sim.MouseMove(KeyPoint(note));
        Pump(30);
        m_sim.MouseClick(isRight ? wxMOUSE_BTN_RIGHT : wxMOUSE_BTN_LEFT);
        Pump(100);
    }

    // As a member it outlives TearDown, so the directory of the sample files lasts longer than the
    // project that uses them.
    CTempDir m_dir;
    CView* m_view = nullptr;
    CKeyboard* m_keyboard = nullptr;
    CTopPanel* m_top = nullptr;
    wxUIActionSimulator m_sim;
    std::unique_ptr<Ostrel::Audio::CStreamDuplex> m_stream;
};
} // namespace

TEST_F(TopPanelTest, TheBarShowsTheKeyboardAndTheSharedState)
{
    ASSERT_TRUE(m_top->IsShownOnScreen());
    CPnlKeyboard* panel = m_top->GetKeyboardPanel();
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(m_keyboard, panel->GetKeyboard());
    EXPECT_EQ(wxSize(760, 68), panel->GetSize());
    EXPECT_EQ(XRCID("ID_CPNLKEYBOARD"), panel->GetId());
    EXPECT_EQ(36, m_keyboard->GetBracketLow()) << "the instrument's keys until one connects";
    EXPECT_EQ(96, m_keyboard->GetBracketHigh());

    auto* size = dynamic_cast<wxStaticText*>(wxWindow::FindWindowById(XRCID("wxID_STATIC_INSTRUMENT_SIZE"), m_top));
    ASSERT_NE(nullptr, size);
    EXPECT_EQ("-- KB", size->GetLabel());
    // The label follows this call directly, without UpdateTopPanels.
    m_view->SetInstrumentSize("1234 KB");
    EXPECT_EQ("1234 KB", size->GetLabel());

    wxWindow* play = wxWindow::FindWindowById(XRCID("ID_BUTTON_PLAY_AUDIO"), m_top);
    wxWindow* stop = wxWindow::FindWindowById(XRCID("ID_BUTTON_STOP_AUDIO"), m_top);
    ASSERT_TRUE(play && stop);
    // The buttons depend on whether the view has a stream. This call brings their enabled state
    // and tooltips up to date, so it is repeated once the stream is set.
    m_view->UpdateTopPanels();
    EXPECT_FALSE(play->IsEnabled()) << "no audio device";
    EXPECT_EQ("Please select audio device", play->GetToolTip()->GetTip());
    EXPECT_EQ("Please select audio device", stop->GetToolTip()->GetTip());
    m_stream = std::make_unique<Ostrel::Audio::CStreamDuplex>(AlsaCapture::OutputSpec(-1), nullptr, -1);
    m_view->SetStreamRef(&m_stream);
    m_view->UpdateTopPanels();
    EXPECT_TRUE(play->IsEnabled());
    EXPECT_TRUE(stop->IsEnabled());
    EXPECT_EQ("Play selected sample", play->GetToolTip()->GetTip());
    EXPECT_EQ("Stop playback", stop->GetToolTip()->GetTip());
    // The view was given the address of m_stream, so it is taken back before the fixture goes
    // away.
    m_view->SetStreamRef(nullptr);
}

TEST_F(TopPanelTest, AClickOnAKeyFocusesItAndItsZone)
{
    for (int key : {60, 64, 67})
        AddSample(key);
    Pump(100);
    const int keys[] = {64, 60, 67};
    // The indices make the clicks go to 60, 64 and 67, so each one has to move the focus away from
    // the key clicked before.
    for (int i : {1, 0, 2})
    {
        SCOPED_TRACE(keys[i]);
        ClickKey(keys[i], false);
        CFocus* focus = CFocus::Get();
        ASSERT_NE(nullptr, focus->GetMapZone());
        EXPECT_EQ(keys[i], focus->GetMapZone()->m_no);
        EXPECT_EQ(focus->GetMap()->FindZone(keys[i])->m_zoneID, focus->GetZoneID());
        EXPECT_EQ(keys[i], m_keyboard->GetFocusKey()) << "the view marks the focused key";
        EXPECT_EQ(m_keyboard->GetFocusBrush().GetColour(), m_keyboard->GetKeyBrush(keys[i]).GetColour());
    }
}

TEST_F(TopPanelTest, ARightClickOnAZoneKeyOpensItsMenu)
{
    AddSample(60);
    Pump(100);
    std::vector<wxString> labels;
    // Bound before the click, because the menu opens while ClickKey is still waiting. The labels
    // are copied while the menu exists; the empty one expected below is the separator.
    m_view->Bind(wxEVT_MENU_OPEN,
                 [&](wxMenuEvent& event)
                 {
                     if (wxMenu* menu = event.GetMenu())
                         for (wxMenuItem* item : menu->GetMenuItems())
                             labels.push_back(item->GetItemLabelText());
                     // The menu runs its own loop; Escape closes it from within.
                     m_view->CallAfter([this] { m_sim.Char(WXK_ESCAPE); });
                     event.Skip();
                 });
    ClickKey(60, true);
    EXPECT_EQ(60, m_view->GetMenuKey());
    EXPECT_EQ((std::vector<wxString>{"Disable", "", "Deassign"}), labels);
}

TEST_F(TopPanelTest, TheSliderSetsTheOutputLevelAndEverySliderFollows)
{
    wxSlider* slider = m_top->GetVolumeSlider();
    ASSERT_NE(nullptr, slider);
    EXPECT_EQ(80, slider->GetValue()) << "0.8 without a stored level";
    EXPECT_EQ("Audio level: 80%", slider->GetToolTip()->GetTip());
    // Every position comes back as it was set: a level of p / 100 in float is often a hair below
    // p / 100, and must not step the slider back.
    for (int position = 0; position <= 100; ++position)
    {
        slider->SetValue(position);
        // SetValue on a slider sends no event, so the drag is made by hand. ProcessEvent runs the
        // handlers before it returns, so slider and level can be checked without a Pump.
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), position, wxHORIZONTAL);
        event.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(event);
        ASSERT_EQ(position, slider->GetValue()) << position;
        ASSERT_FLOAT_EQ(position / 100.0f, m_view->GetOutputLevel()) << position;
    }

    EXPECT_EQ("Audio level: 100%", slider->GetToolTip()->GetTip());
    // The last round left position 100, and the shared state must hold the same level as the view.
    EXPECT_FLOAT_EQ(1.0f, m_view->GetTopPanelState()->level);
}

// The flag is tested both ways: a click on the box changes the shared state at once, while a value
// written to the state reaches the box through RefreshPanels.
TEST_F(TopPanelTest, TheDownloadBoxIsTheSharedDownloadFlag)
{
    wxCheckBox* box = m_top->GetDownloadCheckBox();
    ASSERT_NE(nullptr, box);
    EXPECT_TRUE(box->GetValue());
    m_sim.MouseMove(box->ClientToScreen(wxPoint(8, box->GetClientSize().y / 2)));
    Pump(30);
    m_sim.MouseClick();
    Pump(100);
    EXPECT_FALSE(m_view->GetTopPanelState()->download);
    EXPECT_FALSE(box->GetValue());
    m_view->GetTopPanelState()->download = true;
    m_view->GetTopPanelState()->RefreshPanels();
    EXPECT_TRUE(box->GetValue());
}

TEST_F(TopPanelTest, NotesPlayedOnTheInstrumentHoldTheKeysDown)
{
    AddSample(62);
    m_view->OnNoteEvent({SInstrumentNote::NoteOn, 62});
    EXPECT_TRUE(m_keyboard->GetKeyState(62).isPressed);
    m_view->OnNoteEvent({SInstrumentNote::NoteOn, 65});
    // A closed port can report no more releases, so this lets go of the held keys, 62 and 65
    // alike, and not of a key 0.
    m_view->OnNoteEvent({SInstrumentNote::PortClosed, 0});
    EXPECT_FALSE(m_keyboard->GetKeyState(62).isPressed);
    EXPECT_FALSE(m_keyboard->GetKeyState(65).isPressed);
}

// The picture shows three keys with samples, 55 focused with its zone selected, and 60 held down
// by the instrument although it has no sample.
TEST_F(TopPanelTest, Screenshot)
{
    AddSample(48);
    AddSample(52);
    const int zone = AddSample(55);
    CFocus::Get()->SetKey(55, false);
    CFocus::Get()->SelectZone(zone, true);
    m_view->OnNoteEvent({SInstrumentNote::NoteOn, 60});
    Pump(200);
    SaveScreenshot(Frame(), "top_panel.png");
}
