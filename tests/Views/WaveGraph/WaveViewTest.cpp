// The waveform graph's arithmetic without a window: zoom presets and steps, the axis ticks, the
// scroll bar's line step, the columns of the marks, and views of no width.
#include "Views/WaveGraph/WaveView.h"

#include <gtest/gtest.h>

namespace
{
constexpr int Rate = 44100;

// The width is stored beside the two ends and must agree with them, because ComputeView derives
// the end from m_viewWidth. Fields not set here keep the defaults of CWaveView.
CWaveView View(int start, int end, int plotWidth = 800, int rate = Rate)
{
    CWaveView view;
    view.m_rate = rate;
    view.m_viewStart = start;
    view.m_viewEnd = end;
    view.m_viewWidth = end - start;
    view.m_plotWidth = plotWidth;
    return view;
}

// Collecting the labels lets one comparison check their number, order and wording together.
std::vector<wxString> Texts(const std::vector<CWaveView::STick>& ticks)
{
    std::vector<wxString> texts;
    for (const auto& tick : ticks)
        texts.push_back(tick.text);
    return texts;
}
} // namespace

TEST(WaveViewTest, PresetWidthsAreTheButtonsSecondsAtTheRate)
{
    // Preset 0 is the whole stroke and returns the length passed in. The others run from 50 s down
    // to 0.01 s, so 50 * 44100 = 2205000 and 0.01 * 44100 = 441.
    const int expected[] = {123456, 2205000, 882000, 441000, 220500, 88200, 44100, 22050, 8820, 4410, 2205, 882, 441};
    for (int preset = 0; preset < CWaveView::XPresetCount; ++preset)
    {
        SCOPED_TRACE(preset);
        EXPECT_EQ(expected[preset], CWaveView::PresetWidth(preset, Rate, 123456));
    }
    // Presets end at 12; the first number past them gives -1 instead of a width.
    EXPECT_EQ(-1, CWaveView::PresetWidth(13, Rate, 123456));
    // Below one second the width is truncated to whole samples.
    EXPECT_EQ(220, CWaveView::PresetWidth(12, 22050, 0));
}

TEST(WaveViewTest, YRangeMatchesItsButtonExactlyOrNone)
{
    const double peak = 0.4;
    // Only preset 1 depends on the stroke: its range is 2.1 times the peak, here 0.84. Presets 2
    // to 5 stand for the fixed ranges 2.2, 1.1, 0.3 and 0.1.
    EXPECT_EQ(1, CWaveView::YPresetOf(peak * 2.1, peak));
    EXPECT_EQ(2, CWaveView::YPresetOf(2.2, peak));
    EXPECT_EQ(3, CWaveView::YPresetOf(1.1, peak));
    EXPECT_EQ(4, CWaveView::YPresetOf(0.3, peak));
    EXPECT_EQ(5, CWaveView::YPresetOf(0.1, peak));
    EXPECT_EQ(CWaveView::YPresetOther, CWaveView::YPresetOf(2.0, peak));
    EXPECT_DOUBLE_EQ(0.01, CWaveView::YSliderRange(0));
    EXPECT_NEAR(2.2, CWaveView::YSliderRange(100), 1e-9);
    // Widths below 20 samples give 0. The other two values fit the truncated cube root of the
    // width less 20, plus one: 20 gives 0 + 1, and 1020 gives 9 + 1.
    EXPECT_EQ(0, CWaveView::XSliderOf(19));
    EXPECT_EQ(1, CWaveView::XSliderOf(20));
    EXPECT_EQ(10, CWaveView::XSliderOf(1020)); // the cube root of 1000 lands just below 10
}

