// The batch runner on its own: entries one at a time, failures recorded and passed over, the
// result of a batch, and completion reports that arrive while an entry is still starting.
#include "USBManager/QueueRunner.h"

#include "USBManager/IQueueProcessor.h"
#include "USBManager/QueueEntry.h"
#include "USBManager/RequestList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using Ostrel::USBManager::CQueueEntry;
using Ostrel::USBManager::CQueueRunner;
using Ostrel::USBManager::CRequestList;
using Log = std::vector<std::string>;

namespace
{
// A scripted entry. Execute logs the run, calls the hook, fills in the failure texts when the
// result is not 0, and gives back the result it was built with.
class CEntry : public CQueueEntry
{
  public:
    CEntry(Log& log, std::string name, int result, bool isComplete, std::function<void()> duringExecute = {})
        : m_log(log), m_name(std::move(name)), m_result(result), m_isComplete(isComplete),
          m_during(std::move(duringExecute))
    {
    }
    int Execute() override
    {
        m_log.push_back("run " + m_name);
        // The hook runs while the runner is still inside Execute, so a RunNext or Abandon it makes
        // reaches the runner in the middle of starting this entry.
        if (m_during)
            m_during();
        // The texts carry the entry's name, so "status b" in the log proves whose failure was
        // passed on.
        if (m_result != 0)
            SetFailure("status " + m_name, "title " + m_name, "message " + m_name);
        return m_result;
    }
    bool IsComplete() const override { return m_isComplete; }

    Log& m_log;
    std::string m_name;
    int m_result;
    bool m_isComplete;
    std::function<void()> m_during;
};

class CProcessor : public Ostrel::USBManager::IQueueProcessor
{
  public:
    explicit CProcessor(Log& log) : m_log(log) {}
    // The result is logged before the hook runs, because the hook may delete the runner. The log
    // and the processor belong to the fixture and outlive it.
    void OnQueueFinished(int result) override
    {
        m_log.push_back("finished " + std::to_string(result));
        if (m_onFinished)
            m_onFinished();
    }
    void OnEntryFailed(int kind, const wxString& status, const wxString&, const wxString&) override
    {
        m_log.push_back("failed " + std::to_string(kind) + " " + status.utf8_string());
    }
    Log& m_log;
    std::function<void()> m_onFinished;
};

struct QueueRunnerTest : ::testing::Test
{
    // Takes the entries by value and moves them one by one into the list, since a unique_ptr
    // cannot be copied. An empty vector gives a batch with nothing to run.
    std::unique_ptr<CRequestList> List(std::vector<std::unique_ptr<CQueueEntry>> entries)
    {
        auto list = std::make_unique<CRequestList>();
        for (auto& entry : entries)
            list->Add(std::move(entry));
        return list;
    }
    Log log;
    CProcessor processor{log};
};
} // namespace

TEST_F(QueueRunnerTest, EntriesThatCompleteAtOnceFinishTheBatchInOneCall)
{
    std::vector<std::unique_ptr<CQueueEntry>> entries;
    entries.push_back(std::make_unique<CEntry>(log, "a", 0, true));
    entries.push_back(std::make_unique<CEntry>(log, "b", 3, false));
    entries.push_back(std::make_unique<CEntry>(log, "c", 0, true));
    CQueueRunner runner(List(std::move(entries)), &processor);
    runner.RunNext();
    // Entry b is not complete, yet the batch does not wait for it, because it failed. Its own
    // result 3 does not appear: the log shows kind 2 and the batch ends with 2.
    EXPECT_EQ(log, (Log{"run a", "run b", "failed 2 status b", "run c", "finished 2"}))
        << "a failed entry does not stop the batch";
}

TEST_F(QueueRunnerTest, AWaitingEntryHoldsTheBatchUntilItsReport)
{
    std::vector<std::unique_ptr<CQueueEntry>> entries;
    entries.push_back(std::make_unique<CEntry>(log, "a", 0, false));
    entries.push_back(std::make_unique<CEntry>(log, "b", 0, true));
    CQueueRunner runner(List(std::move(entries)), &processor);
    runner.RunNext();
    EXPECT_EQ(log, (Log{"run a"}));
    // The second RunNext plays the completion report of a. Being cancelled does not skip b here;
    // it only turns the final result from 0 into 1.
    runner.SetCancelled();
    runner.RunNext();
    EXPECT_EQ(log, (Log{"run a", "run b", "finished 1"}));
}

TEST_F(QueueRunnerTest, FailedOutweighsCancelled)
{
    // With no entries the first RunNext ends the batch at once, so the log holds the result alone.
    CQueueRunner runner(List({}), &processor);
    runner.SetCancelled();
    runner.SetFailed();
    runner.RunNext();
    EXPECT_EQ(log, (Log{"finished 2"}));
}

TEST_F(QueueRunnerTest, AReportDuringTheStartOfAnEntryContinuesAfterIt)
{
    std::unique_ptr<CQueueRunner> runner;
    std::vector<std::unique_ptr<CQueueEntry>> entries;
    // The lambda captures the pointer by reference because the runner is made only after its
    // entries. It is filled by the time the hook runs.
    entries.push_back(std::make_unique<CEntry>(log, "a", 0, false, [&] { runner->RunNext(); }));
    entries.push_back(std::make_unique<CEntry>(log, "b", 0, true));
    runner = std::make_unique<CQueueRunner>(List(std::move(entries)), &processor);
    // The runner is destroyed inside its own RunNext, so it may not touch its members once
    // OnQueueFinished has been called.
    processor.m_onFinished = [&] { runner.reset(); };
    runner->RunNext();
    EXPECT_EQ(log, (Log{"run a", "run b", "finished 0"}));
    EXPECT_EQ(runner, nullptr) << "the processor may delete the runner when the batch ends";
}

TEST_F(QueueRunnerTest, AnAbandonedRunnerDoesNothingMore)
{
    std::unique_ptr<CQueueRunner> runner;
    std::vector<std::unique_ptr<CQueueEntry>> entries;
    // Result 1 would normally be reported as a failure, but the hook abandons the runner first, so
    // neither the failure, nor b, nor the end of the batch is logged.
    entries.push_back(std::make_unique<CEntry>(log, "a", 1, false, [&] { runner->Abandon(); }));
    entries.push_back(std::make_unique<CEntry>(log, "b", 0, true));
    runner = std::make_unique<CQueueRunner>(List(std::move(entries)), &processor);
    runner->RunNext();
    runner->RunNext();
    EXPECT_EQ(log, (Log{"run a"}));
}
