// The keyboard's geometry against the editor's range F0..C8 (17..108) and an independent count of
// keys, and the note scale that the graphs under the keyboard share.
#include "Views/Widgets/KeyboardLayout.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace
{
bool IsBlack(int note)
{
    // Counted from C = 0, so 18 % 12 = 6 is a black key and 17 % 12 = 5 is a white one. The list
    // is kept apart from CKeyboardLayout::IsBlackNote so that the layout is not checked against
    // its own rule.
    static const std::set<int> black = {1, 3, 6, 8, 10};
    return black.count(note % 12) > 0;
}
} // namespace

TEST(KeyboardLayout, TheEditorRangeFromF0ToC8)
{
    const CKeyboardLayout layout(17, 108);
    // A white key takes two slots and an octave 14. F0 is the fourth white key of its octave, so
    // it starts at 14 + 2 x 3 = 20, and C8 ends on 9 x 14 + 1 = 127. That makes 108 slots, or the
    // 54 white keys expected below.
    EXPECT_EQ(20, layout.GetFirstWhiteSlot());
    EXPECT_EQ(127, layout.GetLastWhiteSlot());
    EXPECT_EQ(21, layout.GetFirstBlackSlot());
    EXPECT_EQ(124, layout.GetLastBlackSlot());
    EXPECT_FALSE(layout.StartsOnBlack());
    const auto& white = layout.GetWhiteKeys();
    ASSERT_EQ(54u, white.size());
    EXPECT_EQ(756, static_cast<int>(white.size()) * CKeyboardLayout::GetWhiteKeyWidth());
    EXPECT_EQ(17, white.front().note);
    EXPECT_EQ(1, white.front().x) << "F0 at x = 1";
    EXPECT_EQ(108, white.back().note);
    const auto& black = layout.GetBlackKeys();
    ASSERT_FALSE(black.empty());
    EXPECT_EQ(18, black.front().note);
    EXPECT_EQ(9, black.front().x) << "F#0 at x = 9";
    EXPECT_EQ(106, black.back().note);
}

TEST(KeyboardLayout, EveryNoteOfTheRangeIsOneKeyInOrder)
{
    // Besides the editor's range, the pairs cover a start on a black key (18, 61), a start at note
    // 0 and a range of just two keys.
    for (const auto& [low, high] : std::vector<std::pair<int, int>>{{17, 108}, {18, 108}, {0, 126}, {36, 96}, {61, 62}})
    {
        SCOPED_TRACE(testing::Message() << low << ".." << high);
        const CKeyboardLayout layout(low, high);
        std::set<int> notes;
        // Lies left of the first key, so the strict comparison below holds for that key too. From
        // then on each white key must lie right of the one before.
        int lastX = -100;
        for (const auto& key : layout.GetWhiteKeys())
        {
            EXPECT_FALSE(IsBlack(key.note));
            EXPECT_GT(key.x, lastX);
            lastX = key.x;
            notes.insert(key.note);
        }
        for (const auto& key : layout.GetBlackKeys())
        {
            EXPECT_TRUE(IsBlack(key.note));
            notes.insert(key.note);
        }
        std::set<int> expected;
        for (int n = low; n <= high; ++n)
            expected.insert(n);
        // Comparing whole sets catches a missing note as well as one outside the range.
        EXPECT_EQ(expected, notes);
        EXPECT_EQ(IsBlack(low), layout.StartsOnBlack());
    }
}

TEST(KeyboardLayout, BlackKeysSitBetweenTheirWhiteNeighboursAndFormBlocks)
{
    const CKeyboardLayout layout(17, 108);
    std::map<int, int> whiteX;
    for (const auto& key : layout.GetWhiteKeys())
        whiteX[key.note] = key.x;
    for (const auto& key : layout.GetBlackKeys())
    {
        SCOPED_TRACE(key.note);
        // Over the right half of the white key below and the left half of the one above.
        if (whiteX.count(key.note - 1))
        {
            // For F#0 this is 1 + 7 + 1 = 9: the white key's x, one slot, and one pixel more.
            EXPECT_EQ(whiteX[key.note - 1] + CKeyboardLayout::SlotWidth + 1, key.x);
        }
        const int semitone = key.note % 12;
        // Black keys come in blocks of two (C#, D#) and three (F#, G#, A#). A block opens at
        // semitone 1 or 6 and closes at 3 or 10. The outermost black keys 18 and 106 also follow
        // that rule, as 18 % 12 = 6 and 106 % 12 = 10.
        EXPECT_EQ(semitone == 1 || semitone == 6 || key.note == 18, key.hasLeftEdge);
        EXPECT_EQ(semitone == 3 || semitone == 10 || key.note == 106, key.hasRightEdge);
    }
    EXPECT_TRUE(layout.GetWhiteKeys().front().hasLeftEdge);
    EXPECT_TRUE(layout.GetWhiteKeys().back().hasRightEdge);
    // The white keys form one block over the whole range, so the loop leaves out the first and
    // last key and expects no edge in between.
    for (size_t i = 1; i + 1 < layout.GetWhiteKeys().size(); ++i)
        EXPECT_FALSE(layout.GetWhiteKeys()[i].hasLeftEdge || layout.GetWhiteKeys()[i].hasRightEdge) << i;
}

