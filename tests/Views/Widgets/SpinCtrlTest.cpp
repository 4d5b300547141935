// The spin controls in real windows of the program's application object, made from a layout as the
// pages make them, driven by real mouse clicks and key presses.
#include "Views/Widgets/SpinCtrl.h"
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "Views/Widgets/SpinArrows.h"
#include "Views/Widgets/SpinCtrlNote.h"
#include "Views/Widgets/SpinCtrldB.h"
#include "Views/Widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <wx/tooltip.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
// The controls are written as CPnlCustomBase objects, and the subclass attribute names the class
// that is really made. SetUp looks them up by the names given here. The tooltip on the dB entry is
// there for the first test, which expects it on the inner text box.
const char* const Layout = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.3.0.1">
  <object class="wxPanel" name="ID_SPIN_TEST_PANEL">
    <object class="wxBoxSizer">
      <orient>wxVERTICAL</orient>
      <object class="sizeritem"><border>4</border><flag>wxALL</flag>
        <object class="CPnlCustomBase" name="ID_TEST_INT" subclass="CSpinCtrl"><size>55,-1</size></object>
      </object>
      <object class="sizeritem"><border>4</border><flag>wxALL</flag>
        <object class="CPnlCustomBase" name="ID_TEST_CENT" subclass="CSpinCtrlCent"><size>67,-1</size></object>
      </object>
      <object class="sizeritem"><border>4</border><flag>wxALL</flag>
        <object class="CPnlCustomBase" name="ID_TEST_DB" subclass="CSpinCtrldB">
          <size>71,-1</size><tooltip>Gain of the sample</tooltip>
        </object>
      </object>
      <object class="sizeritem"><border>4</border><flag>wxALL</flag>
        <object class="CPnlCustomBase" name="ID_TEST_NOTE" subclass="CSpinCtrlNote"><style>wxNO_BORDER</style></object>
      </object>
      <object class="sizeritem"><border>4</border><flag>wxALL</flag>
        <object class="CPnlCustomBase" name="ID_TEST_ARROWS" subclass="CSpinArrows"><size>32,16</size></object>
      </object>
    </object>
  </object>
</resource>)";

// One value event as the page receives it.
struct SEvent
{
    wxEventType type;
    int id;
    // The note control puts the direction here, 0 for up and 1 for down.
    int integer;
};

