#pragma once

#include "Protocol/ReplyTimer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

// A clock that moves only when the test says so, and the one-shot timers that run on it: a 20 s
// reply timer is tested by advancing 20,000 ms, without waiting. Installs itself as the
// process-wide timer factory for its lifetime.
class CManualTimerFactory : public Ostrel::Port::ITimerFactory
{
  public:
    CManualTimerFactory() { Ostrel::Port::SetTimerFactory(this); }
    ~CManualTimerFactory() override { Ostrel::Port::SetTimerFactory(nullptr); }

    std::unique_ptr<Ostrel::Port::IOneShotTimer> CreateTimer(std::function<void()> onExpiry) override
    {
        return std::make_unique<CTimer>(*this, std::move(onExpiry));
    }

    int64_t Now() const { return m_now; }

    // Moves the clock forward, firing every timer whose deadline is passed, earliest first (each
    // at its own deadline). Callbacks may start, stop or delete timers.
    void Advance(int64_t milliseconds)
    {
        const int64_t end = m_now + milliseconds;
        for (;;)
        {
            CTimer* next = nullptr;
            for (auto& [id, timer] : m_timers)
                if (timer->m_isRunning && timer->m_deadline <= end && (!next || timer->m_deadline < next->m_deadline))
                    next = timer;
            if (!next)
                break;
            m_now = next->m_deadline;
            next->m_isRunning = false;
            ++m_fired;
            std::function<void()> onExpiry = next->m_onExpiry;
            onExpiry();
        }
        m_now = end;
    }

    // Timers that fired so far.
    int GetFiredCount() const { return m_fired; }
    // Running timers.
    int GetRunningCount() const
    {
        int n = 0;
        for (const auto& [id, timer] : m_timers)
            n += timer->m_isRunning ? 1 : 0;
        return n;
    }

  private:
    class CTimer : public Ostrel::Port::IOneShotTimer
    {
      public:
        CTimer(CManualTimerFactory& owner, std::function<void()> onExpiry)
            : m_owner(owner), m_onExpiry(std::move(onExpiry)), m_id(owner.m_nextId++)
        {
            m_owner.m_timers[m_id] = this;
        }
        ~CTimer() override { m_owner.m_timers.erase(m_id); }
        bool Start(int milliseconds) override
        {
            m_deadline = m_owner.m_now + milliseconds;
            m_isRunning = true;
            return true;
        }
        void Stop() override { m_isRunning = false; }
        bool IsRunning() const override { return m_isRunning; }

        CManualTimerFactory& m_owner;
        std::function<void()> m_onExpiry;
        int m_id;
        int64_t m_deadline = 0;
        bool m_isRunning = false;
    };

    int64_t m_now = 0;
    int m_nextId = 0;
    int m_fired = 0;
    std::map<int, CTimer*> m_timers;
};
