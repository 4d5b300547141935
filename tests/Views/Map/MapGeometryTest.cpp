#include "Views/Map/MapGeometry.h"

#include "Model/MapInfo.h"
#include "Views/Widgets/KeyboardLayout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace MapGeometry;

namespace
{
// The editor's keyboard: F0 to C8.
const CKeyboardLayout& Keys()
{
    static const CKeyboardLayout layout(17, 108);
    return layout;
}
} // namespace

TEST(MapGeometry, GainToYRunsFromPlus14AtTheTopToMinus20AtTheBottom)
{
    struct SCase
    {
        double gain;
        int height;
        int y;
    };
    const SCase cases[] = {
        {std::pow(10.0, 0.6), 68, 4},   // +12 dB
        {1.0, 68, 28},                  // 0 dB: 68 - (20 x 68 / 34 + 0.5)
        {std::pow(10.0, 0.7), 68, 0},   // +14 dB
        {std::pow(10.0, 0.8), 68, 0},   // above the scale
        {std::pow(10.0, -1.0), 68, 68}, // -20 dB
        {0.0, 68, 68},                  // silence
        {0.0, 100, 100},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.gain);
        EXPECT_EQ(c.y, GainToY(c.gain, c.height));
    }
    const auto lines = LineYs(68);
    EXPECT_EQ(4, lines[0]);
    EXPECT_EQ(28, lines[2]);
    for (int i = 1; i < LineCount; ++i)
        EXPECT_GT(lines[i], lines[i - 1]);
}

TEST(MapGeometry, StripsTileTheKeysFromTheLowestNoteToTheHighestZoneTop)
{
    const std::vector<SZoneRange> zones = {{40, 47}, {60, 63}, {64, 66}, {67, 70}};
    const auto spans = LayoutStrips(Keys(), zones, DefaultNoteOffset);
    ASSERT_EQ(zones.size(), spans.size());
    // The first strip starts where F0 starts in the grid; each ends where the next begins.
    EXPECT_EQ(Keys().NoteToX(17) + 23, spans[0].left);
    EXPECT_EQ(28, spans[0].left);
    for (size_t i = 0; i < spans.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(zones[i].key, spans[i].key);
        EXPECT_EQ(Keys().NoteToXEnd(zones[i].top) + 23, spans[i].left + spans[i].width);
        if (i > 0)
        {
            EXPECT_EQ(spans[i - 1].left + spans[i - 1].width, spans[i].left);
            EXPECT_EQ(Keys().NoteToX(zones[i - 1].top + 1) + 23, spans[i].left);
        }
    }
    // Another offset moves the row and keeps the widths.
    const auto moved = LayoutStrips(Keys(), zones, 30);
    for (size_t i = 0; i < spans.size(); ++i)
    {
        EXPECT_EQ(spans[i].left + 7, moved[i].left);
        EXPECT_EQ(spans[i].width, moved[i].width);
    }
    EXPECT_TRUE(LayoutStrips(Keys(), {}, 23).empty());
}

TEST(MapGeometry, BarsStackByStrengthAndTheStrongestStartsAtTheTop)
{
    std::vector<SZoneBar> bars(2);
    bars[0].strengthTop = 40000;
    bars[0].layer = 0;
    bars[0].outputLevel = 1.0;
    bars[1].strengthTop = 20000;
    bars[1].layer = 1;
    bars[1].outputLevel = 10.0; // above its bar
    LayoutBars(bars, 100);
    // Raw tops 38 and -22; stretched so that the stronger bar starts at 1.
    EXPECT_EQ(1, bars[0].layer);
    EXPECT_EQ(50, bars[0].top);
    EXPECT_EQ(0, bars[1].layer);
    EXPECT_EQ(1, bars[1].top);
    EXPECT_EQ(98, BarBottom(bars, 0, 100));
    EXPECT_EQ(50, BarBottom(bars, 1, 100));
    // The level line of a stroke louder than its bar stays one pixel below the bar's top.
    EXPECT_EQ(GainToY(10.0, 100), bars[0].levelY);
    EXPECT_EQ(51, ClampLevelY(bars[0].levelY, bars[0].top, 98));
    EXPECT_EQ(97, ClampLevelY(100, bars[0].top, 98));
    EXPECT_EQ(70, ClampLevelY(70, bars[0].top, 98));
    // Clicks: below the weak bar's top it is the weak bar, above it the strong one, above all none.
    EXPECT_EQ(1, FindLayerAtY(bars, 60));
    EXPECT_EQ(0, FindLayerAtY(bars, 30));
    EXPECT_EQ(-1, FindLayerAtY(bars, 1));
}

