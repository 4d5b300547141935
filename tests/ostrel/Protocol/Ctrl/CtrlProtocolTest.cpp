/*
 * Drives the client of protocol 7 through a test port and a clock moved by hand, so replies and
 * time-outs come exactly when a test wants them. QryProtocol sends a query and starts a timer; the
 * listener then hears 0 for a reply or 1 after 20 seconds, and the reply's table answers the
 * version questions. A time-out does not end the query: only a reply or a new opening of the port
 * allows the next one.
 */
#include "Protocol/Ctrl/CtrlProtocol.h"

#include "common/DruvoTestPort.h"
#include "common/FamilyFrame.h"
#include "common/ManualTimerFactory.h"

#include <gtest/gtest.h>

#include <vector>

using Ostrel::Protocol::Ctrl::CCtrlProtocol;
using Bytes = std::vector<uint8_t>;

namespace
{
Bytes CtrlFrame(uint32_t version, uint32_t code, const Bytes& payload)
{
    return FamilyFrame(7, version, code, payload);
}

Bytes ProtocolTable()
{
    // A count of 3, then pairs of protocol and version: 7 has 0, 12 has 10 and 6 has 1.
    return CtrlFrame(0, 3, {0x03, 0x07, 0x00, 0x0C, 0x0A, 0x06, 0x01});
}

struct CListener : Ostrel::Protocol::Ctrl::ICtrlProtocol
{
    void OnProtocolReply(int result) override
    {
        m_results.push_back(result);
        if (m_deleteOnReply)
        {
            // Runs inside the client's own callback, so the client must not touch its members once
            // this call has returned.
            delete m_client;
            m_client = nullptr;
        }
    }
    std::vector<int> m_results;
    bool m_deleteOnReply = false;
    CCtrlProtocol* m_client = nullptr;
};

struct CtrlProtocolTest : ::testing::Test
{
    // Fixture members outlive the locals of a test body, so a client there can use port and
    // listener up to its destructor.
    CManualTimerFactory clock;
    CDruvoTestPort port;
    CListener listener;
};
} // namespace

TEST_F(CtrlProtocolTest, QuerySendsTheProtocolQueryAndStoresTheReply)
{
    CCtrlProtocol ctrl(&port, &listener);
    EXPECT_TRUE(port.IsRegistered(&ctrl));
    EXPECT_FALSE(ctrl.IsProtocolSupported(12));
    // Unknown is -1 because 0 is a real version, as the table's entry for protocol 7 shows.
    EXPECT_EQ(ctrl.GetProtocolVersion(12), -1);

    EXPECT_EQ(ctrl.QryProtocol(), 0);
    ASSERT_EQ(port.m_sent.size(), 1u);
    // Four big-endian words, then two closing bytes: length 0x12 (18, the whole frame), protocol
    // 7, version 0, code 2. The reply has code 3.
    EXPECT_EQ(port.m_sent[0].bytes, (Bytes{0, 0, 0, 0x12, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 2, 0x67, 0x91}));
    EXPECT_EQ(port.m_sent[0].cookie, &ctrl);
    EXPECT_EQ(ctrl.QryProtocol(), 2) << "one query at a time";
    EXPECT_EQ(port.m_sent.size(), 1u);

    clock.Advance(1000);
    EXPECT_EQ(port.Deliver(ProtocolTable()), 0);
    EXPECT_EQ(listener.m_results, std::vector<int>{0});
    EXPECT_TRUE(ctrl.IsReplyAvailable());
    EXPECT_TRUE(ctrl.IsProtocolSupported(12));
    EXPECT_EQ(ctrl.GetProtocolVersion(12), 10);
    EXPECT_EQ(ctrl.GetProtocolVersion(6), 1);
    EXPECT_FALSE(ctrl.IsProtocolSupported(13));
    clock.Advance(60000);
    EXPECT_EQ(listener.m_results, std::vector<int>{0}) << "the reply stopped the timer";
}

