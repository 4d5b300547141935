/*
 * Finds USB instruments through libusb, opens them and moves their data with asynchronous
 * transfers. The backend owns the libusb context and an event thread that drives completions; each
 * opened device keeps its transfers in slots whose state is guarded by the device's mutex. A
 * completion callback marks its slot idle, then either tells the data listener or wakes the thread
 * waiting for a synchronous call. Devices depend on the backend's context and event thread, so
 * they must be closed before the backend is destroyed.
 */
#include "platform/LibusbBackend.h"
#include "platform/ListenerGate.h"
#include "platform/detail/BulkLimits.h"
#include "platform/detail/LibusbPipes.h"

#include "platform/SleepWatcher.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <libusb.h>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

namespace Velloria::Platform
{
using detail::ChoosePipes;
using detail::SPipes;

namespace
{
// The maker's devices name it so when no vendor id is configured.
constexpr const char* ManufacturerPrefix = "Tessary";
// What this layer answers for the driver-name query: not a legacy driver.
constexpr const char* DriverName = "libusb-1.0";
// Longest single wait of the event thread. It bounds how long a stop request can go unnoticed.
constexpr int EventPollMs = 200;

// Codes with a counterpart are translated silently; the rest are logged together with `what` and
// become Other. For example LIBUSB_ERROR_NO_MEM (-11) during "open" logs "libusb: open failed:
// LIBUSB_ERROR_NO_MEM (-11)".
EUsbResult FromLibusb(int error, const char* what)
{
    switch (error)
    {
    case LIBUSB_SUCCESS:
        return EUsbResult::Success;
    case LIBUSB_ERROR_ACCESS:
        return EUsbResult::NoPermission;
    case LIBUSB_ERROR_BUSY:
        return EUsbResult::Busy;
    case LIBUSB_ERROR_NO_DEVICE:
        return EUsbResult::Disconnected;
    case LIBUSB_ERROR_NOT_FOUND:
        return EUsbResult::NotFound;
    case LIBUSB_ERROR_TIMEOUT:
        return EUsbResult::Timeout;
    case LIBUSB_ERROR_PIPE:
        return EUsbResult::Stall;
    case LIBUSB_ERROR_OVERFLOW:
        return EUsbResult::Overflow;
    case LIBUSB_ERROR_IO:
        return EUsbResult::Io;
    case LIBUSB_ERROR_INVALID_PARAM:
        return EUsbResult::InvalidArgument;
    default:
        LogUsb(std::string("libusb: ") + what + " failed: " + libusb_error_name(error) + " (" + std::to_string(error) +
               ")");
        return EUsbResult::Other;
    }
}

// Has no default case, so a compiler can warn about an enumerator without a branch; a value
// outside the enumeration reaches the log line below the switch.
EUsbResult FromStatus(libusb_transfer_status status)
{
    switch (status)
    {
    case LIBUSB_TRANSFER_COMPLETED:
        return EUsbResult::Success;
    case LIBUSB_TRANSFER_CANCELLED:
        return EUsbResult::Cancelled;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return EUsbResult::Disconnected;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return EUsbResult::Timeout;
    case LIBUSB_TRANSFER_STALL:
        return EUsbResult::Stall;
    case LIBUSB_TRANSFER_OVERFLOW:
        return EUsbResult::Overflow;
    case LIBUSB_TRANSFER_ERROR:
        return EUsbResult::Io;
    }
    LogUsb("libusb: transfer ended with status " + std::to_string(static_cast<int>(status)));
    return EUsbResult::Other;
}

// The 1 also drops the list's reference on each device, so a device pointer taken from the list
// must not be used after the list is gone, unless something else, such as an open handle, still
// holds a reference.
struct SDeviceListDeleter
{
    void operator()(libusb_device** list) const { libusb_free_device_list(list, 1); }
};
using DeviceList = std::unique_ptr<libusb_device*, SDeviceListDeleter>;

struct SConfigDeleter
{
    void operator()(libusb_config_descriptor* config) const { libusb_free_config_descriptor(config); }
};
using ConfigDescriptor = std::unique_ptr<libusb_config_descriptor, SConfigDeleter>;

struct SHandleDeleter
{
    void operator()(libusb_device_handle* handle) const { libusb_close(handle); }
};
using DeviceHandle = std::unique_ptr<libusb_device_handle, SHandleDeleter>;

// libusb forbids freeing a transfer that is still in flight; CLibusbDevice::Close waits for all
// its slots before they are destroyed.
struct STransferDeleter
{
    void operator()(libusb_transfer* transfer) const { libusb_free_transfer(transfer); }
};
using Transfer = std::unique_ptr<libusb_transfer, STransferDeleter>;

// "usb:<bus>-<port>.<port>...@<address>": the address changes at every plug, so a device that
// left and came back between two listings is still seen as gone and arrived.
std::string PathOf(libusb_device* device)
{
    // USB allows at most seven ports between the root and a device, so eight entries are enough.
    uint8_t ports[8];
    const int depth = libusb_get_port_numbers(device, ports, sizeof(ports));
    std::string path = "usb:" + std::to_string(libusb_get_bus_number(device));
    // A negative depth, meaning an error, skips the loop and leaves the port part out. Bus 1,
    // ports 2 and 4, address 9 give "usb:1-2.4@9".
    for (int i = 0; i < depth; ++i)
        path += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
    return path + "@" + std::to_string(libusb_get_device_address(device));
}

// Prefers the active configuration and falls back to the first one, for instance when the device
// is not configured yet. Empty when neither descriptor can be read or ChoosePipes finds nothing
// suitable.
std::optional<SPipes> FindPipes(libusb_device* device)
{
    libusb_config_descriptor* raw = nullptr;
    if (libusb_get_active_config_descriptor(device, &raw) != LIBUSB_SUCCESS &&
        libusb_get_config_descriptor(device, 0, &raw) != LIBUSB_SUCCESS)
        return std::nullopt;
    ConfigDescriptor config(raw);
    return ChoosePipes(*config);
}

// One libusb transfer owned by a device: submitted from the caller's thread, completed on the
// event thread. `isActive` is guarded by the device's mutex.
struct SSlotTransfer
{
    // The 0 asks for no isochronous packets. The same transfer object is filled again for each
    // submission of the slot.
    Transfer transfer{libusb_alloc_transfer(0)};
    bool isActive = false;
};

// One opened instrument with its interface claimed. Bulk transfers work directly on the caller's
// buffers, which must therefore stay valid until the transfer has ended. Control transfers need
// Query mode and interrupt records need Data mode.
class CLibusbDevice : public IUsbDevice
{
  public:
    CLibusbDevice(DeviceHandle handle, const SPipes& pipes, EUsbOpenMode mode, IUsbDataListener* listener,
                  const libusb_device_descriptor& descriptor)
        : m_handle(std::move(handle)), m_pipes(pipes), m_mode(mode), m_listener(listener), m_descriptor(descriptor)
    {
    }
    // Goes through Close, so destruction also blocks until the transfers and listener calls have
    // ended.
    ~CLibusbDevice() override { Close(); }

