#pragma once

#include <vector>

// The geometry of the on-screen keyboard, apart from its window: where each key lies, which note a
// point hits, and the linear note scale that the graphs drawn under the keyboard share with it.
//
// An octave is divided into 14 slots of one slot width, two per white key; a black key covers the
// right half of one white key and the left half of the next. Slot s lies in octave s / 14 at
// position s % 14; slot 0 is the left half of the C of note 0. All coordinates are pixels of the
// keyboard's panel, x to the right and y down from its top edge.
class CKeyboardLayout
{
  public:
    static constexpr int SlotWidth = 7;
    static constexpr int SlotsPerOctave = 14;
    // Height of the black keys.
    static constexpr int BlackHeight = 36;
    // From the top margin to the top of the white keys (the black keys rise above them).
    static constexpr int WhiteTop = 22;
    // Above the keys: room for the bracket of the instrument's range.
    static constexpr int TopMargin = 4;
    // Slots searched for the ranges: notes up to 127 fit in 10 octaves (140 slots).
    static constexpr int SlotCount = 256;

    struct SWhiteKey
    {
        int note;
        int x;             // left edge; the key is 2 slot widths wide
        bool hasLeftEdge;  // the first key: a line left of it
        bool hasRightEdge; // the last key: a line right of it
    };
    struct SBlackKey
    {
        int note;
        int x;
        // Adjacent black keys touch and form one block; these lines frame each block.
        bool hasLeftEdge;
        bool hasRightEdge;
    };

    CKeyboardLayout(int lowest, int highest);

    // The displayed notes; computes the slot ranges and the keys.
    void SetDisplayRange(int lowest, int highest);
    int GetLowNote() const { return m_lowest; }
    int GetHighNote() const { return m_highest; }
    int GetFirstWhiteSlot() const { return m_firstWhiteSlot; }
    int GetLastWhiteSlot() const { return m_lastWhiteSlot; }
    int GetFirstBlackSlot() const { return m_firstBlackSlot; }
    int GetLastBlackSlot() const { return m_lastBlackSlot; }
    bool StartsOnBlack() const { return m_startsOnBlack; }
    const std::vector<SWhiteKey>& GetWhiteKeys() const { return m_whiteKeys; }
    const std::vector<SBlackKey>& GetBlackKeys() const { return m_blackKeys; }

    // The note of a slot's white key, and of its black key (-1 where the slot has none).
    static int WhiteNoteOfSlot(int slot);
    static int BlackNoteOfSlot(int slot);
    static bool IsBlackNote(int note);

    // The linear note scale: NoteToX(n) = (n - L) x 14 x w / 12 + (L mod 12) x 14 / 12, each quotient
    // truncated, with L the lowest displayed note and w the slot width; each octave adds 98 pixels.
    int NoteToX(int note) const;
    int NoteToXEnd(int note) const { return NoteToX(note + 1); }
    static int GetWhiteKeyWidth() { return 2 * SlotWidth; }
    // The note under a point: a black key where the slot has one and y lies within the black keys'
    // height, else a white key below the white keys' top; 0 above the white keys beside the black ones.
    // Points beyond the displayed keys give notes outside the display range; callers check it.
    int HitTest(int x, int y) const;
    // The ends of the range bracket above the keys of [low, high]: one pixel right of low's scale
    // position and at high's, each moved outward where the key is a C or an F (whose white key
    // reaches further out than its scale position).
    void GetBracket(int low, int high, int& left, int& right) const;

  private:
    int m_lowest = 0;
    int m_highest = 0;
    int m_firstWhiteSlot = 0;
    int m_lastWhiteSlot = 0;
    int m_firstBlackSlot = 0;
    int m_lastBlackSlot = 0;
    bool m_startsOnBlack = false;
    std::vector<SWhiteKey> m_whiteKeys;
    std::vector<SBlackKey> m_blackKeys;
};
