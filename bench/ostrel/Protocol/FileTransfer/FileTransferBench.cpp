// Download and upload throughput of the file-transfer client.
//
// Socket: the program's USB port and stream on the virtual backend, a virtual instrument serving
// its flash from a temporary folder, frames of up to 0xC000 bytes; the bytes per second include
// the instrument's own work and the socket. Client only: the same client over a port that
// completes each write at once and answers each read from memory, so the figure is the program's
// own cost per chunk (framing, CRC, copying, the state machine), to compare with the 40 MB/s of
// bulk data a USB 2.0 high-speed link carries.
#include "Protocol/FileTransfer/FileTransfer.h"

#include "Port/PortUSB.h"
#include "USB/CDeviceFilter.h"
#include "USB/CFactory.h"

#include "common/TempDir.h"

#include "druvo/Port/BitStream.h"
#include "druvo/Port/PortUSBBase.h"
#include "engine/Server.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"
#include "platform/UsbBackend.h"
#include "platform/VirtualInstrumentWire.h"

#include "Common/Crc16.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/mstream.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::CFileTransfer;
using Ostrel::Protocol::FileTransfer::SFileKey;

namespace
{
// Where an upload lands, as a file does: appending costs in proportion to the bytes. (The toolkit's
// memory output stream grows its buffer by exactly each write, so that a large upload into it
// copies the bytes received so far again and again and the time grows with the square of the size.)
class CVectorOutputStream : public wxOutputStream
{
  public:
    std::vector<uint8_t> m_bytes;

  protected:
    // wxOutputStream passes its writes to this method; returning the full size tells it that the
    // whole block was taken.
    size_t OnSysWrite(const void* buffer, size_t size) override
    {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
        return size;
    }
};

constexpr int SampLib = 3; // a 256 MB byte-counted partition of product 7
constexpr uint32_t MaxMessage = 0xC000;

// Counts completions; progress never cancels.
class CListener : public Ostrel::Protocol::FileTransfer::IFileTransfer
{
  public:
    void OnDownloadStarted() override {}
    int OnDownloadProgress(double, double) override { return 0; }
    void OnDownloadLocationChanged(const SFileKey&, const SFileKey&) override {}
    void OnDownloadCompleted(int code, const SFileKey&, double, const wxString&) override { Done(code); }
    void OnUploadStarted() override {}
    int OnUploadProgress(double, double) override { return 0; }
    void OnUploadCompleted(int code, const SFileKey&, double, const wxString&) override { Done(code); }
    void OnDeleteStarted() override {}
    void OnDeleteCompleted(int code, const wxString&) override { Done(code); }
    void OnConvertStarted() override {}
    // Callbacks with an empty body do not end a wait. An operation to be started through
    // SSocketRig::Run needs its completion to call Done, or Run turns the loop for the full 60
    // seconds.
    void OnConvertCompleted(int, const SFileKey&, const wxString&) override {}
    void OnEraseStarted() override {}
    int OnEraseProgress(double, double) override { return 0; }
    void OnEraseCompleted(int code, uint32_t, uint32_t, double, const wxString&) override { Done(code); }
    void OnResetSent(int, const wxString&) override {}
    // Begin counts as an operation of its own, since the rig waits for it before the first
    // transfer.
    void OnBeginSent(int code, int, const wxString&) override { Done(code); }
    void OnEndSent(int, int, const wxString&) override {}
    void OnMoveCompleted(int, const SFileKey&, const wxString&) override {}
    void OnRenameCompleted(int, const SFileKey&, const wxString&) override {}
    void OnSwapCompleted(int, const wxString&) override {}
    void OnCopyCompleted(int, const SFileKey&, const wxString&) override {}
    void OnPartitionListCompleted(int code, const Ostrel::Protocol::FileTransfer::CPartitionRecords&, int,
                                  const wxString&) override
    {
        Done(code);
    }
    void OnPartitionState(int, const Ostrel::Protocol::FileTransfer::CFileMap&,
                          const Ostrel::Protocol::FileTransfer::SPartitionRecord&, const wxString&) override
    {
    }
    void OnPartitionState(int, const Ostrel::Protocol::FileTransfer::SPartitionRecord&, const wxString&) override {}
    void OnFileInfoCompleted(int, const CFile&, const wxString&) override {}
    void OnGetDependency(int, const SFileKey&, const std::vector<Ostrel::Protocol::FileTransfer::SDependency>&,
                         const wxString&) override
    {
    }
    void OnSetDependency(int, const SFileKey&, const wxString&) override {}
    // An error ends the wait as well, with a code other than 0, so that the transfer is reported
    // as failed.
    void OnError(const wxString&, const wxString&) override { Done(1); }
    void OnPortOpened() override { m_isOpen = true; }
    void OnPortClosed() override { m_isOpen = false; }
    void OnInvalidateEnable(bool, int) override {}
    void OnInvalidatePartition(int) override {}
    void OnInvalidateBank(int, int) override {}
    void OnInvalidateFile(int, int, int) override {}
    void OnSetFocusCompleted(int, const wxString&) override {}
    void OnSetCategoryCompleted(int, const wxString&) override {}
    void OnGetFocusCompleted(int, const SFileKey&, const wxString&) override {}

