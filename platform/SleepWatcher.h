#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Velloria::Platform
{
// Follows the system's sleep through logind's PrepareForSleep signal on the system bus, where
// there is one: onSleep(true) just before the system sleeps, onSleep(false) after it woke. The
// calls come on the watcher's own thread. Without a bus (or logind) it watches nothing.
class CSleepWatcher
{
  public:
    // busAddress: a D-Bus address to use instead of the system bus (tests run their own bus).
    explicit CSleepWatcher(std::function<void(bool isSleeping)> onSleep, const std::string& busAddress = {});
    ~CSleepWatcher();
    CSleepWatcher(const CSleepWatcher&) = delete;
    CSleepWatcher& operator=(const CSleepWatcher&) = delete;

    // True once the watcher listens for the signal.
    bool IsWatching() const;

  private:
    struct SState;
    std::unique_ptr<SState> m_state;
};
} // namespace Velloria::Platform
