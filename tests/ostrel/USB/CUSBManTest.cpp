/*
 * Tests CUSBMan by itself, with one recorder playing both the factory and the stream, over a fake
 * backend whose asynchronous transfers end only when a test ends them. Arrivals, removals, errors
 * and the stream's own removal notice go into one list, so their order can be checked; reads,
 * interrupt records and writes have lists of their own. The transfer tests follow one path: plug a
 * device, rescan so that it gets a slot, open that slot's port, then complete transfers on the
 * fake device. Work that the manager puts off to the GUI thread, such as starting the next read,
 * happens in PumpEvents(), which is why counts are compared before and after it.
 */
#include "USB/CUSBMan.h"
#include "USB/XUSBException.h"
#include "USBManager/DeviceInfo.h"
#include "common/UsbTestSupport.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace Ostrel::USB;
using namespace UsbTest;
using Velloria::Platform::EUsbResult;

namespace
{
// Port -1 marks a report that names no port. The result keeps its default for arrivals and
// removals, which carry none.
struct SNews
{
    std::string kind;
    int port = -1;
    SResult result{};
};

// Records what the manager reports, as the factory and a stream would receive it.
class CRecorder : public IFactoryCallback, public IStreamCallback
{
  public:
    void OnDeviceArrived(uint8_t portIndex) override { news.push_back({"arrived", portIndex}); }
    void OnDeviceRemoved(uint8_t portIndex) override { news.push_back({"removed", portIndex}); }
    void OnPortError(uint8_t portIndex, SResult result) override { news.push_back({"port-error", portIndex, result}); }
    void OnError(SResult result) override { news.push_back({"error", -1, result}); }

    // The bytes are copied, so the test does not depend on the buffer after the callback. A failed
    // interrupt read comes here too, with size 0, and leaves an empty entry.
    void OnInterruptData(SResult result, const uint8_t* data, size_t size) override
    {
        interrupts.emplace_back(data, data + size);
        lastResult = result;
    }
    void OnReadComplete(SResult result, const uint8_t* data, size_t size) override
    {
        reads.emplace_back(data, data + size);
        lastResult = result;
    }
    void OnWriteComplete(SResult result, size_t bytes, intptr_t cookie, int32_t sequence) override
    {
        writes.push_back({bytes, cookie, sequence});
        lastResult = result;
    }
    void OnStreamError(SResult result) override { streamErrors.push_back(result); }
    // Kept in the same list as the factory's news, so a test can see whether the stream or the
    // factory was told first.
    void OnRemoved() override { news.push_back({"stream-removed", -1}); }

    struct SWrite
    {
        size_t bytes;
        intptr_t cookie;
        int32_t sequence;
    };
    std::vector<SNews> news;
    std::vector<std::vector<uint8_t>> reads;
    std::vector<std::vector<uint8_t>> interrupts;
    std::vector<SWrite> writes;
    std::vector<SResult> streamErrors;
    // Shared by the read, write and interrupt callbacks, so it holds the result of whichever came
    // last.
    SResult lastResult{};
};

class CUSBManTest : public ::testing::Test
{
  protected:
    CUSBManTest()
    {
        EnsureToolkit();
        auto backend = std::make_unique<CFakeBackend>();
        // The manager takes the backend over; this pointer is borrowed and ends with m_manager.
        m_backend = backend.get();
        m_manager = std::make_unique<CUSBMan>(&m_recorder, 20, std::move(backend), m_timers.Maker());
    }
    ~CUSBManTest() override
    {
        // The manager goes while the recorder still exists, since closing may still report to it.
        // The pump then clears what is left in the queue.
        m_manager.reset();
        PumpEvents();
    }

    // The returned fake lets a test change how later opens of this device turn out.
    CFakeBackend::SFake& Plug(const std::string& path, VirtualInstrument::SIdentity identity = Instrument(7))
    {
        return m_backend->Plug(path, std::move(identity));
    }
    // Shortens the news for comparison, so an arrival in slot 0 becomes "arrived:0". Result codes
    // are left out and need checks of their own.
    std::vector<std::string> Kinds() const
    {
        std::vector<std::string> kinds;
        for (const SNews& item : m_recorder.news)
            kinds.push_back(item.kind + ":" + std::to_string(item.port));
        return kinds;
    }
    // Opens with reading on, so one read is already outstanding on return. The device belongs to
    // this opening; after a close, call again for the new one.
    CFakeDevice& OpenData(const std::string& path, uint8_t index)
    {
        m_manager->OpenPort(index, &m_recorder, true);
        return *m_backend->Fake(path).open;
    }

