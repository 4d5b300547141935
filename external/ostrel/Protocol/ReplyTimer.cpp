#include "Protocol/ReplyTimer.h"

#include <wx/app.h>
#include <wx/timer.h>

namespace Ostrel::Port
{
namespace
{
class CToolkitTimer : public IOneShotTimer, private wxTimer
{
  public:
    explicit CToolkitTimer(std::function<void()> onExpiry)
        : m_onExpiry(std::move(onExpiry)), m_state(std::make_shared<SState>())
    {
    }
    ~CToolkitTimer() override { m_state->isAlive = false; }
    bool Start(int milliseconds) override
    {
        ++m_state->generation;
        return wxTimer::Start(milliseconds, wxTIMER_ONE_SHOT);
    }
    void Stop() override
    {
        ++m_state->generation;
        if (wxTimer::IsRunning())
            wxTimer::Stop();
    }
    bool IsRunning() const override { return wxTimer::IsRunning(); }

  private:
    struct SState
    {
        bool isAlive = true;
        unsigned generation = 0;
    };

    void Notify() override
    {
        // The callback may delete this timer, which the toolkit may still touch after Notify: it
        // runs from the event loop instead, and only if the timer still exists and was neither
        // stopped nor started again in between.
        auto state = m_state;
        const unsigned generation = state->generation;
        auto onExpiry = m_onExpiry;
        auto fire = [state, generation, onExpiry]
        {
            if (state->isAlive && state->generation == generation)
                onExpiry();
        };
        if (wxAppConsole* app = wxAppConsole::GetInstance())
            app->CallAfter(fire);
        else
            fire();
    }

    std::function<void()> m_onExpiry;
    std::shared_ptr<SState> m_state;
};

class CToolkitTimerFactory : public ITimerFactory
{
  public:
    std::unique_ptr<IOneShotTimer> CreateTimer(std::function<void()> onExpiry) override
    {
        return std::make_unique<CToolkitTimer>(std::move(onExpiry));
    }
};

CToolkitTimerFactory g_toolkitTimers;
ITimerFactory* g_timers = nullptr;
} // namespace

ITimerFactory& GetTimerFactory()
{
    return g_timers ? *g_timers : g_toolkitTimers;
}

void SetTimerFactory(ITimerFactory* factory)
{
    g_timers = factory;
}

CTimeoutHandler::CTimeoutHandler(ITimerFactory* factory)
{
    m_timer = (factory ? *factory : GetTimerFactory()).CreateTimer([this] { OnTimeout(); });
}

CTimeoutHandler::~CTimeoutHandler() = default;

bool CTimeoutHandler::StartReplyTimer(int milliseconds)
{
    m_timer->Stop();
    return m_timer->Start(milliseconds);
}

void CTimeoutHandler::StopReplyTimer()
{
    // Also when it no longer runs: an expiry that still waits in the event queue must not follow
    // the reply that stopped it.
    m_timer->Stop();
}

bool CTimeoutHandler::IsReplyTimerRunning() const
{
    return m_timer->IsRunning();
}

CTimeoutHandlerEx::CTimeoutHandlerEx(ITimerFactory* factory) : CTimeoutHandler(factory)
{
    m_secondTimer = (factory ? *factory : GetTimerFactory()).CreateTimer([this] { OnSecondTimeout(); });
}

CTimeoutHandlerEx::~CTimeoutHandlerEx() = default;

bool CTimeoutHandlerEx::StartSecondTimer(int milliseconds)
{
    if (m_secondTimer->IsRunning())
        return false;
    return m_secondTimer->Start(milliseconds);
}

void CTimeoutHandlerEx::StopSecondTimer()
{
    m_secondTimer->Stop(); // drops a queued expiry too, as StopReplyTimer does
}

bool CTimeoutHandlerEx::IsSecondTimerRunning() const
{
    return m_secondTimer->IsRunning();
}
} // namespace Ostrel::Port
