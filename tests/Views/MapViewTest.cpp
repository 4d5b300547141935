// The "Instrument" and "Samp Preset" pages in the running program: a map of several zones, every
// command of the map page driven with the mouse and keyboard and the document checked, the zone
// strips clicked and dragged, their line-up with the keyboard, and the style groups through a save
// and a load of the project.
#include "Views/MapView.h"
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Focus.h"
#include "Model/Instrument.h"
#include "Model/InstrumentParams.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeCache.h"
#include "Views/Map/MapZoneEvent.h"
#include "Views/Map/PnlMapView.h"
#include "Views/Map/PnlNoteAttrGraph.h"
#include "Views/SampLibStyleTab.h"
#include "Views/TopPanel.h"
#include "Views/View.h"
#include "Views/ViewFakes.h"
#include "Views/Widgets/Keyboard.h"
#include "Views/Widgets/PnlKeyboard.h"
#include "Views/Widgets/SpinArrows.h"
#include "Views/Widgets/SpinCtrl.h"
#include "Views/Widgets/SpinCtrlNote.h"
#include "Views/Widgets/SpinCtrldB.h"
#include "Views/Widgets/WidgetTestSupport.h"
#include "common/TempDir.h"
#include "common/WxAssertFailure.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
// A 440 Hz tone at 44100 frames per second. The amplitude is a fraction of full scale and must
// stay within 1, or the value would not fit 16 bits. The 22050 frames used below hold 220 whole
// periods, so the recorded peak comes very close to the requested amplitude.
std::vector<int16_t> Sine(int frames, double amplitude)
{
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[i] = static_cast<int16_t>(amplitude * 32767 * std::sin(2 * M_PI * 440.0 * i / 44100));
    return samples;
}

// Amplitude ratio, 20 dB per factor of ten: 0 dB gives 1, 6 dB about 1.995 and -3 dB about 0.708.
double FromDb(double dB)
{
    return std::pow(10.0, dB / 20.0);
}

// Depth-first search: a child is tested, then everything below it, before its next sibling.
// Returns the first match or null. The tests use it to reach the text field or the arrows inside a
// compound spin control, so the parent must not be null.
template <class T> T* ChildOf(wxWindow* parent)
{
    for (wxWindow* child : parent->GetChildren())
    {
        if (auto* found = dynamic_cast<T*>(child))
            return found;
        if (T* deeper = ChildOf<T>(child))
            return deeper;
    }
    return nullptr;
}

// Runs the whole program for each test and drives it with simulated input. Tests call MakeProject
// for the samples and ShowPage for the page, act on controls or strips, and then read the document
// through Doc, Map and Focus.
class MapViewTest : public testing::Test
{
  protected:
    // The order matters: the configuration file is removed before the program starts, so that
    // settings of an earlier run have no effect, and the focus is made once there is a view to
    // give it. A failed ASSERT leaves SetUp early, and TearDown still runs.
    void SetUp() override
    {
        FailTestOnWxAssert();
        RemoveConfigFile();
        ASSERT_TRUE(StartApp());
        m_view = Frame()->GetView();
        ASSERT_NE(nullptr, m_view);
        ViewFakes::MakeFocusAndCache(m_view);
        // The pages are built at the window's size, as when a user first shows them.
        Frame()->SetSize(1400, 1000);
        // Lets the resize events be handled before the pages are asked for, so that they are laid
        // out for the new size.
        Pump(100);
        m_page = dynamic_cast<CMapView*>(Frame()->GetView()->GetPageObject(CView::PageMap));
        ASSERT_NE(nullptr, m_page);
        m_style = dynamic_cast<CSampLibStyleTab*>(Frame()->GetView()->GetPageObject(CView::PageStyle));
        ASSERT_NE(nullptr, m_style);
    }
    // Also runs after a SetUp that stopped half way, hence the null checks. The modified flag is
    // cleared first so that quitting does not meet unsaved changes, and the focus goes after the
    // program has quit.
    void TearDown() override
    {
        if (CProjectDoc::Get())
            CProjectDoc::Get()->ClearModified();
        if (Frame())
            QuitApp();
        ViewFakes::DestroyFocusAndCache();
    }

    // These three look their object up on each call, so they stay usable after the document is
    // reset or another instrument is selected. Each requires that its object exists.
    CProjectDoc& Doc() { return *CProjectDoc::Get(); }
    CFocus& Focus() { return *CFocus::Get(); }
    CMapInfo& Map() { return *Focus().GetMap(); }

