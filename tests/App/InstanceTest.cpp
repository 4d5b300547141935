// One instance per user: a second start under the same login is refused with a message.
#include "App/AppTestSupport.h"
#include "App/Quorvex.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using velloria_test::WaitFor;

TEST(SingleInstance, SecondStartIsRefusedWhileTheFirstRuns)
{
    const wxString lockFile = wxGetHomeDir() + "/Velloria-" + wxGetUserId();
    char program[] = VELLORIA_EXECUTABLE;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, program, nullptr, nullptr, argv, environ));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!wxFileName::FileExists(lockFile) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(wxFileName::FileExists(lockFile));

    {
        CDialogScript script;
        script.Message(wxID_OK);
        EXPECT_FALSE(StartApp());
        EXPECT_TRUE(script.IsDone());
        ASSERT_EQ(1u, script.Shown().size());
        EXPECT_EQ("Velloria is already running.", script.Shown()[0].message);
        EXPECT_EQ("Velloria", script.Shown()[0].caption);
        EXPECT_EQ(nullptr, wxGetApp().GetMainFrame());
    }

    kill(pid, SIGTERM);
    const int status = WaitFor(pid, std::chrono::seconds(20));
    if (status == -1)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "the first instance did not quit";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Once the first instance has ended, the program starts.
    ASSERT_TRUE(StartApp());
    QuitApp();
}
