// The display client's rules on scripted replies.
#include "Protocol/UI/UIProtocol.h"

#include "UIListener.h"

#include "common/ClientOnTestPort.h"
#include "common/FamilyFrame.h"

#include <gtest/gtest.h>

#include <wx/string.h>

using Ostrel::Protocol::UI::CUIProtocol;
using Lines = std::vector<std::string>;

namespace
{
// Requests have the even codes 0, 2 and 4, and the reply to each has the code one higher. A result
// of 0 is reported as ok, while one such as 5 is reported as failed.
FrameBytes AckBegin(uint32_t result)
{
    return UIFrame(1, Be32(result));
}
FrameBytes AckEnd(uint32_t result)
{
    return UIFrame(3, Be32(result));
}
// One text element of 16 characters whose mode asks for progress flag 1, and a second element.
FrameBytes Info()
{
    // Four bytes of result 0, a count of 2, then three bytes for each element in the order kind,
    // mode, capacity: 1/2/16 and 4/1/8.
    return UIFrame(5, {0, 0, 0, 0, 2, 1, 2, 16, 4, 1, 8});
}

// Gives the tests a client already wired to a scripted port, a logging listener and a clock that
// moves only when a test advances it.
struct UIProtocolTest : CClientOnTestPort<CUIProtocol, CUIListener>
{
    // Brings the client to idle with the elements of Info().
    void Introduce()
    {
        // The query has to come first, because an info reply that nobody asked for is ignored and
        // would teach the client no elements.
        ASSERT_EQ(ui.QryInfo(), 0);
        ASSERT_EQ(port.Deliver(Info()), 0);
        ASSERT_EQ(listener.Take(), Lines{"Info 0 2 1/2/16 4/1/8"});
        // Forgets the query itself, so that a test's own first frame is m_sent[0].
        port.m_sent.clear();
    }

    CUIProtocol& ui = client;
};
} // namespace

