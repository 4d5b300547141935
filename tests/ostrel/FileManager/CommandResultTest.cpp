/*
 * Pins the lookups that turn result codes into a text and a short name, and command codes into a
 * name, including the fallback for codes without an entry; the tests call the functions directly
 * and share no state.
 */
#include "FileManager/CommandResult.h"
#include "FileManager/CommandCodes.h"

#include <gtest/gtest.h>

#include <set>

using namespace Ostrel::FileManager;

TEST(CommandResult, EveryCodeHasNameAndText)
{
    std::set<std::string> names;
    for (int code = 0; code < ResultCount; ++code)
    {
        SCOPED_TRACE(code);
        EXPECT_NE("Unknown error", GetCommandResultText(code));
        // STRNE compares the characters; the name is a C string, so NE would compare addresses.
        EXPECT_STRNE("Unknown", GetCommandResultName(code));
        EXPECT_TRUE(names.insert(GetCommandResultName(code)).second) << "names are unique";
    }
}

TEST(CommandResult, TextsOfTheTable)
{
    EXPECT_EQ("Success", GetCommandResultText(0));
    EXPECT_EQ("Synth is not ready", GetCommandResultText(ResultNotReady));
    EXPECT_EQ("Synth is up to date", GetCommandResultText(2));
    EXPECT_EQ("File operations over several partitions not permitted", GetCommandResultText(12));
    EXPECT_EQ("Operation is not allowed", GetCommandResultText(18));
}

TEST(CommandResult, UnknownCodesGiveUnknownError)
{
    // 19 has to fall back while each code below ResultCount needs its own text, so ResultCount can
    // be 19 at most.
    for (int code : {19, -1, 1000})
    {
        SCOPED_TRACE(code);
        EXPECT_EQ("Unknown error", GetCommandResultText(code));
        EXPECT_STREQ("Unknown", GetCommandResultName(code));
    }
}

TEST(CommandCodes, NamesInTexts)
{
    // The gaps 10, 11 and 19 are listed too, so that a code slipped into the table shows up here.
    const struct
    {
        int code;
        const char* name;
    } cases[] = {
        {0, "Begin"},
        {1, "End"},
        {2, "Download"},
        {3, "Upload"},
        {4, "Delete"},
        {5, "Swap"},
        {6, "Move"},
        {7, "Rename"},
        {8, "Clean"},
        {9, "Format"},
        {10, "Unknown command"},
        {11, "Unknown command"},
        {12, "Get dependency"},
        {13, "Set dependency"},
        {14, "Select"},
        {15, "Get Selected"},
        {16, "Set category"},
        {17, "Copy"},
        {18, "Convert"},
        {19, "Unknown command"},
        {-1, "Unknown command"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.name, GetCommandName(c.code));
    }
}
