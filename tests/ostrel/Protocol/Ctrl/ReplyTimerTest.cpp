/*
 * Runs the reply timer on a manual clock, so deadlines are checked to the millisecond without
 * waiting. Each test makes the clock before its client, starts a timer through the client and
 * moves time on with Advance. Where a client logs its callbacks, the test compares the logged
 * times with the deadlines it expects.
 */
#include "Protocol/ReplyTimer.h"

#include "common/ManualTimerFactory.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class CClient : public Ostrel::Port::CTimeoutHandlerEx
{
  public:
    void OnTimeout() override { m_log.push_back(m_clock->Now()); }
    void OnSecondTimeout() override { m_second.push_back(m_clock->Now()); }

    // Must be set before time moves on, as both callbacks read the clock through it.
    CManualTimerFactory* m_clock = nullptr;
    std::vector<int64_t> m_log, m_second;
};
} // namespace

TEST(ReplyTimer, ARestartedTimerCountsFromTheLastRequest)
{
    CManualTimerFactory clock;
    CClient client;
    client.m_clock = &clock;
    EXPECT_TRUE(client.StartReplyTimer(Ostrel::Port::ReplyTimeoutMs));
    clock.Advance(5000);
    EXPECT_TRUE(client.StartReplyTimer(Ostrel::Port::ReplyTimeoutMs));
    // The restart at 5000 moves the deadline from 20000 to 25000, and 5000 + 19999 is one short of
    // it.
    clock.Advance(19999);
    EXPECT_TRUE(client.m_log.empty());
    clock.Advance(1);
    EXPECT_EQ(client.m_log, std::vector<int64_t>{25000});
    EXPECT_FALSE(client.IsReplyTimerRunning()) << "one-shot";
    clock.Advance(60000);
    EXPECT_EQ(client.m_log.size(), 1u);
}

TEST(ReplyTimer, AStoppedTimerNeverFires)
{
    CManualTimerFactory clock;
    CClient client;
    client.m_clock = &clock;
    client.StartReplyTimer(20000);
    clock.Advance(10000);
    client.StopReplyTimer();
    client.StopReplyTimer();
    clock.Advance(30000);
    EXPECT_TRUE(client.m_log.empty());
}

TEST(ReplyTimer, TheSecondTimerKeepsItsFirstDeadline)
{
    CManualTimerFactory clock;
    CClient client;
    client.m_clock = &clock;
    EXPECT_TRUE(client.StartSecondTimer(750));
    clock.Advance(500);
    // The first start still runs, so this one is refused and the deadline stays at 750 instead of
    // moving to 1250.
    EXPECT_FALSE(client.StartSecondTimer(750));
    clock.Advance(250);
    EXPECT_EQ(client.m_second, std::vector<int64_t>{750});
    EXPECT_TRUE(client.StartSecondTimer(750)) << "idle again after firing";
    // Time is 750 here, which makes the reply timer due at 850 and the second timer at 1500.
    client.StartReplyTimer(100);
    clock.Advance(1000);
    EXPECT_EQ(client.m_second, (std::vector<int64_t>{750, 1500}));
    EXPECT_EQ(client.m_log, std::vector<int64_t>{850}) << "the two timers are independent";
}

TEST(ReplyTimer, AClientMayDeleteItselfWhenItTimesOut)
{
    CManualTimerFactory clock;
    struct CSelfDeleting : Ostrel::Port::CTimeoutHandler
    {
        void OnTimeout() override { delete this; }
    };
    auto* client = new CSelfDeleting;
    client->StartReplyTimer(20000);
    clock.Advance(20000);
    // The client is gone by now, so the result is read from the clock.
    EXPECT_EQ(clock.GetRunningCount(), 0);
    EXPECT_EQ(clock.GetFiredCount(), 1);
}