// Each test gets a new window with one control of each kind and an empty event list. SetUp records
// the value events on the panel; the tests act through ClickArrow and Type or call the controls
// directly, then compare shown text, held value and recorded events. Simulated input arrives
// through the event loop, so a Pump has to follow it before a result is checked.
class SpinCtrlTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The layout handlers as the program registers them; no main window, so that the test's
        // window is the only one that can hold the keyboard focus.
        static bool isLoaded = false;
        // The resource object outlives the single test, so handlers and layout go in once. The
        // flag is set after the checks, so a failed load is tried again by the next test.
        if (!isLoaded)
        {
            wxXmlResource::Get()->InitAllHandlers();
            wxXmlResource::Get()->AddHandler(new CPnlCustomBaseXmlHandler);
            wxMemoryInputStream stream(Layout, strlen(Layout));
            // LoadDocument takes ownership of the document, so it is not deleted here.
            auto* document = new wxXmlDocument(stream);
            ASSERT_TRUE(document->IsOk());
            ASSERT_TRUE(wxXmlResource::Get()->LoadDocument(document, "spin_test.xrc"));
            isLoaded = true;
        }
        m_frame = new wxFrame(nullptr, wxID_ANY, "Spin controls", wxPoint(900, 100), wxSize(300, 300));
        m_panel = wxXmlResource::Get()->LoadPanel(m_frame, "ID_SPIN_TEST_PANEL");
        ASSERT_NE(nullptr, m_panel);
        m_int = XRCCTRL(*m_panel, "ID_TEST_INT", CSpinCtrl);
        m_cent = XRCCTRL(*m_panel, "ID_TEST_CENT", CSpinCtrlCent);
        m_dB = XRCCTRL(*m_panel, "ID_TEST_DB", CSpinCtrldB);
        m_note = XRCCTRL(*m_panel, "ID_TEST_NOTE", CSpinCtrlNote);
        m_arrows = XRCCTRL(*m_panel, "ID_TEST_ARROWS", CSpinArrows);
        ASSERT_TRUE(m_int && m_cent && m_dB && m_note && m_arrows);
        // Command events climb from a control to its parent, so the panel receives them. Skip is
        // not called, so they end here.
        const auto record = [this](wxCommandEvent& e) {
            m_events.push_back({e.GetEventType(), e.GetId(), e.GetInt()});
        };
        m_panel->Bind(wxEVT_SPINCTRL_VALUE, record);
        m_panel->Bind(wxEVT_SPINCTRLDB_VALUE, record);
        m_panel->Bind(wxEVT_SPINCTRLNOTE_VALUE, record);
        m_frame->Show();
        m_frame->Raise();
        Pump(300);
    }

    void TearDown() override
    {
        if (m_frame)
            m_frame->Destroy();
        // Destroy on a top-level window puts the deletion off until the event loop runs, so the
        // loop gets a turn before the next test.
        Pump(50);
    }

    // The text box has the id 30500 in the integer, cent and dB controls and 30600 in the note
    // control. The result is null when neither child exists.
    static wxTextCtrl* Text(wxWindow* control)
    {
        return dynamic_cast<wxTextCtrl*>(control->FindWindow(30500) ? control->FindWindow(30500)
                                                                    : control->FindWindow(30600));
    }
    static wxWindow* Arrows(wxWindow* control)
    {
        return control->FindWindow(30501) ? control->FindWindow(30501) : control->FindWindow(30601);
    }

    // A real click on the upper (up) or lower (down) half of a control's arrows.
    void ClickArrow(wxWindow* control, bool isUp)
    {
        wxWindow* arrows = Arrows(control);
        const wxSize size = arrows->GetClientSize();
        // A quarter and three quarters of the height stay clear of the border between the halves:
        // with 20 pixels, up is at 5 and down at 15.
        const wxPoint at(size.x / 2, isUp ? size.y / 4 : size.y * 3 / 4);
        m_sim.MouseMove(arrows->ClientToScreen(at));
        Pump(30);
        m_sim.MouseClick();
        Pump(60);
    }

    // Clicks into the control's text box, replaces its text by typing and, when asked, presses Enter.
    void Type(wxWindow* control, const char* text, bool isEnter)
    {
        wxTextCtrl* box = Text(control);
        m_sim.MouseMove(box->ClientToScreen(wxPoint(8, box->GetClientSize().y / 2)));
        Pump(30);
        m_sim.MouseClick();
        Pump(60);
        // Under Xvfb without a window manager a click does not move the keyboard focus between
        // text boxes of one window; the keys themselves are real.
        box->SetFocus();
        Pump(30);
        // With the old text selected, the first typed character replaces it. An empty string types
        // nothing, so the old text then stays, still selected.
        box->SelectAll();
        m_sim.Text(text);
        Pump(60);
        if (isEnter)
        {
            m_sim.Char(WXK_RETURN);
            Pump(80);
        }
    }

    wxFrame* m_frame = nullptr;
    wxPanel* m_panel = nullptr;
    CSpinCtrl* m_int = nullptr;
    CSpinCtrlCent* m_cent = nullptr;
    CSpinCtrldB* m_dB = nullptr;
    CSpinCtrlNote* m_note = nullptr;
    CSpinArrows* m_arrows = nullptr;
    std::vector<SEvent> m_events;
    wxUIActionSimulator m_sim;
};
} // namespace