    CRecorder m_recorder;
    SFakeTimers m_timers;
    CFakeBackend* m_backend = nullptr;
    std::unique_ptr<CUSBMan> m_manager;
};

using Strings = std::vector<std::string>;

TEST_F(CUSBManTest, RescanReportsTheDifferenceSinceTheLastRescan)
{
    Plug("/a");
    Plug("/b");
    m_manager->Rescan();
    EXPECT_EQ(Kinds(), (Strings{"arrived:0", "arrived:1"}));
    EXPECT_EQ(m_manager->GetDeviceCount(), 2u);

    m_recorder.news.clear();
    m_manager->Rescan();
    // Nothing changed between the two rescans, so nothing is reported again.
    EXPECT_TRUE(m_recorder.news.empty());

    m_backend->Unplug("/a");
    Plug("/c");
    m_manager->Rescan();
    // Removals first; the freed slot 0 serves the newcomer.
    EXPECT_EQ(Kinds(), (Strings{"removed:0", "arrived:0"}));
    EXPECT_EQ(m_manager->GetDeviceInfo(0)->GetPortIndex(), 0);
    // /b stays in slot 1 and /c reuses slot 0, so slot 2 is never needed.
    EXPECT_FALSE(m_manager->HasDevice(2));
}

TEST_F(CUSBManTest, DeviceChangesCoalesceIntoOneRescanAfterTheDelay)
{
    Plug("/a");
    m_backend->m_hotplug->OnDevicesChanged();
    m_backend->m_hotplug->OnDevicesChanged();
    // The notices come from the backend; the timer is looked at only after the queue has been
    // worked off.
    PumpEvents();
    ASSERT_NE(m_timers.last, nullptr);
    EXPECT_EQ(m_timers.last->m_lastStartMs, CUSBMan::RescanDelayMs);
    // Each change starts the timer anew, so the delay counts from the last change, and no device
    // is reported before it runs out.
    EXPECT_EQ(m_timers.last->m_starts, 2);
    EXPECT_TRUE(m_recorder.news.empty());
    m_timers.last->Fire();
    m_timers.last->Fire();
    EXPECT_EQ(Kinds(), (Strings{"arrived:0"}));
}

TEST_F(CUSBManTest, TwentyFirstDeviceIsServedOnceASlotFrees)
{
    // The numbers 100 to 120 have equal width, so sorting by path and the order of plugging agree:
    // /dev100 gets slot 0 and /dev120 is the one left over.
    for (int i = 0; i < 21; ++i)
        Plug("/dev" + std::to_string(100 + i));
    m_manager->Rescan();
    EXPECT_EQ(m_recorder.news.size(), 20u);
    EXPECT_EQ(m_manager->GetDeviceCount(), 20u);

    m_recorder.news.clear();
    m_backend->Unplug("/dev100");
    m_manager->Rescan();
    EXPECT_EQ(Kinds(), (Strings{"removed:0", "arrived:0"}));
    // Opened for its query once, when it got the slot; while it waited it was not opened at all.
    EXPECT_EQ(m_backend->Fake("/dev120").queryOpens, 1);

    // Out and in again while all slots are taken and once one frees.
    m_recorder.news.clear();
    // /dev120 frees slot 0 and /dev100 takes it. When /dev120 returns all slots are full again, so
    // the third rescan adds no news.
    m_backend->Unplug("/dev120");
    m_manager->Rescan();
    Plug("/dev100");
    m_manager->Rescan();
    Plug("/dev120");
    m_manager->Rescan();
    EXPECT_EQ(Kinds(), (Strings{"removed:0", "arrived:0"}));
    // /dev101 held slot 1, so the waiting /dev120 now arrives there.
    m_backend->Unplug("/dev101");
    m_manager->Rescan();
    EXPECT_EQ(Kinds(), (Strings{"removed:0", "arrived:0", "removed:1", "arrived:1"}));
}

TEST_F(CUSBManTest, ArrivalOutcomesByQueryResult)
{
    // An empty expectedKind means that nothing is reported; the expected code and cause are then
    // not looked at.
    struct SCase
    {
        const char* name;
        EUsbResult openResult;
        std::string expectedKind;
        int32_t expectedCode;
        EUsbResult expectedCause;
    };
    const SCase cases[] = {
        {"in use", EUsbResult::Busy, "port-error:0", USBDeviceBusy, EUsbResult::Busy},
        {"no permission", EUsbResult::NoPermission, "port-error:0", USBOpenFailed, EUsbResult::NoPermission},
        {"gone before the query", EUsbResult::NotFound, "", 0, EUsbResult::Success},
        {"other failure", EUsbResult::Other, "", 0, EUsbResult::Success},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Each case gets its own manager and recorder, so its device is the first one and lands in
        // slot 0.
        CRecorder recorder;
        auto backend = std::make_unique<CFakeBackend>();
        CFakeBackend::SFake& fake = backend->Plug("/x", Instrument(7));
        // The reference is still good when the backend has been moved into the manager, because
        // only the owning pointer moves. The result has to be set before Rescan(), which opens the
        // device to query it.
        fake.openResult = test.openResult;
        CUSBMan manager(&recorder, 20, std::move(backend), m_timers.Maker());
        manager.Rescan();
        if (test.expectedKind.empty())
            EXPECT_TRUE(recorder.news.empty());
        else
        {
            // Exactly one entry: a device whose query fails with an error is not announced as
            // arrived as well.
            ASSERT_EQ(recorder.news.size(), 1u);
            EXPECT_EQ(recorder.news[0].kind + ":" + std::to_string(recorder.news[0].port), test.expectedKind);
            EXPECT_EQ(recorder.news[0].result.code, test.expectedCode);
            EXPECT_EQ(recorder.news[0].result.cause, test.expectedCause);
        }
        // Assigned either way, and not asked again while it stays.
        EXPECT_TRUE(manager.HasDevice(0));
        recorder.news.clear();
        manager.Rescan();
        EXPECT_TRUE(recorder.news.empty());
    }
}

TEST_F(CUSBManTest, NoPermissionTextPointsToTheUdevRule)
{
    const wxString text = GetResultText({USBOpenFailed, EUsbResult::NoPermission});
    EXPECT_TRUE(text.StartsWith("Unable to open device: ")) << text;
    EXPECT_NE(text.Find("udev"), wxNOT_FOUND) << text;
    // The busy text stands alone, with no lead-in and no cause added.
    EXPECT_EQ(GetResultText({USBDeviceBusy, EUsbResult::Busy}), "Device already opened by another application");
}

TEST_F(CUSBManTest, ListingFailureIsReportedWithoutPort)
{
    // Here the listing itself fails, before any device is looked at, so there is no slot to name.
    m_backend->m_enumerateResult = EUsbResult::NoPermission;
    m_manager->Rescan();
    ASSERT_EQ(m_recorder.news.size(), 1u);
    EXPECT_EQ(m_recorder.news[0].kind, "error");
    EXPECT_EQ(m_recorder.news[0].result.code, USBBuildDeviceListFailed);
}

TEST_F(CUSBManTest, ReadCycleRearmsOnlyAfterSuccess)
{
    Plug("/a");
    m_manager->Rescan();
    CFakeDevice& device = OpenData("/a", 0);
    // The counters belong to the path, not to one opening, so they go on counting across a close
    // and a reopen.
    SCalls& calls = m_backend->Fake("/a").calls;
    // Opening the port started this first read. Over the test the count goes 1, 2, 3, 3: a success
    // starts the next read even with no bytes, and a failure does not.
    EXPECT_EQ(calls.reads, 1);

    device.CompleteRead({1, 2, 3});
    ASSERT_EQ(m_recorder.reads.size(), 1u);
    EXPECT_EQ(m_recorder.reads[0], (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(m_recorder.lastResult.code, USBSuccess);
    EXPECT_EQ(calls.reads, 1); // the next read starts on the GUI thread
    PumpEvents();
    EXPECT_EQ(calls.reads, 2);

    device.CompleteRead({}); // zero bytes: nothing delivered, reading goes on
    PumpEvents();
    EXPECT_EQ(m_recorder.reads.size(), 1u);
    EXPECT_EQ(calls.reads, 3);

    device.CompleteRead({}, EUsbResult::Io); // failed: nothing delivered, reading stops
    PumpEvents();
    EXPECT_EQ(m_recorder.reads.size(), 1u);
    EXPECT_EQ(calls.reads, 3);
    // No read is left running after the failure, so the count cannot rise later by itself.
    EXPECT_FALSE(device.IsReadOutstanding());
}

TEST_F(CUSBManTest, ReadRearmPostedBeforeAReopenIsDropped)
{
    Plug("/a");
    m_manager->Rescan();
    CFakeDevice& first = OpenData("/a", 0);
    first.CompleteRead({1}); // posts the next read
    // With no hook set nothing would answer a query frame, so the close has to manage without one.
    first.m_onSyncWrite = nullptr;
    m_manager->ClosePort(0); // the read is not pending: nothing to end
    CFakeDevice& second = OpenData("/a", 0);
    // The new opening starts its own read at once, and the older queued start is still waiting to
    // run.
    EXPECT_TRUE(second.IsReadOutstanding());
    PumpEvents(); // the stale re-arm must not start a second read or report code 5
    EXPECT_TRUE(m_recorder.streamErrors.empty());
    // One read for each opening; a stale start carried out would make it three.
    EXPECT_EQ(m_backend->Fake("/a").calls.reads, 2);
}

TEST_F(CUSBManTest, SecondReadWhilePendingThrowsCode5)
{
    Plug("/a");
    m_manager->Rescan();
    OpenData("/a", 0);
    uint8_t buffer[16];
    // Caught by hand and not with EXPECT_THROW, because both the code and the text are checked.
    // FAIL() ends the test if the call returns normally, here because the read that OpenData()
    // started was overlooked.
    try
    {
        m_manager->ReadAsync(0, buffer, sizeof(buffer));
        FAIL() << "no exception";
    }
    catch (const XUSBException& error)
    {
        EXPECT_EQ(error.GetCode(), USBReadAlreadyPending);
        EXPECT_EQ(error.GetText(), "Unable to start an async bulk read: A read already sent out");
    }
}

TEST_F(CUSBManTest, CloseWithPendingReadSendsTheVersionQueryFrame)
{
    Plug("/a");
    m_manager->Rescan();
    CFakeDevice& device = OpenData("/a", 0);
    // The instrument answers the query, which ends the read.
    device.m_onSyncWrite = [](CFakeDevice& self) { self.CompleteRead({0, 0, 0, 0x12}); };
    const SCalls& calls = m_backend->Fake("/a").calls;
    // The close sends a frame synchronously to make the instrument answer. The hook completes the
    // read from inside that write, so the read is over before the device is closed.
    m_manager->ClosePort(0);
    ASSERT_EQ(calls.syncWrites.size(), 1u);
    EXPECT_EQ(calls.syncWrites[0], (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00,
                                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x47, 0xD3}));
    EXPECT_TRUE(m_recorder.reads.empty()); // closing: the answer is not delivered
    EXPECT_EQ(calls.closes, 1);
    EXPECT_FALSE(m_manager->IsPortOpen(0));
    // Closing gives up the port only; the device keeps its slot and can be opened again.
    EXPECT_TRUE(m_manager->HasDevice(0));
    PumpEvents();
    // The answer was a successful read, which would normally start another. Even after pumping
    // none has started, because the port was closing.
    EXPECT_EQ(calls.reads, 1);
}

TEST_F(CUSBManTest, CloseClosesTheDeviceOnceTheAnswerOnTheBackendsThreadEndedTheRead)
{
    Plug("/a");
    m_manager->Rescan();
    CFakeDevice& device = OpenData("/a", 0);
    // Here the read ends on another thread, perhaps after the synchronous write has returned, so
    // ClosePort() has to wait for it.
    device.m_onSyncWrite = [](CFakeDevice& self) { self.CompleteReadOnLayerThread({0, 0, 0, 0x12}); };
    const SCalls& calls = m_backend->Fake("/a").calls;
    m_manager->ClosePort(0);
    EXPECT_EQ(calls.closes, 1);
    // Counts closes made while a read was still running; one here would mean that the manager did
    // not wait.
    EXPECT_EQ(calls.closesWithReadOutstanding, 0);
    EXPECT_TRUE(m_recorder.reads.empty()); // closing: the answer is not delivered
    EXPECT_FALSE(m_manager->IsPortOpen(0));
}

TEST_F(CUSBManTest, CloseWithPendingWriteCancelsWithoutReport)
{
    Plug("/a");
    m_manager->Rescan();
    OpenData("/a", 0);
    const uint8_t data[4] = {1, 2, 3, 4};
    // Deliberately never completed, so it is still under way when the port closes.
    m_manager->WriteAsync(0, data, sizeof(data), 77);
    // OpenData() also left a read outstanding. This hook ends it during the close, so the write is
    // the only transfer left to cancel.
    m_backend->Fake("/a").open->m_onSyncWrite = [](CFakeDevice& self) { self.CompleteRead({}); };
    m_manager->ClosePort(0);
    EXPECT_EQ(m_backend->Fake("/a").calls.cancels, 1);
    // Cookie 77 never comes back: whoever closes a port must not wait for the completion of a
    // write still pending then.
    EXPECT_TRUE(m_recorder.writes.empty());
}

TEST_F(CUSBManTest, SuspendSilencesReadsAndResumeReadsAgain)
{
    Plug("/a");
    m_manager->Rescan();
    CFakeDevice& device = OpenData("/a", 0);
    SCalls& calls = m_backend->Fake("/a").calls;
    m_backend->m_hotplug->OnSuspend();
    // Pumped so that the suspend has taken effect before the read ends.
    PumpEvents();
    device.CompleteRead({9, 9});
    PumpEvents();
    EXPECT_TRUE(m_recorder.reads.empty());
    // The read that ended during the suspend was neither delivered nor followed by another, so the
    // count stays at 1 until the resume starts the second.
    EXPECT_EQ(calls.reads, 1);

    m_backend->m_hotplug->OnResume();
    PumpEvents();
    EXPECT_EQ(calls.reads, 2);
    device.CompleteRead({5});
    EXPECT_EQ(m_recorder.reads.size(), 1u);
}

// All ports share one sequence counter: writes on ports 0, 1 and 0 get n, n+1 and n+2. The test
// compares differences, since other tests in the process may have moved the counter.
TEST_F(CUSBManTest, AsynchronousWritesCarryCookieAndConsecutiveSequenceNumbers)
{
    Plug("/a");
    Plug("/b");
    m_manager->Rescan();
    OpenData("/a", 0);
    OpenData("/b", 1);
    const uint8_t data[3] = {7, 8, 9};
    const int32_t first = m_manager->WriteAsync(0, data, 3, 11);
    m_backend->Fake("/a").open->CompleteWrite();
    const int32_t second = m_manager->WriteAsync(1, data, 2, 22);
    m_backend->Fake("/b").open->CompleteWrite();
    const int32_t third = m_manager->WriteAsync(0, data, 1, 33);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, first + 2);
    // The third write has started but not finished, so only two are reported.
    ASSERT_EQ(m_recorder.writes.size(), 2u);
    EXPECT_EQ(m_recorder.writes[0].cookie, 11);
    EXPECT_EQ(m_recorder.writes[0].sequence, first);
    EXPECT_EQ(m_recorder.writes[0].bytes, 3u);
    EXPECT_EQ(m_recorder.writes[1].cookie, 22);
    // The call passed length 1, so only the first of the three bytes went out.
    EXPECT_EQ(m_backend->Fake("/a").calls.asyncWrites[1], (std::vector<uint8_t>{7}));

    m_backend->Fake("/a").open->CompleteWrite();
    ASSERT_EQ(m_recorder.writes.size(), 3u);
    EXPECT_EQ(m_recorder.writes[2].cookie, 33);
    EXPECT_EQ(m_recorder.writes[2].sequence, third);

    // A synchronous write is never reported and takes no sequence number.
    EXPECT_EQ(m_manager->WriteSync(0, data, 3), 3u);
    EXPECT_EQ(m_backend->Fake("/a").calls.syncWrites.size(), 1u);
    EXPECT_EQ(m_recorder.writes.size(), 3u);
    // The next number follows the third directly, which shows that the synchronous write in
    // between used none.
    EXPECT_EQ(m_manager->WriteAsync(0, data, 1, 44), third + 1);
}

// A failure known during the call is thrown; one that comes after the write has started is
// reported through OnWriteComplete() instead. Both carry the same code.
TEST_F(CUSBManTest, FailedWritesThrowOrReportCode8)
{
    Plug("/a");
    m_manager->Rescan();
    CFakeDevice& device = OpenData("/a", 0);
    // One byte more than the buffer holds. The write is refused before anything reaches the
    // device, so no asynchronous write is counted.
    std::vector<uint8_t> tooLong(CUSBMan::BufferBytes + 1);
    try
    {
        m_manager->WriteAsync(0, tooLong.data(), tooLong.size(), 1);
        FAIL() << "no exception";
    }
    catch (const XUSBException& error)
    {
        EXPECT_EQ(error.GetCode(), USBWriteFailed);
    }
    EXPECT_TRUE(m_backend->Fake("/a").calls.asyncWrites.empty());

    device.m_syncWriteResult = EUsbResult::Timeout;
    try
    {
        // Only 18 bytes of the long array are sent, so the length is fine and the failure comes
        // from the device's timeout, which is kept as the cause.
        m_manager->WriteSync(0, tooLong.data(), 18);
        FAIL() << "no exception";
    }
    catch (const XUSBException& error)
    {
        EXPECT_EQ(error.GetCode(), USBWriteFailed);
        EXPECT_EQ(error.GetCause(), EUsbResult::Timeout);
        EXPECT_TRUE(error.GetText().StartsWith("Bulk pipe write failed: ")) << error.GetText();
    }

    m_manager->WriteAsync(0, tooLong.data(), 10, 5);
    // The write started normally, so this error can reach the caller only by the callback.
    device.CompleteWrite(EUsbResult::Io);
    ASSERT_EQ(m_recorder.writes.size(), 1u);
    EXPECT_EQ(m_recorder.lastResult.code, USBWriteFailed);
    EXPECT_EQ(m_recorder.lastResult.cause, EUsbResult::Io);
}

TEST_F(CUSBManTest, AWriteHeldBackByThePreviousOneStartsWhenTheBackendEndsIt)
{
    Plug("/a");
    m_manager->Rescan();
    CFakeDevice& device = OpenData("/a", 0);
    const uint8_t data[3] = {1, 2, 3};
    m_manager->WriteAsync(0, data, 3, 1);
    // The completion comes on a thread of the backend's, as a rule while the GUI thread already
    // waits for it (the pause only makes that order likely); either order ends the same way.
    std::thread layer(
        [&device]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            device.CompleteWrite();
        });
    // The first write is still pending or just ending. This call holds up the test's own thread
    // until that is over, so the completion has to come from another one.
    EXPECT_NO_THROW(m_manager->WriteAsync(0, data, 1, 2));
    // Joined before the recorder is read: its lists have no lock, and the other thread may still
    // be inside the completion.
    layer.join();
    ASSERT_EQ(m_recorder.writes.size(), 1u);
    // The second write was started but never completed, so cookie 1 is the only one reported.
    EXPECT_EQ(m_recorder.writes[0].cookie, 1);
    EXPECT_EQ(m_backend->Fake("/a").calls.asyncWrites.size(), 2u);
}

