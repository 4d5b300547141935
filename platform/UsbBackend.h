#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The USB layer under the instrument link. It stands where the maker's kernel driver stands on the
// instrument's original platform: it lists the instrument's devices by interface row, answers the
// driver queries, opens a device exclusively and moves bulk blocks, interrupt records, arrivals,
// removals, suspend and resume. Two backends implement it with the same observable behaviour:
// libusb-1.0 for real instruments and the virtual instrument's socket folder.
//
// Threads: "caller" below is the thread that owns the object (the GUI thread in the program);
// "layer thread" is a thread of the backend's own. Completions and news always arrive on a layer
// thread, never inside the call that started them.

namespace Velloria::Platform
{
// Every operation answers one of these. Each cause has its own code; an OS or library error that
// has no code of its own is logged with its raw value and answered as Other.
enum class EUsbResult : int
{
    Success = 0,
    NotFound = 1,         // no such device (never was, or gone before the call)
    Busy = 2,             // another program holds the device
    NoPermission = 3,     // the user may not open the device (udev rule missing)
    Io = 4,               // transfer failed on the bus
    Timeout = 5,          // the transfer did not end within its time-out
    Stall = 6,            // the device refused the request (control or bulk endpoint stalled)
    Overflow = 7,         // the device sent more than the buffer holds
    Disconnected = 8,     // the device left while open
    Pending = 9,          // the one transfer of this kind is still outstanding
    Cancelled = 10,       // ended by CancelTransfers or Close
    InvalidArgument = 11, // a length or index out of range, or the wrong open mode
    TooLong = 12,         // a block to write is longer than one transfer carries (UsbMaxTransferBytes)
    Other = 13,           // anything else (logged)
};

// Stable name of a code, for logs ("EUsbResult::Busy" is "busy").
const char* UsbResultName(EUsbResult result);
// The cause a code names, in the words the user reads after the operation that failed ("Bulk pipe
// write failed: <words>"): NoPermission names the udev rule that gives access, Disconnected is
// UsbDisconnectedText, and every other code is the system's message for the errno value that
// stands for it (UsbResultToErrno), so that the program words each cause as the system does.
std::string UsbResultText(EUsbResult result);
// The errno value that stands for a code (EBUSY for Busy, EACCES for NoPermission, ...); 0 for
// Success.
int UsbResultToErrno(EUsbResult result);
// The words of Disconnected.
inline constexpr const char* UsbDisconnectedText = "the instrument was disconnected";

// The four interface rows under which the instrument's devices are listed, in listing order.
enum class EUsbInterfaceRow : int
{
    Control = 1,     // the generic control interface
    Trace = 2,       // the generic trace interface
    SecondModel = 3, // a second instrument interface
    ThirdModel = 4,  // a third instrument interface
};

struct SUsbDevicePath
{
    std::string path; // unique while the device is present; compared as bytes
    EUsbInterfaceRow row = EUsbInterfaceRow::Control;
};

// Indices of the device's string descriptors as the driver reports them.
enum class EUsbStringIndex : int
{
    Manufacturer = 0,
    Product = 1,
    Serial = 2,
    Interface = 3,
};

enum class EUsbOpenMode : int
{
    Query = 0, // driver queries and control transfers only, no listener
    Data = 1,  // bulk reads and writes, interrupt records, completion on the layer thread
};

// Largest block one bulk read asks for, and the largest block one write carries.
inline constexpr size_t UsbMaxTransferBytes = 0xC000;
// Size of one interrupt record.
inline constexpr size_t UsbInterruptRecordBytes = 16;

// News of one device opened for data. Called on a layer thread, one call at a time per device;
// an implementation may only copy what it needs and post it on (it must not call back into the
// device's Close from here).
class IUsbDataListener
{
  public:
    virtual ~IUsbDataListener() = default;
    // A bulk read ended: Success with count bytes (0 is possible) in the caller's buffer, or a
    // failure (Io, Overflow, Disconnected, Cancelled, Other) with count 0.
    virtual void OnBulkReadDone(EUsbResult result, size_t count) = 0;
    // An asynchronous bulk write ended: Success with count == length, or Io, Timeout, Stall,
    // Disconnected, Cancelled, Other.
    virtual void OnBulkWriteDone(EUsbResult result, size_t count) = 0;
    // One 16-byte interrupt record arrived (only after EnableInterruptRecords).
    virtual void OnInterruptRecord(const uint8_t* record) = 0;
    // Reading interrupt records failed (Io, Stall, Disconnected, Other); no more records come
    // until they are enabled again.
    virtual void OnInterruptError(EUsbResult result) = 0;
};

// One open device. Destroying it closes it (as Close does).
class IUsbDevice
{
  public:
    virtual ~IUsbDevice() = default;

    // Driver name, up to 255 bytes; a name beginning with "TESSAUSB" is the old driver. Query
    // mode. May block up to 1000 ms. Caller thread. Success, Stall (the driver does not answer
    // this query), Timeout, Disconnected, InvalidArgument (data mode), Other.
    virtual EUsbResult GetDriverName(std::string& name) = 0;
    // One-byte string index of a descriptor. Query mode. May block up to 1000 ms. Caller thread.
    // Success, Stall (no such string), Timeout, Disconnected, InvalidArgument, Other.
    virtual EUsbResult GetStringIndex(EUsbStringIndex which, uint8_t& index) = 0;
    // The number of the interface the instrument's pipes belong to. Query mode. May block up to
    // 1000 ms. Caller thread. Success, Stall, Timeout, Disconnected, InvalidArgument, Other.
    virtual EUsbResult GetInterfaceNumber(uint16_t& number) = 0;
    // Control transfer with an 8-byte setup packet (little-endian fields). Device-to-host: up to
    // the setup's length bytes land in data and length says how many came. Blocks up to
    // timeoutMs on the caller thread. Success, Stall, Timeout, Io, Disconnected, InvalidArgument
    // (data mode, or length beyond capacity), Other.
    virtual EUsbResult ControlTransfer(const uint8_t* setup, uint8_t* data, size_t capacity, size_t& length,
                                       unsigned timeoutMs) = 0;

