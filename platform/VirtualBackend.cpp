/*
 * Presents instruments that listen on Unix sockets in one folder as USB devices. The backend lists
 * the sockets that answer, watches the folder for changes, and opens a device by connecting and
 * exchanging one open request and reply. A device opened for queries sends a request and waits for
 * its reply on the caller's thread. A device opened for data runs a layer thread that receives
 * from the socket and answers bulk transfers through the listener; callers leave a transfer in a
 * slot under the mutex and wake that thread through an eventfd. Both threads are stopped the same
 * way: set an atomic flag, wake, join.
 */
#include "platform/VirtualBackend.h"

#include "platform/VirtualInstrumentWire.h"
#include "platform/detail/BulkLimits.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace Velloria::Platform
{
namespace
{
namespace Wire = VirtualWire;

// Bounds the wait for the open reply only; the connect before it is a blocking call.
constexpr int OpenTimeoutMs = 1000;
constexpr int QueryTimeoutMs = 1000;

// A file descriptor closed on destruction.
class CFd
{
  public:
    explicit CFd(int fd = -1) : m_fd(fd) {}
    ~CFd() { Reset(); }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }
    // Gives up ownership without closing, so that Open can pass the connected socket on to the
    // device.
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd = -1)
    {
        // Zero is a valid descriptor; only a negative value means that nothing is held.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

  private:
    int m_fd;
};

// Makes a poll on the eventfd return. The counter adds up, so several wakes before the thread runs
// end in one pass, and a wake sent before the poll starts is not lost.
void Wake(int eventFd)
{
    const uint64_t one = 1;
    (void)!::write(eventFd, &one, sizeof(one));
}

// One read sets the whole counter back to zero. Without it the eventfd would stay readable and the
// polling loop would spin.
void ClearWake(int eventFd)
{
    uint64_t value;
    (void)!::read(eventFd, &value, sizeof(value));
}

// Kind and body go out in a single send because the socket keeps message boundaries: a body of 3
// bytes is one datagram of 4, and only a return of 4 counts as sent. On failure callers look at
// errno. MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that would end the
// process.
bool SendDatagram(int fd, uint8_t kind, const uint8_t* body, size_t size, int flags = 0)
{
    std::vector<uint8_t> datagram(1 + size);
    datagram[0] = kind;
    if (size)
        std::memcpy(datagram.data() + 1, body, size);
    return ::send(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL | flags) == static_cast<ssize_t>(datagram.size());
}

// Waits up to timeoutMs for one datagram. Returns its size, 0 at the end of the session, -1 on
// a time-out or error.
ssize_t ReceiveDatagram(int fd, std::vector<uint8_t>& buffer, int timeoutMs)
{
    // An interrupted poll starts again with the full time-out.
    pollfd pfd{fd, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&pfd, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return -1;
    // The buffer keeps this full size after the call, so callers must take the returned count as
    // the message length, not buffer.size().
    buffer.resize(Wire::MaxDatagramBytes + 1);
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    return got < 0 ? -1 : got;
}

// Whether an instrument answers on the socket. A socket file whose instrument was killed stays
// behind and refuses every connection: it is no instrument. The probe's connection closes at once,
// which the instrument takes as a session that never opened.
bool IsServed(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating null in sun_path, so a path of exactly that size is
    // already too long.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Non-blocking, so that listing the folder does not hang on an instrument whose backlog is
    // full.
    CFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.Get() < 0)
        return true; // cannot tell: let the open decide
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        return true;
    // A full backlog (EAGAIN) still has a listener behind it.
    return errno != ECONNREFUSED && errno != ENOENT;
}

// The name must end in the socket suffix, as Enumerate has checked; the subtraction would wrap on
// a shorter one.
int RowFromName(const std::string& name)
{
    // "<name>.row<N>.sock" lists under row N; any other "<name>.sock" under row 1.
    const std::string stem = name.substr(0, name.size() - std::strlen(Wire::SocketSuffix));
    const size_t dot = stem.rfind(".row");
    // Exactly one digit must follow ".row". "a.row3.sock" has the stem "a.row3" with dot 1 and
    // size 6, so it gives 3; "a.row12.sock" has size 7 and "a.row5.sock" a digit out of range, so
    // both give 1.
    if (dot != std::string::npos && stem.size() == dot + 5 && stem[dot + 4] >= '1' && stem[dot + 4] <= '4')
        return stem[dot + 4] - '0';
    return 1;
}

// One session with an instrument. The mode is fixed at opening and splits the interface: Ask and
// its callers work only in query mode, bulk transfers and interrupt records only in data mode.
class CVirtualDevice : public IUsbDevice
{
  public:
    CVirtualDevice(int fd, EUsbOpenMode mode, IUsbDataListener* listener) : m_fd(fd), m_mode(mode), m_listener(listener)
    {
        if (m_mode == EUsbOpenMode::Data)
        {
            // The eventfd must exist before the thread starts, since Run polls it at once. The
            // thread starts in the constructor body, when all the members it uses are initialised.
            m_wake.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
            m_thread = std::thread([this] { Run(); });
        }
    }
    ~CVirtualDevice() override { Close(); }

    EUsbResult GetDriverName(std::string& name) override
    {
        std::vector<uint8_t> answer;
        const EUsbResult result = Ask(Wire::KindDriverQuery, {Wire::QueryDriverName}, Wire::KindDriverReply, answer);
        // The name is cut at 255 bytes, the most the wire format allows for it.
        if (result == EUsbResult::Success)
            name.assign(answer.begin(), answer.begin() + static_cast<long>(std::min<size_t>(answer.size(), 255)));
        return result;
    }

    EUsbResult GetStringIndex(EUsbStringIndex which, uint8_t& index) override
    {
        // Indexed by the value of EUsbStringIndex, so the order here must follow that of the enum.
        static constexpr uint8_t queries[] = {Wire::QueryManufacturerIndex, Wire::QueryProductIndex,
                                              Wire::QuerySerialIndex, Wire::QueryInterfaceIndex};
        std::vector<uint8_t> answer;
        const EUsbResult result =
            Ask(Wire::KindDriverQuery, {queries[static_cast<int>(which)]}, Wire::KindDriverReply, answer);
        if (result != EUsbResult::Success)
            return result;
        if (answer.size() != 1)
            return EUsbResult::Other;
        index = answer[0];
        return EUsbResult::Success;
    }

    EUsbResult GetInterfaceNumber(uint16_t& number) override
    {
        std::vector<uint8_t> answer;
        const EUsbResult result =
            Ask(Wire::KindDriverQuery, {Wire::QueryInterfaceNumber}, Wire::KindDriverReply, answer);
        if (result != EUsbResult::Success)
            return result;
        if (answer.size() != 2)
            return EUsbResult::Other;
        // Low byte first: the bytes 0x02 0x01 give 0x0102, which is 258.
        number = static_cast<uint16_t>(answer[0] | (answer[1] << 8));
        return EUsbResult::Success;
    }

    EUsbResult ControlTransfer(const uint8_t* setup, uint8_t* data, size_t capacity, size_t& length,
                               unsigned timeoutMs) override
    {
        length = 0;
        // The last two bytes of a setup packet hold the length of the data stage, low byte first:
        // 0x12 0x00 asks for 18 bytes. A buffer smaller than that is refused before anything is
        // sent.
        const size_t asked = static_cast<size_t>(setup[6] | (setup[7] << 8));
        if (asked > capacity)
            return EUsbResult::InvalidArgument;
        std::vector<uint8_t> answer;
        const EUsbResult result = Ask(Wire::KindControl, std::vector<uint8_t>(setup, setup + 8), Wire::KindControlReply,
                                      answer, static_cast<int>(timeoutMs));
        if (result != EUsbResult::Success)
            return result;
        // Together with the check of asked against capacity, this keeps the copy below within the
        // caller's buffer.
        if (answer.size() > asked)
            return EUsbResult::Overflow;
        // An empty data stage is a valid answer; it copies nothing (data may be null then).
        if (!answer.empty())
            std::memcpy(data, answer.data(), answer.size());
        length = answer.size();
        return EUsbResult::Success;
    }

    // Returns as soon as the read is in its slot; the result comes through OnBulkReadDone on the
    // layer thread. The buffer is not copied and must stay valid until then. An excessive capacity
    // is an invalid argument here, where a write answers TooLong.
    EUsbResult StartBulkRead(uint8_t* buffer, size_t capacity) override
    {
        return StartBulk(m_readBuffer, m_readCapacity, buffer, capacity, EUsbResult::InvalidArgument);
    }

    EUsbResult StartBulkWrite(const uint8_t* data, size_t length) override
    {
        return StartBulk(m_writeData, m_writeLength, data, length, EUsbResult::TooLong);
    }

    // Sends on the caller's own thread, past the write slot and without a listener call. A
    // datagram goes out whole or not at all, so written is either 0 or length.
    EUsbResult WriteSync(const uint8_t* data, size_t length, unsigned timeoutMs, size_t& written) override
    {
        written = 0;
        if (const auto checked = detail::CheckBulkTransfer(m_mode, length, EUsbResult::TooLong);
            checked != EUsbResult::Success)
            return checked;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_isDisconnected)
                return EUsbResult::Disconnected;
            // A write still waiting in the slot is not overtaken by this one.
            if (m_writeData)
                return EUsbResult::Pending;
        }
        // A fixed end point, so that repeated attempts on a full socket share one time-out instead
        // of each starting a new one.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            if (SendDatagram(m_fd.Get(), Wire::KindBulkOut, data, length, MSG_DONTWAIT))
            {
                written = length;
                return EUsbResult::Success;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return errno == EPIPE || errno == ECONNRESET ? EUsbResult::Disconnected : EUsbResult::Io;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Whole milliseconds only: with 0.4 ms left the count is 0 and the write times out. A
            // timeoutMs of 0 thus still makes one attempt.
            if (left.count() <= 0)
                return EUsbResult::Timeout;
            // The result of the poll does not matter: the next pass tries to send again and checks
            // the time itself.
            pollfd pfd{m_fd.Get(), POLLOUT, 0};
            ::poll(&pfd, 1, static_cast<int>(left.count()));
        }
    }

    // The instrument sends records only after it was asked to, so nothing older is queued.
    EUsbResult DrainInterruptRecords() override { return EUsbResult::Success; }

    EUsbResult EnableInterruptRecords(bool isEnabled) override
    {
        if (m_mode != EUsbOpenMode::Data)
            return EUsbResult::InvalidArgument;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_isDisconnected)
                return EUsbResult::Disconnected;
            // Set before the request goes out, so that ReceiveOne does not drop a record that
            // comes right after it. When switching off, records already on their way are dropped
            // from here on.
            m_areInterruptsEnabled = isEnabled;
        }
        const uint8_t flag = isEnabled ? 1 : 0;
        return SendDatagram(m_fd.Get(), Wire::KindInterruptOn, &flag, 1) ? EUsbResult::Success
                                                                         : EUsbResult::Disconnected;
    }

    // Only asks for the cancellation. The layer thread empties the slots in ServeCancel and
    // reports Cancelled from there, so the buffers stay in use until the done calls arrive.
    EUsbResult CancelTransfers() override
    {
        if (m_mode != EUsbOpenMode::Data)
            return EUsbResult::Success;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_isCancelling = true;
        Wake(m_wake.Get());
        return EUsbResult::Success;
    }

    // May be called again: the thread is then no longer joinable and the descriptor is already -1.
    // It must not be called from a listener callback in data mode, because the layer thread cannot
    // join itself.
    EUsbResult Close() override
    {
        if (m_thread.joinable())
        {
            // The flag goes up before the wake, so that the woken thread is sure to see it.
            m_isClosing = true;
            Wake(m_wake.Get());
            m_thread.join();
        }
        // Closed only after the join, so that the layer thread never polls a descriptor that is
        // closed or already reused.
        m_fd.Reset();
        return EUsbResult::Success;
    }

  private:
    // Hands a bulk transfer to the layer thread through the slot of its direction, which holds one
    // transfer at a time. tooLong: the answer when length exceeds one transfer.
    template <typename TByte>
    EUsbResult StartBulk(TByte*& slot, size_t& slotLength, TByte* bytes, size_t length, EUsbResult tooLong)
    {
        if (const auto checked = detail::CheckBulkTransfer(m_mode, length, tooLong); checked != EUsbResult::Success)
            return checked;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_isDisconnected)
            return EUsbResult::Disconnected;
        if (slot)
            return EUsbResult::Pending;
        slot = bytes;
        slotLength = length;
        Wake(m_wake.Get());
        return EUsbResult::Success;
    }

    // One request and its reply, in query mode.
    EUsbResult Ask(uint8_t kind, const std::vector<uint8_t>& body, uint8_t replyKind, std::vector<uint8_t>& answer,
                   int timeoutMs = QueryTimeoutMs)
    {
        // In data mode the layer thread receives from this socket and would take the reply away
        // from the caller.
        if (m_mode != EUsbOpenMode::Query)
            return EUsbResult::InvalidArgument;
        if (!SendDatagram(m_fd.Get(), kind, body.data(), body.size()))
            return EUsbResult::Disconnected;
        std::vector<uint8_t> reply;
        const ssize_t got = ReceiveDatagram(m_fd.Get(), reply, timeoutMs);
        if (got == 0)
            return EUsbResult::Disconnected;
        if (got < 0)
            return EUsbResult::Timeout;
        // A reply needs at least its kind and status bytes; the answer itself may be empty.
        if (got < 2 || reply[0] != replyKind)
            return EUsbResult::Other;
        if (reply[1] != Wire::StatusOk)
            return EUsbResult::Stall;
        // The end comes from got, as the buffer is larger than the message: 5 bytes received leave
        // an answer of 3.
        answer.assign(reply.begin() + 2, reply.begin() + got);
        return EUsbResult::Success;
    }

    // The layer thread's loop. Each pass sleeps until a wake or socket event, then serves write,
    // cancel, receive and read in that order. A write that can still go out therefore ends with
    // Success rather than Cancelled, and a datagram just received can complete a waiting read in
    // the same pass.
    void Run()
    {
        std::vector<uint8_t> buffer;
        while (!m_isClosing)
        {
            // After the end of the session the socket would report itself ready for ever, so only
            // the eventfd is polled. The loop lives on to answer later reads and cancellations.
            const bool isConnected = !IsDisconnected();
            // Room to send is asked for only while a write waits; an idle socket is nearly always
            // writable and would keep the poll from sleeping.
            pollfd fds[2] = {{m_wake.Get(), POLLIN, 0},
                             {m_fd.Get(), static_cast<short>(POLLIN | (IsWriteWaiting() ? POLLOUT : 0)), 0}};
            if (::poll(fds, isConnected ? 2 : 1, -1) < 0)
                continue;
            // Cleared before the flag and slots are read: a request made after this point raises
            // the eventfd again and gets a pass of its own.
            if (fds[0].revents)
                ClearWake(m_wake.Get());
            if (m_isClosing)
                break;
            ServeWrite();
            ServeCancel();
            if (isConnected && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
                ReceiveOne(buffer);
            ServeRead();
        }
    }

    bool IsDisconnected()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_isDisconnected;
    }

    bool IsWriteWaiting()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writeData != nullptr;
    }

    void ServeWrite()
    {
        const uint8_t* data;
        size_t length;
        {
            // The lock is not held during the send. The pointer stays good because a filled slot
            // refuses new transfers and only this thread empties it.
            std::lock_guard<std::mutex> lock(m_mutex);
            data = m_writeData;
            length = m_writeLength;
        }
        if (!data)
            return;
        EUsbResult result = EUsbResult::Success;
        // Never blocks: a full socket keeps the write waiting until poll says there is room, so
        // that this thread goes on reading meanwhile.
        if (!SendDatagram(m_fd.Get(), Wire::KindBulkOut, data, length, MSG_DONTWAIT))
        {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return;
            result = (errno == EPIPE || errno == ECONNRESET) ? EUsbResult::Disconnected : EUsbResult::Io;
        }
        {
            // The slot is emptied before the listener is told, so that the callback can start the
            // next write. Listener calls are made without the mutex, which StartBulk would
            // otherwise lock a second time.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_writeData = nullptr;
        }
        m_listener->OnBulkWriteDone(result, result == EUsbResult::Success ? length : 0);
    }

    void ServeCancel()
    {
        bool isReadCancelled = false;
        bool isWriteCancelled = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_isCancelling)
                return;
            m_isCancelling = false;
            // Remembered under the lock, so that only transfers that were outstanding get a done
            // call. Blocks already in m_arrived are kept for later reads.
            isReadCancelled = m_readBuffer != nullptr;
            isWriteCancelled = m_writeData != nullptr;
            m_readBuffer = nullptr;
            m_writeData = nullptr;
        }
        if (isReadCancelled)
            m_listener->OnBulkReadDone(EUsbResult::Cancelled, 0);
        if (isWriteCancelled)
            m_listener->OnBulkWriteDone(EUsbResult::Cancelled, 0);
    }

    // Takes at most one datagram; if more are queued, the next poll returns at once.
    void ReceiveOne(std::vector<uint8_t>& buffer)
    {
        buffer.resize(Wire::MaxDatagramBytes + 1);
        const ssize_t got = ::recv(m_fd.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // Zero is the end of the session, and other errors are treated the same. ServeRead, later
        // in this pass, hands a waiting read its Disconnected unless older blocks remain.
        if (got <= 0)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_isDisconnected = true;
            return;
        }
        const uint8_t kind = buffer[0];
        if (kind == Wire::KindBulkIn)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The kind byte is left out. A datagram of only that byte gives an empty block, which
            // completes a read with count 0.
            m_arrived.emplace_back(buffer.begin() + 1, buffer.begin() + got);
        }
        else if (kind == Wire::KindInterruptRecord && got == 1 + static_cast<ssize_t>(UsbInterruptRecordBytes))
        {
            bool isEnabled;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                isEnabled = m_areInterruptsEnabled;
            }
            // The record lies in the loop's buffer, which the next datagram overwrites, so the
            // listener must copy what it wants to keep.
            if (isEnabled)
                m_listener->OnInterruptRecord(buffer.data() + 1);
        }
    }

    // Completes the outstanding read from the oldest arrived transfer, or with Disconnected once
    // the session ended and nothing is left.
    void ServeRead()
    {
        EUsbResult result;
        size_t count = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_readBuffer)
                return;
            if (!m_arrived.empty())
            {
                std::vector<uint8_t>& block = m_arrived.front();
                // A block is never split over two reads. With a capacity of 512, a block of 600
                // bytes gives Overflow and count 0 and is removed all the same, so the next read
                // gets the block after it.
                if (block.size() > m_readCapacity)
                    result = EUsbResult::Overflow;
                else
                {
                    // An empty block (a zero-length packet) has no bytes to copy.
                    if (!block.empty())
                        std::memcpy(m_readBuffer, block.data(), block.size());
                    count = block.size();
                    result = EUsbResult::Success;
                }
                m_arrived.pop_front();
            }
            else if (m_isDisconnected)
                result = EUsbResult::Disconnected;
            else
                return;
            // Freed before the callback, which can then start the next read from within.
            m_readBuffer = nullptr;
        }
        m_listener->OnBulkReadDone(result, count);
    }

    CFd m_fd;
    EUsbOpenMode m_mode;
    // Not owned. Open refuses data mode without one; in query mode it may be null and is not
    // called.
    IUsbDataListener* m_listener;
    // Holds an eventfd in data mode only.
    CFd m_wake;
    std::thread m_thread;
    // Atomic because the loop reads it without taking the mutex.
    std::atomic<bool> m_isClosing{false};

    std::mutex m_mutex; // guards the transfer state below, shared with the layer thread
    // Null when no read is outstanding; otherwise the caller's memory.
    uint8_t* m_readBuffer = nullptr;
    size_t m_readCapacity = 0;
    const uint8_t* m_writeData = nullptr;
    size_t m_writeLength = 0;
    bool m_isCancelling = false;
    // Never goes back to false: a new session needs a new device.
    bool m_isDisconnected = false;
    bool m_areInterruptsEnabled = false;
    // Blocks received ahead of the reads that will take them, oldest first.
    std::deque<std::vector<uint8_t>> m_arrived;
};