    // The waiting code polls m_isDone and then reads m_code; the latest completion overwrites the
    // one before, so one operation is run at a time.
    void Done(int code)
    {
        m_isDone = true;
        m_code = code;
    }
    bool m_isDone = false;
    int m_code = 0;
    // Follows the port and not an operation: the rig waits for it before it sends its first
    // request.
    bool m_isOpen = false;
};

// wx started once for the process, with an event loop the benchmark turns itself.
class CToolkit
{
  public:
    // The first call starts wx; later calls get the same object, which lives until the process
    // ends.
    static CToolkit& Get()
    {
        static CToolkit toolkit;
        return toolkit;
    }
    // Tests the condition before each turn, so one that already holds returns at once, and gives
    // up after 60 seconds.
    void RunUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            // Events queued for later are run before the loop waits for up to 1 ms, and again
            // after it, so that what the dispatch has queued is handled in the same turn.
            wxAppConsole::GetInstance()->ProcessPendingEvents();
            m_loop->DispatchTimeout(1);
            wxAppConsole::GetInstance()->ProcessPendingEvents();
        }
    }

  private:
    CToolkit()
    {
        // The application object has to be in place before wxEntryStart, which initialises the one
        // it finds. The loop is made once wx is running, and made active so that wx code asking
        // for the current loop finds it.
        wxApp::SetInstance(new wxAppConsole());
        int argc = 0;
        wxChar* argv[] = {nullptr};
        wxEntryStart(argc, argv);
        m_loop = std::make_unique<wxConsoleEventLoop>();
        wxEventLoopBase::SetActive(m_loop.get());
    }
    std::unique_ptr<wxConsoleEventLoop> m_loop;
};