    EUsbResult GetDriverName(std::string& name) override
    {
        name = DriverName;
        return EUsbResult::Success;
    }

    // Answers from the descriptors kept since opening, without bus traffic. Index 0 is how USB
    // says that a string does not exist; it is reported as Stall.
    EUsbResult GetStringIndex(EUsbStringIndex which, uint8_t& index) override
    {
        switch (which)
        {
        case EUsbStringIndex::Manufacturer:
            index = m_descriptor.iManufacturer;
            break;
        case EUsbStringIndex::Product:
            index = m_descriptor.iProduct;
            break;
        case EUsbStringIndex::Serial:
            index = m_descriptor.iSerialNumber;
            break;
        case EUsbStringIndex::Interface:
            index = m_pipes.interfaceString;
            break;
        }
        return index ? EUsbResult::Success : EUsbResult::Stall;
    }

    EUsbResult GetInterfaceNumber(uint16_t& number) override
    {
        number = static_cast<uint16_t>(m_pipes.interfaceNumber);
        return EUsbResult::Success;
    }

    // Sends one control request and blocks until it has ended. `setup` is the 8-byte USB setup
    // packet, and `length` stays 0 for anything but a successful IN request.
    EUsbResult ControlTransfer(const uint8_t* setup, uint8_t* data, size_t capacity, size_t& length,
                               unsigned timeoutMs) override
    {
        length = 0;
        if (m_mode != EUsbOpenMode::Query)
            return EUsbResult::InvalidArgument;
        // The length field is little-endian: bytes 0x12, 0x01 mean 0x0112, or 274 bytes. A request
        // for more than `capacity` is refused rather than shortened, which keeps the copy back
        // within the caller's buffer.
        const size_t asked = static_cast<size_t>(setup[6] | (setup[7] << 8));
        if (asked > capacity)
            return EUsbResult::InvalidArgument;
        // libusb expects the setup packet and the data in one block, so a request for 18 bytes
        // needs 26. The local buffer is sufficient because SubmitAndWait returns only when libusb
        // no longer uses it.
        std::vector<uint8_t> buffer(LIBUSB_CONTROL_SETUP_SIZE + asked);
        std::memcpy(buffer.data(), setup, LIBUSB_CONTROL_SETUP_SIZE);
        // The top bit of the first setup byte gives the direction. Data is copied in beforehand
        // only for OUT requests that carry some.
        if (!(setup[0] & LIBUSB_ENDPOINT_IN) && asked)
            std::memcpy(buffer.data() + LIBUSB_CONTROL_SETUP_SIZE, data, asked);
        libusb_fill_control_transfer(m_control.transfer.get(), m_handle.get(), buffer.data(), &OnSyncDone, this,
                                     timeoutMs);
        size_t count = 0;
        const EUsbResult result = SubmitAndWait(m_control, timeoutMs, count);
        // The count covers the data stage only, without the 8 setup bytes, hence the offset in the
        // copy.
        if (result == EUsbResult::Success && (setup[0] & LIBUSB_ENDPOINT_IN))
        {
            std::memcpy(data, buffer.data() + LIBUSB_CONTROL_SETUP_SIZE, count);
            length = count;
        }
        return result;
    }

