// The keyboard model: key colours painted into a memory bitmap and read back at computed pixels,
// the events of clicks and neighbour keys, and when the panels are repainted.
#include "Views/Widgets/Keyboard.h"
#include "Views/Widgets/FakeKeyZones.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <map>
#include <memory>
#include <ostream>
#include <vector>

// Colours in failure messages as their components.
void PrintTo(const wxColour& colour, std::ostream* os)
{
    *os << "(" << int(colour.Red()) << "," << int(colour.Green()) << "," << int(colour.Blue()) << ")";
}

namespace
{
// The 54 white keys take 756 pixels from x = 1, so a few columns stay free on the right for the
// clicks that must miss.
constexpr int Width = 760;
constexpr int Height = 68;

// Receives the keyboard events as the main view does.
class CTarget : public wxEvtHandler
{
  public:
    CTarget()
    {
        // Stores a copy, because a queued event is destroyed once it has been handled and the
        // tests read it afterwards.
        Bind(wxEVT_PNL_KEYBOARD, [this](wxPnlKeyboardEvent& e) { events.push_back(e); });
    }
    // The events posted so far, handled now.
    void Deliver() { wxTheApp->ProcessPendingEvents(); }
    std::vector<wxPnlKeyboardEvent> events;
};

// Counts the repaint requests the keyboard makes.
class CCountingPanel : public wxWindow
{
  public:
    explicit CCountingPanel(wxWindow* parent) : wxWindow(parent, wxID_ANY) {}
    // Refresh is virtual in wxWindow, so a call through a base pointer is counted too. Passing it
    // on keeps the normal repaint.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override
    {
        ++refreshes;
        wxWindow::Refresh(eraseBackground, rect);
    }
    int refreshes = 0;
};

const wxColour White(255, 255, 255);
const wxColour ZoneBlue(40, 90, 220);
const wxColour ZoneGreen(30, 180, 60);
// From here on these are the colours the keyboard is expected to paint by itself, while white and
// the zone colours above are handed to it. The tests compare exact components, so a changed colour
// in the keyboard must be changed here too.
const wxColour Focus(239, 220, 128);
const wxColour Pressed(255, 0, 0);
const wxColour Grey(170, 170, 170);
const wxColour Dark(100, 100, 100);

class KeyboardTest : public testing::Test
{
  protected:
    KeyboardTest() : m_keyboard(&m_target, White) { m_keyboard.SetZoneSource(&m_zones); }

    // Marks the fake map's zones on the keyboard as the main view does at a synchronisation.
    void Synchronize(int focusKey)
    {
        // Marks from an earlier call would otherwise remain, which matters to tests that
        // synchronise repeatedly. The styles are rebuilt last because they depend on both the
        // marks and the focus key.
        m_keyboard.ClearKeyMarks();
        // The offset keeps zone ids apart from key numbers: the zone at key 60 gets id 1060, so an
        // event that mixed the two up would show.
        m_zones.Mark(m_keyboard, 1000);
        m_keyboard.SetFocusKey(focusKey);
        m_keyboard.RebuildKeyStyles();
    }

    wxImage Paint()
    {
        wxBitmap bitmap(Width, Height, 24);
        {
            // The inner block ends the DC's life before the conversion, so the bitmap is no longer
            // selected into it when its pixels are read.
            wxMemoryDC dc(bitmap);
            m_keyboard.Paint(dc, Width, Height);
        }
        return bitmap.ConvertToImage();
    }

    static wxColour At(const wxImage& image, int x, int y)
    {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }

    // A pixel inside a key's own colour: below the dot and the black keys, clear of edges and labels.
    int KeyX(int note) const
    {
        // A note is in just one of the two lists, so both are searched. Adding 7 lands near the
        // middle of a key, as a white key is 14 wide.
        for (const auto& key : m_keyboard.GetLayout().GetWhiteKeys())
            if (key.note == note)
                return key.x + 7;
        for (const auto& key : m_keyboard.GetLayout().GetBlackKeys())
            if (key.note == note)
                return key.x + 7;
        // Records the failure without leaving the test, since the fatal gtest macros cannot be
        // used in a function that returns a value. The 0 only lets the caller go on.
        ADD_FAILURE() << "no key " << note;
        return 0;
    }
    static int KeyY(int note) { return CKeyboardLayout::IsBlackNote(note) ? 12 : Height - 6; }

