#include "USB/CUSBMan.h"

#include "Common/Crc16.h"
#include "USB/DeviceIdentification.h"
#include "USB/XUSBException.h"
#include "USBManager/DeviceInfo.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <wx/event.h>

namespace Ostrel::USB
{
using namespace Velloria::Platform;
using Ostrel::USBManager::SDeviceInfo;

namespace
{
constexpr int32_t WriteSequenceLimit = 0x7FFFFFFE;
// How long the GUI thread waits for a port's transfer to end: the previous asynchronous write
// holds the next one back, and a synchronous write, at most these; a closing port waits this long
// for the answer that ends its pending read.
constexpr auto WriteAsyncWait = std::chrono::milliseconds(5000);
constexpr auto WriteSyncWaitForAsync = std::chrono::milliseconds(100);
constexpr auto CloseReadWait = std::chrono::milliseconds(500);

// The instrument answers a version query of its control protocol (id 7, version 0, code 0) at
// once, which ends a pending bulk read: the 18-byte frame of lengths, ids and CRC, big-endian.
std::array<uint8_t, 18> BuildVersionQueryFrame()
{
    std::array<uint8_t, 18> frame{};
    const uint32_t fields[4] = {18, 7, 0, 0};
    for (size_t i = 0; i < 4; ++i)
        for (size_t b = 0; b < 4; ++b)
            frame[i * 4 + b] = static_cast<uint8_t>(fields[i] >> (24 - 8 * b));
    const uint16_t crc = Crc16Update(frame.data(), 16, 0xFFFF);
    frame[16] = static_cast<uint8_t>(crc >> 8);
    frame[17] = static_cast<uint8_t>(crc);
    return frame;
}

// Used when no backend could start: no device is ever found.
class CNoDevices : public IUsbBackend
{
  public:
    const char* GetName() const override { return "none"; }
    EUsbResult Enumerate(std::vector<SUsbDevicePath>& devices) override
    {
        devices.clear();
        return EUsbResult::Success;
    }
    EUsbResult Open(const std::string&, EUsbOpenMode, IUsbDataListener*, std::unique_ptr<IUsbDevice>&) override
    {
        return EUsbResult::NotFound;
    }
    void SetHotplugListener(IUsbHotplugListener*) override {}
};
} // namespace

class CUSBMan::CSlotListener : public IUsbDataListener
{
  public:
    CSlotListener(CUSBMan& manager, SPortSlot& slot) : m_manager(manager), m_slot(slot) {}
    void OnBulkReadDone(EUsbResult result, size_t count) override { m_manager.OnReadDone(m_slot, result, count); }
    void OnBulkWriteDone(EUsbResult result, size_t count) override { m_manager.OnWriteDone(m_slot, result, count); }
    void OnInterruptRecord(const uint8_t* record) override { m_manager.OnInterruptRecord(m_slot, record); }
    void OnInterruptError(EUsbResult result) override { m_manager.OnInterruptError(m_slot, result); }

  private:
    CUSBMan& m_manager;
    SPortSlot& m_slot;
};

struct CUSBMan::SPortSlot
{
    SPortSlot(CUSBMan& manager, uint8_t index)
        : portIndex(index), readBuffer(BufferBytes), writeBuffer(BufferBytes), adapter(manager, *this)
    {
    }

    std::string devicePath; // empty: slot free
    int row = 0;
    const uint8_t portIndex;
    std::unique_ptr<IUsbDevice> device; // set while open
    bool isOpen = false;
    std::atomic<bool> isOpening{false};
    std::atomic<bool> isReadPending{false};
    std::atomic<bool> isWritePending{false};
    std::atomic<bool> isClosing{false};
    std::atomic<bool> isSuspended{false};
    std::unique_ptr<SDeviceInfo> info;
    std::atomic<IStreamCallback*> listener{nullptr};
    bool hasInterruptEvents = false;
    std::vector<uint8_t> readBuffer;
    std::vector<uint8_t> writeBuffer;
    std::atomic<uint8_t*> readTarget{nullptr};
    std::atomic<intptr_t> writeCookie{0};
    std::atomic<int32_t> writeSequence{-1};
    // Counts opens: a re-arm posted for an earlier open of the slot is dropped.
    std::atomic<uint32_t> openGeneration{0};
    CSlotListener adapter;

