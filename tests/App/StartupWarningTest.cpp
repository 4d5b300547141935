// The program's start lays its window out so that GTK has nothing to warn about: no control is ever
// given less than its minimum size, even for the first allocation before the window has its size,
// on a first run (no settings yet) and at the smallest window size. The window keeps the size it was
// given, its frame included.
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"

#include <gtest/gtest.h>

TEST(StartupWarnings, AFirstStartShowsTheMainWindowWithoutToolkitWarningsOrCriticals)
{
    RemoveConfigFile();
    const CToolkitWarnings warnings;
    ASSERT_TRUE(StartApp());
    Pump(300);
    EXPECT_EQ(wxSize(1000, 600), Frame()->GetSize());
    QuitApp();
    EXPECT_TRUE(warnings.Lines().empty()) << testing::PrintToString(warnings.Lines());
}

TEST(StartupWarnings, AStartAtTheSmallestSizeShowsTheMainWindowWithoutToolkitWarningsOrCriticals)
{
    RemoveConfigFile();
    ASSERT_TRUE(StartApp());
    const wxSize smallest = Frame()->GetMinSize();
    QuitApp();
    WriteConfigFile(wxString::Format("WindowSizeX=%d\nWindowSizeY=%d\n", smallest.x, smallest.y).ToStdString());
    const CToolkitWarnings warnings;
    ASSERT_TRUE(StartApp());
    Pump(300);
    EXPECT_EQ(smallest, Frame()->GetSize());
    QuitApp();
    EXPECT_TRUE(warnings.Lines().empty()) << testing::PrintToString(warnings.Lines());
}
