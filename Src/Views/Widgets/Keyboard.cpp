/*
 * Draws a piano keyboard coloured by map zones into an image and turns clicks on it into events
 * for a target. Zone marks, focus and pressed state go into per-key states, while colours are
 * cached as per-key styles that are dropped on changes and computed again when a key is painted.
 * Paint renders through PaintKeys into m_canvas and copies the result to the device context.
 * Windows added as panels are only asked to refresh. Neither a click nor a selection step changes
 * the focus key here: both only post an event.
 */
#include "Views/Widgets/Keyboard.h"

#include "Model/Focus.h"
#include "Model/KeyRange.h"
#include "Model/MapInfo.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdlib>

wxDEFINE_EVENT(wxEVT_PNL_KEYBOARD, wxPnlKeyboardEvent);
wxIMPLEMENT_DYNAMIC_CLASS(CKeyboard, wxEvtHandler);

namespace
{
using Layout = CKeyboardLayout;
constexpr int W = Layout::SlotWidth;
constexpr int T = Layout::TopMargin;
constexpr int WT = Layout::WhiteTop;
constexpr int BH = Layout::BlackHeight;

// Guards the indexing of the state and style arrays. It says nothing about whether the key is in
// the displayed range.
bool IsKey(int key)
{
    return key >= 0 && key < CKeyboard::KeyCount;
}
} // namespace

// Dynamic creation through wxWidgets' class information needs a constructor without arguments.
// With a null target PostKey does nothing.
CKeyboard::CKeyboard() : CKeyboard(nullptr, *wxWHITE) {}

CKeyboard::CKeyboard(wxEvtHandler* target, const wxColour& background)
    : m_layout(LowestKey(), HighestKey()), m_target(target)
{
    CreateResources(background);
    SetDisplayRange(LowestKey(), HighestKey());
    m_bracketLow = LowestKey();
    m_bracketHigh = HighestKey();
}

CKeyboard::~CKeyboard() = default;

void CKeyboard::CreateResources(const wxColour& background)
{
    m_background = background;
    m_backgroundBrush = wxBrush(background);
    m_focusPen = wxPen(wxColour(100, 100, 100));
    m_zonePen = wxPen(wxColour(120, 120, 120));
    m_plainPen = wxPen(wxColour(140, 140, 140));
    m_greyPen = wxPen(wxColour(100, 100, 100));
    m_greyBrush = wxBrush(wxColour(170, 170, 170));
    m_focusBrush = wxBrush(wxColour(239, 220, 128));
    m_pressedBrush = wxBrush(wxColour(255, 0, 0));
    m_rootDotBrush = wxBrush(wxColour(100, 100, 100));
    m_dotPen = wxPen(wxColour(100, 100, 100));
    m_bracketPen = wxPen(wxColour(100, 100, 100));
    m_bracketBrush = wxBrush(wxColour(100, 100, 100));
    // Gives each key a plain look, so GetKeyStyle has a pen and a brush to return before anything
    // is computed. The validity flags are left alone.
    for (SKeyStyle& style : m_styles)
    {
        style.pen = m_plainPen;
        style.brush = m_backgroundBrush;
    }
}

// The source is kept as a plain pointer, so it must outlive its use here. Null switches the
// lookups back to the current CFocus. Cached colours came from the previous source and are
// dropped, but no repaint is requested.
void CKeyboard::SetZoneSource(const IKeyZones* zones)
{
    m_zones = zones;
    InvalidateStyles();
}

void CKeyboard::SetDisplayRange(int lowest, int highest)
{
    m_layout.SetDisplayRange(lowest, highest);
}

bool CKeyboard::SetRange(int low, int high)
{
    // A range that reaches outside the notes is refused as a whole, and the old bracket stays.
    if (low < GetLowNote() || high > GetHighNote())
        return false;
    m_bracketLow = low;
    m_bracketHigh = high;
    return true;
}

int CKeyboard::HitTest(const wxMouseEvent& event) const
{
    return m_layout.HitTest(event.GetX(), event.GetY());
}

