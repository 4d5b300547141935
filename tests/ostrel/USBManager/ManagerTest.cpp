// The instrument manager over stand-in clients: connecting and its refusals with their texts, the
// synchronisation batch, request batches between display begin and end, the busy rules, failures,
// pending invalidations, disconnection during a batch and the shutdown.
#include "USBManager/Manager.h"

#include "ManagerFakes.h"

#include "FileManager/CommandCodes.h"
#include "FileManager/ProgressInfo.h"
#include "FileManager/QuietListener.h"
#include "Product/CSniffedNames.h"
#include "USB/CDeviceFilter.h"
#include "USBManager/FeatureHandler.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <wx/filename.h>

using Ostrel::FileManager::CFileLocations;
using Ostrel::FileManager::SFileLocation;
using Ostrel::USBManager::CManager;

namespace
{
// Notes the partition states and job texts it hears, each line after its prefix ("list", "feat").
template <class TListener> class CNotingListener : public Ostrel::FileManager::CQuietListener<TListener>
{
  public:
    // The prefix tells the hearers apart in the shared log: partition 2 going to state 1 with
    // "Busy" becomes "list: state 2 1 Busy" from a window's list and "feat: state 2 1 Busy" from a
    // feature.
    CNotingListener(Log& log, std::string prefix) : m_log(log), m_prefix(std::move(prefix)) {}
    void OnState(int partition, int state, const wxString& text) override
    {
        m_log.push_back(m_prefix + ": state " + std::to_string(partition) + " " + std::to_string(state) + " " +
                        Str(text));
    }
    // Partition and command code are dropped here, so a test that depends on them has to check
    // them through OnState or the display lines.
    void OnCommandText(int, int, const wxString& text) override { m_log.push_back(m_prefix + ": text " + Str(text)); }
    // A reference to the fixture's log, shared with the fake window and the fake clients. Lines
    // from different objects therefore land in one sequence, and a test can check the order
    // between them.
    Log& m_log;

  private:
    std::string m_prefix;
};

// Stands for a partition list of a window. Its "list" lines show what the windows hear, as opposed
// to the "feat" lines of a running feature.
class CListener : public CNotingListener<Ostrel::FileManager::ICallback>
{
  public:
    explicit CListener(Log& log) : CNotingListener(log, "list") {}
};

// One row of the protocol table the instrument reports. In these tests id 12 is file transfer, 6
// the display (UI) and 13 MIDIX, as the refusal texts show.
struct SProtocol
{
    int id;
    int version;
};

// Drives the manager without a port or an event loop. The fakes only log what the manager asks of
// them, and the test plays the instrument by calling the manager's On... methods itself. A step
// that gets no such call stays open, which is how tests keep a batch running.
struct ManagerTest : ::testing::Test
{
    // The default protocol mask 14 requires file transfer, display and MIDIX; the default feature
    // mask 0 makes no feature.
    void Make(int protocols = 14, int mask = 0)
    {
        const float versions[2] = {-1.0f, -1.0f};
        // The new manager is built before the assignment destroys the old one. Tests that need the
        // old one gone first, with its parting lines dropped from the log, call manager.reset()
        // and Take() before Make.
        manager = std::make_unique<CManager>(Ostrel::USB::CDeviceFilter(0, {5, 7, 11, 35, 39, 33, 34, 40}), versions,
                                             &protocols, &mask, &window, &window, 0, &factory);
        manager->SetDialogs(&window);
    }
    // Call it after Make and before OnConnected, which takes the label, the product and the
    // protocol versions from this info. The version is a plain number with two digits for the
    // minor part: 312 is shown as v3.12.
    void Describe(int code = 7, int version = 312, int build = 0,
                  std::vector<SProtocol> table = {{7, 0}, {12, 10}, {6, 1}, {13, 0}})
    {
        auto& info = factory.m_portManager->m_info;
        // Starting from a blank record keeps protocols of an earlier table from staying marked as
        // present.
        info = Ostrel::USBManager::SInstrumentInfo();
        info.SetProductCode(code);
        info.SetVersion(static_cast<uint16_t>(version));
        info.SetBuild(static_cast<uint16_t>(build));
        info.SetCpuKind(0);
        info.SetProductText("Vokra Test");
        for (const auto& p : table)
        {
            info.SetProtocolPresent(p.id, true);
            info.SetProtocolVersion(p.id, p.version);
        }
    }
    // Hands over the lines since the last call and empties the log, so each check covers one step
    // only. Tests also call it without using the result, to drop the lines of their set-up.
    Log Take()
    {
        Log taken = std::move(log);
        log.clear();
        return taken;
    }
    // Connects and answers every step of the synchronisation.
    void AnswerSynchronisation()
    {
        Describe();
        manager->OnConnected();
        // Each call answers the request that the previous one set off, so the order is fixed:
        // display info, display begin, partition list, change reports, states and file lists,
        // MIDIX, display end.
        manager->OnInfoFinished(0);
        manager->OnBeginFinished(0);
        manager->OnPartitionListCompleted();
        // Two equal reports answer two different requests: the first the enabling of change
        // reports, the second the reading of states and file lists. With one of them missing, the
        // synchronisation would stop halfway.
        manager->OnStateAll(-2, 0, 0, "Ready");
        manager->OnStateAll(-2, 0, 0, "Ready");
        manager->OnUpstreamEnable(0);
        manager->OnEndFinished(0);
    }
    // The same, and the manager is idle after it.
    void Connect()
    {
        AnswerSynchronisation();
        ASSERT_EQ(manager->GetState(), CManager::StateIdle);
        Take();
    }
    // Usable only after a connection got as far as making the clients; for a refused product the
    // factory's pointer stays null.
    CFakeFileManager& FileManager() { return *factory.m_fileManager; }

    // The order of these members matters. The fakes hold references to the log, and the manager
    // holds pointers to the window and the factory. Members are destroyed in reverse order, so the
    // manager goes first, while everything it may still call or log to is alive.
    Log log;
    CFakeFactory factory{log};
    CFakeWindow window{log};
    std::unique_ptr<CManager> manager;
};
} // namespace

