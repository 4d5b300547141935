/*
 * Runs the factory, its port manager and its streams against virtual instruments whose sockets
 * come and go in a temporary folder. A change in the folder starts the rescan timer; the rescan
 * then finds arrivals and removals, opens or closes the matching stream, and posts events to the
 * owner and to the port. The fixture uses a timer that is fired by hand, so a test calls
 * RescanAfterChange after plugging or unplugging. Events arrive only while they are pumped, so
 * whatever happens on the instrument's side is awaited with PumpUntil. The last test uses the real
 * timer and an event loop instead.
 */
#include "USB/CDeviceFilter.h"
#include "USB/CFactory.h"
#include "USB/CStreamDuplex.h"
#include "USB/CUSBMan.h"
#include "USB/Events.h"
#include "USBManager/DeviceInfo.h"
#include "common/TempDir.h"
#include "common/UsbTestSupport.h"
#include "engine/Frame.h"
#include "engine/Server.h"
#include "engine/protocols/Ctrl.h"
#include "platform/VirtualBackend.h"

#include <gtest/gtest.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>

using namespace Ostrel::USB;
using namespace UsbTest;

namespace
{
// The port manager's and the port's view: every device and stream event, in order.
class CEvents : public wxEvtHandler
{
  public:
    CEvents()
    {
        for (wxEventType type : {wxEVT_USB_DEVICE_ARRIVED, wxEVT_USB_DEVICE_REMOVED, wxEVT_USB_DEVICE_BUSY,
                                 wxEVT_USB_DEVICE_FAILURE, wxEVT_USB_STREAM_CLOSED, wxEVT_USB_STREAM_OPENED})
            Bind(static_cast<wxEventTypeTag<CEvent>>(type),
                 [this](CEvent& event)
                 {
                     types.push_back(event.GetEventType());
                     // Skip lets the toolkit go on to further handlers. The result, read and write
                     // events below are not skipped and end here.
                     event.Skip();
                 });
        Bind(wxEVT_USB_STREAM_RESULT,
             [this](CResultEvent& event)
             {
                 types.push_back(event.GetEventType());
                 codes.push_back(event.GetCode());
             });
        Bind(wxEVT_USB_STREAM_READ,
             [this](CIOEvent& event)
             {
                 types.push_back(event.GetEventType());
                 // The bytes are copied into the list, so they can be checked after the event is
                 // gone.
                 reads.push_back(event.GetData());
             });
        Bind(wxEVT_USB_STREAM_WRITE,
             [this](CIOEvent& event)
             {
                 types.push_back(event.GetEventType());
                 sequences.push_back(event.GetSequence());
             });
    }
    size_t Count(wxEventType type) const { return static_cast<size_t>(std::count(types.begin(), types.end(), type)); }
    std::vector<wxEventType> types;
    std::vector<int32_t> codes;
    std::vector<std::vector<uint8_t>> reads;
    std::vector<int32_t> sequences;
};

class CVirtualArrivalTest : public ::testing::Test
{
  protected:
    CVirtualArrivalTest()
    {
        EnsureToolkit();
        // The factory gets its timer from the maker, and m_timers.last then refers to it. No real
        // time passes for the factory's rescans: one happens only when a test fires the timer.
        m_factory = std::make_unique<CFactory>(
            &m_owner, 1, Velloria::Platform::CreateVirtualUsbBackend(m_dir.Path().string()), m_timers.Maker());
        m_timers.last->Stop(); // the start-up rescan is not the one under test
    }
    ~CVirtualArrivalTest() override
    {
        // The stream goes before the factory that opened it. The last pump delivers what both have
        // posted while the two event handlers still exist.
        m_stream.reset();
        m_factory.reset();
        PumpEvents();
    }
    // Waits until the folder's change restarted the rescan timer, then lets it expire.
    void RescanAfterChange()
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test's own
        // checks still run afterwards.
        ASSERT_TRUE(PumpUntil([&] { return m_timers.last->IsRunning(); }));
        EXPECT_EQ(m_timers.last->m_lastStartMs, 250);
        m_timers.last->Fire();
        PumpEvents();
    }
    // The checks here are EXPECT because a function that returns a value cannot use ASSERT. A
    // failed plug is recorded, and the server is returned all the same.
    std::unique_ptr<VirtualInstrument::CServer> Serve(const std::string& name, uint16_t productId)
    {
        auto server = std::make_unique<VirtualInstrument::CServer>(m_dir.Path().string(), name, Instrument(productId));
        std::string error;
        EXPECT_TRUE(server->Plug(error)) << error;
        return server;
    }

