/*
 * Runs a CFactory over a fake USB backend and hand-fired timers, and checks which events reach the
 * factory's owner and which reach the port behind a stream. A test plugs or unplugs fake devices,
 * calls Rescan() to fire the timer, opens streams with Open() and then looks through what the two
 * CSink members recorded. Both helpers pump the event queue before they return, so the checks see
 * the events already delivered; a test that triggers events in another way has to pump for itself.
 * The last test needs no factory and checks the linking of the handler chain alone.
 */
#include "USB/CFactory.h"
#include "USB/CDeviceFilter.h"
#include "USB/CStreamDuplex.h"
#include "USB/CUSBMan.h"
#include "USB/Events.h"
#include "USBManager/DeviceInfo.h"
#include "common/UsbTestSupport.h"

#include <gtest/gtest.h>

using namespace Ostrel::USB;
using namespace UsbTest;
using Velloria::Platform::EUsbResult;

namespace
{
// One flat record for three event classes. A field that the event's class does not fill keeps its
// default: CEvent sets port, text and source, CResultEvent sets port and code, and CIOEvent sets
// all but text and source.
struct SSeen
{
    wxEventType type = wxEVT_NULL;
    int port = -1;
    wxString text;
    int32_t code = 0;
    std::vector<uint8_t> data;
    intptr_t cookie = 0;
    int32_t sequence = -1;
    wxObject* source = nullptr;
};

// Stands for the port (a stream's target) and the port manager (the factory's owner): records
// every event that reaches it.
class CSink : public wxEvtHandler
{
  public:
    CSink()
    {
        // Each list may hold only event types that are sent with the class its handler takes,
        // because the cast to the typed tag is not checked.
        for (wxEventType type : {wxEVT_USB_DEVICE_ARRIVED, wxEVT_USB_DEVICE_REMOVED, wxEVT_USB_DEVICE_BUSY,
                                 wxEVT_USB_DEVICE_FAILURE, wxEVT_USB_STREAM_CLOSED, wxEVT_USB_STREAM_OPENED})
            Bind(static_cast<wxEventTypeTag<CEvent>>(type),
                 [this](CEvent& event)
                 {
                     SSeen item;
                     item.type = event.GetEventType();
                     item.port = event.GetPortIndex();
                     item.text = event.GetText();
                     item.source = event.GetSource();
                     seen.push_back(item);
                     // In wxWidgets a handler that does not call Skip() ends the processing, so
                     // with the flag off the event goes no further than this sink.
                     if (m_isSkipping)
                         event.Skip();
                 });
        // Results and transfers end here whatever m_isSkipping says; only the events of the first
        // list can travel on.
        Bind(wxEVT_USB_STREAM_RESULT,
             [this](CResultEvent& event)
             {
                 SSeen item;
                 item.type = event.GetEventType();
                 item.port = event.GetPortIndex();
                 item.code = event.GetCode();
                 seen.push_back(item);
             });
        for (wxEventType type : {wxEVT_USB_STREAM_READ, wxEVT_USB_STREAM_INTERRUPT, wxEVT_USB_STREAM_WRITE})
            Bind(static_cast<wxEventTypeTag<CIOEvent>>(type),
                 [this](CIOEvent& event)
                 {
                     SSeen item;
                     item.type = event.GetEventType();
                     item.port = event.GetPortIndex();
                     item.code = event.GetCode();
                     item.data = event.GetData();
                     item.cookie = event.GetCookie();
                     item.sequence = event.GetSequence();
                     seen.push_back(item);
                 });
    }
    // A port passes device news on to the next handler.
    bool m_isSkipping = false;
    std::vector<SSeen> seen;

    size_t Count(wxEventType type) const
    {
        return static_cast<size_t>(
            std::count_if(seen.begin(), seen.end(), [&](const SSeen& s) { return s.type == type; }));
    }
};

class CFactoryTest : public ::testing::Test
{
  protected:
    CFactoryTest()
    {
        EnsureToolkit();
        auto backend = std::make_unique<CFakeBackend>();
        // The factory takes the backend over, so this pointer is borrowed and good only until
        // m_factory is reset.
        m_backend = backend.get();
        m_factory = std::make_unique<CFactory>(&m_owner, 42, std::move(backend), m_timers.Maker());
        m_port.m_isSkipping = true;
    }
    ~CFactoryTest() override
    {
        // Streams go before the factory that made them. The pump comes last, while both sinks
        // still exist, so events queued by the closing find their receivers alive.
        m_streams.clear();
        m_factory.reset();
        PumpEvents();
    }
    // The start-up rescan the first time, a device change's later.
    void Rescan()
    {
        // The factory's constructor has started the timer already, so the first call only fires
        // it; later calls start it again first.
        if (!m_timers.last->IsRunning())
            m_factory->GetUSBMan().StartRescanTimer();
        m_timers.last->Fire();
        PumpEvents();
    }
    // The fixture keeps the stream, and the reference stays good when m_streams grows because the
    // vector holds pointers. A stream that finds no device stays pending until m_streams is
    // cleared.
    CStreamDuplex& Open(const CDeviceFilter& filter, wxEvtHandler* port)
    {
        m_streams.push_back(m_factory->OpenStream(filter, port, 7));
        PumpEvents();
        return *m_streams.back();
    }

