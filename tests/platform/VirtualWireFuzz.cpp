// The virtual backend's side of the socket wire, facing an instrument that answers anything: open
// replies, driver and control replies of any kind, status and length, bulk blocks and interrupt
// records of any size, unasked datagrams and a session that ends at any point. Whatever arrives,
// every call returns a result, every outstanding transfer completes or is cancelled, and nothing
// crashes or reads past a datagram.
//
// Input: byte 0 picks the sessions (bit 0 query, bit 1 data); then datagrams, each a 2-byte
// big-endian length and its bytes (the first byte its kind), handed out in order: one in answer to
// each request, and in a data session every remaining one right after the open reply.
#include "platform/VirtualBackend.h"
#include "platform/VirtualInstrumentWire.h"

#include "common/FuzzSeeds.h"
#include "common/TempDir.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Wire = Velloria::VirtualWire;
using namespace Velloria::Platform;

namespace
{
class CFuzzInstrument
{
  public:
    CFuzzInstrument()
    {
        m_path = m_folder / "fuzz.sock";
        m_listen = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof(address.sun_path) - 1);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(m_listen, 4) != 0)
            std::abort();
    }
    const std::string& Path() const { return m_path; }

    // Serves the datagrams until Stop.
    void Start(std::deque<std::vector<uint8_t>> datagrams)
    {
        m_datagrams = std::move(datagrams);
        m_isStopping = false;
        m_thread = std::thread([this] { Run(); });
    }
    void Stop()
    {
        m_isStopping = true;
        m_thread.join();
    }

  private:
    void Run()
    {
        while (!m_isStopping)
        {
            pollfd pfd{m_listen, POLLIN, 0};
            if (::poll(&pfd, 1, 5) <= 0)
                continue;
            const int connection = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            Serve(connection);
            ::close(connection);
        }
    }

    void Serve(int connection)
    {
        std::vector<uint8_t> request(Wire::MaxDatagramBytes + 1);
        while (!m_isStopping)
        {
            pollfd pfd{connection, POLLIN, 0};
            if (::poll(&pfd, 1, 5) <= 0)
                continue;
            const ssize_t got = ::recv(connection, request.data(), request.size(), 0);
            if (got <= 0)
                return;
            if (m_datagrams.empty())
                return; // the instrument leaves
            const bool isDataOpen = got == 2 && request[0] == Wire::KindOpen && request[1] == Wire::OpenModeData;
            SendNext(connection);
            if (isDataOpen)
                while (!m_datagrams.empty())
                    SendNext(connection);
        }
    }

    void SendNext(int connection)
    {
        const std::vector<uint8_t>& datagram = m_datagrams.front();
        (void)!::send(connection, datagram.data(), datagram.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        m_datagrams.pop_front();
    }

    CTempDir m_folder;
    std::string m_path;
    int m_listen = -1;
    std::thread m_thread;
    std::atomic<bool> m_isStopping{false};
    std::deque<std::vector<uint8_t>> m_datagrams;
};

class CListener : public IUsbDataListener
{
  public:
    void OnBulkReadDone(EUsbResult, size_t count) override
    {
        if (count > 0xC000)
            std::abort();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_isReadDone = true;
        m_changed.notify_all();
    }
    void OnBulkWriteDone(EUsbResult, size_t) override {}
    void OnInterruptRecord(const uint8_t*) override {}
    void OnInterruptError(EUsbResult) override {}
    void WaitForRead()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_isReadDone; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_isReadDone = false;
};

