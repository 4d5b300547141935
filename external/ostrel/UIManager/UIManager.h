#pragma once

#include "Protocol/UI/UIProtocol.h"

#include <memory>

class wxString;

namespace Druvo::Port
{
class CPortBase;
}
namespace Ostrel::Port
{
class ITimerFactory;
}

namespace Ostrel::UIManager
{
// Listener of the display manager: the three requests that expect a reply ended. code: 0 success;
// 1 .. 3 as the display answered; 4 for any other value. GUI thread.
class ICallback
{
  public:
    virtual ~ICallback() = default;
    virtual void OnInfoFinished(int code) = 0;
    virtual void OnBeginFinished(int code) = 0;
    virtual void OnEndFinished(int code) = 0;
};

// What the request queue asks of the instrument's display. Each operation answers 0 when done or
// sent, 2 when the display client refused it. GUI thread.
class ICommand
{
  public:
    virtual ~ICommand() = default;
    virtual int Info() = 0;
    [[nodiscard]] virtual int Begin() = 0;
    virtual int End() = 0;
    virtual int Text(const wxString& text) = 0;
    virtual int Progress(int value) = 0;
    [[nodiscard]] virtual int Shutdown() = 0;
};

// ICommand plus what the connection manager sets up and resets around it.
class IUIManager : public ICommand
{
  public:
    virtual void SetCallback(ICallback* callback) = 0;
    // The next Progress is sent whatever its value.
    virtual void ResetProgress() = 0;
};

// Puts the program's work on the instrument's display: counts the open begins, drops texts longer
// than the display's first element, and sends a progress value only when it changed. Owns the
// display client for its whole life. GUI thread only.
class CUIManager : public Ostrel::Protocol::UI::IUIFinish, public IUIManager
{
  public:
    static constexpr int Done = 0;
    static constexpr int Refused = 2;

    // port: not owned, outlives this object; timers: the client's reply timer (nullptr: the
    // process-wide factory).
    explicit CUIManager(Druvo::Port::CPortBase* port, Ostrel::Port::ITimerFactory* timers = nullptr);
    ~CUIManager() override;

    void SetCallback(ICallback* callback) override { m_callback = callback; }
    void ResetProgress() override { m_lastProgress = -1; }

    int Info() override;
    [[nodiscard]] int Begin() override;
    int End() override;
    // A text longer than the first element holds is not sent (the display would cut it); 0 then.
    int Text(const wxString& text) override;
    int Progress(int value) override;
    // Closes one open begin without telling the listener when it is acknowledged.
    [[nodiscard]] int Shutdown() override;

    int GetOpenCount() const { return m_openCount; }
    int GetTextCapacity() const { return m_textCapacity; }

    void OnBeginDone(bool failed) override;
    void OnEndDone(bool failed) override;
    void OnInfoDone(int result, int count, const Ostrel::Protocol::UI::Elements& elements) override;

  private:
    ICallback* m_callback = nullptr;
    std::unique_ptr<Ostrel::Protocol::UI::CUIProtocol> m_client;
    int m_lastProgress = -1;
    int m_openCount = 0;
    bool m_isShuttingDown = false;
    int m_textCapacity = 0;
};
} // namespace Ostrel::UIManager
