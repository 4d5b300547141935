#pragma once

#include "Port/PortUSBEvent.h"

#include "USB/CDeviceFilter.h"
#include "USB/CEventHandlerEx.h"
#include "USB/Result.h"
#include "USB/Timer.h"

#include "druvo/Port/PortUSBBase.h"

#include <memory>

namespace Ostrel::USB
{
class CEvent;
class CFactory;
class CIOEvent;
class CResultEvent;
class CStreamDuplex;
} // namespace Ostrel::USB

namespace Ostrel::USBManager
{
struct SDeviceInfo;
}

namespace Ostrel::Port
{
// Timer id of the reopen timer, and how long the port waits after "device busy" before it tries
// to open a device again.
constexpr int ReopenTimerId = 22222;
constexpr int ReopenDelayMs = 500;
// One asynchronous write carries at most this many bytes, so no frame may be longer.
constexpr int32_t MaxWriteBytes = 0xC000;

// USB error code -> port code (13 and above stand for USB errors), and back for texts.
int32_t UsbCodeToPortCode(int32_t usbCode);
int32_t PortCodeToUsbCode(int32_t portCode);

// The port the protocol clients talk through. It owns one stream chosen by a device filter, frames
// and sends messages through it, unframes what it reads and hands each frame to the protocol of its
// id, and tells its owner through CPortUSBEvent events that the instrument was opened, closed,
// failed or is held by another program. A busy device is retried once per busy report, 500 ms
// later. An unplugged instrument is opened again by itself when it (or another match) returns.
// GUI thread only.
class CPortUSB : public Ostrel::CEventHandlerEx, public Druvo::Port::CPortUSBBase
{
  public:
    // factory: not owned; filter: copied; owner: receives the port's events (not owned).
    // makeTimer: the reopen timer (default: a toolkit timer with id ReopenTimerId owned by the
    // port). Opens a matching device when there is one; never fails for lack of an instrument.
    // Failures reach the owner as events.
    CPortUSB(Ostrel::USB::CFactory* factory, const Ostrel::USB::CDeviceFilter& filter, wxEvtHandler* owner,
             Ostrel::USB::TimerMaker makeTimer = {});
    // The placeholder port of a port manager without an instrument: no stream, sends nothing.
    CPortUSB();
    ~CPortUSB() override;

    // Deletes the stream (closing its port) and asks the factory for a new one, which reports its
    // own failure to open as a result event.
    void ReopenStream();
    // Sets the current device aside (until it is found again) and opens another match. Returns
    // true; a USB error is reported as a port error.
    [[nodiscard]] virtual bool SkipDevice();
    // Without an open device (its device left): opens the first present device that matches the
    // port's filter, as at construction, or waits for one to arrive. A USB error is reported as a
    // port error.
    void LookForDevice();
    // Tells the protocols the port closes, then closes the stream's port. A port that fails to
    // close (USBUnregisterEventFailed) throws XUSBException; its slot is forgotten all the same.
    void Close();
    // The open device's record, or the empty one.
    const Ostrel::USBManager::SDeviceInfo& GetDeviceInfo() const;
    bool IsOpen() const;

    // Registers, and tells the protocol at once when the port is already open.
    int RegisterProtocol(Druvo::Port::CProtocolBase* protocol) override;
    void SendSync(Druvo::Port::CBitStream& stream) override;
    // The stream's write sequence number, or -1 (no open stream, a frame that did not fit its
    // buffer or is longer than one write, or a USB error, which is reported).
    [[nodiscard]] int SendAsync(Druvo::Port::CProtocolBase* cookie, Druvo::Port::CBitStream& stream) override;
    // The instrument's largest frame, capped at what one write carries; 0 until a device opened.
    int GetMaxMessageSize() const override;
    wxString GetErrorText(int code) const override;
    // The text of a port result with its cause (GetErrorText knows only the code): for a USB code,
    // the USB layer's sentence (Ostrel::USB::GetResultText).
    wxString GetResultText(const Druvo::Port::SPortResult& result) const;

    // Maps a USB result to a port result (the cause unchanged), tells every protocol, posts
    // wxEVT_PORT_USB_ERROR with the result's sentence.
    void ReportError(const Ostrel::USB::SResult& result);

    // The process-wide placeholder port.
    static CPortUSB& GetPlaceholder();

  private:
    void TakeMaxMessageSize();
    // ReopenStream, taking the device's largest frame when it opened.
    void OpenNextMatch();
    void TryReopen();
    void Post(wxEventType type, const wxString& text, int32_t portIndex = -1);

    void OnDeviceBusy(Ostrel::USB::CEvent& event);
    void OnStreamOpened(Ostrel::USB::CEvent& event);
    void OnStreamClosed(Ostrel::USB::CEvent& event);
    void OnStreamResult(Ostrel::USB::CResultEvent& event);
    void OnStreamInterrupt(Ostrel::USB::CIOEvent& event);
    void OnStreamWrite(Ostrel::USB::CIOEvent& event);
    void OnStreamRead(Ostrel::USB::CIOEvent& event);

    Ostrel::USB::CFactory* m_factory = nullptr;
    std::unique_ptr<Ostrel::USB::CStreamDuplex> m_stream;
    std::unique_ptr<Ostrel::USB::CDeviceFilter> m_filter;
    int32_t m_maxMessageSize = 0;
    std::unique_ptr<Ostrel::USB::ITimer> m_reopenTimer;
    int32_t m_deniedPortIndex = -1;
};
} // namespace Ostrel::Port