    void Click(int note, bool isRight, bool isControl)
    {
        // The handlers are called directly with a made-up event, so no window is needed. The point
        // is the same one the paint tests read, which ties the hit test to the picture.
        wxMouseEvent event(isRight ? wxEVT_RIGHT_DOWN : wxEVT_LEFT_DOWN);
        event.m_x = KeyX(note);
        event.m_y = KeyY(note);
        event.m_controlDown = isControl;
        event.m_rightDown = isRight;
        if (isRight)
            m_keyboard.OnRightDown(event);
        else
            m_keyboard.OnLeftDown(event);
        // The keyboard posts its events instead of handling them on the spot; without this the
        // target's list would not have them yet.
        m_target.Deliver();
    }

    // The keyboard holds pointers to the target and the zones. Members are built in this order and
    // destroyed in reverse, so both outlive it; keep the keyboard last.
    CTarget m_target;
    CFakeKeyZones m_zones;
    CKeyboard m_keyboard;
};
} // namespace

TEST_F(KeyboardTest, KeysShowTheirZonesFocusAndPressedState)
{
    m_zones.Add(36, 40, ZoneBlue, true);  // C2..E2
    m_zones.Add(48, 50, ZoneGreen, true); // C3..D3
    m_zones.Add(60, 62, ZoneBlue, false); // C4..D4, disabled
    Synchronize(48);
    m_keyboard.SetKeyPressed(55, true);
    m_keyboard.SetRange(36, 96);
    const wxImage image = Paint();
    // Kept for looking at by eye; the checks below use the image in memory.
    wxBitmap(image).SaveFile(wxString(VELLORIA_TEST_OUTPUT_DIR) + "/keyboard.png", wxBITMAP_TYPE_PNG);
    struct SCase
    {
        int note;
        wxColour colour;
        const char* why;
    };
    // The cases fix which colour wins. Key 48 is the root of an enabled green zone but shows the
    // focus colour, while 49 in the same zone stays green. Key 62 belongs to a disabled zone and
    // looks like a key without a zone.
    const SCase cases[] = {
        {38, ZoneBlue, "white key of an enabled zone"},
        {37, ZoneBlue, "black key of an enabled zone"},
        {40, ZoneBlue, "the zone's top key"},
        {41, White, "beyond the zone"},
        {48, Focus, "the focused key"},
        {49, ZoneGreen, "other keys of the focused zone"},
        {62, White, "a key of a disabled zone that is not its root"},
        {55, Pressed, "held down"},
        {17, White, "F0, no zone"},
        {106, White, "A#7, no zone"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.note << ": " << c.why);
        EXPECT_EQ(c.colour, At(image, KeyX(c.note), KeyY(c.note)));
    }
    // Zone roots carry a dot: dark where the root plays its own key.
    const int dotX = KeyX(36);
    // 25 pixels below the top of the white part, well above the spot KeyY picks on a white key, so
    // the dot and the key's own colour can be read separately.
    const int dotY = CKeyboardLayout::TopMargin + CKeyboardLayout::WhiteTop + 25;
    EXPECT_EQ(Dark, At(image, dotX, dotY));
    // Read at KeyY and not at dotY, so this is the colour of the key itself.
    EXPECT_EQ(Grey, At(image, KeyX(60), KeyY(60))) << "a disabled zone's root is grey";
    EXPECT_EQ(ZoneBlue, At(image, KeyX(38), dotY)) << "no dot on other keys";
}

TEST_F(KeyboardTest, TheFocusedKeyOfADisabledZoneIsGrey)
{
    m_zones.Add(60, 62, ZoneBlue, false);
    Synchronize(61);
    const wxImage image = Paint();
    // Disabled wins over the focus colour. Key 62 of the same zone stays white, so the grey
    // belongs to the focused key and not to the whole zone.
    EXPECT_EQ(Grey, At(image, KeyX(61), KeyY(61)));
    EXPECT_EQ(White, At(image, KeyX(62), KeyY(62)));
}

TEST_F(KeyboardTest, TheBracketSpansTheInstrumentKeys)
{
    // 36 to 96 is the range whose ends the layout test puts at 157 and 652, so the painted columns
    // can be checked against the same numbers.
    ASSERT_TRUE(m_keyboard.SetRange(36, 96));
    const wxImage image = Paint();
    // From 157 up to 652, the end point itself left out as lines leave it.
    for (int x = 157; x < 652; ++x)
        ASSERT_EQ(Dark, At(image, x, 0)) << x;
    for (int x : {156, 653})
        EXPECT_EQ(White, At(image, x, 0)) << x;
    // The bracket's line runs at y 0, so at y 3 only a hook can be dark.
    EXPECT_EQ(Dark, At(image, 158, 3)) << "the left hook";
    EXPECT_EQ(White, At(image, 200, 3)) << "no hook between the ends";

    // The displayed keys are 17 to 108, so each call is one note out at one end. A refused range
    // must leave the old one in force, which the getters confirm.
    EXPECT_FALSE(m_keyboard.SetRange(16, 96)) << "below the displayed keys";
    EXPECT_FALSE(m_keyboard.SetRange(36, 109)) << "above them";
    EXPECT_EQ(36, m_keyboard.GetBracketLow());
    EXPECT_EQ(96, m_keyboard.GetBracketHigh());
}