    // A backend thread ends a pending transfer by clearing its flag here, which wakes the GUI
    // thread if it waits for that flag.
    void EndTransfer(std::atomic<bool>& isPending)
    {
        {
            std::lock_guard<std::mutex> lock(transferMutex);
            isPending = false;
        }
        transferEnded.notify_all();
    }
    // Waits at most limit for the flag to clear; true when it did.
    bool WaitForEnd(const std::atomic<bool>& isPending, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(transferMutex);
        return transferEnded.wait_for(lock, limit, [&isPending] { return !isPending; });
    }

  private:
    std::mutex transferMutex;
    std::condition_variable transferEnded;
};

// Carries work from the backend's threads to the GUI thread through the toolkit's pending queue.
class CUSBMan::CPoster : public wxEvtHandler
{
};

class CUSBMan::CHotplugListener : public IUsbHotplugListener
{
  public:
    explicit CHotplugListener(CUSBMan& manager) : m_manager(manager) {}
    void OnDevicesChanged() override
    {
        m_manager.m_poster->CallAfter([this] { m_manager.StartRescanTimer(); });
    }
    void OnSuspend() override
    {
        m_manager.m_poster->CallAfter([this] { m_manager.OnSystemSuspend(); });
    }
    void OnResume() override
    {
        m_manager.m_poster->CallAfter([this] { m_manager.OnSystemResume(); });
    }

  private:
    CUSBMan& m_manager;
};

int CUSBDeviceDriverList::IndexOf(const std::string& path) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].path == path)
            return static_cast<int>(i);
    return -1;
}

void CUSBDeviceDriverList::Remove(const std::string& path)
{
    std::erase_if(m_entries, [&](const SDevicePath& entry) { return entry.path == path; });
}

CUSBMan::CUSBMan(IFactoryCallback* listener, unsigned slotCount, std::unique_ptr<IUsbBackend> backend,
                 TimerMaker makeTimer)
    : m_listener(listener), m_backend(std::move(backend))
{
    if (!m_backend)
        m_backend = std::make_unique<CNoDevices>();
    slotCount = std::min(slotCount, 255u);
    for (unsigned i = 0; i < slotCount; ++i)
        m_slots.push_back(std::make_unique<SPortSlot>(*this, static_cast<uint8_t>(i)));
    m_timer = makeTimer([this] { Rescan(); });
    m_poster = std::make_unique<CPoster>();
    m_hotplug = std::make_unique<CHotplugListener>(*this);
    m_backend->SetHotplugListener(m_hotplug.get());
}

CUSBMan::~CUSBMan()
{
    m_backend->SetHotplugListener(nullptr);
    // Streams close their ports first; a port still open here is closed without reports so that
    // no completion reaches a listener or the poster after this.
    for (auto& slot : m_slots)
    {
        slot->isClosing = true;
        if (slot->device)
            slot->device->Close();
        slot->device.reset();
    }
    m_timer.reset();
    m_poster.reset();
}

void CUSBMan::StartRescanTimer()
{
    m_timer->Stop();
    m_timer->Start(RescanDelayMs);
}

bool CUSBMan::IsRescanTimerRunning() const
{
    return m_timer->IsRunning();
}

int32_t CUSBMan::NextWriteSequence()
{
    static std::mutex mutex;
    static int32_t counter = 0;
    std::lock_guard<std::mutex> lock(mutex);
    if (counter >= WriteSequenceLimit)
        return 0;
    return counter++;
}

CUSBMan::SPortSlot* CUSBMan::FindSlot(uint8_t portIndex) const
{
    return portIndex < m_slots.size() ? m_slots[portIndex].get() : nullptr;
}

