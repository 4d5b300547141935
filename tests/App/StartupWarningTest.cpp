// The program's start lays its window out so that GTK has nothing to warn about: no control is ever
// given less than its minimum size, even for the first allocation before the window has its size.
#include "App/AppTestSupport.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_warnings;

GLogWriterOutput RecordWarnings(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer)
{
    // Warnings: a control given less than its minimum size.
    if (level & G_LOG_LEVEL_WARNING)
        for (gsize i = 0; i < count; ++i)
            if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0)
                g_warnings.emplace_back(static_cast<const char*>(fields[i].value));
    return g_log_writer_default(level, fields, count, nullptr);
}
} // namespace

TEST(StartupWarnings, TheMainWindowComesUpWithoutToolkitWarnings)
{
    g_log_set_writer_func(RecordWarnings, nullptr, nullptr);
    ASSERT_TRUE(StartApp());
    Pump(300);
    QuitApp();
    EXPECT_TRUE(g_warnings.empty()) << testing::PrintToString(g_warnings);
}