// Taking the log after each single reply proves that the next request goes out only when the one
// before it was answered. Status field 3 carries the connection label, field 0 the current
// activity.
TEST_F(ManagerTest, ConnectingSynchronisesStepByStep)
{
    Make();
    Describe();
    manager->OnConnected();
    EXPECT_EQ(Take(), (Log{"win: status 3 Connected to Vokra Test v3.12", "win: status 0 Synchronizing...",
                           "win: started", "ui: Info"}));
    EXPECT_EQ(manager->GetState(), CManager::StateSynchronising);
    manager->OnInfoFinished(0);
    EXPECT_EQ(Take(), (Log{"ui: Begin"}));
    manager->OnBeginFinished(0);
    // The display text needs no reply: the partition list is requested in the same step, and the
    // next call answers that request alone.
    EXPECT_EQ(Take(), (Log{"ui: Text Synchronizing...", "fm: GetPartitionList"}));
    manager->OnPartitionListCompleted();
    EXPECT_EQ(Take(), (Log{"win: partition list ready", "fm: EnableInvalidate"}));
    manager->OnStateAll(-2, 0, 0, "Ready");
    EXPECT_EQ(Take(), (Log{"fm: GetPartitionStatesAndFileLists"}));
    manager->OnStateAll(-2, 0, 0, "Ready");
    EXPECT_EQ(Take(), (Log{"midix: on"}));
    manager->OnUpstreamEnable(0);
    EXPECT_EQ(Take(), (Log{"ui: End"}));
    manager->OnEndFinished(0);
    EXPECT_EQ(Take(), (Log{"win: connected 0", "win: finished 0"}));
    EXPECT_EQ(manager->GetState(), CManager::StateIdle);
    EXPECT_EQ(FileManager().m_owner, manager.get());
    // The 10 comes from the row {12, 10} of the default table in Describe.
    EXPECT_EQ(manager->GetFileTransferVersion(), 10);
}

// An odd version number gets its build appended, an even one does not: 405 with build 7 reads
// "v4.05 b7", while 400 with the same build reads just "v4.00".
TEST_F(ManagerTest, TheConnectionLabelShowsTheBuildOfOddVersionsOnly)
{
    struct SCase
    {
        int version;
        int build;
        const char* label;
    };
    for (const SCase& c : {SCase{405, 7, "win: status 3 Connected to Vokra Test v4.05 b7"},
                           SCase{400, 7, "win: status 3 Connected to Vokra Test v4.00"}})
    {
        SCOPED_TRACE(c.version);
        // The old manager has to go before the log is emptied, because its teardown can log lines
        // of its own and the check below reads the first line. On the first pass there is no
        // manager and the reset does nothing.
        manager.reset();
        Take();
        Make();
        Describe(5, c.version, c.build);
        manager->OnConnected();
        const Log taken = Take();
        ASSERT_FALSE(taken.empty());
        EXPECT_EQ(taken.front(), c.label);
    }
}

TEST_F(ManagerTest, AnUnknownProductIsRefusedWithItsBox)
{
    Make();
    // 1234 is not in the product list that Make gives the filter. The protocol table is the
    // default one, which passes, so only the product can cause this refusal.
    Describe(1234);
    manager->OnConnected();
    EXPECT_EQ(Take(), (Log{"win: error box Product Not Supported", "port: skip device"}));
    ASSERT_EQ(window.m_errors.size(), 1u);
    EXPECT_EQ(Str(window.m_errors[0]),
              "Connected product is not supported. Please check about box for supported products.");
    EXPECT_EQ(factory.m_fileManager, nullptr) << "no client is made for a refused product";
}