    // A sample on the key whose recording peaks at `amplitude`; returns its global id.
    int AddSample(int key, double amplitude)
    {
        // The counter gives each recording a file of its own: s1.wav, s2.wav and so on.
        const std::string path = m_dir / ("s" + std::to_string(++m_files) + ".wav");
        ViewFakes::WriteWav(path, Sine(22050, amplitude), 44100);
        const int fileID = Doc().AddAudioFile(CAudioFile(path), true);
        // AddStroke reports success with 0, not with the new ID, which is why the ID is read from
        // the document straight afterwards. The amplitude is passed along as the level, matching
        // what was written to the file.
        EXPECT_EQ(0, Doc().AddStroke(fileID, static_cast<float>(amplitude), key, 0, 0, 22050, -1, -1, -1, -1, true, 0,
                                     false));
        return Doc().GetLastGlobalStrokeID();
    }
    // Zones at 48, 55, 60 (two samples), 67 and 72; the louder sample at 60 is focused.
    void MakeProject()
    {
        AddSample(48, 0.5);
        AddSample(55, 0.25);
        m_focused = AddSample(60, 0.5);
        AddSample(60, 0.3);
        AddSample(67, 0.4);
        AddSample(72, 0.2);
        // The zones the focus is about to select exist only after the structure has been updated,
        // so this comes after the last sample and before SetKey.
        Doc().UpdateStructure();
        Focus().SetKey(60, false);
        Focus().SelectStroke(m_focused);
    }
    // The page change is handled in the event loop, so the current page is checked after pumping.
    // A failed ASSERT ends this helper, not the calling test.
    void ShowPage(int page)
    {
        m_view->GetNotebook()->SetSelection(page);
        Pump(50);
        ASSERT_EQ(page, m_view->GetCurrentPage());
    }

    // Looks the XRC name up below the given page, or below the map page by default. A missing
    // control or one of another type records a failure and returns null; the caller goes on.
    template <class T> T* Control(const char* name, wxWindow* page = nullptr)
    {
        auto* control = dynamic_cast<T*>(wxWindow::FindWindowById(XRCID(name), page ? page : m_page));
        EXPECT_NE(nullptr, control) << name;
        return control;
    }
    // Moves the real pointer to a point of the window and clicks there.
    void ClickAt(wxWindow* window, wxPoint point, int button = wxMOUSE_BTN_LEFT) { ::ClickAt(window, point, button); }
    void Click(wxWindow* window)
    {
        ClickAt(window, wxPoint(window->GetClientSize().x / 2, window->GetClientSize().y / 2));
    }
    void Click(const char* name, wxWindow* page = nullptr) { Click(Control<wxWindow>(name, page)); }
    // Types into a spin control's field and presses Enter.
    void Type(const char* name, const wxString& text)
    {
        auto* field = ChildOf<wxTextCtrl>(Control<wxWindow>(name));
        ASSERT_NE(nullptr, field) << name;
        // Simulated keys go to the window with the keyboard focus, so the field is clicked first.
        // Selecting everything makes the typed text replace the old value, and Enter commits it.
        Click(field);
        field->SelectAll();
        wxUIActionSimulator sim;
        sim.Text(text.utf8_str());
        sim.Char(WXK_RETURN);
        Pump(60);
    }
    // Clicks the upper or lower arrow of a spin control.
    void Arrow(const char* name, bool up)
    {
        auto* arrows = ChildOf<CSpinArrows>(Control<wxWindow>(name));
        ASSERT_NE(nullptr, arrows) << name;
        const wxSize size = arrows->GetClientSize();
        // The arrows share one window, the upper half for up: at a height of 20 the click lands at
        // y 5 or 15.
        ClickAt(arrows, wxPoint(size.x / 2, up ? size.y / 4 : size.y * 3 / 4));
    }
    CMapStroke& MapStroke(int globalID) { return *Focus().FindMapStroke(globalID); }
    // Null if the key has no strip. A rebuild of the row replaces the strip windows, so tests ask
    // again after any action that may cause one and do not keep the pointer.
    CPnlMapZone* StripOf(int key)
    {
        for (CPnlMapZone* strip : m_page->GetGrid()->GetStrips())
            if (strip->GetKey() == key)
                return strip;
        return nullptr;
    }
    CKeyboard* Keyboard() { return dynamic_cast<CKeyboard*>(m_view->GetKeyboard()); }
    wxWindow* KeyboardPanel() { return m_page->GetTopPanel()->GetKeyboardPanel(); }

    CTempDir m_dir;
    int m_files = 0;
    // Global ID of the louder sample at 60; -1 until MakeProject has run.
    int m_focused = -1;
    // The window pointers belong to the program's window tree and are valid from SetUp until
    // QuitApp.
    CView* m_view = nullptr;
    CMapView* m_page = nullptr;
    CSampLibStyleTab* m_style = nullptr;
};
} // namespace

