// The port manager's connect check against virtual instruments: which instruments are served,
// which are refused with which message, and what the instrument manager is told.
#include "USBManager/PortManager.h"

#include "Port/PortUSB.h"
#include "USB/CDeviceFilter.h"
#include "USBManager/DeviceInfo.h"
#include "USBManager/IPortManager.h"

#include "FakePortManagerOwner.h"

#include "common/ManualTimerFactory.h"
#include "common/PortTestLoop.h"
#include "ostrel/Port/VirtualInstrumentFixture.h"

#include <gtest/gtest.h>
#include <wx/string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using Ostrel::USBManager::CPortManager;

namespace
{
// Captions go into the log, where they are compared in order with the connection events. The long
// texts are kept apart in m_messages, so a test can check just the one it is about.
class CInstrumentManager : public CFakePortManagerOwner
{
  public:
    void ShowMessage(const wxString& message, const wxString& caption) override
    {
        m_log.push_back("message: " + caption.ToStdString());
        m_messages.push_back(message);
    }
    int PrepareReconnect() override { return 0; }

    std::vector<wxString> m_messages;
};

struct PortManagerTest : ::testing::Test
{
    // The main window's filter: CPU kind 0 and the accepted product codes.
    void Start(float minimumVersion = -1.0f, float requiredVersion = -1.0f)
    {
        manager = std::make_unique<CPortManager>(
            &listener, Ostrel::USB::CDeviceFilter(0, {5, 7, 11, 35, 39, 33, 34, 40}), minimumVersion, requiredVersion);
    }
    // A filter that lets every device through, so the check itself sees odd CPU kinds and drivers.
    void StartAnyCpu(float minimumVersion = -1.0f)
    {
        // With the normal filter a device of CPU kind 7 would be dropped before the connect check,
        // and its refusal message could not be tested.
        manager = std::make_unique<CPortManager>(
            &listener, Ostrel::USB::CDeviceFilter(Ostrel::USB::CDeviceFilter::Any, {Ostrel::USB::CDeviceFilter::Any}),
            minimumVersion, -1.0f);
    }
    // True once the entry occurs at least that often. Surplus entries do not fail it, so tests
    // that care compare the whole log afterwards.
    bool WaitFor(const std::string& entry, size_t count = 1)
    {
        return CPortTestLoop::RunUntil([&] { return listener.Count(entry) >= count; });
    }
    // Plugs an instrument that leaves the protocol query unanswered, starts, and waits until it is asked.
    bool StartWithAnUnansweredQuery(auto& vi)
    {
        // Switched off before plugging and starting, so that even the first query goes unanswered.
        // A true result means exactly one query has arrived and the manager is now waiting for the
        // reply.
        CVirtualInstruments::WithCtrl(vi, [](auto& h) { h.SetAnswersProtocolQuery(false); });
        CVirtualInstruments::Plug(vi);
        Start();
        return CPortTestLoop::RunUntil(
            [&]
            {
                bool asked = false;
                CVirtualInstruments::WithCtrl(vi, [&](auto& h) { asked = h.GetProtocolQueryCount() == 1; });
                return asked;
            });
    }
    // Releases the manager before the instruments and the listener it uses.
    ~PortManagerTest() override { manager.reset(); }

    CManualTimerFactory clock;
    CVirtualInstruments instruments;
    CInstrumentManager listener;
    std::unique_ptr<CPortManager> manager;
};
} // namespace