CUSBMan::SPortSlot& CUSBMan::SlotOrThrow(uint8_t portIndex, int32_t code) const
{
    SPortSlot* slot = FindSlot(portIndex);
    if (!slot)
        throw XUSBException(code, EUsbResult::Disconnected);
    return *slot;
}

CUSBMan::SPortSlot* CUSBMan::FindSlotByPath(const std::string& path) const
{
    for (auto& slot : m_slots)
        if (!slot->devicePath.empty() && slot->devicePath == path)
            return slot.get();
    return nullptr;
}

CUSBMan::SPortSlot* CUSBMan::FirstFreeSlot() const
{
    for (auto& slot : m_slots)
        if (slot->devicePath.empty())
            return slot.get();
    return nullptr;
}

void CUSBMan::BuildDeviceList(std::vector<SDevicePath>& devices)
{
    devices.clear();
    std::vector<SUsbDevicePath> listed;
    const EUsbResult result = m_backend->Enumerate(listed);
    if (result != EUsbResult::Success)
    {
        m_listener->OnError({USBBuildDeviceListFailed, result});
        return;
    }
    // Row by row, in the backend's order within a row.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const SUsbDevicePath& a, const SUsbDevicePath& b) { return a.row < b.row; });
    for (const SUsbDevicePath& entry : listed)
        devices.push_back({entry.path, static_cast<int>(entry.row)});
}

int CUSBMan::QueryDeviceCapabilities(const std::string& path, int row, SDeviceInfo& info)
{
    return Ostrel::USB::QueryDeviceCapabilities(*m_backend, path, row, info, m_listener);
}

void CUSBMan::Rescan()
{
    std::vector<SDevicePath> current;
    BuildDeviceList(current);
    auto isCurrent = [&](const std::string& path) {
        return std::any_of(current.begin(), current.end(),
                           [&](const SDevicePath& entry) { return entry.path == path; });
    };
    std::vector<std::string> gone;
    for (size_t i = 0; i < m_known.Count(); ++i)
        if (!isCurrent(m_known.At(i).path))
            gone.push_back(m_known.At(i).path);
    std::vector<SDevicePath> added;
    for (const SDevicePath& entry : current)
        if (!m_known.Contains(entry.path))
            added.push_back(entry);

    for (const std::string& path : gone)
    {
        SPortSlot* slot = FindSlotByPath(path);
        if (!slot)
        {
            m_known.Remove(path);
            continue;
        }
        RemoveDevice(*slot);
    }

    for (const SDevicePath& entry : added)
    {
        // Without a free slot the path stays unknown, so the next rescan offers it again.
        SPortSlot* slot = FirstFreeSlot();
        if (!slot)
            continue;
        m_known.Add(entry);
        slot->info = std::make_unique<SDeviceInfo>(slot->portIndex);
        slot->devicePath = entry.path;
        slot->row = entry.row;
        switch (QueryDeviceCapabilities(entry.path, entry.row, *slot->info))
        {
        case QueryFilled:
            slot->hasInterruptEvents = slot->info->HasInterfaceFlag();
            m_listener->OnDeviceArrived(slot->portIndex);
            break;
        case QueryInUse:
            m_listener->OnPortError(slot->portIndex, {USBDeviceBusy, EUsbResult::Busy});
            break;
        default:
            break; // assigned and known; not asked again until it leaves
        }
    }
}

void CUSBMan::RemoveDevice(SPortSlot& slot)
{
    IStreamCallback* listener = slot.listener;
    if (slot.isOpen && listener)
        listener->OnRemoved();
    Forget(slot);
    m_listener->OnDeviceRemoved(slot.portIndex);
}

void CUSBMan::PostDeviceLost(SPortSlot& slot)
{
    const uint8_t index = slot.portIndex;
    const uint32_t generation = slot.openGeneration;
    m_poster->CallAfter(
        [this, index, generation]
        {
            SPortSlot* current = FindSlot(index);
            if (!current || current->openGeneration != generation || !current->isOpen || current->isClosing)
                return;
            // Nothing more can pass: the port is closed as at an unplug, so that whatever waits on it
            // ends now. A device still present is found again by the rescan and opens anew.
            RemoveDevice(*current);
            StartRescanTimer();
        });
}