TEST_F(SpinCtrlTest, TheLayoutMakesEveryKindWithItsStartValue)
{
    struct SCase
    {
        wxWindow* control;
        const char* name;
        const char* text;
        int textId;
    };
    const SCase cases[] = {
        {m_int, "ID_TEST_INT", "1", 30500},
        {m_cent, "ID_TEST_CENT", "0 cent", 30500},
        {m_dB, "ID_TEST_DB", "0.0 dB", 30500},
        {m_note, "ID_TEST_NOTE", "C2", 30600},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XRCID(c.name), c.control->GetId());
        wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(c.control->FindWindow(c.textId));
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(c.text, text->GetValue());
        wxWindow* arrows = c.control->FindWindow(c.textId + 1);
        ASSERT_NE(nullptr, arrows);
        EXPECT_EQ(16, arrows->GetSize().x);
        EXPECT_EQ(text->GetSize().y, arrows->GetSize().y);
        EXPECT_TRUE(arrows->IsShownOnScreen());
    }
    EXPECT_EQ(CSpinArrows::Horizontal, m_arrows->GetOrientation());
    EXPECT_EQ(CSpinArrows::Vertical, dynamic_cast<CSpinArrows*>(Arrows(m_int))->GetOrientation());
    ASSERT_NE(nullptr, Text(m_dB)->GetToolTip());
    EXPECT_EQ("Gain of the sample", Text(m_dB)->GetToolTip()->GetTip()) << "the layout's tip reaches the text box";
    EXPECT_EQ(1.0, m_dB->GetGain());
    EXPECT_TRUE(m_events.empty());
}

// The kinds differ at a limit: the integer control refuses the press and stays silent, while the
// dB control keeps 9.0 and still posts its event. Setting a value from code posts nothing, so the
// counts below come from clicks alone.
TEST_F(SpinCtrlTest, ArrowClicksStepAndStopAtTheLimits)
{
    m_int->SetMax(3);
    ASSERT_TRUE(m_int->SetValue(2));
    ClickArrow(m_int, true);
    EXPECT_EQ(3, m_int->GetValue());
    EXPECT_EQ("3", Text(m_int)->GetValue());
    ClickArrow(m_int, true);
    EXPECT_EQ(3, m_int->GetValue()) << "a press at the maximum does nothing";
    ClickArrow(m_cent, false);
    EXPECT_EQ("-1 cent", Text(m_cent)->GetValue());
    ASSERT_EQ(2u, m_events.size()) << "one event per accepted press, none at the limit";
    EXPECT_EQ(wxEVT_SPINCTRL_VALUE, m_events[0].type);
    EXPECT_EQ(XRCID("ID_TEST_INT"), m_events[0].id);
    EXPECT_EQ(XRCID("ID_TEST_CENT"), m_events[1].id);

    m_events.clear();
    ASSERT_TRUE(m_dB->SetValue(9.0));
    ClickArrow(m_dB, true);
    EXPECT_EQ("9.0 dB", Text(m_dB)->GetValue());
    ClickArrow(m_dB, false);
    EXPECT_EQ("8.9 dB", Text(m_dB)->GetValue());
    ASSERT_EQ(2u, m_events.size()) << "the dB control tells every press, also at the limit";
    EXPECT_EQ(wxEVT_SPINCTRLDB_VALUE, m_events[0].type);
}

// Notes count semitones with C2 at 36, so one down from the start is 35, B1. The top key 108 is
// C8, since 108 / 12 - 1 = 8.
TEST_F(SpinCtrlTest, ANoteArrowTellsTheDirectionAndStopsAtTheTopKey)
{
    ClickArrow(m_note, false);
    EXPECT_EQ("B1", Text(m_note)->GetValue());
    m_note->SetNoteQuiet(108);
    ClickArrow(m_note, true);
    EXPECT_EQ(108, m_note->GetNote());
    EXPECT_EQ("C8", Text(m_note)->GetValue());
    ASSERT_EQ(1u, m_events.size()) << "SetNoteQuiet and the refused press post nothing";
    EXPECT_EQ(wxEVT_SPINCTRLNOTE_VALUE, m_events[0].type);
    EXPECT_EQ(1, m_events[0].integer) << "down";
}

