// The job list's order and lookups and the progress estimate over it.
#include "FileManager/Queue/JobList.h"
#include "FileManager/Queue/Progress.h"

#include <gtest/gtest.h>

namespace
{
using namespace Ostrel::FileManager::Queue;
using Ostrel::FileManager::SFileLocation;

std::unique_ptr<CEntry> Download(int partition, int location, uint32_t blocks)
{
    return std::make_unique<CDownload>(SFileLocation{partition, 0, location}, "x.vsmp", blocks);
}

// The pop comes first because Compute works on the running job. Its 100 blocks of 4096 bytes are
// 400 KB, so at 50 percent 200 KB remain, and at 400 KB/s that takes 0.5 seconds. With a single
// job in the list the overall and the current percentage must agree.
TEST(Progress, HalfADownloadWithAMeasuredRate)
{
    CProgress progress;
    progress.SetBlockSize(0, 4096);
    CJobList list(&progress);
    list.Append(Download(0, 1, 100));
    const auto job = list.PopFront();
    const auto info = progress.Compute(*job, 50.0, 400.0);
    EXPECT_DOUBLE_EQ(info.m_overallPercent, 50.0);
    EXPECT_TRUE(info.m_isEstimateValid) << "the other rates follow from the defaults";
    EXPECT_DOUBLE_EQ(info.m_remainingSeconds, 0.5);
    EXPECT_DOUBLE_EQ(info.m_currentPercent, 50.0);
    EXPECT_DOUBLE_EQ(info.m_rateKBps, 400.0);
}

TEST(Progress, DerivedRatesWeighTheRestOfTheList)
{
    CProgress progress;
    progress.SetBlockSize(0, 1024);
    CJobList list(&progress);
    list.Append(Download(0, 1, 480));
    list.Append(std::make_unique<CUploadTempFile>(SFileLocation{0, 0, 2}, "", 442));
    const auto job = list.PopFront();
    // The download is done; the upload's 442 KB go at 400 x 442 / 480 KB/s.
    const auto info = progress.Compute(*job, 100.0, 400.0);
    EXPECT_NEAR(info.m_remainingSeconds, 480.0 / 400.0, 1e-9);
}

// A popped job still counts in the total. When the second of two equal jobs starts at 0 percent,
// 10 of 20 blocks are done, which is 50 percent overall. If popping shrank the total, the result
// would be 0.
TEST(Progress, PoppingKeepsTheTotal)
{
    CProgress progress;
    progress.SetBlockSize(0, 4096);
    CJobList list(&progress);
    list.Append(Download(0, 1, 10));
    list.Append(Download(0, 2, 10));
    list.PopFront();
    const auto second = list.PopFront();
    EXPECT_DOUBLE_EQ(progress.Compute(*second, 0.0, CProgress::UnsetRate).m_overallPercent, 50.0);
    EXPECT_FALSE(progress.Compute(*second, 0.0, CProgress::UnsetRate).m_isEstimateValid);
}

// Unlike a popped job, a removed one must drop out of the total. Half of the remaining 10 blocks
// gives 50 percent; with the removed 30 still counted it would be 5 of 40, or 12.5 percent.
TEST(Progress, RemovedJobLeavesTheTotal)
{
    CProgress progress;
    progress.SetBlockSize(0, 4096);
    CJobList list(&progress);
    list.Append(Download(0, 1, 10));
    auto queued = Download(0, 2, 30);
    // The address has to be taken before the job is moved into the list, since Remove identifies a
    // job by its pointer.
    CEntry* raw = queued.get();
    list.Append(std::move(queued));
    ASSERT_TRUE(list.Remove(raw));
    const auto first = list.PopFront();
    EXPECT_DOUBLE_EQ(progress.Compute(*first, 50.0, 400.0).m_overallPercent, 50.0);
    EXPECT_FALSE(list.Remove(raw)) << "a job not in the list";
}

// The deletes carry 0 blocks, so a percentage by blocks would divide by zero. Progress falls back
// to popped jobs over all jobs, here 25 percent for each of the four.
TEST(Progress, ListWithoutBlockJobsCountsJobs)
{
    CProgress progress;
    CJobList list(&progress);
    for (int i = 0; i < 4; ++i)
        list.Append(std::make_unique<CDelete>(SFileLocation{0, 0, i}, 0));
    std::vector<double> percents;
    while (!list.IsEmpty())
    {
        list.PopFront();
        percents.push_back(progress.ComputeForQueue(0).m_overallPercent);
    }
    EXPECT_EQ(percents, (std::vector<double>{25, 50, 75, 100}));
    EXPECT_FALSE(progress.ComputeForQueue(0).m_isEstimateValid);
}

TEST(JobList, FindByLocationMatchesOnlyTheJobsOwnLocation)
{
    CJobList list;
    list.Append(std::make_unique<CMove>(SFileLocation{0, 0, 1}, SFileLocation{0, 0, 2}));
    // A move is filed under its source only; its target does not match.
    EXPECT_EQ(list.FindByLocation({0, 0, 2}), nullptr);
    EXPECT_NE(list.FindByLocation({0, 0, 1}), nullptr);
    list.Append(Download(0, 1, 1));
    // Three jobs now share this location, in the order begin, move, download. The lookup without a
    // kind stops at the begin, and the one with a kind passes over the first two.
    list.PushFront(std::make_unique<CBegin>(SFileLocation{0, 0, 1}));
    EXPECT_EQ(list.FindByLocation({0, 0, 1})->GetKind(), KindBegin) << "the first in run order";
    EXPECT_EQ(list.FindByLocation({0, 0, 1}, KindDownload)->GetKind(), KindDownload);
}

TEST(JobList, InsertBeforeTheFirstStateJobOfThePartition)
{
    CJobList list;
    list.Append(std::make_unique<CBegin>(SFileLocation{1, -1, -1}));
    list.Append(std::make_unique<CPartState>(SFileLocation{1, -1, -1}));
    list.Append(std::make_unique<CEnd>(SFileLocation{1, -1, -1}));
    std::unique_ptr<CEntry> other = std::make_unique<CDelete>(SFileLocation{2, 0, 0}, 0);
    // The job is passed by reference, so the list takes it only if the partition has a state job
    // to insert before. Partition 2 has none here.
    EXPECT_FALSE(list.InsertBeforePartState(other));
    ASSERT_TRUE(other) << "a job that found no place stays with the caller";
    std::unique_ptr<CEntry> job = std::make_unique<CDelete>(SFileLocation{1, 0, 0}, 0);
    EXPECT_TRUE(list.InsertBeforePartState(job));
    std::vector<int> kinds;
    for (CEntry* entry : list.Jobs())
        kinds.push_back(entry->GetKind());
    EXPECT_EQ(kinds, (std::vector<int>{KindBegin, KindDelete, KindPartState, KindEnd}));
    EXPECT_EQ(list.GetLastKind(), KindNotPopped);
    list.PopFront();
    EXPECT_EQ(list.GetLastKind(), KindBegin);
    EXPECT_EQ(list.GetLastPartition(), 1);
    // Positions count from the current front. After the begin is popped, the delete is at 0, the
    // state job at 1 and the end at 2, so 3 is past the end and gives null.
    EXPECT_EQ(list.GetAt(2)->GetKind(), KindEnd);
    EXPECT_EQ(list.GetAt(3), nullptr);
}
} // namespace