TEST_F(ManagerTest, ProtocolRefusalsNameEveryFailingProtocol)
{
    const std::string header = "The connected Vokra Test (v3.12) does not support required protocols:\n\n";
    const std::string footer = "\n\nPlease visit www.tessary.example for the latest software updates.";
    struct SCase
    {
        const char* name;
        std::vector<SProtocol> table;
        std::string lines;
    };
    // File transfer is accepted from version 3 to 10. Version 11 blames the program on the PC, 2
    // and -1 blame the instrument's system. In the fourth case version 5 lies inside the range, so
    // only the display and MIDIX lines appear.
    const SCase cases[] = {
        {"file transfer too new",
         {{12, 11}, {6, 1}, {13, 0}},
         "FileTransfer protocol v10 (or minimum V3) is required, v11 was found.\n(Vokra Cabinet seems outdated)\n"},
        {"file transfer too old",
         {{12, 2}, {6, 1}, {13, 0}},
         "FileTransfer protocol v10 (or minimum V3) is required, v2 was found.\n(Vokra instrument OS seems "
         "outdated)\n"},
        {"nothing listed",
         {},
         "FileTransfer protocol is not supported.\nUI Protocol is not supportedMIDIX protocol is not supported.\n"},
        {"wrong display and note versions",
         {{12, 5}, {6, 2}, {13, 1}},
         "UI protocol v1 is required, v2 was found.\nMIDIX protocol v0 is required, v1 was found.\n"},
        {"negative version from the instrument",
         {{12, -1}, {6, 1}, {13, 0}},
         "FileTransfer protocol v10 (or minimum V3) is required, v-1 was found.\n(Vokra instrument OS seems "
         "outdated)\n"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this, a pass in which no error was shown could still match the text left by the
        // case before it.
        window.m_protocolError.clear();
        Make();
        Describe(7, 312, 0, c.table);
        manager->OnConnected();
        EXPECT_EQ(Str(window.m_protocolError), header + c.lines + footer);
        const Log taken = Take();
        EXPECT_NE(std::find(taken.begin(), taken.end(), "port: skip device"), taken.end());
        // A refusal ends the connection attempt as a whole: the device is skipped, and the windows
        // never hear of a started operation.
        EXPECT_EQ(std::find(taken.begin(), taken.end(), "win: started"), taken.end()) << "no synchronisation";
    }
}

TEST_F(ManagerTest, AFailingDisplayAloneStillMakesTheOtherClients)
{
    Make();
    // Only the row of protocol 6 is left out. The file manager is made all the same and just the
    // display client is missing, yet the instrument is refused.
    Describe(7, 312, 0, {{12, 10}, {13, 0}});
    manager->OnConnected();
    EXPECT_NE(factory.m_fileManager, nullptr);
    EXPECT_EQ(factory.m_ui, nullptr);
    EXPECT_EQ(Take(), (Log{"win: protocol error", "port: skip device"}));
}

TEST_F(ManagerTest, InstrumentControlIsNeitherTestedNorEnabledWithoutItsFlag)
{
    Make(14);
    // Protocol 10 is added to three rows that pass. With protocol mask 14 its version 5 brings no
    // protocol error, and the synchronisation starts with the display info as usual.
    Describe(7, 312, 0, {{12, 10}, {6, 1}, {13, 0}, {10, 5}});
    manager->OnConnected();
    const Log taken = Take();
    EXPECT_EQ(std::find(taken.begin(), taken.end(), "win: protocol error"), taken.end());
    EXPECT_EQ(taken.back(), "ui: Info");
}

TEST_F(ManagerTest, AQueuedCommandRunsBetweenDisplayBeginAndEnd)
{
    Make();
    Connect();
    CListener listener(log);
    ASSERT_EQ(manager->AddCallback(2, &listener), 0);
    EXPECT_EQ(Take(), (Log{"fm: AddCallback 2"}));
    // The 0 means that the request was queued, not that the file is gone. The file manager gets
    // the delete only after the instrument's display has answered the begin.
    EXPECT_EQ(manager->Delete({{2, 0, 1}}), 0);
    EXPECT_EQ(Take(), (Log{"win: started", "ui: Begin"}));
    manager->OnBeginFinished(0);
    EXPECT_EQ(Take(), (Log{"fm: Delete"}));
    manager->OnStateAll(2, 0, 0, "Ready");
    EXPECT_EQ(Take(), (Log{"ui: End"})) << "Ready waits behind the display end";
    manager->OnEndFinished(0);
    EXPECT_EQ(Take(), (Log{"list: state 2 0 Ready", "win: finished 0"}));
    manager->OnStateAll(2, 1, 1, "Busy");
    EXPECT_EQ(Take(), (Log{"list: state 2 1 Busy"})) << "outside a batch a report goes on at once";
}

// Leaves the synchronisation open at its first step and checks how each command behaves meanwhile:
// UploadStream is refused with a text, Erase is refused silently, Delete goes through, and
// Shutdown is refused with a box.
TEST_F(ManagerTest, BusyRulesWhileSynchronising)
{
    Make();
    Describe();
    manager->OnConnected();
    Take();
    EXPECT_EQ(manager->UploadStream({1, 0, 0}, nullptr), 1);
    EXPECT_EQ(Str(manager->GetLastError()), "Synth is not ready");
    manager->SetDataFolder("/");
    // An empty list is not refused either. It reaches the file manager and is the first of the two
    // deletes counted below.
    EXPECT_EQ(manager->Delete({}), 0);
    const wxString before = manager->GetLastError();
    EXPECT_EQ(manager->Erase(1), 1);
    EXPECT_EQ(manager->GetLastError(), before) << "refusing an erase leaves the text";
    // The fake's result for the next delete. It comes back unchanged from Delete because the call
    // is made directly, not put in a queue whose outcome is known only later.
    FileManager().m_results["Delete"] = 6;
    EXPECT_EQ(manager->Delete({{1, 0, 0}}), 6) << "a delete joins the running batch at once";
    const Log taken = Take();
    EXPECT_EQ(std::count(taken.begin(), taken.end(), "fm: Delete"), 2);
    // The synchronisation has not reached its own display begin yet, so a begin in the log would
    // mean that the delete had opened a batch of its own.
    EXPECT_EQ(std::find(taken.begin(), taken.end(), "ui: Begin"), taken.end());
    EXPECT_EQ(manager->Shutdown(), 2);
    // Asked twice to show that a refused shutdown leaves nothing behind: the second call gets the
    // same answer and a box of its own.
    EXPECT_EQ(manager->Shutdown(), 2);
    EXPECT_EQ(Take(), (Log{"box: Operation In Progress", "box: Operation In Progress"}));
    EXPECT_EQ(Str(window.m_errors.back()), "There is an operation in progress. Please cancel this before quitting.");
    EXPECT_EQ(manager->GetState(), CManager::StateSynchronising) << "the batch is not touched";
}

TEST_F(ManagerTest, OnlyTheFirstFailureOfABatchIsShown)
{
    Make();
    // The hook sets up the fake at the moment the factory makes it. The file manager does not
    // exist before the connection, so its results cannot be set directly at this point.
    factory.m_prepareFileManager = [](CFakeFileManager& fm)
    {
        fm.m_results["GetPartitionList"] = 4;
        fm.m_results["GetPartitionStatesAndFileLists"] = 1;
        fm.m_lastError = "first detail";
    };
    Describe();
    manager->OnConnected();
    manager->OnInfoFinished(0);
    manager->OnBeginFinished(0);
    // The text changes between the two failures. The box must still show "first detail", so the
    // manager has to keep the text when the first failure happens instead of asking for it at the
    // end of the batch.
    FileManager().m_lastError = "second detail";
    // Fewer replies are needed than in a good synchronisation, since a refused request has none to
    // wait for. This one answers the enabling of change reports; the reading of states is then
    // refused with 1, and the batch moves straight on to MIDIX.
    manager->OnStateAll(-2, 0, 0, "Ready");
    manager->OnUpstreamEnable(0);
    manager->OnEndFinished(0);
    const Log taken = Take();
    const Log expectedTail = {"fm: GetPartitionStatesAndFileLists",
                              "win: status 0 GetPartitionStatesAndFileLists failed: Synth is not ready",
                              "midix: on",
                              "ui: End",
                              "win: error box File Listing Failed",
                              "win: connected 1",
                              "win: finished 1"};
    ASSERT_GE(taken.size(), expectedTail.size());
    // Only the end of the log is compared line by line. The refused partition list comes earlier
    // and is searched for on its own below.
    EXPECT_EQ(Log(taken.end() - static_cast<long>(expectedTail.size()), taken.end()), expectedTail);
    EXPECT_NE(std::find(taken.begin(), taken.end(), "win: status 0 GetPartitionList failed: Generic error"),
              taken.end())
        << ::testing::PrintToString(taken);
    EXPECT_EQ(Str(window.m_errors.back()), "first detail");
}

TEST_F(ManagerTest, AFailingDisplayBeginEndsWithTheFileManagersText)
{
    Make();
    Connect();
    // Set only after Connect, because the display client is made during the connection and the
    // synchronisation needs a begin that works.
    factory.m_ui->m_results["Begin"] = 2;
    FileManager().m_lastError = "detail";
    EXPECT_EQ(manager->Delete({{1, 0, 0}}), 0);
    // No OnBeginFinished comes first: the begin was refused, so the manager went on to the delete
    // within the call above. The batch still runs to its end and is then reported as failed.
    manager->OnStateAll(1, 0, 0, "Ready");
    manager->OnEndFinished(0);
    EXPECT_EQ(Take(), (Log{"win: started", "ui: Begin", "win: status 0 Unable to execute UIBegin", "fm: Delete",
                           "ui: End", "win: error box Operation Failed", "win: finished 1"}));
    EXPECT_EQ(Str(window.m_errors.back()), "detail");
}

TEST_F(ManagerTest, ChangesReportedDuringABatchAreReadAfterIt)
{
    Make();
    Connect();
    EXPECT_EQ(manager->Delete({{2, 0, 0}}), 0);
    // The three files are gathered into one read. The request for the whole partition stays a
    // separate read after it. File 4 and the second request for partition 2 are already covered by
    // that pending read and add nothing, so two reads follow in all.
    for (int location : {1, 2, 3})
        manager->InvalidateFile({2, 0, location});
    manager->InvalidatePartition(2);
    manager->InvalidateFile({2, 0, 4});
    manager->InvalidatePartition(2);
    manager->OnBeginFinished(0);
    manager->OnStateAll(2, 0, 0, "Ready");
    Take();
    manager->OnEndFinished(0);
    EXPECT_EQ(Take(), (Log{"fm: InvalidateFile 2:0:1 2:0:2 2:0:3"})) << "no display entries around the follow-up";
    manager->OnStateAll(2, 0, 0, "Ready");
    EXPECT_EQ(Take(), (Log{"fm: InvalidatePartition 2"}));
    manager->OnStateAll(2, 0, 0, "Ready");
    // The windows hear of the end only now, after both follow-up reads and not at the display end
    // of the delete, so the lists are up to date when the operation counts as finished.
    EXPECT_EQ(Take(), (Log{"win: finished 0"}));
    manager->InvalidatePartition(3);
    EXPECT_EQ(Take(), (Log{"win: started", "ui: Begin"})) << "while idle a change is read at once";
}

TEST_F(ManagerTest, DownloadIfChangedWithNothingToSendSucceedsAtOnce)
{
    Make();
    Connect();
    FileManager().NamePartition(3, "Samp Lib");
    // This is a copy of the record, so the changed flag takes effect only through SetRecord.
    auto record = FileManager().m_caches[3].GetRecord();
    record.m_info.m_flashFileSystem = true;
    FileManager().m_caches[3].SetRecord(record);
    // The fake looks its results up by the text it logs. The 2 says that nothing needs sending,
    // and the manager must not turn it into a failure: no failed line and no box may follow.
    FileManager().m_results["DownloadIfChanged 3 1"] = 2;
    // Refusing the begin lets the batch reach the download inside the call itself, without a reply
    // from the display.
    factory.m_ui->m_results["Begin"] = 2;
    EXPECT_EQ(manager->DownloadIfChanged(3, wxArrayString(1, "/tmp/a.vsmp")), 0);
    EXPECT_EQ(Take(), (Log{"win: started", "ui: Begin", "win: status 0 Unable to execute UIBegin",
                           "fm: DownloadIfChanged 3 1", "ui: End"}));
}

// Each refusal has its own result: 3 for a cancelled dialog, 11 for a file type the partition does
// not take, 18 for a swap across banks that is not allowed. None of them may start a batch.
TEST_F(ManagerTest, DownloadRefusalsBeforeAnythingIsQueued)
{
    Make();
    Connect();
    FileManager().NamePartition(2, "Piano");
    window.m_answer = false;
    // With no paths given the manager asks for files itself, and m_answer set to false makes the
    // fake dialog return as cancelled.
    EXPECT_EQ(manager->Download({2, 0, -1}, {}, 0), 3) << "the file dialog was cancelled";
    EXPECT_EQ(Take(), (Log{"files dialog: Sound Download Piano files (*.vpno)|*.vpno"}));
    // No feature is enabled here, so the archive is judged by its extension like an ordinary sound
    // file.
    EXPECT_EQ(manager->Download({2, 0, -1}, wxArrayString(1, "/tmp/Backup.vlb"), 0), 11);
    EXPECT_EQ(
        Str(manager->GetLastError()),
        "File type for \"Backup\" (vlb) is not supported in this partition. Piano partition supports files of type "
        "vpno.\n\nPlease use a file of correct type, or change the partition, and try again.");
    EXPECT_EQ(manager->Swap({{2, 0, 0}}, {{2, 1, 0}}), 18);
    EXPECT_EQ(Str(manager->GetLastError()), "The file \"\" is not allowed to be moved from bank \"\".");
    const Log taken = Take();
    EXPECT_EQ(std::find(taken.begin(), taken.end(), "win: started"), taken.end()) << ::testing::PrintToString(taken);
}

TEST_F(ManagerTest, UnpluggingDuringABatchEndsItForTheWindows)
{
    Make();
    Connect();
    EXPECT_EQ(manager->Delete({{1, 0, 0}}), 0);
    Take();
    // The batch is still waiting for the display begin, so the delete never reached the file
    // manager. The client is deleted before the windows are told, and the batch then ends for them
    // with 1.
    manager->OnDisconnected();
    EXPECT_EQ(Take(), (Log{"fm: deleted", "win: status 3 Not connected", "win: disconnected", "win: finished 1"}));
    manager->OnBeginFinished(0);
    manager->OnStateAll(1, 0, 0, "Ready");
    EXPECT_TRUE(Take().empty()) << "late replies of the old connection change nothing";
    EXPECT_EQ(manager->Delete({{1, 0, 0}}), 1);
    EXPECT_EQ(Str(manager->GetLastError()), "Synth is not ready");
}

TEST_F(ManagerTest, ShutdownSendsTheDisconnectBatch)
{
    Make();
    Connect();
    // The 0 means that the shutdown is under way. The display and MIDIX requests go out together,
    // then each reply brings the next step. The batch closes with "shutdown complete" and not with
    // a "finished" line.
    EXPECT_EQ(manager->Shutdown(), 0);
    EXPECT_EQ(Take(), (Log{"win: started", "ui: Shutdown", "midix: off"}));
    manager->OnUpstreamEnable(0);
    EXPECT_EQ(Take(), (Log{"fm: DisableInvalidate"}));
    manager->OnStateAll(-2, 0, 0, "Ready");
    EXPECT_EQ(Take(), (Log{"win: shutdown complete"}));
}

TEST_F(ManagerTest, ShutdownEndsEvenWhenTheInstrumentLeavesDuringIt)
{
    Make();
    Connect();
    EXPECT_EQ(manager->Shutdown(), 0);
    Take();
    // The replies the shutdown waits for can no longer come, so the disconnection itself has to
    // complete it. Otherwise a window waiting for that report would never get it.
    manager->OnDisconnected();
    const Log taken = Take();
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back(), "win: shutdown complete");
}

