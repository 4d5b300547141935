// The USB port against virtual instruments on the virtual USB backend: opening, framing both
// ways, bad frames, unplugging and replugging, and the busy device.
#include "Port/PortUSB.h"

#include "Protocol/Ctrl/CtrlProtocol.h"
#include "USB/CFactory.h"
#include "USB/CUSBMan.h"
#include "USB/Events.h"
#include "USBManager/DeviceInfo.h"

#include "common/ManualTimerFactory.h"
#include "common/PortTestLoop.h"
#include "common/UsbTestSupport.h"
#include "ostrel/Port/VirtualInstrumentFixture.h"

#include "druvo/Port/BitStream.h"
#include "druvo/Port/ProtocolBase.h"
#include "platform/UsbBackend.h"

#include <gtest/gtest.h>
#include <wx/string.h>

#include <memory>
#include <string>
#include <vector>

using Ostrel::Port::CPortUSB;
using Ostrel::Port::CPortUSBEvent;

namespace
{
// The port's owner: keeps every port event in order.
class COwner : public wxEvtHandler
{
  public:
    // One event as the owner saw it. portIndex stays -1 except for "denied", the one kind whose
    // event carries an index.
    struct SEntry
    {
        std::string kind;
        wxString text;
        int32_t portIndex = -1;
    };

    COwner()
    {
        Bind(Ostrel::Port::wxEVT_PORT_USB_OPENED, [this](CPortUSBEvent& e) { Keep("opened", e); });
        Bind(Ostrel::Port::wxEVT_PORT_USB_CLOSED, [this](CPortUSBEvent& e) { Keep("closed", e); });
        Bind(Ostrel::Port::wxEVT_PORT_USB_ERROR, [this](CPortUSBEvent& e) { Keep("error", e); });
        Bind(Ostrel::Port::wxEVT_PORT_USB_ACCESS_DENIED,
             [this](Ostrel::Port::CPortUSBEventEx& e)
             {
                 // Keep has to run first: it appends the entry that back() then completes with the
                 // port index.
                 Keep("denied", e);
                 m_log.back().portIndex = e.GetPortIndex();
             });
    }
    size_t Count(const std::string& kind) const
    {
        size_t n = 0;
        for (const auto& e : m_log)
            n += e.kind == kind ? 1 : 0;
        return n;
    }
    // Runs the loop until it has been told of kind count times; false when it never is.
    bool Told(const std::string& kind, size_t count = 1)
    {
        // The comparison is for equality, not "at least". Once a kind has been logged more often
        // than count, the condition can't become true again, so later waits must name the running
        // total, as in Told("opened", 2).
        return CPortTestLoop::RunUntil([&] { return Count(kind) == count; });
    }
    bool Has(const std::string& kind, const wxString& text) const
    {
        for (const auto& e : m_log)
            if (e.kind == kind && e.text == text)
                return true;
        return false;
    }

    std::vector<SEntry> m_log;

  private:
    // Copies the text out of the event, which is gone once the handler has returned.
    void Keep(const char* kind, CPortUSBEvent& e) { m_log.push_back({kind, e.GetText()}); }
};

// Notes the port's news as a protocol sees them.
class CWatcher : public Druvo::Port::CProtocolBase
{
  public:
    // Registers at the port at once.
    explicit CWatcher(CPortUSB* port) : CProtocolBase(port, 1) { port->RegisterProtocol(this); }
    void Receive(Druvo::Port::CBitStream&, const Druvo::Port::SHeader&) override {}
    void OnPortOpened() override { ++m_opened; }
    void OnPortClosed() override { ++m_closed; }
    void OnPortError(const Druvo::Port::SPortResult& r) override { m_errors.push_back({r.code, r.cause}); }
    void OnSendComplete(int sequence) override { m_completed.push_back(sequence); }
    // The virtual instruments of these tests register only the control protocol, 7, so frames sent
    // under id 3 get no reply that could disturb a test.
    int GetProtocolId() const override { return 3; }

