// The wave pages' control arithmetic without a window: time texts, sliders, transports and their
// clamps, the shortest loop, the crossfade cut, and the loop batch's placements.
#include "Views/Wave/WaveEdit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The unit switches at exactly 1.0 s: 0.999 s still prints as milliseconds with two decimals,
// while 1.0 s prints as seconds with five. Zero falls in the millisecond branch.
TEST(WaveEditTest, FormatTimeShowsMillisecondsBelowOneSecond)
{
    const struct
    {
        double seconds;
        const char* text;
    } cases[] = {{0.999, "999.00ms"}, {1.0, "1.00000s"}, {0.0, "0.00ms"}, {0.25, "250.00ms"}, {1.5, "1.50000s"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.text, WaveEdit::FormatTime(c.seconds)) << c.seconds;
}

// ParseTime takes a bare number as seconds, accepts a unit with or without a space before it, and
// tolerates blanks around the text. Negative times parse too, since the range belongs to the
// field: ReadTypedTime refuses "-5" unless its field allows negatives.
TEST(WaveEditTest, ParseTimeReadsSecondsAndMilliseconds)
{
    const struct
    {
        const char* text;
        bool ok;
        double seconds;
    } cases[] = {
        {"250 ms", true, 0.25}, {"1.5s", true, 1.5}, {"1.5", true, 1.5},   {" 2 s ", true, 2.0},
        {"0ms", true, 0.0},     {"abc", false, 0.0}, {"", false, 0.0},     {"nan", false, 0.0},
        {"inf", false, 0.0},    {"1e9", false, 1.0}, {"1,5s", false, 1.0}, {"-0.5s", true, -0.5},
    };
    for (const auto& c : cases)
    {
        // Set afresh for each row to a value no row expects, so a successful parse that wrote
        // nothing would show.
        double seconds = -7.0;
        EXPECT_EQ(c.ok, WaveEdit::ParseTime(c.text, seconds)) << c.text;
        // The seconds column of a refused row is filler and is not compared; what failed parses
        // leave behind is checked in the next test.
        if (c.ok)
        {
            EXPECT_DOUBLE_EQ(c.seconds, seconds) << c.text;
        }
    }
}

TEST(WaveEditTest, FailedParsesLeaveWhatTheirRulesSay)
{
    // Seconds: the number the text begins with (0 when none); milliseconds: the old value.
    double seconds = -7.0;
    EXPECT_FALSE(WaveEdit::ParseSeconds("2.5x", seconds));
    EXPECT_DOUBLE_EQ(2.5, seconds);
    EXPECT_FALSE(WaveEdit::ParseSeconds("x", seconds));
    EXPECT_DOUBLE_EQ(0.0, seconds);
    // The failed parse above wrote 0, so the marker is set again; only then does finding -7
    // afterwards prove that the millisecond parser left its output alone.
    seconds = -7.0;
    EXPECT_FALSE(WaveEdit::ParseMilliseconds("12x ms", seconds));
    EXPECT_DOUBLE_EQ(-7.0, seconds);
}

TEST(WaveEditTest, TimesBecomeTruncatedSamplesThatFitAnInt)
{
    int samples = -1;
    // 0.001 s at 35002 Hz is 35.002 samples, which gives 35.
    ASSERT_TRUE(WaveEdit::TimeToSamples(0.001, 35002, samples));
    EXPECT_EQ(35, samples);
    ASSERT_TRUE(WaveEdit::TimeToSamples(1.5, 44100, samples));
    EXPECT_EQ(66150, samples);
    samples = 9;
    // 1e6 s at 44,100 Hz would be 4.41e10 samples, far beyond the largest int of 2147483647. The
    // conversion is refused in both directions, and the 9 set above must survive both calls.
    EXPECT_FALSE(WaveEdit::TimeToSamples(1e6, 44100, samples));
    EXPECT_FALSE(WaveEdit::TimeToSamples(-1e6, 44100, samples));
    EXPECT_EQ(9, samples);
    // A sample rate of 0 gives 0 seconds instead of a division by zero.
    EXPECT_DOUBLE_EQ(0.0, WaveEdit::SamplesToSeconds(100, 0));
}

// The minimum is 100 ms rounded up to whole samples. At 35002 Hz that is 3500.2, hence 3501,
// because 3500 samples would still be a little short; at 44,100 Hz it is exactly 4410 and nothing
// is added.
TEST(WaveEditTest, ShortestLoopIsOneHundredMilliseconds)
{
    const struct
    {
        int length;
        int rate;
        int result;
    } cases[] = {
        {35, 35002, 3501},   // 1 ms typed
        {-5, 35002, 3501},   // negative lengths too
        {3500, 35002, 3501}, // 99.99 ms
        {3501, 35002, 3501}, // just over 100 ms stays
        {4000, 35002, 4000}, {4410, 44100, 4410}, {4409, 44100, 4410},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, WaveEdit::MinLoopLength(c.length, c.rate)) << c.length << " at " << c.rate;
}

TEST(WaveEditTest, LoopLengthStepsGoThroughTheMinimumAndRefuseNegatives)
{
    int length = -1;
    // 800 - 1000 is -200, and a negative sum is refused without touching the output. A sum that is
    // merely too short is accepted and raised: 4000 - 1000 = 3000 becomes 3501 in the step below.
    EXPECT_FALSE(WaveEdit::StepLoopLength(800, -1000, 35002, length));
    EXPECT_EQ(-1, length);
    ASSERT_TRUE(WaveEdit::StepLoopLength(4000, -1000, 35002, length));
    EXPECT_EQ(3501, length);
    ASSERT_TRUE(WaveEdit::StepLoopLength(20000, 10, 44100, length));
    EXPECT_EQ(20010, length);
    // The sum would pass the largest int, so the step is refused rather than wrapped to a negative
    // length.
    EXPECT_FALSE(WaveEdit::StepLoopLength(std::numeric_limits<int>::max(), 1000, 44100, length));
    // A crossfade may not outlast its loop: 9000 is cut to the loop's 5000, while 300 already fits
    // and stays.
    EXPECT_EQ(5000, WaveEdit::CutCrossfade(9000, 5000));
    EXPECT_EQ(300, WaveEdit::CutCrossfade(300, 5000));
}

TEST(WaveEditTest, SlidersMapPositionsAndNeverDivideByZero)
{
    // Sliders run from 0 to 1000, so position 500 stands for half of the 20000 samples.
    EXPECT_EQ(10000, WaveEdit::SliderValue(500, 20000)); // crossfade slider at 500 on a loop of 20000
    EXPECT_EQ(500, WaveEdit::SliderOf(10000, 20000));
    EXPECT_EQ(1000, WaveEdit::SliderOf(20000, 20000));
    EXPECT_EQ(1, WaveEdit::SliderOf(15, 20000)); // 0.75 rounds up
    // A stroke or loop of length 0 (start slider at its end) shows 0.
    EXPECT_EQ(0, WaveEdit::SliderOf(100, 0));
    EXPECT_EQ(0, WaveEdit::SliderOf(0, 0));
    EXPECT_EQ(0, WaveEdit::SliderOfStart(500, 500, 500));
    EXPECT_EQ(0, WaveEdit::SliderOfAltStart(500, 500, 500));
}

// Stop and fade-out are both held at their upper limit but differ at the lower one: a stop that
// would go below 0 is refused and its output kept, while a fade-out is set to 0.
TEST(WaveEditTest, TransportsHoldTheirLimits)
{
    int stop = -1;
    ASSERT_TRUE(WaveEdit::StepStop(9500, 1000, 10000, stop));
    EXPECT_EQ(10000, stop);
    ASSERT_TRUE(WaveEdit::StepStop(1500, -1000, 10000, stop));
    EXPECT_EQ(500, stop);
    stop = 7;
    // 500 - 1000 would be -500, so the call fails and the 7 set above remains.
    EXPECT_FALSE(WaveEdit::StepStop(500, -1000, 10000, stop));
    EXPECT_EQ(7, stop);

    EXPECT_EQ(44100, WaveEdit::StepFadeOut(44050, 100, 44100));
    EXPECT_EQ(0, WaveEdit::StepFadeOut(50, -100, 44100));
    // 200 - 300 is held at 0. This step takes no upper limit; the cut to the loop's length is
    // CutCrossfade's work.
    EXPECT_EQ(0, WaveEdit::StepCrossfade(200, -300));
    EXPECT_EQ(600, WaveEdit::StepCrossfade(300, 300));
}

// The start is clamped to its region, not refused. With a region beginning at 1000, 1300 - 500 =
// 800 comes back as 1000.
TEST(WaveEditTest, StartStaysInsideTheStrokesRegion)
{
    const struct
    {
        double start;
        int delta;
        double begin;
        double end;
        int result;
    } cases[] = {
        {300, -500, 0, 10000, 0},                                        // not -200
        {9800, 500, 0, 10000, 10000},                                    // stops at the end
        {1300, -500, 1000, 10000, 1000},                                 // never before the region's first frame
        {5000, 500, 1000, 10000, 5500},  {1000, -500, 1000, 1000, 1000}, // a region of length 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, WaveEdit::StepStart(c.start, c.delta, c.begin, c.end)) << c.start << " " << c.delta;
    EXPECT_EQ(1000, WaveEdit::StartOfSlider(0, 1000, 11000));
    // Half of the 10000 samples between 1000 and 11000, added to the region's beginning, gives
    // 6000; SliderOfStart below turns it back into 500.
    EXPECT_EQ(6000, WaveEdit::StartOfSlider(500, 1000, 11000));
    EXPECT_EQ(500, WaveEdit::SliderOfStart(6000, 1000, 11000));
}

TEST(WaveEditTest, AlternateStartLiesBetweenStartAndLoopStart)
{
    // Slider at 0 gives the region's beginning, raised to the start; at 1000 the loop start.
    EXPECT_EQ(2000, WaveEdit::AltStartOfSlider(0, 1000, 2000, 9000));
    EXPECT_EQ(9000, WaveEdit::AltStartOfSlider(1000, 1000, 2000, 9000));
    // The slider spans the region's beginning to the loop start, not the start to the loop start:
    // 1000 + half of 8000 is 5000. Measured from the start at 2000 it would be 5500.
    EXPECT_EQ(5000, WaveEdit::AltStartOfSlider(500, 1000, 2000, 9000));
    // 9500 is held at the loop start; the step below reaches 1500 and is held at the start.
    EXPECT_EQ(9000, WaveEdit::StepAltStart(8500, 1000, 2000, 9000));
    EXPECT_EQ(2000, WaveEdit::StepAltStart(2500, -1000, 2000, 9000));
    const struct
    {
        double altStart, start, loopStart, end, held;
    } cases[] = {
        {5000, 2000, 9000, 20000, 5000},  // inside
        {12000, 2000, 9000, 20000, 9000}, // beyond the loop start
        {1000, 2000, 9000, 20000, 2000},  // before the start
        {30000, 2000, -1, 20000, 20000},  // no loop start inside the stroke: the region's end
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.held, WaveEdit::HoldAltStart(c.altStart, c.start, c.loopStart, c.end)) << c.altStart;
}

// The second argument is a draw in hundredths, scaled by the third: 10000 x (1 - 0.50 x 0.5) =
// 7500 and 10000 x (1 + 0.49 x 0.5) = 12450. These are the factors 0.75 and 1.245 that the loop
// batch test uses as bounds. A scale of 0 makes the draw irrelevant.
TEST(WaveEditTest, VariedLengthsSpanTheirRange)
{
    EXPECT_EQ(7500, WaveEdit::VariedLength(10000, -50, 0.5));
    EXPECT_EQ(12450, WaveEdit::VariedLength(10000, 49, 0.5));
    EXPECT_EQ(10000, WaveEdit::VariedLength(10000, 37, 0.0));
}

// A long loop that does not fit keeps its length if it can and ends one sample before the stroke's
// end: 20000 - 5000 - 1 = 14999. If the stroke is shorter than the loop, the loop starts at 1 and
// is cut to the end less 2, so 4000 gives 3998. For a stroke of length 1 that would be negative,
// and the length is held at 0.
TEST(WaveEditTest, LoopsThatDoNotFitAreMovedNeverBeforeTheStroke)
{
    const struct
    {
        const char* name;
        int start, length, end;
        int newStart, newLength;
        bool moved;
    } longCases[] = {
        {"fits", 10000, 5000, 20000, 10000, 5000, false},
        {"ends just before the end", 18000, 5000, 20000, 14999, 5000, true},
        {"shorter than the loop", 1000, 5000, 4000, 1, 3998, true},
        {"of length 1", 0, 5000, 1, 1, 0, true},
    };
    for (const auto& c : longCases)
    {
        const WaveEdit::SPlacement p = WaveEdit::PlaceLongLoop(c.start, c.length, c.end);
        EXPECT_EQ(c.newStart, p.start) << c.name;
        EXPECT_EQ(c.newLength, p.length) << c.name;
        EXPECT_EQ(c.moved, p.isMoved) << c.name;
    }
    WaveEdit::SPlacement p = WaveEdit::PlaceShortLoop(1000, 300.5, 20000);
    EXPECT_EQ(1000, p.start);
    EXPECT_FALSE(p.isMoved);
    // The span may be fractional: 20000 - 300.5 = 19699.5 is truncated to 19699, so the span still
    // ends inside the stroke.
    p = WaveEdit::PlaceShortLoop(19900, 300.5, 20000);
    EXPECT_EQ(19699, p.start);
    EXPECT_TRUE(p.isMoved);
    // A stroke shorter than the span: the loop starts at its first sample, not before it.
    p = WaveEdit::PlaceShortLoop(100, 300.5, 200);
    EXPECT_EQ(0, p.start);
    EXPECT_TRUE(p.isMoved);
}

TEST(WaveEditTest, ProgressCountsEveryStrokeToOneHundred)
{
    EXPECT_EQ(100, WaveEdit::Percent(3, 3));
    EXPECT_EQ(33, WaveEdit::Percent(1, 3));
    // With no strokes the work counts as complete, and nothing is divided by zero.
    EXPECT_EQ(100, WaveEdit::Percent(0, 0));
}

TEST(WaveEditTest, TuningFromNothingIsSkipped)
{
    double cents = 99;
    // A short loop of exactly one period of the key plays in tune.
    ASSERT_TRUE(WaveEdit::ShortLoopDetune(440.0, 100, 44000, cents));
    EXPECT_NEAR(0.0, cents, 1e-9);
    // At 44000 Hz one period of 440 Hz is 100 samples. A loop of 200 is twice that, which is one
    // octave or +1200 cents, so longer loops give positive values.
    ASSERT_TRUE(WaveEdit::ShortLoopDetune(440.0, 200, 44000, cents));
    EXPECT_NEAR(1200.0, cents, 1e-9);
    // Reset after the successful calls, so that the check after the three refusals can tell that
    // none of them wrote a result.
    cents = 99;
    EXPECT_FALSE(WaveEdit::ShortLoopDetune(440.0, 0, 44000, cents));
    EXPECT_FALSE(WaveEdit::ShortLoopDetune(0.0, 100, 44000, cents));
    EXPECT_FALSE(WaveEdit::ShortLoopDetune(440.0, 100, 0, cents));
    EXPECT_EQ(99, cents);
    ASSERT_TRUE(WaveEdit::LengthAdjustCents(1000, 10, cents));
    // 1010 samples against 1000 is about 17.2 cents; LengthAdjustOf then recovers the 10 samples.
    EXPECT_NEAR(1200.0 * std::log2(1.01), cents, 1e-9);
    EXPECT_NEAR(10.0, WaveEdit::LengthAdjustOf(1000, cents), 1e-9);
    EXPECT_FALSE(WaveEdit::LengthAdjustCents(0, 1, cents));
    // 5 - 5 leaves a length of 0, which has no logarithm, so it is refused like an original length
    // of 0.
    EXPECT_FALSE(WaveEdit::LengthAdjustCents(5, -5, cents));
    int note = -1;
    EXPECT_FALSE(WaveEdit::NoteOfFrequency(0.0, note));
    EXPECT_EQ(-1, note);
}

TEST(WaveEditTest, MappingCheckAllowsAboutHalfASemitone)
{
    // Key 69 is 440 Hz. 452 Hz lies about 47 cents above it and passes, 455 Hz about 58 cents and
    // does not. A frequency of 0, where no pitch is known, counts as a mismatch.
    EXPECT_FALSE(WaveEdit::IsMismatch(452.0, 69));
    EXPECT_TRUE(WaveEdit::IsMismatch(455.0, 69));
    EXPECT_TRUE(WaveEdit::IsMismatch(0.0, 69));
    int note = 0;
    ASSERT_TRUE(WaveEdit::NoteOfFrequency(455.0, note));
    // 455 Hz is about 69.58 on the note scale, so the nearest note is 70.
    EXPECT_EQ(70, note);
    EXPECT_EQ(3, WaveEdit::RoundHalfAway(2.5));
    // Adding a half and rounding down would give -2 here; halves go away from zero on both sides.
    EXPECT_EQ(-3, WaveEdit::RoundHalfAway(-2.5));
}

TEST(WaveEditTest, LoopReportListsBothKinds)
{
    EXPECT_TRUE(WaveEdit::LoopReport({}, {}).empty());
    // Repeated names are listed as often as they come, since several strokes may share a key.
    EXPECT_EQ("Could not apply settings for note(s):\n\nC4, C4\n\nMoved loops (and altered lengths)...",
              WaveEdit::LoopReport({"C4", "C4"}, {}));
    EXPECT_EQ("Could not apply settings for note(s):\n\nA3\n\nMoved loops (and altered lengths)...\n\n"
              "Could not determine cycle time for note(s):\n\nD4\n\nReverted to nominal loop lengths...",
              WaveEdit::LoopReport({"A3"}, {"D4"}));
}
} // namespace

TEST(WaveEditTest, RefusedTypedTimesSayWhyWithTheRangeAndTheUnit)
{
    // A loop start of a two-second sample at 44,100 Hz.
    const WaveEdit::STimeField field{"Loop Start", 88200, "the end of the sample"};
    struct SCase
    {
        const char* typed;
        bool isTaken;
        int samples;
        const char* why;
    };
    // The hint about milliseconds appears for a bare number that would fit if read that way: 500
    // ms lies inside two seconds, but 99999999999 ms does not. "5000ms" already names its unit and
    // gets no hint.
    const SCase cases[] = {
        {"0.5", true, 22050, ""},
        {"500ms", true, 22050, ""},
        {"500", false, 0, "Loop Start: 500 s lies past the end of the sample (2.00 s); type 500ms for milliseconds"},
        {"5000ms", false, 0, "Loop Start: 5000 ms lies past the end of the sample (2.00 s)"},
        {"abc", false, 0, "Loop Start: \"abc\" is not a time; type seconds (1.5) or milliseconds (250ms)"},
        {"nan", false, 0, "Loop Start: \"nan\" is not a time; type seconds (1.5) or milliseconds (250ms)"},
        {"1e300", false, 0, "Loop Start: \"1e300\" is not a time; type seconds (1.5) or milliseconds (250ms)"},
        {"1,2", false, 0, "Loop Start: \"1,2\" is not a time; type seconds (1.5) or milliseconds (250ms)"},
        {"-5", false, 0, "Loop Start: -5 s lies below 0"},
        {"99999999999", false, 0, "Loop Start: 99999999999 s lies past the end of the sample (2.00 s)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.typed);
        int samples = -1;
        wxString why;
        EXPECT_EQ(c.isTaken, WaveEdit::ReadTypedTime(field, c.typed, 44100, samples, why));
        if (c.isTaken)
        {
            EXPECT_EQ(c.samples, samples);
        }
        // Checked for accepted rows as well, where the reason must stay empty.
        EXPECT_EQ(c.why, why);
    }
    // A field that takes negative values still keeps its upper limit.
    const WaveEdit::STimeField stop{"Stop", 88200, "the length of the sample", true};
    int samples = 0;
    wxString why;
    EXPECT_TRUE(WaveEdit::ReadTypedTime(stop, "-0.5", 44100, samples, why));
    EXPECT_EQ(-22050, samples);
}

TEST(WaveEditTest, RefusedTypedNumbersSayWhyWithTheRangeAndTheUnit)
{
    // The last initializer asks for whole numbers, so "2.5" is refused as text even though it lies
    // within 0 to 10. The other field omits it and takes fractions.
    const WaveEdit::SNumberField cycles{"Cycles", 0, WaveEdit::MaxShortLoopCycles, "cycles", true};
    const WaveEdit::SNumberField adjust{"Length Adjust", -WaveEdit::MaxLengthAdjust, WaveEdit::MaxLengthAdjust,
                                        "samples"};
    struct SCase
    {
        // The rows refer to the two fields above rather than copying them, so those must outlive
        // the table.
        const WaveEdit::SNumberField& field;
        const char* typed;
        bool isTaken;
        double value;
        const char* why;
    };
    const SCase cases[] = {
        {cycles, "3", true, 3, ""},
        {cycles, " 10 ", true, 10, ""},
        {cycles, "11", false, 0, "Cycles: 11 lies outside 0 to 10 cycles"},
        {cycles, "-1", false, 0, "Cycles: -1 lies outside 0 to 10 cycles"},
        {cycles, "2.5", false, 0, "Cycles: \"2.5\" is not a whole number of cycles"},
        {cycles, "abc", false, 0, "Cycles: \"abc\" is not a whole number of cycles"},
        {adjust, "-2.5", true, -2.5, ""},
        {adjust, "10.5", false, 0, "Length Adjust: 10.5 lies outside -10 to 10 samples"},
        {adjust, "nan", false, 0, "Length Adjust: \"nan\" is not a number of samples"},
        {adjust, "1,5", false, 0, "Length Adjust: \"1,5\" is not a number of samples"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.typed);
        // Lies outside both fields' ranges, so an accepted row whose value was not written would
        // fail.
        double value = -99;
        wxString why;
        EXPECT_EQ(c.isTaken, WaveEdit::ReadTypedNumber(c.field, c.typed, value, why));
        if (c.isTaken)
        {
            EXPECT_EQ(c.value, value);
        }
        EXPECT_EQ(c.why, why);
    }
}