TEST_F(MapViewTest, StripsShowTheEnabledZonesUnderTheirKeysAndTheScreenshotIsWritten)
{
    MakeProject();
    Map().SetMacroGain(0, FromDb(-6));
    Map().SetMacroGain(5, FromDb(4));
    // SetMacroGain stores the gain of an octave; this call carries it over to the single keys
    // before the page is shown.
    Map().UpdateKeyGains();
    ShowPage(CView::PageMap);
    ASSERT_TRUE(m_page->IsActive());
    const std::vector<CPnlMapZone*>& strips = m_page->GetGrid()->GetStrips();
    ASSERT_EQ(5u, strips.size());
    const int keys[] = {48, 55, 60, 67, 72};
    for (size_t i = 0; i < strips.size(); ++i)
        EXPECT_EQ(keys[i], strips[i]->GetKey());
    // The focused sample is the stronger one of zone 60 and therefore layer 0; strips without the
    // focus report -1.
    EXPECT_EQ(2u, StripOf(60)->GetBars().size());
    EXPECT_EQ(0, StripOf(60)->GetFocusLayer());
    EXPECT_EQ(-1, StripOf(48)->GetFocusLayer());

    // Each strip starts on screen exactly where the keyboard draws the key after the zone below.
    const int keyboardX = KeyboardPanel()->GetScreenPosition().x;
    // The first strip reaches down to the lowest key of the keyboard. After that a strip begins
    // one key above the previous top note: zone 48 ends at 51, so the strip of 55 begins at 52.
    int left = Keyboard()->GetLowNote();
    for (CPnlMapZone* strip : strips)
    {
        SCOPED_TRACE(strip->GetKey());
        const CMapZone* zone = Map().FindZone(strip->GetKey());
        EXPECT_EQ(keyboardX + Keyboard()->NoteToX(left), strip->GetScreenPosition().x);
        EXPECT_EQ(keyboardX + Keyboard()->NoteToXEnd(zone->m_topNote),
                  strip->GetScreenPosition().x + strip->GetSize().x);
        left = zone->m_topNote + 1;
    }
    // So do the key-gain columns.
    CPnlNoteAttrGraph* graph = m_page->GetGainGraph();
    // The lowest key, a middle one and the highest. The graph draws keys shifted by its note
    // offset, which has to make up exactly for the distance between the two windows' left edges.
    for (int key : {17, 60, 108})
        EXPECT_EQ(keyboardX + Keyboard()->NoteToX(key),
                  graph->GetScreenPosition().x + Keyboard()->NoteToX(key) + graph->GetNoteOffset());
    SaveScreenshot(Frame(), "map_view.png");
}

