// The instrument-control family against the virtual instrument's own, independently written
// instrument-control protocol, in-process: the client's stroke switch and reports, and every
// request of the family written by the program's messages and answered by the instrument.
#include "Protocol/InstrCtrl/InstrCtrl.h"

#include "InstrCtrlListener.h"

#include "druvo/Port/BitStream.h"
#include "druvo/Protocol/InstrCtrl/InstrCtrlBase.h"

#include "common/EngineLink.h"
#include "common/FamilyFrame.h"
#include "common/ManualTimerFactory.h"

#include "engine/Engine.h"
#include "engine/protocols/InstrCtrl.h"

#include <gtest/gtest.h>

using Ostrel::Protocol::InstrCtrl::CInstrCtrl;
using VirtualInstrument::CInstrCtrlHandler;
namespace IC = Druvo::Protocol::InstrCtrl;

namespace
{
// The engine with its instrument-control protocol, ready before the link opens the session.
struct SEngine : VirtualInstrument::CEngine
{
    SEngine() : CEngine(VirtualInstrument::SIdentity{}) { RegisterProtocol(std::make_unique<CInstrCtrlHandler>()); }
};

struct InstrCtrlVirtualTest : ::testing::Test
{
    // Runs body on the handler of family 10. The cast holds because SEngine registers a
    // CInstrCtrlHandler for that family; registering another type there would make it invalid.
    void WithHandler(const std::function<void(CInstrCtrlHandler&)>& body)
    {
        engine.WithProtocol(10,
                            [&](VirtualInstrument::IProtocolHandler* h) { body(static_cast<CInstrCtrlHandler&>(*h)); });
    }
    // Plays a stroke on the instrument's side and tells whether it was sent, which the instrument
    // refuses while reports are off. The second byte and the last three numbers are left at 0, as
    // the client's event has no place for them. A sent stroke reaches the listener at the next
    // Pump.
    bool Play(uint8_t kind, uint8_t third, int32_t first)
    {
        bool isSent = false;
        WithHandler([&](CInstrCtrlHandler& h) { isSent = h.SendStroke({kind, 0, third, {first, 0, 0, 0}}); });
        return isSent;
    }

    // The order of the members matters. The clock comes first so that it is in place before a
    // client makes a timer, and the engine comes before the link that refers to it. Destruction
    // runs the other way, so the link goes before its engine.
    CManualTimerFactory clock;
    SEngine engine;
    CEngineLink link{engine};
    CInstrCtrlListener listener;
};

// Sends the family's requests and keeps the instrument's replies as lines.
class CRequester : public IC::CInstrCtrlBase
{
  public:
    // The base class gets the port to send on; registering is a separate step, and it is what
    // brings the instrument's replies to the handlers below.
    explicit CRequester(Druvo::Port::CPortBase* port) : CInstrCtrlBase(port) { port->RegisterProtocol(this); }

    // Builds a message of type T, lets fill set its fields, writes it into the buffer through a
    // bit stream and sends that stream. The stream's size is given in bits, so the 1024-byte
    // buffer is passed as 8192. A message that needs more room than this would need a larger
    // buffer.
    template <class T, class F> void Request(F fill)
    {
        T msg(this);
        fill(msg);
        Druvo::Port::CBitStream s(m_buffer.data(), static_cast<uint32_t>(m_buffer.size() * 8));
        msg.Write(s);
        Send(s);
    }

    void OnAckSetInstr(const IC::CAckSetInstr& m) override { Log("AckSetInstr", m.m_result); }
    void OnRpyGetInstr(const IC::CRpyGetInstr& m) override { Log("RpyGetInstr " + m.m_name.utf8_string(), m.m_result); }
    void OnAckSetInstrParam(const IC::CAckSetInstrParam& m) override { Log("AckSetInstrParam", m.m_result); }
    void OnRpyGetInstrParam(const IC::CRpyGetInstrParam& m) override
    {
        Log("RpyGetInstrParam " + std::to_string(m.m_value), m.m_result);
    }
    void OnAckSetNoteParam(const IC::CAckSetNoteParam& m) override { Log("AckSetNoteParam", m.m_result); }
    void OnRpyGetNoteParam(const IC::CRpyGetNoteParam& m) override
    {
        Log("RpyGetNoteParam " + std::to_string(m.m_value), m.m_result);
    }
    void OnAckSetNoteParamMap(const IC::CAckSetNoteParamMap& m) override { Log("AckSetNoteParamMap", m.m_result); }
    void OnRpyGetNoteParamMap(const IC::CRpyGetNoteParamMap& m) override
    {
        // The map is kept whole beside the log, since its values would not fit a readable line;
        // the line records just the result.
        m_map = m.m_values;
        Log("RpyGetNoteParamMap", m.m_result);
    }
    void OnAckStrokeEnable(const IC::CAckStrokeEnable& m) override { Log("AckStrokeEnable", m.m_result); }
    void OnStroke(const IC::CStroke&) override { Log("Stroke", 0); }
    // Requests and queries travel from host to instrument, so this side has nothing to do with
    // them. The empty bodies are there to make the class complete.
    void OnReqStrokeEnable(const IC::CReqStrokeEnable&) override {}
    void OnQryGetNoteParamMap(const IC::CQryGetNoteParamMap&) override {}
    void OnReqSetNoteParamMap(const IC::CReqSetNoteParamMap&) override {}
    void OnQryGetNoteParam(const IC::CQryGetNoteParam&) override {}
    void OnReqSetNoteParam(const IC::CReqSetNoteParam&) override {}
    void OnQryGetInstrParam(const IC::CQryGetInstrParam&) override {}
    void OnReqSetInstrParam(const IC::CReqSetInstrParam&) override {}
    void OnQryGetInstr(const IC::CQryGetInstr&) override {}
    void OnReqSetInstr(const IC::CReqSetInstr&) override {}