TEST_F(CtrlProtocolTest, AReplyNobodyAskedForChangesNothing)
{
    CCtrlProtocol ctrl(&port, &listener);
    EXPECT_EQ(port.Deliver(ProtocolTable()), 0);
    EXPECT_TRUE(listener.m_results.empty());
    EXPECT_FALSE(ctrl.IsReplyAvailable());
    EXPECT_FALSE(ctrl.IsProtocolSupported(12));
}

TEST_F(CtrlProtocolTest, NoReplyTimesOutAfterTwentySecondsAndStaysPending)
{
    CCtrlProtocol ctrl(&port, &listener);
    ctrl.QryProtocol();
    clock.Advance(19999);
    EXPECT_TRUE(listener.m_results.empty());
    clock.Advance(1);
    EXPECT_EQ(listener.m_results, std::vector<int>{1});
    // Still pending after the time-out, so this is refused with 2 and sends nothing.
    EXPECT_EQ(ctrl.QryProtocol(), 2);
    EXPECT_EQ(port.m_sent.size(), 1u) << "never sent again";

    // A late reply still ends the query.
    port.Deliver(ProtocolTable());
    EXPECT_EQ(listener.m_results, (std::vector<int>{1, 0}));
    EXPECT_EQ(ctrl.QryProtocol(), 0);
}

TEST_F(CtrlProtocolTest, ASendFailureEndsInTheTimeOut)
{
    port.m_isSendFailing = true;
    CCtrlProtocol ctrl(&port, &listener);
    // The failed send is not reported here; the caller learns of it only through the time-out.
    EXPECT_EQ(ctrl.QryProtocol(), 0);
    clock.Advance(20000);
    EXPECT_EQ(listener.m_results, std::vector<int>{1});
}

TEST_F(CtrlProtocolTest, PortNewsResetTheClient)
{
    CCtrlProtocol ctrl(&port, &listener);
    ctrl.QryProtocol();
    port.Deliver(ProtocolTable());
    // Leaves a table stored and a second query open, so that closing can be seen to clear the
    // first but not the second.
    ctrl.QryProtocol();
    port.NotifyClosed();
    EXPECT_FALSE(ctrl.IsReplyAvailable());
    EXPECT_EQ(ctrl.GetProtocolVersion(12), -1);
    EXPECT_EQ(ctrl.QryProtocol(), 2) << "closing keeps the query pending";
    port.NotifyOpened();
    EXPECT_EQ(ctrl.QryProtocol(), 0) << "a new opening starts afresh";
}

TEST_F(CtrlProtocolTest, FramesOfAnotherVersionAreIgnored)
{
    CCtrlProtocol ctrl(&port, &listener);
    ctrl.QryProtocol();
    // Apart from version 1 this is a proper table with one pair, so only the version can be the
    // reason to ignore it.
    EXPECT_EQ(port.Deliver(CtrlFrame(1, 3, {0x01, 0x0C, 0x0A})), 0);
    EXPECT_TRUE(listener.m_results.empty());
}

TEST_F(CtrlProtocolTest, TheListenerMayDeleteTheClientOnEitherAnswer)
{
    for (const bool timesOut : {false, true})
    {
        SCOPED_TRACE(timesOut ? "time-out" : "reply");
        CListener deleting;
        deleting.m_deleteOnReply = true;
        deleting.m_client = new CCtrlProtocol(&port, &deleting);
        deleting.m_client->QryProtocol();
        if (timesOut)
            clock.Advance(20000);
        else
            port.Deliver(ProtocolTable());
        EXPECT_EQ(deleting.m_client, nullptr);
        // The port must fall back to its dummy and the timer must be gone, or a later frame or
        // tick would reach the deleted client. The second round reuses the same port and clock.
        EXPECT_EQ(port.GetProtocol(7), &Druvo::Port::CProtocolDummy::Instance());
        EXPECT_EQ(clock.GetRunningCount(), 0);
    }
}
