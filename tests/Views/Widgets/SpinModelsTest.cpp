// The arithmetic of the spin controls: what each kind shows, accepts and steps to.
#include "Views/Widgets/SpinModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The flag of SetUnits says whether a blank goes between number and units. Changing the units
// leaves the value alone, so "25 %" becomes "25cent".
TEST(IntSpinModel, FormatsWithAndWithoutABlankBeforeTheUnits)
{
    CIntSpinModel model;
    EXPECT_EQ("1", model.Format()) << "a new control shows 1 without units";
    model.SetMin(0);
    model.SetMax(99);
    model.SetUnits("%", true);
    ASSERT_TRUE(model.SetValue(25));
    EXPECT_EQ("25 %", model.Format());
    model.SetUnits("cent", false);
    EXPECT_EQ("25cent", model.Format());
}

// The units may stand before or after the number or be left out; the rest must be one whole
// decimal number. "100" and "-1" read well but lie outside 0 to 99. A refused entry keeps the 25
// set before.
TEST(IntSpinModel, TypedTextTakesOnlyWholeNumbersWithinTheLimits)
{
    struct SCase
    {
        const char* text;
        bool isTaken;
        int value;
    };
    const SCase cases[] = {
        {"12 %", true, 12}, {"12%", true, 12},  {" 12", true, 12},  {"%12", true, 12},  {"12x", false, 25},
        {"", false, 25},    {"nan", false, 25}, {"1.5", false, 25}, {"100", false, 25}, {"-1", false, 25},
        {"0", true, 0},     {"99 %", true, 99}, {"0x1", false, 25}, {"% %", false, 25},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        CIntSpinModel model;
        model.SetMin(0);
        model.SetMax(99);
        model.SetUnits("%", true);
        model.SetValue(25);
        EXPECT_EQ(c.isTaken, model.Enter(c.text));
        EXPECT_EQ(c.value, model.GetValue());
    }
}

// A step is taken whole or not at all. A new model has the limits -100 and 100, so 99 + 2 stays at
// 99 instead of stopping at 100, while 98 + 2 lands on the limit and counts.
TEST(IntSpinModel, AStepThatWouldPassALimitIsRefused)
{
    struct SCase
    {
        int value;
        int step;
        bool isUp;
        bool isTaken;
        int result;
    };
    const SCase cases[] = {
        {100, 1, true, false, 100},    {99, 2, true, false, 99},    {98, 2, true, true, 100},
        {-100, 1, false, false, -100}, {-99, 2, false, false, -99}, {0, 5, false, true, -5},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.value << (c.isUp ? " up " : " down ") << c.step);
        CIntSpinModel model;
        model.SetStep(c.step);
        ASSERT_TRUE(model.SetValue(c.value));
        EXPECT_EQ(c.isTaken, c.isUp ? model.StepUp() : model.StepDown());
        EXPECT_EQ(c.result, model.GetValue());
    }
}

TEST(IntSpinModel, StepsNearTheEndOfTheIntRangeDoNotWrap)
{
    CIntSpinModel model;
    model.SetMax(std::numeric_limits<int>::max());
    model.SetStep(10);
    // From here a step of 10 has no int result. Signed overflow is undefined, and a sum wrapped to
    // a negative number would seem to be below the maximum, so the limit check must not depend on
    // it.
    ASSERT_TRUE(model.SetValue(std::numeric_limits<int>::max() - 3));
    EXPECT_FALSE(model.StepUp());
    EXPECT_EQ(std::numeric_limits<int>::max() - 3, model.GetValue());
}

// SetValue refuses 70, while ShowValue holds it and leaves the judgement to IsOutOfRange. The
// limits belong to the range, so 50 is not marked.
TEST(IntSpinModel, ADocumentValueOutsideTheLimitsIsShownAndMarked)
{
    CIntSpinModel model;
    model.SetMin(-50);
    model.SetMax(50);
    model.SetUnits("cent", true);
    EXPECT_FALSE(model.SetValue(70));
    model.ShowValue(70);
    EXPECT_EQ("70 cent", model.Format());
    EXPECT_TRUE(model.IsOutOfRange());
    model.ShowValue(50);
    EXPECT_FALSE(model.IsOutOfRange());
}

