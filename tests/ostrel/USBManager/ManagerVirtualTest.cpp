// The instrument manager with its real port manager, display manager and note-event client against
// a virtual instrument on the virtual USB backend; only the file manager is a stand-in that answers
// at once, from inside the request, as a fast instrument would.
#include "USBManager/Manager.h"

#include "FakeProbeList.h"
#include "ManagerFakes.h"

#include "FileManager/IFileManagerOwner.h"
#include "USB/CDeviceFilter.h"
#include "USBManager/PortManager.h"
#include "USBManager/PortManagerMulti.h"

#include "common/ManualTimerFactory.h"
#include "common/PortTestLoop.h"
#include "ostrel/Port/VirtualInstrumentFixture.h"

#include "common/PartitionChangeCounter.h"
#include "common/TempDir.h"

#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"
#include "engine/protocols/MIDIX.h"
#include "engine/protocols/UI.h"

#include <gtest/gtest.h>

#include <algorithm>

using Ostrel::USBManager::CManager;

namespace
{
// Keeps everything CClientFactory builds except the file manager. The fake it returns writes to
// the shared log and calls back into the manager through this factory, so both the log and the
// factory have to outlive every file manager made here.
class CVirtualFactory : public Ostrel::USBManager::CClientFactory
{
  public:
    explicit CVirtualFactory(Log& log, Ostrel::USBManager::ProbeListMaker makeList = {})
        : CClientFactory(std::move(makeList)), m_log(log)
    {
    }
    std::unique_ptr<Ostrel::USBManager::IFileManagerSession> CreateFileManager(Ostrel::Port::CPortUSB*) override
    {
        auto fm = std::make_unique<CFakeFileManager>(m_log);
        CFakeFileManager* raw = fm.get();
        // The callback captures the raw pointer because fm is moved out by the return. It is
        // stored in the very object it points to, so the pointer stays valid whenever the callback
        // can run.
        raw->m_onRequest = [this, raw](const std::string& request)
        {
            // The partition list is completed through the file manager's owner, while any other
            // request is ended by a ready state sent straight to the manager. Both happen before
            // the request call returns, so the manager is re-entered in the middle of its own
            // request.
            if (request == "GetPartitionList")
                raw->m_owner->OnPartitionListCompleted();
            else if (m_manager)
                m_manager->OnStateAll(-2, 0, 0, "Ready");
        };
        return fm;
    }
    Log& m_log;
    // The manager's constructor already needs the factory, so this can only be filled in
    // afterwards. Until then it is null, and requests other than the partition list go unanswered.
    CManager* m_manager = nullptr;
};

struct ManagerVirtualTest : ::testing::Test
{
    // The handlers are registered before any test plugs the instrument in, so they are in place
    // for the first frame. Tests reach them again by protocol id, 6 for UI and 13 for MIDIX.
    ManagerVirtualTest()
    {
        vi.Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CUIHandler>());
        vi.Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CMIDIXHandler>());
    }
    // Kept out of the constructor so that a test can plug in or reconfigure the instrument before
    // the manager exists.
    void Start()
    {
        const float versions[2] = {-1.0f, -1.0f};
        const int protocols = 14;
        const int mask = 0;
        manager = std::make_unique<CManager>(Ostrel::USB::CDeviceFilter(0, {5, 7, 11, 35, 39, 33, 34, 40}), versions,
                                             &protocols, &mask, &window, &window, 0, &factory);
        factory.m_manager = manager.get();
        manager->SetDialogs(&window);
    }
    // Matches a whole log line, and searches from the start of the log. A line left from an
    // earlier phase satisfies it at once, which is why tests clear the log before waiting on the
    // next phase.
    bool WaitFor(const std::string& line)
    {
        return CPortTestLoop::RunUntil([&] { return std::find(log.begin(), log.end(), line) != log.end(); });
    }
    // The cast is unchecked, so T must be the handler type registered under this id. T cannot be
    // deduced from a lambda and has to be named by the caller.
    template <class T> void With(int id, const std::function<void(T&)>& body)
    {
        vi.Engine().WithProtocol(id, [&](VirtualInstrument::IProtocolHandler* h) { body(static_cast<T&>(*h)); });
    }
    ~ManagerVirtualTest() override { manager.reset(); }

    // Members are destroyed in reverse order, so the clock, instruments, log, factory and window
    // all outlast the manager that uses them. The order also matters on construction: vi is taken
    // from instruments, and factory and window bind to log.
    CManualTimerFactory clock;
    CVirtualInstruments instruments;
    VirtualInstrument::CServer& vi = instruments.Add("a");
    Log log;
    CVirtualFactory factory{log};
    CFakeWindow window{log};
    std::unique_ptr<CManager> manager;
};
} // namespace