// The rows share two controls and run in order, so a refused row shows what the last accepted one
// left: after "12 %" the integer control keeps 12 through "12x", "nan" and "150". Beyond the
// limits the integer control refuses, but the dB control clamps 12 to 9.0. "0x1p3" is 8 in
// hexadecimal notation, which the C library's number parsing accepts, so the control has to turn
// it away itself.
TEST_F(SpinCtrlTest, TypedNumbersAreTakenOnEnterAndRefusedTextGivesWayToTheValue)
{
    m_int->SetMin(0);
    m_int->SetMax(99);
    m_int->SetUnits("%", true);
    ASSERT_TRUE(m_int->SetValue(25));
    struct SCase
    {
        wxWindow* control;
        const char* typed;
        const char* shown;
        size_t events;
    };
    const SCase cases[] = {
        {m_int, "12 %", "12 %", 1},  {m_int, "12x", "12 %", 0},       {m_int, "nan", "12 %", 0},
        {m_int, "150", "12 %", 0},   {m_dB, "-3.5 dB", "-3.5 dB", 1}, {m_dB, "nan", "-3.5 dB", 0},
        {m_dB, "inf", "-3.5 dB", 0}, {m_dB, "0x1p3", "-3.5 dB", 0},   {m_dB, "12", "9.0 dB", 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.typed);
        m_events.clear();
        Type(c.control, c.typed, true);
        EXPECT_EQ(c.shown, Text(c.control)->GetValue());
        EXPECT_EQ(c.events, m_events.size());
    }
    EXPECT_EQ(12, m_int->GetValue());
    EXPECT_EQ(9.0, m_dB->GetValue());
}

TEST_F(SpinCtrlTest, EmptyTextIsRefused)
{
    m_dB->SetValue(-2);
    // Typing nothing serves to click the box and give it the focus. The old text is still there
    // afterwards, so Clear empties it before Enter is pressed.
    Type(m_dB, "", false);
    Text(m_dB)->Clear();
    m_sim.Char(WXK_RETURN);
    Pump(80);
    EXPECT_EQ("-2.0 dB", Text(m_dB)->GetValue());
    EXPECT_EQ(-2.0, m_dB->GetValue());
    EXPECT_TRUE(m_events.empty());
}

// "D" and "D#" are not yet full names and leave 36 in place; "D#4" is (4 + 1) * 12 + 3 = 63. The
// direction is judged against the note held before, so 63 after 36 is up and 46 after 63 is down.
TEST_F(SpinCtrlTest, ACompleteTypedNoteNameTakesEffectWithoutEnter)
{
    Type(m_note, "D", false);
    EXPECT_EQ(36, m_note->GetNote());
    // Sent straight to the simulator, because Type would select the "D" and the next key would
    // replace it.
    m_sim.Text("#");
    Pump(60);
    EXPECT_EQ(36, m_note->GetNote()) << "D# is not yet a note";
    m_sim.Text("4");
    Pump(60);
    EXPECT_EQ(63, m_note->GetNote());
    EXPECT_EQ("D#4", Text(m_note)->GetValue());
    ASSERT_EQ(1u, m_events.size());
    EXPECT_EQ(0, m_events[0].integer) << "up";

    Type(m_note, "Bb2", false);
    EXPECT_EQ(46, m_note->GetNote());
    EXPECT_EQ("A#2", Text(m_note)->GetValue());
    ASSERT_EQ(2u, m_events.size());
    EXPECT_EQ(1, m_events[1].integer) << "down";
}

TEST_F(SpinCtrlTest, AnUnknownNoteNamePutsTheCurrentNameBack)
{
    m_note->SetNoteQuiet(40);
    // "X4" has the form of a full name, so it is judged without Enter, and the failed lookup
    // brings back E2, the name of 40.
    Type(m_note, "X4", false);
    EXPECT_EQ("E2", Text(m_note)->GetValue());
    EXPECT_EQ(40, m_note->GetNote());
    Type(m_note, "c4", false);
    EXPECT_EQ("C4", Text(m_note)->GetValue()) << "the canonical name replaces what was typed";
    EXPECT_EQ(60, m_note->GetNote());
}