    int m_opened = 0, m_closed = 0;
    // Pairs of port code and cause, in order of arrival. The cause is 0 when the port itself found
    // the error, and the backend's result when a transfer failed.
    std::vector<std::pair<int, int>> m_errors;
    std::vector<int> m_completed;
};

// Collects the results of control queries. An empty list means that no reply has been accepted.
struct CListener : Ostrel::Protocol::Ctrl::ICtrlProtocol
{
    void OnProtocolReply(int result) override { m_results.push_back(result); }
    std::vector<int> m_results;
};

struct PortUSBTest : ::testing::Test
{
    // The port keeps working through the factory it is given, so the factory is made first. The
    // filter includes product 7, the one CVirtualInstruments::Supported describes.
    void Start()
    {
        factory = std::make_unique<Ostrel::USB::CFactory>(&owner, wxID_ANY);
        port = std::make_unique<CPortUSB>(factory.get(), Ostrel::USB::CDeviceFilter(0, {7, 11}), &owner);
    }
    void PlugAndStart(VirtualInstrument::CServer& instrument)
    {
        CVirtualInstruments::Plug(instrument);
        Start();
    }
    // The port goes before the factory whose pointer it was given. The owner, whose address both
    // received, is a plain member and outlives them.
    ~PortUSBTest() override
    {
        port.reset();
        factory.reset();
    }

    // Declared first because its constructor sets the environment variable naming the socket
    // folder, which must be in place before a factory is created; being first, it is also
    // destroyed last.
    CVirtualInstruments instruments;
    COwner owner;
    std::unique_ptr<Ostrel::USB::CFactory> factory;
    std::unique_ptr<CPortUSB> port;
};
} // namespace

TEST(PortCodes, UsbResultsBecomePortResults)
{
    struct SCase
    {
        int32_t usb, port;
    };
    // Most codes move up by 12: 1 becomes 13, 26 becomes 38. Exceptions are 0, which stays 0, 25,
    // which shares 36 with 24, and 33, 34 and -1, which all end at 45.
    const SCase cases[] = {{0, 0},   {1, 13},  {8, 20},  {23, 35}, {24, 36}, {25, 36},
                           {26, 38}, {32, 44}, {33, 45}, {34, 45}, {-1, 45}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.usb);
        EXPECT_EQ(Ostrel::Port::UsbCodeToPortCode(c.usb), c.port);
    }
    // The way back is not a true inverse. Port codes 36 and 37 both give 24, so USB 25 returns as
    // 24, and 45, 50 and 5 all give 34, so USB 33 returns as 34. Each row is still written USB
    // code first.
    const SCase back[] = {{0, 0},   {1, 13},  {8, 20},  {23, 35}, {24, 36}, {24, 37},
                          {26, 38}, {32, 44}, {34, 45}, {34, 50}, {34, 5}};
    for (const auto& c : back)
    {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(Ostrel::Port::PortCodeToUsbCode(c.port), c.usb);
    }
}

TEST(PortCodes, TextsOfPortCodes)
{
    CPortUSB& placeholder = CPortUSB::GetPlaceholder();
    EXPECT_EQ(placeholder.GetErrorText(2), "Message CRC error");
    EXPECT_EQ(placeholder.GetErrorText(3), "Buffer size error");
    EXPECT_EQ(placeholder.GetErrorText(4), "Unknown protocol");
    // 37 and 50 have no text of their own, although PortCodeToUsbCode accepts both.
    EXPECT_EQ(placeholder.GetErrorText(37), "Unknown result");
    EXPECT_EQ(placeholder.GetErrorText(50), "Unknown result");
    EXPECT_EQ(placeholder.GetErrorText(14), "Device already opened by another application");
    // Port code 25 is USB code 13 plus 12, and its text is taken from the USB layer. Code 14 above
    // is in the same range.
    EXPECT_EQ(placeholder.GetErrorText(25), Ostrel::USB::GetResultText({13}));
}