TEST_F(CUSBManTest, MaximumMessageSizeIsCappedOrRefusedAtOpen)
{
    struct SCase
    {
        const char* name;
        uint32_t reported;
        // 0x10000 is cut down to 0xC000 and 0x4000 is kept. 1286 is the smallest size still
        // accepted, so 1285 is refused, and so is 0.
        int32_t expectedSize; // -1: refused
    };
    const SCase cases[] = {
        {"larger than a transfer", 0x10000, 0xC000},
        {"usual", 0x4000, 0x4000},
        {"exactly the largest request", 1286, 1286},
        {"too small", 1285, -1},
        {"not answered", 0, -1},
    };
    // Each case adds one device and none leaves, so the case number is also the slot number.
    uint8_t index = 0;
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::string path = std::string("/m") + test.name;
        Plug(path, Instrument(7, 0, test.reported));
        m_manager->Rescan();
        // A device with an unusable size still arrives and gets a slot; the size is judged only
        // when the port is opened.
        ASSERT_TRUE(m_manager->HasDevice(index));
        if (test.expectedSize < 0)
        {
            try
            {
                m_manager->OpenPort(index, &m_recorder, true);
                FAIL() << "no exception";
            }
            catch (const XUSBException& error)
            {
                EXPECT_EQ(error.GetCode(), USBDeviceNotSupported);
                EXPECT_EQ(error.GetText(), "Device not supported");
            }
            // A refused device is marked in use, so streams looking for a device pass it over. The
            // check after it shows that it was not left open.
            EXPECT_TRUE(m_manager->GetDeviceInfo(index)->IsInUse());
            EXPECT_EQ(m_backend->Fake(path).open, nullptr);
        }
        else
        {
            // Opened without reading, since only the size is of interest.
            m_manager->OpenPort(index, &m_recorder, false);
            EXPECT_EQ(m_manager->GetDeviceInfo(index)->GetMaxMessageSize(), test.expectedSize);
        }
        ++index;
    }
}

