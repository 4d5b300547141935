// Starts the real program on the test's display, lets it come up, asks it to quit as the session
// would (SIGTERM), and expects a clean exit.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using velloria_test::WaitFor;

TEST(Program, StartsAndQuitsCleanly)
{
    char program[] = VELLORIA_EXECUTABLE;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, program, nullptr, nullptr, argv, environ));
    EXPECT_EQ(-1, WaitFor(pid, std::chrono::seconds(3))) << "the program ended on its own";
    kill(pid, SIGTERM);
    const int status = WaitFor(pid, std::chrono::seconds(20));
    if (status == -1)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "the program did not quit";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(0, WEXITSTATUS(status));
}