TEST(PortCodes, ThePlaceholderSendsNothing)
{
    CPortUSB& placeholder = CPortUSB::GetPlaceholder();
    std::vector<uint8_t> buffer(64, 0);
    Druvo::Port::CBitStream stream(buffer.data(), 64 * 8);
    // Size and position are both in bits, hence the factors of 8. The stream is not empty, so the
    // -1 below comes from the placeholder and not from a lack of data.
    stream.SetPosition(18 * 8);
    EXPECT_FALSE(placeholder.IsOpen());
    EXPECT_EQ(placeholder.SendAsync(nullptr, stream), -1);
    placeholder.SendSync(stream);
    EXPECT_EQ(placeholder.GetMaxMessageSize(), 0);
    EXPECT_EQ(placeholder.GetDeviceInfo().GetPortIndex(), 255);
}

TEST_F(PortUSBTest, OpensTheInstrumentAndTellsOwnerAndProtocols)
{
    auto& vi = instruments.Add("a");
    PlugAndStart(vi);
    // Registered before the event loop runs, so the watcher is in place when the opening is
    // announced. The check below asks for at least one call and leaves the exact number open.
    CWatcher watcher(port.get());
    ASSERT_TRUE(owner.Told("opened"));
    EXPECT_TRUE(owner.Has("opened", "Vokra Test"));
    EXPECT_TRUE(port->IsOpen());
    EXPECT_EQ(port->GetMaxMessageSize(), 0x4000);
    EXPECT_EQ(port->GetDeviceInfo().GetVersion(), 312);
    EXPECT_GE(watcher.m_opened, 1);
}

TEST_F(PortUSBTest, TheControlClientReadsTheProtocolTableThroughThePort)
{
    auto& vi = instruments.Add("a");
    // The table holds pairs of protocol id and version, set before plugging in so that it is there
    // when the query arrives. Id 13 is left out on purpose for the negative check.
    CVirtualInstruments::WithCtrl(vi,
                                  [](VirtualInstrument::CCtrlHandler& h) {
                                      h.SetProtocolTable({{12, 9}, {6, 1}});
                                  });
    PlugAndStart(vi);
    ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return port->IsOpen() && owner.Count("opened") == 1; }));
    CListener listener;
    Ostrel::Protocol::Ctrl::CCtrlProtocol ctrl(port.get(), &listener);
    // 0 only says that the query went out. The answer arrives later through the listener, so the
    // loop must run before the versions can be read.
    ASSERT_EQ(ctrl.QryProtocol(), 0);
    ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return !listener.m_results.empty(); }));
    EXPECT_EQ(listener.m_results, std::vector<int>{0});
    EXPECT_EQ(ctrl.GetProtocolVersion(12), 9);
    EXPECT_TRUE(ctrl.IsProtocolSupported(6));
    EXPECT_FALSE(ctrl.IsProtocolSupported(13));
    EXPECT_TRUE(vi.Engine().GetBadFrames().empty());
}

TEST_F(PortUSBTest, ABadFrameReachesEveryProtocolAndTheOwner)
{
    auto& vi = instruments.Add("a");
    PlugAndStart(vi);
    ASSERT_TRUE(owner.Told("opened"));
    CWatcher watcher(port.get());
    CListener listener;
    Ostrel::Protocol::Ctrl::CCtrlProtocol ctrl(port.get(), &listener);
    // Set only after the port is open, so the fault hits the reply to the query and not the
    // opening.
    vi.Engine().SetReplyFault(VirtualInstrument::EReplyFault::CorruptCrc);
    ctrl.QryProtocol();
    ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return owner.Has("error", "Message CRC error"); }));
    // The watcher is registered under protocol 3, yet it sees the error of a reply meant for the
    // control protocol: a damaged frame is reported to all protocols. The control listener gets no
    // result from it.
    EXPECT_EQ(watcher.m_errors, (std::vector<std::pair<int, int>>{{2, 0}}));
    EXPECT_TRUE(listener.m_results.empty());

    vi.Engine().SetReplyFault(VirtualInstrument::EReplyFault::Split);
    // Sent by the instrument unasked, so no query is needed to provoke the split frame.
    vi.Engine().Send(7, 0, 3, {1, 12, 10});
    ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return owner.Has("error", "Buffer size error"); }));
}

