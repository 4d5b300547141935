/*
 * Connects protocol clients to one USB instrument and reopens the link when it can. OpenNextMatch
 * asks the factory for a stream matching the filter; the stream's events come back to the bound
 * handlers, which notify the registered protocols first and post an event to the owner second.
 * Outgoing frames go from SendSync or SendAsync to the stream, incoming ones from OnStreamRead to
 * ParseFrame. A busy report starts m_reopenTimer, and a stream that opens or closes stops it. The
 * placeholder port has no factory, so it never opens a stream.
 */
#include "Port/PortUSB.h"

#include "USB/CFactory.h"
#include "USB/CStreamDuplex.h"
#include "USB/Events.h"
#include "USB/XUSBException.h"
#include "USBManager/DeviceInfo.h"

#include "druvo/Port/BitStream.h"
#include "druvo/Port/ProtocolBase.h"

#include <wx/timer.h>

namespace Ostrel::Port
{
using Druvo::Port::CBitStream;
using Druvo::Port::CProtocolBase;

// Codes 1 to 23 become 13 to 35 and 26 to 32 become 38 to 44; 24 and 25 share 36, and anything
// else but 0 becomes 45.
int32_t UsbCodeToPortCode(int32_t usbCode)
{
    if (usbCode == 0)
        return 0;
    if ((usbCode >= 1 && usbCode <= 23) || (usbCode >= 26 && usbCode <= 32))
        return usbCode + 12;
    if (usbCode == 24 || usbCode == 25)
        return 36;
    return 45;
}

// Not a full inverse: USB code 25 goes out as 36 and comes back as 24, and 45 comes back as
// USBUnknownResult.
int32_t PortCodeToUsbCode(int32_t portCode)
{
    if (portCode == 0)
        return 0;
    if ((portCode >= 13 && portCode <= 35) || (portCode >= 38 && portCode <= 44))
        return portCode - 12;
    if (portCode == 36 || portCode == 37)
        return 24;
    return Ostrel::USB::USBUnknownResult;
}

namespace
{
// The toolkit's one-shot timer, owned by the port, reaching it as a timer event of its id.
class CPortTimer : public Ostrel::USB::ITimer
{
  public:
    explicit CPortTimer(wxEvtHandler* owner) : m_timer(owner, ReopenTimerId) {}
    void Start(int milliseconds) override { m_timer.Start(milliseconds, wxTIMER_ONE_SHOT); }
    void Stop() override
    {
        if (m_timer.IsRunning())
            m_timer.Stop();
    }
    bool IsRunning() const override { return m_timer.IsRunning(); }

