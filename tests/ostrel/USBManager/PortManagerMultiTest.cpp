// The several-instrument port manager against virtual instruments: every instrument is probed and
// listed with its identity, a single compatible one connects by itself, the user's choice connects
// that one, and instruments that leave, are held elsewhere or are missing are handled.
#include "USBManager/PortManagerMulti.h"

#include "Port/PortUSB.h"
#include "USB/CDeviceFilter.h"
#include "USBManager/DeviceInfo.h"
#include "USBManager/IPortManager.h"
#include "USBManager/Probe.h"

#include "FakePortManagerOwner.h"
#include "FakeProbeList.h"

#include "common/ManualTimerFactory.h"
#include "common/PortTestLoop.h"
#include "ostrel/Port/VirtualInstrumentFixture.h"

#include <gtest/gtest.h>
#include <wx/string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using Ostrel::USBManager::CPortManagerMulti;
using Ostrel::USBManager::SProbeEntry;

namespace
{
// Message texts and reconnect requests go into the same log as the connection events, so one
// comparison covers their order too. Only the text of a message is logged; the caption is dropped.
class CInstrumentManager : public CFakePortManagerOwner
{
  public:
    void ShowMessage(const wxString& message, const wxString&) override
    {
        m_log.push_back("message " + message.ToStdString());
    }
    // What the instrument manager does for a reconnect: shuts down and asks for the chosen one.
    int PrepareReconnect() override
    {
        m_log.push_back("reconnect");
        // The pointer is null until Start has built the manager. The call goes back into the
        // manager while it is still waiting for this method to return, so StartProbe has to cope
        // with being entered from there.
        if (m_manager)
            m_manager->StartProbe();
        return 0;
    }

    // Not owned; the fixture sets it in Start and owns the manager.
    CPortManagerMulti* m_manager = nullptr;
};

// Builds on the supported identity, so a test differs from a working instrument only in the fields
// it passes. Versions are in hundredths: 312 is shown as v3.12. Product id 7 is among the codes
// Start accepts, while 99 is not.
VirtualInstrument::SIdentity Instrument(const std::string& product, const std::string& serial, uint16_t version = 312,
                                        uint16_t build = 1, uint16_t productId = 7)
{
    VirtualInstrument::SIdentity identity = CVirtualInstruments::Supported();
    identity.product = product;
    identity.serial = serial;
    identity.version = version;
    identity.build = build;
    identity.productId = productId;
    return identity;
}

// Two kinds of time run side by side here. Port traffic needs the loop to turn, while the
// manager's delays pass only when the manual clock is advanced. A test therefore first turns the
// loop until the instruments have answered and then moves the clock.
struct PortManagerMultiTest : ::testing::Test
{
    // A version of -1 sets no limit, so by default an instrument is judged without regard to its
    // OS version.
    void Start(float minimumVersion = -1.0f, float requiredVersion = -1.0f)
    {
        manager = std::make_unique<CPortManagerMulti>(
            &listener, Ostrel::USB::CDeviceFilter(0, {5, 7, 11, 35, 39, 33, 34, 40}), minimumVersion, requiredVersion,
            [this] { return std::make_unique<CFakeList>(list); });
        listener.m_manager = manager.get();
    }
    // Turns the loop until that many lines are listed, then lets the decision time pass.
    bool WaitForEntries(size_t count)
    {
        // At least that many entries, not exactly: the extra 150 ms of loop time lets surplus ones
        // arrive, and the test then checks the contents. The clock moves on even when the wait
        // fails, so the result has to be asserted by the caller.
        const bool listed = CPortTestLoop::RunUntil([&] { return list.entries.size() >= count; });
        CPortTestLoop::RunFor(150);
        clock.Advance(CPortManagerMulti::DecideDelayMs);
        return listed;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& entry : list.entries)
            texts.push_back(entry.text.ToStdString());
        // Probes finish in no fixed order, so the texts are sorted before they are compared.
        std::sort(texts.begin(), texts.end());
        return texts;
    }
    // Returns the first match or null. The pointer leads into the list's entries, so it must be
    // used before the manager changes them.
    const SProbeEntry* Find(const std::string& prefix) const
    {
        for (const auto& entry : list.entries)
            if (entry.text.StartsWith(prefix))
                return &entry;
        return nullptr;
    }
    // The manager goes first, while the clock, the instruments, the listener and the list it works
    // with still exist.
    ~PortManagerMultiTest() override { manager.reset(); }