TEST_F(UIProtocolTest, RequestsSendTheirFramesAndWaitForTheirReply)
{
    struct SCase
    {
        const char* name;
        int (CUIProtocol::*request)();
        CUIProtocol::EState state;
        uint32_t code;
        FrameBytes reply;
        const char* report;
    };
    // One client serves all the rows, so each row must end in StateIdle or the next request would
    // be refused with 2.
    const SCase cases[] = {
        {"begin", &CUIProtocol::ReqBegin, CUIProtocol::StateBegin, 0, AckBegin(0), "Begin ok"},
        {"end", &CUIProtocol::ReqEnd, CUIProtocol::StateEnd, 2, AckEnd(0), "End ok"},
        {"info", &CUIProtocol::QryInfo, CUIProtocol::StateInfo, 4, Info(), "Info 0 2 1/2/16 4/1/8"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        port.m_sent.clear();
        // Called on client, not on its alias ui: GCC's vptr check misreads a member-function pointer
        // called through a reference member.
        EXPECT_EQ((client.*c.request)(), 0);
        EXPECT_EQ(ui.GetState(), c.state);
        ASSERT_EQ(port.m_sent.size(), 1u);
        EXPECT_EQ(port.m_sent[0].bytes, UIFrame(c.code, {}));
        // ui is a reference to client, so this is the address of the client that sent the frame.
        EXPECT_EQ(port.m_sent[0].cookie, &ui);
        EXPECT_EQ(clock.GetRunningCount(), 1) << "under the reply timer";

        // Busy: every operation is refused and nothing is sent.
        EXPECT_EQ(ui.ReqBegin(), 2);
        EXPECT_EQ(ui.ReqEnd(), 2);
        EXPECT_EQ(ui.QryInfo(), 2);
        // In the begin row no element is known yet, so the answer 2 instead of 3 shows that the
        // busy state is checked before the element list.
        EXPECT_EQ(ui.SendText("x"), 2);
        EXPECT_EQ(ui.SendProgress(1), 2);
        EXPECT_EQ(port.m_sent.size(), 1u);

        // Still inside the limit of 20000, so the reply counts and stops the timer.
        clock.Advance(19000);
        ASSERT_EQ(port.Deliver(c.reply), 0);
        EXPECT_EQ(listener.Take(), Lines{c.report});
        EXPECT_EQ(ui.GetState(), CUIProtocol::StateIdle);
        EXPECT_EQ(clock.GetRunningCount(), 0);
    }
}

TEST_F(UIProtocolTest, TextsAndProgressNeedAKnownElement)
{
    // An idle client without elements answers 3, whereas a busy one answers 2.
    EXPECT_EQ(ui.SendText("Hello"), 3);
    EXPECT_EQ(ui.SendProgress(10), 3);
    EXPECT_TRUE(port.m_sent.empty());

    // An info reply with no element leaves nothing to show on.
    ui.QryInfo();
    // The result is 0 and the count is 0: a successful reply, after which the client is idle again
    // but still has no element 0 to write to.
    port.Deliver(UIFrame(5, {0, 0, 0, 0, 0}));
    EXPECT_EQ(listener.Take(), Lines{"Info 0 0"});
    EXPECT_EQ(ui.SendText("Hello"), 3);
    EXPECT_EQ(port.m_sent.size(), 1u) << "only the query";
}

TEST_F(UIProtocolTest, TextsAndProgressGoToElementZeroWithoutAReply)
{
    Introduce();
    const std::string forty(40, 'a');
    EXPECT_EQ(ui.SendText(forty), 0);
    EXPECT_EQ(ui.SendText("0123456789"), 0);
    EXPECT_EQ(ui.SendProgress(40), 0);
    ASSERT_EQ(port.m_sent.size(), 3u);
    // The 40 letters are cut to 33, not to element 0's capacity of 16. The payload is three zero
    // bytes, a four-byte length and then the characters.
    EXPECT_EQ(port.m_sent[0].bytes, UIFrame(6, Join({{0, 0, 0}, Be32(33), FrameBytes(33, 'a')})));
    EXPECT_EQ(port.m_sent[1].bytes,
              UIFrame(6, Join({{0, 0, 0}, Be32(10), {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}})));
    // The first byte is the element, the second the flag and the last the value.
    EXPECT_EQ(port.m_sent[2].bytes, UIFrame(7, {0, 1, 0, 40})) << "element 0's mode 2 asks for flag 1";
    // Since no reply is due, sending neither leaves the idle state nor starts the reply timer.
    EXPECT_EQ(ui.GetState(), CUIProtocol::StateIdle);
    EXPECT_EQ(clock.GetRunningCount(), 0);

    // Mode 1 on element 0: flag 0.
    ui.QryInfo();
    // The new reply replaces the old list: element 0 goes from mode 2 to mode 1, and the flag sent
    // with progress from 1 to 0.
    port.Deliver(UIFrame(5, {0, 0, 0, 0, 1, 1, 1, 16}));
    port.m_sent.clear();
    EXPECT_EQ(0, ui.SendProgress(100));
    EXPECT_EQ(port.m_sent.at(0).bytes, UIFrame(7, {0, 0, 0, 100}));
}

TEST_F(UIProtocolTest, AnInfoReplyOfTwelveElementsIsKeptAsEight)
{
    FrameBytes twelve{0, 0, 0, 0, 12};
    for (uint8_t i = 0; i < 12; ++i)
        twelve.insert(twelve.end(), {i, 0, 20});
    ui.QryInfo();
    port.Deliver(UIFrame(5, twelve));
    // The reply states 12 elements, but the listener is given the count of those kept, 8, with
    // kinds 0 to 7.
    EXPECT_EQ(listener.Take(), Lines{"Info 0 8 0/0/20 1/0/20 2/0/20 3/0/20 4/0/20 5/0/20 6/0/20 7/0/20"});
    EXPECT_EQ(ui.GetElementCount(), 8);
}

TEST_F(UIProtocolTest, ARefusedBeginLeavesTheClientIdle)
{
    Introduce();
    ui.ReqBegin();
    // A refused begin ends the request without failing the client, unlike a refused end, so a new
    // begin can be sent at once.
    port.Deliver(AckBegin(5));
    EXPECT_EQ(listener.Take(), Lines{"Begin failed"});
    EXPECT_EQ(ui.GetState(), CUIProtocol::StateIdle);
    EXPECT_EQ(ui.ReqBegin(), 0);
}

TEST_F(UIProtocolTest, ARefusedEndFailsTheClientForGood)
{
    Introduce();
    ui.ReqEnd();
    port.Deliver(AckEnd(5));
    EXPECT_EQ(listener.Take(), Lines{"End failed"});
    EXPECT_EQ(ui.GetState(), CUIProtocol::StateFailed);
    // StateFailed answers 2 just as a busy state does, and no call shown here brings the client
    // out of it.
    EXPECT_EQ(ui.ReqBegin(), 2);
    EXPECT_EQ(ui.QryInfo(), 2);
    EXPECT_EQ(ui.SendText("x"), 2);
    // The one frame is the end request; the three refused calls sent nothing.
    EXPECT_TRUE(port.m_sent.size() == 1u);
}

TEST_F(UIProtocolTest, AFailedInfoReplyKeepsTheOldElementsAndTheClientWaiting)
{
    Introduce();
    ui.QryInfo();
    // Result 7 with one element 9/9/9 in the body. The listener gets result 1 and count 0, and the
    // element is not taken over.
    port.Deliver(UIFrame(5, {0, 0, 0, 7, 1, 9, 9, 9}));
    EXPECT_EQ(listener.Take(), Lines{"Info 1 0"});
    EXPECT_EQ(ui.GetState(), CUIProtocol::StateInfo);
    EXPECT_EQ(ui.GetElements()[0].capacity, 16) << "the elements of the last good reply";
    EXPECT_EQ(ui.ReqBegin(), 2);
    // The failed reply stops the timer although the state stays StateInfo, so the long wait below
    // brings no second report.
    EXPECT_EQ(clock.GetRunningCount(), 0);
    clock.Advance(60000);
    EXPECT_TRUE(listener.m_log.empty()) << "answered once";
}

TEST_F(UIProtocolTest, RepliesOutOfTurnAreIgnoredAndLeaveTheTimerRunning)
{
    // An idle client awaits nothing, so even well-formed replies are dropped, and the info reply
    // leaves the element count at 0.
    port.Deliver(AckEnd(0));
    port.Deliver(AckBegin(0));
    port.Deliver(Info());
    EXPECT_TRUE(listener.m_log.empty());
    EXPECT_EQ(ui.GetState(), CUIProtocol::StateIdle);
    EXPECT_EQ(ui.GetElementCount(), 0);

    ui.ReqEnd();
    // Neither reply answers an end request. If one of them stopped the timer, a lost end reply
    // would leave the client waiting without end.
    port.Deliver(AckBegin(0));
    port.Deliver(Info());
    EXPECT_TRUE(listener.m_log.empty());
    EXPECT_EQ(ui.GetState(), CUIProtocol::StateEnd);
    EXPECT_EQ(clock.GetRunningCount(), 1);
    clock.Advance(20000);
    EXPECT_EQ(listener.Take(), Lines{"End failed"}) << "the awaited reply still times out";
}

TEST_F(UIProtocolTest, NoReplyFailsTheClientAndReportsTheRequestFailed)
{
    struct SCase
    {
        const char* name;
        int (CUIProtocol::*request)();
        FrameBytes lateReply;
        const char* report;
    };
    const SCase cases[] = {
        {"begin", &CUIProtocol::ReqBegin, AckBegin(0), "Begin failed"},
        {"end", &CUIProtocol::ReqEnd, AckEnd(0), "End failed"},
        {"info", &CUIProtocol::QryInfo, Info(), "Info 1 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CUIListener quiet;
        // Each row needs its own client, since a timed-out one stays failed. This local hides the
        // fixture's client, and it is destroyed before the listener it points to.
        CUIProtocol client(&port, &quiet);
        (client.*c.request)();
        // The limit is exactly 20000: nothing is reported at 19999, and the next single step
        // brings the failure.
        clock.Advance(19999);
        EXPECT_TRUE(quiet.m_log.empty());
        clock.Advance(1);
        EXPECT_EQ(quiet.Take(), Lines{c.report});
        EXPECT_EQ(client.GetState(), CUIProtocol::StateFailed);
        port.Deliver(c.lateReply);
        EXPECT_TRUE(quiet.m_log.empty()) << "a late reply is out of turn";
        EXPECT_EQ(client.ReqBegin(), 2);
    }
}

TEST_F(UIProtocolTest, APortErrorWhileWaitingFailsTheRequestOnce)
{
    port.NotifyError({Druvo::Port::PortCrcError, 0});
    EXPECT_EQ(ui.GetState(), CUIProtocol::StateIdle) << "idle clients are not touched";

    ui.ReqBegin();
    port.NotifyError({Druvo::Port::PortCrcError, 0});
    EXPECT_EQ(listener.Take(), Lines{"Begin failed"});
    EXPECT_EQ(ui.GetState(), CUIProtocol::StateFailed);
    // A second error, the full waiting time and a late reply all follow the failure, and none of
    // them may produce another report.
    port.NotifyError({Druvo::Port::PortCrcError, 0});
    clock.Advance(20000);
    port.Deliver(AckBegin(0));
    EXPECT_TRUE(listener.m_log.empty());
}

TEST_F(UIProtocolTest, FramesOfAnotherVersionAreIgnored)
{
    ui.ReqBegin();
    // The last argument sets the version to 0. The code and result would otherwise complete the
    // begin, yet the client goes on waiting.
    port.Deliver(UIFrame(1, Be32(0), 0));
    EXPECT_TRUE(listener.m_log.empty());
    EXPECT_EQ(ui.GetState(), CUIProtocol::StateBegin);
}

TEST_F(UIProtocolTest, TheListenerMayDeleteTheClientOnAnyReport)
{
    // Deletes the client from inside the client's own call to the listener, so the client must not
    // touch its members once it has reported.
    struct CDeleting : CUIListener
    {
        void OnBeginDone(bool failed) override
        {
            CUIListener::OnBeginDone(failed);
            delete m_client;
            // The null pointer is how the test sees that the report came and the deletion ran.
            m_client = nullptr;
        }
        CUIProtocol* m_client = nullptr;
    };
    for (const bool timesOut : {false, true})
    {
        SCOPED_TRACE(timesOut ? "time-out" : "reply");
        CDeleting deleting;
        deleting.m_client = new CUIProtocol(&port, &deleting);
        deleting.m_client->ReqBegin();
        if (timesOut)
            clock.Advance(20000);
        else
            port.Deliver(AckBegin(0));
        EXPECT_EQ(deleting.m_client, nullptr);
        // A timer left running would later fire for a client that no longer exists.
        EXPECT_EQ(clock.GetRunningCount(), 0);
    }
}