    void Log(const std::string& what, uint8_t result) { m_log.push_back(what + " (" + std::to_string(result) + ")"); }
    std::vector<std::string> m_log;
    IC::NoteValues m_map{};

  private:
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(1024);
};
} // namespace

TEST_F(InstrCtrlVirtualTest, StrokesPlayedWhileReportsAreOnReachTheListener)
{
    CInstrCtrl ic(&link, &listener);
    EXPECT_EQ(ic.GetState(), CInstrCtrl::StateOpen) << "registered on an open port";
    EXPECT_FALSE(Play(1, 60, 1234)) << "reports are off until the host asks";

    ic.StrokePlayedEnable(true);
    // Pump hands the instrument's waiting frames to the host and returns one port code for each,
    // so {0} means exactly one reply, accepted.
    EXPECT_EQ(link.Pump(), std::vector<int>{0});
    EXPECT_EQ(listener.Take(), InstrLines{"Enable 0 Success"});
    EXPECT_TRUE(Play(1, 60, 1234));
    EXPECT_TRUE(Play(0, 61, 5));
    // Kind 9 is outside the known kinds and reaches the listener as 2, and -7 shows that the sign
    // survives the trip over the wire.
    EXPECT_TRUE(Play(9, 62, -7));
    link.Pump();
    EXPECT_EQ(listener.Take(), (InstrLines{"Stroke 1 0 1234 60", "Stroke 0 0 5 61", "Stroke 2 0 -7 62"}));

    ic.StrokePlayedEnable(false);
    link.Pump();
    EXPECT_EQ(listener.Take(), InstrLines{"Enable 0 Success"});
    EXPECT_FALSE(Play(1, 60, 1234));
    // The instrument keeps each frame it could not accept, so an empty list shows that both switch
    // requests were well formed by its own reading of the protocol.
    EXPECT_TRUE(engine.GetBadFrames().empty());
    EXPECT_EQ(clock.GetRunningCount(), 0);
}