    CManualTimerFactory clock;
    CVirtualInstruments instruments;
    CInstrumentManager listener;
    CFakeList::SState list;
    std::unique_ptr<CPortManagerMulti> manager;
};
} // namespace

// The reasons are joined in a fixed order: product, driver, interface type, OS version. An empty
// text means compatible. The version 299 reads as 2.99 and falls below the minimum of 3.00; the
// text then names the required version if there is one, as with 3.12, and otherwise the minimum.
TEST(ProbeTexts, IncompatibilityReasons)
{
    struct SCase
    {
        const char* name;
        int32_t productCode;
        int32_t cpuKind;
        bool isOldDriver;
        uint16_t version;
        float minimum;
        float required;
        const char* text;
    };
    const SCase cases[] = {
        {"compatible", 7, 0, false, 312, 3.0f, 3.1f, ""},
        {"other product", 99, 0, false, 312, -1.0f, -1.0f, "Incompatible:  Product does not match."},
        {"old driver, unknown CPU", 7, -1, true, 312, -1.0f, -1.0f,
         "Incompatible:  USB driver is too old. Interface type is unknown."},
        {"too old, required shown", 7, 0, false, 299, 3.0f, 3.12f, "Incompatible:  OS is too old (v3.12 required)."},
        {"too old, no required: the minimum", 7, 0, false, 299, 3.0f, -1.0f,
         "Incompatible:  OS is too old (v3.00 required)."},
        {"everything", 99, 2, true, 100, 3.0f, 3.0f,
         "Incompatible:  Product does not match. USB driver is too old. Interface type is unknown. OS is too old "
         "(v3.00 required)."},
    };
    // Only CPU kind 0 and the codes 5 and 7 pass, so code 99 gives the product reason and the CPU
    // kinds -1 and 2 both give the unknown interface.
    const Ostrel::USB::CDeviceFilter filter(0, {5, 7});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Ostrel::USBManager::SInstrumentInfo info;
        info.SetProductCode(c.productCode);
        info.SetCpuKind(c.cpuKind);
        info.SetOldDriver(c.isOldDriver);
        info.SetVersion(c.version);
        EXPECT_EQ(Ostrel::USBManager::IncompatibilityText(info, filter, c.minimum, c.required), c.text);
    }
}

TEST_F(PortManagerMultiTest, TwoCompatibleInstrumentsAreListedAndTheChoiceConnectsThatOne)
{
    auto& first = instruments.Add("a", Instrument("Vokra One", "S1", 301, 7));
    auto& second = instruments.Add("b", Instrument("Vokra Two", "S2", 300, 9));
    CVirtualInstruments::Plug(first);
    CVirtualInstruments::Plug(second);
    Start();
    ASSERT_TRUE(WaitForEntries(2));
    // An odd version is a test firmware and shows its build; a release shows none.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Vokra One (v3.01 b7)", "Vokra Two (v3.00)"}));
    EXPECT_EQ(list.shown, 1) << "two compatible instruments: the user chooses";
    EXPECT_TRUE(listener.m_log.empty()) << "nothing is connected before the choice";
    for (const auto& entry : list.entries)
    {
        EXPECT_TRUE(entry.isCompatible);
        EXPECT_FALSE(entry.isCurrent);
    }

    const SProbeEntry* chosen = Find("Vokra Two");
    ASSERT_NE(chosen, nullptr);
    // Stands for the dialog closing on the user's choice, before its listener is told.
    list.isShown = false;
    // The choice is passed as a port index, not as a position in the list, so it stays right
    // whatever order the probes finished in. The connection follows only after the select delay,
    // and the owner is asked to prepare the reconnect first.
    list.listener->OnDeviceChosen(chosen->portIndex);
    clock.Advance(CPortManagerMulti::SelectDelayMs);
    EXPECT_EQ(listener.m_log, (std::vector<std::string>{"reconnect", "connected"}));
    EXPECT_EQ(manager->GetDeviceInfo().GetProductText(), "Vokra Two");
    EXPECT_EQ(manager->GetDeviceInfo().GetSerialText(), "S2");
    EXPECT_TRUE(manager->GetDeviceInfo().IsProtocolPresent(12));
    EXPECT_TRUE(manager->GetPort()->IsOpen());
    EXPECT_EQ(manager->GetProbeCount(), 1u) << "the other probes are let go";
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_TRUE(list.entries[0].isCurrent);

    // Choosing the connected instrument again changes nothing.
    list.listener->OnDeviceChosen(list.entries[0].portIndex);
    clock.Advance(1000);
    EXPECT_EQ(listener.m_log, (std::vector<std::string>{"reconnect", "connected"}));
}