// Where the integer model refuses, this one clamps to -9 to 9 and reports success, even for
// infinity. Rounding is left to the text: 8.96 shows as "9.0 dB" but is held as 8.96.
TEST(GainSpinModel, FormatsOneDecimalAndClampsWhatIsSet)
{
    struct SCase
    {
        double dB;
        double value;
        const char* text;
    };
    const SCase cases[] = {
        {0, 0, "0.0 dB"},     {-3.5, -3.5, "-3.5 dB"}, {12, 9, "9.0 dB"},
        {-40, -9, "-9.0 dB"}, {8.96, 8.96, "9.0 dB"},  {std::numeric_limits<double>::infinity(), 9, "9.0 dB"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.dB);
        CGainSpinModel model;
        EXPECT_TRUE(model.SetValue(c.dB));
        EXPECT_EQ(c.value, model.GetValue());
        EXPECT_EQ(c.text, model.Format());
    }
}

// A finite number beyond the limits is clamped and counts as taken, but "inf" is refused although
// SetValue would clamp it. Case matters in the units, so "3 db" fails. No accepted row gives 1.5,
// so an entry without effect would show.
TEST(GainSpinModel, TypedTextIsClampedAndNonNumbersKeepTheValue)
{
    struct SCase
    {
        const char* text;
        bool isTaken;
        double value;
    };
    const SCase cases[] = {
        {"12", true, 9},     {"-3.5 dB", true, -3.5}, {"-3.5dB", true, -3.5},  {" 2 ", true, 2},
        {"nan", false, 1.5}, {"inf", false, 1.5},     {"-inf dB", false, 1.5}, {"0x1p1", false, 1.5},
        {"", false, 1.5},    {"dB", false, 1.5},      {"1,5", false, 1.5},     {"3 db", false, 1.5},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        CGainSpinModel model;
        model.SetValue(1.5);
        EXPECT_EQ(c.isTaken, model.Enter(c.text));
        EXPECT_EQ(c.value, model.GetValue());
        EXPECT_FALSE(std::isnan(model.GetGain()));
    }
}

TEST(GainSpinModel, NinetyPressesFromZeroEndAtExactlyNine)
{
    CGainSpinModel model;
    for (int i = 0; i < 89; ++i)
        model.StepUp();
    // The step is 0.1 in single precision, about 0.1000000015, so 89 steps give slightly more than
    // 8.9. The ninetieth would pass 9 for the same reason and is clamped to exactly 9.
    EXPECT_EQ(8.900000132620335, model.GetValue());
    model.StepUp();
    EXPECT_EQ(9.0, model.GetValue());
    model.StepUp();
    EXPECT_EQ(9.0, model.GetValue());
    EXPECT_EQ("9.0 dB", model.Format());
}

TEST(GainSpinModel, GainsAreLinearFactors)
{
    CGainSpinModel model;
    ASSERT_TRUE(model.ShowGain(1.0));
    EXPECT_EQ("0.0 dB", model.Format());
    EXPECT_EQ(1.0, model.GetGain());
    // 20 * log10(0.5) is about -6.0206. The text is rounded but the held value is not; from -6.0
    // the gain would come back as about 0.501.
    ASSERT_TRUE(model.ShowGain(0.5));
    EXPECT_EQ("-6.0 dB", model.Format());
    EXPECT_NEAR(0.5, model.GetGain(), 1e-12);
}

// ShowGain does not clamp, so a gain without a finite dB value has to be refused: the logarithm of
// 0 is minus infinity and that of -1 is NaN. The value set before must survive each attempt.
TEST(GainSpinModel, NoNaNIsEverHeld)
{
    CGainSpinModel model;
    model.SetValue(-2);
    for (double bad : {std::nan(""), -1.0, 0.0, std::numeric_limits<double>::infinity()})
    {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(model.ShowGain(bad));
        EXPECT_EQ(-2, model.GetValue());
    }
    EXPECT_FALSE(model.SetValue(std::nan("")));
    EXPECT_EQ(-2, model.GetValue());
}