TEST_F(InstrCtrlVirtualTest, FailuresReachTheListenerOnceEach)
{
    struct SCase
    {
        const char* name;
        std::function<void()> arm;
        std::vector<int> codes;
        const char* report;
    };
    // Each case sets up one failure, the port codes that Pump should return and the one line the
    // listener should get. A refusal is a sound frame, hence code 0; silence brings no frame at
    // all; a damaged reply fails in the port, and the client hears of it as a port error.
    const SCase cases[] = {
        {"refused",
         [&] { WithHandler([](CInstrCtrlHandler& h) { h.SetStrokeEnableResult(4); }); },
         {0},
         "Enable 4 StrokePlayedEnable failed"},
        {"silent",
         [&] { WithHandler([](CInstrCtrlHandler& h) { h.SetAnswers(false); }); },
         {},
         "Enable 8 Timeout: No reply from synth"},
        {"damaged",
         [&] { engine.SetReplyFault(VirtualInstrument::EReplyFault::CorruptCrc); },
         {Druvo::Port::PortCrcError},
         "Enable 1 Message CRC error"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new client and listener for each case keep one failure from leaking into the next. The
        // listener is declared first, so it outlives the client that points to it.
        CInstrCtrlListener quiet;
        CInstrCtrl ic(&link, &quiet);
        c.arm();
        ic.StrokePlayedEnable(true);
        EXPECT_EQ(link.Pump(), c.codes);
        // This fires the time-out in the silent case. In the other two it proves that the failure
        // already ended the request, since a timer still running would add a second line.
        clock.Advance(20000);
        EXPECT_EQ(quiet.Take(), InstrLines{c.report});
        // The handler lives in the fixture and keeps its settings between cases, so its result and
        // its answering are restored here. The engine's reply fault is not among the things
        // restored, which matters to a case added after the damaged one.
        WithHandler(
            [](CInstrCtrlHandler& h)
            {
                h.SetStrokeEnableResult(0);
                h.SetAnswers(true);
            });
    }
}

TEST_F(InstrCtrlVirtualTest, EveryRequestOfTheFamilyIsAnsweredAsTheInstrumentHoldsIt)
{
    CRequester rq(&link);
    // The values differ for every note and start below zero: note 0 gives -500, note 22 gives -16
    // and note 23 gives 29. A shifted, swapped or unsigned entry would therefore show in the
    // comparison.
    IC::NoteValues ramp{};
    for (size_t note = 0; note < ramp.size(); ++note)
        ramp[note] = static_cast<int32_t>(note * note) - 500;

    rq.Request<IC::CReqSetInstr>([](auto& m) { m.m_name = wxString::FromUTF8("Fl\xC3\xBCgel"); });
    rq.Request<IC::CQryGetInstr>([](auto&) {});
    rq.Request<IC::CReqSetInstrParam>([](auto& m) { m.m_parameter = 3, m.m_value = -42; });
    rq.Request<IC::CQryGetInstrParam>([](auto& m) { m.m_parameter = 3; });
    rq.Request<IC::CReqSetNoteParam>([](auto& m) { m.m_note = 60, m.m_parameter = 5, m.m_value = 77; });
    rq.Request<IC::CQryGetNoteParam>([](auto& m) { m.m_note = 60, m.m_parameter = 5; });
    // The instrument answers a note it does not hold as well, with value 0 and result 1, so a
    // query never goes without a reply here.
    rq.Request<IC::CQryGetNoteParam>([](auto& m) { m.m_note = 200, m.m_parameter = 5; });
    rq.Request<IC::CReqSetNoteParamMap>([&](auto& m) { m.m_parameter = 6, m.m_values = ramp; });
    rq.Request<IC::CQryGetNoteParamMap>([](auto& m) { m.m_parameter = 6; });
    rq.Request<IC::CReqStrokeEnable>([](auto& m) { m.m_isEnabled = true; });
    // All ten requests are sent before any reply is taken in, so the log also checks that the
    // replies keep the order of the requests.
    link.Pump();
    EXPECT_EQ(rq.m_log,
              (std::vector<std::string>{"AckSetInstr (0)", "RpyGetInstr Fl\xC3\xBCgel (0)", "AckSetInstrParam (0)",
                                        "RpyGetInstrParam -42 (0)", "AckSetNoteParam (0)", "RpyGetNoteParam 77 (0)",
                                        "RpyGetNoteParam 0 (1)", "AckSetNoteParamMap (0)", "RpyGetNoteParamMap (0)",
                                        "AckStrokeEnable (0)"}));
    EXPECT_EQ(rq.m_map, ramp);
    WithHandler(
        [&](CInstrCtrlHandler& h)
        {
            EXPECT_EQ(h.GetInstrumentName(), "Fl\xFCgel") << "Windows-1252 on the wire";
            EXPECT_EQ(h.GetNoteParams(6), ramp);
            EXPECT_TRUE(h.AreStrokesEnabled());
        });
    EXPECT_TRUE(engine.GetBadFrames().empty());
}

TEST_F(InstrCtrlVirtualTest, TheInstrumentRecordsFramesItCannotAccept)
{
    // Each frame is wrong in one respect and otherwise consistent. The stroke has its full 19
    // bytes, so its direction alone is at fault, and the name's length field of 66 matches the 66
    // letters that follow it.
    const FrameBytes bad[] = {
        FamilyFrame(10, 1, 16, {1}),                                  // another version
        FamilyFrame(10, 2, 17, {0}),                                  // a reply sent to the instrument
        FamilyFrame(10, 2, 256, FrameBytes(19, 0)),                   // a stroke sent to the instrument
        FamilyFrame(10, 2, 0, Join({Be32(66), FrameBytes(66, 'n')})), // a name longer than 65 bytes
        FamilyFrame(10, 2, 12, FrameBytes(100, 0)),                   // a short map
        FamilyFrame(10, 2, 16, {}),                                   // a switch without its byte
    };
    // The frames go straight into the engine, past the link and the program's messages, which
    // would not write such frames.
    for (const auto& b : bad)
        engine.HandleBulkOut(b.data(), b.size());
    EXPECT_EQ(engine.GetBadFrames().size(), std::size(bad));
    // A rejected frame is recorded but not answered, so the host would learn of it through its own
    // time-out.
    EXPECT_TRUE(link.Pump().empty());
}