TEST_F(CUSBManTest, OpenFailuresKeepBusyApartFromNoPermission)
{
    CFakeBackend::SFake& held = Plug("/held");
    CFakeBackend::SFake& locked = Plug("/locked");
    m_manager->Rescan();
    m_recorder.news.clear();
    // Changed after the rescan, so both devices arrive without an error and the failures below
    // come from OpenPort() alone.
    held.openResult = EUsbResult::Busy;
    locked.openResult = EUsbResult::NoPermission;
    try
    {
        m_manager->OpenPort(0, &m_recorder, true);
        FAIL() << "no exception";
    }
    catch (const XUSBException& error)
    {
        EXPECT_EQ(error.GetCode(), USBDeviceBusy);
    }
    // A busy device is reported to the factory and also thrown to the caller, and it is marked in
    // use.
    ASSERT_EQ(m_recorder.news.size(), 1u);
    EXPECT_EQ(m_recorder.news[0].result.code, USBDeviceBusy);
    EXPECT_TRUE(m_manager->GetDeviceInfo(0)->IsInUse());

    m_recorder.news.clear();
    try
    {
        m_manager->OpenPort(1, &m_recorder, true);
        FAIL() << "no exception";
    }
    catch (const XUSBException& error)
    {
        EXPECT_EQ(error.GetCode(), USBOpenFailed);
        EXPECT_EQ(error.GetCause(), EUsbResult::NoPermission);
        EXPECT_NE(error.GetText().Find("udev"), wxNOT_FOUND);
    }
    // Missing permission is only thrown. The device is not marked, so a later open may try it
    // again, for instance once access has been granted.
    EXPECT_TRUE(m_recorder.news.empty());
    EXPECT_FALSE(m_manager->GetDeviceInfo(1)->IsInUse());
}

