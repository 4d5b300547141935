#pragma once

#include <chrono>

// The end of a test's wait for something that takes time (a reply, a window, a transfer): `ms` from
// now, several times longer in a build that runs the program slower (ThreadSanitizer), so that its
// checks fail on what the program does, not on how fast the build runs it. A wait that ends as soon
// as its condition holds costs nothing more when it passes. Waits that run for a fixed time on
// purpose do not use it.
class CWaitDeadline
{
  public:
#if defined(__SANITIZE_THREAD__)
    static constexpr int SlowBuildFactor = 5;
#else
    static constexpr int SlowBuildFactor = 1;
#endif

    explicit CWaitDeadline(int ms)
        : m_end(std::chrono::steady_clock::now() +
                std::chrono::milliseconds(static_cast<long long>(ms) * SlowBuildFactor))
    {
    }
    bool IsPast() const
    {
        return std::chrono::steady_clock::now() > m_end;
    }

  private:
    std::chrono::steady_clock::time_point m_end;
};