    // Returns as soon as the read is submitted; the result arrives through OnBulkReadDone. Timeout
    // 0 lets the read wait until data comes, it is cancelled or the device fails.
    EUsbResult StartBulkRead(uint8_t* buffer, size_t capacity) override
    {
        if (const auto checked = detail::CheckBulkTransfer(m_mode, capacity, EUsbResult::InvalidArgument);
            checked != EUsbResult::Success)
            return checked;
        std::lock_guard<std::mutex> lock(m_mutex);
        // There is one slot for each direction, and a transfer in flight must not be refilled.
        if (m_read.isActive)
            return EUsbResult::Pending;
        libusb_fill_bulk_transfer(m_read.transfer.get(), m_handle.get(), m_pipes.bulkIn, buffer,
                                  static_cast<int>(capacity), &OnReadDone, this, 0);
        return Submit(m_read, "bulk read");
    }

    // The data is not copied: the caller keeps it unchanged until OnBulkWriteDone, or until Close
    // has returned.
    EUsbResult StartBulkWrite(const uint8_t* data, size_t length) override
    {
        if (const auto checked = detail::CheckBulkTransfer(m_mode, length, EUsbResult::TooLong);
            checked != EUsbResult::Success)
            return checked;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_write.isActive)
            return EUsbResult::Pending;
        FillBulkOut(m_write, data, length, &OnWriteDone);
        return Submit(m_write, "bulk write");
    }

