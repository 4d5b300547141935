// Waiting on a child process started by a test.
#pragma once

#include <chrono>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>

namespace velloria_test
{
// Waits up to `timeout` for the child; returns its wait status, or -1 when it is still running.
inline int WaitFor(pid_t pid, std::chrono::milliseconds timeout)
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
} // namespace velloria_test