void CUSBMan::NoteStartFailure(SPortSlot& slot, EUsbResult result)
{
    // A session that ended while nothing was outstanding (the instrument's far end died between two
    // transfers) has no completion to tell of it, and a device whose listing does not change (a
    // killed virtual instrument leaves its socket file) brings no rescan either: the start that finds
    // it gone loses the device, as a completion would have.
    if (result == EUsbResult::Disconnected)
        PostDeviceLost(slot);
}

void CUSBMan::ResetSlot(SPortSlot& slot)
{
    if (slot.device)
        slot.device->Close();
    slot.device.reset();
    slot.devicePath.clear();
    slot.row = 0;
    slot.isOpen = false;
    slot.isOpening = false;
    slot.isReadPending = false;
    slot.isWritePending = false;
    slot.isClosing = false;
    slot.isSuspended = false;
    slot.hasInterruptEvents = false;
    slot.listener = nullptr;
    slot.writeCookie = 0;
    slot.writeSequence = -1;
    slot.info.reset();
}

void CUSBMan::Forget(SPortSlot& slot)
{
    m_known.Remove(slot.devicePath);
    try
    {
        ClosePort(slot.portIndex);
    }
    catch (const XUSBException&)
    {
    }
    ResetSlot(slot);
}

void CUSBMan::CheckMessageSize(SPortSlot& slot)
{
    // An old driver answers nothing; the port manager reports it by its own flag.
    if (slot.info->IsOldDriver())
        return;
    const int32_t size = slot.info->GetMaxMessageSize();
    if (size < SmallestSupportedMessageSize)
    {
        slot.info->SetInUse(true);
        throw XUSBException(USBDeviceNotSupported);
    }
    // One read and one write buffer hold 0xC000 bytes: no frame may be longer.
    if (size > static_cast<int32_t>(BufferBytes))
        slot.info->SetMaxMessageSize(static_cast<int32_t>(BufferBytes));
}

void CUSBMan::OpenPort(uint8_t portIndex, IStreamCallback* listener, bool startReading)
{
    SPortSlot& slot = SlotOrThrow(portIndex, USBOpenFailed);
    if (slot.devicePath.empty() || !slot.info)
        throw XUSBException(USBOpenFailed, EUsbResult::Disconnected);
    CheckMessageSize(slot);
    slot.listener = listener;
    std::unique_ptr<IUsbDevice> device;
    const EUsbResult opened = m_backend->Open(slot.devicePath, EUsbOpenMode::Data, &slot.adapter, device);
    if (opened == EUsbResult::Busy || (opened == EUsbResult::Success && slot.isOpen))
    {
        slot.info->SetInUse(true);
        m_listener->OnPortError(portIndex, {USBDeviceBusy, EUsbResult::Busy});
        throw XUSBException(USBDeviceBusy);
    }
    if (opened != EUsbResult::Success)
        throw XUSBException(USBOpenFailed, opened);
    if (slot.hasInterruptEvents)
    {
        EUsbResult result = device->DrainInterruptRecords();
        if (result != EUsbResult::Success)
        {
            device->Close();
            throw XUSBException(USBInterruptReadFailed, result);
        }
        result = device->EnableInterruptRecords(true);
        if (result != EUsbResult::Success)
        {
            device->Close();
            throw XUSBException(USBRegisterEventFailed, result);
        }
    }
    slot.device = std::move(device);
    ++slot.openGeneration;
    slot.isOpen = true;
    slot.isClosing = false;
    slot.isReadPending = false;
    slot.isWritePending = false;
    if (!startReading)
        return;
    slot.isOpening = true;
    try
    {
        ReadAsync(portIndex, slot.readBuffer.data(), BufferBytes);
    }
    catch (...)
    {
        slot.isOpening = false;
        throw;
    }
    slot.isOpening = false;
}