// One project goes through all commands in turn, so the order of the table is part of the test:
// the resets undo the values typed before them, and transposing down brings back the keys that
// transposing up moved.
TEST_F(MapViewTest, EveryCommandChangesTheDocument)
{
    MakeProject();
    ShowPage(CView::PageMap);
    // Kept as a global ID because the sample's position in its zone changes once the focused one
    // moves to key 59.
    const int other = Doc().FindZone(60)->m_strokes[1]->m_globalID;
    struct SCommand
    {
        const char* name;
        std::function<void()> act;
        std::function<void()> check;
    };
    // The lambdas capture by reference and look objects up when they run, so they see the state
    // left by the commands before them.
    const SCommand commands[] = {
        {"sample gain", [&] { Type("ID_SPINCTRL_STROKE_GAIN", "-3.0"); },
         [&] { EXPECT_NEAR(FromDb(-3), MapStroke(m_focused).m_gain, 1e-3); }},
        {"global gain", [&] { Type("ID_SPINCTRL_GLOBAL_GAIN", "2.0"); },
         [&] { EXPECT_NEAR(FromDb(2), Map().m_gain, 1e-3); }},
        {"octave gain C4", [&] { Type("ID_CSPINCTRLDB4", "6.0"); },
         [&]
         {
             // The control numbered 4 writes macro gain 3, counted from zero, and the gain must
             // also arrive at key 60, which lies in that octave.
             EXPECT_NEAR(FromDb(6), Map().GetMacroGain(3), 1e-3);
             EXPECT_NEAR(FromDb(6), Map().GetKeyGain(60), 1e-3);
         }},
        {"global detune", [&] { Type("ID_SPINCTRLCENT_GLOBAL_DETUNE", "-7"); }, [&] { EXPECT_EQ(-7, Map().m_detune); }},
        {"sample detune", [&] { Type("ID_SPINCTRLCENT_STROKE_DETUNE", "12"); },
         [&] { EXPECT_EQ(12, MapStroke(m_focused).m_detune); }},
        {"reset detunes", [&] { Click("ID_BUTTON_MAP_RESET_STROKE_DETUNE"); },
         [&]
         {
             EXPECT_EQ(0, Map().m_detune);
             EXPECT_EQ(0, MapStroke(m_focused).m_detune);
         }},
        {"reset keyboard gain", [&] { Click("ID_BUTTON_RESET_MACRO_NOTE_GAIN"); },
         [&]
         {
             for (int i = 0; i < CMapInfo::MacroCount; ++i)
                 EXPECT_DOUBLE_EQ(1.0, Map().GetMacroGain(i));
             EXPECT_DOUBLE_EQ(1.0, Map().GetKeyGain(60));
             // The page has to follow as well: the control shows 0 dB for a gain of 1.
             EXPECT_DOUBLE_EQ(0.0, Control<CSpinCtrldB>("ID_CSPINCTRLDB4")->GetValue());
         }},
        {"normalize", [&] { Click("ID_BUTTON_MAP_NORMALIZE_STROKE_GAIN"); },
         [&]
         {
             // Every sample ends at the mean peak; the loudest one stays at the map gain.
             double sum = 0;
             double loudest = 0;
             for (const CCommonZone* zone : Doc().m_zones)
                 for (const CCommonStroke* stroke : zone->m_strokes)
                 {
                     sum += stroke->m_peakLevel;
                     loudest = std::max(loudest, static_cast<double>(stroke->m_peakLevel));
                 }
             const double mean = sum / 6;
             EXPECT_NEAR(0.35, mean, 0.02);
             EXPECT_NEAR(mean / Doc().FindStroke(m_focused)->m_peakLevel, MapStroke(m_focused).m_gain, 1e-4);
             EXPECT_NEAR(mean / Doc().FindStroke(other)->m_peakLevel, MapStroke(other).m_gain, 1e-4);
             EXPECT_NEAR(loudest / mean, Map().m_gain, 1e-4);
         }},
        {"reset gains", [&] { Click("ID_BUTTON_MAP_RESET_STROKE_GAIN"); },
         [&]
         {
             EXPECT_DOUBLE_EQ(1.0, MapStroke(m_focused).m_gain);
             EXPECT_DOUBLE_EQ(1.0, MapStroke(other).m_gain);
             EXPECT_DOUBLE_EQ(1.0, Map().m_gain);
         }},
        {"upper key up", [&] { Arrow("ID_CSPINCTRLNOTE_NOTE_EXTEND", true); },
         // Half way to the zone at 67 was 63.
         [&] { EXPECT_EQ(64, Map().FindZone(60)->m_topNote); }},
        {"sample disabled", [&] { Click("ID_CHECKBOX_FOCUSED_SAMPLE_ENABLE"); },
         [&]
         {
             EXPECT_FALSE(MapStroke(m_focused).m_isEnabled);
             // Disabling the sample must also grey out its gain field; the next command checks the
             // way back.
             EXPECT_FALSE(ChildOf<wxTextCtrl>(Control<wxWindow>("ID_SPINCTRL_STROKE_GAIN"))->IsEnabled());
         }},
        {"sample enabled", [&] { Click("ID_CHECKBOX_FOCUSED_SAMPLE_ENABLE"); },
         [&]
         {
             EXPECT_TRUE(MapStroke(m_focused).m_isEnabled);
             EXPECT_TRUE(ChildOf<wxTextCtrl>(Control<wxWindow>("ID_SPINCTRL_STROKE_GAIN"))->IsEnabled());
         }},
        {"root key down", [&] { Arrow("ID_CSPINCTRLNOTE_BASE_NOTE", false); },
         [&]
         {
             // Only the focused sample moves, into a zone of its own on the free key below.
             ASSERT_NE(nullptr, Doc().FindZone(59));
             EXPECT_NE(nullptr, Doc().FindZone(59)->FindStroke(m_focused));
             EXPECT_NE(nullptr, Doc().FindZone(60)->FindStroke(other));
             // The focus goes along with the moved sample into its new zone.
             EXPECT_EQ(59, Focus().GetCommonZone()->m_no);
         }},
        {"transpose up", [&] { Click("ID_BUTTON_TRANSPOSE_UP"); },
         [&]
         {
             // All zones move by one key: 72 becomes 73 and 48 becomes 49, which leaves key 48
             // without a zone.
             EXPECT_NE(nullptr, Doc().FindZone(73));
             EXPECT_NE(nullptr, Doc().FindZone(49));
             EXPECT_EQ(nullptr, Doc().FindZone(48));
         }},
        {"transpose down", [&] { Click("ID_BUTTON_TRANSPOSE_DOWN"); },
         [&]
         {
             EXPECT_NE(nullptr, Doc().FindZone(72));
             EXPECT_NE(nullptr, Doc().FindZone(48));
         }},
        {"auto map every 12 keys",
         [&]
         {
             Type("ID_SPINCTRL_ZONE_MAPPING_INTERVAL", "12");
             Click("ID_BUTTON_ZONE_MAP");
         },
         [&]
         {
             // Zones off the grid of 12 keys stay in the map but are disabled. Of 48, 55, 59, 60,
             // 67 and 72 the keys 48, 60 and 72 remain, since 55 is 7 keys off, and those three
             // are the strips left.
             for (const CMapZone* zone : Map().m_zones)
                 EXPECT_EQ((zone->m_no - 48) % 12 == 0, zone->m_isEnabled) << zone->m_no;
             EXPECT_EQ(3u, m_page->GetGrid()->GetStrips().size());
         }},
        {"key detune by the arrow keys",
         [&]
         {
             // Two steps up and one down leave the focused key one step above zero, which covers
             // both directions.
             m_view->OnArrowUp(false, false);
             m_view->OnArrowUp(false, false);
             m_view->OnArrowDown(false, false);
         },
         [&] { EXPECT_EQ(1, Map().FindNoteInfo(60)->m_detune); }},
        {"unpitched", [&] { Click("ID_RADIOBUTTON_ALLOCMODE_UNPITCHED"); },
         [&] { EXPECT_EQ(1, Focus().GetInstrument()->m_allocMode); }},
        {"pitched", [&] { Click("ID_RADIOBUTTON_ALLOCMODE_PITCHED"); },
         [&] { EXPECT_EQ(0, Focus().GetInstrument()->m_allocMode); }},
    };
    // A failed EXPECT does not stop the loop, so the trace names the command it belongs to.
    for (const SCommand& command : commands)
    {
        SCOPED_TRACE(command.name);
        command.act();
        command.check();
    }
}