// Resets focus and zone marks but keeps isPressed, so sounding keys stay lit while the marks are
// set anew.
void CKeyboard::ClearKeyMarks()
{
    m_focusKey = -1;
    for (SKeyState& state : m_states)
    {
        state.isZoneEnabled = false;
        state.isZoneRoot = false;
        state.zoneID = -1;
    }
    InvalidateStyles();
}

// Does not drop the cached style, although ComputeKeyStyle reads isZoneRoot. Set marks after
// ClearKeyMarks and before the next paint, or call RebuildKeyStyles afterwards.
void CKeyboard::SetKeyMark(int key, int zoneID, bool enabled)
{
    // Callers pass the keys of map zones; anything else would lie outside the states.
    if (!IsKey(key))
        return;
    m_states[key].isZoneEnabled = enabled;
    m_states[key].isZoneRoot = true;
    m_states[key].zoneID = zoneID;
}

void CKeyboard::SetFocusKey(int key)
{
    // Stored without a range check, as ComputeKeyStyle only compares it; -1 stands for no focus.
    m_focusKey = key;
    InvalidateStyles();
}

void CKeyboard::InvalidateStyles()
{
    for (SKeyStyle& style : m_styles)
        style.isValid = false;
}

void CKeyboard::RebuildKeyStyles()
{
    // Computes styles ahead of painting, for readers of GetKeyStyle, which returns the cache as it
    // is.
    InvalidateStyles();
    for (int key = GetLowNote(); key < GetHighNote() && key < KeyCount; ++key)
        ComputeKeyStyle(key);
}

// The weak references turn null when a window is destroyed, so closed panels are passed over. The
// background need not be erased, because Paint covers its whole area with one bitmap.
void CKeyboard::RefreshPanels()
{
    for (const wxWeakRef<wxWindow>& panel : m_panels)
        if (panel)
            panel->Refresh(false);
}

void CKeyboard::SetKeyPressed(int key, bool pressed)
{
    // An unchanged state returns early, which spares a repaint for repeated notes.
    if (!IsKey(key) || m_states[key].isPressed == pressed)
        return;
    m_states[key].isPressed = pressed;
    // A press needs no new style, because PaintKeys puts the pressed brush over the cached one. On
    // release the style is computed again and so picks up the zone that now plays there.
    if (!pressed)
        m_styles[key].isValid = false;
    RefreshPanels();
}

void CKeyboard::SetAllKeysPressed(bool pressed)
{
    // Collects the changes so that the panels refresh once at most, not once per key.
    bool isChanged = false;
    for (int key = 0; key < KeyCount; ++key)
    {
        if (m_states[key].isPressed == pressed)
            continue;
        m_states[key].isPressed = pressed;
        if (!pressed)
            m_styles[key].isValid = false;
        isChanged = true;
    }
    if (isChanged)
        RefreshPanels();
}

// Keys out of range get a shared default state, so PostKey and PaintKeys can ask without checking
// first.
const CKeyboard::SKeyState& CKeyboard::GetKeyState(int key) const
{
    static const SKeyState none;
    return IsKey(key) ? m_states[key] : none;
}

const CKeyboard::SKeyStyle& CKeyboard::GetKeyStyle(int key) const
{
    static const SKeyStyle none;
    return IsKey(key) ? m_styles[key] : none;
}

// A zone source that is set takes full precedence: its -1 is final and CFocus is not asked.
int CKeyboard::ZoneAtKey(int key) const
{
    if (m_zones)
        return m_zones->GetZoneAtKey(key);
    const CFocus* focus = CFocus::Get();
    return focus ? focus->GetZoneAtKey(key) : -1;
}

const CMapZone* CKeyboard::FindMapZone(int no) const
{
    if (m_zones)
        return m_zones->FindMapZone(no);
    const CFocus* focus = CFocus::Get();
    return focus ? focus->FindMapZone(no) : nullptr;
}