TEST_F(PortManagerMultiTest, OneCompatibleAmongOthersConnectsWithoutAsking)
{
    // Code 99 fails the filter and 250, v2.50, is below the minimum of 3.0, which leaves a single
    // candidate.
    auto& other = instruments.Add("a", Instrument("Vokra Other", "S1", 312, 1, 99));
    auto& old = instruments.Add("b", Instrument("Vokra Old", "S2", 250));
    auto& good = instruments.Add("c", Instrument("Vokra Good", "S3"));
    for (auto* vi : {&other, &old, &good})
        CVirtualInstruments::Plug(*vi);
    Start(3.0f, 3.1f);
    ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return list.entries.size() == 3; }));
    CPortTestLoop::RunFor(150);
    // Stops one millisecond short of the decision, then lets that millisecond pass below, which
    // pins the delay exactly. WaitForEntries would not do here, because it lets the whole delay
    // pass at once.
    clock.Advance(CPortManagerMulti::DecideDelayMs - 1);
    EXPECT_TRUE(listener.m_log.empty()) << "the decision waits for other probes";
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Vokra Good (v3.12)",
                                                 "Vokra Old (v2.50) Incompatible:  OS is too old (v3.10 required).",
                                                 "Vokra Other (v3.12) Incompatible:  Product does not match."}));
    clock.Advance(1);
    EXPECT_EQ(listener.m_log, std::vector<std::string>{"connected"});
    // With one candidate there is nothing to choose, so the list stays hidden although it holds
    // three entries.
    EXPECT_EQ(list.shown, 0);
    EXPECT_EQ(manager->GetDeviceInfo().GetProductText(), "Vokra Good");
}

TEST_F(PortManagerMultiTest, WithoutInstrumentsNothingIsListedOrConnected)
{
    Start();
    CPortTestLoop::RunFor(300);
    clock.Advance(5000);
    EXPECT_TRUE(listener.m_log.empty());
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(list.shown, 0);
    // Unused probes stay in place and wait for an instrument, which is how the one plugged in
    // below is found without a new start.
    EXPECT_EQ(manager->GetProbeCount(), CPortManagerMulti::MaxProbes);
    // Port index 255 marks a record without an instrument. The port object exists all the same and
    // is merely closed.
    EXPECT_EQ(manager->GetDeviceInfo().GetPortIndex(), 255);
    EXPECT_FALSE(manager->GetPort()->IsOpen());

    // An instrument plugged in later is probed and connected.
    auto& vi = instruments.Add("a");
    CVirtualInstruments::Plug(vi);
    ASSERT_TRUE(WaitForEntries(1));
    EXPECT_EQ(listener.m_log, std::vector<std::string>{"connected"});
}

TEST_F(PortManagerMultiTest, AnInstrumentHeldElsewhereIsListedAsAnError)
{
    auto& busy = instruments.Add("a", Instrument("Vokra Busy", "S1"));
    // Set before plugging, so that the first attempt to open it already fails.
    busy.SetBusy(true);
    auto& good = instruments.Add("b", Instrument("Vokra Good", "S2"));
    auto& second = instruments.Add("c", Instrument("Vokra Second", "S3"));
    for (auto* vi : {&busy, &good, &second})
        CVirtualInstruments::Plug(*vi);
    Start();
    ASSERT_TRUE(WaitForEntries(3));
    const SProbeEntry* held = Find("Error");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->text, "Error: Device opened by another application");
    EXPECT_FALSE(held->isCompatible);
    // Several probes are waiting at once, and any of them could run into the same held instrument.
    EXPECT_EQ(std::count_if(list.entries.begin(), list.entries.end(),
                            [](const auto& e) { return e.text.StartsWith("Error"); }),
              1)
        << "the held instrument is listed once";
    // Two compatible instruments remain beside the held one, so the user has to choose; with only
    // one of them the manager would have connected it.
    EXPECT_EQ(list.shown, 1);
    EXPECT_TRUE(listener.m_log.empty());
}

