#pragma once

#include "USBManager/DeviceInfo.h"

#include "Protocol/Ctrl/CtrlProtocol.h"
#include "USB/Timer.h"

#include <wx/event.h>

#include <memory>

namespace Ostrel::Port
{
class CPortUSB;
class CPortUSBEvent;
class CPortUSBEventEx;
class ITimerFactory;
} // namespace Ostrel::Port

namespace Ostrel::USB
{
class CFactory;
}

namespace Ostrel::USBManager
{
class IProbe;

// Opens whatever instrument its port finds (any product, any CPU kind), asks it for its protocol
// table and reports the outcome. Its port reopens by itself when an instrument returns, and the
// probe starts again. GUI thread only.
class CProbe : public wxEvtHandler, public Ostrel::Protocol::Ctrl::ICtrlProtocol
{
  public:
    enum EState : int
    {
        StateWaiting = 0,
        StateOpened = 1,
        StateQuerying = 2,
        StateFinished = 3,
        StateAccessDenied = 4,
    };

    // listener, factory: not owned. productCode: the port's filter (CDeviceFilter::Any: every
    // device). timers: the control client's reply timer; makeTimer: the port's reopen timer.
    CProbe(IProbe* listener, Ostrel::USB::CFactory* factory, int32_t productCode,
           Ostrel::Port::ITimerFactory* timers = nullptr, Ostrel::USB::TimerMaker makeTimer = {});
    ~CProbe() override;
    CProbe(const CProbe&) = delete;
    CProbe& operator=(const CProbe&) = delete;

    Ostrel::Port::CPortUSB& GetPort() { return *m_port; }
    const Ostrel::Port::CPortUSB& GetPort() const { return *m_port; }
    int GetState() const { return m_state; }
    bool IsFinished() const { return m_state == StateFinished || m_state == StateAccessDenied; }
    // The last result reported (-1 before the first).
    int GetResult() const { return m_result; }
    // The instrument, or the empty record.
    const SInstrumentInfo& GetInstrumentInfo() const;

    bool IsCompatible() const { return m_isCompatible; }
    void SetCompatible(bool isCompatible) { m_isCompatible = isCompatible; }
    // Why the instrument cannot be served (empty when it can).
    const wxString& GetText() const { return m_text; }
    void SetText(const wxString& text) { m_text = text; }

    void OnProtocolReply(int result) override;

  private:
    void OnOpened(Ostrel::Port::CPortUSBEvent& event);
    void OnClosed(Ostrel::Port::CPortUSBEvent& event);
    void OnAccessDenied(Ostrel::Port::CPortUSBEventEx& event);
    void Report(int result);
    void DropControlClient();

    IProbe* m_listener;
    Ostrel::Port::ITimerFactory* m_timers;
    std::unique_ptr<Ostrel::Port::CPortUSB> m_port;
    std::unique_ptr<SInstrumentInfo> m_instrument;
    std::unique_ptr<SDeviceInfo> m_deniedDevice;
    std::unique_ptr<Ostrel::Protocol::Ctrl::CCtrlProtocol> m_ctrl;
    // A control client that finished while one of its own calls was running; deleted later.
    std::unique_ptr<Ostrel::Protocol::Ctrl::CCtrlProtocol> m_finishedCtrl;
    int m_state = StateWaiting;
    int m_result = -1;
    bool m_isCompatible = false;
    wxString m_text;
};
} // namespace Ostrel::USBManager