// A virtual instrument on its socket and the program's port to it.
struct SSocketRig
{
    SSocketRig()
    {
        // Set before the server and the port exist; the server is given the same folder, so both
        // sides meet there.
        setenv(Velloria::VirtualWire::FolderVariable, folder.Path().c_str(), 1);
        CToolkit::Get();
        VirtualInstrument::SIdentity identity;
        // The device filter below lets product 7 through, and the flash profile is made for it
        // too; the three must change together.
        identity.productId = 7;
        identity.maxMessageSize = MaxMessage;
        server = std::make_unique<VirtualInstrument::CServer>(folder.Path().string(), "bench", identity);
        // Registered before Plug, so the handler is in place by the time the port can reach the
        // instrument.
        server->Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CFileTransferHandler>(
            flash.Path(), VirtualInstrument::ProfileForProduct(7)));
        std::string error;
        server->Plug(error);
        factory = std::make_unique<Ostrel::USB::CFactory>(&owner, wxID_ANY);
        port = std::make_unique<Ostrel::Port::CPortUSB>(factory.get(), Ostrel::USB::CDeviceFilter(0, {7}), &owner);
        client = std::make_unique<CFileTransfer>(port.get(), &listener);
        // Opening is reported through events, so the loop has to turn here. Transfer checks
        // m_isOpen afterwards and skips the benchmark if the port stayed closed.
        CToolkit::Get().RunUntil([&] { return listener.m_isOpen; });
        // The list comes first and Begin second, each awaited, so the rig is handed over with the
        // partition ready for transfers.
        Run([&] { return client->GetPartitionList(); });
        Run([&] { return client->Begin(SampLib); });
    }
    // Takes down users before what they use: the client holds the port, and the port was built on
    // the factory. The server goes after them, and the variable last.
    ~SSocketRig()
    {
        client.reset();
        port.reset();
        factory.reset();
        server.reset();
        unsetenv(Velloria::VirtualWire::FolderVariable);
    }
    // Every file and deleted block of the partition gone, straight in the instrument's flash.
    void EmptyPartition()
    {
        // The cast relies on the constructor having registered a CFileTransferHandler, the handler
        // that answers to protocol 12.
        server->Engine().WithProtocol(
            12, [](VirtualInstrument::IProtocolHandler* h)
            { static_cast<VirtualInstrument::CFileTransferHandler*>(h)->Store().Format(SampLib); });
    }
    // Starts an operation and turns the loop until it completes; returns its completion code.
    int Run(const std::function<int()>& start)
    {
        // Cleared before the start, so that an earlier completion is not taken for this one and a
        // completion during start() is kept.
        listener.m_isDone = false;
        // A refused start brings no completion to wait for, so it returns -1 at once.
        if (start() != 0)
            return -1;
        CToolkit::Get().RunUntil([&] { return listener.m_isDone; });
        return listener.m_code;
    }

    CTempDir folder;
    CTempDir flash;
    // The factory and the port hold its address, and the client that of the listener, so both are
    // declared before their users and destroyed after them.
    wxEvtHandler owner;
    std::unique_ptr<VirtualInstrument::CServer> server;
    std::unique_ptr<Ostrel::USB::CFactory> factory;
    std::unique_ptr<Ostrel::Port::CPortUSB> port;
    CListener listener;
    std::unique_ptr<CFileTransfer> client;
};