// Values from a document take a path of their own: they are shown as they are and marked, since a
// clamped value would misstate the document. The mark goes away once a value inside the range is
// set.
TEST_F(SpinCtrlTest, DocumentValuesOutsideTheFieldRangeAreShownMarked)
{
    m_note->SetMarkedRange(36, 96);
    m_note->SetNoteQuiet(105);
    EXPECT_EQ("A7", Text(m_note)->GetValue()) << "the key the document holds, not a clamped one";
    EXPECT_TRUE(m_note->IsMarked());
    EXPECT_EQ(SSpinField::OutOfRangeColour(), Text(m_note)->GetForegroundColour());
    ASSERT_NE(nullptr, Text(m_note)->GetToolTip());
    EXPECT_TRUE(Text(m_note)->GetToolTip()->GetTip().Contains("C2 to C7"));
    m_note->SetNoteQuiet(60);
    EXPECT_FALSE(m_note->IsMarked());

    m_cent->ShowValue(70);
    EXPECT_EQ("70 cent", Text(m_cent)->GetValue());
    EXPECT_TRUE(m_cent->IsMarked());
    EXPECT_FALSE(m_cent->SetValue(71)) << "the user's path still keeps to the limits";
    // The gain is a linear factor: 10^(12/20) is about 3.98 and shows as 12.0 dB, beyond the 9 dB
    // at which SetValue clamps.
    EXPECT_TRUE(m_dB->SetGain(std::pow(10.0, 12.0 / 20)));
    EXPECT_EQ("12.0 dB", Text(m_dB)->GetValue());
    EXPECT_TRUE(m_dB->IsMarked());
    EXPECT_FALSE(m_dB->SetGain(std::nan("")));
    EXPECT_EQ("12.0 dB", Text(m_dB)->GetValue());
    EXPECT_TRUE(m_events.empty());
}

TEST_F(SpinCtrlTest, AHeldArrowRepeatsUntilReleased)
{
    std::vector<int> notices;
    m_arrows->Bind(wxEVT_SPIN_UP, [&](wxSpinEvent&) { notices.push_back(+1); });
    m_arrows->Bind(wxEVT_SPIN_DOWN, [&](wxSpinEvent&) { notices.push_back(-1); });
    const wxSize size = m_arrows->GetClientSize();
    m_sim.MouseMove(m_arrows->ClientToScreen(wxPoint(size.x * 3 / 4, size.y / 2)));
    Pump(30);
    m_sim.MouseDown();
    // A single press gives one notice, so four show that the arrow repeats while held. The loop
    // ends as soon as they are in, or after about two seconds, so that a repeat that does not come
    // cannot hang the test.
    for (int i = 0; i < 200 && notices.size() < 4; ++i)
        Pump(10);
    m_sim.MouseUp();
    Pump(50);
    // More than four may have arrived before the release took effect, so the count is taken now
    // and compared again after a further wait.
    const size_t count = notices.size();
    ASSERT_GE(count, 4u);
    EXPECT_EQ(std::vector<int>(count, +1), notices) << "the right half steps up";
    Pump(CSpinArrows::RepeatDelayMs);
    EXPECT_EQ(count, notices.size()) << "released: no more repeats";

    m_sim.MouseMove(m_arrows->ClientToScreen(wxPoint(size.x / 4, size.y / 2)));
    Pump(30);
    m_sim.MouseClick();
    Pump(60);
    EXPECT_EQ(-1, notices.back()) << "the left half steps down";
}

TEST_F(SpinCtrlTest, ADisabledControlIgnoresItsArrows)
{
    EXPECT_TRUE(m_int->Enable(false));
    EXPECT_FALSE(m_int->Enable(false)) << "no change the second time";
    EXPECT_FALSE(Text(m_int)->IsEnabled());
    // The same click is made again after enabling; the step from 1 to 2 then shows that the
    // disabled state stopped this one, not a click that missed.
    ClickArrow(m_int, true);
    EXPECT_EQ(1, m_int->GetValue());
    EXPECT_TRUE(m_int->Enable(true));
    ClickArrow(m_int, true);
    EXPECT_EQ(2, m_int->GetValue());
}

// Puts the controls into different looks for one picture: ordinary values in the integer and dB
// controls, marked ones in the cent and note controls.
TEST_F(SpinCtrlTest, Screenshot)
{
    m_int->SetMin(0);
    m_int->SetMax(99);
    m_int->SetUnits("%", true);
    m_int->SetValue(25);
    m_cent->ShowValue(70);
    m_dB->SetValue(-3.5);
    m_note->SetMarkedRange(36, 96);
    m_note->SetNoteQuiet(105);
    Pump(100);
    SaveScreenshot(m_frame, "spin_controls.png");
}
