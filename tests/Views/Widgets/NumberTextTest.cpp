// Typed numbers: only plain finite decimal text is a number, whatever the locale.
#include "Views/Widgets/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace
{
struct SDecimalCase
{
    // Where isNumber is false, value is only a filler and is not compared.
    const char* text;
    bool isNumber;
    double value;
};

// Digits may be missing on one side of the point but not on both: \".5\" and \"7.\" pass, \".\"
// does not. Hexadecimal, exponents, nan and inf are refused although strtod would take them.
const SDecimalCase DecimalCases[] = {
    {"-3.5", true, -3.5}, {"12", true, 12},   {"+4.25", true, 4.25}, {".5", true, 0.5},       {"7.", true, 7},
    {"-0", true, 0},      {"", false, 0},     {"-", false, 0},       {".", false, 0},         {"nan", false, 0},
    {"NaN", false, 0},    {"-nan", false, 0}, {"inf", false, 0},     {"-infinity", false, 0}, {"0x1p3", false, 0},
    {"0x10", false, 0},   {"1e3", false, 0},  {"1,5", false, 0},     {"1.2.3", false, 0},     {"12x", false, 0},
    {" 1", false, 0},     {"--1", false, 0},  {"+-1", false, 0},     {"\xC2\xB2", false, 0},
};

struct SWholeCase
{
    const char* text;
    bool isNumber;
    int value;
};

// The two ends of a 32-bit int pass and one more is refused instead of wrapping. The lowest value
// is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
const SWholeCase WholeCases[] = {
    {"12", true, 12},
    {"-48", true, -48},
    {"+7", true, 7},
    {"0", true, 0},
    {"2147483647", true, 2147483647},
    {"-2147483648", true, -2147483647 - 1},
    {"2147483648", false, 0},
    {"", false, 0},
    {"-", false, 0},
    {"1.5", false, 0},
    {"0x10", false, 0},
    {"12x", false, 0},
    {"nan", false, 0},
    {"1e2", false, 0},
};
} // namespace

TEST(NumberText, OnlyFiniteDecimalTextIsANumber)
{
    for (const SDecimalCase& c : DecimalCases)
    {
        SCOPED_TRACE(c.text);
        // No case in the table has this value, so finding it afterwards proves the output was not
        // written.
        double value = -999;
        EXPECT_EQ(c.isNumber, NumberText::ParseDecimal(wxString::FromUTF8(c.text), value));
        if (c.isNumber)
            EXPECT_DOUBLE_EQ(c.value, value);
        else
            EXPECT_EQ(-999, value) << "a refused text leaves the output alone";
    }
}

TEST(NumberText, OnlyWholeNumbersThatFitAreWholeNumbers)
{
    for (const SWholeCase& c : WholeCases)
    {
        SCOPED_TRACE(c.text);
        int value = -999;
        EXPECT_EQ(c.isNumber, NumberText::ParseWholeNumber(c.text, value));
        EXPECT_EQ(c.isNumber ? c.value : -999, value);
    }
}

TEST(NumberText, HugeDecimalsAreRefusedNotInfinite)
{
    double value = 1;
    // 400 nines exceed the largest double, about 1.8e308.
    EXPECT_FALSE(NumberText::ParseDecimal(wxString('9', 400), value));
    EXPECT_EQ(1, value);
}

TEST(NumberText, FormatAndParseIgnoreTheLocale)
{
    // A locale with a decimal comma, where the machine has one; the C locale otherwise.
    const char* const old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the next setlocale call may overwrite the string that the pointer refers to.
    const std::string saved = old ? old : "C";
    // Returns null and changes nothing where the locale is not installed.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    double value = 0;
    EXPECT_TRUE(NumberText::ParseDecimal("2.5", value));
    EXPECT_EQ(2.5, value);
    EXPECT_EQ("-3.5", NumberText::FormatFixed(-3.5, 1));
    EXPECT_EQ("0.05", NumberText::FormatFixed(0.05, 2));
    // The locale applies to the whole process, so later tests would inherit it. The checks above
    // are EXPECT and not ASSERT so that a failure still reaches this line.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NumberText, BlanksAndUnitsAreRemoved)
{
    EXPECT_EQ("12%", NumberText::RemoveBlanks(" 1 2\t% "));
    // Both occurrences go, each with its leading blank.
    EXPECT_EQ("12", NumberText::RemoveAll("12 semi semi", " semi"));
    EXPECT_EQ("12x", NumberText::RemoveAll("12x", ""));
}
