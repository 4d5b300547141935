// The file manager's runner over a scripted client: brackets and open counting, replies out of turn,
// recovery, connect, erase surplus, relocated downloads and the cache-progress throttle.
#include "FileManagerFakes.h"

#include "FileManager/SPartitionCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <wx/arrstr.h>

namespace FileManagerTest
{
namespace
{
using Ostrel::FileManager::CFileLocations;

TEST(FileManagerRunner, ConnectReadsResetThenPartitionList)
{
    CConnected link({MakeRecord(0, "Piano", 2, 8, 100)});
    // The fixture connected; connect once more and look at the requests.
    link.m_fm.GetPartitionList();
    link.m_client->Pump();
    // The comparison is exact, so it only holds because the fixture's own connect leaves nothing
    // behind in m_log; one more request from an earlier step would break it.
    EXPECT_EQ(link.m_client->m_log, (std::vector<std::string>{"SendReset", "GetPartitionList"}));
    EXPECT_EQ(link.m_fm.GetPartitionCount(), 1);
    EXPECT_EQ(link.m_fm.GetState(), CFileManager::StateIdle);
    EXPECT_EQ(link.m_listener.m_states.front(), (std::pair<int, std::string>{3, "Synth connected."}));
}

TEST(FileManagerRunner, OldProtocolSkipsTheReset)
{
    // The trailing 4 is the only difference from the setup of the test above, and it alone takes
    // SendReset out of the expected log.
    CConnected link({MakeRecord(0, "Piano", 2, 8, 100)}, 4);
    link.m_fm.GetPartitionList();
    link.m_client->Pump();
    EXPECT_EQ(link.m_client->m_log, (std::vector<std::string>{"GetPartitionList"}));
}

TEST(FileManagerRunner, NestedBracketsOpenThePartitionOnce)
{
    CConnected link({MakeRecord(0, "Piano", 2, 8, 100), MakeRecord(1, "Samp Lib", 2, 8, 100)});
    link.SetFiles(0, {MakeItem(0, 0, 1, "A", 100), MakeItem(0, 0, 2, "B", 100), MakeItem(0, 1, 3, "C", 100)});
    // Between BeginQueue and CommitQueue an edit returning 0 has only been accepted; nothing goes
    // to the client until the commit.
    ASSERT_TRUE(link.m_fm.BeginQueue());
    ASSERT_EQ(link.m_fm.Delete({{0, 0, 1}}), 0);
    ASSERT_EQ(link.m_fm.Delete({{0, 0, 2}}), 0);
    ASSERT_EQ(link.m_fm.Move({{0, 1, 3}}, {{0, 1, 5}}), 0);
    EXPECT_TRUE(link.m_client->m_log.empty()) << "queued-edit mode sends nothing";
    ASSERT_TRUE(link.m_fm.CommitQueue());
    link.m_client->Pump();
    // The three edits share one bracket: a single Begin, the edits in the order they were queued,
    // one state read and one End. The state is read before End, while the partition is still open.
    const std::vector<std::string> expected{"Begin 0",          "Delete 0/0/1",    "Delete 0/0/2",
                                            "Move 0/1/3 0/1/5", "PartStateOnly 0", "End 0"};
    EXPECT_EQ(link.m_client->m_log, expected);
    EXPECT_EQ(link.m_fm.GetPartitionConst(0).GetOpenCount(), 0);
    EXPECT_EQ(link.m_listener.m_states.back(), (std::pair<int, std::string>{0, "Ready"}));
}

TEST(FileManagerRunner, JobsMergedIntoARunningListJoinItsBracket)
{
    CConnected link({MakeRecord(0, "Piano", 2, 8, 100)});
    link.SetFiles(0, {MakeItem(0, 0, 1, "A", 100), MakeItem(0, 0, 2, "B", 100)});
    // The Pump is held back until both deletes are in, because the second one must find the first
    // one's list already running.
    ASSERT_EQ(link.m_fm.Delete({{0, 0, 1}}), 0);
    // Begin is in flight; the second delete joins the waiting bracket in front of its state job.
    ASSERT_EQ(link.m_fm.Delete({{0, 0, 2}}), 0);
    link.m_client->Pump();
    EXPECT_EQ(link.m_client->m_log,
              (std::vector<std::string>{"Begin 0", "Delete 0/0/1", "Delete 0/0/2", "PartStateOnly 0", "End 0"}));
    // Busy is reported once, since the second delete extends the running list and does not start
    // another one.
    EXPECT_EQ(std::count(link.m_listener.m_log.begin(), link.m_listener.m_log.end(), "State -2 1 Busy"), 1);
}

TEST(FileManagerRunner, InnerBeginAndEndOnlyCount)
{
    CConnected link({MakeRecord(0, "Piano", 2, 8, 100)});
    link.SetFiles(0, {MakeItem(0, 0, 1, "A", 100)});
    // An outer bracket of the partition is still open on the instrument.
    link.m_fm.GetPartition(0).SetOpenCount(1);
    ASSERT_EQ(link.m_fm.SetFocus({0, 0, 1}), 0);
    link.m_client->Pump();
    // The count starts at 1, so the job's Begin raises it to 2 and its End brings it back to 1.
    // Neither passes through 0, so neither is sent, and SetFocus is the only request in the log.
    EXPECT_EQ(link.m_client->m_log, (std::vector<std::string>{"SetFocus 0/0/1"}));
    EXPECT_EQ(link.m_fm.GetPartitionConst(0).GetOpenCount(), 1);
    EXPECT_EQ(link.m_listener.m_states.back(), (std::pair<int, std::string>{0, "Ready"}));
}

TEST(FileManagerRunner, LateCompletionChangesNothing)
{
    CConnected link({MakeRecord(0, "Piano", 2, 8, 100)});
    link.SetFiles(0, {MakeItem(0, 0, 1, "A", 100)});
    // Completions are fed in by hand where no job waits for them: once while connected and idle,
    // then twice after the port has closed. None may produce a result or move the state away from
    // not connected.
    link.m_fm.OnDeleteCompleted(0, "Success");
    link.m_fm.OnPortClosed();
    link.m_fm.OnDeleteCompleted(0, "Success");
    link.m_fm.OnBeginSent(0, 0, "Success");
    EXPECT_EQ(link.m_fm.GetState(), CFileManager::StateNotConnected);
    EXPECT_TRUE(link.m_listener.m_results.empty());
    EXPECT_FALSE(link.m_fm.IsReady());
    EXPECT_EQ(link.m_listener.m_states.back(), (std::pair<int, std::string>{4, "Synth disconnected."}));
}

TEST(FileManagerRunner, FirstFailureRereadsAndClosesThePartition)
{
    CConnected link({MakeRecord(0, "Piano", 2, 8, 100)});
    link.SetFiles(0, {MakeItem(0, 0, 1, "A", 100), MakeItem(0, 0, 2, "B", 100)});
    link.m_client->m_failNext["Delete"] = 1;
    ASSERT_EQ(link.m_fm.Delete({{0, 0, 1}, {0, 0, 2}}), 0);
    link.m_client->Pump();
    // The second delete never goes out: the first failure drops the jobs still waiting. Recovery
    // then reads the file list along with the state, where a successful delete reads the state
    // only, and End still closes the partition.
    EXPECT_EQ(link.m_client->m_log,
              (std::vector<std::string>{"Begin 0", "Delete 0/0/1", "ClearPending", "PartStateAndFileList 0", "End 0"}));
    EXPECT_EQ(link.m_listener.m_states.back(), (std::pair<int, std::string>{0, "Ready"}));
    // The error text outlives the recovery: the last state is Ready again, but GetLastError still
    // tells what went wrong.
    EXPECT_EQ(link.m_fm.GetLastError(), "Failed");
    EXPECT_EQ(link.m_fm.GetPartitionConst(0).GetOpenCount(), 0);
    // The failure was reported as the job's result, then as state 5 with the job's text.
    EXPECT_NE(
        std::find(link.m_listener.m_log.begin(), link.m_listener.m_log.end(), "Completed 4 2 Delete failed: Failed"),
        link.m_listener.m_log.end());
    EXPECT_NE(std::find(link.m_listener.m_log.begin(), link.m_listener.m_log.end(), "State -2 5 Failed"),
              link.m_listener.m_log.end());
}

TEST(FileManagerRunner, ThirdFailureGivesUp)
{
    struct SCase
    {
        const char* name;
        bool hasDetail;
        std::string expected;
    };
    const SCase cases[] = {
        {"detailed", true, "Unable to handle error (Failed).\n\nPlease re-connect the USB-cable and try again."},
        {"default", false, "Unable to handle error.\n\nPlease re-connect the USB-cable and try again."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CConnected link({MakeRecord(0, "Piano", 2, 8, 100)});
        link.SetFiles(0, {MakeItem(0, 0, 1, "A", 100)});
        // Three failures in a row are needed: the delete itself, then the re-read that recovery
        // sends, then the End that should close the partition. With only the first one armed, the
        // list would recover as in the test above.
        link.m_client->m_failNext["Delete"] = 1;
        link.m_client->m_failNext["PartStateAndFileList"] = 1;
        link.m_client->m_failNext["End"] = 1;
        ASSERT_EQ(link.m_fm.Delete({{0, 0, 1}}), 0);
        if (!c.hasDetail)
        {
            // A time-out of the delete without a detailed text.
            link.m_client->m_failNext["Delete"] = 0;
            // One step of the pump gets past Begin, so the delete is the job under way when
            // OnError is called. Its armed failure was taken back just before, which makes the
            // time-out the first of the three failures. The default error text is left out of the
            // final message, brackets included.
            link.m_client->Pump(1);
            link.m_fm.OnError("Timeout: No reply from synth", CFileManager::DefaultLastError);
        }
        link.m_client->Pump();
        EXPECT_EQ(link.m_listener.m_states.back(), (std::pair<int, std::string>{6, c.expected}));
    }
}

TEST(FileManagerRunner, RefusedJobGoesToOnError)
{
    CConnected link({MakeRecord(0, "Piano", 2, 8, 100)});
    link.SetFiles(0, {MakeItem(0, 0, 1, "A", 100)});
    link.m_client->m_refuse["Delete"] = 3;
    // The refusal shows only when the job's turn comes: Delete still returns 0 here, and the error
    // text appears after the pump.
    ASSERT_EQ(link.m_fm.Delete({{0, 0, 1}}), 0);
    link.m_client->Pump();
    EXPECT_EQ(link.m_fm.GetLastError(), "Unable to execute Delete: Busy");
}

TEST(FileManagerRunner, ListProgressCountsJobsWithoutBlocks)
{
    CConnected link({MakeRecord(0, "Piano", 2, 8, 100)});
    link.SetFiles(0, {MakeItem(0, 0, 1, "A", 100)});
    ASSERT_EQ(link.m_fm.SetFocus({0, 0, 1}), 0); // three jobs: begin, select, end
    link.m_client->Pump();
    std::vector<double> percents;
    for (const auto& info : link.m_listener.m_listProgress)
    {
        percents.push_back(info.m_overallPercent);
        EXPECT_FALSE(info.m_isEstimateValid);
    }
    // Without blocks each finished job counts as a third: 1/3 gives 33 and 2/3 gives 66, so the
    // percentage is cut off and not rounded. The closing report repeats 100, which makes four
    // entries for three jobs.
    EXPECT_EQ(percents, (std::vector<double>{33, 66, 100, 100}));
    EXPECT_EQ(link.m_listener.m_listProgress.back().m_currentPercent, 100.0);
}

TEST(FileManagerRunner, CancelAnsweredToListProgressStopsTheList)
{
    CConnected link({MakeRecord(0, "Piano", 2, 8, 100)});
    link.SetFiles(0, {MakeItem(0, 0, 1, "A", 100)});
    link.m_listener.m_cancel = true;
    ASSERT_EQ(link.m_fm.SetFocus({0, 0, 1}), 0);
    link.m_client->Pump();
    EXPECT_EQ(link.m_fm.GetLastError(), "Operation was cancelled by user");
    // The cancel takes effect after Begin, so SetFocus is never sent, yet the partition is open
    // and has to be re-read and closed as after a failure. The listener's m_cancel stays set all
    // the while, and the recovery still runs through to End.
    EXPECT_EQ(link.m_client->m_log,
              (std::vector<std::string>{"Begin 0", "ClearPending", "PartStateAndFileList 0", "End 0"}));
}

} // namespace
} // namespace FileManagerTest