// Keeps no list of instruments: Enumerate looks at the folder afresh each time, and the watch
// thread only tells the listener that something changed.
class CVirtualBackend : public IUsbBackend
{
  public:
    explicit CVirtualBackend(std::string folder) : m_folder(std::move(folder))
    {
        // The folder is private to the user; make it when it does not exist yet.
        ::mkdir(m_folder.c_str(), 0700);
        // Made once and used by each watch thread in turn.
        m_wake.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    }
    // Stops the watch thread before the members it uses are destroyed.
    ~CVirtualBackend() override { SetHotplugListener(nullptr); }

    const char* GetName() const override { return "virtual"; }

    EUsbResult Enumerate(std::vector<SUsbDevicePath>& devices) override
    {
        devices.clear();
        DIR* dir = ::opendir(m_folder.c_str());
        if (!dir)
        {
            if (errno == EACCES)
                return EUsbResult::NoPermission;
            LogUsb("virtual: cannot list " + m_folder + ": " + std::strerror(errno));
            return errno == ENOENT ? EUsbResult::Success : EUsbResult::Other;
        }
        // The row comes first in the pair, so the sort orders by row and then by path. readdir
        // promises no order, and the list should not change between calls.
        std::vector<std::pair<int, std::string>> found;
        const size_t suffix = std::strlen(Wire::SocketSuffix);
        while (dirent* entry = ::readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, Wire::SocketSuffix) != 0)
                continue;
            const std::string path = m_folder + "/" + name;
            struct stat info;
            // lstat does not follow symbolic links, so a link to a socket is left out. The
            // connection attempt comes last and is made only for real sockets.
            if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || !IsServed(path))
                continue;
            found.emplace_back(RowFromName(name), path);
        }
        ::closedir(dir);
        std::sort(found.begin(), found.end());
        for (auto& [row, path] : found)
            devices.push_back({path, static_cast<EUsbInterfaceRow>(row)});
        return EUsbResult::Success;
    }

    // Connects, sends the mode and waits for the status. device is emptied first and filled only
    // on Success, so a failed call leaves it null.
    EUsbResult Open(const std::string& path, EUsbOpenMode mode, IUsbDataListener* listener,
                    std::unique_ptr<IUsbDevice>& device) override
    {
        device.reset();
        if (mode == EUsbOpenMode::Data && !listener)
            return EUsbResult::InvalidArgument;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof(address.sun_path))
            return EUsbResult::InvalidArgument;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        CFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        if (fd.Get() < 0)
            return EUsbResult::Other;
        if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        {
            if (errno == EACCES || errno == EPERM)
                return EUsbResult::NoPermission;
            // The file is gone, or it is there with no instrument listening: both mean there is no
            // such device now.
            if (errno == ENOENT || errno == ECONNREFUSED)
                return EUsbResult::NotFound;
            LogUsb("virtual: connect to " + path + " failed: " + std::strerror(errno));
            return EUsbResult::Other;
        }
        const uint8_t openMode = mode == EUsbOpenMode::Data ? Wire::OpenModeData : Wire::OpenModeQuery;
        if (!SendDatagram(fd.Get(), Wire::KindOpen, &openMode, 1))
            return EUsbResult::NotFound;
        std::vector<uint8_t> reply;
        const ssize_t got = ReceiveDatagram(fd.Get(), reply, OpenTimeoutMs);
        // Zero means the instrument hung up, -1 that no reply came in time or receiving failed.
        if (got <= 0)
            return got == 0 ? EUsbResult::NotFound : EUsbResult::Other;
        if (got != 2 || reply[0] != Wire::KindOpenReply)
            return EUsbResult::Other;
        if (reply[1] == Wire::StatusBusy)
            return EUsbResult::Busy;
        if (reply[1] != Wire::StatusOk)
            return EUsbResult::Other;
        // From here the device owns the socket; on the earlier returns fd closes it.
        device = std::make_unique<CVirtualDevice>(fd.Release(), mode, listener);
        return EUsbResult::Success;
    }

    // Replaces the listener, or stops watching when it is null. The old thread is joined first, so
    // the previous listener gets no call after this returns and m_listener can change without a
    // lock. Must not be called from OnDevicesChanged, which runs on that thread.
    void SetHotplugListener(IUsbHotplugListener* listener) override
    {
        if (m_thread.joinable())
        {
            m_isStopping = true;
            Wake(m_wake.Get());
            m_thread.join();
            // Lowered again, or the next watch thread would leave its loop at once.
            m_isStopping = false;
            m_inotify.Reset();
        }
        m_listener = listener;
        if (!listener)
            return;
        m_inotify.Reset(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
        if (m_inotify.Get() < 0 || ::inotify_add_watch(m_inotify.Get(), m_folder.c_str(),
                                                       IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) < 0)
        {
            LogUsb("virtual: cannot watch " + m_folder + ": " + std::strerror(errno));
            // Without a watch no thread is started; the listener stays set but gets no calls.
            return;
        }
        m_thread = std::thread([this] { Watch(); });
    }

  private:
    void Watch()
    {
        // Aligned because the bytes are read in place as inotify_event structures.
        alignas(inotify_event) char buffer[4096];
        while (!m_isStopping)
        {
            pollfd fds[2] = {{m_wake.Get(), POLLIN, 0}, {m_inotify.Get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[0].revents)
                ClearWake(m_wake.Get());
            if (m_isStopping)
                break;
            if (!fds[1].revents)
                continue;
            bool isRelevant = false;
            ssize_t got;
            // Reads until the non-blocking descriptor is empty, so that a burst of events leads to
            // one call of the listener.
            while ((got = ::read(m_inotify.Get(), buffer, sizeof(buffer))) > 0)
            {
                for (ssize_t at = 0; at < got;)
                {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    const std::string name = event->len ? event->name : "";
                    const size_t suffix = std::strlen(Wire::SocketSuffix);
                    if (name.size() > suffix && name.compare(name.size() - suffix, suffix, Wire::SocketSuffix) == 0)
                        isRelevant = true;
                    // Records vary in size, and len counts the name with its padding: a 16-byte
                    // header with a len of 16 puts the next record 32 bytes on.
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
            if (isRelevant)
                m_listener->OnDevicesChanged();
        }
    }

    std::string m_folder;
    IUsbHotplugListener* m_listener = nullptr;
    CFd m_wake;
    CFd m_inotify;
    std::thread m_thread;
    std::atomic<bool> m_isStopping{false};
};
} // namespace

std::unique_ptr<IUsbBackend> CreateVirtualUsbBackend(const std::string& folder)
{
    return std::make_unique<CVirtualBackend>(folder);
}
} // namespace Velloria::Platform