    CSink m_owner;
    CSink m_port;
    SFakeTimers m_timers;
    CFakeBackend* m_backend = nullptr;
    std::unique_ptr<CFactory> m_factory;
    std::vector<std::unique_ptr<CStreamDuplex>> m_streams;
};

// For tests about order or state, where it must not matter which device turns up.
const CDeviceFilter AnyDevice(CDeviceFilter::Any, CDeviceFilter::Any);

TEST_F(CFactoryTest, DevicePresentAtStartArrivesAtTheFirstRescan)
{
    // Plugged after the factory was built, yet it counts as present at the start, since devices
    // are looked for only when the timer fires.
    m_backend->Plug("/a", Instrument(7));
    ASSERT_NE(m_timers.last, nullptr);
    EXPECT_TRUE(m_timers.last->IsRunning());
    EXPECT_EQ(m_timers.last->m_lastStartMs, 250);
    EXPECT_EQ(CFactory::GetInstance(), m_factory.get());
    Rescan();
    ASSERT_EQ(m_owner.seen.size(), 1u);
    EXPECT_EQ(m_owner.seen[0].type, wxEVT_USB_DEVICE_ARRIVED);
    EXPECT_EQ(m_owner.seen[0].port, 0);
    EXPECT_EQ(m_owner.seen[0].source, m_factory.get());
}

TEST_F(CFactoryTest, OpenStreamExaminesEverySlot)
{
    // Two devices leave: the one left sits at index 2 while only one path is known.
    m_backend->Plug("/a", Instrument(5));
    m_backend->Plug("/b", Instrument(5));
    m_backend->Plug("/c", Instrument(7));
    Rescan();
    m_backend->Unplug("/a");
    m_backend->Unplug("/b");
    Rescan();
    ASSERT_EQ(m_factory->GetUSBMan().GetDeviceCount(), 1u); // one known path, held by slot 2
    // The devices took slots 0, 1 and 2, and /c keeps slot 2 after the others leave. A search
    // bounded by the device count of 1 would look at slot 0 only and leave the stream pending.
    CStreamDuplex& stream = Open(CDeviceFilter(0, {7}), &m_port);
    EXPECT_EQ(stream.GetPortIndex(), 2);
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_EQ(m_port.Count(wxEVT_USB_STREAM_OPENED), 1u);
    // The opened stream's filter becomes its device's identity.
    EXPECT_TRUE(stream.GetFilter().Matches(7, 0));
    // The id 7 comes second in the filter's constructor but first in Matches().
    EXPECT_FALSE(stream.GetFilter().Matches(5, 0));
}

TEST_F(CFactoryTest, PendingStreamOpensAtAMatchingArrival)
{
    CStreamDuplex& stream = Open(CDeviceFilter(0, {7}), &m_port);
    // 255 is the port index of a stream that has no device.
    EXPECT_EQ(stream.GetPortIndex(), 255);
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.GetDeviceInfo(), nullptr);
    EXPECT_TRUE(m_port.seen.empty());

    m_backend->Plug("/other", Instrument(11));
    Rescan();
    EXPECT_EQ(stream.GetPortIndex(), 255);
    m_backend->Plug("/mine", Instrument(7));
    Rescan();
    // /other holds slot 0 although no stream wanted it, so /mine gets slot 1.
    EXPECT_EQ(stream.GetPortIndex(), 1);
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_EQ(m_port.Count(wxEVT_USB_STREAM_OPENED), 1u);
    // The arrival the stream took does not reach the owner; the other one does.
    EXPECT_EQ(m_owner.Count(wxEVT_USB_DEVICE_ARRIVED), 1u);
}