TEST_F(ManagerTest, ShutdownWithoutAnOpenPortCompletesAtOnce)
{
    Make();
    // With the port closed there is nobody to say goodbye to: no batch is started, and completion
    // is reported inside the call.
    factory.m_isPortOpen = false;
    EXPECT_EQ(manager->Shutdown(), 0);
    EXPECT_EQ(Take(), (Log{"win: shutdown complete"}));
}

TEST_F(ManagerTest, CommandsWithoutAnInstrumentAreRefused)
{
    Make();
    EXPECT_EQ(manager->Delete({{1, 0, 0}}), 1);
    EXPECT_EQ(manager->Download({1, 0, 0}, wxArrayString(1, "/tmp/a.vsmp"), 0), 1);
    EXPECT_FALSE(manager->IsReady());
    EXPECT_EQ(manager->GetPartitionCount(), 0);
    // Asking for a partition that does not exist gives an empty one, so a caller can read its file
    // count without testing for an instrument first.
    EXPECT_EQ(manager->GetPartitionConst(5).GetFileCount(), 0u);
    EXPECT_EQ(manager->AddCallback(1, nullptr), 1);
    EXPECT_TRUE(manager->CommitQueue()) << "the commit is queued and fails at the batch end";
    const Log taken = Take();
    EXPECT_NE(std::find(taken.begin(), taken.end(), "win: status 0 Unable to start processing."), taken.end());
    EXPECT_EQ(taken.back(), "win: finished 1") << ::testing::PrintToString(taken);
}