TEST_F(KeyboardTest, OctaveLabelsFromC1ToC8)
{
    const wxImage image = Paint();
    const auto hasInk = [&](int note)
    {
        // The box covers columns 2 to 13 of the key and the rows near its bottom, and one pixel
        // with red below 128 counts as ink. D1 coming out empty shows that the box picks up no
        // edge lines.
        const int x0 = KeyX(note) - 5;
        for (int x = x0; x < x0 + 12; ++x)
            for (int y = CKeyboardLayout::TopMargin + CKeyboardLayout::WhiteTop + 31; y < Height - 2; ++y)
                if (At(image, x, y).Red() < 128)
                    return true;
        return false;
    };
    for (int c = 24; c <= 108; c += 12)
        EXPECT_TRUE(hasInk(c)) << c;
    EXPECT_FALSE(hasInk(26)) << "D1 carries no label";
}

TEST_F(KeyboardTest, ClicksPostTheKeyItsZoneAndTheButtons)
{
    m_zones.Add(60, 62, ZoneBlue, true);
    Synchronize(-1);
    Click(61, false, true);
    Click(60, true, false);
    Click(17, false, false);
    Click(108, false, false);
    ASSERT_EQ(4u, m_target.events.size());
    struct SExpect
    {
        int key;
        int zone;
        bool ctrl;
        bool right;
    };
    // Only a zone's root key carries its id. Key 61 is played by the zone at 60 and still reports
    // -1, while key 60 reports 60 + 1000 = 1060.
    const SExpect expected[] = {
        {61, -1, true, false}, {60, 1060, false, true}, {17, -1, false, false}, {108, -1, false, false}};
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(i);
        const wxPnlKeyboardEvent& e = m_target.events[i];
        EXPECT_EQ(wxEVT_PNL_KEYBOARD, e.GetEventType());
        EXPECT_EQ(-1, e.GetId());
        EXPECT_EQ(expected[i].key, e.GetKey());
        EXPECT_EQ(expected[i].zone, e.GetZoneID());
        EXPECT_EQ(expected[i].ctrl, e.IsControlDown());
        EXPECT_EQ(expected[i].right, e.IsRightButton());
    }
    // wxWidgets clones an event to queue it, so Clone must carry the added fields along. The
    // caller owns the copy, hence the unique_ptr.
    std::unique_ptr<wxEvent> copy(m_target.events[1].Clone());
    EXPECT_EQ(60, static_cast<wxPnlKeyboardEvent*>(copy.get())->GetKey());
    EXPECT_TRUE(static_cast<wxPnlKeyboardEvent*>(copy.get())->IsRightButton());
}

TEST_F(KeyboardTest, ClicksBesideTheKeysPostNothing)
{
    // The first two points are beside F#0, above the white part of F0. Column 758 is past the last
    // key, which ends at 756, and column 755 at y 10 is above C8, where there is no black key.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{3, 20}, {3, 26}, {Width - 2, 60}, {Width - 5, 10}})
    {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.m_x = x;
        event.m_y = y;
        m_keyboard.OnLeftDown(event);
        m_target.Deliver();
        EXPECT_TRUE(m_target.events.empty());
    }
}

TEST_F(KeyboardTest, NeighbourKeysSkipToEnabledZonesOrTakeTheNextKey)
{
    m_zones.Add(40, 40, ZoneBlue, true);
    m_zones.Add(50, 50, ZoneBlue, false);
    m_zones.Add(60, 60, ZoneBlue, true);
    struct SCase
    {
        int focus;
        bool isNext;
        bool anyKey;
        int posted; // -1: nothing
    };
    // From 40, next skips the disabled zone at 50 and lands on 60; with anyKey it is simply 41.
    // The search does not wrap round. Without a focus (-1) next finds the lowest enabled zone, but
    // previous finds nothing. Stepping past 126 or below 0 posts nothing.
    const SCase cases[] = {
        {40, true, false, 60},  {40, true, true, 41},  {60, true, false, -1}, {60, false, false, 40},
        {40, false, false, -1}, {40, false, true, 39}, {-1, true, false, 40}, {-1, false, true, -1},
        {126, true, true, -1},  {0, false, true, -1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.focus << (c.isNext ? " next" : " previous") << (c.anyKey ? " any" : ""));
        Synchronize(c.focus);
        // Drops what the previous case posted, so the count of one below belongs to this case
        // alone.
        m_target.events.clear();
        if (c.isNext)
            m_keyboard.SelectNextKey(c.anyKey);
        else
            m_keyboard.SelectPreviousKey(c.anyKey);
        m_target.Deliver();
        if (c.posted < 0)
        {
            EXPECT_TRUE(m_target.events.empty());
            continue;
        }
        ASSERT_EQ(1u, m_target.events.size());
        EXPECT_EQ(c.posted, m_target.events[0].GetKey());
        // A step by neighbour key must look to the target like a plain left click on that key.
        EXPECT_FALSE(m_target.events[0].IsControlDown());
        EXPECT_FALSE(m_target.events[0].IsRightButton());
    }
}