    // Blocking counterpart of StartBulkWrite. It has its own slot and callback, so its end wakes
    // this thread and the listener hears nothing of it.
    EUsbResult WriteSync(const uint8_t* data, size_t length, unsigned timeoutMs, size_t& written) override
    {
        written = 0;
        if (const auto checked = detail::CheckBulkTransfer(m_mode, length, EUsbResult::TooLong);
            checked != EUsbResult::Success)
            return checked;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_write.isActive)
                return EUsbResult::Pending;
        }
        FillBulkOut(m_syncWrite, data, length, &OnSyncDone);
        // `written` is also filled when the transfer ends with an error such as a stall, so it can
        // be non-zero beside a failure.
        return SubmitAndWait(m_syncWrite, timeoutMs, written);
    }

    // Records are handed to the listener as they arrive and none are queued here, so there is
    // nothing to drain.
    EUsbResult DrainInterruptRecords() override { return EUsbResult::Success; }

    EUsbResult EnableInterruptRecords(bool isEnabled) override
    {
        if (m_mode != EUsbOpenMode::Data)
            return EUsbResult::InvalidArgument;
        std::lock_guard<std::mutex> lock(m_mutex);
        // OnInterruptDone reads this flag under the same mutex to decide whether to submit the
        // next read; one enabling call thus keeps the records coming.
        m_areInterruptsEnabled = isEnabled;
        if (!m_pipes.interruptIn)
            return EUsbResult::Success; // the device sends no records
        if (!isEnabled)
        {
            // The cancelled read ends in OnInterruptDone, which neither reports it as an error nor
            // submits it again.
            if (m_interrupt.isActive)
                libusb_cancel_transfer(m_interrupt.transfer.get());
            return EUsbResult::Success;
        }
        if (m_interrupt.isActive)
            return EUsbResult::Success;
        libusb_fill_interrupt_transfer(m_interrupt.transfer.get(), m_handle.get(), m_pipes.interruptIn,
                                       m_interruptBuffer, sizeof(m_interruptBuffer), &OnInterruptDone, this, 0);
        return Submit(m_interrupt, "interrupt read");
    }

    // Only requests the cancellation of the asynchronous read and write and does not wait. Their
    // ends still reach the listener, normally as Cancelled. Synchronous, control and interrupt
    // transfers go on.
    EUsbResult CancelTransfers() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_read.isActive)
            libusb_cancel_transfer(m_read.transfer.get());
        if (m_write.isActive)
            libusb_cancel_transfer(m_write.transfer.get());
        return EUsbResult::Success;
    }

    // Blocks until no transfer is in flight and no listener call is running, so the listener may
    // be destroyed afterwards. It must not be called from a listener callback, because it would
    // wait for that very callback to return. A repeated call finds no handle and succeeds.
    EUsbResult Close() override
    {
        if (!m_handle)
            return EUsbResult::Success;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // From here on Submit refuses new transfers and Finish no longer calls the listener.
            // Setting the flag under the mutex means that a transfer is either seen as active
            // below or never submitted.
            m_isClosing = true;
            for (SSlotTransfer* slot : {&m_read, &m_write, &m_syncWrite, &m_interrupt, &m_control})
                if (slot->isActive)
                    libusb_cancel_transfer(slot->transfer.get());
            // Cancelled transfers still complete; their buffers are ours until they have.
            m_changed.wait(lock,
                           [&]
                           {
                               // The slots alone are not enough: a callback marks its slot idle
                               // before it calls the listener, and m_callbacksRunning covers that
                               // remaining time.
                               return !m_read.isActive && !m_write.isActive && !m_syncWrite.isActive &&
                                      !m_interrupt.isActive && !m_control.isActive && m_callbacksRunning == 0;
                           });
        }
        // The interface is released while the handle is still open, and both steps come after the
        // wait because transfers in flight use the handle.
        libusb_release_interface(m_handle.get(), m_pipes.interfaceNumber);
        m_handle.reset();
        return EUsbResult::Success;
    }

  private:
    // The const_cast is needed because libusb has one buffer type for both directions; an OUT
    // transfer only reads it. With 512-byte packets, 1024 bytes are followed by an empty packet,
    // while 1000 bytes already end with a short one of 488.
    void FillBulkOut(SSlotTransfer& slot, const uint8_t* data, size_t length, libusb_transfer_cb_fn callback)
    {
        libusb_fill_bulk_transfer(slot.transfer.get(), m_handle.get(), m_pipes.bulkOut, const_cast<uint8_t*>(data),
                                  static_cast<int>(length), callback, this, 0);
        // A frame that fills its last packet is ended by a zero-length packet.
        slot.transfer->flags = LIBUSB_TRANSFER_ADD_ZERO_PACKET;
    }

    // With m_mutex held.
    EUsbResult Submit(SSlotTransfer& slot, const char* what)
    {
        if (m_isClosing)
            return EUsbResult::Cancelled;
        const int error = libusb_submit_transfer(slot.transfer.get());
        if (error != LIBUSB_SUCCESS)
            return FromLibusb(error, what);
        // Setting this after the submission is early enough: a callback that is already due needs
        // the mutex held here before it can clear the flag.
        slot.isActive = true;
        return EUsbResult::Success;
    }

    // Submits, waits up to timeoutMs for the end (cancelling on time-out and waiting for the
    // cancellation, so that the caller's data is free on return).
    EUsbResult SubmitAndWait(SSlotTransfer& slot, unsigned timeoutMs, size_t& count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const EUsbResult submitted = Submit(slot, "transfer");
        if (submitted != EUsbResult::Success)
            return submitted;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The condition is shared by all slots and listener calls, so the predicate filters out
        // wake-ups meant for others.
        if (!m_changed.wait_until(lock, deadline, [&] { return !slot.isActive; }))
        {
            // The transfer may have ended by itself in the meantime. The result of the
            // cancellation is therefore ignored, and the second wait covers both cases.
            libusb_cancel_transfer(slot.transfer.get());
            m_changed.wait(lock, [&] { return !slot.isActive; });
            // Only a transfer that was really cancelled counts as timed out; one that finished
            // just before keeps its own status and count. A transfer cancelled by Close before the
            // deadline does not come through here and answers Cancelled.
            if (slot.transfer->status == LIBUSB_TRANSFER_CANCELLED)
                return EUsbResult::Timeout;
        }
        count = static_cast<size_t>(slot.transfer->actual_length);
        return FromStatus(slot.transfer->status);
    }

    // Marks the transfer ended and tells the listener, unless the device is closing.
    template <typename Report>
    static void Finish(libusb_transfer* transfer, SSlotTransfer CLibusbDevice::*slot, Report report)
    {
        // `slot` is a pointer to member, which lets the read, write and interrupt callbacks share
        // this code.
        auto* self = static_cast<CLibusbDevice*>(transfer->user_data);
        bool isClosing;
        {
            // The slot becomes idle before the report, so the listener can start the next transfer
            // from inside its callback. The counter rises under the same lock, which leaves no
            // moment in which Close could take the device for idle.
            std::lock_guard<std::mutex> lock(self->m_mutex);
            (self->*slot).isActive = false;
            isClosing = self->m_isClosing;
            ++self->m_callbacksRunning;
        }
        // The mutex is not held during the report, because the listener may call methods that lock
        // it, and it is not recursive.
        if (!isClosing)
            report(*self, transfer);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            --self->m_callbacksRunning;
        }
        // Wakes Close, which may be waiting for the slot or for the callback counter.
        self->m_changed.notify_all();
    }

    // Ends a bulk transfer of the slot: report hears its result and, when it succeeded, the bytes moved.
    static void FinishBulk(libusb_transfer* transfer, SSlotTransfer CLibusbDevice::*slot,
                           void (IUsbDataListener::*report)(EUsbResult, size_t))
    {
        Finish(transfer, slot,
               [report](CLibusbDevice& self, libusb_transfer* done)
               {
                   // After a failure the listener gets 0 bytes, even if part of the data was
                   // moved.
                   const EUsbResult result = FromStatus(done->status);
                   (self.m_listener->*report)(result, result == EUsbResult::Success ? done->actual_length : 0);
               });
    }

    static void LIBUSB_CALL OnReadDone(libusb_transfer* transfer)
    {
        FinishBulk(transfer, &CLibusbDevice::m_read, &IUsbDataListener::OnBulkReadDone);
    }

    static void LIBUSB_CALL OnWriteDone(libusb_transfer* transfer)
    {
        FinishBulk(transfer, &CLibusbDevice::m_write, &IUsbDataListener::OnBulkWriteDone);
    }

    // Shared by the synchronous write and the control transfer, told apart by the transfer
    // pointer. It only marks the slot idle; the waiting thread reads status and length from the
    // transfer itself.
    static void LIBUSB_CALL OnSyncDone(libusb_transfer* transfer)
    {
        auto* self = static_cast<CLibusbDevice*>(transfer->user_data);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            if (transfer == self->m_syncWrite.transfer.get())
                self->m_syncWrite.isActive = false;
            else
                self->m_control.isActive = false;
        }
        self->m_changed.notify_all();
    }

    static void LIBUSB_CALL OnInterruptDone(libusb_transfer* transfer)
    {
        Finish(transfer, &CLibusbDevice::m_interrupt,
               [](CLibusbDevice& self, libusb_transfer* done)
               {
                   // Only a record of the full size is passed on; a shorter one is dropped and
                   // reading continues. Cancellation and time-out are silent, while other failures
                   // are reported and end the reading, since the condition below does not submit
                   // again after them.
                   if (done->status == LIBUSB_TRANSFER_COMPLETED &&
                       done->actual_length == static_cast<int>(UsbInterruptRecordBytes))
                       self.m_listener->OnInterruptRecord(done->buffer);
                   else if (done->status != LIBUSB_TRANSFER_COMPLETED && done->status != LIBUSB_TRANSFER_CANCELLED &&
                            done->status != LIBUSB_TRANSFER_TIMED_OUT)
                       self.m_listener->OnInterruptError(FromStatus(done->status));
                   // Runs after the listener has returned, so the next record cannot overwrite the
                   // buffer while it is being read, and a listener that has just disabled the
                   // records is respected.
                   std::lock_guard<std::mutex> lock(self.m_mutex);
                   if (self.m_areInterruptsEnabled && !self.m_isClosing &&
                       (done->status == LIBUSB_TRANSFER_COMPLETED || done->status == LIBUSB_TRANSFER_TIMED_OUT))
                       self.Submit(self.m_interrupt, "interrupt read");
               });
    }

    // Empty once closed, which is how Close recognises a repeated call.
    DeviceHandle m_handle;
    SPipes m_pipes;
    EUsbOpenMode m_mode;
    // Not owned. It must stay valid until Close has returned; Open accepts null outside Data mode.
    IUsbDataListener* m_listener;
    libusb_device_descriptor m_descriptor;

    // Guards the isActive flags of the slots, m_areInterruptsEnabled, m_isClosing and
    // m_callbacksRunning.
    std::mutex m_mutex;
    // Notified after a transfer has ended and after a listener call has returned.
    std::condition_variable m_changed;
    SSlotTransfer m_read;
    SSlotTransfer m_write;
    SSlotTransfer m_syncWrite;
    SSlotTransfer m_interrupt;
    SSlotTransfer m_control;
    uint8_t m_interruptBuffer[UsbInterruptRecordBytes] = {};
    bool m_areInterruptsEnabled = false;
    // Never reset: a closed device cannot be used again.
    bool m_isClosing = false;
    // Completion callbacks that have marked their slot idle but are not yet done with the
    // listener.
    int m_callbacksRunning = 0;
};