// Picks the look by priority: focus key with a zone, enabled zone, marked root, plain key. A
// disabled zone is grey on the focus key; elsewhere its key is grey only when marked as a root,
// else plain.
void CKeyboard::ComputeKeyStyle(int key)
{
    SKeyStyle& style = m_styles[key];
    const int playing = ZoneAtKey(key);
    const CMapZone* zone = playing != -1 ? FindMapZone(playing) : nullptr;
    if (key == m_focusKey && zone)
    {
        style.pen = zone->m_isEnabled ? m_focusPen : m_greyPen;
        style.brush = zone->m_isEnabled ? m_focusBrush : m_greyBrush;
    }
    else if (zone && zone->m_isEnabled)
    {
        const SZoneColour& colour = zone->GetColour();
        style.pen = m_zonePen;
        style.brush = wxBrush(wxColour(colour.red, colour.green, colour.blue));
    }
    else if (m_states[key].isZoneRoot)
    {
        style.pen = m_greyPen;
        style.brush = m_greyBrush;
    }
    else
    {
        style.pen = m_plainPen;
        style.brush = m_backgroundBrush;
    }
    // The key number itself serves as zone number here. If zone 60 plays on keys 58 to 62, key 60
    // gets a dot with rootPlays set, while key 61 gets none unless a zone 61 exists. If another
    // zone plays on key 60, the dot stays but rootPlays is false.
    style.isZoneRoot = FindMapZone(key) != nullptr;
    style.rootPlays = style.isZoneRoot && playing == key;
    style.isValid = true;
}

// The painting path to a style: it fills the cache on first use after an invalidation. The
// reference points into the array, so a later recomputation changes what it shows.
const CKeyboard::SKeyStyle& CKeyboard::UsableStyle(int key)
{
    static const SKeyStyle none;
    if (!IsKey(key))
        return none;
    if (!m_styles[key].isValid)
        ComputeKeyStyle(key);
    return m_styles[key];
}

namespace
{
// An RGB image drawn on as a device context with 1-pixel pens draws: a rectangle's outline lies on
// its outermost pixels and its fill inside; a line leaves out its end point.
class CCanvas
{
  public:
    // Borrows the image's pixel buffer, so the image must neither be created anew nor destroyed
    // while the canvas is in use.
    explicit CCanvas(wxImage& image) : m_data(image.GetData()), m_width(image.GetWidth()), m_height(image.GetHeight())
    {
    }

    void Fill(const wxColour& colour) { FillRect(0, 0, m_width, m_height, colour); }

    // Clips to the image, and the other shapes are built from it, so they may reach past the
    // borders. Boxes without width or height draw nothing.
    void FillRect(int x, int y, int w, int h, const wxColour& colour)
    {
        const int x0 = std::max(x, 0);
        const int x1 = std::min(x + w, m_width);
        const int y0 = std::max(y, 0);
        const int y1 = std::min(y + h, m_height);
        if (x0 >= x1)
            return;
        const unsigned char rgb[3] = {colour.Red(), colour.Green(), colour.Blue()};
        for (int row = y0; row < y1; ++row)
        {
            // Pixels are three bytes each in rows without padding: in an image 200 wide, row 2 and
            // column 5 start at byte 3 x 405 = 1215.
            unsigned char* p = m_data + 3 * (static_cast<size_t>(row) * m_width + x0);
            for (int column = x0; column < x1; ++column, p += 3)
            {
                p[0] = rgb[0];
                p[1] = rgb[1];
                p[2] = rgb[2];
            }
        }
    }

    void Rectangle(int x, int y, int w, int h, const wxPen& pen, const wxBrush& brush)
    {
        if (w <= 0 || h <= 0)
            return;
        // The fill comes first and covers the whole box; the four outline strips are then laid
        // over its border pixels.
        FillRect(x, y, w, h, brush.GetColour());
        const wxColour line = pen.GetColour();
        FillRect(x, y, w, 1, line);
        FillRect(x, y + h - 1, w, 1, line);
        FillRect(x, y, 1, h, line);
        FillRect(x + w - 1, y, 1, h, line);
    }

