#pragma once

#include "USB/CEventHandlerEx.h"
#include "USB/Callbacks.h"
#include "USB/Timer.h"

#include <cstdint>
#include <memory>

namespace Velloria::Platform
{
class IUsbBackend;
}

namespace Ostrel::USB
{
class CDeviceFilter;
class CStreamDuplex;
class CUSBMan;

// The setting "UsbVendorId" of the process's configuration (decimal, or hexadecimal after "0x"):
// the maker's USB vendor id that identifies an instrument; 0 when unset or not a 16-bit number
// (which is logged).
uint16_t ReadVendorIdSetting();

// Owns the USB device manager, turns its device news into events on the owner's chain and hands
// out one stream per opened instrument. One factory exists at a time. GUI thread, but for the
// IFactoryCallback operations, which only post.
class CFactory : public Ostrel::CEventHandlerEx, public IFactoryCallback
{
  public:
    static constexpr unsigned SlotCount = 20;

    // owner: where the factory's events end (not owned; the port manager). backend: nullptr
    // picks one from the backend table (virtual instruments when VELLORIA_VIRTUAL_INSTRUMENTS is
    // set, else libusb with the "UsbVendorId" setting). makeTimer: the rescan timer's maker.
    CFactory(wxEvtHandler* owner, int eventId, std::unique_ptr<Velloria::Platform::IUsbBackend> backend = nullptr,
             TimerMaker makeTimer = MakeToolkitTimer);
    ~CFactory() override;

    // The factory that exists now, or nullptr.
    static CFactory* GetInstance();

    // A stream for the first slot (of all 20) whose device matches filter, is not marked in use
    // and is not open, opened at once; else a stream that waits for a matching arrival. port:
    // the stream's target (not owned). The caller owns the stream.
    std::unique_ptr<CStreamDuplex> OpenStream(const CDeviceFilter& filter, wxEvtHandler* port, int eventId);
    // Marks the slot's device in use: OpenStream passes it over until it is found again.
    void SetDeviceInUse(uint8_t portIndex);
    CUSBMan& GetUSBMan() { return *m_usbMan; }

    // IFactoryCallback: each posts one event through the chain.
    void OnDeviceArrived(uint8_t portIndex) override;
    void OnDeviceRemoved(uint8_t portIndex) override;
    void OnPortError(uint8_t portIndex, SResult result) override;
    void OnError(SResult result) override;

  private:
    std::unique_ptr<CUSBMan> m_usbMan;
};
} // namespace Ostrel::USB
