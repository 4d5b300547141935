/*
 * Pins the text that GetCategoryName gives for the numbers 0 to 31 and for numbers outside that
 * range.
 */
#include "Product/Categories.h"

#include <gtest/gtest.h>

using namespace Ostrel::Product;

TEST(Categories, StandardNames)
{
    const char* const names[] = {
        "Acoustic", "Bass",     "Wind",  "Drum",     "Fantasy", "FX",     "Lead",     "Organ",
        "Pad",      "Piano",    "Pluck", "String",   "Synth",   "Vocal",  "User",     "User 2",
        "User 3",   "None",     "B3",    "Farf",     "Vx",      "Grand",  "Upright",  "EPiano",
        "Wurl",     "Clav/Hps", "Pipe",  "Clavinet", "Harpsi",  "EGrand", "Arpeggio", "Pedal",
    };
    for (int number = 0; number < 32; ++number)
    {
        SCOPED_TRACE(number);
        EXPECT_EQ(names[number], GetCategoryName(number));
    }
}

TEST(Categories, NumbersOutsideTheTable)
{
    // The number -1 has a result of its own, an empty name, while 32, -2 and 1 << 30 give
    // "Undefined", so a plain range test would not do.
    EXPECT_EQ("", GetCategoryName(-1));
    EXPECT_EQ("Undefined", GetCategoryName(32));
    EXPECT_EQ("Undefined", GetCategoryName(-2));
    EXPECT_EQ("Undefined", GetCategoryName(1 << 30));
}