TEST_F(ManagerTest, FeaturesOfTheMaskAreMadeAfterEachSynchronisation)
{
    struct SCase
    {
        int mask;
        Log created;
    };
    // Mask 6 is 2 + 4 and makes these two features in this order. Mask 1 makes none, as that bit
    // belongs to the slot named "Unused".
    for (const SCase& c : {SCase{0, {}}, SCase{1, {}}, SCase{6, {"feature: create 2", "feature: create 4"}}})
    {
        SCOPED_TRACE(c.mask);
        Make(14, c.mask);
        AnswerSynchronisation();
        Log created;
        // The synchronisation logs many other lines. The search with rfind from position 0 matches
        // only at the start of a line and so keeps just the creation notes.
        for (const std::string& line : Take())
            if (line.rfind("feature:", 0) == 0)
                created.push_back(line);
        EXPECT_EQ(created, c.created);
    }
}

TEST(FeatureHandler, BitsSlotsAndNames)
{
    struct SCase
    {
        int bit;
        int slot;
        const char* name;
    };
    // A slot is the position of its bit: slot 3 stands for 8, since 1 shifted left by 3 is 8. Both
    // directions must agree for each feature.
    for (const SCase& c : {SCase{1, 0, "Unused"}, SCase{2, 1, "Backup"}, SCase{4, 2, "Bundle"}, SCase{8, 3, "Replace"},
                           SCase{16, 4, "Export"}, SCase{32, 5, "Program Convert"}})
    {
        SCOPED_TRACE(c.bit);
        EXPECT_EQ(Ostrel::USBManager::GetFeatureSlot(c.bit), c.slot);
        EXPECT_EQ(Ostrel::USBManager::GetFeatureBit(c.slot), c.bit);
        EXPECT_EQ(Str(Ostrel::USBManager::GetFeatureName(c.bit)), c.name);
    }
    // 3 combines the bits 1 and 2. A name exists for single bits only.
    EXPECT_EQ(Str(Ostrel::USBManager::GetFeatureName(3)), "Unknown feature");
    Ostrel::USBManager::CFeatureHandler handler(6, nullptr, nullptr);
    EXPECT_TRUE(handler.IsEnabled(2));
    // A request with several bits needs each of them in the mask: 6 is 4 + 2 and fits the
    // handler's mask 6, while 10 is 8 + 2 and fails for want of the 8.
    EXPECT_TRUE(handler.IsEnabled(6));
    EXPECT_FALSE(handler.IsEnabled(10));
    EXPECT_FALSE(handler.IsActive());
    EXPECT_EQ(handler.GetActiveFeature(), nullptr);
}

namespace
{
// A feature that notes what the manager tells it.
class CFakeFeature : public CNotingListener<Ostrel::USBManager::IFeatureObject>
{
  public:
    // Keeps the handler it was made with, so that a test can report the feature's start and end to
    // the manager as a real feature would.
    CFakeFeature(Log& log, Ostrel::Feature::IFeature& handler) : CNotingListener(log, "feat"), m_handler(handler) {}
    void OnStateAll(int, int, int, const wxString&) override { m_log.push_back("feat: state all"); }
    void OnResyncStarted() override { m_log.push_back("feat: resync started"); }
    void OnUSBManagerReady() override { m_log.push_back("feat: ready"); }
    void OnFeatureError(const wxString& status, const wxString&, const wxString&) override
    {
        m_log.push_back("feat: error " + Str(status));
    }
    void OnDisconnected() override { m_log.push_back("feat: disconnected"); }
    int Restore(const wxString& path) override
    {
        // Only the file name is logged, without its folder, so the expected line does not depend
        // on how the path is written.
        m_log.push_back("feat: restore " + Str(wxFileName(path).GetFullName()));
        return 0;
    }
    int Download(const wxString&, const SFileLocation&) override { return 4; }