    // A 10 x 10 dot at (x, y): the shape a device context draws for an ellipse of that box, outline
    // in the pen's colour around a fill in the brush's.
    void Dot(int x, int y, const wxColour& pen, const wxColour& brush)
    {
        // Per row of the box: the first and last column of the dot; the outline is the outermost
        // pixel of each row and the top and bottom rows.
        static constexpr int Span[10][2] = {{3, 6}, {1, 8}, {1, 8}, {0, 9}, {0, 9},
                                            {0, 9}, {0, 9}, {1, 8}, {1, 8}, {3, 6}};
        for (int row = 0; row < 10; ++row)
        {
            const int from = Span[row][0];
            const int to = Span[row][1];
            const bool isEdgeRow = row == 0 || row == 9;
            FillRect(x + from, y + row, to - from + 1, 1, isEdgeRow ? pen : brush);
            FillRect(x + from, y + row, 1, 1, pen);
            FillRect(x + to, y + row, 1, 1, pen);
            // Where the next row reaches further out, the step between them is outline too.
            for (int adjacent : {row - 1, row + 1})
                if (adjacent >= 0 && adjacent < 10)
                {
                    // Row 1 spans columns 1 to 8 and row 0 only 3 to 6, so columns 1 and 2 are
                    // drawn as outline here, and 7 and 8 by the matching test on the right.
                    if (Span[adjacent][0] > from)
                        FillRect(x + from, y + row, Span[adjacent][0] - from, 1, pen);
                    if (Span[adjacent][1] < to)
                        FillRect(x + Span[adjacent][1] + 1, y + row, to - Span[adjacent][1], 1, pen);
                }
        }
    }

    // Darkens the picture by a grey-level mask of black text (white = nothing), so that the text
    // shows on any key colour.
    void Darken(const wxImage& mask, int x, int y)
    {
        const unsigned char* source = mask.GetData();
        for (int row = 0; row < mask.GetHeight(); ++row)
        {
            const int ty = y + row;
            if (ty < 0 || ty >= m_height)
                continue;
            for (int column = 0; column < mask.GetWidth(); ++column)
            {
                const int tx = x + column;
                // One channel is enough because the mask is grey. The level scales the pixel: 255
                // leaves it, 0 makes it black, and 128 turns 200 into 100.
                const unsigned int level = source[3 * (row * mask.GetWidth() + column)];
                if (tx < 0 || tx >= m_width || level == 255)
                    continue;
                unsigned char* p = m_data + 3 * (static_cast<size_t>(ty) * m_width + tx);
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<unsigned char>(p[c] * level / 255);
            }
        }
    }

    // A horizontal or vertical line from (x0, y0) up to, not including, (x1, y1).
    void Line(int x0, int y0, int x1, int y1, const wxColour& colour)
    {
        // Also works backwards: from x0 = 5 to x1 = 2 it fills columns 3 to 5, keeping the start
        // and leaving out the end. Equal points and slanted lines draw nothing.
        if (y0 == y1)
            FillRect(std::min(x0, x1 + 1), y0, std::abs(x1 - x0), 1, colour);
        else if (x0 == x1)
            FillRect(x0, std::min(y0, y1 + 1), 1, std::abs(y1 - y0), colour);
    }

  private:
    unsigned char* m_data;
    int m_width;
    int m_height;
};
} // namespace

void CKeyboard::Paint(wxDC& dc, int width, int height)
{
    // An image cannot be created without a positive size, so there is nothing to draw for a
    // collapsed window.
    if (width <= 0 || height <= 0)
        return;
    PaintKeys(width, height);
    dc.DrawBitmap(wxBitmap(m_canvas), 0, 0);
}