TEST_F(PortManagerTest, ASupportedInstrumentConnectsWithItsProtocolTable)
{
    auto& vi = instruments.Add("a");
    CVirtualInstruments::Plug(vi);
    Start();
    // The connection is reported only after the protocol table has been read, so the table can be
    // checked straight away.
    ASSERT_TRUE(WaitFor("connected"));
    EXPECT_EQ(listener.m_log, std::vector<std::string>{"connected"});
    const Ostrel::USBManager::SInstrumentInfo& info = manager->GetDeviceInfo();
    EXPECT_EQ(info.GetVersion(), 312);
    EXPECT_EQ(info.GetProductCode(), 7);
    EXPECT_TRUE(info.IsProtocolPresent(12));
    EXPECT_EQ(info.GetProtocolVersion(12), 10);
    EXPECT_EQ(info.GetProtocolVersion(6), 1);
    EXPECT_TRUE(info.IsProtocolPresent(13));
    EXPECT_FALSE(info.IsProtocolPresent(1));
    EXPECT_TRUE(manager->GetPort()->IsOpen());
    EXPECT_FALSE(manager->GetPort()->IsRegistered(nullptr));
    // An id without a client yields the shared dummy object and not null, which is why the
    // addresses are compared.
    EXPECT_EQ(manager->GetPort()->GetProtocol(7), &Druvo::Port::CProtocolDummy::Instance())
        << "the control client is gone once the table is read";
    CVirtualInstruments::WithCtrl(vi, [](auto& h) { EXPECT_EQ(h.GetProtocolQueryCount(), 1u); });
    // Checks the traffic from the instrument's side: a connection can succeed and still have sent
    // frames the instrument could not accept.
    EXPECT_TRUE(vi.Engine().GetBadFrames().empty());
}

TEST_F(PortManagerTest, AMissingProtocolIsLeftOutOfTheTable)
{
    auto& vi = instruments.Add("a");
    // The pairs are protocol id and version. Protocol 12 is left out and reads as version 0, but
    // 13 is listed with version 0 as well, so only IsProtocolPresent tells an absent protocol from
    // one at version 0.
    CVirtualInstruments::WithCtrl(vi, [](auto& h) { h.SetProtocolTable({{7, 0}, {6, 1}, {13, 0}}); });
    CVirtualInstruments::Plug(vi);
    Start();
    ASSERT_TRUE(WaitFor("connected"));
    EXPECT_FALSE(manager->GetDeviceInfo().IsProtocolPresent(12));
    EXPECT_EQ(manager->GetDeviceInfo().GetProtocolVersion(12), 0);
    EXPECT_TRUE(manager->GetDeviceInfo().IsProtocolPresent(6));
}