    Ostrel::Feature::IFeature& m_handler;
};

struct ManagerFeatureTest : ManagerTest
{
    // The factory calls this hook for each feature the manager makes, which happens at the end of
    // a synchronisation.
    ManagerFeatureTest()
    {
        factory.m_makeFeature = [this](int bit, Ostrel::Feature::IFeature& handler)
        {
            auto made = std::make_unique<CFakeFeature>(log, handler);
            // A plain pointer is kept while the returned unique_ptr carries the ownership away.
            // The pointer is good only as long as the manager keeps the feature, so a test must
            // not use it after a disconnection or after the manager is gone.
            if (bit == Ostrel::USBManager::FeatureBackup)
                feature = made.get();
            return made;
        };
    }
    CFakeFeature* feature = nullptr;
};
} // namespace

TEST_F(ManagerFeatureTest, ARunningFeatureReceivesTheReportsInsteadOfTheWindows)
{
    Make(14, Ostrel::USBManager::FeatureBackup);
    Connect();
    ASSERT_NE(feature, nullptr);
    CListener listener(log);
    manager->AddCallback(1, &listener);
    Take();

    // The windows hear that an operation started, and the list of partition 1 goes to state 1.
    // From here until FeatureEnded, reports go to the feature.
    feature->m_handler.FeatureStarted(feature);
    EXPECT_EQ(Take(), (Log{"win: started", "list: state 1 1 Feature starting..."}));
    // The text "Downloading x..." goes to the feature. The instrument's display shows a fixed text
    // chosen by command code 2 instead.
    manager->OnCommandText(1, 2, "Downloading x...");
    manager->OnState(1, 1, "Busy");
    EXPECT_EQ(Take(), (Log{"ui: ResetProgress", "ui: Text Downloading...  ", "feat: text Downloading x...",
                           "feat: state 1 1 Busy"}));
    // A command given while a feature runs still travels between display begin and end, but the
    // windows get no second "started" or "finished". The feature hears "resync started" before it
    // and "ready" after it, with the state report held back until the display end.
    EXPECT_EQ(manager->Delete({{1, 0, 0}}), 0);
    manager->OnBeginFinished(0);
    manager->OnStateAll(1, 0, 0, "Ready");
    manager->OnEndFinished(0);
    EXPECT_EQ(Take(),
              (Log{"feat: resync started", "ui: Begin", "fm: Delete", "ui: End", "feat: state all", "feat: ready"}));

    factory.m_isPortOpen = false;
    feature->m_handler.FeatureEnded(feature);
    EXPECT_TRUE(Take().empty()) << "no feature-ready report while the port is closed";
    // A full start and end with the port open again shows that the silent end above did release
    // the feature.
    factory.m_isPortOpen = true;
    feature->m_handler.FeatureStarted(feature);
    feature->m_handler.FeatureEnded(feature);
    EXPECT_EQ(Take(), (Log{"win: started", "list: state 1 1 Feature starting...", "list: state 1 0 Feature ready",
                           "win: finished 0"}));
}

TEST_F(ManagerFeatureTest, ABackupArchiveGoesToTheBackupFeatureOnlyWhenItIsEnabled)
{
    for (int mask : {0, static_cast<int>(Ostrel::USBManager::FeatureBackup)})
    {
        SCOPED_TRACE(mask);
        manager.reset();
        // The reset above destroyed the feature along with its manager, so the old pointer must
        // not be carried into the next pass.
        feature = nullptr;
        Make(14, mask);
        Connect();
        FileManager().NamePartition(2, "Piano");
        // The capital letters are deliberate: ".VLB" must be recognised like ".vlb". Without the
        // backup feature the file is refused with 11 as a wrong type; with it, Restore takes the
        // file and its 0 is returned.
        EXPECT_EQ(manager->Download({2, 0, -1}, wxArrayString(1, "/tmp/Saved.VLB"), 0), mask == 0 ? 11 : 0);
        const Log taken = Take();
        EXPECT_EQ(std::find(taken.begin(), taken.end(), "feat: restore Saved.VLB") != taken.end(), mask != 0);
    }
}

TEST_F(ManagerFeatureTest, AFeatureThatNeverStartedReportsNoEnd)
{
    Make(14, Ostrel::USBManager::FeatureBackup);
    Connect();
    CListener listener(log);
    manager->AddCallback(1, &listener);
    Take();
    // A refused request ends the feature before it started: the windows hear of no finished
    // operation, which they would take for a success.
    feature->m_handler.FeatureEnded(feature);
    EXPECT_TRUE(Take().empty());
    feature->m_handler.FeatureStarted(feature);
    feature->m_handler.FeatureEnded(feature);
    feature->m_handler.FeatureEnded(feature);
    EXPECT_EQ(Take(), (Log{"win: started", "list: state 1 1 Feature starting...", "list: state 1 0 Feature ready",
                           "win: finished 0"}))
        << "one end for one start";
}

TEST_F(ManagerFeatureTest, UnpluggingTellsTheRunningFeatureAndDeletesIt)
{
    Make(14, Ostrel::USBManager::FeatureBackup);
    Connect();
    feature->m_handler.FeatureStarted(feature);
    Take();
    manager->OnDisconnected();
    const Log taken = Take();
    EXPECT_NE(std::find(taken.begin(), taken.end(), "feat: disconnected"), taken.end());
    // Unlike a queued delete cut off by a disconnection, the running operation belongs to the
    // feature. The feature is told, and the manager reports no failed batch for it.
    EXPECT_EQ(std::find(taken.begin(), taken.end(), "win: finished 1"), taken.end());
}

TEST_F(ManagerTest, ReadPartitionsTeachSoundNamesAndRunTheirChecks)
{
    Make();
    Connect();
    FileManager().NamePartition(3, "Samp Lib");
    Ostrel::Protocol::FileTransfer::SPartitionRecord record = FileManager().m_caches[3].GetRecord();
    Ostrel::Protocol::FileTransfer::CFileMap files;
    // A name that no other test here uses, because the first lookup below relies on it being
    // unknown.
    files.Insert(std::make_unique<Ostrel::Protocol::FileTransfer::CFile>(3, 0, 0, "Velvet Strings Learned", 10, 0, -1,
                                                                         1, -1, 0, 0));
    // The name table is shared, so this Acquire is paired with the Release at the end of the test.
    Ostrel::Product::CSniffedNames* names = Ostrel::Product::CSniffedNames::Acquire();
    const uint32_t hash = Ostrel::Product::HashSoundName(wxString("Velvet Strings Learned"));
    // The last argument marks a change made locally. With true the manager neither learns names
    // nor asks the window for checks; the same call with false, for data read from the instrument,
    // does both.
    manager->OnPartitionChanged(3, 0, record, files, "local", true);
    EXPECT_TRUE(names->Lookup(Ostrel::Product::CSniffedNames::TableSampLib, hash).empty());
    EXPECT_TRUE(Take().empty()) << "a change made locally runs no checks";
    manager->OnPartitionChanged(3, 0, record, files, "read", false);
    EXPECT_EQ(Str(names->Lookup(Ostrel::Product::CSniffedNames::TableSampLib, hash)), "Velvet Strings Learned");
    EXPECT_EQ(Take(), (Log{"win: check 3 0"}));
    Ostrel::Product::CSniffedNames::Release();
}

