// Starts the real program on the test's display, lets it come up, asks it to quit as the session
// would (SIGTERM), and expects a clean exit.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
// Waits up to `timeout` for the child; returns its wait status, or -1 when it is still running.
int WaitFor(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end)
    {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}
} // namespace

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