TEST(KeyboardLayout, NoteToXIsLinearWithAnOctaveOf98Pixels)
{
    const CKeyboardLayout layout(17, 108);
    struct SCase
    {
        int note;
        int x;
    };
    // Note 16 lies below the range and pins the rounding: -98 / 12 truncates towards zero to -8,
    // and -8 + 5 gives -3. Rounding down would give -4.
    const SCase cases[] = {{17, 5}, {18, 13}, {29, 103}, {36, 160}, {41, 201}, {96, 650}, {108, 748}, {16, -3}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.note);
        // The formula, written out once more: (n - L) x 7 x 14 / 12 + (L mod 12) x 14 / 12.
        EXPECT_EQ((c.note - 17) * 98 / 12 + 5 * 14 / 12, c.x);
        EXPECT_EQ(c.x, layout.NoteToX(c.note));
        // A note ends exactly where the next begins, so neighbouring notes leave no gap and do not
        // overlap.
        EXPECT_EQ(layout.NoteToX(c.note + 1), layout.NoteToXEnd(c.note));
    }
    EXPECT_EQ(98, layout.NoteToX(60) - layout.NoteToX(48));
    EXPECT_EQ(14, CKeyboardLayout::GetWhiteKeyWidth());
}

TEST(KeyboardLayout, TheBracketOfTheDefaultInstrumentRange)
{
    const CKeyboardLayout layout(17, 108);
    int left = 0;
    int right = 0;
    // NoteToX(36) is 160 and the plain left end is one more, 161; C moves it 4 left to 157. On the
    // right, NoteToX(96) = 650 moves 2 right to 652. D and A#, tried next, get no such shift.
    layout.GetBracket(36, 96, left, right);
    EXPECT_EQ(157, left) << "C: 4 further left";
    EXPECT_EQ(652, right) << "C: 2 further right";
    layout.GetBracket(38, 94, left, right);
    EXPECT_EQ(layout.NoteToX(38) + 1, left);
    EXPECT_EQ(layout.NoteToX(94), right);
    layout.GetBracket(41, 41, left, right);
    EXPECT_EQ(layout.NoteToX(41) - 3, left) << "F moves out as C does";
}

TEST(KeyboardLayout, HitTestsFindTheKeyUnderThePoint)
{
    const CKeyboardLayout layout(17, 108);
    struct SCase
    {
        int x;
        int y;
        int note;
        const char* what;
    };
    // Hits go by slot, not by the drawn outline: x 8 already belongs to F#0, although that key is
    // drawn from x 9. A note of 0 means no key, which is unambiguous here because the range starts
    // at 17.
    const SCase cases[] = {
        {3, 50, 17, "F0, white part"},
        {3, 20, 0, "beside the black keys above the white top: nothing"},
        {3, 26, 0, "y up to 26 on a slot without a black key: nothing"},
        {3, 27, 17, "just below the white top"},
        {8, 39, 18, "black F#0 down to y 39"},
        {8, 40, 17, "below the black keys: the white key of the slot"},
        {16, 30, 18, "the other half of F#0"},
        {16, 45, 19, "G0 below it"},
        {160, 60, 36, "C2"},
        {156, 10, 0, "above C2's left half: no black key"},
        {162, 10, 37, "above C2's right half: C#2"},
        {755, 60, 108, "C8 at the right end"},
        {-5, 60, 0, "left of the keyboard"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.note, layout.HitTest(c.x, c.y));
    }
}

TEST(KeyboardLayout, HitTestsAgreeWithTheKeysDrawn)
{
    // Every pixel column of a white key's lower part hits that key; every column inside a black key
    // near its top hits the black key.
    const CKeyboardLayout layout(17, 108);
    for (const auto& key : layout.GetWhiteKeys())
        for (int x = key.x; x < key.x + CKeyboardLayout::GetWhiteKeyWidth() - 1; ++x)
            ASSERT_EQ(key.note, layout.HitTest(x, 60)) << "x " << x;
    // F#0 is drawn from x 9, so the loop tries 9 to 20, which stays within the two slots from 8 to
    // 21 that hit it.
    for (const auto& key : layout.GetBlackKeys())
        for (int x = key.x; x < key.x + CKeyboardLayout::GetWhiteKeyWidth() - 2; ++x)
            ASSERT_EQ(key.note, layout.HitTest(x, 10)) << "x " << x;
}