  private:
    wxTimer m_timer;
};
} // namespace

CPortUSB::CPortUSB(Ostrel::USB::CFactory* factory, const Ostrel::USB::CDeviceFilter& filter, wxEvtHandler* owner,
                   Ostrel::USB::TimerMaker makeTimer)
    : CEventHandlerEx(wxID_ANY, owner), m_factory(factory),
      m_filter(std::make_unique<Ostrel::USB::CDeviceFilter>(filter))
{
    // A supplied timer calls TryReopen directly; the toolkit's reaches it as a wxEVT_TIMER event,
    // which needs the extra Bind.
    if (makeTimer)
        m_reopenTimer = makeTimer([this] { TryReopen(); });
    else
    {
        m_reopenTimer = std::make_unique<CPortTimer>(this);
        Bind(
            wxEVT_TIMER, [this](wxTimerEvent&) { TryReopen(); }, ReopenTimerId);
    }
    Bind(Ostrel::USB::wxEVT_USB_DEVICE_BUSY, &CPortUSB::OnDeviceBusy, this);
    Bind(Ostrel::USB::wxEVT_USB_STREAM_OPENED, &CPortUSB::OnStreamOpened, this);
    Bind(Ostrel::USB::wxEVT_USB_STREAM_CLOSED, &CPortUSB::OnStreamClosed, this);
    Bind(Ostrel::USB::wxEVT_USB_STREAM_RESULT, &CPortUSB::OnStreamResult, this);
    Bind(Ostrel::USB::wxEVT_USB_STREAM_INTERRUPT, &CPortUSB::OnStreamInterrupt, this);
    Bind(Ostrel::USB::wxEVT_USB_STREAM_WRITE, &CPortUSB::OnStreamWrite, this);
    Bind(Ostrel::USB::wxEVT_USB_STREAM_READ, &CPortUSB::OnStreamRead, this);
    // Device arrivals, removals and failures are not bound: they pass on along the chain to the owner.

    if (m_factory)
        m_factory->PushHandler(this);
    // Comes after the bindings and PushHandler so that events raised by this first open find their
    // handlers.
    OpenNextMatch();
}

CPortUSB::CPortUSB() : CEventHandlerEx(wxID_ANY, nullptr) {}

CPortUSB::~CPortUSB()
{
    // The timer stops first so that no retry opens a stream during teardown.
    if (m_reopenTimer)
        m_reopenTimer->Stop();
    NotifyClosed();
    if (m_factory)
        m_factory->RemoveHandler(this);
    m_stream.reset();
    m_filter.reset();
}

CPortUSB& CPortUSB::GetPlaceholder()
{
    static CPortUSB placeholder;
    return placeholder;
}

void CPortUSB::ReopenStream()
{
    // Released before the new request: plain assignment would destroy the old stream only after
    // OpenStream returned, with the old port still held meanwhile.
    m_stream.reset();
    if (m_factory && m_filter)
        m_stream = m_factory->OpenStream(*m_filter, this, -1);
}

bool CPortUSB::SkipDevice()
{
    // The port index has to be read now, since OpenNextMatch deletes the stream that supplies it.
    // The true returned below does not mean that another device opened; IsOpen tells that.
    if (m_stream && m_factory)
        m_factory->SetDeviceInUse(m_stream->GetPortIndex());
    OpenNextMatch();
    return true;
}

void CPortUSB::LookForDevice()
{
    if (!IsOpen())
        OpenNextMatch();
}

void CPortUSB::OpenNextMatch()
{
    ReopenStream();
    // When nothing opened, the size taken from the previous device is kept.
    if (IsOpen())
        TakeMaxMessageSize();
}

void CPortUSB::Close()
{
    // Protocols are told first because closing the stream can throw.
    NotifyClosed();
    if (m_stream)
        m_stream->Close();
}

const Ostrel::USBManager::SDeviceInfo& CPortUSB::GetDeviceInfo() const
{
    const Ostrel::USBManager::SDeviceInfo* info = m_stream ? m_stream->GetDeviceInfo() : nullptr;
    return info ? *info : Ostrel::USBManager::GetEmptyDeviceInfo();
}

bool CPortUSB::IsOpen() const
{
    return m_stream && m_stream->IsOpen();
}

void CPortUSB::TakeMaxMessageSize()
{
    m_maxMessageSize = GetDeviceInfo().GetMaxMessageSize();
}

int CPortUSB::RegisterProtocol(CProtocolBase* protocol)
{
    const int id = CPortUSBBase::RegisterProtocol(protocol);
    // OnStreamOpened reaches only protocols registered by then, so a later one would otherwise
    // miss the opening.
    if (id >= 0 && IsOpen())
        protocol->OnPortOpened();
    return id;
}

void CPortUSB::SendSync(CBitStream& stream)
{
    // The position counts bits: 80 gives 10 bytes, and a trailing part of a byte is dropped. A
    // frame that is too long is discarded without a report here, unlike in SendAsync.
    const uint32_t length = stream.GetPosition() / 8;
    if (!IsOpen() || stream.HasOverrun() || length > static_cast<uint32_t>(MaxWriteBytes))
        return;
    try
    {
        m_stream->WriteSync(stream.GetBuffer(), length);
    }
    catch (const Ostrel::USB::XUSBException& e)
    {
        ReportError(e.GetResult());
    }
}

int CPortUSB::SendAsync(CProtocolBase* cookie, CBitStream& stream)
{
    const uint32_t length = stream.GetPosition() / 8;
    if (!IsOpen())
        return -1;
    if (stream.HasOverrun() || length > static_cast<uint32_t>(MaxWriteBytes))
    {
        // A frame that did not fit its buffer, or one write, never reaches the instrument.
        ReportError({Ostrel::USB::USBWriteFailed, Velloria::Platform::EUsbResult::TooLong});
        return -1;
    }
    try
    {
        // The protocol's address travels with the write as an integer and returns in the event
        // that OnStreamWrite handles.
        return m_stream->WriteAsync(stream.GetBuffer(), length, reinterpret_cast<intptr_t>(cookie));
    }
    catch (const Ostrel::USB::XUSBException& e)
    {
        ReportError(e.GetResult());
        return -1;
    }
}

int CPortUSB::GetMaxMessageSize() const
{
    return m_maxMessageSize > MaxWriteBytes ? MaxWriteBytes : m_maxMessageSize;
}

wxString CPortUSB::GetErrorText(int code) const
{
    return GetResultText({code, 0});
}

wxString CPortUSB::GetResultText(const Druvo::Port::SPortResult& result) const
{
    // This range holds the port's own codes, which the base class words; others are mapped back
    // for the USB layer.
    if (result.code >= Druvo::Port::PortFailure && result.code <= Druvo::Port::PortUnknownMessage)
        return CPortUSBBase::GetErrorText(result.code);
    return Ostrel::USB::GetResultText(
        {PortCodeToUsbCode(result.code), static_cast<Velloria::Platform::EUsbResult>(result.cause)});
}

void CPortUSB::ReportError(const Ostrel::USB::SResult& result)
{
    NotifyError({UsbCodeToPortCode(result.code), static_cast<int32_t>(result.cause)});
    // The text is made from the unmapped result, so the merging of 24 and 25 into 36 does not
    // affect it.
    Post(wxEVT_PORT_USB_ERROR, Ostrel::USB::GetResultText(result));
}

void CPortUSB::Post(wxEventType type, const wxString& text, int32_t portIndex)
{
    // Only access-denied events carry portIndex; for other types it is dropped. The heap-allocated
    // event is handed to PostToChain and not deleted here.
    wxEvent* event = (type == wxEVT_PORT_USB_ACCESS_DENIED)
                         ? static_cast<wxEvent*>(new CPortUSBEventEx(type, GetEventId(), text, portIndex))
                         : new CPortUSBEvent(type, GetEventId(), text);
    event->SetEventObject(this);
    PostToChain(event);
}

void CPortUSB::OnDeviceBusy(Ostrel::USB::CEvent& event)
{
    const uint8_t index = event.GetPortIndex();
    if (IsOpen() && index != m_stream->GetPortIndex() && index != Ostrel::USB::NoPort)
    {
        event.Skip(); // another port's device
        return;
    }
    // Stored now because the access-denied event is posted only after the delay, from TryReopen.
    m_deniedPortIndex = index;
    if (m_stream)
        m_stream->SetEnabled(false);
    m_reopenTimer->Start(ReopenDelayMs);
}

void CPortUSB::TryReopen()
{
    // A device may have opened during the wait, and reopening would drop that link.
    if (IsOpen())
        return;
    // A device still held elsewhere reports itself busy again, which restarts the timer.
    OpenNextMatch();
    if (!IsOpen())
        Post(wxEVT_PORT_USB_ACCESS_DENIED, "Access denied", m_deniedPortIndex);
}

void CPortUSB::OnStreamOpened(Ostrel::USB::CEvent&)
{
    m_reopenTimer->Stop();
    // The size is taken before NotifyOpened, so a protocol that asks for it in OnPortOpened gets
    // this device's value.
    TakeMaxMessageSize();
    NotifyOpened();
    Post(wxEVT_PORT_USB_OPENED, GetDeviceInfo().GetProductText());
}

void CPortUSB::OnStreamClosed(Ostrel::USB::CEvent&)
{
    // Cancels a retry still waiting from an earlier busy report.
    m_reopenTimer->Stop();
    NotifyClosed();
    Post(wxEVT_PORT_USB_CLOSED, wxString());
}

void CPortUSB::OnStreamResult(Ostrel::USB::CResultEvent& event)
{
    ReportError(event.GetResult());
}

void CPortUSB::OnStreamInterrupt(Ostrel::USB::CIOEvent& event)
{
    if (event.GetCode() != Ostrel::USB::USBSuccess)
        ReportError(event.GetResult());
}

void CPortUSB::OnStreamWrite(Ostrel::USB::CIOEvent& event)
{
    if (event.GetCode() != Ostrel::USB::USBSuccess)
    {
        ReportError(event.GetResult());
        return;
    }
    // The cookie is only compared until it is known to be a registered protocol.
    auto* protocol = reinterpret_cast<CProtocolBase*>(event.GetCookie());
    if (protocol && IsRegistered(protocol))
        protocol->OnSendComplete(event.GetSequence());
}

void CPortUSB::OnStreamRead(Ostrel::USB::CIOEvent& event)
{
    if (event.GetCode() != Ostrel::USB::USBSuccess)
    {
        ReportError(event.GetResult());
        return;
    }
    // The event owns its copy of the bytes; the frame check reads them in place.
    std::vector<uint8_t>& bytes = const_cast<std::vector<uint8_t>&>(event.GetData());
    const auto size = static_cast<uint32_t>(bytes.size());
    // CBitStream takes its length in bits, ParseFrame in bytes: 10 bytes give 80 and 10. The
    // stream reads the event's own buffer, so it must not be used after the event is gone.
    CBitStream stream(bytes.data(), size * 8);
    const int code = ParseFrame(stream, size);
    if (code != Druvo::Port::PortOk)
    {
        // ParseFrame already returns a port code, so ReportError is not used: its mapping would
        // turn a 3 into 15.
        NotifyError({code});
        Post(wxEVT_PORT_USB_ERROR, CPortUSBBase::GetErrorText(code));
    }
}
} // namespace Ostrel::Port
