/*
 * Checks the conversion between note names and key numbers, the life of the shared constants
 * object with its fixed and adjustable values, and the key comparisons. The name tests use tables
 * of single cases and then a round trip over the editor's range. The object test follows one
 * instance from creation through changes to destruction, so its steps depend on their order.
 */
#include "Model/AppConstants.h"

#include <gtest/gtest.h>

#include <cmath>

// A number is 12 * (octave + 1) plus the step above C: F0 is 12 + 5 = 17. A name without a digit
// counts as octave 0, and an unknown letter or an empty name gives -1.
TEST(NoteNames, NameToNumber)
{
    struct SCase
    {
        const char* name;
        int expected;
    };
    // Sharp and flat cancel ("C#b4"); the first letter of the table order found anywhere decides ("AG3": G
    // before A).
    const SCase cases[] = {
        {"C4", 60},  {"c4", 60}, {"F0", 17}, {"C8", 108}, {"Bb3", 58}, {"A#2", 46}, {"b3", 58},   {"B3", 59},
        {"D#4", 63}, {"", -1},   {"X5", -1}, {"C10", 12}, {"C-1", 24}, {"C", 12},   {"C#b4", 60}, {"AG3", 55},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, NoteNameToNumber(c.name)) << c.name;
}

TEST(NoteNames, NumberToName)
{
    struct SCase
    {
        int note;
        const char* expected;
    };
    // Black keys are always named with a sharp: 70 becomes A#4, although flats are accepted when
    // reading.
    const SCase cases[] = {{60, "C4"}, {63, "D#4"}, {17, "F0"}, {108, "C8"}, {0, "C-1"}, {61, "C#4"}, {70, "A#4"}};
    for (const auto& c : cases)
        EXPECT_EQ(wxString(c.expected), NoteNumberToName(c.note)) << c.note;
}

TEST(NoteNames, RoundTripOverEditorRange)
{
    // The trip does not hold for every number: 0 is written C-1, but C-1 reads as 24.
    for (int note = 17; note <= 108; ++note)
        EXPECT_EQ(note, NoteNameToNumber(NoteNumberToName(note))) << note;
}

TEST(AppConstants, ValuesAndLifecycle)
{
    // This needs a process in which no earlier test left an instance behind.
    EXPECT_EQ(nullptr, CAppConstants::Get());
    CAppConstants::Create();
    CAppConstants* constants = CAppConstants::Get();
    ASSERT_NE(nullptr, constants);
    EXPECT_EQ(17, constants->GetLowestNote());
    EXPECT_EQ(108, constants->GetHighestNote());
    EXPECT_EQ(36, constants->GetInstrumentLowestKey());
    EXPECT_EQ(96, constants->GetInstrumentHighestKey());
    EXPECT_EQ(2, constants->GetZoneTopNoteOffset());
    EXPECT_EQ(24, CAppConstants::GetMaxZoneSpan());
    EXPECT_DOUBLE_EQ(9.0, CAppConstants::GetMaxGain());
    EXPECT_DOUBLE_EQ(-9.0, CAppConstants::GetMinGain());
    // The factors follow from decibels as 10^(gain / 20): 9 gives 2.8184 and -9 gives 0.3548.
    EXPECT_NEAR(2.8184, CAppConstants::GetMaxGainFactor(), 1e-4);
    EXPECT_NEAR(0.3548, CAppConstants::GetMinGainFactor(), 1e-4);
    EXPECT_EQ(50, CAppConstants::GetMaxDetune());
    EXPECT_EQ(-50, CAppConstants::GetMinDetune());
    EXPECT_EQ(wxString("Velloria"), CAppConstants::GetProductName());
    EXPECT_EQ(wxString("v2.28_b136"), CAppConstants::GetVersionText());

    constants->SetInstrumentLowestKey(21);
    constants->SetInstrumentHighestKey(108);
    // Fetching the object again shows that the change reached the shared instance.
    EXPECT_EQ(21, CAppConstants::Get()->GetInstrumentLowestKey());
    EXPECT_EQ(108, CAppConstants::Get()->GetInstrumentHighestKey());
    CAppConstants::Destroy();
    EXPECT_EQ(nullptr, CAppConstants::Get());
}

TEST(AppConstants, KeyPredicatesAreStrict)
{
    EXPECT_TRUE(KeyLess(1, 2));
    EXPECT_FALSE(KeyLess(2, 2));
    EXPECT_TRUE(KeyGreater(3, 2));
    EXPECT_FALSE(KeyGreater(2, 2));
}