const wxImage& CKeyboard::LabelMask(int octave)
{
    if (m_labelMasks.empty())
    {
        // "C-1" .. "C9": black text on white, measured and drawn once in the small stock font.
        for (int o = -1; o <= 9; ++o)
        {
            const wxString text = wxString::Format("C%d", o);
            // A memory device context needs a bitmap before it can measure text; this one is
            // replaced once the size is known.
            wxBitmap bitmap(1, 1);
            wxSize size;
            {
                // The inner scopes end each device context before its bitmap is replaced or
                // converted, as a bitmap should not be used elsewhere while selected into one.
                wxMemoryDC dc(bitmap);
                dc.SetFont(*wxSMALL_FONT);
                size = dc.GetTextExtent(text);
            }
            bitmap = wxBitmap(std::max(size.x, 1), std::max(size.y, 1), 24);
            {
                wxMemoryDC dc(bitmap);
                dc.SetBackground(*wxWHITE_BRUSH);
                dc.Clear();
                dc.SetFont(*wxSMALL_FONT);
                dc.SetTextForeground(*wxBLACK);
                dc.DrawText(text, 0, 0);
            }
            m_labelMasks.push_back(bitmap.ConvertToImage());
        }
    }
    // Octave -1 is stored at index 0, so note 60 asks for octave 60 / 12 - 1 = 4 and gets index 5,
    // "C4". Octaves outside the stored ones get the nearest label.
    const int index = std::clamp(octave + 1, 0, static_cast<int>(m_labelMasks.size()) - 1);
    return m_labelMasks[index];
}

void CKeyboard::PaintKeys(int width, int height)
{
    // The image is kept between paints and created anew only for a new size. Its pixels are not
    // cleared on creation, so the Fill below must come before any other drawing.
    if (!m_canvas.IsOk() || m_canvas.GetWidth() != width || m_canvas.GetHeight() != height)
        m_canvas.Create(width, height, false);
    CCanvas canvas(m_canvas);
    canvas.Fill(m_background);

    int xa = 0;
    int xb = 0;
    m_layout.GetBracket(m_bracketLow, m_bracketHigh, xa, xb);
    const wxColour bracket = m_bracketPen.GetColour();
    // The bracket is a bar two rows thick with a tip two pixels wide and two rows deep at each
    // end. xb itself is left out, so the right tip starts at xb - 2.
    canvas.Line(xa, 0, xb, 0, bracket);
    canvas.Line(xa, 1, xb, 1, bracket);
    canvas.Line(xa, 2, xa + 2, 2, bracket);
    canvas.Line(xa, 3, xa + 2, 3, bracket);
    canvas.Line(xb - 2, 2, xb, 2, bracket);
    canvas.Line(xb - 2, 3, xb, 3, bracket);

    // White keys go first, since the black keys drawn afterwards must cover parts of them.
    for (const Layout::SWhiteKey& key : m_layout.GetWhiteKeys())
    {
        const SKeyStyle& style = UsableStyle(key.note);
        // The pressed state is read live at each paint and not from the style, which is why
        // pressing a key needs no invalidation.
        const bool isPressed = GetKeyState(key.note).isPressed;
        const wxColour line = style.pen.GetColour();
        const int x = key.x;
        canvas.Rectangle(x, T + WT, 2 * W, height - WT - T, style.pen, isPressed ? m_pressedBrush : style.brush);
        // This line and the one at height - 2 double the top and bottom outline. The edge lines do
        // the same at the sides where the layout asks for them, just outside the key's own box.
        canvas.Line(x, T + WT + 1, x + 2 * W, T + WT + 1, line);
        canvas.Line(x, height - 2, x + 2 * W, height - 2, line);
        if (key.hasLeftEdge)
            canvas.Line(x - 1, T + WT, x - 1, T + height - 1, line);
        if (key.hasRightEdge)
            canvas.Line(x + 2 * W, T + WT, x + 2 * W, T + height - 1, line);
        // Multiples of 12 are the C keys, the only ones with a label.
        if (key.note % 12 == 0)
            canvas.Darken(LabelMask(key.note / 12 - 1), x + 2, T + WT + 31);
        // The dot is 10 pixels wide, so starting at x + W - 5 centres it on a key of 2 x W.
        if (style.isZoneRoot)
            canvas.Dot(x + W - 5, T + WT + 20, m_dotPen.GetColour(), DotColour(style, isPressed));
    }
    for (const Layout::SBlackKey& key : m_layout.GetBlackKeys())
    {
        const SKeyStyle& style = UsableStyle(key.note);
        const bool isPressed = GetKeyState(key.note).isPressed;
        const wxColour line = style.pen.GetColour();
        const int x = key.x;
        // The body covers rows T + 1 to T + BH, so the line at T + BH - 1 thickens the bottom edge
        // inwards.
        canvas.Rectangle(x, T + 1, 2 * W, BH, style.pen, isPressed ? m_pressedBrush : style.brush);
        canvas.Line(x, T + 2, x + 2 * W, T + 2, line);
        canvas.Line(x, T + BH - 1, x + 2 * W, T + BH - 1, line);
        if (key.hasLeftEdge)
            canvas.Line(x - 1, T + 1, x - 1, T + BH, line);
        if (key.hasRightEdge)
            canvas.Line(x + 2 * W, T + 1, x + 2 * W, T + BH, line);
        if (style.isZoneRoot)
            canvas.Dot(x + W - 5, T + WT - 9, m_dotPen.GetColour(), DotColour(style, isPressed));
    }
}

