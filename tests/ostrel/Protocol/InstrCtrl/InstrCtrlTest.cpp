// The instrument-control client's rules on scripted frames.
#include "Protocol/InstrCtrl/InstrCtrl.h"

#include "InstrCtrlListener.h"

#include "common/ClientOnTestPort.h"
#include "common/FamilyFrame.h"
#include "common/PortTestLoop.h" // posted events need the toolkit's application object

#include <gtest/gtest.h>

#include <wx/app.h>

#include <memory>

using Ostrel::Protocol::InstrCtrl::CInstrCtrl;
using Ostrel::Protocol::InstrCtrl::CStrokeEvent;

namespace
{
// An acknowledgement carries code 17, one above the request's 16, and its whole payload is the one
// result byte.
FrameBytes Ack(uint8_t result)
{
    return InstrFrame(17, {result});
}
FrameBytes Stroke(uint8_t kind, uint8_t third, uint32_t first)
{
    // The payload is 3 bytes and four big-endian 32-bit numbers, 19 bytes in all. The 9 and the
    // numbers 2, 3 and 4 are fixed fillers that differ from each other, so a client that read the
    // wrong field would show one of them in its line.
    return InstrFrame(256, Join({{kind, 9, third}, Be32(first), Be32(2), Be32(3), Be32(4)}));
}

struct InstrCtrlTest : CClientOnTestPort<CInstrCtrl, CInstrCtrlListener>
{
    CInstrCtrl& ic = client;
};
} // namespace

TEST_F(InstrCtrlTest, TheSwitchIsSentAndItsAcknowledgementReported)
{
    EXPECT_TRUE(port.IsRegistered(&ic));
    EXPECT_EQ(ic.GetState(), CInstrCtrl::StateClosed);
    port.NotifyOpened();
    EXPECT_EQ(ic.GetState(), CInstrCtrl::StateOpen);

    ic.StrokePlayedEnable(true);
    EXPECT_EQ(ic.GetState(), CInstrCtrl::StateEnableSent);
    ASSERT_EQ(port.m_sent.size(), 1u);
    // The frame is spelled out here instead of built with InstrFrame, so that an error shared by
    // the helper and the client can't hide. It holds the total length 0x13 (19 = four 4-byte
    // numbers, 1 payload byte, 2 CRC bytes), family 10, version 2, code 16, the switch byte 1 and
    // the CRC.
    EXPECT_EQ(port.m_sent[0].bytes,
              (FrameBytes{0, 0, 0, 0x13, 0, 0, 0, 0x0A, 0, 0, 0, 2, 0, 0, 0, 0x10, 1, 0x80, 0x6B}));
    EXPECT_EQ(port.m_sent[0].cookie, &ic);
    port.Deliver(Ack(0));
    EXPECT_EQ(ic.GetState(), CInstrCtrl::StateOpen);

    ic.StrokePlayedEnable(false);
    EXPECT_EQ(port.m_sent.at(1).bytes, InstrFrame(16, {0}));
    // A refusal ends the request just as success does: the result byte becomes the reported code,
    // with a text chosen to match it.
    port.Deliver(Ack(4));
    EXPECT_EQ(listener.Take(), (InstrLines{"Enable 0 Success", "Enable 4 StrokePlayedEnable failed"}));
    clock.Advance(60000);
    EXPECT_TRUE(listener.m_log.empty()) << "the acknowledgements stopped the timer";
}

TEST_F(InstrCtrlTest, NoAcknowledgementIsReportedAsATimeOut)
{
    port.NotifyOpened();
    ic.StrokePlayedEnable(true);
    // The two steps pin the limit to the millisecond: silence at 19999, the report at 20000.
    clock.Advance(19999);
    EXPECT_TRUE(listener.m_log.empty());
    clock.Advance(1);
    EXPECT_EQ(listener.Take(), InstrLines{"Enable 8 Timeout: No reply from synth"});
    EXPECT_EQ(ic.GetState(), CInstrCtrl::StateTimedOut);
    // A second request starts afresh.
    ic.StrokePlayedEnable(true);
    EXPECT_EQ(ic.GetState(), CInstrCtrl::StateEnableSent);
}

