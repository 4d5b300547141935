// The program's own settings read from a configuration file without a window: what a damaged or
// hand-edited file holds gives a value in its range or none.
#include "App/Settings/AppSettings.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/sstream.h>

#include <memory>

namespace
{
std::unique_ptr<wxFileConfig> Config(const char* text)
{
    // The text is parsed inside the wxFileConfig constructor, so the local stream may go away when
    // the function returns. No file on disk is read for the settings themselves.
    wxStringInputStream in(text);
    return std::make_unique<wxFileConfig>(in);
}
} // namespace

TEST(AppSettings, TheOutputLevelIsANumberAFloatHolds)
{
    const struct
    {
        const char* settings;
        bool isRead;
        // In the rows that are not read this is the value the caller started with: a refused text
        // must leave the caller's level alone.
        float level;
    } cases[] = {
        {"AudioLevel=0.8\n", true, 0.8f},     {"AudioLevel=1e-3\n", true, 0.001f}, {"", false, 0.25f},
        {"AudioLevel=0,8\n", false, 0.25f},   {"AudioLevel=nan\n", false, 0.25f},  {"AudioLevel=inf\n", false, 0.25f},
        {"AudioLevel=1e300\n", false, 0.25f}, {"AudioLevel=0.8x\n", false, 0.25f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.settings);
        // Set afresh for each row, so a level read by an earlier row cannot pass for one that was
        // kept.
        float level = 0.25f;
        EXPECT_EQ(c.isRead, AppSettings::ReadAudioLevel(Config(c.settings).get(), level));
        EXPECT_FLOAT_EQ(c.level, level);
    }
    float level = 0.25f;
    EXPECT_FALSE(AppSettings::ReadAudioLevel(nullptr, level));
    // The text is written with a decimal point, the form the first row reads back; the row with a
    // comma is refused.
    EXPECT_EQ("0.8", AppSettings::FormatAudioLevel(0.8));
}

TEST(AppSettings, TheFeatureMaskIsAWholeNumberOfTheIntRange)
{
    const struct
    {
        const char* settings;
        // 2147483647 is the largest int and is kept. A negative number, one past the int range, a
        // word and a missing key give 0.
        int mask;
    } cases[] = {
        {"FeatureMask=62\n", 62}, {"", 0},
        {"FeatureMask=-1\n", 0},  {"FeatureMask=4294967296\n", 0},
        {"FeatureMask=abc\n", 0}, {"FeatureMask=2147483647\n", 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.mask, AppSettings::ReadFeatureMask(Config(c.settings).get())) << c.settings;
    EXPECT_EQ(0, AppSettings::ReadFeatureMask(nullptr));
}

TEST(AppSettings, TheWindowStaysOnTheScreenWhateverTheFileSays)
{
    const AppSettings::SScreen screen{1600, 1200};
    const struct
    {
        const char* settings;
        // The limits follow from the 1600 x 1200 screen: position 5000 becomes 1600 - 50 = 1550
        // across and 1200 - 50 = 1150 down, and a huge negative one becomes 0. Sizes 50 and -20
        // rise to the minimum 100 and 50, a huge width falls to 1600, and "abc" gives the default
        // height 600.
        int x, y, width, height;
    } cases[] = {
        {"", 0, 0, 1000, 600},
        {"WindowPosX=5000\nWindowPosY=5000\n", 1550, 1150, 1000, 600},
        {"WindowPosX=99999999999999\nWindowPosY=-99999999999999\n", 1550, 0, 1000, 600},
        {"WindowSizeX=50\nWindowSizeY=-20\n", 0, 0, 100, 50},
        {"WindowSizeX=99999999999999\nWindowSizeY=abc\n", 0, 0, 1600, 600},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.settings);
        const auto config = Config(c.settings);
        // No row expects -1, so an output that a reader leaves unwritten fails the test.
        int x = -1, y = -1, width = -1, height = -1;
        AppSettings::ReadWindowPosition(config.get(), screen, x, y);
        AppSettings::ReadWindowSize(config.get(), screen, width, height);
        EXPECT_EQ(c.x, x);
        EXPECT_EQ(c.y, y);
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
    }
    // Without the screen's size nothing is clamped to it.
    int width = 0, height = 0;
    AppSettings::ReadWindowSize(Config("WindowSizeX=5000\n").get(), AppSettings::SScreen{}, width, height);
    EXPECT_EQ(5000, width);
    EXPECT_EQ(600, height);
}
