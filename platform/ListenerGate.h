#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Velloria::Platform
{
// A listener that other threads call while its owner may replace or drop it at any time. Set does
// not return while a call made through Call is still running (unless Set runs inside such a call,
// on the calling thread, where waiting would never end), so that the owner may free the old
// listener as soon as Set returns.
template <class TListener> class CListenerGate
{
  public:
    template <class TCall> void Call(TCall&& call)
    {
        TListener* listener = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            listener = m_listener;
            if (!listener)
                return;
            ++m_running;
            m_callers.push_back(std::this_thread::get_id());
        }
        call(*listener);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_running;
            for (auto it = m_callers.begin(); it != m_callers.end(); ++it)
                if (*it == std::this_thread::get_id())
                {
                    m_callers.erase(it);
                    break;
                }
        }
        m_done.notify_all();
    }

    void Set(TListener* listener)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_listener = listener;
        m_done.wait(lock, [this] { return m_running == 0 || IsCallingThread(); });
    }

    TListener* Get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_listener;
    }

  private:
    bool IsCallingThread() const
    {
        for (const std::thread::id& id : m_callers)
            if (id == std::this_thread::get_id())
                return true;
        return false;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    TListener* m_listener = nullptr;
    int m_running = 0;
    std::vector<std::thread::id> m_callers;
};
} // namespace Velloria::Platform