// A root whose own zone plays there gets a solid dot. Otherwise the dot takes the key's current
// fill, pressed colour included, and only its outline shows.
wxColour CKeyboard::DotColour(const SKeyStyle& style, bool isPressed) const
{
    if (style.rootPlays)
        return m_rootDotBrush.GetColour();
    return isPressed ? m_pressedBrush.GetColour() : style.brush.GetColour();
}

void CKeyboard::PostKey(int key, bool isControlDown, bool isRightButton)
{
    if (!m_target)
        return;
    wxPnlKeyboardEvent event(wxEVT_PNL_KEYBOARD, -1);
    // The event carries the zoneID from SetKeyMark, not the zone that ZoneAtKey finds; after
    // ClearKeyMarks it is -1.
    event.Set(key, GetKeyState(key).zoneID, isControlDown, isRightButton);
    event.SetEventObject(this);
    // Queues a copy, so the local event may go out of scope and the target handles it later from
    // the event loop, after the mouse handler has returned.
    m_target->AddPendingEvent(event);
}

void CKeyboard::OnLeftDown(wxMouseEvent& event)
{
    const int key = HitTest(event);
    // Clicks that hit no key in the allowed range are dropped without an event.
    if (key >= LowestKey() && key <= HighestKey())
        PostKey(key, event.ControlDown(), false);
}

void CKeyboard::OnRightDown(wxMouseEvent& event)
{
    const int key = HitTest(event);
    if (key >= LowestKey() && key <= HighestKey())
        PostKey(key, event.ControlDown(), event.RightIsDown() || event.RightDown());
}

void CKeyboard::SelectNextKey(bool anyKey)
{
    // Starts at key 0 when there is no focus and does not wrap at the top. With focus on 60 and
    // enabled marks on 64 and 67 it posts 64, or 61 when anyKey is set.
    for (int key = m_focusKey + 1; key < KeyCount; ++key)
        if (anyKey || m_states[key].isZoneEnabled)
        {
            PostKey(key, false, false);
            return;
        }
}

void CKeyboard::SelectPreviousKey(bool anyKey)
{
    // Without a focus key the loop starts at -2 and ends at once, so nothing is posted.
    for (int key = m_focusKey - 1; key >= 0; --key)
        if (anyKey || m_states[key].isZoneEnabled)
        {
            PostKey(key, false, false);
            return;
        }
}

void CKeyboard::AddPanel(wxWindow* panel)
{
    // Ignores null and panels already listed, so that a window is not refreshed twice for one
    // change.
    if (panel &&
        std::none_of(m_panels.begin(), m_panels.end(), [panel](const wxWeakRef<wxWindow>& p) { return p == panel; }))
        m_panels.emplace_back(panel);
}

void CKeyboard::RemovePanel(wxWindow* panel)
{
    // Also sweeps out references whose windows are gone, which RefreshPanels only skips.
    m_panels.erase(std::remove_if(m_panels.begin(), m_panels.end(),
                                  [panel](const wxWeakRef<wxWindow>& p) { return !p || p == panel; }),
                   m_panels.end());
}
