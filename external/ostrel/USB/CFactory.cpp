/*
 * Connects the USB manager to the event chain: the manager reports devices through callbacks, and
 * each callback leaves as a queued event. OpenStream searches the manager's slots and hands out a
 * stream that is either bound to a slot or waiting. The current factory is published through
 * g_factory for the time it exists.
 */
#include "USB/CFactory.h"

#include "USB/CDeviceFilter.h"
#include "USB/CStreamDuplex.h"
#include "USB/CUSBMan.h"
#include "USB/Events.h"
#include "USBManager/DeviceInfo.h"
#include "platform/UsbBackend.h"

#include <cstdlib>
#include <wx/config.h>

namespace Ostrel::USB
{
namespace
{
CFactory* g_factory = nullptr;

} // namespace

uint16_t ReadVendorIdSetting()
{
    // Passing false keeps wxWidgets from creating a configuration object when none has been set.
    wxConfigBase* config = wxConfigBase::Get(false);
    wxString text;
    if (!config || !config->Read("UsbVendorId", &text))
        return 0;
    const std::string digits = text.Trim().Trim(false).ToStdString();
    char* end = nullptr;
    // Base 0 lets the prefix choose the base, so "31" and "0x1F" both give 31.
    const unsigned long value = std::strtoul(digits.c_str(), &end, 0);
    // Empty text needs its own test, since end then already points at the terminator. "12ab" stops
    // early and "70000" exceeds 65535, so both are refused.
    if (digits.empty() || *end != '\0' || value > 0xFFFF)
    {
        Velloria::Platform::LogUsb("Ostrel::USB: setting UsbVendorId is not a 16-bit number: " + digits);
        return 0;
    }
    return static_cast<uint16_t>(value);
}

namespace
{
std::unique_ptr<Velloria::Platform::IUsbBackend> MakeDefaultBackend()
{
    Velloria::Platform::SUsbBackendOptions options;
    options.vendorId = ReadVendorIdSetting();
    return Velloria::Platform::CreateDefaultUsbBackend(options);
}
} // namespace

CFactory::CFactory(wxEvtHandler* owner, int eventId, std::unique_ptr<Velloria::Platform::IUsbBackend> backend,
                   TimerMaker makeTimer)
    : CEventHandlerEx(eventId, owner)
{
    if (!backend)
        backend = MakeDefaultBackend();
    m_usbMan = std::make_unique<CUSBMan>(this, SlotCount, std::move(backend), std::move(makeTimer));
    g_factory = this;
    m_usbMan->StartRescanTimer();
}

CFactory::~CFactory()
{
    // The manager was given this object as its callback, so it goes first, while the factory is
    // still whole.
    m_usbMan.reset();
    // Leaves the pointer alone if another factory has since taken it over.
    if (g_factory == this)
        g_factory = nullptr;
}

CFactory* CFactory::GetInstance()
{
    return g_factory;
}

std::unique_ptr<CStreamDuplex> CFactory::OpenStream(const CDeviceFilter& filter, wxEvtHandler* port, int eventId)
{
    // Every slot is examined: a matching device may sit at any index, whatever the number of
    // known paths.
    for (unsigned i = 0; i < m_usbMan->GetSlotCount(); ++i)
    {
        const uint8_t index = static_cast<uint8_t>(i);
        const USBManager::SDeviceInfo* info = m_usbMan->GetDeviceInfo(index);
        if (info && info->MatchesFilter(filter) && !info->IsInUse() && !m_usbMan->IsPortOpen(index))
            return std::make_unique<CStreamDuplex>(*this, index, port, eventId);
    }
    // The waiting stream puts itself at the head of this factory's chain, so the newest stream is
    // offered an arrival first.
    return std::make_unique<CStreamDuplex>(*this, filter, port, eventId);
}

void CFactory::SetDeviceInUse(uint8_t portIndex)
{
    m_usbMan->SetDeviceInUse(portIndex, true);
}

void CFactory::OnDeviceArrived(uint8_t portIndex)
{
    PostToChain(new CEvent(wxEVT_USB_DEVICE_ARRIVED, 0, portIndex, this));
}

void CFactory::OnDeviceRemoved(uint8_t portIndex)
{
    PostToChain(new CEvent(wxEVT_USB_DEVICE_REMOVED, 0, portIndex, this));
}

void CFactory::OnPortError(uint8_t portIndex, SResult result)
{
    // A busy device gets its own event type so that listeners can tell it from other failures.
    const wxEventType type = result.code == USBDeviceBusy ? wxEVT_USB_DEVICE_BUSY : wxEVT_USB_DEVICE_FAILURE;
    PostToChain(new CEvent(type, 0, portIndex, this, GetResultText(result)));
}

void CFactory::OnError(SResult result)
{
    // No port: the index is -1 as an unsigned 8-bit value, the same as "no port".
    OnPortError(NoPort, result);
}
} // namespace Ostrel::USB
