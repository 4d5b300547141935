#pragma once

#include <array>
#include <cstddef>
#include <vector>

class CKeyboardLayout;
class CMapZone;

// The arithmetic of the graphs drawn under the keyboard on the map page: the dB scale of the zone
// strips, where each strip lies, how the strokes stack in a strip, how a dragged strip edge turns
// into key steps, and the key-gain curve. Plain values only, so it is tested without a window.
namespace MapGeometry
{
// A note's left edge in a graph under the keyboard is the keyboard's NoteToX (note) plus this
// offset. The map page measures the real offset between its graphs and the keyboard panel; this is
// the value its layout is built for.
constexpr int DefaultNoteOffset = 23;

// The strips' dB scale: +14 dB at y = 0 down to -20 dB at y = height; a gain of 0 (or anything
// below -20 dB) gives the full height, anything above +14 dB gives 0.
int GainToY(double gain, int height);

// The dB lines drawn in the grid and the strips: +12, +6, 0, -6, -12 and -18 dB.
constexpr int LineCount = 6;
std::array<int, LineCount> LineYs(int height);
extern const char* const LineLabels[LineCount];

// One enabled zone of the focused map: its key and its top note.
struct SZoneRange
{
    int key;
    int top;
};

// Where a zone strip lies in grid pixels.
struct SStripSpan
{
    int key;
    int left;
    int width;
};

// The strips tile the keys from the keyboard's lowest note to the top note of the highest zone:
// each spans from the key after the previous zone's top note (the lowest displayed note for the
// first) to its own top note. `zones` in ascending key order.
std::vector<SStripSpan> LayoutStrips(const CKeyboardLayout& keyboard, const std::vector<SZoneRange>& zones, int offset);

// One enabled map stroke in a strip.
struct SZoneBar
{
    bool isInUse = false;
    int strengthTop = 0; // the map stroke's upper strength limit, 0 .. 65535
    int top = 0;         // y of the bar's upper edge
    int layer = -1;
    double outputLevel = 0;
    int levelY = 0; // y of the output-level line
};

// Sorts the bars by strength (weakest first, lowest on screen), gives each its top and level line,
// keeps at least 6 pixels between neighbouring tops and stretches the tops so that the strongest
// bar starts at y = 1. Nothing happens while the height is 0 or less.
void LayoutBars(std::vector<SZoneBar>& bars, int height);
// The bottom of bar i: the strip's bottom (height - 2) for the first, the previous bar's top after it.
int BarBottom(const std::vector<SZoneBar>& bars, std::size_t i, int height);
// The output-level line kept inside its bar: one pixel below the top when it is not below it, one
// above the bottom when it is not above it.
int ClampLevelY(int levelY, int top, int bottom);
// The layer of the first bar whose top lies above y (the bar under the mouse); -1 when none.
int FindLayerAtY(const std::vector<SZoneBar>& bars, int y);

// The right edge of a strip may be dragged when the mouse rests within 4 pixels of it and the zone
// has room: the next zone up (if any, and enabled) does not start at or just above this zone's key.
constexpr int EdgeGrip = 4;
bool IsOnEdge(int x, int width);
bool HasRoomToGrow(int key, const CMapZone* nextZone);

// The drag of a strip edge: whole key steps from the horizontal motion since the last accepted
// step, with the fraction of a key carried over to later steps.
class CEdgeDrag
{
  public:
    static constexpr double PixelsPerKey = 55.0 / 7.0;

    // The drag starts at (x, y) with no remainder.
    void Start(int x, int y);
    // Keys to move for a motion to (x, y); 0 (and nothing changes) for less than one key. A non-zero
    // step becomes the reference until Refuse takes it back.
    int Step(int x, int y);
    // The last step was not taken: the reference and remainder return to before it.
    void Refuse();
    int GetLastX() const { return m_lastX; }
    int GetLastY() const { return m_lastY; }
    double GetRemainder() const { return m_remainder; }

  private:
    int m_lastX = 0;
    int m_lastY = 0;
    double m_remainder = 0;
    int m_previousX = 0;
    int m_previousY = 0;
    double m_previousRemainder = 0;
};

// The key-gain graph: a step curve over key columns on a scale from -range to +range dB.
constexpr int NoteGainRange = 9;
// Height of the graph in a panel (the bottom rows stay background).
inline int NoteGraphHeight(int panelHeight)
{
    return panelHeight - 4;
}
// y of a key's gain in a graph of `height` rows: +range dB at 0, 0 dB at height / 2.
int NoteGainToY(double gain, int height, int range = NoteGainRange);
// The y of the "+range dB", "0 dB" and "-range dB" labels.
std::array<int, 3> NoteLabelYs(int height);
// The column of a key: from x1 to x2, neighbouring columns sharing their border pixel.
struct SColumn
{
    int x1;
    int x2;
};
SColumn NoteColumn(const CKeyboardLayout& keyboard, int note, int offset);
// The first key from low to high whose column holds x (borders included); -1 when none.
int NoteAtX(const CKeyboardLayout& keyboard, int x, int low, int high, int offset);
} // namespace MapGeometry