TEST_F(PortUSBTest, WriteCompletionsGoToTheSenderWhileItIsRegistered)
{
    auto& vi = instruments.Add("a");
    PlugAndStart(vi);
    ASSERT_TRUE(owner.Told("opened"));
    CWatcher watcher(port.get());
    // A frame of protocol 3, which the instrument ignores.
    std::vector<uint8_t> buffer(64, 0);
    Druvo::Port::CBitStream stream(buffer.data(), 64 * 8);
    bool is7Bit = false;
    watcher.WriteHeader(stream, 1, is7Bit);
    watcher.WriteTrailer(stream);
    // Send returns a sequence number of 0 or more, and OnSendComplete later hands back the same
    // number; -1 would mean that nothing was sent.
    const int first = watcher.Send(stream);
    ASSERT_GE(first, 0);
    ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return watcher.m_completed.size() == 1; }));
    EXPECT_EQ(watcher.m_completed[0], first);

    const int second = watcher.Send(stream);
    ASSERT_GE(second, 0);
    // Unregistering comes before the loop runs again, while the completion of the second frame is
    // still to be delivered.
    port->UnregisterProtocol(&watcher);
    // The test waits for something that must not happen, so there is no condition to wait for,
    // only a fixed time in which a wrong call could arrive.
    CPortTestLoop::RunFor(200);
    EXPECT_EQ(watcher.m_completed.size(), 1u) << "an unregistered sender is not called";
}

TEST_F(PortUSBTest, UnplugAndReplugReopenWithoutTheOwner)
{
    auto& vi = instruments.Add("a");
    PlugAndStart(vi);
    CWatcher watcher(port.get());
    ASSERT_TRUE(owner.Told("opened"));
    vi.Unplug();
    ASSERT_TRUE(owner.Told("closed"));
    EXPECT_FALSE(port->IsOpen());
    EXPECT_GE(watcher.m_closed, 1);
    CVirtualInstruments::Plug(vi);
    // Waits for the second opening in the log. Start is not called again: the same port object
    // finds the instrument by itself.
    ASSERT_TRUE(owner.Told("opened", 2));
    EXPECT_TRUE(port->IsOpen());
}

TEST_F(PortUSBTest, ABusyInstrumentWithNoOtherMatchIsReportedAsAccessDenied)
{
    auto& vi = instruments.Add("a");
    // Busy has to be set before plugging in, so that the port's first attempt to open already
    // fails.
    vi.SetBusy(true);
    PlugAndStart(vi);
    ASSERT_TRUE(owner.Told("denied"));
    EXPECT_TRUE(owner.Has("denied", "Access denied"));
    EXPECT_FALSE(port->IsOpen());

    // The other program lets go and the instrument is plugged in again: the port opens it.
    vi.SetBusy(false);
    vi.Unplug();
    // Gives the port time to notice that the instrument is gone before it returns.
    CPortTestLoop::RunFor(400);
    CVirtualInstruments::Plug(vi);
    ASSERT_TRUE(owner.Told("opened"));
}

TEST_F(PortUSBTest, ABusyInstrumentIsPassedOverForAnotherMatch)
{
    auto& busy = instruments.Add("a");
    busy.SetBusy(true);
    PlugAndStart(busy);
    ASSERT_TRUE(owner.Told("denied"));
    // The port was only denied the first instrument and goes on looking. The second one appears
    // while the first is still plugged in and busy, and its single data session shows which one
    // was opened.
    auto& free = instruments.Add("b");
    CVirtualInstruments::Plug(free);
    ASSERT_TRUE(owner.Told("opened"));
    EXPECT_EQ(free.GetDataSessionCount(), 1u);
}

