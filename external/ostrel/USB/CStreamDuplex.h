#pragma once

#include "USB/CDeviceFilter.h"
#include "USB/CEventHandlerEx.h"
#include "USB/Callbacks.h"
#include "USB/XUSBException.h"

#include <atomic>
#include <cstdint>

namespace Ostrel::USBManager
{
struct SDeviceInfo;
}

namespace Ostrel::USB
{
class CEvent;
class CFactory;
class CUSBMan;

// One opened, or waiting, port: writes go to its slot, and the slot's news become events posted
// to the stream's port (its target). A waiting stream (port index 255) opens the first arriving
// device that passes its filter. GUI thread, but for the IStreamCallback operations, which only
// post.
class CStreamDuplex : public Ostrel::CEventHandlerEx, public IStreamCallback
{
  public:
    // Opens portIndex at once (wxEVT_USB_STREAM_OPENED, or wxEVT_USB_STREAM_RESULT on failure).
    CStreamDuplex(CFactory& factory, uint8_t portIndex, wxEvtHandler* port, int eventId);
    // Waits for a device that passes filter.
    CStreamDuplex(CFactory& factory, const CDeviceFilter& filter, wxEvtHandler* port, int eventId);
    ~CStreamDuplex() override;

    void SetEnabled(bool isEnabled) { m_isEnabled = isEnabled; }
    bool IsEnabled() const { return m_isEnabled; }
    uint8_t GetPortIndex() const { return m_portIndex; }
    bool IsOpen() const;
    // The device information of the stream's port, or nullptr while it waits.
    Ostrel::USBManager::SDeviceInfo* GetDeviceInfo() const;
    const CDeviceFilter& GetFilter() const { return m_filter; }
    // Closes the port (the stream keeps its index). Throws XUSBException.
    void Close();
    // The manager's writes on the stream's port; a waiting stream throws USBWriteFailed (cause
    // Disconnected) without reaching the manager.
    size_t WriteSync(const uint8_t* data, size_t length);
    int32_t WriteAsync(const uint8_t* data, size_t length, intptr_t cookie);

    // IStreamCallback.
    void OnInterruptData(SResult result, const uint8_t* data, size_t size) override;
    void OnReadComplete(SResult result, const uint8_t* data, size_t size) override;
    void OnWriteComplete(SResult result, size_t bytes, intptr_t cookie, int32_t sequence) override;
    void OnStreamError(SResult result) override;
    void OnRemoved() override;

  private:
    void OnDeviceArrived(CEvent& event);
    void PostIO(wxEventType type, SResult result, const uint8_t* data, size_t size, intptr_t cookie, int32_t sequence);
    void PostResult(SResult result);
    void PostPlain(wxEventType type);

    CFactory& m_factory;
    CUSBMan& m_usbMan;
    std::atomic<uint8_t> m_portIndex;
    CDeviceFilter m_filter;
    std::atomic<bool> m_isEnabled{true};
};
} // namespace Ostrel::USB