TEST_F(InstrCtrlTest, StrokesBecomeEventsOfTheFirstNumberAndTheThirdByte)
{
    struct SCase
    {
        FrameBytes frame;
        const char* line;
    };
    // Kinds 0 and 1 pass through, while 7 and 255 both become 2, the value of KindOther. The first
    // number is read as signed, so 0xFFFFFFFF arrives as -1. The second field of each line is the
    // port-closed flag, which stays 0 for a stroke from the instrument.
    const SCase cases[] = {
        {Stroke(0, 60, 1234), "Stroke 0 0 1234 60"},
        {Stroke(1, 61, 0), "Stroke 1 0 0 61"},
        {Stroke(7, 60, 1234), "Stroke 2 0 1234 60"},
        {Stroke(255, 0, 0xFFFFFFFF), "Stroke 2 0 -1 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(port.Deliver(c.frame), 0);
        EXPECT_EQ(listener.Take(), InstrLines{c.line});
    }
}

TEST_F(InstrCtrlTest, APortErrorFailsAnAwaitedEnableOnce)
{
    port.NotifyOpened();
    port.NotifyError({Druvo::Port::PortCrcError, 0});
    EXPECT_TRUE(listener.m_log.empty()) << "nothing awaited while open";

    ic.StrokePlayedEnable(true);
    // The same error that was ignored in the open state now ends the pending request, with code 1
    // and the text for that error.
    port.NotifyError({Druvo::Port::PortCrcError, 0});
    EXPECT_EQ(listener.Take(), InstrLines{"Enable 1 Message CRC error"});
    port.NotifyError({Druvo::Port::PortBufferSizeError, 0});
    clock.Advance(20000);
    EXPECT_TRUE(listener.m_log.empty()) << "neither a second error nor the time-out reports again";

    port.NotifyClosed();
    port.NotifyError({Druvo::Port::PortBufferSizeError, 0});
    EXPECT_EQ(listener.Take(), InstrLines{"Enable 1 Buffer size error"}) << "a closed client reports port errors";
}

TEST_F(InstrCtrlTest, EventsArePostedToTheEventTarget)
{
    CStrokeTarget target;
    ic.SetEventTarget(&target);
    port.NotifyOpened();
    port.Deliver(Stroke(1, 60, 1234));
    EXPECT_EQ(listener.Take(), InstrLines{"Stroke 1 0 1234 60"});
    EXPECT_TRUE(target.m_log.empty()) << "posted, not processed at once";
    // Closing posts a second event behind the stroke. It has the port-closed flag set and -1 for
    // both values, which gives the line "Stroke 1 1 -1 -1".
    port.NotifyClosed();
    EXPECT_EQ(ic.GetState(), CInstrCtrl::StateClosed);
    EXPECT_TRUE(listener.m_log.empty()) << "the port closing reaches only the event target";
    // Posted events wait in the application's queue, and no main loop runs here to empty it.
    // Without this call the target's log would stay empty. The queue keeps the order of posting,
    // so the stroke comes before the closing.
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    EXPECT_EQ(target.m_log, (InstrLines{"Target Stroke 1 0 1234 60", "Target Stroke 1 1 -1 -1"}));
}

TEST_F(InstrCtrlTest, FramesTheClientDoesNotActOnChangeNothing)
{
    port.NotifyOpened();
    ic.StrokePlayedEnable(true);
    // The request is left pending on purpose: the first frame would complete it with success if
    // its version were right. Each frame still gets 0 from Deliver, so being ignored is not a port
    // error.
    const FrameBytes frames[] = {
        InstrFrame(17, {0}, 1), // another version
        InstrFrame(1, {0}),     // other acknowledgements and replies
        InstrFrame(3, Join({{0}, Be32(2), {'E', 'P'}})),
        InstrFrame(13, {0}),
        InstrFrame(16, {1}), // a request
        InstrFrame(18, {0}), // an unknown code
    };
    for (const auto& f : frames)
        EXPECT_EQ(port.Deliver(f), 0);
    EXPECT_TRUE(listener.m_log.empty());
    EXPECT_EQ(ic.GetState(), CInstrCtrl::StateEnableSent);
}

TEST_F(InstrCtrlTest, WithoutAListenerATimeOutLeavesTheStateAlone)
{
    // This second client shares the port with the fixture's own, which has a listener. The stroke
    // and the time-out both reach a client with a null listener, so neither path may call through
    // it. The state stays at StateEnableSent, where a client with a listener would move to
    // StateTimedOut.
    CInstrCtrl quiet(&port, nullptr);
    port.NotifyOpened();
    quiet.StrokePlayedEnable(true);
    port.Deliver(Stroke(0, 1, 2));
    clock.Advance(20000);
    EXPECT_EQ(quiet.GetState(), CInstrCtrl::StateEnableSent);
}

TEST(StrokeEvent, IsACommandEventOfItsOwnTypeAndClonesEveryField)
{
    const CStrokeEvent event(CStrokeEvent::KindOther, 1, -1, 61);
    // Posting an event queues a clone of it, so a field missed by Clone would be lost on the way
    // to an event target. The cast below also fails if Clone returns a plain base-class event.
    std::unique_ptr<wxEvent> copy(event.Clone());
    auto* clone = dynamic_cast<CStrokeEvent*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetEventType(), wxEVT_INSTR_STROKE);
    EXPECT_NE(wxEVT_INSTR_STROKE, wxEVT_NULL);
    EXPECT_EQ(clone->GetId(), -1);
    EXPECT_EQ(clone->GetKind(), 2);
    EXPECT_EQ(clone->GetPortClosed(), 1);
    EXPECT_EQ(clone->GetValue1(), -1);
    EXPECT_EQ(clone->GetValue2(), 61);
    EXPECT_TRUE(clone->IsCommandEvent());
    // StopPropagation returns the previous level and sets it to none, so this check changes the
    // clone.
    EXPECT_EQ(clone->StopPropagation(), wxEVENT_PROPAGATE_MAX) << "propagates to parent windows";
}