TEST_F(MapViewTest, NormalizeSkipsASampleWhoseLevelIsNotKnownAndSaysSo)
{
    MakeProject();
    ShowPage(CView::PageMap);
    const int lost = Doc().FindZone(67)->m_strokes[0]->m_globalID;
    // A gain that normalising would not produce by chance, so an untouched sample can be told from
    // a rewritten one.
    MapStroke(lost).SetGain(1.3);
    // Its recording is gone and its level was never read.
    wxRemoveFile(Doc().FindAudioFile(Doc().FindStroke(lost)->m_fileID)->GetFullPath());
    // The document's stroke and the map's stroke each hold a peak level, so both are marked as
    // unknown.
    Doc().FindStroke(lost)->SetPeakLevel(-1);
    MapStroke(lost).SetPeakLevel(-1);
    Click("ID_BUTTON_MAP_NORMALIZE_STROKE_GAIN");
    EXPECT_DOUBLE_EQ(1.3, MapStroke(lost).m_gain);
    EXPECT_TRUE(StatusText().Contains("1 of 6 samples skipped")) << StatusText();
    // The others are normalised on the mean of the five known levels.
    double sum = 0;
    for (const CCommonZone* zone : Doc().m_zones)
        for (const CCommonStroke* stroke : zone->m_strokes)
            if (stroke->m_globalID != lost)
                sum += stroke->m_peakLevel;
    // Without the 0.4 at key 67 the nominal peaks add up to 1.75, a mean of 0.35, so the focused
    // sample gets 0.35 / 0.5 = 0.7.
    EXPECT_NEAR(sum / 5 / Doc().FindStroke(m_focused)->m_peakLevel, MapStroke(m_focused).m_gain, 1e-4);
}

TEST_F(MapViewTest, PlayModeOutsideTheButtonsShowsNoneAndKeepsTheValue)
{
    MakeProject();
    ShowPage(CView::PageMap);
    auto* pitched = Control<wxRadioButton>("ID_RADIOBUTTON_ALLOCMODE_PITCHED");
    auto* unpitched = Control<wxRadioButton>("ID_RADIOBUTTON_ALLOCMODE_UNPITCHED");
    // The two buttons stand for modes 0 and 1. For other values neither may be set, and refreshing
    // the page must not write one of its own modes back.
    for (int mode : {2, 7})
    {
        SCOPED_TRACE(mode);
        Focus().GetInstrument()->m_allocMode = mode;
        Focus().NotifyDataChanged();
        EXPECT_FALSE(pitched->GetValue());
        EXPECT_FALSE(unpitched->GetValue());
        EXPECT_EQ(mode, Focus().GetInstrument()->m_allocMode);
    }
    // A mode with a button selects it again, so the empty state does not stick.
    Focus().GetInstrument()->m_allocMode = 1;
    Focus().NotifyDataChanged();
    EXPECT_TRUE(unpitched->GetValue());
}

