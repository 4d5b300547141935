// The notifier's fan-out per partition and its own reporting to the progress listener.
#include "USBManager/Notifier.h"

#include "ManagerFakes.h"

#include "FileManager/CommandResult.h"
#include "FileManager/ProgressInfo.h"
#include "FileManager/QuietListener.h"

#include <gtest/gtest.h>

namespace
{
// Each callback appends one line to a log that several listeners share, so comparing the whole log
// checks who was called, how often and in which order.
class CStateListener : public Ostrel::FileManager::CQuietListener<>
{
  public:
    CStateListener(Log& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void OnState(int partition, int state, const wxString&) override
    {
        m_log.push_back(m_name + " " + std::to_string(partition) + " " + std::to_string(state));
    }
    void OnCommandCompleted(const Ostrel::FileManager::SCommandResult&) override
    {
        m_log.push_back(m_name + " completed");
    }
    // A reference, so the log has to outlive the listener; the test declares the log first for
    // that reason.
    Log& m_log;
    std::string m_name;
};
} // namespace

TEST(Notifier, StatesReachEachListenerOnce)
{
    Log log;
    CFakeWindow window(log);
    Ostrel::USBManager::CNotifier notifier(&window);
    CStateListener a(log, "a");
    CStateListener b(log, "b");
    // Listener a sits in the lists of partitions 2 and 5, so a plain walk over the lists would
    // reach it twice.
    notifier.AddListener(2, &a);
    notifier.AddListener(5, &a);
    notifier.AddListener(3, &b);
    EXPECT_EQ(notifier.AddListener(32, &b), 5) << "only partitions 0 to 31 have lists";
    EXPECT_EQ(notifier.AddListener(-1, &b), 5);
    // Partition -2 addresses all lists. Listener a is told once, under 2, the lower of its
    // partitions.
    notifier.OnState(-2, 1, "Busy");
    EXPECT_EQ(log, (Log{"a 2 1", "b 3 1"}));
    log.clear();
    // Partition 3 gets the first state, 0, and the others get the second, 1.
    notifier.OnStateAll(3, 0, 1, "Ready");
    EXPECT_EQ(log, (Log{"a 2 1", "b 3 0"}));
    log.clear();
    Ostrel::FileManager::SCommandResult result;
    result.m_location = {5, -1, -1};
    notifier.OnCommandCompleted(result);
    // Partition 40 has no list, so this result adds nothing to the log.
    result.m_location = {40, -1, -1};
    notifier.OnCommandCompleted(result);
    EXPECT_EQ(log, (Log{"a completed"}));
    EXPECT_EQ(notifier.GetListenerCount(5), 1);
    EXPECT_FALSE(notifier.OnProgress(7, 2, Ostrel::FileManager::SProgressInfo{}));
}

TEST(Notifier, AnUnrecoverableFailureNamesTheFailedCommand)
{
    Log log;
    CFakeWindow window(log);
    Ostrel::USBManager::CNotifier notifier(&window);
    Ostrel::FileManager::SCommandResult result;
    // The message of this failed result has to be kept, because the state 6 that follows appends
    // it to its own text in the error box.
    result.m_result = 2;
    result.m_message = "Delete failed: Generic error";
    notifier.OnCommandCompleted(result);
    notifier.OnState(-2, 6, "Unable to synchronize Piano partition. Please re-connect USB cable.");
    EXPECT_EQ(log, (Log{"win: error box Error"}));
    ASSERT_EQ(window.m_errors.size(), 1u);
    EXPECT_EQ(
        Str(window.m_errors[0]),
        "Unable to synchronize Piano partition. Please re-connect USB cable.\n\nError: Delete failed: Generic error");
    log.clear();
    // State 5 only sets the progress text and opens no error box.
    notifier.OnState(-2, 5, "Cancelled");
    EXPECT_EQ(log, (Log{"progress: text Cancelled"}));
}