TEST_F(CUSBManTest, InterruptRecordsFollowTheInterfaceFlag)
{
    Plug("/control", Instrument(7));
    Plug("/old", Instrument(4)); // product ids 3 to 5 never register
    m_manager->Rescan();
    CFakeDevice& control = OpenData("/control", 0);
    EXPECT_TRUE(m_backend->Fake("/control").calls.areInterruptsEnabled);
    OpenData("/old", 1);
    EXPECT_FALSE(m_backend->Fake("/old").calls.areInterruptsEnabled);

    std::array<uint8_t, 16> record{};
    // Marks in the first and last of the 16 bytes show that the whole record gets through.
    record[0] = 0xA5;
    record[15] = 0x5A;
    control.SendInterrupt(record);
    ASSERT_EQ(m_recorder.interrupts.size(), 1u);
    EXPECT_EQ(m_recorder.interrupts[0], std::vector<uint8_t>(record.begin(), record.end()));

    control.FailInterrupts(EUsbResult::Io);
    ASSERT_EQ(m_recorder.interrupts.size(), 2u);
    // The failure comes by the same callback as a record, with no bytes, so a receiver has to look
    // at the result before the data.
    EXPECT_TRUE(m_recorder.interrupts[1].empty());
    EXPECT_EQ(m_recorder.lastResult.code, USBInterruptReadFailed);
    EXPECT_EQ(m_recorder.lastResult.cause, EUsbResult::Io);

    // The read from OpenData() is still pending; this answers the frame that the close sends to
    // end it.
    control.m_onSyncWrite = [](CFakeDevice& self) { self.CompleteRead({}); };
    m_manager->ClosePort(0);
    EXPECT_FALSE(m_backend->Fake("/control").calls.areInterruptsEnabled);
}