TEST_F(PortManagerTest, RefusalsAndTheirMessages)
{
    struct SCase
    {
        const char* name;
        // Changes one field of a supported identity, so the refusal can have no other cause.
        std::function<void(VirtualInstrument::SIdentity&)> identity;
        float minimum;
        // The complete log in order. Its last entry is also the one waited for, which matters for
        // the legacy driver, where two messages follow each other.
        std::vector<std::string> log;
        std::string firstMessage;
    };
    const SCase cases[] = {
        {"unknown CPU kind",
         [](auto& id) { id.cpuKind = 7; },
         -1.0f,
         {"message: Synth OS Not Supported"},
         "The OS version in the synth is not supported by this application.\nPlease upgrade synth OS and try again."},
        {"firmware too old",
         [](auto& id) { id.version = 299; },
         3.0f,
         {"message: Unsupported OS Version"},
         "The Vokra Test you have connected is running OS v2.99 (at least OS v3.00 is required).\n\n"
         "Please update your Vokra Test OS from our website www.tessary.example."},
        {"legacy driver",
         [](auto& id) { id.driverName = std::string("TESSAUSB v1"); },
         -1.0f,
         {"message: USB Driver Not Supported", "message: Synth OS Not Supported"},
         "The USB driver is too old for this application\n\nPlease update your USB driver from our website "
         "www.tessary.example."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears the log and messages of the previous case. That case's manager is already gone,
        // so nothing is using the listener while it is replaced.
        listener = CInstrumentManager();
        CVirtualInstruments local;
        VirtualInstrument::SIdentity identity = CVirtualInstruments::Supported();
        c.identity(identity);
        auto& vi = local.Add("a", identity);
        CVirtualInstruments::Plug(vi);
        StartAnyCpu(c.minimum);
        ASSERT_TRUE(WaitFor(c.log.back()));
        // Leaves time for a further message or a connection after the refusal, which would make
        // the log differ.
        CPortTestLoop::RunFor(300);
        EXPECT_EQ(listener.m_log, c.log);
        ASSERT_FALSE(listener.m_messages.empty());
        EXPECT_EQ(listener.m_messages[0], wxString::FromUTF8(c.firstMessage.c_str()));
        EXPECT_TRUE(manager->GetPort()->IsOpen()) << "a refusal leaves the port open";
        // The refusal comes before the protocol query, so a refused instrument is not asked for
        // its table.
        CVirtualInstruments::WithCtrl(vi, [](auto& h) { EXPECT_EQ(h.GetProtocolQueryCount(), 0u); });
        // The manager has to go before the instruments of this case, which end with the loop body.
        manager.reset();
    }
}

TEST_F(PortManagerTest, ATraceProcessorIsPassedOverForTheNextInstrument)
{
    VirtualInstrument::SIdentity trace = CVirtualInstruments::Supported();
    // CPU kind 1 passes the open filter and is then skipped silently, whereas kind 7 in the
    // refusals above gets a message.
    trace.cpuKind = 1;
    auto& traceVi = instruments.Add("a", trace);
    CVirtualInstruments::Plug(traceVi);
    StartAnyCpu();
    CPortTestLoop::RunFor(500);
    EXPECT_TRUE(listener.m_log.empty()) << "nothing is shown for a trace processor";
    // Plugged in only after the trace processor has been dealt with, which shows that the manager
    // goes on looking after it has passed one over.
    auto& main = instruments.Add("b");
    CVirtualInstruments::Plug(main);
    ASSERT_TRUE(WaitFor("connected"));
    EXPECT_EQ(manager->GetDeviceInfo().GetCpuKind(), 0);
    CVirtualInstruments::WithCtrl(traceVi, [](auto& h) { EXPECT_EQ(h.GetProtocolQueryCount(), 0u); });
}

TEST_F(PortManagerTest, AnUnansweredQueryConnectsWithAnEmptyTableAfterTwentySeconds)
{
    auto& vi = instruments.Add("a");
    ASSERT_TRUE(StartWithAnUnansweredQuery(vi));
    // Gives a stray answer or an early connection the chance to appear before the clock moves. The
    // two steps, 19999 and 1, then place the timeout at exactly 20000 ms.
    CPortTestLoop::RunFor(100);
    clock.Advance(19999);
    EXPECT_TRUE(listener.m_log.empty());
    clock.Advance(1);
    EXPECT_EQ(listener.m_log, std::vector<std::string>{"connected"});
    // The table is empty, yet the version below is still 312, because the identity does not depend
    // on the answer to the query.
    for (int id = 0; id < 15; ++id)
        EXPECT_FALSE(manager->GetDeviceInfo().IsProtocolPresent(id));
    EXPECT_EQ(manager->GetDeviceInfo().GetVersion(), 312);
}

TEST_F(PortManagerTest, UnpluggingDuringTheQueryEndsWithTheDisconnection)
{
    auto& vi = instruments.Add("a");
    ASSERT_TRUE(StartWithAnUnansweredQuery(vi));
    vi.Unplug();
    ASSERT_TRUE(WaitFor("disconnected"));
    // Twice the query's twenty seconds. If the unplug left that timer running, it would report a
    // connection with an empty table here.
    clock.Advance(40000);
    CPortTestLoop::RunFor(200);
    EXPECT_EQ(listener.m_log, std::vector<std::string>{"disconnected"})
        << "no connection (and so no refusal) after the instrument left";
    EXPECT_EQ(manager->GetDeviceInfo().GetPortIndex(), 255);
}

TEST_F(PortManagerTest, UnplugAndReplugRunTheWholeCheckAgain)
{
    auto& vi = instruments.Add("a");
    CVirtualInstruments::Plug(vi);
    Start();
    ASSERT_TRUE(WaitFor("connected"));
    vi.Unplug();
    ASSERT_TRUE(WaitFor("disconnected"));
    // Extra loop time, so that a second report of the same disconnection would be counted.
    CPortTestLoop::RunFor(300);
    EXPECT_EQ(listener.Count("disconnected"), 1u);
    // The table is emptied with the disconnection, so nothing of the previous instrument remains
    // in the record.
    EXPECT_FALSE(manager->GetDeviceInfo().IsProtocolPresent(12));
    CVirtualInstruments::Plug(vi);
    ASSERT_TRUE(WaitFor("connected", 2));
    EXPECT_EQ(listener.m_log, (std::vector<std::string>{"connected", "disconnected", "connected"}));
    // One query for each connection: the table is read anew after the replug, even though it is
    // the same instrument.
    CVirtualInstruments::WithCtrl(vi, [](auto& h) { EXPECT_EQ(h.GetProtocolQueryCount(), 2u); });
}

// Several instruments plugged in: when the one served leaves, the next that matches is served at
// once, as at the start, without waiting for an instrument to be plugged in.
TEST_F(PortManagerTest, LosingTheServedInstrumentServesTheNextAtOnce)
{
    std::vector<VirtualInstrument::CServer*> present;
    for (const char* name : {"a", "b", "c"})
    {
        present.push_back(&instruments.Add(name));
        CVirtualInstruments::Plug(*present.back());
    }
    auto queries = [](VirtualInstrument::CServer& vi)
    {
        size_t count = 0;
        CVirtualInstruments::WithCtrl(vi, [&](auto& h) { count = h.GetProtocolQueryCount(); });
        return count;
    };
    // The three instruments have the same identity, so the device record cannot tell which one is
    // served. The one that has received a protocol query gives it away.
    auto served = [&]
    {
        std::vector<VirtualInstrument::CServer*> asked;
        for (VirtualInstrument::CServer* vi : present)
            if (queries(*vi) > 0)
                asked.push_back(vi);
        return asked;
    };
    Start();
    ASSERT_TRUE(WaitFor("connected"));
    ASSERT_EQ(served().size(), 1u);
    // Which instrument comes first is not fixed, so the test finds it out instead of assuming "a".
    VirtualInstrument::CServer* first = served()[0];
    first->Unplug();
    // Its query count stays above zero after it has left, so it would still pass for served if it
    // remained in the list.
    present.erase(std::find(present.begin(), present.end(), first));
    ASSERT_TRUE(WaitFor("connected", 2)) << "the other instruments wait unserved";
    EXPECT_EQ(listener.m_log, (std::vector<std::string>{"connected", "disconnected", "connected"}));
    // Of the two that remain, one has been asked once and the other not at all, so the manager
    // took a single successor.
    ASSERT_EQ(served().size(), 1u);
    EXPECT_EQ(queries(*served()[0]), 1u);
    EXPECT_TRUE(manager->GetPort()->IsOpen());
    EXPECT_TRUE(manager->GetDeviceInfo().IsProtocolPresent(12));
}

TEST_F(PortManagerTest, AnInstrumentHeldByAnotherProgramIsReported)
{
    auto& vi = instruments.Add("a");
    vi.SetBusy(true);
    CVirtualInstruments::Plug(vi);
    Start();
    ASSERT_TRUE(WaitFor("message: Unable To Contact Instrument"));
    EXPECT_EQ(listener.m_messages.back(),
              "Unable to contact the Vokra instrument connected to the USB-port. The instrument appears to be in "
              "use by another application.\n\nPlease make sure that you have no other Vokra applications running, "
              "then re-connect instrument or restart this application.");
    // Freeing the instrument is followed by the reconnect that the message asks for. The loop runs
    // in between so that the removal is noticed before the instrument returns.
    vi.SetBusy(false);
    vi.Unplug();
    CPortTestLoop::RunFor(400);
    CVirtualInstruments::Plug(vi);
    ASSERT_TRUE(WaitFor("connected"));
}

TEST_F(PortManagerTest, WithoutAnInstrumentThePortManagerAnswersEmptyRecords)
{
    Start();
    CPortTestLoop::RunFor(400);
    EXPECT_TRUE(listener.m_log.empty());
    EXPECT_EQ(manager->GetDeviceInfo().GetPortIndex(), 255);
    // Callers get a port object even when no instrument was found, so they test IsOpen and not the
    // pointer.
    ASSERT_NE(manager->GetPort(), nullptr);
    EXPECT_FALSE(manager->GetPort()->IsOpen());
}
