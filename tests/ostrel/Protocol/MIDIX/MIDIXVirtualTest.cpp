// The note-event client against the virtual instrument's own note-event protocol, in-process.
#include "Protocol/MIDIX/MIDIX.h"

#include "MIDIXListener.h"

#include "common/EngineLink.h"
#include "common/FamilyFrame.h"
#include "common/ManualTimerFactory.h"

#include "engine/Engine.h"
#include "engine/protocols/MIDIX.h"

#include <gtest/gtest.h>

using Ostrel::Protocol::MIDIX::CMIDIX;
using VirtualInstrument::CMIDIXHandler;

namespace
{
// The engine with its note-event protocol, ready before the link opens the session.
struct SEngine : VirtualInstrument::CEngine
{
    SEngine() : CEngine(VirtualInstrument::SIdentity{}) { RegisterProtocol(std::make_unique<CMIDIXHandler>()); }
};

struct MIDIXVirtualTest : ::testing::Test
{
    // Gives body the handler of family 13. The cast relies on SEngine having registered a
    // CMIDIXHandler there.
    void WithMIDIX(const std::function<void(CMIDIXHandler&)>& body)
    {
        engine.WithProtocol(13, [&](VirtualInstrument::IProtocolHandler* h) { body(static_cast<CMIDIXHandler&>(*h)); });
    }
    // Plays a note on the instrument's side and returns whether it was sent. The leading 1 is the
    // number the client leaves out of its events, so it appears in no expected line.
    bool Play(bool isOn, int32_t note, int32_t velocity)
    {
        bool isSent = false;
        WithMIDIX([&](CMIDIXHandler& h) { isSent = h.SendNote(isOn, {1, note, velocity}); });
        return isSent;
    }

    CManualTimerFactory clock;
    SEngine engine;
    CEngineLink link{engine};
    CMIDIXListener listener;
    // The client is declared last: it needs the open link and the listener when it is built, and
    // it is destroyed before both.
    CMIDIX midix{&link, &listener};
};
} // namespace

TEST_F(MIDIXVirtualTest, NotesPlayedWhileReportsAreOnReachTheListener)
{
    EXPECT_FALSE(Play(true, 60, 100)) << "reports are off until the host asks";
    midix.UpstreamEnable(true);
    EXPECT_EQ(link.Pump(), std::vector<int>{0});
    EXPECT_EQ(listener.Take(), MIDIXLines{"Enable 0"});

    EXPECT_TRUE(Play(true, 60, 100));
    EXPECT_TRUE(Play(true, 64, 90));
    EXPECT_TRUE(Play(false, 60, 0));
    link.Pump();
    EXPECT_EQ(listener.Take(), (MIDIXLines{"Event 0 60 100", "Event 0 64 90", "Event 1 60 0"}));

    midix.UpstreamEnable(false);
    link.Pump();
    EXPECT_EQ(listener.Take(), MIDIXLines{"Enable 0"});
    EXPECT_FALSE(Play(true, 60, 100));
    // The instrument counts switching off as well as on, so the two requests give 2.
    WithMIDIX([](CMIDIXHandler& h) { EXPECT_EQ(h.GetEnableCount(), 2u); });
    EXPECT_TRUE(engine.GetBadFrames().empty());
    EXPECT_EQ(clock.GetRunningCount(), 0);
}

TEST_F(MIDIXVirtualTest, ARefusedSwitchIsPassedOn)
{
    WithMIDIX([](CMIDIXHandler& h) { h.SetEnableResult(2); });
    midix.UpstreamEnable(true);
    link.Pump();
    EXPECT_EQ(listener.Take(), MIDIXLines{"Enable 2"});
    // The client asked for reports, but the refusal left them off in the instrument. Asking alone
    // changes nothing there; the result decides.
    EXPECT_FALSE(Play(true, 60, 100));
}

TEST_F(MIDIXVirtualTest, ASilentInstrumentEndsInTheTimeOutResult)
{
    WithMIDIX([](CMIDIXHandler& h) { h.SetAnswers(false); });
    midix.UpstreamEnable(true);
    // No frame comes back at all, so the client's timer is the one thing that can end the request.
    EXPECT_TRUE(link.Pump().empty());
    clock.Advance(19999);
    EXPECT_TRUE(listener.m_log.empty());
    clock.Advance(1);
    EXPECT_EQ(listener.Take(), MIDIXLines{"Enable 8"});
}

TEST_F(MIDIXVirtualTest, AnUnpluggedInstrumentIsAClosedPortEvent)
{
    midix.UpstreamEnable(true);
    link.Pump();
    // Empties the log of the first "Enable 0", so that the final check sees just what the broken
    // connection brings.
    listener.Take();
    engine.DropConnectionAtFrame(1);
    // This request is the frame at which the connection drops. The listener gets the closing as an
    // event of kind 2 and no "Enable" line for the request that was under way.
    midix.UpstreamEnable(false);
    link.Pump();
    EXPECT_EQ(listener.Take(), MIDIXLines{"Event 2 0 0"});
    EXPECT_FALSE(Play(true, 60, 100));
}

TEST_F(MIDIXVirtualTest, NotesTheHostAsksForArePlayedAndAcknowledged)
{
    // The program itself never sends these; the instrument answers them all the same.
    link.SendSyncBytes(FamilyFrame(13, 0, 3, Join({Be32(1), Be32(60), Be32(100)})));
    // Code 6 asks for a note to end, as code 3 asks for one to start; the instrument records them
    // with isOn false and true.
    link.SendSyncBytes(FamilyFrame(13, 0, 6, Join({Be32(1), Be32(60), Be32(0)})));
    WithMIDIX(
        [](CMIDIXHandler& h)
        {
            // A failed ASSERT leaves this lambda and not the whole test. That is enough to keep
            // the indexing below within the list.
            ASSERT_EQ(h.GetPlayed().size(), 2u);
            EXPECT_TRUE(h.GetPlayed()[0].isOn);
            EXPECT_EQ(h.GetPlayed()[0].numbers, (CMIDIXHandler::Note{1, 60, 100}));
            EXPECT_FALSE(h.GetPlayed()[1].isOn);
        });
    // Two acknowledgements arrive and the port accepts both.
    EXPECT_EQ(link.Pump(), (std::vector<int>{0, 0}));
    EXPECT_TRUE(listener.m_log.empty()) << "the client passes note acknowledgements on to nobody";
}

TEST_F(MIDIXVirtualTest, TheInstrumentRecordsNoteFramesItCannotAccept)
{
    // The sizes are chosen so that one thing is wrong at a time: 8 bytes are two numbers where
    // three are needed, while the 12-byte report and the 4-byte acknowledgement are complete and
    // fail by their direction.
    const FrameBytes bad[] = {
        FamilyFrame(13, 1, 0, {1}),               // another version
        FamilyFrame(13, 0, 0, {}),                // a switch without its byte
        FamilyFrame(13, 0, 0, {1, 0}),            // a switch with two
        FamilyFrame(13, 0, 3, FrameBytes(8, 0)),  // a note request with two numbers
        FamilyFrame(13, 0, 2, FrameBytes(12, 0)), // a note report sent to the instrument
        FamilyFrame(13, 0, 1, Be32(0)),           // an acknowledgement sent to the instrument
        FamilyFrame(13, 0, 8, {}),                // an unknown code
    };
    for (const auto& b : bad)
        engine.HandleBulkOut(b.data(), b.size());
    // One record for each frame shows that a bad frame does not stop the engine from judging the
    // next.
    EXPECT_EQ(engine.GetBadFrames().size(), std::size(bad));
    EXPECT_TRUE(link.Pump().empty());
}