// Lists and opens instruments and forwards plug and sleep events to one hot-plug listener. It
// takes over the libusb context and runs its events on a thread of its own.
class CLibusbBackend : public IUsbBackend
{
  public:
    CLibusbBackend(libusb_context* context, uint16_t vendorId) : m_context(context), m_vendorId(vendorId)
    {
        // Started in the body rather than in the initialiser list, because the thread reads
        // m_isStopping, which is declared after m_thread and would not be initialised yet.
        m_thread = std::thread([this] { RunEvents(); });
    }
    ~CLibusbBackend() override
    {
        // The event sources go first, while the event thread still runs. The stop flag is set
        // before the interrupt so that the woken loop sees it, and the context is freed only after
        // the thread has left it.
        SetHotplugListener(nullptr);
        m_isStopping = true;
        libusb_interrupt_event_handler(m_context);
        m_thread.join();
        libusb_exit(m_context);
    }

    const char* GetName() const override { return "libusb"; }

    // An empty list with Success means that no instrument is connected; a failed listing gives an
    // empty list and the error.
    EUsbResult Enumerate(std::vector<SUsbDevicePath>& devices) override
    {
        devices.clear();
        DeviceList list;
        EUsbResult result = EUsbResult::Success;
        for (libusb_device* candidate : ListDevices(list, result))
            if (IsInstrument(candidate))
                devices.push_back({PathOf(candidate), EUsbInterfaceRow::Control});
        return result;
    }

