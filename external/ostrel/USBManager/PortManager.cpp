#include "USBManager/PortManager.h"

#include "USBManager/DeviceInfo.h"
#include "USBManager/IPortManager.h"

#include "Port/PortUSB.h"
#include "Port/PortUSBEvent.h"
#include "USB/CFactory.h"
#include "USB/Events.h"
#include "platform/UsbBackend.h"

#include <wx/string.h>

namespace Ostrel::USBManager
{
const char* const MakerWebAddress = "www.tessary.example";

namespace
{
// CPU kinds of the vendor request: the instrument's main processor, and two service images that a
// librarian cannot talk to.
constexpr int32_t CpuKindMain = 0;
constexpr int32_t CpuKindTrace = 1;
constexpr int32_t CpuKindDspMonitor = 2;

// Versions are shown with two decimals and a decimal point whatever the user's locale.
wxString VersionText(float version)
{
    return wxString::FromCDouble(version, 2);
}
} // namespace

CPortManager::CPortManager(IPortManager* listener, const Ostrel::USB::CDeviceFilter& filter, float minimumVersion,
                           float requiredVersion, Ostrel::Port::ITimerFactory* timers,
                           Ostrel::USB::TimerMaker makeTimer)
    : m_listener(listener), m_minimumVersion(minimumVersion), m_requiredVersion(requiredVersion), m_timers(timers)
{
    Bind(Ostrel::Port::wxEVT_PORT_USB_OPENED, &CPortManager::CheckDevice, this);
    Bind(Ostrel::Port::wxEVT_PORT_USB_CLOSED, &CPortManager::OnPortClosed, this);
    Bind(Ostrel::Port::wxEVT_PORT_USB_ERROR, &CPortManager::OnPortError, this);
    Bind(Ostrel::Port::wxEVT_PORT_USB_ACCESS_DENIED, &CPortManager::OnAccessDenied, this);
    Bind(Ostrel::USB::wxEVT_USB_DEVICE_FAILURE, &CPortManager::OnDeviceFailure, this);
    // The port reports its failures as events, after construction.
    m_factory = std::make_unique<Ostrel::USB::CFactory>(this, wxID_ANY);
    m_port = std::make_unique<Ostrel::Port::CPortUSB>(m_factory.get(), filter, this, std::move(makeTimer));
}

CPortManager::~CPortManager()
{
    m_ctrl.reset();
    m_finishedCtrl.reset();
    m_instrument.reset();
    m_port.reset();
    m_factory.reset();
}

Ostrel::Port::CPortUSB* CPortManager::GetPort()
{
    return m_port ? m_port.get() : &Ostrel::Port::CPortUSB::GetPlaceholder();
}

const SInstrumentInfo& CPortManager::GetDeviceInfo() const
{
    return m_instrument ? *m_instrument : GetEmptyInstrumentInfo();
}

void CPortManager::CheckDevice(Ostrel::Port::CPortUSBEvent&)
{
    if (!m_port)
        return;
    m_finishedCtrl.reset();
    const SDeviceInfo& device = m_port->GetDeviceInfo();
    const float version = device.GetVersion() / 100.0f;

    if (device.IsOldDriver())
        m_listener->ShowMessage(wxString("The USB driver is too old for this application\n\n"
                                         "Please update your USB driver from our website ") +
                                    MakerWebAddress + ".",
                                "USB Driver Not Supported");

    const int32_t cpuKind = device.GetCpuKind();
    if (cpuKind == CpuKindTrace || cpuKind == CpuKindDspMonitor)
    {
        // A service image of an instrument: try the next matching device (its opening checks again).
        m_port->SkipDevice();
        return;
    }
    if (cpuKind != CpuKindMain)
    {
        m_listener->ShowMessage("The OS version in the synth is not supported by this application.\n"
                                "Please upgrade synth OS and try again.",
                                "Synth OS Not Supported");
        return;
    }

    if (!(m_minimumVersion <= version))
    {
        // The message names the required version; without one the minimum is what is required.
        const float required = m_requiredVersion < m_minimumVersion ? m_minimumVersion : m_requiredVersion;
        const wxString product = device.GetProductText();
        m_listener->ShowMessage("The " + product + " you have connected is running OS v" + VersionText(version) +
                                    " (at least OS v" + VersionText(required) +
                                    " is required).\n\nPlease update your " + product + " OS from our website " +
                                    MakerWebAddress + ".",
                                "Unsupported OS Version");
        return;
    }

    m_instrument = std::make_unique<SInstrumentInfo>(device);
    m_ctrl.reset();
    m_ctrl = std::make_unique<Ostrel::Protocol::Ctrl::CCtrlProtocol>(m_port.get(), this, m_timers);
    m_ctrl->QryProtocol();
}

void CPortManager::DropControlClient()
{
    // Called from inside the client (its reply or its timer): unregister it now so that nothing
    // more reaches it, and delete it once its call has returned.
    if (!m_ctrl)
        return;
    m_ctrl->StopReplyTimer();
    if (m_port)
        m_port->UnregisterProtocol(m_ctrl.get());
    m_finishedCtrl = std::move(m_ctrl);
}

void CPortManager::OnProtocolReply(int result)
{
    if (!m_ctrl)
        return;
    if (!m_instrument)
    {
        // The instrument went away while the query ran: nothing is connected, nothing to report.
        DropControlClient();
        return;
    }
    if (result == 0)
        for (int id = 0; id < ProtocolIdCount; ++id)
        {
            m_instrument->SetProtocolPresent(id, m_ctrl->IsProtocolSupported(id));
            m_instrument->SetProtocolVersion(id, m_ctrl->IsProtocolSupported(id) ? m_ctrl->GetProtocolVersion(id) : 0);
        }
    DropControlClient();
    m_listener->OnConnected();
}

void CPortManager::OnPortClosed(Ostrel::Port::CPortUSBEvent&)
{
    // A query still running for the instrument that left must not end in a report after this.
    m_ctrl.reset();
    m_finishedCtrl.reset();
    m_instrument.reset();
    m_listener->OnDisconnected();
    // Other instruments may be plugged in: the next one that matches is served at once, as at the
    // start, rather than when some instrument arrives.
    if (m_port)
        m_port->LookForDevice();
}

void CPortManager::OnPortError(Ostrel::Port::CPortUSBEvent& event)
{
    m_listener->SetStatusText("USB error: " + event.GetText());
}

void CPortManager::OnDeviceFailure(Ostrel::USB::CEvent& event)
{
    m_listener->SetStatusText("USB error: " + event.GetText());
}

void CPortManager::OnAccessDenied(Ostrel::Port::CPortUSBEventEx&)
{
    m_listener->ShowMessage("Unable to contact the Vokra instrument connected to the USB-port. The instrument "
                            "appears to be in use by another application.\n\nPlease make sure that you have no "
                            "other Vokra applications running, then re-connect instrument or restart this "
                            "application.",
                            "Unable To Contact Instrument");
}
} // namespace Ostrel::USBManager
