/*
 * Ties a stream to one device slot at a time and turns the USB manager's callbacks into events for
 * the stream's target. A stream opens a given slot at once, or starts with NoPort and takes a
 * matching arrival that reaches it through the factory's chain. m_portIndex records the slot:
 * reads and writes check it first, and a removal sets it back to NoPort, so that a later arrival
 * can be taken.
 */
#include "USB/CStreamDuplex.h"

#include "USB/CFactory.h"
#include "USB/CUSBMan.h"
#include "USB/Events.h"
#include "USBManager/DeviceInfo.h"

namespace Ostrel::USB
{
CStreamDuplex::CStreamDuplex(CFactory& factory, uint8_t portIndex, wxEvtHandler* port, int eventId)
    : CEventHandlerEx(eventId, port), m_factory(factory), m_usbMan(factory.GetUSBMan()), m_portIndex(portIndex),
      m_filter(-1, 0)
{
    Bind(wxEVT_USB_DEVICE_ARRIVED, &CStreamDuplex::OnDeviceArrived, this);
    try
    {
        m_usbMan.OpenPort(portIndex, this, true);
        const USBManager::SDeviceInfo* info = m_usbMan.GetDeviceInfo(portIndex);
        // Narrows the filter to the opened device's product and CPU kind, so that after a removal
        // the stream takes up only a device of that sort.
        m_filter = CDeviceFilter(info->GetProductCode(), info->GetCpuKind());
        PostPlain(wxEVT_USB_STREAM_OPENED);
    }
    catch (const XUSBException& error)
    {
        // A failed open is reported as an event, not thrown, so the caller still receives a stream
        // object.
        PostResult(error.GetResult());
    }
    m_factory.PushHandler(this);
}

CStreamDuplex::CStreamDuplex(CFactory& factory, const CDeviceFilter& filter, wxEvtHandler* port, int eventId)
    : CEventHandlerEx(eventId, port), m_factory(factory), m_usbMan(factory.GetUSBMan()), m_portIndex(NoPort),
      m_filter(filter)
{
    Bind(wxEVT_USB_DEVICE_ARRIVED, &CStreamDuplex::OnDeviceArrived, this);
    m_factory.PushHandler(this);
}

CStreamDuplex::~CStreamDuplex()
{
    // Leaves the chain first, so that no further arrival is offered to a stream being destroyed.
    m_factory.RemoveHandler(this);
    try
    {
        // Close can throw, and an exception leaving a destructor would end the program.
        Close();
    }
    catch (const XUSBException&)
    {
        // The slot was forgotten; nothing is left open.
    }
}

bool CStreamDuplex::IsOpen() const
{
    // Copied once so that the check and the call use the same index even if OnRemoved resets the
    // member in between.
    const uint8_t index = m_portIndex;
    return index != NoPort && m_usbMan.IsPortOpen(index);
}

USBManager::SDeviceInfo* CStreamDuplex::GetDeviceInfo() const
{
    const uint8_t index = m_portIndex;
    return index == NoPort ? nullptr : m_usbMan.GetDeviceInfo(index);
}

void CStreamDuplex::Close()
{
    const uint8_t index = m_portIndex;
    if (index != NoPort && m_usbMan.HasDevice(index))
        m_usbMan.ClosePort(index);
}

size_t CStreamDuplex::WriteSync(const uint8_t* data, size_t length)
{
    // Without a slot the write fails with an exception that reports a disconnected device, and the
    // manager is not called.
    const uint8_t index = m_portIndex;
    if (index == NoPort)
        throw XUSBException(USBWriteFailed, Velloria::Platform::EUsbResult::Disconnected);
    return m_usbMan.WriteSync(index, data, length);
}

int32_t CStreamDuplex::WriteAsync(const uint8_t* data, size_t length, intptr_t cookie)
{
    const uint8_t index = m_portIndex;
    if (index == NoPort)
        throw XUSBException(USBWriteFailed, Velloria::Platform::EUsbResult::Disconnected);
    return m_usbMan.WriteAsync(index, data, length, cookie);
}

void CStreamDuplex::OnDeviceArrived(CEvent& event)
{
    // A disabled stream (its device was held by another program) takes no device, and passes the
    // arrival on: other ports waiting on the same factory must still see it.
    if (!m_isEnabled)
    {
        event.Skip();
        return;
    }
    const uint8_t index = event.GetPortIndex();
    const USBManager::SDeviceInfo* info = m_usbMan.GetDeviceInfo(index);
    // The arrival was queued, so the device may be gone by now. Without Skip the event ends here.
    if (!info)
        return;
    // A stream that already has a slot, or wants another device, passes the arrival to the next
    // handler. A stream that takes it does not call Skip, so no second stream tries to open the
    // same device.
    if (m_portIndex != NoPort || !info->MatchesFilter(m_filter))
    {
        event.Skip();
        return;
    }
    // Set before the open so that the opened event, and callbacks made during the open, carry the
    // right index.
    m_portIndex = index;
    try
    {
        m_usbMan.OpenPort(index, this, true);
        PostPlain(wxEVT_USB_STREAM_OPENED);
    }
    catch (const XUSBException& error)
    {
        // Reset before the result is posted: the event carries NoPort, and the stream is ready for
        // the next arrival.
        m_portIndex = NoPort;
        PostResult(error.GetResult());
    }
}

void CStreamDuplex::PostIO(wxEventType type, SResult result, const uint8_t* data, size_t size, intptr_t cookie,
                           int32_t sequence)
{
    auto* event = new CIOEvent(type, 0, m_portIndex, this, result);
    event->SetData(data, size);
    event->SetSize(static_cast<uint32_t>(size));
    event->SetCookie(cookie);
    event->SetSequence(sequence);
    PostToChain(event);
}

void CStreamDuplex::PostResult(SResult result)
{
    PostToChain(new CResultEvent(wxEVT_USB_STREAM_RESULT, 0, m_portIndex, this, result));
}

void CStreamDuplex::PostPlain(wxEventType type)
{
    PostToChain(new CEvent(type, 0, m_portIndex, this));
}

void CStreamDuplex::OnInterruptData(SResult result, const uint8_t* data, size_t size)
{
    // Incoming data answers no particular write, so the cookie is 0 and the sequence -1.
    PostIO(wxEVT_USB_STREAM_INTERRUPT, result, data, size, 0, -1);
}

void CStreamDuplex::OnReadComplete(SResult result, const uint8_t* data, size_t size)
{
    PostIO(wxEVT_USB_STREAM_READ, result, data, size, 0, -1);
}

void CStreamDuplex::OnWriteComplete(SResult result, size_t bytes, intptr_t cookie, int32_t sequence)
{
    // Builds the event itself because a finished write has a byte count but no data to attach.
    auto* event = new CIOEvent(wxEVT_USB_STREAM_WRITE, 0, m_portIndex, this, result);
    event->SetSize(static_cast<uint32_t>(bytes));
    event->SetCookie(cookie);
    event->SetSequence(sequence);
    PostToChain(event);
}

void CStreamDuplex::OnStreamError(SResult result)
{
    // A disabled stream drops errors here; read, write and removal events are still posted.
    if (m_isEnabled)
        PostResult(result);
}

void CStreamDuplex::OnRemoved()
{
    // Posted before the reset, so the closed event still names the slot that was lost.
    PostPlain(wxEVT_USB_STREAM_CLOSED);
    m_portIndex = NoPort;
}
} // namespace Ostrel::USB
