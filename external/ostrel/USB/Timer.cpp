/*
 * Wraps wxTimer as an ITimer that runs a callback when it expires.
 */
#include "USB/Timer.h"

#include <wx/timer.h>

namespace Ostrel::USB
{
namespace
{
class CToolkitTimer : public ITimer, private wxTimer
{
  public:
    explicit CToolkitTimer(std::function<void()> onExpiry) : m_onExpiry(std::move(onExpiry)) {}
    void Start(int milliseconds) override { wxTimer::Start(milliseconds, wxTIMER_ONE_SHOT); }
    void Stop() override { wxTimer::Stop(); }
    bool IsRunning() const override { return wxTimer::IsRunning(); }

  private:
    // wxTimer calls this at expiry; overriding it runs the callback instead of sending a timer
    // event. onExpiry must not be empty, or the call throws.
    void Notify() override { m_onExpiry(); }
    std::function<void()> m_onExpiry;
};
} // namespace

std::unique_ptr<ITimer> MakeToolkitTimer(std::function<void()> onExpiry)
{
    return std::make_unique<CToolkitTimer>(std::move(onExpiry));
}
} // namespace Ostrel::USB
