// The fan-out of the file manager's reports to the listeners of each partition.
#include "FileManager/CCallbackSlot.h"
#include "FileManager/CNotifier.h"
#include "FileManager/SPartitionCache.h"

#include "FileManagerFakes.h"

#include <gtest/gtest.h>

namespace
{
using FileManagerTest::CRecordingCallback;
using Ostrel::FileManager::CCallbackSlot;
using Ostrel::FileManager::CNotifier;
using Ostrel::FileManager::SCommandResult;
using Ostrel::FileManager::SPartitionCache;
using Ostrel::FileManager::SProgressInfo;

// Partition -2 addresses all partitions. The listener is registered three times but hears the
// state once, under partition 2, the first that holds it, and not under -2. The count of 2 shows
// that repeated registrations are kept and that the filtering happens when the state is sent.
TEST(Notifier, StateForAllPartitionsReachesEachListenerOnce)
{
    CNotifier notifier;
    CRecordingCallback listener;
    notifier.AddListener(2, &listener);
    notifier.AddListener(5, &listener);
    notifier.AddListener(5, &listener);
    notifier.OnState(-2, 0, "Ready");
    EXPECT_EQ(listener.m_log, (std::vector<std::string>{"State 2 0 Ready"}));
    EXPECT_EQ(notifier.GetListenerCount(5), 2);
}

// The active partition 3 gets state 0 and the others state 1. A listener on both 1 and 3 is still
// told only once, here through partition 1 and with that partition's state.
TEST(Notifier, StateAllTellsTheActivePartitionItsOwnState)
{
    CNotifier notifier;
    CRecordingCallback active, other;
    notifier.AddListener(3, &active);
    notifier.AddListener(1, &other);
    notifier.AddListener(3, &other);
    notifier.OnStateAll(3, 0, 1, "x");
    EXPECT_EQ(active.m_log, (std::vector<std::string>{"State 3 0 x"}));
    EXPECT_EQ(other.m_log, (std::vector<std::string>{"State 1 1 x"}));
}

TEST(Notifier, ReportsGoToThePartitionsListOnly)
{
    CNotifier notifier;
    CRecordingCallback a, b;
    notifier.AddListener(0, &a);
    notifier.AddListener(0, &a);
    notifier.AddListener(1, &b);
    SCommandResult result;
    result.m_location = {1, 0, 0};
    notifier.OnCommandCompleted(result);
    EXPECT_TRUE(a.m_results.empty());
    EXPECT_EQ(b.m_results.size(), 1u);
    notifier.OnCommandText(0, 4, "Deleting...");
    EXPECT_EQ(a.m_log.size(), 2u) << "a listener added twice hears it twice";
    // Partition 7 has no listeners, so nobody can ask for a cancel and the answer is false. One
    // cancelling listener turns it to true.
    EXPECT_FALSE(notifier.OnProgress(7, 2, SProgressInfo{}));
    b.m_cancel = true;
    EXPECT_TRUE(notifier.OnProgress(1, 2, SProgressInfo{}));
}

TEST(CallbackSlot, OneListenerAndStatesToAll)
{
    CCallbackSlot slot;
    SPartitionCache first, second;
    CRecordingCallback listener, other;
    EXPECT_EQ(slot.Set(&first, &listener), 0);
    // While the slot holds a listener, a different one is refused with 5 and the cache passed
    // along stays unregistered. The same listener may be set again for another cache.
    EXPECT_EQ(slot.Set(&second, &other), 5);
    EXPECT_FALSE(second.IsRegistered());
    EXPECT_EQ(slot.Set(&second, &listener), 0);
    EXPECT_TRUE(second.IsRegistered());
    slot.OnState(0, "Ready");
    slot.OnCommandCompleted(4, 0, {3, -1, -1}, "Delete completed successfully.", "");
    EXPECT_EQ(listener.m_log,
              (std::vector<std::string>{"State -2 0 Ready", "Completed 4 0 Delete completed successfully."}));
    CCallbackSlot empty;
    EXPECT_FALSE(empty.OnProgress(0, 2, SProgressInfo{}));
}
} // namespace