void Query(IUsbBackend& backend, const std::string& path)
{
    std::unique_ptr<IUsbDevice> device;
    if (backend.Open(path, EUsbOpenMode::Query, nullptr, device) != EUsbResult::Success)
        return;
    std::string name;
    device->GetDriverName(name);
    uint8_t index = 0;
    device->GetStringIndex(EUsbStringIndex::Manufacturer, index);
    uint16_t number = 0;
    device->GetInterfaceNumber(number);
    for (uint16_t asked : {0, 2, 18, 255})
    {
        const uint8_t setup[8] = {0xC0, 4, 0, 0, 0, 0, static_cast<uint8_t>(asked), static_cast<uint8_t>(asked >> 8)};
        uint8_t data[255];
        size_t length = 0;
        device->ControlTransfer(setup, data, sizeof(data), length, 50);
        if (length > asked)
            std::abort();
    }
    device->Close();
}

void Data(IUsbBackend& backend, const std::string& path)
{
    CListener listener;
    std::unique_ptr<IUsbDevice> device;
    if (backend.Open(path, EUsbOpenMode::Data, &listener, device) != EUsbResult::Success)
        return;
    std::vector<uint8_t> buffer(0xC000);
    device->EnableInterruptRecords(true);
    if (device->StartBulkRead(buffer.data(), 64) == EUsbResult::Success)
        listener.WaitForRead();
    const uint8_t frame[18] = {0, 0, 0, 18};
    device->StartBulkWrite(frame, sizeof(frame));
    size_t written = 0;
    device->WriteSync(frame, sizeof(frame), 20, written);
    device->Close();
}

void Put(FuzzInput& input, const std::vector<uint8_t>& datagram)
{
    input.push_back(static_cast<uint8_t>(datagram.size() >> 8));
    input.push_back(static_cast<uint8_t>(datagram.size()));
    input.insert(input.end(), datagram.begin(), datagram.end());
}
} // namespace

std::vector<FuzzInput> VelloriaFuzzSeeds()
{
    FuzzInput query = {1};
    Put(query, {Wire::KindOpenReply, Wire::StatusOk});
    Put(query, {Wire::KindDriverReply, Wire::StatusOk, 'v', 'i'});
    Put(query, {Wire::KindDriverReply, Wire::StatusOk, 1});
    Put(query, {Wire::KindDriverReply, Wire::StatusOk, 0, 0});
    Put(query, {Wire::KindControlReply, Wire::StatusOk});
    Put(query, {Wire::KindControlReply, Wire::StatusOk, 18, 1});
    Put(query, {Wire::KindControlReply, Wire::StatusStall});
    Put(query, {Wire::KindControlReply, Wire::StatusOk, 1, 2, 3, 4});
    FuzzInput data = {2};
    Put(data, {Wire::KindOpenReply, Wire::StatusOk});
    Put(data, {Wire::KindBulkIn, 0, 0, 0, 18, 0, 0, 0, 12});
    std::vector<uint8_t> record(17, 0x5A);
    record[0] = Wire::KindInterruptRecord;
    Put(data, record);
    // A zero-length bulk block once crashed the read's copy.
    FuzzInput emptyBlock = {2};
    Put(emptyBlock, {Wire::KindOpenReply, Wire::StatusOk});
    Put(emptyBlock, {Wire::KindBulkIn});
    FuzzInput busy = {3};
    Put(busy, {Wire::KindOpenReply, Wire::StatusBusy});
    return {query, data, emptyBlock, busy};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0x20000)
        return 0;
    static CFuzzInstrument instrument;
    static auto backend = CreateVirtualUsbBackend(std::filesystem::path(instrument.Path()).parent_path().string());
    std::deque<std::vector<uint8_t>> datagrams;
    for (size_t at = 1; at + 2 <= size;)
    {
        const size_t stated = (size_t(data[at]) << 8) | data[at + 1];
        at += 2;
        const size_t length = std::min(stated, size - at);
        if (length == 0)
            continue; // a seqpacket socket cannot carry an empty datagram as a message of its own
        datagrams.emplace_back(data + at, data + at + length);
        at += length;
    }
    instrument.Start(std::move(datagrams));
    if (data[0] & 1)
        Query(*backend, instrument.Path());
    if (data[0] & 2)
        Data(*backend, instrument.Path());
    instrument.Stop();
    return 0;
}