TEST_F(CFactoryTest, ArrivalIsOfferedToTheLastPushedStreamFirst)
{
    CSink firstPort, secondPort;
    CStreamDuplex& first = Open(AnyDevice, &firstPort);
    CStreamDuplex& second = Open(AnyDevice, &secondPort);
    m_backend->Plug("/a", Instrument(7));
    Rescan();
    // Both filters match, so only the order of opening decides. Once the second stream has slot 0
    // it lets the next arrival pass, and the first stream takes slot 1.
    EXPECT_EQ(second.GetPortIndex(), 0);
    EXPECT_EQ(first.GetPortIndex(), 255);
    m_backend->Plug("/b", Instrument(7));
    Rescan();
    EXPECT_EQ(first.GetPortIndex(), 1);
    EXPECT_EQ(m_owner.Count(wxEVT_USB_DEVICE_ARRIVED), 0u);
}

TEST_F(CFactoryTest, DisabledStreamIgnoresArrivalsAndErrors)
{
    CSink earlierPort;
    CStreamDuplex& earlier = Open(AnyDevice, &earlierPort);
    CStreamDuplex& stream = Open(AnyDevice, &m_port);
    stream.SetEnabled(false);
    m_backend->Plug("/a", Instrument(7));
    Rescan();
    EXPECT_EQ(stream.GetPortIndex(), 255);
    // Passed on: a port waiting behind the disabled one (another instrument's probe) takes it.
    EXPECT_EQ(earlier.GetPortIndex(), 0);
    // The earlier stream already has a device and the other is disabled, so nobody takes slot 1
    // and this arrival is the one the owner sees.
    m_backend->Plug("/b", Instrument(7));
    Rescan();
    EXPECT_EQ(stream.GetPortIndex(), 255);
    EXPECT_EQ(m_owner.Count(wxEVT_USB_DEVICE_ARRIVED), 1u);
    // Called on the stream directly, as the manager would, to show that a disabled stream keeps
    // errors from its port.
    stream.OnStreamError({USBReadFailed, Velloria::Platform::EUsbResult::Io});
    PumpEvents();
    EXPECT_EQ(m_port.Count(wxEVT_USB_STREAM_RESULT), 0u);
}

