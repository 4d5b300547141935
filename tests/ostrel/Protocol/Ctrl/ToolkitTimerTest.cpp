// The reply timer on the toolkit's own timers and event loop.
#include "Protocol/ReplyTimer.h"

#include "common/PortTestLoop.h"

#include <gtest/gtest.h>

namespace
{
// Counts the calls instead of logging their times, since real timers give no exact moment to
// compare.
struct CClient : Ostrel::Port::CTimeoutHandlerEx
{
    void OnTimeout() override { ++m_timeouts; }
    void OnSecondTimeout() override { ++m_second; }
    int m_timeouts = 0, m_second = 0;
};
} // namespace

TEST(ToolkitReplyTimer, FiresOnceFromTheEventLoop)
{
    CClient client;
    EXPECT_TRUE(client.StartReplyTimer(20));
    EXPECT_TRUE(client.StartSecondTimer(30));
    EXPECT_TRUE(CPortTestLoop::RunUntil([&] { return client.m_timeouts == 1 && client.m_second == 1; }));
    // Waits past both periods again; a timer that repeated would raise its count above 1.
    CPortTestLoop::RunFor(60);
    EXPECT_EQ(client.m_timeouts, 1);
    EXPECT_EQ(client.m_second, 1);
}

TEST(ToolkitReplyTimer, StoppedOrDeletedTimersStayQuiet)
{
    CClient stopped;
    stopped.StartReplyTimer(10);
    stopped.StopReplyTimer();
    auto* deleted = new CClient;
    deleted->StartReplyTimer(10);
    // Deleting a client must cancel its running timer, or the expiry would call into a freed
    // object.
    delete deleted;
    CPortTestLoop::RunFor(60);
    EXPECT_EQ(stopped.m_timeouts, 0);
}

TEST(ToolkitReplyTimer, AClientMayDeleteItselfOnTimeOut)
{
    struct CSelfDeleting : Ostrel::Port::CTimeoutHandler
    {
        // The flag belongs to the test and outlives the object, so it can be watched after the
        // delete.
        explicit CSelfDeleting(bool& isGone) : m_isGone(isGone) {}
        void OnTimeout() override
        {
            // Set before the delete, because the member can't be reached afterwards.
            m_isGone = true;
            delete this;
        }
        bool& m_isGone;
    };
    bool isGone = false;
    (new CSelfDeleting(isGone))->StartReplyTimer(10);
    EXPECT_TRUE(CPortTestLoop::RunUntil([&] { return isGone; }));
}

TEST(ToolkitReplyTimer, AReplyBetweenExpiryAndItsCallbackStopsTheTimeOut)
{
    // The toolkit has ended the one-shot timer, but the expiry still waits in the event queue when
    // the reply arrives and stops the timer: the time-out must not follow the reply.
    CClient client;
    client.StartReplyTimer(10);
    EXPECT_TRUE(client.StartSecondTimer(10));
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    ASSERT_NE(loop, nullptr);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Handles events in small steps and leaves as soon as both timers read as not running, while
    // their callbacks are still to come. The limit of 5 s keeps a timer that never ends from
    // hanging the test.
    while ((client.IsReplyTimerRunning() || client.IsSecondTimerRunning()) && std::chrono::steady_clock::now() < end)
        loop->DispatchTimeout(5);
    ASSERT_FALSE(client.IsReplyTimerRunning());
    ASSERT_FALSE(client.IsSecondTimerRunning());
    EXPECT_EQ(client.m_timeouts, 0);
    // Both timers already read as stopped, yet the stop must still discard the waiting expiry. The
    // 40 ms of event loop that follow give a surviving one time to show.
    client.StopReplyTimer();
    client.StopSecondTimer();
    CPortTestLoop::RunFor(40);
    EXPECT_EQ(client.m_timeouts, 0);
    EXPECT_EQ(client.m_second, 0);
}
