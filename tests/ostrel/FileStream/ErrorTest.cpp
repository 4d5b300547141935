/*
 * Pins the text and the name returned for stream error codes 0 to 11, and the shared fallback for
 * codes outside that range.
 */
#include "FileStream/Error.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Ostrel::FileStream;

TEST(StreamErrors, EveryCodeHasItsTextAndName)
{
    const char* texts[] = {"Success",        "Error",        "Header error",      "Checksum error (File seems broken)",
                           "Argument error", "File error",   "Internal error",    "Tag error",
                           "Version error",  "Memory error", "Stream read error", "Stream EOF error"};
    std::set<std::string> names;
    for (int code = 0; code <= 11; ++code)
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(texts[code], GetErrorText(code));
        // insert reports false for a repeated name, so two codes sharing one name fail here.
        EXPECT_TRUE(names.insert(GetErrorName(code)).second);
        EXPECT_NE(std::string("ErrorUndefined"), GetErrorName(code));
    }
    EXPECT_EQ(3, ErrorChecksum);
    EXPECT_EQ(8, ErrorVersion);
}

TEST(StreamErrors, CodesOutsideTheTableAreUndefined)
{
    // 12 is the first code past the table, and -1 must not index before it.
    for (int code : {12, -1, 1000})
    {
        SCOPED_TRACE(code);
        EXPECT_EQ("Undefined error", GetErrorText(code));
        EXPECT_STREQ("ErrorUndefined", GetErrorName(code));
    }
}