TEST_F(MapViewTest, DraggingAStripEdgeMovesTheTopNoteUntilTheNextZone)
{
    MakeProject();
    ShowPage(CView::PageMap);
    CPnlMapZone* strip = StripOf(48);
    ASSERT_NE(nullptr, strip);
    const int startTop = Map().FindZone(48)->m_topNote; // half way to 55: 51
    ASSERT_EQ(51, startTop);
    wxUIActionSimulator sim;
    // Two pixels inside the right border lies within the edge grip, where a press starts a drag
    // and does not pick a sample.
    const wxPoint edge = strip->ClientToScreen(wxPoint(strip->GetClientSize().x - 2, strip->GetClientSize().y - 5));
    sim.MouseMove(edge);
    Pump(30);
    sim.MouseDown();
    Pump(30);
    // Pressing the button already focuses the strip's zone, before any movement.
    EXPECT_EQ(Map().FindZone(48)->m_zoneID, Focus().GetZoneID());
    // Two keys to the right (16 pixels), in small moves.
    for (int dx = 2; dx <= 16; dx += 2)
    {
        // Small moves, as a hand makes them: a key is slightly under 8 pixels wide, so a single
        // move of 2 changes nothing and the distance has to add up across moves.
        sim.MouseMove(edge + wxSize(dx, 0));
        Pump(10);
    }
    EXPECT_EQ(startTop + 2, Map().FindZone(48)->m_topNote);
    // Far beyond the next zone (55): refused, the zone keeps its last note below it.
    for (int dx = 24; dx <= 120; dx += 8)
    {
        // 24 pixels are good for a third key, top note 54. The next one would be 55, where an
        // enabled zone sits, so further movement has no effect even at 120 pixels.
        sim.MouseMove(edge + wxSize(dx, 0));
        Pump(10);
    }
    EXPECT_EQ(54, Map().FindZone(48)->m_topNote);
    sim.MouseUp();
    Pump(30);
    // The strips follow: the strip of 48 ends where the keyboard's key 55 begins.
    strip = StripOf(48);
    // Key 55 is the first one after the top note 54, so the border lies where that key begins, and
    // the neighbour's strip must start there without a gap.
    EXPECT_EQ(KeyboardPanel()->GetScreenPosition().x + Keyboard()->NoteToX(55),
              strip->GetScreenPosition().x + strip->GetSize().x);
    EXPECT_EQ(StripOf(55)->GetScreenPosition().x, strip->GetScreenPosition().x + strip->GetSize().x);
}

TEST_F(MapViewTest, AClickThatRebuildsTheRowDoesNotDestroyTheClickedStripUnderItsHandler)
{
    MakeProject();
    ShowPage(CView::PageMap);
    // Something on the way up rebuilds the row while the strip's handler is still running.
    m_page->Bind(wxEVT_PNL_MAPZONE,
                 [](CPnlMapZoneEvent& event)
                 {
                     // Rebuilds the row in the middle of the click. Skip lets the event travel on
                     // to the page's own handling, so the zone still gets the focus.
                     CFocus::Get()->NotifyStructureChanged();
                     event.Skip();
                 });
    // A weak reference becomes null when its window is destroyed, which shows when the old strip
    // really goes.
    wxWeakRef<CPnlMapZone> clicked = StripOf(67);
    ASSERT_TRUE(clicked);
    ClickAt(clicked.get(), wxPoint(clicked->GetClientSize().x / 2, clicked->GetClientSize().y - 4));
    EXPECT_EQ(Map().FindZone(67)->m_zoneID, Focus().GetZoneID());
    ASSERT_NE(nullptr, StripOf(67));
    // The row holds a new strip for the key by now, and the old one must not have left the mouse
    // captured.
    EXPECT_NE(clicked.get(), StripOf(67));
    EXPECT_FALSE(wxWindow::GetCapture());
    // Gives the event loop the chance to carry out the postponed deletion.
    Pump(50);
    // The old strip went once its handler had returned.
    EXPECT_FALSE(clicked);
}

TEST_F(MapViewTest, StripsAndKeyGainGraphPaintBarsLevelsAndTheFocus)
{
    MakeProject();
    ShowPage(CView::PageMap);
    auto render = [](wxWindow* window, auto paint)
    {
        // Paints into a bitmap of the window's client size, so the pixels do not depend on what
        // the screen shows. The inner block ends the memory DC, which releases the bitmap, before
        // it is converted.
        wxBitmap bitmap(window->GetClientSize());
        {
            wxMemoryDC dc(bitmap);
            paint(dc);
        }
        return bitmap.ConvertToImage();
    };
    auto colourAt = [](const wxImage& image, int x, int y)
    { return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)); };

    // The strip of 60: the focused (stronger) sample's bar in the focus colour, the other in the
    // zone's colour, each with a black line at its output level.
    CPnlMapZone* strip = StripOf(60);
    const wxImage image = render(strip, [&](wxDC& dc) { strip->Paint(dc); });
    const auto& bars = strip->GetBars();
    ASSERT_EQ(2u, bars.size());
    // Halfway across the strip, away from its side borders.
    const int x = strip->GetClientSize().x / 2;
    const SZoneColour& zone = Map().FindZone(60)->GetColour();
    for (size_t i = 0; i < bars.size(); ++i)
    {
        SCOPED_TRACE(i);
        const wxColour fill = bars[i].layer == 0 ? wxColour(239, 220, 128) : wxColour(zone.red, zone.green, zone.blue);
        // Two pixels below the top is inside the bar and clear of its upper border.
        EXPECT_EQ(fill, colourAt(image, x, bars[i].top + 2));
        EXPECT_EQ(*wxBLACK, colourAt(image, x, bars[i].levelY));
    }
    // Both samples of 60 peak below the loudest sample of the map (0.5 at 48): the weaker one's line
    // lies lower.
    EXPECT_GT(bars[0].levelY, bars[1].levelY);

    // The key-gain graph: the focused zone's key column filled, the flat 0 dB curve across the middle,
    // the bottom rows left as background.
    CPnlNoteAttrGraph* graph = m_page->GetGainGraph();
    const wxImage curve = render(graph, [&](wxDC& dc) { graph->Paint(dc); });
    const int offset = graph->GetNoteOffset();
    // The graph leaves four rows free below the curve area, so a 75-pixel panel gives 71 rows.
    const int h = graph->GetClientSize().y - 4;
    // Three pixels into the column, clear of the line between keys, and near the top, far from the
    // flat curve. Key 60 is focused and filled; 62 shows the plain background.
    EXPECT_EQ(wxColour(239, 220, 128), colourAt(curve, Keyboard()->NoteToX(60) + offset + 3, 5));
    EXPECT_EQ(*wxWHITE, colourAt(curve, Keyboard()->NoteToX(62) + offset + 3, 5));
    // Gain 1 lies in the middle of the scale, row 35 of 71. The row at h + 2 belongs to the free
    // ones below.
    EXPECT_EQ(wxColour(75, 75, 75), colourAt(curve, Keyboard()->NoteToX(40) + offset + 3, h / 2));
    EXPECT_EQ(*wxWHITE, colourAt(curve, Keyboard()->NoteToX(40) + offset + 3, h + 2));
}

