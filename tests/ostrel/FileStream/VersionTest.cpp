/*
 * Checks, from tables of cases, how a version number maps to its major version and how BCD digits
 * are decoded.
 */
#include "FileStream/Version.h"

#include <gtest/gtest.h>

using namespace Ostrel::FileStream;

TEST(VersionToMajor, KnownAndUnknownVersions)
{
    struct SCase
    {
        int32_t version;
        bool found;
        uint32_t major;
    };
    const SCase cases[] = {
        {440, true, 4}, {450, true, 5}, {445, false, 65535}, {0, false, 65535}, {-440, false, 65535}};
    for (const auto& c : cases)
    {
        // Preset to a value no case expects, which proves that a failed lookup also writes its
        // 65535.
        uint32_t major = 123;
        EXPECT_EQ(c.found, VersionToMajor(c.version, major)) << c.version;
        EXPECT_EQ(c.major, major) << c.version;
    }
}

TEST(DecodeBCD3, ThreeLowNibbles)
{
    struct SCase
    {
        uint32_t value;
        uint32_t expected;
    };
    // Nibbles above 9 are not refused: 0x042F is 400 + 20 + 15.
    const SCase cases[] = {{0x0440, 440}, {0x0450, 450}, {0x042F, 435}, {0x1440, 440}, {0, 0}, {0xFFFFF999, 999}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, DecodeBCD3(c.value)) << std::hex << c.value;
}