    CTempDir m_dir;
    SFakeTimers m_timers;
    CEvents m_owner;
    CEvents m_port;
    std::unique_ptr<CFactory> m_factory;
    std::unique_ptr<CStreamDuplex> m_stream;
};

TEST_F(CVirtualArrivalTest, SocketAppearingAndVanishingIsArrivalAndRemoval)
{
    // The stream is opened before any instrument exists. It waits with its filter for product 35
    // and is opened by the rescan that finds one.
    m_stream = m_factory->OpenStream(CDeviceFilter(0, {35}), &m_port, 2);
    auto instrument = Serve("keys", 35);
    RescanAfterChange();
    ASSERT_EQ(m_port.Count(wxEVT_USB_STREAM_OPENED), 1u);
    EXPECT_TRUE(m_stream->IsOpen());
    EXPECT_EQ(m_stream->GetDeviceInfo()->GetProductCode(), 35);
    EXPECT_TRUE(PumpUntil([&] { return instrument->GetDataSessionCount() == 1; }));

    // A frame each way.
    const auto frame = VirtualInstrument::BuildFrame(9, 0, 1, {0xAA, 0xBB});
    const int32_t sequence = m_stream->WriteAsync(frame.data(), frame.size(), 5);
    ASSERT_TRUE(PumpUntil([&] { return !instrument->Engine().GetReceivedFrames().empty(); }));
    EXPECT_EQ(instrument->Engine().GetReceivedFrames()[0].payload, (std::vector<uint8_t>{0xAA, 0xBB}));
    ASSERT_TRUE(PumpUntil([&] { return m_port.sequences.size() == 1; }));
    // The number returned by WriteAsync comes back in the write event, which is how a caller pairs
    // the two.
    EXPECT_EQ(m_port.sequences[0], sequence);
    EXPECT_TRUE(instrument->Engine().Send(9, 0, 2, {1, 2, 3}));
    ASSERT_TRUE(PumpUntil([&] { return m_port.reads.size() == 1; }));
    // A read delivers the whole frame, header included, and not just the payload 1, 2, 3.
    EXPECT_EQ(m_port.reads[0], VirtualInstrument::BuildFrame(9, 0, 2, {1, 2, 3}));
    // Reading goes on: a second frame arrives too.
    EXPECT_TRUE(instrument->Engine().Send(9, 0, 3, {}));
    ASSERT_TRUE(PumpUntil([&] { return m_port.reads.size() == 2; }));

    instrument->Unplug();
    RescanAfterChange();
    EXPECT_EQ(m_port.Count(wxEVT_USB_STREAM_CLOSED), 1u);
    EXPECT_EQ(m_owner.Count(wxEVT_USB_DEVICE_REMOVED), 1u);
    // The stream object outlives its instrument: 255 means it has no port now. Plugging in again
    // reopens the same stream without another OpenStream call, so the opened count rises from 1 to
    // 2.
    EXPECT_EQ(m_stream->GetPortIndex(), 255);

    std::string error;
    ASSERT_TRUE(instrument->Plug(error)) << error;
    RescanAfterChange();
    EXPECT_EQ(m_port.Count(wxEVT_USB_STREAM_OPENED), 2u);
    EXPECT_TRUE(m_stream->IsOpen());
}

TEST_F(CVirtualArrivalTest, InstrumentHeldByAnotherProgramIsBusy)
{
    auto instrument = Serve("keys", 35);
    // The instrument is already listed, but nothing opens it before the timer fires, so setting it
    // busy here is early enough.
    instrument->SetBusy(true);
    RescanAfterChange();
    EXPECT_EQ(m_owner.Count(wxEVT_USB_DEVICE_BUSY), 1u);
    EXPECT_EQ(m_owner.Count(wxEVT_USB_DEVICE_ARRIVED), 0u);
}

TEST_F(CVirtualArrivalTest, DroppedConnectionStopsReadingWithoutFalseData)
{
    auto instrument = Serve("keys", 35);
    RescanAfterChange();
    // This time the rescan comes first and the stream is opened on an instrument that is already
    // known.
    m_stream = m_factory->OpenStream(CDeviceFilter(CDeviceFilter::Any, CDeviceFilter::Any), &m_port, 2);
    PumpEvents();
    ASSERT_TRUE(m_stream->IsOpen());
    ASSERT_TRUE(PumpUntil([&] { return instrument->HasOpenSession(); }));
    instrument->DropConnection();
    // The read ends with a failure and reports nothing; a write now fails.
    const auto frame = VirtualInstrument::BuildFrame(9, 0, 1, {});
    // The lost connection may not be noticed at once, so early writes can still succeed and are
    // repeated. Only a failure with the write code ends the wait; another code counts as not yet,
    // and the wait goes on until its limit.
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            try
            {
                m_stream->WriteSync(frame.data(), frame.size());
                return false;
            }
            catch (const XUSBException& error)
            {
                return error.GetCode() == USBWriteFailed;
            }
        }));
    EXPECT_TRUE(m_port.reads.empty());
}

