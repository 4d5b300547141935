#pragma once

#include "USB/Callbacks.h"
#include "USB/Timer.h"
#include "USB/XUSBException.h"
#include "platform/UsbBackend.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ostrel::USBManager
{
struct SDeviceInfo;
}

namespace Ostrel::USB
{
// One listed device: its path and the interface row it was listed under.
struct SDevicePath
{
    std::string path;
    int row = 1;
};

// The device paths currently known, in order of discovery. A path is here only while it holds a
// port slot, so a device that found no free slot is tried again at the next rescan.
class CUSBDeviceDriverList
{
  public:
    bool Contains(const std::string& path) const { return IndexOf(path) >= 0; }
    int IndexOf(const std::string& path) const;
    void Add(const SDevicePath& entry) { m_entries.push_back(entry); }
    void SetRow(size_t index, int row) { m_entries.at(index).row = row; }
    void Remove(const std::string& path);
    size_t Count() const { return m_entries.size(); }
    const SDevicePath& At(size_t index) const { return m_entries.at(index); }

  private:
    std::vector<SDevicePath> m_entries;
};

// The lowest layer of the instrument link: finds the instrument's devices through the USB
// backend, keeps a fixed table of port slots, opens and closes devices, runs one bulk read and
// one asynchronous bulk write per port, passes interrupt records on, and follows arrivals,
// removals, suspend and resume. It moves byte blocks only and reports through IFactoryCallback
// (device news) and the IStreamCallback of each open port.
//
// Threads: every public operation runs on the GUI thread. Transfer completions and interrupt
// records arrive on the backend's threads and go straight to the listeners (which only post);
// the next read of a port, device changes, suspend and resume are posted back to the GUI thread.
// An operation that waits for a port's transfer wakes when the backend's thread ends it.
// Operations throw XUSBException; results from the backend's threads travel as SResult. Either
// carries the backend's result as its cause.
class CUSBMan
{
  public:
    // Size of each slot's read and write buffer: one bulk read asks for this much, and no
    // asynchronous write may be longer.
    static constexpr size_t BufferBytes = 0xC000;
    // Device changes are coalesced: the rescan runs this long after the last one.
    static constexpr int RescanDelayMs = 250;
    // The smallest maximum message size that carries every request of bounded length the program
    // sends (a dependency list of eight entries with full names is 1286 bytes).
    static constexpr int32_t SmallestSupportedMessageSize = 1286;
    static constexpr int WriteSyncTimeoutMs = 5000;

    // listener: device news (not owned, outlives the manager). backend: where devices come from
    // (nullptr: a backend with no devices). makeTimer: the rescan timer's maker.
    CUSBMan(IFactoryCallback* listener, unsigned slotCount, std::unique_ptr<Velloria::Platform::IUsbBackend> backend,
            TimerMaker makeTimer = MakeToolkitTimer);
    ~CUSBMan();
    CUSBMan(const CUSBMan&) = delete;
    CUSBMan& operator=(const CUSBMan&) = delete;

    // (Re)starts the one-shot rescan timer.
    void StartRescanTimer();
    bool IsRescanTimerRunning() const;
    // Lists devices and reports arrivals and removals (also the timer's expiry).
    void Rescan();
    // Lists the present devices row by row; a listing failure is reported as
    // USBBuildDeviceListFailed through OnError.
    void BuildDeviceList(std::vector<SDevicePath>& devices);
    // Identifies the device at path; see QueryDeviceCapabilities in DeviceIdentification.h.
    [[nodiscard]] int QueryDeviceCapabilities(const std::string& path, int row, Ostrel::USBManager::SDeviceInfo& info);

