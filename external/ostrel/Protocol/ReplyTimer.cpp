#include "Protocol/ReplyTimer.h"

#include <wx/timer.h>

namespace Ostrel::Port
{
namespace
{
class CToolkitTimer : public IOneShotTimer, private wxTimer
{
public:
    explicit CToolkitTimer(std::function<void()> onExpiry) : m_onExpiry(std::move(onExpiry)) {}
    bool Start(int milliseconds) override { return wxTimer::Start(milliseconds, wxTIMER_ONE_SHOT); }
    void Stop() override
    {
        if (wxTimer::IsRunning())
            wxTimer::Stop();
    }
    bool IsRunning() const override { return wxTimer::IsRunning(); }

private:
    void Notify() override
    {
        // The callback may delete this timer: nothing of it is touched afterwards.
        std::function<void()> onExpiry = m_onExpiry;
        onExpiry();
    }

    std::function<void()> m_onExpiry;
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
    if (m_timer->IsRunning())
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
    if (m_secondTimer->IsRunning())
        m_secondTimer->Stop();
}

bool CTimeoutHandlerEx::IsSecondTimerRunning() const
{
    return m_secondTimer->IsRunning();
}
} // namespace Ostrel::Port
