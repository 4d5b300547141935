// The instrument manager with the program's own file manager, file-transfer client and port against
// a virtual instrument and its flash folder: what the windows hear when jobs succeed, fail or are cut
// off by a disconnection.
#include "USBManager/Manager.h"

#include "ManagerFakes.h"

#include "Protocol/FileTransfer/FileTransfer.h"
#include "USB/CDeviceFilter.h"

#include "common/ManualTimerFactory.h"
#include "common/PcSoundFile.h"
#include "common/PortTestLoop.h"
#include "common/TempDir.h"
#include "ostrel/Feature/VirtualFlash.h"
#include "ostrel/FileManager/FileManagerFakes.h"
#include "ostrel/Port/VirtualInstrumentFixture.h"

#include "engine/flash/FlashStore.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"
#include "engine/protocols/MIDIX.h"
#include "engine/protocols/UI.h"

#include <gtest/gtest.h>

#include <algorithm>

using Ostrel::USBManager::CManager;

namespace
{
// Partitions of the profile of product 7.
constexpr int Piano = 2;
constexpr int Program = 4;

struct ManagerJobsTest : ::testing::Test
{
    ManagerJobsTest()
    {
        VirtualInstrument::SIdentity identity = CVirtualInstruments::Supported();
        identity.maxMessageSize = 0xC000;
        vi = &instruments.Add("a", identity);
        vi->Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CUIHandler>());
        vi->Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CMIDIXHandler>());
        vi->Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CFileTransferHandler>(
            flash.Path(), VirtualInstrument::ProfileForProduct(7)));
    }
    ~ManagerJobsTest() override { manager.reset(); }

    void Put(int partition, int bank, int slot, const std::string& name, size_t size = 3000)
    {
        VirtualInstrument::SStoredFile file;
        file.name = name;
        file.size = static_cast<uint32_t>(size);
        file.type = TypeCode(partition == Program ? "vprg" : "vsmp");
        file.time = 1797500001;
        VirtualFlash::WithStore(*vi, [&](auto& store) {
            store.Put(partition, bank, slot, file, std::vector<uint8_t>(size, 'x'));
        });
    }
    bool Stored(int partition, int bank, int slot)
    {
        bool found = false;
        VirtualFlash::WithStore(*vi, [&](auto& store) { found = store.Find(partition, bank, slot) != nullptr; });
        return found;
    }
    void Connect()
    {
        CVirtualInstruments::Plug(*vi);
        const float versions[2] = {-1.0f, -1.0f};
        const int protocols = 14;
        const int mask = 0;
        manager = std::make_unique<CManager>(Ostrel::USB::CDeviceFilter(0, {5, 7, 11, 35, 39, 33, 34, 40}), versions,
                                             &protocols, &mask, &window, &window, 0);
        manager->SetDialogs(&window);
        window.m_onPartitionListReady = [&] {
            for (int index = 0; index < manager->GetPartitionCount(); ++index)
                manager->AddCallback(index, &listener);
        };
        ASSERT_TRUE(WaitFor("win: connected 0")) << Tail();
        ASSERT_EQ(manager->GetPartitionName(Piano), "Piano");
    }
    // Runs one request to its end and the follow-up reads the instrument's change reports asked for.
    void RunToEnd(const std::function<int()>& request)
    {
        log.clear();
        listener.m_log.clear();
        listener.m_results.clear();
        ASSERT_EQ(request(), 0) << Str(manager->GetLastError());
        ASSERT_TRUE(WaitFor("win: finished 0")) << Tail();
        CPortTestLoop::RunFor(300);
    }
    // Cleaning polls the instrument's erase state on the manual clock: it moves one poll period
    // every tenth turn of the loop, slowly enough that no reply timer runs out meanwhile.
    bool WaitFor(const std::string& line)
    {
        int turn = 0;
        return CPortTestLoop::RunUntil(
            [&] {
                if (++turn % 10 == 0)
                    clock.Advance(Ostrel::Protocol::FileTransfer::CFileTransfer::ErasePollMs);
                return Logged(line);
            },
            20000);
    }
    bool Logged(const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); }
    std::string Tail()
    {
        std::string text = VirtualFlash::Tail(log) + "--- partition listener:\n";
        for (const auto& line : listener.m_log)
            text += line + "\n";
        return text;
    }

    CManualTimerFactory clock;
    CTempDir flash;
    CTempDir pc;
    CVirtualInstruments instruments;
    VirtualInstrument::CServer* vi = nullptr;
    Log log;
    CFakeWindow window{log};
    FileManagerTest::CRecordingCallback listener;
    std::unique_ptr<CManager> manager;
};
} // namespace

