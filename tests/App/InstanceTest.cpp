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
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

// Checks the single-instance lock from both sides. One test spawns the built program as a child
// process, waits for its lock file, then tries to start the program inside the test process and
// expects a refusal until the child has ended. The other starts the program under unsuitable
// runtime folder settings and expects the lock in the home folder. Both depend on XDG_RUNTIME_DIR
// and on the folder's mode.
extern char** environ;

using velloria_test::WaitFor;

TEST(SingleInstance, SecondStartIsRefusedWhileTheFirstRuns)
{
    // The lock lies in the user's runtime folder (the test's own), not in the home folder.
    wxString runtime;
    ASSERT_TRUE(wxGetEnv("XDG_RUNTIME_DIR", &runtime));
    // With a mode open to others, such as 0777, the lock would go to the home folder and the wait
    // below would time out.
    ASSERT_EQ(0, chmod(runtime.fn_str(), 0700));
    const wxString lockFile = runtime + "/Velloria-" + wxGetUserId();
    char program[] = VELLORIA_EXECUTABLE;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, program, nullptr, nullptr, argv, environ));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The lock file shows that the child holds the lock; starting earlier could let this process
    // win the race.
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
        // Reaps the killed child, so no zombie outlives the test.
        waitpid(pid, nullptr, 0);
        FAIL() << "the first instance did not quit";
    }
    // A child killed by the signal itself fails here: SIGTERM has to lead to an orderly exit with
    // code 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_FALSE(wxFileName::FileExists(wxGetHomeDir() + "/Velloria-" + wxGetUserId()));

    // Once the first instance has ended, the program starts.
    ASSERT_TRUE(StartApp());
    QuitApp();
}

TEST(SingleInstance, LockFallsBackToTheHomeFolderWithoutAPrivateRuntimeFolder)
{
    // Kept before the loop changes the variable; the checks and the final restore need the
    // original path.
    wxString runtime;
    ASSERT_TRUE(wxGetEnv("XDG_RUNTIME_DIR", &runtime));
    const wxString homeLock = wxGetHomeDir() + "/Velloria-" + wxGetUserId();
    struct SCase
    {
        const char* name;
        const char* value; // null: unset
        int mode;
    };
    const SCase cases[] = {
        {"unset", nullptr, 0700},
        {"relative", "run", 0700},
        {"open to others", "", 0777},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, chmod(runtime.fn_str(), c.mode));
        if (c.value)
            wxSetEnv("XDG_RUNTIME_DIR", *c.value ? wxString(c.value) : runtime);
        else
            wxUnsetEnv("XDG_RUNTIME_DIR");
        ASSERT_TRUE(StartApp());
        EXPECT_TRUE(wxFileName::FileExists(homeLock));
        EXPECT_FALSE(wxFileName::FileExists(runtime + "/Velloria-" + wxGetUserId()));
        QuitApp();
        EXPECT_FALSE(wxFileName::FileExists(homeLock)) << "the lock goes with the program";
    }
    // Mode and variable belong to the whole test process, so later tests would inherit the last
    // case's 0777.
    ASSERT_EQ(0, chmod(runtime.fn_str(), 0700));
    wxSetEnv("XDG_RUNTIME_DIR", runtime);
}