TEST_F(ManagerVirtualTest, ConnectsSynchronisesAndShutsDown)
{
    CVirtualInstruments::Plug(vi);
    Start();
    ASSERT_TRUE(WaitFor("win: connected 0")) << ::testing::PrintToString(log);
    EXPECT_NE(std::find(log.begin(), log.end(), "win: status 3 Connected to Vokra Test v3.12"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "win: partition list ready"), log.end());
    With<VirtualInstrument::CUIHandler>(6,
                                        [](auto& h)
                                        {
                                            EXPECT_EQ(h.GetInfoCount(), 1u);
                                            EXPECT_EQ(h.GetBeginCount(), 1u);
                                            EXPECT_EQ(h.GetEndCount(), 1u);
                                            // Guards the index below. Inside a lambda it leaves
                                            // only the lambda, so the test itself carries on after
                                            // a failure.
                                            ASSERT_EQ(h.GetTexts().size(), 1u);
                                            EXPECT_EQ(h.GetTexts()[0].bytes, "Synchronizing...");
                                        });
    With<VirtualInstrument::CMIDIXHandler>(13, [](auto& h) { EXPECT_TRUE(h.IsUpstreamEnabled()); });

    log.clear();
    // Zero means the shutdown was accepted, not that it is done; completion is reported later,
    // while the loop runs.
    ASSERT_EQ(manager->Shutdown(), 0);
    ASSERT_TRUE(WaitFor("win: shutdown complete")) << ::testing::PrintToString(log);
    EXPECT_NE(std::find(log.begin(), log.end(), "fm: DisableInvalidate"), log.end());
    With<VirtualInstrument::CMIDIXHandler>(13, [](auto& h) { EXPECT_FALSE(h.IsUpstreamEnabled()); });
    EXPECT_TRUE(vi.Engine().GetBadFrames().empty());
}

TEST_F(ManagerVirtualTest, UnpluggingReportsTheDisconnection)
{
    CVirtualInstruments::Plug(vi);
    Start();
    ASSERT_TRUE(WaitFor("win: connected 0"));
    log.clear();
    vi.Unplug();
    ASSERT_TRUE(WaitFor("win: disconnected")) << ::testing::PrintToString(log);
    EXPECT_NE(std::find(log.begin(), log.end(), "win: status 3 Not connected"), log.end());
    // With no instrument the request is refused with 1 at once, where an accepted one returns 0.
    EXPECT_EQ(manager->Delete({{1, 0, 0}}), 1);
}

TEST_F(ManagerVirtualTest, AnUnacknowledgedNoteSwitchLetsTheSynchronisationGoOnAfterTheReplyTimer)
{
    // Silenced before plugging in, so that no acknowledgement can slip through and stop the reply
    // timer.
    With<VirtualInstrument::CMIDIXHandler>(13, [](auto& h) { h.SetAnswers(false); });
    CVirtualInstruments::Plug(vi);
    Start();
    ASSERT_TRUE(CPortTestLoop::RunUntil(
        [&]
        {
            unsigned enables = 0;
            With<VirtualInstrument::CMIDIXHandler>(13, [&](auto& h) { enables = h.GetEnableCount(); });
            return enables == 1;
        }));
    // Lets pending port work settle before the manual clock moves, so that the advance counts
    // against a reply timer already running.
    CPortTestLoop::RunFor(100);
    // Together with the single step below this pins the timeout exactly: nothing at 19999, failure
    // at 20000.
    clock.Advance(19999);
    EXPECT_EQ(std::find(log.begin(), log.end(), "win: status 0 Failed to enable MIDIX"), log.end());
    clock.Advance(1);
    EXPECT_NE(std::find(log.begin(), log.end(), "win: status 0 Failed to enable MIDIX"), log.end());
    // The failed switch is only reported; the connection still completes.
    ASSERT_TRUE(WaitFor("win: connected 0")) << ::testing::PrintToString(log);
}

namespace
{
// The program's own parts throughout, the file manager included, against an instrument that also
// answers the file-transfer protocol over its flash folder.
struct ManagerRoadTest : ::testing::Test
{
    // flash and instruments are declared before vi, so the folder exists by the time the
    // instrument is created over it.
    ManagerRoadTest() : vi(&instruments.AddWithFlash("a", flash.Path())) {}
    ~ManagerRoadTest() override { manager.reset(); }
    bool WaitFor(const std::string& line)
    {
        return CPortTestLoop::RunUntil([&] { return std::find(log.begin(), log.end(), line) != log.end(); }, 10000);
    }

    CManualTimerFactory clock;
    CTempDir flash;
    CVirtualInstruments instruments;
    VirtualInstrument::CServer* vi = nullptr;
    Log log;
    CFakeWindow window{log};
    std::unique_ptr<CManager> manager;
};
} // namespace