TEST_F(PortUSBTest, AUsbErrorReachesProtocolsAsAPortResultAndTheOwnerAsText)
{
    Start(); // no instrument: the port waits
    CWatcher watcher(port.get());
    EXPECT_EQ(watcher.m_opened, 0);
    const auto stall = Velloria::Platform::EUsbResult::Stall;
    port->ReportError({8, stall});
    // Checked without running the loop: protocols are called directly from ReportError, while the
    // owner's event is waited for below. USB code 8 becomes port code 20, and the stall is passed
    // on as the cause.
    EXPECT_EQ(watcher.m_errors, (std::vector<std::pair<int, int>>{{20, static_cast<int>(stall)}}));
    ASSERT_TRUE(owner.Told("error"));
    EXPECT_EQ(owner.m_log.back().text, Ostrel::USB::GetResultText({8, stall}));
    EXPECT_TRUE(owner.m_log.back().text.StartsWith("Bulk pipe write failed: "));

    // Sending without an open stream fails quietly, without reaching the USB layer.
    std::vector<uint8_t> buffer(32, 0);
    Druvo::Port::CBitStream stream(buffer.data(), 32 * 8);
    stream.SetPosition(18 * 8);
    EXPECT_EQ(watcher.Send(stream), -1);
    port->SendSync(stream);
    EXPECT_EQ(owner.Count("error"), 1u);
}

// A transfer that the backend ends with a failure: its result reaches every protocol as the cause
// of the port result, and the owner in the backend's own words after the operation that failed.
TEST(PortUSBResults, ABackendResultReachesProtocolsAndOwnerUnchanged)
{
    using Velloria::Platform::EUsbResult;
    UsbTest::SFakeTimers timers;
    auto made = std::make_unique<UsbTest::CFakeBackend>();
    // The reference is taken before the pointer is moved into the factory, which then owns the
    // backend; it is valid only as long as the factory lives.
    UsbTest::CFakeBackend& backend = *made;
    backend.Plug("/a", UsbTest::Instrument(7));
    COwner owner;
    Ostrel::USB::CFactory factory(&owner, wxID_ANY, std::move(made), timers.Maker());
    factory.GetUSBMan().Rescan();
    CPortUSB port(&factory, Ostrel::USB::CDeviceFilter(0, {7}), &owner);
    ASSERT_TRUE(owner.Told("opened"));
    // The fake device can be reached only after the port has opened it, hence the wait above.
    UsbTest::CFakeDevice& device = *backend.Fake("/a").open;
    CWatcher watcher(&port);

    std::vector<uint8_t> buffer(64, 0);
    Druvo::Port::CBitStream stream(buffer.data(), 64 * 8);
    bool is7Bit = false;
    watcher.WriteHeader(stream, 1, is7Bit);
    watcher.WriteTrailer(stream);
    ASSERT_GE(watcher.Send(stream), 0);
    // The write stays pending until the test ends it here, which lets the test choose the result.
    device.CompleteWrite(EUsbResult::Stall);
    // Waiting for the first error before causing the second fixes their order, on which the
    // comparison of m_errors and the last two log entries depend.
    ASSERT_TRUE(owner.Told("error"));
    device.FailInterrupts(EUsbResult::Io);
    ASSERT_TRUE(owner.Told("error", 2));

    const auto portCode = [](int32_t usbCode) { return static_cast<int>(Ostrel::Port::UsbCodeToPortCode(usbCode)); };
    EXPECT_EQ(watcher.m_errors,
              (std::vector<std::pair<int, int>>{
                  {portCode(Ostrel::USB::USBWriteFailed), static_cast<int>(EUsbResult::Stall)},
                  {portCode(Ostrel::USB::USBInterruptReadFailed), static_cast<int>(EUsbResult::Io)}}));
    const auto wordsOf = [](EUsbResult cause) { return wxString::FromUTF8(Velloria::Platform::UsbResultText(cause)); };
    EXPECT_EQ(owner.m_log[owner.m_log.size() - 2].text, "Bulk pipe write failed: " + wordsOf(EUsbResult::Stall));
    EXPECT_EQ(owner.m_log.back().text, "Interrupt pipe read failed: " + wordsOf(EUsbResult::Io));
    // A failed write is reported as an error only; the sender gets no completion for it.
    EXPECT_TRUE(watcher.m_completed.empty());
    port.UnregisterProtocol(&watcher);
}