TEST_F(ManagerTest, TheInstrumentsDisplayFollowsTheCommands)
{
    Make();
    Connect();
    struct SCase
    {
        int command;
        std::string text;
        bool showsProgress;
    };
    // Texts are padded with blanks to 16 characters, so a shorter one fully covers a longer one
    // before it. Command 5, a swap, has no text of its own: it writes 16 blanks and sends the
    // display no progress.
    for (const SCase& c :
         {SCase{2, "Downloading...  ", true}, SCase{3, "Uploading...    ", true}, SCase{4, "Deleting...     ", true},
          SCase{8, "Cleaning...     ", true}, SCase{9, "Formatting...   ", true}, SCase{18, "Converting...   ", true},
          SCase{5, "                ", false}})
    {
        SCOPED_TRACE(c.command);
        manager->OnCommandText(1, c.command, "x");
        Ostrel::FileManager::SProgressInfo progress;
        // The percentage is cut off, not rounded: 42.9 is passed on as 42.
        progress.m_overallPercent = 42.9;
        manager->OnProgress(1, c.command, progress);
        Log expected = {"ui: ResetProgress", "ui: Text " + c.text};
        if (c.showsProgress)
            expected.push_back("ui: Progress 42");
        // The window gets its progress for each command, also for the one whose progress the
        // display does not show.
        expected.push_back("progress: 42");
        EXPECT_EQ(Take(), expected);
    }
}

TEST_F(ManagerTest, ProgramsMissingASoundAreReadAgainAfterADownload)
{
    Make();
    // The partition count must be in place before the synchronisation, and partition 4 exists only
    // with a count of at least 5.
    factory.m_prepareFileManager = [](CFakeFileManager& fm) { fm.m_partitionCount = 5; };
    Connect();
    CFakeFileManager& fm = FileManager();
    fm.NamePartition(1, "Samp Lib");
    auto samples = fm.m_caches[1].GetRecord();
    samples.m_info.m_flashFileSystem = true;
    fm.m_caches[1].SetRecord(samples);
    fm.m_caches[1].AddFile(Ostrel::Protocol::FileTransfer::CFile(1, 0, 0, "Strings", 10, 0, -1, 1, -1, 0, 0));
    fm.NamePartition(4, "Program");
    auto programs = fm.m_caches[4].GetRecord();
    programs.m_info.m_dependencyLists = true;
    fm.m_caches[4].SetRecord(programs);
    // Builds a program in partition 4 that depends on one sound of partition 1, linked by name.
    // "Strings" is stored there and "Missing" is not, so only the program at location 1 lacks its
    // sound.
    auto program = [](int location, const char* sound)
    {
        Ostrel::Protocol::FileTransfer::CFile file(4, 0, location, "P", 10, 0, -1, 1, -1, 0, 0);
        Ostrel::Protocol::FileTransfer::SDependency dependency;
        dependency.m_kind = Ostrel::Protocol::FileTransfer::SDependency::KindFile;
        dependency.m_partition = 1;
        dependency.SetName(sound);
        file.SetDependencies({dependency});
        return file;
    };
    fm.m_caches[4].AddFile(program(0, "Strings"));
    fm.m_caches[4].AddFile(program(1, "Missing"));
    CListener listener(log);
    manager->AddCallback(4, &listener);

    ASSERT_EQ(manager->DownloadIfChanged(1, wxArrayString(1, "/tmp/New.vsmp")), 0);
    manager->OnBeginFinished(0);
    // The report names partition 1, yet the list of partition 4 gets its own Ready from it, after
    // the display end. The follow-up read of the incomplete program comes next.
    manager->OnStateAll(1, 0, 0, "Ready");
    Take();
    manager->OnEndFinished(0);
    EXPECT_EQ(Take(), (Log{"list: state 4 0 Ready", "fm: InvalidateFile 4:0:1"}))
        << "only the program that misses a sound is read again";
}

TEST_F(ManagerTest, TheAboutBoxListsTheFiltersProducts)
{
    Make();
    // The list passed here leaves out 5, which the filter from Make contains, and the name Lumeo
    // must not turn up in the text.
    const std::string text = Str(manager->GetSupportedProductsText({7, 11, 35, 39, 33, 34, 40}));
    EXPECT_EQ(text.rfind("Supported Products (and OS Versions):\n\nProduct\t\t\tMininum\tRecommended\n", 0), 0u);
    EXPECT_NE(text.find(" Vokra Brisca\t\t v2.00\t v2.14\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Lumeo"), std::string::npos);
}

