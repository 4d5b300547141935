#pragma once

#include <functional>
#include <memory>

namespace Ostrel::Port
{
// Every request that expects an answer waits this long for it; a request is never sent again.
constexpr int ReplyTimeoutMs = 20000;

// A one-shot timer whose expiry calls back on the GUI thread. Starting a running timer starts it
// over with the new time.
class IOneShotTimer
{
  public:
    virtual ~IOneShotTimer() = default;
    [[nodiscard]] virtual bool Start(int milliseconds) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
};

// Makes the timers of the protocol clients and managers: the toolkit's timers in the program, a
// hand-driven clock in tests. The callback may delete the timer's owner.
class ITimerFactory
{
  public:
    virtual ~ITimerFactory() = default;
    virtual std::unique_ptr<IOneShotTimer> CreateTimer(std::function<void()> onExpiry) = 0;
};

// The factory used when none is given: the toolkit's timers unless a test installed another.
ITimerFactory& GetTimerFactory();
// Installs a process-wide factory (not owned); nullptr restores the toolkit's. GUI thread only.
void SetTimerFactory(ITimerFactory* factory);

// The reply timer of a protocol client. GUI thread only.
class CTimeoutHandler
{
  public:
    // factory: where the timer comes from (not owned; nullptr: GetTimerFactory()).
    explicit CTimeoutHandler(ITimerFactory* factory = nullptr);
    virtual ~CTimeoutHandler();
    CTimeoutHandler(const CTimeoutHandler&) = delete;
    CTimeoutHandler& operator=(const CTimeoutHandler&) = delete;

    // Starts the timer one-shot; a running timer starts over. Returns whether it started.
    bool StartReplyTimer(int milliseconds);
    void StopReplyTimer();
    bool IsReplyTimerRunning() const;

    // The reply timer expired (the owner may delete itself here).
    virtual void OnTimeout() = 0;

  private:
    std::unique_ptr<IOneShotTimer> m_timer;
};

// Adds a second, independent one-shot timer (the file-transfer client's erase poll).
class CTimeoutHandlerEx : public CTimeoutHandler
{
  public:
    explicit CTimeoutHandlerEx(ITimerFactory* factory = nullptr);
    ~CTimeoutHandlerEx() override;

    // While the second timer runs this changes nothing and returns false (the first deadline
    // holds); else starts it one-shot and returns whether it started.
    [[nodiscard]] bool StartSecondTimer(int milliseconds);
    void StopSecondTimer();
    bool IsSecondTimerRunning() const;

    virtual void OnSecondTimeout() = 0;

  private:
    std::unique_ptr<IOneShotTimer> m_secondTimer;
};
} // namespace Ostrel::Port
