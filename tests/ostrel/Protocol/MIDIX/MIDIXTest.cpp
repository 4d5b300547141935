// The note-event client's rules on scripted frames.
#include "Protocol/MIDIX/MIDIX.h"

#include "MIDIXListener.h"

#include "common/ClientOnTestPort.h"
#include "common/FamilyFrame.h"

#include <gtest/gtest.h>

#include <memory>

using Ostrel::Protocol::MIDIX::CMIDIX;
using Ostrel::Protocol::MIDIX::CMIDIXEvent;

namespace
{
// The result is a 32-bit number in this family, not a single byte as in the instrument-control
// family.
FrameBytes Ack(uint32_t result)
{
    return NoteFrame(1, Be32(result));
}
// Codes 2 and 5 are the note reports the client acts on. The payload is three big-endian numbers,
// 12 bytes, and the client drops the first of them.
FrameBytes Note(uint32_t code, uint32_t a, uint32_t b, uint32_t c)
{
    return NoteFrame(code, Join({Be32(a), Be32(b), Be32(c)}));
}

struct MIDIXTest : CClientOnTestPort<CMIDIX, CMIDIXListener>
{
    CMIDIX& midix = client;
};
} // namespace

TEST_F(MIDIXTest, TheSwitchIsSentEachTimeAndRestartsTheReplyTimer)
{
    EXPECT_TRUE(port.IsRegistered(&midix));
    midix.UpstreamEnable(true);
    clock.Advance(5000);
    // The second request goes out although the first is unanswered. Had the first countdown gone
    // on, it would have ended 15000 ms from here, well inside the next step of 19999.
    midix.UpstreamEnable(false);
    ASSERT_EQ(port.m_sent.size(), 2u);
    EXPECT_EQ(port.m_sent[0].bytes, NoteFrame(0, {1}));
    EXPECT_EQ(port.m_sent[1].bytes, NoteFrame(0, {0}));
    EXPECT_EQ(port.m_sent[0].cookie, &midix);

    clock.Advance(19999);
    EXPECT_TRUE(listener.m_log.empty()) << "the countdown started again with the second request";
    clock.Advance(1);
    EXPECT_EQ(listener.Take(), MIDIXLines{"Enable 8"});
}

TEST_F(MIDIXTest, AcknowledgementsArePassedOnWithTheirResult)
{
    midix.UpstreamEnable(true);
    port.Deliver(Ack(0));
    midix.UpstreamEnable(true);
    port.Deliver(Ack(3));
    EXPECT_EQ(listener.Take(), (MIDIXLines{"Enable 0", "Enable 3"}));
    clock.Advance(60000);
    EXPECT_TRUE(listener.m_log.empty()) << "the acknowledgement stopped the timer";

    // With no request pending the client still reports the result, so a listener must be ready for
    // an acknowledgement it did not ask for.
    port.Deliver(Ack(0));
    EXPECT_EQ(listener.Take(), MIDIXLines{"Enable 0"}) << "no request state: passed on as it comes";
}

TEST_F(MIDIXTest, NotesBecomeEventsOfTheSecondAndThirdNumbers)
{
    struct SCase
    {
        FrameBytes frame;
        const char* line;
    };
    // Code 2 gives kind 0 and code 5 gives kind 1. The numbers are read as signed: 0xFFFFFFFF
    // becomes -1, while 0x7FFFFFFF stays the largest positive value, 2147483647.
    const SCase cases[] = {
        {Note(2, 1, 60, 100), "Event 0 60 100"},
        {Note(5, 1, 60, 0), "Event 1 60 0"},
        {Note(2, 0xFFFFFFFF, 0xFFFFFFFF, 0x7FFFFFFF), "Event 0 -1 2147483647"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(port.Deliver(c.frame), 0);
        EXPECT_EQ(listener.Take(), MIDIXLines{c.line});
    }
}

TEST_F(MIDIXTest, FramesTheClientDoesNotActOnChangeNothing)
{
    // The first frame would be reported as "Event 0 60 100" if its version were 0. All of them
    // return 0 from Deliver, so the client ignores them without failing the port.
    const FrameBytes frames[] = {
        NoteFrame(2, Join({Be32(1), Be32(60), Be32(100)}), 1), // another version
        NoteFrame(3, Join({Be32(1), Be32(60), Be32(100)})),    // a note request
        NoteFrame(4, Be32(0)),                                 // note acknowledgements
        NoteFrame(7, Be32(0)),
        NoteFrame(0, {1}),
        NoteFrame(9, Be32(0)), // an unknown code
    };
    for (const auto& f : frames)
        EXPECT_EQ(port.Deliver(f), 0);
    EXPECT_TRUE(listener.m_log.empty());
}

TEST_F(MIDIXTest, AClosedPortIsANoteEvent)
{
    // Neither a port error with no request pending nor the opening is reported. Closing is, as
    // kind 2 with both values 0.
    port.NotifyError({Druvo::Port::PortCrcError, 0});
    port.NotifyOpened();
    EXPECT_TRUE(listener.m_log.empty());
    port.NotifyClosed();
    EXPECT_EQ(listener.Take(), MIDIXLines{"Event 2 0 0"});
}

TEST_F(MIDIXTest, TheEventTargetHearsEverythingFirst)
{
    // The target writes into the listener's own log, which makes the order between the two
    // visible. No pending events are processed in this test, so the client must call the target
    // directly and not post to it.
    CMIDIXTarget target(listener.m_log);
    midix.SetEventTarget(&target);
    port.Deliver(Note(2, 1, 60, 100));
    midix.UpstreamEnable(true);
    port.Deliver(Ack(0));
    port.NotifyClosed();
    midix.UpstreamEnable(true);
    clock.Advance(20000);
    // The target hears of an acknowledgement as kind 3 and of a time-out as kind 4, both with zero
    // values, while the listener gets the result codes 0 and 8. The last pair also shows that a
    // request made after the port closed still runs into its time-out.
    EXPECT_EQ(listener.Take(), (MIDIXLines{"Target Event 0 60 100", "Event 0 60 100", "Target Event 3 0 0", "Enable 0",
                                           "Target Event 2 0 0", "Event 2 0 0", "Target Event 4 0 0", "Enable 8"}));
}

TEST(MIDIXEvent, IsACommandEventOfItsOwnTypeAndClonesEveryField)
{
    // The kind and both values are set to three different numbers, so a clone that mixed up its
    // fields would fail below.
    const CMIDIXEvent event(CMIDIXEvent::KindNoteOff, 61, 90);
    std::unique_ptr<wxEvent> copy(event.Clone());
    auto* clone = dynamic_cast<CMIDIXEvent*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetEventType(), wxEVT_MIDIX_NOTE);
    EXPECT_NE(wxEVT_MIDIX_NOTE, wxEVT_NULL);
    EXPECT_EQ(clone->GetId(), -1);
    EXPECT_EQ(clone->GetKind(), 1);
    EXPECT_EQ(clone->GetValue1(), 61);
    EXPECT_EQ(clone->GetValue2(), 90);
    EXPECT_TRUE(clone->IsCommandEvent());
}