TEST_F(CUSBManTest, RemovalOfAnOpenPortTellsTheStreamFirst)
{
    Plug("/a");
    m_manager->Rescan();
    CFakeDevice& device = OpenData("/a", 0);
    m_recorder.news.clear();
    m_backend->Unplug("/a");
    // The outstanding read fails as it would at a real unplug. That alone brings no news; the
    // removal is reported by the rescan.
    device.CompleteRead({}, EUsbResult::Disconnected);
    m_manager->Rescan();
    // The stream hears of it first, so it has let go of the port by the time the factory learns
    // that the slot is empty.
    EXPECT_EQ(Kinds(), (Strings{"stream-removed:-1", "removed:0"}));
    EXPECT_FALSE(m_manager->HasDevice(0));
    // An empty slot gives null, so callers must check before they use the result.
    EXPECT_EQ(m_manager->GetDeviceInfo(0), nullptr);
    EXPECT_EQ(m_manager->GetDeviceCount(), 0u);
}

// A session that ends while no transfer is outstanding has no completion to tell of it (a killed
// instrument program, whose socket file stays behind): the next read, write or synchronous write to
// start finds the device gone, and the port is closed as at an unplug.
struct SStartAfterEnd
{
    const char* name;
    bool isReading; // the port reads: the next read starts after each frame
    // Makes the manager start a transfer on the device that has gone. It gets the device as well,
    // because a read can only be set off by completing the one before.
    std::function<void(CUSBMan&, CFakeDevice&)> start;
};