    // Starts the one bulk read of up to capacity (at most UsbMaxTransferBytes) bytes into buffer,
    // which the caller keeps alive until OnBulkReadDone. Does not block. Caller thread; the
    // completion arrives on the layer thread. Success (started), Pending (a read is outstanding),
    // Disconnected, InvalidArgument (query mode or capacity too large), Other.
    virtual EUsbResult StartBulkRead(uint8_t* buffer, size_t capacity) = 0;
    // Starts the one asynchronous bulk write of data (copied by the caller to a buffer it keeps
    // alive until OnBulkWriteDone). One frame is one transfer; a frame that fills its last packet
    // is followed by a zero-length packet. Does not block. Caller thread; completion on the layer
    // thread. Success (started), Pending, Disconnected, InvalidArgument (query mode), TooLong,
    // Other.
    virtual EUsbResult StartBulkWrite(const uint8_t* data, size_t length) = 0;
    // Writes data and waits at most timeoutMs for it to leave. Blocks. Caller thread. Never
    // reported to the listener. written says how many bytes left. Success, Timeout, Pending (an
    // asynchronous write is outstanding), Io, Stall, Disconnected, InvalidArgument (query mode),
    // TooLong, Other.
    virtual EUsbResult WriteSync(const uint8_t* data, size_t length, unsigned timeoutMs, size_t& written) = 0;

    // Removes the records the device queued before this call. May block briefly. Caller thread.
    // Success, Io, Disconnected, Other.
    virtual EUsbResult DrainInterruptRecords() = 0;
    // Starts (true) or stops (false) delivering interrupt records to the listener; records and
    // their failures arrive on the layer thread. Does not block. Caller thread. Success,
    // Disconnected, InvalidArgument (query mode), Other.
    virtual EUsbResult EnableInterruptRecords(bool isEnabled) = 0;

    // Ends the outstanding read and write: their completions arrive with Cancelled (or their real
    // result if they ended first). Does not wait for them. Caller thread. Success.
    virtual EUsbResult CancelTransfers() = 0;
    // Cancels, waits until no completion is running or will run, and releases the device; the
    // transfers it ends are not reported. After it returns the listener is never called again
    // and the buffers of those transfers are the caller's. Blocks briefly. Caller thread, never
    // a layer thread. Success (also when the device had already left).
    virtual EUsbResult Close() = 0;
};

// Device-level news. Called on a layer thread; an implementation posts them on.
class IUsbHotplugListener
{
  public:
    virtual ~IUsbHotplugListener() = default;
    // A device of the instrument's kind arrived or left; the receiver lists devices again.
    virtual void OnDevicesChanged() = 0;
    // The system is about to sleep; transfers that end now are not data.
    virtual void OnSuspend() = 0;
    // The system woke; open devices may be read again.
    virtual void OnResume() = 0;
};

class IUsbBackend
{
  public:
    virtual ~IUsbBackend() = default;
    // Short name, as in the backend table ("libusb", "virtual").
    virtual const char* GetName() const = 0;
    // Lists the instrument's present devices, row by row, in a stable order. May block briefly.
    // Caller thread. Success, NoPermission (the device folder cannot be read), Other.
    virtual EUsbResult Enumerate(std::vector<SUsbDevicePath>& devices) = 0;
    // Opens a device exclusively: a second open of the same device, from this or another program,
    // answers Busy until the first is closed. listener (not owned, outlives the device) is
    // required in Data mode and ignored in Query mode. Blocks up to 1000 ms. Caller thread.
    // Success, NotFound, Busy, NoPermission, InvalidArgument, Other.
    virtual EUsbResult Open(const std::string& path, EUsbOpenMode mode, IUsbDataListener* listener,
                            std::unique_ptr<IUsbDevice>& device) = 0;
    // Sets the receiver of arrivals, removals, suspend and resume (nullptr stops them; once it
    // returns no call is made to the former receiver). The receiver is not owned and must outlive
    // the backend or be unset first. May block briefly (stops the watching thread). Caller thread;
    // the news arrive on a layer thread.
    virtual void SetHotplugListener(IUsbHotplugListener* listener) = 0;
};

struct SUsbBackendOptions
{
    // Real instruments: the maker's USB vendor id (setting "UsbVendorId"); 0 when unset, in which
    // case a device is the instrument's when its manufacturer string begins with "Tessary".
    uint16_t vendorId = 0;
    // Virtual instruments: the socket folder (VELLORIA_VIRTUAL_INSTRUMENTS).
    std::string virtualFolder;
};

// The backend table. "virtual" serves the sockets in the options' virtual folder; "libusb" serves
// real instruments. CreateUsbBackend picks by name; CreateDefaultUsbBackend picks "virtual" when
// the environment variable VELLORIA_VIRTUAL_INSTRUMENTS names a folder (which then becomes the
// virtual folder), else "libusb". Either returns nullptr when the backend cannot start (the reason
// is logged). Caller thread.
std::unique_ptr<IUsbBackend> CreateUsbBackend(const std::string& name, const SUsbBackendOptions& options);
std::unique_ptr<IUsbBackend> CreateDefaultUsbBackend(SUsbBackendOptions options);
std::vector<std::string> GetUsbBackendNames();

// Writes one line of the USB layer's log (standard error), prefixed with its namespace.
void LogUsb(const std::string& line);
} // namespace Velloria::Platform