TEST_F(KeyboardTest, PressingRepaintsOnlyOnAChangeAndReleasingRecomputesTheKey)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "keyboard");
    // The frame owns the panel and deletes it with itself, so neither is deleted by hand here.
    auto* panel = new CCountingPanel(frame);
    m_keyboard.AddPanel(panel);
    // Added twice on purpose: the first press below must still count one repaint, not two. That
    // count also shows that synchronising alone repaints nothing.
    m_keyboard.AddPanel(panel);
    m_zones.Add(60, 62, ZoneBlue, true);
    Synchronize(-1);

    m_keyboard.SetKeyPressed(61, true);
    EXPECT_EQ(1, panel->refreshes);
    m_keyboard.SetKeyPressed(61, true);
    EXPECT_EQ(1, panel->refreshes) << "an already pressed key does not repaint";
    // The states end at 126, so 127 and -1 are the nearest keys outside on either side.
    m_keyboard.SetKeyPressed(127, true);
    m_keyboard.SetKeyPressed(-1, true);
    EXPECT_EQ(1, panel->refreshes) << "keys beyond the states are ignored";

    // The zone's colour changes in the document; only the released key shows it before the next
    // synchronisation.
    m_zones.zones[60]->SetColour({30, 180, 60, 255});
    // Releasing works out this key's style anew from the zone source. Key 62 keeps its cached blue
    // although its zone is green by now.
    m_keyboard.SetKeyPressed(61, false);
    EXPECT_EQ(2, panel->refreshes);
    const wxImage image = Paint();
    EXPECT_EQ(ZoneGreen, At(image, KeyX(61), KeyY(61)));
    EXPECT_EQ(ZoneBlue, At(image, KeyX(62), KeyY(62)));

    m_keyboard.SetAllKeysPressed(false);
    EXPECT_EQ(2, panel->refreshes) << "nothing was pressed";
    // All keys change at once, yet the panel is asked to repaint only once.
    m_keyboard.SetAllKeysPressed(true);
    EXPECT_EQ(3, panel->refreshes);
    EXPECT_TRUE(m_keyboard.GetKeyState(126).isPressed);

    // A top-level window is only scheduled for deletion by Destroy. The idle pass after it deletes
    // the frame and its panel, so the last call really runs with the panel gone.
    frame->Destroy();
    wxTheApp->ProcessIdle();
    m_keyboard.RefreshPanels(); // the destroyed panel has dropped out
}

TEST_F(KeyboardTest, KeyBrushesAreTheCachedStyles)
{
    m_zones.Add(60, 62, ZoneBlue, true);
    Synchronize(60);
    // Nothing has been painted in this test, so the brushes come from the styles that Synchronize
    // rebuilt.
    EXPECT_EQ(ZoneBlue, m_keyboard.GetKeyBrush(61).GetColour());
    EXPECT_EQ(wxColour(120, 120, 120), m_keyboard.GetKeyPen(61).GetColour());
    EXPECT_EQ(Focus, m_keyboard.GetKeyBrush(60).GetColour());
    EXPECT_EQ(Focus, m_keyboard.GetFocusBrush().GetColour());
    EXPECT_EQ(White, m_keyboard.GetKeyBrush(70).GetColour());
    EXPECT_TRUE(m_keyboard.GetKeyStyle(60).isZoneRoot);
    // True because the fake maps key 60 to zone 60, so the root plays its own zone.
    EXPECT_TRUE(m_keyboard.GetKeyStyle(60).rootPlays);
    EXPECT_FALSE(m_keyboard.GetKeyStyle(108).isValid) << "the highest key waits for its first paint";
    EXPECT_EQ(98, m_keyboard.NoteToX(60) - m_keyboard.NoteToX(48));
    EXPECT_EQ(17, m_keyboard.GetLowNote());
    EXPECT_EQ(108, m_keyboard.GetHighNote());
}