TEST_F(CFactoryTest, StreamEventsCarryPortIndexAndOwnData)
{
    m_backend->Plug("/a", Instrument(7));
    Rescan();
    CStreamDuplex& stream = Open(AnyDevice, &m_port);
    // The fake's open device exists only because the stream has opened it, so this line must
    // follow Open().
    CFakeDevice& device = *m_backend->Fake("/a").open;
    device.CompleteRead({1, 2, 3});
    std::array<uint8_t, 16> record{};
    record[3] = 3;
    device.SendInterrupt(record);
    const uint8_t data[5] = {5, 5, 5, 5, 5};
    const int32_t sequence = stream.WriteAsync(data, 5, 1234);
    device.CompleteWrite();
    PumpEvents();

    // The port has also recorded the opening, so transfers are picked out first; they keep the
    // order in which they were completed.
    std::vector<SSeen> io;
    for (const SSeen& s : m_port.seen)
        if (s.type == wxEVT_USB_STREAM_READ || s.type == wxEVT_USB_STREAM_INTERRUPT || s.type == wxEVT_USB_STREAM_WRITE)
            io.push_back(s);
    ASSERT_EQ(io.size(), 3u);
    EXPECT_EQ(io[0].data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(io[0].port, 0);
    EXPECT_EQ(io[1].data, std::vector<uint8_t>(record.begin(), record.end()));
    // Only writes carry a sequence number; -1 marks an event that is not a write.
    EXPECT_EQ(io[1].sequence, -1);
    // A finished write does not hand its bytes back; the cookie and the sequence number tell the
    // sender which write it was.
    EXPECT_TRUE(io[2].data.empty());
    EXPECT_EQ(io[2].cookie, 1234);
    EXPECT_EQ(io[2].sequence, sequence);
}

TEST_F(CFactoryTest, UnplugClosesTheStreamAndReplugReopensIt)
{
    m_backend->Plug("/a", Instrument(7));
    Rescan();
    CStreamDuplex& stream = Open(CDeviceFilter(0, {7}), &m_port);
    ASSERT_TRUE(stream.IsOpen());
    m_backend->Unplug("/a");
    Rescan();
    // The stream object outlives its device and turns pending again, which is why the same
    // reference can be checked after the replug.
    EXPECT_EQ(stream.GetPortIndex(), 255);
    EXPECT_EQ(m_port.Count(wxEVT_USB_STREAM_CLOSED), 1u);
    EXPECT_EQ(m_owner.Count(wxEVT_USB_DEVICE_REMOVED), 1u);
    uint8_t byte = 0;
    EXPECT_THROW(stream.WriteAsync(&byte, 1, 0), XUSBException);

    m_backend->Plug("/a", Instrument(7));
    Rescan();
    EXPECT_TRUE(stream.IsOpen());
    // One opening from Open() and one from the replug.
    EXPECT_EQ(m_port.Count(wxEVT_USB_STREAM_OPENED), 2u);
}

TEST_F(CFactoryTest, BusyDeviceReportsBusyWithItsText)
{
    m_backend->Plug("/a", Instrument(7));
    Rescan();
    // Set after the rescan, so the device arrives normally and only the stream's open fails.
    m_backend->Fake("/a").openResult = EUsbResult::Busy;
    CStreamDuplex& stream = Open(AnyDevice, &m_port);
    EXPECT_FALSE(stream.IsOpen());
    ASSERT_EQ(m_owner.Count(wxEVT_USB_DEVICE_BUSY), 1u);
    for (const SSeen& s : m_owner.seen)
    {
        if (s.type == wxEVT_USB_DEVICE_BUSY)
        {
            EXPECT_EQ(s.text, "Device already opened by another application");
        }
    }
    EXPECT_EQ(m_port.Count(wxEVT_USB_STREAM_RESULT), 1u);
    // Marked in use: the next stream passes it over.
    CStreamDuplex& next = Open(AnyDevice, &m_port);
    EXPECT_EQ(next.GetPortIndex(), 255);
}

TEST_F(CFactoryTest, OtherFailuresReachTheOwnerAsFailure)
{
    // No device is needed: the test plays the manager and calls the factory's callbacks itself. An
    // error without a port is sent with port 255.
    m_factory->OnError({USBUndefinedProductType});
    m_factory->OnPortError(3, {USBOpenFailed, Velloria::Platform::EUsbResult::NoPermission});
    PumpEvents();
    ASSERT_EQ(m_owner.Count(wxEVT_USB_DEVICE_FAILURE), 2u);
    EXPECT_EQ(m_owner.seen[0].port, 255);
    EXPECT_EQ(m_owner.seen[0].text, "Undefined product type");
    EXPECT_EQ(m_owner.seen[1].port, 3);
    EXPECT_NE(m_owner.seen[1].text.Find("udev"), wxNOT_FOUND);
}

TEST_F(CFactoryTest, SetDeviceInUseSkipsTheDeviceUntilFoundAgain)
{
    m_backend->Plug("/a", Instrument(7));
    Rescan();
    m_factory->SetDeviceInUse(0);
    EXPECT_EQ(Open(AnyDevice, &m_port).GetPortIndex(), 255);
    // The pending stream has to go, or it would take the device when it returns and the last
    // Open() would get 255 instead of 0.
    m_streams.clear();
    m_backend->Unplug("/a");
    Rescan();
    m_backend->Plug("/a", Instrument(7));
    Rescan();
    // The mark belonged to the earlier find; the replugged device fills slot 0 afresh and is free.
    EXPECT_EQ(Open(AnyDevice, &m_port).GetPortIndex(), 0);
}

TEST(CEventHandlerEx, PushAndRemoveKeepTheChain)
{
    EnsureToolkit();
    CSink owner;
    Ostrel::CEventHandlerEx head(5, &owner);
    CSink a, b, c;
    head.PushHandler(&a);
    head.PushHandler(&b);
    head.PushHandler(&c);
    // Each push goes in front of the earlier ones, giving c, b, a and then the owner.
    EXPECT_EQ(head.GetTarget(), &c);
    EXPECT_EQ(c.GetNextHandler(), &b);
    EXPECT_EQ(b.GetNextHandler(), &a);
    EXPECT_EQ(a.GetNextHandler(), &owner);
    // Taking out the middle handler joins c and a in both directions and leaves b with no link.
    EXPECT_TRUE(head.RemoveHandler(&b));
    EXPECT_EQ(c.GetNextHandler(), &a);
    EXPECT_EQ(a.GetPreviousHandler(), &c);
    EXPECT_EQ(b.GetNextHandler(), nullptr);
    EXPECT_TRUE(head.RemoveHandler(&c));
    EXPECT_EQ(head.GetTarget(), &a);
    // A handler that is no longer in the chain is refused, not removed twice.
    EXPECT_FALSE(head.RemoveHandler(&c));

    a.m_isSkipping = true;
    head.PostToChain(new CEvent(wxEVT_USB_DEVICE_REMOVED, 0, 4));
    PumpEvents();
    ASSERT_EQ(a.seen.size(), 1u);
    ASSERT_EQ(owner.seen.size(), 1u);
    EXPECT_EQ(owner.seen[0].port, 4);
    // Locals are destroyed in reverse order, so a goes before head; it is taken out first so that
    // head does not keep a dead target.
    EXPECT_TRUE(head.RemoveHandler(&a));
}
} // namespace