TEST_F(ManagerRoadTest, ConnectsReadsThePartitionsRunsARequestAndShutsDown)
{
    CVirtualInstruments::Plug(*vi);
    CPartitionChangeCounter listener;
    manager = MakeWindowManager(window, listener);
    ASSERT_TRUE(WaitFor("win: connected 0")) << ::testing::PrintToString(log);
    EXPECT_TRUE(manager->IsReady());
    EXPECT_GT(listener.m_changes, 0) << "the partitions were read";
    const int count = manager->GetPartitionCount();
    ASSERT_GT(count, 0);
    // Stays -1 when no partition has the name, which the assertion after the loop catches before
    // the index is used.
    int piano = -1;
    for (int index = 0; index < count; ++index)
        if (manager->GetPartitionName(index) == "Piano")
            piano = index;
    ASSERT_GE(piano, 0) << "the instrument lists its piano partition";

    log.clear();
    ASSERT_EQ(manager->GetPartitionStateAndFileList(piano), 0);
    // The loop has not run since the previous request, so that one is certainly still pending and
    // this is refused with 1.
    EXPECT_EQ(manager->Erase(piano), 1) << "one batch at a time";
    ASSERT_TRUE(WaitFor("win: finished 0")) << ::testing::PrintToString(log);
    // The log was cleared before the request, so being first also shows that the refused erase
    // logged nothing ahead of it.
    EXPECT_EQ(log.front(), "win: started");

    log.clear();
    ASSERT_EQ(manager->Shutdown(), 0);
    ASSERT_TRUE(WaitFor("win: shutdown complete")) << ::testing::PrintToString(log);
    EXPECT_TRUE(vi->Engine().GetBadFrames().empty());
}

TEST(ClientFactoryTest, EachModeItsPortManager)
{
    CManualTimerFactory clock;
    CVirtualInstruments instruments;
    Log log;
    CFakeWindow window{log};
    Ostrel::USBManager::CClientFactory factory;
    const float versions[2] = {-1.0f, -1.0f};
    CManager manager(Ostrel::USB::CDeviceFilter(0, {7}), versions, nullptr, nullptr, &window, &window, 0, &factory);
    const Ostrel::USB::CDeviceFilter filter(0, {7});
    EXPECT_NE(
        dynamic_cast<Ostrel::USBManager::CPortManager*>(factory.CreatePortManager(&manager, filter, -1, -1, 0).get()),
        nullptr);
    EXPECT_NE(dynamic_cast<Ostrel::USBManager::CPortManagerMulti*>(
                  factory.CreatePortManager(&manager, filter, -1, -1, 1).get()),
              nullptr);
    // An unknown mode gives a null pointer rather than a default port manager.
    EXPECT_EQ(factory.CreatePortManager(&manager, filter, -1, -1, 2), nullptr);
}

TEST_F(ManagerVirtualTest, WithSeveralInstrumentsTheUsersChoiceIsConnectedAndSynchronised)
{
    // Only product and serial differ from the supported identity, so the second instrument is
    // still compatible but can be told apart in the list.
    VirtualInstrument::SIdentity identity = CVirtualInstruments::Supported();
    identity.product = "Vokra Second";
    identity.serial = "S2";
    auto& second = instruments.Add("b", identity);
    second.Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CUIHandler>());
    second.Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CMIDIXHandler>());
    CVirtualInstruments::Plug(vi);
    CVirtualInstruments::Plug(second);

    CFakeList::SState list;
    CVirtualFactory multiFactory(log, [&list] { return std::make_unique<CFakeList>(list); });
    const float versions[2] = {-1.0f, -1.0f};
    const int protocols = 14;
    manager = std::make_unique<CManager>(Ostrel::USB::CDeviceFilter(0, {5, 7, 11, 35, 39, 33, 34, 40}), versions,
                                         &protocols, nullptr, &window, &window, 1, &multiFactory);
    multiFactory.m_manager = manager.get();
    manager->SetDialogs(&window);

    ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return list.entries.size() == 2; }));
    CPortTestLoop::RunFor(100);
    // The decision waits on the manual clock, so the list is not shown until this advance, by
    // which time both instruments have been entered.
    clock.Advance(Ostrel::USBManager::CPortManagerMulti::DecideDelayMs);
    ASSERT_EQ(list.shown, 1) << "two compatible instruments: the user is asked";
    EXPECT_EQ(std::find(log.begin(), log.end(), "win: connected 0"), log.end());
    // Looked up by text, so the test does not depend on the order in which the instruments were
    // found.
    const auto chosen = std::find_if(list.entries.begin(), list.entries.end(),
                                     [](const auto& entry) { return entry.text == "Vokra Second (v3.12)"; });
    ASSERT_NE(chosen, list.entries.end());
    list.isShown = false;
    // The choice is reported by port index, not by position in the list.
    list.listener->OnDeviceChosen(chosen->portIndex);
    // The choice also takes effect through a timer; without this advance the wait below would run
    // out.
    clock.Advance(Ostrel::USBManager::CPortManagerMulti::SelectDelayMs);
    ASSERT_TRUE(WaitFor("win: connected 0")) << ::testing::PrintToString(log);
    EXPECT_NE(std::find(log.begin(), log.end(), "win: status 3 Connected to Vokra Second v3.12"), log.end());
    With<VirtualInstrument::CUIHandler>(6,
                                        [](auto& h) { EXPECT_EQ(h.GetInfoCount(), 0u) << "the other is left alone"; });
    second.Engine().WithProtocol(6, [](VirtualInstrument::IProtocolHandler* h)
                                 { EXPECT_EQ(static_cast<VirtualInstrument::CUIHandler*>(h)->GetInfoCount(), 1u); });
    // The factory and list state are locals and would be gone before the fixture's destructor
    // runs, so the manager has to be destroyed here.
    manager.reset();
}