TEST_F(MapViewTest, ClicksOnAStripFocusTheSampleUnderTheMouse)
{
    MakeProject();
    ShowPage(CView::PageMap);
    // The row settles once the window manager has placed the resized window.
    Pump(300);
    CPnlMapZone* strip = StripOf(60);
    const auto& bars = strip->GetBars();
    ASSERT_EQ(2u, bars.size());
    // Low in the strip lies the weaker sample (layer 1), high up the stronger one (layer 0).
    ClickAt(strip, wxPoint(strip->GetClientSize().x / 2, bars[0].top + 2));
    // Bars are ordered from weak to strong, so index 0 is the lower bar and carries layer 1.
    EXPECT_EQ(1, Focus().GetLayer());
    // The click may have rebuilt the row, so the strip and its bars are fetched again; the earlier
    // reference to the bars is not used past this point.
    strip = StripOf(60);
    ClickAt(strip, wxPoint(strip->GetClientSize().x / 2, strip->GetBars()[1].top + 2));
    EXPECT_EQ(0, Focus().GetLayer());
    // The right button focuses the zone and keeps its sample for the context menu.
    CPnlMapZone* other = StripOf(67);
    ClickAt(other, wxPoint(other->GetClientSize().x / 2, other->GetClientSize().y - 4), wxMOUSE_BTN_RIGHT);
    EXPECT_EQ(Map().FindZone(67)->m_zoneID, Focus().GetZoneID());
    // The context menu acts on a remembered sample, here the single one of zone 67.
    EXPECT_EQ(Doc().FindZone(67)->m_strokes[0]->m_globalID, m_view->GetMenuStroke());
}

TEST_F(MapViewTest, KeyGainClickFocusesTheKeyUnderTheMouse)
{
    MakeProject();
    ShowPage(CView::PageMap);
    CPnlNoteAttrGraph* graph = m_page->GetGainGraph();
    const int offset = graph->GetNoteOffset();
    // Two pixels into the column, because the shared border itself counts as the lower key. Key 64
    // has no zone of its own, so the click must select by key and not by sample.
    ClickAt(graph, wxPoint(Keyboard()->NoteToX(64) + offset + 2, 20));
    ASSERT_NE(nullptr, Focus().GetNoteInfo());
    EXPECT_EQ(64, Focus().GetNoteInfo()->m_no);
}

TEST_F(MapViewTest, HiddenPageMarksTheGridAndCatchesUpWhenShown)
{
    // Another page is in front while the samples are added, so the map page gets its notifications
    // when it is not showing.
    ShowPage(CView::PageImport);
    MakeProject();
    Focus().NotifyStructureChanged();
    // A hidden grid notes that it is out of date and builds no strips; the rebuild happens when
    // the page is shown.
    EXPECT_TRUE(m_page->GetGrid()->NeedsRebuild());
    EXPECT_TRUE(m_page->GetGrid()->GetStrips().empty());
    ShowPage(CView::PageMap);
    EXPECT_EQ(5u, m_page->GetGrid()->GetStrips().size());
    EXPECT_FALSE(m_page->GetGrid()->NeedsRebuild());
}