// Shared body of the two socket benchmarks. A download round sends the file and then empties the
// partition off the clock; an upload round reads back one file that was put there before the loop.
void Transfer(benchmark::State& state, bool isDownload)
{
    SSocketRig rig;
    if (!rig.listener.m_isOpen)
    {
        state.SkipWithError("the virtual instrument did not open");
        return;
    }
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> bytes(size, 0x5A);
    CFile item(SampLib, 0, 0, "Bench", static_cast<int32_t>(size), 0x76736D70, -1, 0, 0, 0, 0);
    if (!isDownload)
    {
        wxMemoryInputStream in(bytes.data(), bytes.size());
        // Puts the file to be read into the instrument, outside the timed loop.
        rig.Run([&] { return rig.client->Download(item, &in); });
    }
    for (auto _ : state)
    {
        int code = 0;
        if (isDownload)
        {
            // A new stream for each round, because the transfer reads it to its end; it wraps the
            // same bytes without a copy.
            wxMemoryInputStream in(bytes.data(), bytes.size());
            code = rig.Run([&] { return rig.client->Download(item, &in); });
            state.PauseTiming();
            // The next round needs the room again. Emptied on the instrument's side: a delete and a
            // clean over the protocol would poll the erase every 750 ms, and a benchmark waits for
            // nothing but the work it measures.
            rig.EmptyPartition();
            state.ResumeTiming();
        }
        else
        {
            CVectorOutputStream out;
            CFile read;
            code = rig.Run([&] { return rig.client->Upload(item.GetKey(), &read, &out); });
        }
        if (code != 0)
        {
            state.SkipWithError("the transfer failed");
            break;
        }
    }
    // Counts the file's bytes alone, without frame headers and checksums.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_SocketDownload(benchmark::State& state)
{
    Transfer(state, true);
}
void BM_SocketUpload(benchmark::State& state)
{
    Transfer(state, false);
}
// Wall time, because the loop also waits for the socket, and CPU time would leave that waiting out
// and show too high a rate.
BENCHMARK(BM_SocketDownload)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SocketUpload)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// A port that completes writes at once and plays the instrument from memory: creates and closes
// succeed, every write is taken, each read is answered with the bytes asked for.
class CMemoryPort : public Druvo::Port::CPortUSBBase
{
  public:
    void SendSync(Druvo::Port::CBitStream&) override {}
    int SendAsync(Druvo::Port::CProtocolBase* cookie, Druvo::Port::CBitStream& stream) override
    {
        const uint8_t* b = stream.GetBuffer();
        // Requests have the layout that Reply builds: four big-endian words, of which the fourth,
        // at offset 12, is the code, then the payload from offset 16.
        const uint32_t code = Read32(b + 12);
        m_cookie = cookie;
        // Code 16 carries file data, with its byte count at offset 28. It gets no reply of its
        // own; AcknowledgeIfComplete answers once for the whole file.
        if (code == 16)
            m_written += Read32(b + 28);
        else
            Answer(code, b, stream.GetPosition() / 8);
        // Queued with the number this call returns and delivered by Pump, so the client knows the
        // number before it hears that the send is complete.
        m_completions.push_back(m_sequence);
        return m_sequence++;
    }
    int GetMaxMessageSize() const override { return static_cast<int>(MaxMessage); }
    // Runs until both queues are empty, including what the client adds while it handles a
    // completion or a reply. The continue lets completions go first, so a reply is delivered only
    // when no send is still open.
    void Pump()
    {
        while (!m_completions.empty() || !m_replies.empty())
        {
            if (!m_completions.empty())
            {
                const int sequence = m_completions.front();
                m_completions.pop_front();
                m_cookie->OnSendComplete(sequence);
                continue;
            }
            // Moved out and removed before parsing, since the client may send its next request
            // from inside ParseFrame and so append to the queue; the bytes stay alive in this
            // local.
            std::vector<uint8_t> frame = std::move(m_replies.front());
            m_replies.pop_front();
            Druvo::Port::CBitStream stream(frame.data(), static_cast<uint32_t>(frame.size() * 8));
            ParseFrame(stream, static_cast<uint32_t>(frame.size()));
        }
    }
    // Set by ClientOnly before the first transfer and given to the client in reply 31.
    uint32_t m_fileSize = 0;
    uint64_t m_written = 0;

