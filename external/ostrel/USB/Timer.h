#pragma once

#include <functional>
#include <memory>

namespace Ostrel::USB
{
// A one-shot timer whose expiry runs a callback on the GUI thread. Starting a running timer
// starts it over. The program uses the toolkit's timer; tests drive one by hand.
class ITimer
{
  public:
    virtual ~ITimer() = default;
    virtual void Start(int milliseconds) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
};

using TimerMaker = std::function<std::unique_ptr<ITimer>(std::function<void()> onExpiry)>;

// The toolkit's one-shot timer.
std::unique_ptr<ITimer> MakeToolkitTimer(std::function<void()> onExpiry);
} // namespace Ostrel::USB