TEST(WaveViewTest, TimeTicksFollowTheWidestStepBelowAFifthOfTheView)
{
    struct SCase
    {
        const char* name;
        int start;
        int end;
        double step;
        int unit;
        std::vector<wxString> texts;
    };
    // A fifth of 30 samples is 6, so the step is 5; a fifth of 12 s is 2.4 s, so it is 2 s. For
    // exactly 5 s the fifth is 1 s, which is not below itself, and 0.5 s is taken. Five samples
    // still get a step of 1, though that equals their fifth. Neither position 0 nor the view's end
    // gets a label in these views.
    const SCase cases[] = {
        {"30 samples", 0, 30, 5, CWaveView::UnitSamples, {"5", "10", "15", "20", "25"}},
        {"50 samples", 0, 50, 8.82, CWaveView::UnitMsDecimal, {"0.2", "0.4", "0.6", "0.8", "1.0"}},
        {"5 samples", 0, 5, 1, CWaveView::UnitSamples, {"1", "2", "3", "4"}},
        {"exactly 5 s",
         0,
         220500,
         22050,
         CWaveView::UnitSecondsDecimal,
         {"0.5", "1.0", "1.5", "2.0", "2.5", "3.0", "3.5", "4.0", "4.5"}},
        {"12 s", 0, 12 * Rate, 2 * Rate, CWaveView::UnitSeconds, {"2", "4", "6", "8", "10"}},
        {"20 ms", 0, 882, 88.2, CWaveView::UnitMs, {"2", "4", "6", "8", "10", "12", "14", "16", "18"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CWaveView::SXTicks ticks = View(c.start, c.end).ComputeXTicks();
        // Steps in time need not be whole samples: 0.2 ms at 44100 is 8.82, so positions are
        // rounded only after the step is chosen.
        EXPECT_NEAR(c.step, ticks.step, 1e-9);
        EXPECT_EQ(c.unit, ticks.unit);
        EXPECT_EQ(c.texts, Texts(ticks.ticks));
    }
}

TEST(WaveViewTest, TimeTickColumnsAndAStartBeforeZero)
{
    // 300 columns for 30 samples make 10 columns per sample, so the ticks at samples 5 and 25 lie
    // at 50 and 250.
    const CWaveView::SXTicks ticks = View(0, 30, 300).ComputeXTicks();
    ASSERT_EQ(5u, ticks.ticks.size());
    EXPECT_EQ(50, ticks.ticks[0].pixel);
    EXPECT_EQ(250, ticks.ticks[4].pixel);
    // A negative start gets its first tick at or after the start, not one step after.
    const CWaveView::SXTicks negative = View(-100, 100).ComputeXTicks();
    ASSERT_FALSE(negative.ticks.empty());
    // -2.0 ms is -88.2 samples, the first multiple of 0.5 ms (22.05 samples) that does not lie
    // before -100.
    EXPECT_EQ("-2.0", negative.ticks[0].text); // -88 samples
}

TEST(WaveViewTest, AmplitudeTicksSpanTheRangeFromItsBottom)
{
    CWaveView view;
    const CWaveView::SYTicks full = view.ComputeYTicks(150);
    EXPECT_DOUBLE_EQ(0.2, full.step);
    // Pixels count downwards, so -1.0 lies at the full height of 150 and each step is 15 pixels.
    // The line at 1.0 would fall on pixel 0 and is left out.
    ASSERT_EQ(10u, full.ticks.size());
    EXPECT_EQ("-1.0", full.ticks.front().text);
    EXPECT_EQ(150, full.ticks.front().pixel);
    EXPECT_EQ("0.0", full.ticks[5].text);
    EXPECT_EQ(75, full.ticks[5].pixel);
    EXPECT_EQ("0.8", full.ticks.back().text);
    view.m_yRange = 0.1;
    EXPECT_DOUBLE_EQ(0.02, view.ComputeYTicks(150).step);
    view.m_yRange = 0.001;
    EXPECT_DOUBLE_EQ(0.001, view.ComputeYTicks(150).step);
}

TEST(WaveViewTest, AmplitudeLabelsReadTheirLinesAtEveryStep)
{
    // Each range's step, and its labels: one per line, each the line's own value.
    const struct
    {
        double range;
        double step;
        // The range is centred on zero, and the lowest label is the first multiple of the step
        // inside it: 0.5 reaches down to -0.25, which gives -0.2. A range of 0.001 reaches only
        // -0.0005, so zero is its single line. The step also sets the decimals, hence -0.10 for
        // 0.05.
        const char* lowest;
    } cases[] = {{2.0, 0.2, "-1.0"},    {0.5, 0.1, "-0.2"},       {0.25, 0.05, "-0.10"},   {0.1, 0.02, "-0.04"},
                 {0.05, 0.01, "-0.02"}, {0.025, 0.005, "-0.010"}, {0.01, 0.002, "-0.004"}, {0.001, 0.001, "0.000"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.range);
        CWaveView view;
        view.m_yRange = c.range;
        const CWaveView::SYTicks ticks = view.ComputeYTicks(150);
        EXPECT_DOUBLE_EQ(c.step, ticks.step);
        ASSERT_FALSE(ticks.ticks.empty());
        EXPECT_EQ(c.lowest, ticks.ticks.front().text);
        for (size_t i = 0; i < ticks.ticks.size(); ++i)
        {
            double value = 0.0;
            // ToCDouble expects a decimal point whatever the locale, and fails on text that is not
            // wholly a number.
            ASSERT_TRUE(ticks.ticks[i].text.ToCDouble(&value)) << ticks.ticks[i].text;
            // A label with too few decimals fails here, since it would read as a neighbouring
            // value and not as its own line's.
            EXPECT_NEAR(std::stod(c.lowest) + c.step * static_cast<double>(i), value, 1e-9) << ticks.ticks[i].text;
        }
    }
}

TEST(WaveViewTest, ZoomInAndOutKeepInsideTheStroke)
{
    CWaveView view = View(0, 30000);
    view.m_maxPosition = 25000;
    // The width of 30000 is divided by 3 and centred on the given position: 15000 - 5000 to 15000
    // + 5000.
    const CWaveView::SRange in = view.ZoomInRange(3, 15000);
    EXPECT_EQ(10000, in.start);
    EXPECT_EQ(20000, in.end);
    // The centred range would be 19000 to 29000. Its end is cut at m_maxPosition and the start is
    // not moved back, so the result is narrower than a third.
    const CWaveView::SRange edge = view.ZoomInRange(3, 24000);
    EXPECT_EQ(19000, edge.start);
    EXPECT_EQ(25000, edge.end);

    view = View(10000, 20000);
    view.m_maxPosition = 25000;
    // Zooming out keeps the view's own centre: 15000 with a width of 30000 gives 0 to 30000, cut
    // to 25000.
    const CWaveView::SRange out = view.ZoomOutRange(3);
    EXPECT_EQ(0, out.start);
    EXPECT_EQ(25000, out.end);
    view = View(1000, 2000);
    view.m_maxPosition = 100000;
    const CWaveView::SRange left = view.ZoomOutRange(3);
    EXPECT_EQ(0, left.start);
    EXPECT_EQ(3000, left.end);
}

TEST(WaveViewTest, ScrollArrowsMoveOnePercentAndNotBelowAHundredSamples)
{
    // One percent of 99 samples is less than one whole sample, so the arrow does not move the
    // view.
    CWaveView view = View(0, 99);
    view.m_strokeLength = 100000;
    view.m_scrollPosition = 500;
    EXPECT_EQ(500, view.ScrollLinePosition(501));
    view = View(0, 10000);
    view.m_strokeLength = 100000;
    view.m_scrollPosition = 500;
    // The argument only tells the direction by lying above or below m_scrollPosition; the distance
    // is 10000 / 100 = 100.
    EXPECT_EQ(600, view.ScrollLinePosition(501));
    EXPECT_EQ(400, view.ScrollLinePosition(499));
    view.m_scrollPosition = 0;
    // A step back from the start stays at 0 and does not go negative.
    EXPECT_EQ(0, view.ScrollLinePosition(-1));
}

TEST(WaveViewTest, ViewFollowsTheAnchorAndItsFraction)
{
    CWaveView view;
    view.m_anchor = 10000;
    view.m_anchorFraction = 0.25;
    view.m_viewWidth = 4000;
    // The anchor keeps its fraction of the width to its left: 10000 - 0.25 * 4000 = 9000.
    view.ComputeView();
    EXPECT_EQ(9000, view.m_viewStart);
    EXPECT_EQ(13000, view.m_viewEnd);
    view.m_anchor = 1000;
    view.m_isNegativeViewAllowed = false;
    view.m_anchorFraction = 0.5;
    // 1000 - 0.5 * 4000 would start at -1000. With negative views disallowed the view is shifted
    // to 0 and keeps its width, so it ends at 4000, not 3000.
    view.ComputeView();
    EXPECT_EQ(0, view.m_viewStart);
    EXPECT_EQ(4000, view.m_viewEnd);
    view.ScrollTo(20000);
    EXPECT_EQ(20000, view.m_viewStart);
}

TEST(WaveViewTest, MarksOutsideTheViewAreLeftOutAndRegionsClipped)
{
    // Ten samples per column: position 1500 becomes column 50.
    CWaveView view = View(1000, 2000, 100);
    CWaveView::SMarks marks;
    marks.isStartShown = true; // position 0 lies before the view
    marks.isStopShown = true;
    marks.stop = 1500;
    marks.isCursorShown = true;
    marks.cursor = 2000; // on the end: not strictly inside
    marks.isLoopShown = true;
    marks.loopStart = 1200;
    marks.loopEnd = 1800;
    marks.xfadeLength = 100;
    // The first two regions miss the view by one sample on either side, the third covers it
    // completely and the fourth lies inside.
    marks.regions = {{0, 999}, {2001, 3000}, {0, 5000}, {1100, 1300}};
    marks.selectionStart = 1900;
    marks.selectionEnd = 2500;
    const CWaveView::SOverlays overlays = view.ComputeOverlays(marks);
    ASSERT_EQ(1u, overlays.markers.size());
    EXPECT_EQ(CWaveView::MarkerStop, overlays.markers[0].kind);
    EXPECT_EQ(50, overlays.markers[0].column);
    ASSERT_EQ(1u, overlays.loops.size());
    EXPECT_EQ(20, overlays.loops[0].loopStart);
    EXPECT_EQ(80, overlays.loops[0].loopEnd);
    // Each crossfade area begins xfadeLength before its loop point: 100 samples are 10 columns, so
    // 20 becomes 10 and 80 becomes 70.
    EXPECT_EQ(10, overlays.loops[0].xfadeStart);
    EXPECT_EQ(70, overlays.loops[0].xfadeEnd);
    ASSERT_EQ(2u, overlays.regions.size());
    // The index refers to the list passed in, so it stays 2 although the two regions before it
    // were dropped.
    EXPECT_EQ(2, overlays.regions[0].index);
    EXPECT_EQ(0, overlays.regions[0].column1);
    EXPECT_EQ(100, overlays.regions[0].column2);
    EXPECT_EQ(10, overlays.regions[1].column1);
    EXPECT_EQ(30, overlays.regions[1].column2);
    EXPECT_TRUE(overlays.hasSelection);
    EXPECT_EQ(90, overlays.selection1);
    EXPECT_EQ(100, overlays.selection2);
}

TEST(WaveViewTest, NormalisingASilentRangeKeepsThePlainScale)
{
    CWaveView view;
    EXPECT_DOUBLE_EQ(1.0, view.TraceScale(false, 0.5));
    // Normalising brings the peak to 0.9: 0.9 / 0.5 = 1.8. A peak of 0 cannot be divided by, so
    // the scale stays as without normalising.
    EXPECT_DOUBLE_EQ(1.8, view.TraceScale(true, 0.5));
    EXPECT_DOUBLE_EQ(1.0, view.TraceScale(true, 0.0));
}

// A stroke of length 0, a plot of width 0, a rate of 0 or below: nothing divides by zero and every
// loop ends.
TEST(WaveViewTest, ViewsOfNoWidthComputeNothingAndEnd)
{
    for (int rate : {0, -44100, Rate})
        for (int plotWidth : {0, 800})
        {
            SCOPED_TRACE(testing::Message() << "rate " << rate << " width " << plotWidth);
            CWaveView view = View(0, 0, plotWidth, rate);
            view.m_strokeLength = 0;
            EXPECT_EQ(0, view.PositionToX(100));
            double fraction = -1;
            EXPECT_EQ(0, view.XToPosition(10, fraction));
            EXPECT_TRUE(view.ComputeXTicks().ticks.empty());
            view.ComputeView();
            EXPECT_EQ(0, view.ScrollLinePosition(5));
            const CWaveView::SRange in = view.ZoomInRange(0, 0);
            // A zoom factor of 0 must not divide either; the end may come out one below the start.
            EXPECT_LE(in.start, in.end + 1);
            view.m_yRange = 0;
            EXPECT_TRUE(view.ComputeYTicks(0).ticks.empty());
            EXPECT_DOUBLE_EQ(0.0, view.TraceScale(false, 0));
        }
    // Without a rate a wide view still gets a bounded list of sample ticks.
    const CWaveView::SXTicks ticks = View(0, 1000000, 800, -1).ComputeXTicks();
    EXPECT_DOUBLE_EQ(20, ticks.step);
    // A step of 20 over 1000000 samples would make almost 50000 ticks, so the list stops at
    // MaxTicks.
    EXPECT_EQ(static_cast<size_t>(CWaveView::MaxTicks), ticks.ticks.size());
}