TEST(MapGeometry, BarsOfEqualStrengthKeepSixPixelsApart)
{
    std::vector<SZoneBar> bars(3);
    for (SZoneBar& bar : bars)
        bar.strengthTop = 1000;
    LayoutBars(bars, 68);
    for (size_t i = 1; i < bars.size(); ++i)
        EXPECT_GE(bars[i - 1].top - bars[i].top, 6) << i;
    EXPECT_EQ(1, bars.back().top);
    std::vector<SZoneBar> none;
    LayoutBars(none, 68);
    std::vector<SZoneBar> flat(1);
    LayoutBars(flat, 0);
    EXPECT_EQ(0, flat[0].top);
}

TEST(MapGeometry, EdgeDragStepsWholeKeysAndCarriesTheFraction)
{
    CEdgeDrag drag;
    drag.Start(100, 5);
    // Four pixels are half a key: nothing, and the reference stays.
    EXPECT_EQ(0, drag.Step(104, 5));
    EXPECT_EQ(100, drag.GetLastX());
    // Eight pixels from it: one key, with 1/55 of a key kept.
    EXPECT_EQ(1, drag.Step(108, 6));
    EXPECT_EQ(108, drag.GetLastX());
    EXPECT_NEAR(1.0 / 55.0, drag.GetRemainder(), 1e-12);
    // A refused step measures the next move from the last accepted position again.
    EXPECT_EQ(2, drag.Step(124, 6));
    drag.Refuse();
    EXPECT_EQ(108, drag.GetLastX());
    EXPECT_NEAR(1.0 / 55.0, drag.GetRemainder(), 1e-12);
    // Leftward motion steps down.
    EXPECT_EQ(-1, drag.Step(100, 6));
    // Fractions add up to a key: 55 moves of 8 pixels carry one extra key.
    drag.Start(0, 0);
    int keys = 0;
    for (int i = 1; i <= 55; ++i)
        keys += drag.Step(8 * i, 0);
    EXPECT_EQ(56, keys);
}

TEST(MapGeometry, EdgeGripAndRoomToGrow)
{
    EXPECT_FALSE(IsOnEdge(46, 50));
    EXPECT_TRUE(IsOnEdge(47, 50));
    EXPECT_TRUE(IsOnEdge(49, 50));
    CMapZone next;
    next.m_no = 61;
    next.m_isEnabled = true;
    EXPECT_TRUE(HasRoomToGrow(60, nullptr));
    EXPECT_FALSE(HasRoomToGrow(60, &next));
    next.m_isEnabled = false;
    EXPECT_TRUE(HasRoomToGrow(60, &next));
    next.m_isEnabled = true;
    next.m_no = 62;
    EXPECT_TRUE(HasRoomToGrow(60, &next));
}

TEST(MapGeometry, KeyGainCurveScaleAndColumns)
{
    // A 75-pixel panel: a graph of 71 rows, labels at 1, 31 and 62.
    const int h = NoteGraphHeight(75);
    EXPECT_EQ(71, h);
    EXPECT_EQ((std::array<int, 3>{1, 31, 62}), NoteLabelYs(h));
    EXPECT_EQ(0, NoteGainToY(std::pow(10.0, 0.45), h));
    EXPECT_EQ(35, NoteGainToY(1.0, h));
    EXPECT_EQ(70, NoteGainToY(std::pow(10.0, -0.45), h));  // odd height: the last row
    EXPECT_EQ(72, NoteGainToY(std::pow(10.0, -0.45), 72)); // even height: one below it
    EXPECT_EQ(70, NoteGainToY(0.0, h));
    // Columns share their borders; a click on the border takes the lower key.
    const SColumn f0 = NoteColumn(Keys(), 17, 23);
    const SColumn fSharp0 = NoteColumn(Keys(), 18, 23);
    EXPECT_EQ(28, f0.x1);
    EXPECT_EQ(f0.x2, fSharp0.x1);
    EXPECT_EQ(17, NoteAtX(Keys(), f0.x2, 17, 108, 23));
    EXPECT_EQ(18, NoteAtX(Keys(), f0.x2 + 1, 17, 108, 23));
    EXPECT_EQ(-1, NoteAtX(Keys(), f0.x1 - 1, 17, 108, 23));
    EXPECT_EQ(108, NoteAtX(Keys(), NoteColumn(Keys(), 108, 23).x2, 17, 108, 23));
    EXPECT_EQ(-1, NoteAtX(Keys(), NoteColumn(Keys(), 108, 23).x2 + 1, 17, 108, 23));
    // The columns lie where the strips put the same keys.
    const auto spans = LayoutStrips(Keys(), {{60, 63}}, 23);
    EXPECT_EQ(NoteColumn(Keys(), 17, 23).x1, spans[0].left);
    EXPECT_EQ(NoteColumn(Keys(), 63, 23).x2, spans[0].left + spans[0].width);
}