TEST_F(CVirtualArrivalTest, ClosingTheStreamReleasesTheInstrument)
{
    auto instrument = Serve("keys", 35);
    // This handler answers the version query that closing sends. The next test leaves it out to
    // get a silent instrument.
    instrument->Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CCtrlHandler>());
    RescanAfterChange();
    m_stream = m_factory->OpenStream(CDeviceFilter(CDeviceFilter::Any, CDeviceFilter::Any), &m_port, 2);
    ASSERT_TRUE(PumpUntil([&] { return instrument->HasOpenSession(); }));
    m_stream.reset(); // closes its port: the read pending at close ends by the version query's answer
    EXPECT_TRUE(PumpUntil([&] { return !instrument->HasOpenSession(); }));
    // Closing sends exactly one frame, the version query: protocol 7, code 0.
    ASSERT_EQ(instrument->Engine().GetReceivedFrames().size(), 1u);
    const VirtualInstrument::SFrame query = instrument->Engine().GetReceivedFrames()[0];
    EXPECT_EQ(query.protocolId, 7u);
    EXPECT_EQ(query.code, 0u);
    // The cast holds because the handler registered above is the one that serves protocol 7.
    instrument->Engine().WithProtocol(
        7, [](VirtualInstrument::IProtocolHandler* handler)
        { EXPECT_EQ(static_cast<VirtualInstrument::CCtrlHandler*>(handler)->GetVersionQueryCount(), 1u); });
    EXPECT_TRUE(instrument->Engine().GetBadFrames().empty());
    EXPECT_TRUE(m_port.reads.empty()); // the answer came while closing: not delivered
}

TEST_F(CVirtualArrivalTest, SilentInstrumentStillLetsThePortClose)
{
    auto instrument = Serve("keys", 35);
    RescanAfterChange();
    m_stream = m_factory->OpenStream(CDeviceFilter(CDeviceFilter::Any, CDeviceFilter::Any), &m_port, 2);
    ASSERT_TRUE(PumpUntil([&] { return instrument->HasOpenSession(); }));
    m_stream.reset(); // nobody answers the version query: the close waits its half second and goes on
    EXPECT_TRUE(PumpUntil([&] { return !instrument->HasOpenSession(); }));
    // With no handler for protocol 7, the query is listed as unhandled, which proves that it was
    // sent and not answered.
    ASSERT_EQ(instrument->Engine().GetUnhandledFrames().size(), 1u);
    EXPECT_EQ(instrument->Engine().GetUnhandledFrames()[0].protocolId, 7u);
}
} // namespace

namespace
{
// The program's own timer: the start-up rescan, 250 ms after the factory was made, runs from the
// toolkit's event loop.
TEST(VirtualArrival, ToolkitTimerRunsTheStartUpRescan)
{
    EnsureToolkit();
    CTempDir dir;
    VirtualInstrument::CServer instrument(dir.Path().string(), "keys", Instrument(35));
    std::string error;
    ASSERT_TRUE(instrument.Plug(error)) << error;
    CEvents owner;
    // No timer maker is passed, so the factory uses its own timer. The instrument is plugged in
    // beforehand, and the start-up rescan is what must find it.
    CFactory factory(&owner, 1, Velloria::Platform::CreateVirtualUsbBackend(dir.Path().string()));
    std::unique_ptr<wxEventLoopBase> loop(wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop());
    // The toolkit's timer needs an active event loop to run, and this object makes the new loop
    // the active one until the test ends.
    wxEventLoopActivator active(loop.get());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (owner.Count(wxEVT_USB_DEVICE_ARRIVED) == 0 && std::chrono::steady_clock::now() < end)
    {
        // Each wait is at most 10 ms, so the count and the ten-second limit are checked again even
        // when no event comes.
        loop->DispatchTimeout(10);
        PumpEvents();
    }
    EXPECT_EQ(owner.Count(wxEVT_USB_DEVICE_ARRIVED), 1u);
    // The timer runs once for each start and must not be left running after the rescan.
    EXPECT_FALSE(factory.GetUSBMan().IsRescanTimerRunning());
}
} // namespace