    EUsbResult Open(const std::string& path, EUsbOpenMode mode, IUsbDataListener* listener,
                    std::unique_ptr<IUsbDevice>& device) override
    {
        device.reset();
        // Data mode needs a listener because the completion callbacks call it without checking for
        // null.
        if (mode == EUsbOpenMode::Data && !listener)
            return EUsbResult::InvalidArgument;
        DeviceList list;
        // ListDevices overwrites this only on failure, so a listing without the path answers
        // NotFound. That includes a path from before a replug, whose address no longer matches.
        EUsbResult result = EUsbResult::NotFound;
        for (libusb_device* candidate : ListDevices(list, result))
            if (PathOf(candidate) == path)
                return OpenDevice(candidate, mode, listener, device);
        return result;
    }

    // Replaces the listener by taking down the old event sources and then setting up new ones;
    // null only takes them down.
    void SetHotplugListener(IUsbHotplugListener* listener) override
    {
        m_sleepWatcher.reset();
        if (m_isHotplugRegistered)
        {
            libusb_hotplug_deregister_callback(m_context, m_hotplugHandle);
            m_isHotplugRegistered = false;
        }
        // libusb may still be running the callback on its event thread after deregistration;
        // the old listener is free to go only when that call has returned.
        m_listener.Set(listener);
        if (!listener)
            return;
        m_sleepWatcher = std::make_unique<CSleepWatcher>(
            [this](bool isSleeping)
            {
                // The listener is looked up through the gate at each event instead of being
                // captured, so the watcher holds no pointer of its own to it.
                m_listener.Call(
                    [isSleeping](IUsbHotplugListener& current)
                    {
                        if (isSleeping)
                            current.OnSuspend();
                        else
                            current.OnResume();
                    });
            });
        // Without hot-plug support the listener still gets sleep and resume events, but no device
        // changes; those show only by calling Enumerate.
        if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG))
            return;
        // Vendor id 0 stands for none configured. The listener then hears about every device on
        // the bus, not just instruments.
        const int vendor = m_vendorId ? m_vendorId : LIBUSB_HOTPLUG_MATCH_ANY;
        // Without flags, devices that are already connected are not announced; the caller gets
        // those from Enumerate.
        const int error = libusb_hotplug_register_callback(
            m_context,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            LIBUSB_HOTPLUG_NO_FLAGS, vendor, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, &OnHotplug, this,
            &m_hotplugHandle);
        // A failed registration does not undo the sleep watcher, and the flag stays false so that
        // nothing is deregistered later.
        if (error == LIBUSB_SUCCESS)
            m_isHotplugRegistered = true;
        else
            FromLibusb(error, "hot-plug registration");
    }

  private:
    // Passes on only that something changed, not which device or in which direction; the listener
    // has to list the devices to find out.
    static int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device*, libusb_hotplug_event, void* self)
    {
        static_cast<CLibusbBackend*>(self)->m_listener.Call([](IUsbHotplugListener& listener)
                                                            { listener.OnDevicesChanged(); });
        return 0; // stay registered
    }

    void RunEvents()
    {
        while (!m_isStopping)
        {
            // 200 ms become 200000 microseconds, below the one million that the microseconds field
            // must not reach.
            timeval timeout{0, EventPollMs * 1000};
            libusb_handle_events_timeout_completed(m_context, &timeout, nullptr);
        }
    }

    // With a configured vendor id the device descriptor decides alone. Otherwise the device is
    // opened briefly to compare the start of its manufacturer string.
    bool IsInstrument(libusb_device* device)
    {
        libusb_device_descriptor descriptor;
        if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS)
            return false;
        if (m_vendorId)
            return descriptor.idVendor == m_vendorId;
        if (!descriptor.iManufacturer)
            return false;
        libusb_device_handle* raw = nullptr;
        if (libusb_open(device, &raw) != LIBUSB_SUCCESS)
            return false; // not ours to read; a configured vendor id lists it regardless
        DeviceHandle handle(raw);
        // A USB string descriptor has at most 255 bytes, 2 of them header, so it holds up to 126
        // characters and always fits.
        unsigned char text[256];
        const int length =
            libusb_get_string_descriptor_ascii(handle.get(), descriptor.iManufacturer, text, sizeof(text));
        const size_t prefix = std::strlen(ManufacturerPrefix);
        // The prefix length is cast to int because `length` is negative on error and would look
        // huge as an unsigned value. A 4-letter name fails against the 7-letter prefix here,
        // before any comparison of bytes.
        return length >= static_cast<int>(prefix) && std::memcmp(text, ManufacturerPrefix, prefix) == 0;
    }

    // The devices on the bus now, valid while list keeps them; none, with result set to the
    // failure, when they cannot be listed (result is left as it is otherwise).
    std::span<libusb_device* const> ListDevices(DeviceList& list, EUsbResult& result)
    {
        libusb_device** raw = nullptr;
        const ssize_t count = libusb_get_device_list(m_context, &raw);
        if (count < 0)
        {
            result = FromLibusb(static_cast<int>(count), "listing devices");
            return {};
        }
        // The caller's list takes ownership, which keeps the returned span valid after this
        // function.
        list.reset(raw);
        return {raw, static_cast<size_t>(count)};
    }

    // `device` is set only after every step has succeeded. Before that, each early return closes
    // the handle through DeviceHandle.
    EUsbResult OpenDevice(libusb_device* usbDevice, EUsbOpenMode mode, IUsbDataListener* listener,
                          std::unique_ptr<IUsbDevice>& device)
    {
        libusb_device_descriptor descriptor;
        int error = libusb_get_device_descriptor(usbDevice, &descriptor);
        if (error != LIBUSB_SUCCESS)
            return FromLibusb(error, "device descriptor");
        const std::optional<SPipes> pipes = FindPipes(usbDevice);
        if (!pipes)
            return EUsbResult::NotFound;
        libusb_device_handle* raw = nullptr;
        error = libusb_open(usbDevice, &raw);
        if (error != LIBUSB_SUCCESS)
            return FromLibusb(error, "open");
        DeviceHandle handle(raw);
        // Must come before the claim: libusb then detaches a kernel driver when claiming and
        // attaches it again on release. The result is ignored because platforms without this
        // feature answer with an error.
        libusb_set_auto_detach_kernel_driver(handle.get(), 1);
        // Claiming the interface makes the open exclusive: another claim answers busy.
        error = libusb_claim_interface(handle.get(), pipes->interfaceNumber);
        if (error != LIBUSB_SUCCESS)
            return FromLibusb(error, "claiming the interface");
        // The handle moves into the device together with the claim, which Close gives back.
        device = std::make_unique<CLibusbDevice>(std::move(handle), *pipes, mode, listener, descriptor);
        return EUsbResult::Success;
    }

    libusb_context* m_context;
    // 0 when none is configured; instruments are then recognised by their manufacturer string.
    uint16_t m_vendorId;
    std::thread m_thread;
    // Atomic because the destructor sets it while the event thread reads it.
    std::atomic<bool> m_isStopping{false};
    CListenerGate<IUsbHotplugListener> m_listener;
    // Meaningful only while m_isHotplugRegistered is true.
    libusb_hotplug_callback_handle m_hotplugHandle = 0;
    bool m_isHotplugRegistered = false;
    // Exists only while a listener is set.
    std::unique_ptr<CSleepWatcher> m_sleepWatcher;
};
} // namespace

// Makes the translation available outside this unit; "operation" appears only in the log line for
// codes without a counterpart.
EUsbResult LibusbErrorToResult(int libusbError)
{
    return FromLibusb(libusbError, "operation");
}

// Null when libusb cannot start, with the reason logged. The context is private to this backend,
// whose destructor ends it.
std::unique_ptr<IUsbBackend> CreateLibusbBackend(uint16_t vendorId)
{
    libusb_context* context = nullptr;
    const int error = libusb_init(&context);
    if (error != LIBUSB_SUCCESS)
    {
        LogUsb(std::string("libusb: cannot start: ") + libusb_error_name(error));
        return nullptr;
    }
    return std::make_unique<CLibusbBackend>(context, vendorId);
}
} // namespace Velloria::Platform