TEST(GainSpinModel, ADocumentGainOutsideTheLimitsIsShownAndMarked)
{
    CGainSpinModel model;
    ASSERT_TRUE(model.ShowGain(std::pow(10.0, 12.0 / 20)));
    EXPECT_EQ("12.0 dB", model.Format());
    EXPECT_TRUE(model.IsOutOfRange());
    // A press from there comes back inside.
    model.StepDown();
    // 12 - 0.1 is 11.9, still too high, so the step is clamped to 9.
    EXPECT_EQ(9.0, model.GetValue());
    EXPECT_FALSE(model.IsOutOfRange());
}

// Keys 17 to 108 can be held, both ends included. The direction is judged against the note held
// before, 36 in a new model.
TEST(NoteSpinModel, SetNoteTellsTheDirectionAndRefusesKeysOffTheEditor)
{
    struct SCase
    {
        int note;
        CNoteSpinModel::EChange change;
        int held;
    };
    const SCase cases[] = {
        {40, CNoteSpinModel::Up, 40},      {36, CNoteSpinModel::Unchanged, 36}, {17, CNoteSpinModel::Down, 17},
        {108, CNoteSpinModel::Up, 108},    {16, CNoteSpinModel::Refused, 36},   {109, CNoteSpinModel::Refused, 36},
        {-1, CNoteSpinModel::Refused, 36},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.note);
        CNoteSpinModel model;
        EXPECT_EQ(36, model.GetNote());
        EXPECT_EQ(c.change, model.SetNote(c.note));
        EXPECT_EQ(c.held, model.GetNote());
    }
}

// This judges the form, not whether the note exists, so "X4" is complete. A small b counts as an
// accidental even in first place, so "b3" needs a third character while "c4" does not.
TEST(NoteSpinModel, NamesAreCompleteAtTwoCharactersOrThreeWithAnAccidental)
{
    struct SCase
    {
        const char* text;
        bool isComplete;
    };
    const SCase cases[] = {
        {"D", false},  {"D#", false}, {"D#4", true},  {"A3", true}, {"c4", true},    {"Bb2", true},
        {"b3", false}, {"X4", true},  {"A10", false}, {"", false},  {"C#45", false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.isComplete, CNoteSpinModel::IsCompleteName(c.text));
    }
}

TEST(NoteSpinModel, AKeyOutsideTheInstrumentIsShownMarked)
{
    CNoteSpinModel model;
    model.SetMarkedRange(36, 96);
    ASSERT_EQ(CNoteSpinModel::Up, model.SetNote(105));
    EXPECT_EQ("A7", model.Format());
    EXPECT_TRUE(model.IsOutOfRange());
    model.SetNote(96);
    EXPECT_FALSE(model.IsOutOfRange());
}

// Positions are frames, shown in seconds: 66150 / 44100 is 1.5. One step is a twentieth of a
// second, 44100 * 0.05 = 2205 frames. Without a usable rate Format gives "n/a", Step returns its
// input and Parse fails.
TEST(TimeSpin, SecondsFormatParseAndStep)
{
    const double rate = 44100;
    EXPECT_EQ("1.50s", TimeSpin::Format(66150, rate));
    EXPECT_EQ("0.00s", TimeSpin::Format(0, rate));
    EXPECT_EQ("n/a", TimeSpin::Format(100, 0));
    EXPECT_EQ(2205, TimeSpin::Step(0, rate, +1));
    EXPECT_EQ(66150 - 2205, TimeSpin::Step(66150, rate, -1));
    EXPECT_EQ(100, TimeSpin::Step(100, -1, +1)) << "no rate, no move";

    struct SCase
    {
        const char* text;
        bool isTaken;
        int frames;
    };
    const SCase cases[] = {
        {"1.5s", true, 66150}, {" 1.5 s", true, 66150}, {"2", true, 88200},      {"0.00001", true, 0},
        {"nan", false, -7},    {"inf s", false, -7},    {"", false, -7},         {"s", false, -7},
        {"0x1p2", false, -7},  {"1e2", false, -7},      {"99999999", false, -7}, {"1,5", false, -7},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        // No accepted row gives -7, so it shows that a refused text leaves the result untouched.
        // "0.00001" is 0.44 of a frame and gives 0; "99999999" seconds would be more frames than
        // an int holds.
        int frames = -7;
        EXPECT_EQ(c.isTaken, TimeSpin::Parse(c.text, rate, frames));
        EXPECT_EQ(c.frames, frames);
    }
    int frames = -7;
    EXPECT_FALSE(TimeSpin::Parse("1", 0, frames));
}
