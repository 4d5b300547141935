/*
 * Follows one USB port through open, query and close, driven by the port's events and the control
 * client's reply. An opened main processor gets a new control client, whose reply fills the
 * protocol table and finishes the probe; a denied device finishes at once without a query. Each
 * outcome goes to the listener through Report, and a close puts the probe back to waiting for the
 * next open.
 */
#include "USBManager/Probe.h"

#include "USBManager/IProbe.h"

#include "Port/PortUSB.h"
#include "Port/PortUSBEvent.h"
#include "USB/CDeviceFilter.h"
#include "USB/CFactory.h"

namespace Ostrel::USBManager
{
namespace
{
constexpr int32_t CpuKindMain = 0;
// The control client's answer when the instrument did not reply in time.
constexpr int ReplyTimedOut = 1;
} // namespace

CProbe::CProbe(IProbe* listener, Ostrel::USB::CFactory* factory, int32_t productCode,
               Ostrel::Port::ITimerFactory* timers, Ostrel::USB::TimerMaker makeTimer)
    : m_listener(listener), m_timers(timers)
{
    // Bound before the port is made, since the port is given this object to send its events to.
    Bind(Ostrel::Port::wxEVT_PORT_USB_OPENED, &CProbe::OnOpened, this);
    Bind(Ostrel::Port::wxEVT_PORT_USB_CLOSED, &CProbe::OnClosed, this);
    Bind(Ostrel::Port::wxEVT_PORT_USB_ACCESS_DENIED, &CProbe::OnAccessDenied, this);
    m_port = std::make_unique<Ostrel::Port::CPortUSB>(
        factory, Ostrel::USB::CDeviceFilter(Ostrel::USB::CDeviceFilter::Any, {productCode}), this,
        std::move(makeTimer));
}

CProbe::~CProbe()
{
    // The control clients were given the port's pointer, so they are destroyed before it.
    m_ctrl.reset();
    m_finishedCtrl.reset();
    m_deniedDevice.reset();
    m_instrument.reset();
    m_port.reset();
}

const SInstrumentInfo& CProbe::GetInstrumentInfo() const
{
    return m_instrument ? *m_instrument : GetEmptyInstrumentInfo();
}

void CProbe::Report(int result)
{
    // Stored first, because the listener reads the probe's result while it handles the report.
    m_result = result;
    m_listener->OnProbeFinished(this, result);
}

void CProbe::OnOpened(Ostrel::Port::CPortUSBEvent&)
{
    // The client of the previous query is no longer inside one of its own calls, so it can be
    // deleted here. The old verdict and text are cleared as well, since another instrument may
    // have arrived.
    m_finishedCtrl.reset();
    m_state = StateOpened;
    m_isCompatible = false;
    m_text.clear();
    m_instrument = std::make_unique<SInstrumentInfo>(m_port->GetDeviceInfo());
    if (m_instrument->GetCpuKind() != CpuKindMain)
    {
        // Not an instrument's main processor: never finished, so never listed.
        Report(ProbeNotMainCpu);
        return;
    }
    m_ctrl.reset();
    m_ctrl = std::make_unique<Ostrel::Protocol::Ctrl::CCtrlProtocol>(m_port.get(), this, m_timers);
    // Set before the query, so that a reply arriving inside the call is not overwritten with the
    // querying state.
    m_state = StateQuerying;
    m_ctrl->QryProtocol();
}

void CProbe::DropControlClient()
{
    // Called from inside the client: unregister it now, delete it once its call has returned.
    if (!m_ctrl)
        return;
    // The timer is stopped so that no timeout follows the reply. Unregistering needs m_ctrl, so it
    // comes before the move, which leaves m_ctrl null.
    m_ctrl->StopReplyTimer();
    m_port->UnregisterProtocol(m_ctrl.get());
    m_finishedCtrl = std::move(m_ctrl);
}

void CProbe::OnProtocolReply(int result)
{
    // After DropControlClient or a close there is no client, so a late or second reply is ignored.
    if (!m_ctrl || !m_instrument)
        return;
    int probeResult = ProbeFailed;
    if (result == 0)
    {
        // The table is copied while m_ctrl still exists; absent protocols get version 0.
        for (int id = 0; id < ProtocolIdCount; ++id)
        {
            const bool isPresent = m_ctrl->IsProtocolSupported(id);
            m_instrument->SetProtocolPresent(id, isPresent);
            m_instrument->SetProtocolVersion(id, isPresent ? m_ctrl->GetProtocolVersion(id) : 0);
        }
        probeResult = ProbeProtocolsKnown;
    }
    else if (result == ReplyTimedOut)
        probeResult = ProbeTimeout;
    DropControlClient();
    // Timeouts and other failures finish the probe too. The state changes before the report
    // because the manager lists finished probes from inside it.
    m_state = StateFinished;
    Report(probeResult);
}

void CProbe::OnAccessDenied(Ostrel::Port::CPortUSBEventEx& event)
{
    m_ctrl.reset();
    m_state = StateAccessDenied;
    const int32_t index = event.GetPortIndex();
    // Indexes 0 to 254 are kept and all others become 255. A plain cast would turn 300 into 44,
    // which looks like a real port.
    m_deniedDevice = std::make_unique<SDeviceInfo>(static_cast<uint8_t>(index >= 0 && index < 255 ? index : 255));
    m_instrument = std::make_unique<SInstrumentInfo>(*m_deniedDevice);
    m_isCompatible = false;
    Report(ProbeAccessDenied);
}

void CProbe::OnClosed(Ostrel::Port::CPortUSBEvent&)
{
    // A query still running for the instrument that left must not end in a report after this.
    m_ctrl.reset();
    m_finishedCtrl.reset();
    m_state = StateWaiting;
    m_listener->OnProbeClosed(this);
}
} // namespace Ostrel::USBManager