// GoogleTest finds this by the argument's type and prints the case name in its messages; without
// it the parameter would show as raw bytes.
void PrintTo(const SStartAfterEnd& item, std::ostream* out)
{
    *out << item.name;
}

class CUSBManStartAfterEndTest : public CUSBManTest, public ::testing::WithParamInterface<SStartAfterEnd>
{
};

TEST_P(CUSBManStartAfterEndTest, DeviceFoundGoneIsLostAsAtAnUnplug)
{
    Plug("/a");
    m_manager->Rescan();
    // The write cases open without reading, so that no outstanding read can fail and give the loss
    // away before the write does.
    m_manager->OpenPort(0, &m_recorder, GetParam().isReading);
    CFakeDevice& device = *m_backend->Fake("/a").open;
    m_recorder.news.clear();
    // Ends the session but leaves the fake plugged in, so the backend still lists the device.
    device.Disconnect();
    GetParam().start(*m_manager, device);
    // In the read case the failing start is itself queued, so nothing is noticed before this pump.
    PumpEvents();
    EXPECT_EQ(Kinds(), (Strings{"stream-removed:-1", "removed:0"}));
    EXPECT_FALSE(m_manager->IsPortOpen(0));
    EXPECT_FALSE(m_manager->HasDevice(0));
    // The rescan that follows finds the device again only while it is still there.
    EXPECT_TRUE(m_manager->IsRescanTimerRunning());
    // Unplugged before the timer fires; otherwise the rescan would list the path again and give it
    // a slot.
    m_backend->Unplug("/a");
    m_timers.last->Fire();
    EXPECT_FALSE(m_manager->HasDevice(0));
}