  private:
    // Big-endian: 00 00 C0 00 reads as 49152. The first byte is widened before the shift because a
    // value of 0x80 or more moved up by 24 bits would not fit an int.
    static uint32_t Read32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
    // The counterpart of Read32, highest byte first: 18 is appended as 00 00 00 12.
    static void Put(std::vector<uint8_t>& b, uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<uint8_t>(v >> s));
    }
    // Wraps a payload into a frame and queues it for Pump. The length counts the entire frame, 16
    // bytes of header and 2 of checksum included, so a payload of 12 bytes gives 30.
    void Reply(uint32_t code, const std::vector<uint8_t>& payload)
    {
        std::vector<uint8_t> b;
        Put(b, static_cast<uint32_t>(18 + payload.size()));
        Put(b, 12);
        Put(b, 10);
        Put(b, code);
        b.insert(b.end(), payload.begin(), payload.end());
        // Covers header and payload, so it is taken after both are in place and before its own two
        // bytes, high byte first, are added.
        const uint16_t crc = Crc16Update(b.data(), static_cast<uint32_t>(b.size()), 0xFFFF);
        b.push_back(static_cast<uint8_t>(crc >> 8));
        b.push_back(static_cast<uint8_t>(crc));
        m_replies.push_back(std::move(b));
    }
    // Plays the instrument: a request is answered under its own code plus one, 10 with 11 or 18
    // with 19, and the payload starts with a zero word.
    void Answer(uint32_t code, const uint8_t* b, uint32_t)
    {
        std::vector<uint8_t> p;
        switch (code)
        {
        case 10: // create: the file is complete once all its bytes are written
            // The announced file size, which m_written has to reach; the count starts again here,
            // so each download is measured on its own.
            m_expected = Read32(b + 24);
            m_written = 0;
            // Returns the two words at offsets 16 and 20 of the request. The comma operator works
            // from left to right, so the words go out in the order written.
            Put(p, 0), Put(p, Read32(b + 16)), Put(p, Read32(b + 20));
            Reply(11, p);
            break;
        case 14:
        case 12:
            Put(p, 0), Put(p, Read32(b + 16)), Put(p, Read32(b + 20));
            Reply(code + 1, p);
            break;
        case 30:
            // The fourth word is the file size, from which the client learns how much there is to
            // read.
            Put(p, 0), Put(p, 0), Put(p, 0), Put(p, m_fileSize);
            for (int i = 0; i < 4; ++i)
                Put(p, 0);
            Put(p, 1), p.push_back('F'), Put(p, 0), Put(p, 0), Put(p, 0);
            Reply(31, p);
            break;
        case 18:
        {
            const uint32_t length = Read32(b + 28);
            // Repeats the request's words at offsets 24 and 28, then appends as many bytes as the
            // second asks for: a request for 1000 gives a payload of 20 + 1000.
            Put(p, 0), Put(p, 0), Put(p, 0), Put(p, Read32(b + 24)), Put(p, length);
            p.resize(p.size() + length, 0x5A);
            Reply(19, p);
            break;
        }
        // Other codes stay unanswered. The loops in ClientOnly wait without a time limit, so a
        // request whose reply the client needs must have a case here.
        default:
            break;
        }
    }
    void CheckComplete() {}

    // The protocol that sent last; completions go to it, which suits a port serving a single
    // client.
    Druvo::Port::CProtocolBase* m_cookie = nullptr;
    std::deque<int> m_completions;
    std::deque<std::vector<uint8_t>> m_replies;
    int m_sequence = 1;
    // Size of the download under way; 0 means that no acknowledgement is due.
    uint32_t m_expected = 0;

  public:
    // The instrument's single acknowledgement once a download's bytes are all there.
    void AcknowledgeIfComplete()
    {
        // Clearing m_expected below limits this to one acknowledgement per create, however often
        // it is called. The reply is only queued here, so another Pump has to follow.
        if (m_expected && m_written == m_expected)
        {
            std::vector<uint8_t> p;
            Put(p, 0), Put(p, 0), Put(p, 0);
            Reply(17, p);
            m_expected = 0;
        }
    }
};