void CUSBMan::ClosePort(uint8_t portIndex)
{
    SPortSlot* found = FindSlot(portIndex);
    if (!found || !found->isOpen || !found->device)
        return;
    SPortSlot& slot = *found;
    slot.isClosing = true;
    if (slot.isWritePending || slot.isReadPending)
    {
        try
        {
            if (slot.isWritePending)
                slot.device->CancelTransfers();
            if (slot.isReadPending)
            {
                const auto query = BuildVersionQueryFrame();
                if (WriteSync(portIndex, query.data(), query.size()) == query.size())
                    slot.WaitForEnd(slot.isReadPending, CloseReadWait);
            }
        }
        catch (const XUSBException&)
        {
        }
    }
    if (slot.hasInterruptEvents)
    {
        const EUsbResult result = slot.device->EnableInterruptRecords(false);
        // A device that left has nothing left to unregister.
        if (result != EUsbResult::Success && result != EUsbResult::Disconnected)
        {
            m_known.Remove(slot.devicePath);
            ResetSlot(slot);
            throw XUSBException(USBUnregisterEventFailed, result);
        }
    }
    slot.device->Close();
    slot.device.reset();
    slot.isOpen = false;
    slot.isReadPending = false;
    slot.isWritePending = false;
    slot.isSuspended = false;
}

void CUSBMan::ReadAsync(uint8_t portIndex, uint8_t* buffer, size_t length)
{
    SPortSlot& slot = SlotOrThrow(portIndex, USBReadFailed);
    if (slot.isReadPending)
        throw XUSBException(USBReadAlreadyPending);
    if (!slot.device)
        throw XUSBException(USBReadFailed, EUsbResult::Disconnected);
    slot.readTarget = buffer;
    slot.isReadPending = true;
    const EUsbResult result = slot.device->StartBulkRead(buffer, length);
    if (result == EUsbResult::Success)
        return;
    slot.isReadPending = false;
    NoteStartFailure(slot, result);
    if (result == EUsbResult::Pending)
        throw XUSBException(USBReadAlreadyPending);
    throw XUSBException(USBReadFailed, result);
}

int32_t CUSBMan::WriteAsync(uint8_t portIndex, const uint8_t* data, size_t length, intptr_t cookie)
{
    SPortSlot& slot = SlotOrThrow(portIndex, USBWriteFailed);
    if (!slot.device)
        throw XUSBException(USBWriteFailed, EUsbResult::Disconnected);
    // A block must never be copied past the write buffer.
    if (length > BufferBytes)
        throw XUSBException(USBWriteFailed, EUsbResult::TooLong);
    if (!slot.WaitForEnd(slot.isWritePending, WriteAsyncWait))
        throw XUSBException(USBWriteFailed, EUsbResult::Timeout);
    slot.writeCookie = cookie;
    const int32_t sequence = NextWriteSequence();
    slot.writeSequence = sequence;
    std::memcpy(slot.writeBuffer.data(), data, length);
    slot.isWritePending = true;
    const EUsbResult result = slot.device->StartBulkWrite(slot.writeBuffer.data(), length);
    if (result != EUsbResult::Success)
    {
        slot.isWritePending = false;
        NoteStartFailure(slot, result);
        throw XUSBException(USBWriteFailed, result);
    }
    return sequence;
}

size_t CUSBMan::WriteSync(uint8_t portIndex, const uint8_t* data, size_t length)
{
    SPortSlot& slot = SlotOrThrow(portIndex, USBWriteFailed);
    if (!slot.device)
        throw XUSBException(USBWriteFailed, EUsbResult::Disconnected);
    // The port is busy with its asynchronous write as long as that has not ended.
    if (!slot.WaitForEnd(slot.isWritePending, WriteSyncWaitForAsync))
        throw XUSBException(USBWriteFailed, EUsbResult::Busy);
    // Kept apart from the asynchronous write: its cookie and sequence stay, and no completion
    // of this write reaches the listener.
    size_t written = 0;
    const EUsbResult result = slot.device->WriteSync(data, length, WriteSyncTimeoutMs, written);
    if (result != EUsbResult::Success)
    {
        NoteStartFailure(slot, result);
        throw XUSBException(USBWriteFailed, result);
    }
    return written;
}