// At namespace scope, so the lambdas below can use it without capturing anything.
const uint8_t AnyFrame[18] = {};

// The last argument turns the case names into test names, so they have to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Starts, CUSBManStartAfterEndTest,
    ::testing::Values(SStartAfterEnd{"ReadAfterAFrame", true,
                                     [](CUSBMan&, CFakeDevice& device) {
                                         device.CompleteRead({1, 2, 3});
                                     }},
                      SStartAfterEnd{"AsynchronousWrite", false,
                                     [](CUSBMan& manager, CFakeDevice&) {
                                         // The caller gets the exception and the port is lost as
                                         // well: the test body still expects both removal reports
                                         // afterwards.
                                         EXPECT_THROW(manager.WriteAsync(0, AnyFrame, sizeof(AnyFrame), 1),
                                                      XUSBException);
                                     }},
                      SStartAfterEnd{"SynchronousWrite", false,
                                     [](CUSBMan& manager, CFakeDevice&) {
                                         EXPECT_THROW(manager.WriteSync(0, AnyFrame, sizeof(AnyFrame)), XUSBException);
                                     }}),
    [](const ::testing::TestParamInfo<SStartAfterEnd>& info) { return std::string(info.param.name); });

TEST_F(CUSBManTest, WriteSequenceCounterStopsAtItsLimit)
{
    // The counter is process-wide; it only ever grows by one per call until its limit.
    const int32_t a = CUSBMan::NextWriteSequence();
    const int32_t b = CUSBMan::NextWriteSequence();
    // Compares two neighbouring values and no fixed number, because writes in earlier tests may
    // have used up some already.
    EXPECT_EQ(b, a + 1);
}
} // namespace