    // Opens the slot's device for data; with startReading the read cycle starts. Throws
    // USBDeviceBusy (after reporting it through OnPortError) when another program holds it,
    // USBOpenFailed (cause NoPermission: no permission), USBDeviceNotSupported when its maximum
    // message size is too small for the program's requests, USBInterruptReadFailed,
    // USBRegisterEventFailed, USBReadFailed.
    void OpenPort(uint8_t portIndex, IStreamCallback* listener, bool startReading);
    // Closes an open port (nothing otherwise). A pending read is ended by the instrument's answer
    // to a version query, waited for at most 500 ms. Throws USBUnregisterEventFailed, after
    // which the slot is forgotten.
    void ClosePort(uint8_t portIndex);
    // Starts the port's bulk read into buffer (kept alive by the caller). Throws
    // USBReadAlreadyPending, USBReadFailed.
    void ReadAsync(uint8_t portIndex, uint8_t* buffer, size_t length);
    // Copies data into the port's write buffer and starts the write; returns its sequence number.
    // Waits (up to 5000 ms) for the previous asynchronous write of the port. Throws USBWriteFailed.
    int32_t WriteAsync(uint8_t portIndex, const uint8_t* data, size_t length, intptr_t cookie);
    // Writes data and waits at most 5000 ms; returns the bytes written. Never reported to the
    // port's listener. Throws USBWriteFailed.
    size_t WriteSync(uint8_t portIndex, const uint8_t* data, size_t length);

    // The slot's device information, or nullptr when the slot has no device.
    Ostrel::USBManager::SDeviceInfo* GetDeviceInfo(uint8_t portIndex);
    bool IsPortOpen(uint8_t portIndex) const;
    bool HasDevice(uint8_t portIndex) const;
    // Number of known device paths.
    size_t GetDeviceCount() const { return m_known.Count(); }
    void SetDeviceInUse(uint8_t portIndex, bool isInUse);
    unsigned GetSlotCount() const { return static_cast<unsigned>(m_slots.size()); }
    Velloria::Platform::IUsbBackend& GetBackend() { return *m_backend; }

    // System suspend and resume (posted here from the backend's news).
    void OnSystemSuspend();
    void OnSystemResume();

    // Process-wide write sequence numbers: 0, 1, 2, ... up to 0x7FFFFFFE, then always 0.
    static int32_t NextWriteSequence();

  private:
    struct SPortSlot;
    class CSlotListener;
    class CHotplugListener;
    class CPoster;

    SPortSlot* FindSlot(uint8_t portIndex) const;
    SPortSlot& SlotOrThrow(uint8_t portIndex, int32_t code) const;
    SPortSlot* FindSlotByPath(const std::string& path) const;
    SPortSlot* FirstFreeSlot() const;
    void Forget(SPortSlot& slot);
    // Tells an open slot's stream that its device left, forgets the slot, reports the removal.
    void RemoveDevice(SPortSlot& slot);
    // From a backend thread or the GUI thread: the open device ended the session; removed on the GUI
    // thread.
    void PostDeviceLost(SPortSlot& slot);
    // GUI thread: a transfer could not start; a device found gone is lost as by PostDeviceLost.
    void NoteStartFailure(SPortSlot& slot, Velloria::Platform::EUsbResult result);
    void ResetSlot(SPortSlot& slot);
    void CheckMessageSize(SPortSlot& slot);
    void RearmRead(uint8_t portIndex);

    // Backend thread.
    void OnReadDone(SPortSlot& slot, Velloria::Platform::EUsbResult result, size_t count);
    void OnWriteDone(SPortSlot& slot, Velloria::Platform::EUsbResult result, size_t count);
    void OnInterruptRecord(SPortSlot& slot, const uint8_t* record);
    void OnInterruptError(SPortSlot& slot, Velloria::Platform::EUsbResult result);

    IFactoryCallback* m_listener;
    std::unique_ptr<Velloria::Platform::IUsbBackend> m_backend;
    CUSBDeviceDriverList m_known;
    std::vector<std::unique_ptr<SPortSlot>> m_slots;
    std::unique_ptr<ITimer> m_timer;
    std::unique_ptr<CPoster> m_poster;
    std::unique_ptr<CHotplugListener> m_hotplug;
};
} // namespace Ostrel::USB