TEST_F(MapViewTest, StyleGroupsWriteTheRecordAndSurviveSaveAndLoad)
{
    MakeProject();
    ShowPage(CView::PageStyle);
    ASSERT_TRUE(m_style->IsActive());
    // One button from each of six groups and the checkbox, each expected to reach its own member
    // of the record.
    for (const char* name :
         {"ID_RADIOBUTTON_AMPL_HIGH", "ID_RADIOBUTTON_TIMBRE_LOW", "ID_RADIOBUTTON_VELATK_HIGH",
          "ID_RADIOBUTTON_DECAY_SLOW", "ID_RADIOBUTTON_REL_3", "ID_RADIO_OCT_MIN1", "ID_CHECKBOX_VEL_ENABLE"})
    {
        SCOPED_TRACE(name);
        Click(name, m_style);
    }
    // The record of the instrument selected now; after the reset below it has to be fetched again.
    CSampLibAttrs& attributes = *Focus().GetInstrument()->GetSampLibAttrs();
    EXPECT_EQ(2, attributes.m_velAmpl);
    EXPECT_EQ(1, attributes.m_velTimbre);
    EXPECT_EQ(2, attributes.m_atkVelocityAmount);
    EXPECT_EQ(1, attributes.m_decay); // "Long"
    EXPECT_EQ(2, attributes.m_release);
    EXPECT_EQ(-1, attributes.m_octaveShift);
    EXPECT_EQ(1, attributes.m_dynamics);
    // The page's own view of the choice, kept for comparison with what it shows after loading.
    const SampLibStyle::SChoice shown = m_style->GetChoice();
    Pump(100);
    SaveScreenshot(Frame(), "samplib_style.png");

    const wxString path = m_dir / "style.vpj";
    ASSERT_TRUE(Doc().Save(path, true));
    // Empties the document, so the values checked below can come only from the saved file.
    Doc().Reset(false);
    ASSERT_TRUE(Doc().Open(path));
    // Selecting the instrument again points the focus at the loaded one and lets the page show its
    // style.
    Focus().SelectInstrument(0, true);
    const CSampLibAttrs& loaded = *Focus().GetInstrument()->GetSampLibAttrs();
    EXPECT_EQ(2, loaded.m_velAmpl);
    EXPECT_EQ(1, loaded.m_decay);
    EXPECT_EQ(-1, loaded.m_octaveShift);
    EXPECT_EQ(1, loaded.m_dynamics);
    EXPECT_EQ(shown.buttons, m_style->GetChoice().buttons);
    EXPECT_TRUE(m_style->GetChoice().isDynamics);
}

TEST_F(MapViewTest, StyleValueOutsideAGroupShowsNoButtonAndOnlyThePagesControlsWrite)
{
    MakeProject();
    ShowPage(CView::PageStyle);
    CSampLibAttrs& attributes = *Focus().GetInstrument()->GetSampLibAttrs();
    // No octave button stands for 3. The mono mode is set too, so that a write by the page shows
    // up in a second member.
    attributes.m_octaveShift = 3;
    attributes.m_monoMode = 1;
    // Both flags, the document's and the record's, are cleared after the direct assignments, so
    // anything they report later comes from the page.
    Doc().ClearModified();
    attributes.ClearModifiedFlag();
    // Makes the page read the changed record; the assignments above bypass it.
    Focus().NotifyFocusChanged();
    // Entries of the group without a name have no control to look up and are passed over.
    for (const SampLibStyle::SButton& button : SampLibStyle::Groups()[SampLibStyle::GroupOctave].buttons)
        if (button.name)
        {
            EXPECT_FALSE(Control<wxRadioButton>(button.name, m_style)->GetValue()) << button.name;
        }
    EXPECT_EQ(-1, m_style->GetChoice().buttons[SampLibStyle::GroupOctave]);
    // Showing a value that has no button must not change it.
    EXPECT_EQ(3, attributes.m_octaveShift);

    // The top panel's volume slider is not one of the page's controls.
    wxSlider* volume = m_style->GetTopPanel()->GetVolumeSlider();
    ASSERT_NE(nullptr, volume);
    // A click at a quarter of the width operates the slider, which sits on the same page as the
    // style buttons, and the record must stay as it was.
    ClickAt(volume, wxPoint(volume->GetClientSize().x / 4, volume->GetClientSize().y / 2));
    EXPECT_EQ(3, attributes.m_octaveShift);
    EXPECT_EQ(1, attributes.m_monoMode);
    EXPECT_FALSE(attributes.IsModifiedFlag());
    EXPECT_FALSE(Doc().IsModified());

    // A change of the page writes every member: the octave without a button becomes 0.
    Click("ID_RADIOBUTTON_REL_2", m_style);
    // The release comes from the clicked button. The mono mode falls to 0 in the same write,
    // though its own control was not touched, because the page stores its full choice and not the
    // single change.
    EXPECT_EQ(1, attributes.m_release);
    EXPECT_EQ(0, attributes.m_octaveShift);
    EXPECT_EQ(0, attributes.m_monoMode);
    EXPECT_TRUE(attributes.IsModifiedFlag());
}