TEST_F(ManagerTest, ACancelledCommandEndsTheBatchAsCancelled)
{
    struct SCase
    {
        const char* name;
        std::function<void(CManager&)> report;
        std::string finished;
    };
    // Three ways a running delete can go wrong. A command result of 1 counts as cancelled and ends
    // the batch with 2; a report with state 4 and a partition read with the non-zero result 3 both
    // end it with 1.
    const SCase cases[] = {
        {"cancelled",
         [](CManager& m)
         {
             Ostrel::FileManager::SCommandResult result;
             result.m_result = 1;
             m.OnCommandCompleted(result);
         },
         "win: finished 2"},
        {"instrument gone", [](CManager& m) { m.OnStateAll(-2, 4, 4, "Synth disconnected."); }, "win: finished 1"},
        {"partition read failed",
         [](CManager& m)
         {
             Ostrel::Protocol::FileTransfer::SPartitionRecord record;
             m.OnPartitionChanged(1, 3, record, Ostrel::Protocol::FileTransfer::CFileMap(), "no reply", true);
         },
         "win: finished 1"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        manager.reset();
        Make();
        Connect();
        EXPECT_EQ(manager->Delete({{1, 0, 0}}), 0);
        manager->OnBeginFinished(0);
        c.report(*manager);
        // The good replies still arrive after the bad report. They bring the batch to its end but
        // must not replace the outcome it already has.
        manager->OnStateAll(1, 0, 0, "Ready");
        manager->OnEndFinished(0);
        const Log taken = Take();
        ASSERT_FALSE(taken.empty());
        EXPECT_EQ(taken.back(), c.finished) << ::testing::PrintToString(taken);
    }
}

TEST_F(ManagerTest, SoundsTheInstrumentHasAreLeftOutAfterAsking)
{
    Make();
    Connect();
    CFakeFileManager& fm = FileManager();
    fm.NamePartition(3, "Samp Lib");
    auto record = fm.m_caches[3].GetRecord();
    record.m_info.m_flashFileSystem = true;
    fm.m_caches[3].SetRecord(record);
    // The letter gives the slot: "A" goes to 0 and "B" to 1. A sound "C" is left for the
    // instrument not to have.
    for (const char* name : {"A", "B"})
        fm.m_caches[3].AddFile(
            Ostrel::Protocol::FileTransfer::CFile(3, 0, name[0] - 'A', name, 10, 0, -1, 1, -1, 0, 0));
    struct SCase
    {
        std::vector<const char*> files;
        std::string question;
        int result;
        std::string message;
    };
    // Of three files two exist, so one remains and the user may go on or cancel. When the only
    // file exists there is nothing to go on with: the question offers just OK, and the result is 2
    // without a batch.
    const SCase cases[] = {
        {{"/tmp/A.vsmp", "/tmp/B.vsmp", "/tmp/C.vsmp"},
         "ask: Download ok/cancel",
         0,
         "2 sounds already exist in instrument and will not be downloaded."},
        {{"/tmp/A.vsmp"},
         "ask: Download ok",
         2,
         "The sound \"A\" already exists in instrument and will not be downloaded."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.message);
        wxArrayString paths;
        for (const char* path : c.files)
            paths.push_back(path);
        EXPECT_EQ(manager->Download({3, -1, -1}, paths, 2), c.result);
        const Log taken = Take();
        EXPECT_NE(std::find(taken.begin(), taken.end(), c.question), taken.end()) << ::testing::PrintToString(taken);
        EXPECT_EQ(Str(window.m_errors.back()), c.message);
        if (c.result == 0)
        {
            // Finishes the batch so that the manager is idle again for the next case. The 1 in the
            // download line is the number of files left after A and B were taken out.
            manager->OnBeginFinished(0);
            EXPECT_EQ(Take(), (Log{"fm: Download 3:-1 1 mode 2"}));
            manager->OnStateAll(3, 0, 0, "Ready");
            manager->OnEndFinished(0);
            Take();
        }
    }
    // Closing the box counts as a cancellation, 3, even though confirming it would not have
    // downloaded anything either and returns 2.
    window.m_answer = false;
    EXPECT_EQ(manager->Download({3, -1, -1}, wxArrayString(1, "/tmp/A.vsmp"), 2), 3) << "closed without OK";
}

TEST_F(ManagerTest, CommandRulesWhileIdleAndBusy)
{
    Make();
    Connect();
    EXPECT_EQ(manager->Upload({}, false, "/tmp"), 5);
    EXPECT_EQ(Str(manager->GetLastError()), "Internal Error: Nothing to upload.");
    window.m_answer = false;
    EXPECT_EQ(manager->Upload({{1, 0, 0}}, false, ""), 3) << "the folder dialog was cancelled";
    const wxString folder = manager->GetDataFolder();
    // A folder that does not exist is ignored without an error, and the previous one stays in use.
    manager->SetDataFolder("/no/such/folder/anywhere");
    EXPECT_EQ(manager->GetDataFolder(), folder);
    Take();

    ASSERT_TRUE(manager->BeginQueue());
    EXPECT_EQ(manager->Delete({{1, 0, 0}}), 0);
    EXPECT_EQ(Take(), (Log{"fm: Delete"})) << "with the edit queue open an edit is only recorded";
    // Closes the fake's edit queue by hand, so that the next delete goes through a normal batch
    // again.
    FileManager().m_isQueueOpen = false;

    // This batch is left unanswered on purpose: its display begin stays open and keeps the manager
    // busy for the cases below.
    EXPECT_EQ(manager->Delete({{1, 0, 0}}), 0);
    Take();
    struct SCase
    {
        const char* name;
        std::function<int(CManager&)> command;
        // Whether the refusal replaces the last error text. Some commands set "Synth is not
        // ready", others return 1 and leave the text alone.
        bool setsText;
    };
    const SCase cases[] = {
        {"copy",
         [](CManager& m) {
             return m.Copy({{1, 0, 0}}, {{1, 0, 1}});
         },
         true},
        {"rename",
         [](CManager& m) {
             return m.Rename({{1, 0, 0}}, wxArrayString(1, "N"));
         },
         true},
        {"set focus",
         [](CManager& m) {
             return m.SetFocus({1, 0, 0});
         },
         true},
        {"rename with categories",
         [](CManager& m) {
             return m.RenameV4({{1, 0, 0}}, wxArrayString(1, "N"), {1});
         },
         false},
        {"format", [](CManager& m) { return m.Format(1); }, false},
        {"dependencies",
         [](CManager& m) {
             return m.GetDependency({{1, 0, 0}});
         },
         false},
        {"all states", [](CManager& m) { return m.GetPartitionStatesAndFileLists(); }, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        manager->SetDataFolder("/");
        // The empty list is checked before the busy state, hence 5 and not 1. It also leaves its
        // own text behind, which makes it visible whether the refused command that follows writes
        // a new one.
        EXPECT_EQ(manager->Upload({}, false, "/"), 5);
        const wxString textBefore = manager->GetLastError();
        EXPECT_EQ(c.command(*manager), 1);
        EXPECT_EQ(Str(manager->GetLastError()), c.setsText ? std::string("Synth is not ready") : Str(textBefore));
    }
    EXPECT_EQ(Take(), Log{}) << "nothing refused reaches the file manager";
}
