/*
 * Turns a range of notes into key positions and maps points back to notes. SetDisplayRange scans
 * the slots and stores their ends and the key lists; HitTest adds the stored first slot to a pixel
 * column. NoteToX and GetBracket use a separate linear scale, so their positions need not coincide
 * with key edges.
 */
#include "Views/Widgets/KeyboardLayout.h"

namespace
{
// Per position of an octave's 14 slots: the semitone of its white key and of its black key (-1 none).
constexpr int WhiteSemitone[CKeyboardLayout::SlotsPerOctave] = {0, 0, 2, 2, 4, 4, 5, 5, 7, 7, 9, 9, 11, 11};
constexpr int BlackSemitone[CKeyboardLayout::SlotsPerOctave] = {-1, 1, 1, 3, 3, -1, -1, 6, 6, 8, 8, 10, 10, -1};
} // namespace

CKeyboardLayout::CKeyboardLayout(int lowest, int highest)
{
    SetDisplayRange(lowest, highest);
}

int CKeyboardLayout::WhiteNoteOfSlot(int slot)
{
    return WhiteSemitone[slot % SlotsPerOctave] + 12 * (slot / SlotsPerOctave);
}

int CKeyboardLayout::BlackNoteOfSlot(int slot)
{
    const int semitone = BlackSemitone[slot % SlotsPerOctave];
    return semitone < 0 ? -1 : semitone + 12 * (slot / SlotsPerOctave);
}

bool CKeyboardLayout::IsBlackNote(int note)
{
    // The second remainder folds negative notes into 0..11: -2 becomes 10.
    const int semitone = ((note % 12) + 12) % 12;
    return semitone == 1 || semitone == 3 || semitone == 6 || semitone == 8 || semitone == 10;
}

void CKeyboardLayout::SetDisplayRange(int lowest, int highest)
{
    m_lowest = lowest;
    m_highest = highest;
    m_firstWhiteSlot = m_lastWhiteSlot = m_firstBlackSlot = m_lastBlackSlot = 0;
    bool hasFirstWhite = false;
    bool hasFirstBlack = false;
    // Notes never fall as slots rise, so the first match fixes each low end and later matches
    // overwrite the high end; 17..108 gives white slots 20..127.
    for (int s = 0; s < SlotCount; ++s)
    {
        const int white = WhiteNoteOfSlot(s);
        const int black = BlackNoteOfSlot(s);
        if (black >= 0 && black >= lowest && !hasFirstBlack)
        {
            m_firstBlackSlot = s;
            hasFirstBlack = true;
        }
        if (black >= 0 && black <= highest)
            m_lastBlackSlot = s;
        if (white >= lowest && !hasFirstWhite)
        {
            m_firstWhiteSlot = s;
            hasFirstWhite = true;
        }
        if (white <= highest)
            m_lastWhiteSlot = s;
    }
    m_startsOnBlack = IsBlackNote(lowest);

    m_whiteKeys.clear();
    const int whiteX0 = m_startsOnBlack ? SlotWidth + 1 : 1;
    for (int s = m_firstWhiteSlot; s <= m_lastWhiteSlot; s += 2)
        m_whiteKeys.push_back({WhiteNoteOfSlot(s), whiteX0 + (s - m_firstWhiteSlot) * SlotWidth, s == m_firstWhiteSlot,
                               s > m_lastWhiteSlot - 2});

    m_blackKeys.clear();
    const int blackX0 = m_startsOnBlack ? 1 : SlotWidth + 2;
    bool isLeftEdge = true;
    // Steps of two visit each black key once, by its left half; a slot without one ends the block.
    for (int s = m_firstBlackSlot; s <= m_lastBlackSlot; s += 2)
    {
        const int note = BlackNoteOfSlot(s);
        if (note < 0)
        {
            isLeftEdge = true;
            continue;
        }
        const bool isRightEdge = BlackNoteOfSlot(s + 2) < 0 || s > m_lastBlackSlot - 2;
        m_blackKeys.push_back({note, blackX0 + (s - m_firstBlackSlot) * SlotWidth, isLeftEdge, isRightEdge});
        isLeftEdge = false;
    }
}

int CKeyboardLayout::NoteToX(int note) const
{
    // Multiplying before dividing keeps octaves exact: with lowest note 17, note 18 lies at 98 /
    // 12 + 70 / 12 = 8 + 5 = 13.
    return (note - m_lowest) * SlotWidth * SlotsPerOctave / 12 + (m_lowest % 12) * SlotsPerOctave / 12;
}

int CKeyboardLayout::HitTest(int x, int y) const
{
    // Division truncates towards zero, so x = -3 would otherwise hit the first slot.
    if (x < 0)
        return 0;
    const int slot = x / SlotWidth + (m_startsOnBlack ? m_firstBlackSlot : m_firstWhiteSlot);
    const int black = BlackNoteOfSlot(slot);
    // Black comes first because it overlaps the white keys: with lowest note 17, x = 10 is slot
    // 21, giving 18 at y = 10 and 17 at y = 50.
    if (y - TopMargin < BlackHeight && black >= 0)
        return black;
    if (y - TopMargin > WhiteTop)
        return WhiteNoteOfSlot(slot);
    return 0;
}

void CKeyboardLayout::GetBracket(int low, int high, int& left, int& right) const
{
    const auto isCOrF = [](int note) { return note % 12 == 0 || note % 12 == 5; };
    left = NoteToX(low) + 1 - (isCOrF(low) ? 4 : 0);
    right = NoteToX(high) + (isCOrF(high) ? 2 : 0);
}