// Texts a window showed that speak of a failure.
std::vector<std::string> FailureTexts(const Log& log, const std::vector<std::string>& partitionLog)
{
    std::vector<std::string> found;
    for (const auto* lines : {&log, &partitionLog})
        for (const std::string& line : *lines)
            if (line.find("failed") != std::string::npos || line.find("Failed") != std::string::npos ||
                line.rfind("win: error box", 0) == 0 || line.rfind("State 0 5", 0) == 0)
                found.push_back(line);
    return found;
}

TEST_F(ManagerJobsTest, EachFileOperationEndsWithItsOwnSuccessAndNoFailure)
{
    Put(Piano, 0, 0, "Grand");
    Put(Piano, 0, 1, "Upright");
    Put(Piano, 0, 2, "Spinet");
    Connect();
    struct SCase
    {
        const char* name;
        std::function<int()> request;
        std::string completed;
    };
    const std::vector<SCase> cases = {
        {"rename", [&] { return manager->Rename({{Piano, 0, 0}}, wxArrayString(1, "Concert")); },
         "Completed 7 0 Rename completed successfully."},
        {"swap", [&] { return manager->Swap({{Piano, 0, 0}}, {{Piano, 0, 1}}); },
         "Completed 5 0 Swap completed successfully."},
        {"copy", [&] { return manager->Copy({{Piano, 0, 0}}, {{Piano, 1, -1}}); },
         "Completed 17 0 Copy completed successfully."},
        {"move", [&] { return manager->Move({{Piano, 0, 1}}, {{Piano, 0, 7}}); },
         "Completed 6 0 Move completed successfully."},
        {"delete", [&] { return manager->Delete({{Piano, 0, 2}}); }, "Completed 4 0 Delete completed successfully."},
        {"clean", [&] { return manager->Erase(Piano); }, "Completed 8 0 Clean completed successfully."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RunToEnd(c.request);
        EXPECT_NE(std::find(listener.m_log.begin(), listener.m_log.end(), c.completed), listener.m_log.end()) << Tail();
        EXPECT_EQ(FailureTexts(log, listener.m_log), std::vector<std::string>()) << Tail();
    }
    EXPECT_FALSE(Stored(Piano, 0, 1)) << "moved away";
    EXPECT_FALSE(Stored(Piano, 0, 2)) << "deleted";
    EXPECT_TRUE(Stored(Piano, 0, 7));
    EXPECT_TRUE(vi->Engine().GetBadFrames().empty());
}

TEST_F(ManagerJobsTest, AFailedReadKeepsItsTextThroughTheLaterStepsOfTheBatch)
{
    Put(Piano, 0, 0, "Grand");
    Connect();
    log.clear();
    vi->Engine().WithProtocol(12, [](VirtualInstrument::IProtocolHandler* h) {
        static_cast<VirtualInstrument::CFileTransferHandler*>(h)->FailRequest(
            VirtualInstrument::CFileTransferHandler::QryPartState, VirtualInstrument::CFileTransferHandler::NotFound);
    });
    ASSERT_EQ(manager->SetFocus({Piano, 0, 0}), 0);
    // The instrument's reports while that runs: a slot that holds no file and the whole partition.
    // The follow-up batch reads the slot, which fails; the recovery's read of the partition fails
    // as well (the batch has failed), and then the whole partition is read.
    manager->InvalidateFile({Piano, 0, 9});
    manager->InvalidatePartition(Piano);
    ASSERT_TRUE(WaitFor("win: error box Operation Failed")) << Tail();
    ASSERT_FALSE(window.m_errors.empty());
    EXPECT_EQ(Str(window.m_errors.back()), "CRpyFileInfo failed: Not found (1)");
}