TEST_F(PortManagerMultiTest, UnpluggingAnInstrumentDuringTheProbeDropsItFromTheList)
{
    auto& leaving = instruments.Add("a", Instrument("Vokra Leaving", "S1"));
    // Without an answer the probe of this instrument stays unfinished and adds no entry.
    CVirtualInstruments::WithCtrl(leaving, [](auto& h) { h.SetAnswersProtocolQuery(false); });
    auto& staying = instruments.Add("b", Instrument("Vokra Staying", "S2"));
    CVirtualInstruments::Plug(leaving);
    CVirtualInstruments::Plug(staying);
    Start();
    // Waits for both conditions: the leaving instrument has received its query, so the unplug
    // falls in the middle of a probe, and the single entry is that of the staying one.
    ASSERT_TRUE(CPortTestLoop::RunUntil(
        [&]
        {
            bool asked = false;
            CVirtualInstruments::WithCtrl(leaving, [&](auto& h) { asked = h.GetProtocolQueryCount() == 1; });
            return asked && list.entries.size() == 1;
        }));
    leaving.Unplug();
    CPortTestLoop::RunFor(300);
    // Thirty seconds go well past the decision delay, so a timer left over from the departed
    // instrument would have fired and shown up in the log.
    clock.Advance(30000);
    CPortTestLoop::RunFor(100);
    EXPECT_EQ(listener.m_log, std::vector<std::string>{"connected"}) << "the one left connects; no report of the other";
    EXPECT_EQ(manager->GetDeviceInfo().GetProductText(), "Vokra Staying");
    EXPECT_EQ(list.shown, 0);
}

TEST_F(PortManagerMultiTest, TheSelectedInstrumentReconnectsWhenItComesBack)
{
    auto& vi = instruments.Add("a", Instrument("Vokra Back", "S9"));
    CVirtualInstruments::Plug(vi);
    Start();
    ASSERT_TRUE(WaitForEntries(1));
    ASSERT_EQ(listener.m_log, std::vector<std::string>{"connected"});
    vi.Unplug();
    ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return listener.Count("disconnected") == 1; }));
    // Losing the connected instrument brings the probes back to their full number; without them
    // the returning instrument would not be noticed.
    EXPECT_EQ(manager->GetProbeCount(), CPortManagerMulti::MaxProbes) << "probes are refilled";
    CVirtualInstruments::Plug(vi);
    ASSERT_TRUE(CPortTestLoop::RunUntil(
        [&]
        {
            // The select delay starts only once the loop has found the instrument again, at a turn
            // that cannot be known beforehand. The clock is therefore moved on every turn instead
            // of once after the wait.
            clock.Advance(CPortManagerMulti::SelectDelayMs);
            return listener.Count("connected") == 2;
        }));
    // More loop and clock time, so that a second connection caused by a leftover probe or timer
    // would appear in the comparison.
    CPortTestLoop::RunFor(200);
    clock.Advance(1000);
    EXPECT_EQ(listener.m_log, (std::vector<std::string>{"connected", "disconnected", "connected"}));
    EXPECT_EQ(manager->GetDeviceInfo().GetSerialText(), "S9");
    EXPECT_TRUE(manager->GetPort()->IsOpen());
}

TEST_F(PortManagerMultiTest, CancellingTheListWithoutAChoiceLetsTheProbesGo)
{
    auto& first = instruments.Add("a", Instrument("Vokra One", "S1"));
    auto& second = instruments.Add("b", Instrument("Vokra Two", "S2"));
    CVirtualInstruments::Plug(first);
    CVirtualInstruments::Plug(second);
    Start();
    ASSERT_TRUE(WaitForEntries(2));
    ASSERT_EQ(list.shown, 1);
    // Here the dialog closes without a choice having been passed on. That releases the probes and
    // empties the list, and the log stays empty because no instrument was connected.
    list.isShown = false;
    list.listener->OnDialogClosed();
    EXPECT_EQ(manager->GetProbeCount(), 0u);
    EXPECT_TRUE(list.entries.empty());
    EXPECT_TRUE(listener.m_log.empty());

    // Asking for the list again probes afresh.
    manager->ShowDeviceList();
    // The count of showings runs on from the first time, hence 2. The entries were cleared before,
    // so the two that arrive now come from new probes.
    EXPECT_EQ(list.shown, 2);
    ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return list.entries.size() == 2; }));
}
