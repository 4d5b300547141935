#pragma once

#include "USBManager/PortManagerBase.h"

#include "Protocol/Ctrl/CtrlProtocol.h"
#include "USB/Timer.h"

#include <wx/event.h>

#include <memory>

namespace Ostrel::Port
{
class CPortUSBEvent;
class CPortUSBEventEx;
class ITimerFactory;
} // namespace Ostrel::Port

namespace Ostrel::USB
{
class CDeviceFilter;
class CEvent;
class CFactory;
} // namespace Ostrel::USB

namespace Ostrel::USBManager
{
class IPortManager;

// The maker's site, named in the messages that ask the user to update.
extern const char* const MakerWebAddress;

// Serves one instrument, the first that matches the device filter: checks the opened instrument's
// driver, CPU kind and firmware version, reads its protocol table through the control protocol
// and reports through IPortManager. Every refusal is a message to the user that leaves the port
// open with no client on it. GUI thread only.
class CPortManager : public wxEvtHandler, public CPortManagerBase, public Ostrel::Protocol::Ctrl::ICtrlProtocol
{
  public:
    // Firmware bounds in whole versions (3.12 for firmware 312); below 0: no bound. A USB error
    // while the factory and port are made is swallowed (the manager then has no port). timers: the
    // control client's reply timer; makeTimer: the port's reopen timer (defaults: the toolkit's).
    CPortManager(IPortManager* listener, const Ostrel::USB::CDeviceFilter& filter, float minimumVersion,
                 float requiredVersion, Ostrel::Port::ITimerFactory* timers = nullptr,
                 Ostrel::USB::TimerMaker makeTimer = {});
    ~CPortManager() override;

    Ostrel::Port::CPortUSB* GetPort() override;
    const SInstrumentInfo& GetDeviceInfo() const override;
    void ShowDeviceList() override {}
    void StartProbe() override {}
    void CloseDevice() override {}

    void OnProtocolReply(int result) override;

  private:
    void CheckDevice(Ostrel::Port::CPortUSBEvent& event);
    void OnPortClosed(Ostrel::Port::CPortUSBEvent& event);
    void OnPortError(Ostrel::Port::CPortUSBEvent& event);
    void OnDeviceFailure(Ostrel::USB::CEvent& event);
    void OnAccessDenied(Ostrel::Port::CPortUSBEventEx& event);
    void DropControlClient();

    IPortManager* m_listener;
    float m_minimumVersion;
    float m_requiredVersion;
    Ostrel::Port::ITimerFactory* m_timers;
    std::unique_ptr<Ostrel::USB::CFactory> m_factory;
    std::unique_ptr<Ostrel::Port::CPortUSB> m_port;
    std::unique_ptr<SInstrumentInfo> m_instrument;
    std::unique_ptr<Ostrel::Protocol::Ctrl::CCtrlProtocol> m_ctrl;
    // A control client that finished while one of its own calls was running; deleted later.
    std::unique_ptr<Ostrel::Protocol::Ctrl::CCtrlProtocol> m_finishedCtrl;
};
} // namespace Ostrel::USBManager