// Drives the client without instrument or event loop. The setup feeds it three ready-made replies
// with codes 1, 3 and 5, because CMemoryPort answers none of the setup requests; the rounds then
// run on Pump alone.
void ClientOnly(benchmark::State& state, bool isDownload)
{
    const size_t size = static_cast<size_t>(state.range(0));
    CMemoryPort port;
    port.m_fileSize = static_cast<uint32_t>(size);
    CListener listener;
    CFileTransfer client(&port, &listener);
    port.NotifyOpened();
    // One partition with a transfer unit of 512, opened.
    client.GetPartitionList();
    {
        std::vector<uint8_t> list = {0, 0, 0, 0, 1, 0, 0, 0, 1, 'P', 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 31};
        list.resize(list.size() + 13, 1);
        std::vector<uint8_t> frame;
        // Appends one big-endian word to frame, which is cleared and used again for the next two
        // replies.
        auto put = [&](uint32_t v)
        {
            for (int s = 24; s >= 0; s -= 8)
                frame.push_back(static_cast<uint8_t>(v >> s));
        };
        // The length is taken after the resize above, so the 13 padding bytes are counted: 18 + 39
        // = 57.
        put(static_cast<uint32_t>(18 + list.size())), put(12), put(10), put(1);
        frame.insert(frame.end(), list.begin(), list.end());
        const uint16_t crc = Crc16Update(frame.data(), static_cast<uint32_t>(frame.size()), 0xFFFF);
        frame.push_back(static_cast<uint8_t>(crc >> 8)), frame.push_back(static_cast<uint8_t>(crc));
        // Reads straight from the vector's memory, so frame must not change until ParseFrame has
        // returned.
        Druvo::Port::CBitStream stream(frame.data(), static_cast<uint32_t>(frame.size() * 8));
        port.ParseFrame(stream, static_cast<uint32_t>(frame.size()));
        // Bank list of partition 0, then the begin.
        std::vector<uint8_t> banks;
        frame.clear();
        // The 9 payload bytes are two words and the single byte pushed next; the length must match
        // what follows, or the frame does not add up.
        put(18 + 9), put(12), put(10), put(3), put(0), put(0);
        frame.push_back(0);
        const uint16_t crc2 = Crc16Update(frame.data(), static_cast<uint32_t>(frame.size()), 0xFFFF);
        frame.push_back(static_cast<uint8_t>(crc2 >> 8)), frame.push_back(static_cast<uint8_t>(crc2));
        Druvo::Port::CBitStream stream2(frame.data(), static_cast<uint32_t>(frame.size() * 8));
        port.ParseFrame(stream2, static_cast<uint32_t>(frame.size()));
        // Called before its reply is fed in, so the client is already waiting for code 5 when it
        // arrives.
        client.Begin(0);
        frame.clear();
        put(18 + 8), put(12), put(10), put(5), put(0), put(0);
        const uint16_t crc3 = Crc16Update(frame.data(), static_cast<uint32_t>(frame.size()), 0xFFFF);
        frame.push_back(static_cast<uint8_t>(crc3 >> 8)), frame.push_back(static_cast<uint8_t>(crc3));
        Druvo::Port::CBitStream stream3(frame.data(), static_cast<uint32_t>(frame.size() * 8));
        port.ParseFrame(stream3, static_cast<uint32_t>(frame.size()));
    }
    std::vector<uint8_t> bytes(size, 0x5A);
    CFile item(0, 0, 0, "Bench", static_cast<int32_t>(size), 0, -1, 0, 0, 0, 0);
    for (auto _ : state)
    {
        // The replies of the setup or the round before may have left the flag set, which would end
        // the wait before the transfer ran.
        listener.m_isDone = false;
        if (isDownload)
        {
            wxMemoryInputStream in(bytes.data(), bytes.size());
            client.Download(item, &in);
            // Pump runs until the client has nothing more to send; once all bytes are counted, the
            // acknowledgement is queued and the next turn delivers it.
            while (!listener.m_isDone)
            {
                port.Pump();
                port.AcknowledgeIfComplete();
            }
        }
        else
        {
            CVectorOutputStream out;
            CFile read;
            client.Upload({0, 0, 0}, &read, &out);
            // An upload needs no acknowledgement step: its requests are answered as they are sent,
            // and Pump delivers the replies.
            while (!listener.m_isDone)
                port.Pump();
        }
        if (listener.m_code != 0)
        {
            state.SkipWithError("the transfer failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    // Rounded up, so a part-filled last chunk counts: with chunks of 40,000 bytes, 1 MiB would
    // take 27.
    state.counters["chunks"] = static_cast<double>((size + client.GetChunkSize() - 1) / client.GetChunkSize());
}

void BM_ClientDownload(benchmark::State& state)
{
    ClientOnly(state, true);
}
void BM_ClientUpload(benchmark::State& state)
{
    ClientOnly(state, false);
}
// CPU time will do here, since the client and the port it talks to run on this one thread and
// never wait.
BENCHMARK(BM_ClientDownload)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientUpload)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
} // namespace