SDeviceInfo* CUSBMan::GetDeviceInfo(uint8_t portIndex)
{
    SPortSlot* slot = FindSlot(portIndex);
    return slot ? slot->info.get() : nullptr;
}

bool CUSBMan::IsPortOpen(uint8_t portIndex) const
{
    SPortSlot* slot = FindSlot(portIndex);
    return slot && slot->isOpen && slot->device;
}

bool CUSBMan::HasDevice(uint8_t portIndex) const
{
    SPortSlot* slot = FindSlot(portIndex);
    return slot && !slot->devicePath.empty();
}

void CUSBMan::SetDeviceInUse(uint8_t portIndex, bool isInUse)
{
    SPortSlot* slot = FindSlot(portIndex);
    if (slot && slot->info)
        slot->info->SetInUse(isInUse);
}

void CUSBMan::OnSystemSuspend()
{
    for (auto& slot : m_slots)
        if (slot->isOpen)
            slot->isSuspended = true;
}

void CUSBMan::OnSystemResume()
{
    for (auto& slot : m_slots)
    {
        if (!slot->isOpen || !slot->isSuspended)
            continue;
        slot->isSuspended = false;
        // A read that survived the sleep still runs; only a port without one reads again.
        if (!slot->isClosing && !slot->isReadPending)
            RearmRead(slot->portIndex);
    }
}

void CUSBMan::RearmRead(uint8_t portIndex)
{
    SPortSlot* slot = FindSlot(portIndex);
    if (!slot || !slot->isOpen || !slot->device || slot->isClosing)
        return;
    try
    {
        ReadAsync(portIndex, slot->readBuffer.data(), BufferBytes);
    }
    catch (const XUSBException& error)
    {
        if (IStreamCallback* listener = slot->listener)
            listener->OnStreamError(error.GetResult());
    }
}

void CUSBMan::OnReadDone(SPortSlot& slot, EUsbResult result, size_t count)
{
    slot.EndTransfer(slot.isReadPending);
    SResult reported{USBSuccess};
    if (result != EUsbResult::Success && !slot.isOpening && !slot.isSuspended)
        reported = {USBReadFailed, result};
    if (slot.isClosing || slot.isSuspended)
        return;
    IStreamCallback* listener = slot.listener;
    if (listener && count != 0)
        listener->OnReadComplete(reported, slot.readTarget, count);
    if (result == EUsbResult::Disconnected)
        PostDeviceLost(slot);
    if (reported.code == USBSuccess)
    {
        const uint8_t index = slot.portIndex;
        const uint32_t generation = slot.openGeneration;
        m_poster->CallAfter(
            [this, index, generation]
            {
                SPortSlot* current = FindSlot(index);
                if (current && current->openGeneration == generation)
                    RearmRead(index);
            });
    }
}

void CUSBMan::OnWriteDone(SPortSlot& slot, EUsbResult result, size_t count)
{
    const SResult reported{result == EUsbResult::Success ? USBSuccess : USBWriteFailed, result};
    IStreamCallback* listener = slot.listener;
    if (listener && !slot.isClosing)
        listener->OnWriteComplete(reported, count, slot.writeCookie, slot.writeSequence);
    slot.EndTransfer(slot.isWritePending);
    if (result == EUsbResult::Disconnected && !slot.isClosing)
        PostDeviceLost(slot);
}

void CUSBMan::OnInterruptRecord(SPortSlot& slot, const uint8_t* record)
{
    IStreamCallback* listener = slot.listener;
    if (listener && !slot.isClosing)
        listener->OnInterruptData({USBSuccess}, record, UsbInterruptRecordBytes);
}

void CUSBMan::OnInterruptError(SPortSlot& slot, EUsbResult result)
{
    IStreamCallback* listener = slot.listener;
    if (listener && !slot.isClosing)
        listener->OnInterruptData({USBInterruptReadFailed, result}, nullptr, 0);
}
} // namespace Ostrel::USB
