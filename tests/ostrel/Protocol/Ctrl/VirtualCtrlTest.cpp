// The control client against the virtual instrument's control protocol, in-process: what one side
// writes the other reads, so a misreading on either side fails here.
#include "Protocol/Ctrl/CtrlProtocol.h"

#include "common/DruvoTestPort.h"
#include "common/FamilyFrame.h"
#include "common/ManualTimerFactory.h"

#include "engine/Engine.h"
#include "engine/protocols/Ctrl.h"
#include "platform/VirtualInstrumentWire.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

using Ostrel::Protocol::Ctrl::CCtrlProtocol;
using VirtualInstrument::CCtrlHandler;
using VirtualInstrument::CEngine;
using Bytes = std::vector<uint8_t>;

namespace
{
// Carries frames between the port and the engine as the USB link would, one frame per transfer.
class CLink : public CDruvoTestPort, public VirtualInstrument::ITransport
{
  public:
    // Queues only bulk-in bodies for the host. Other kinds are dropped, but the engine is still
    // told that they were sent.
    bool SendDatagram(uint8_t kind, const std::vector<uint8_t>& body) override
    {
        if (kind == Velloria::VirtualWire::KindBulkIn)
            m_toHost.push_back(body);
        return true;
    }
    void Drop() override { m_isDropped = true; }

    // The base port records the frame first, then the recorded bytes go to the engine within the
    // same call. An answer the engine gives at once is therefore queued before the client's
    // request returns. With a negative sequence nothing is passed on, as m_sent may then hold no
    // new frame.
    int SendAsync(Druvo::Port::CProtocolBase* cookie, Druvo::Port::CBitStream& stream) override
    {
        const int sequence = CDruvoTestPort::SendAsync(cookie, stream);
        if (sequence >= 0)
            m_engine->HandleBulkOut(m_sent.back().bytes.data(), m_sent.back().bytes.size());
        return sequence;
    }

    // Delivers every transfer the instrument sent; returns their port codes.
    std::vector<int> Pump()
    {
        std::vector<int> codes;
        while (!m_toHost.empty())
        {
            // The transfer leaves the queue only after Deliver has returned, so its bytes stay in
            // place while they are read. If handling it makes the instrument answer again, the
            // same loop delivers that answer too.
            codes.push_back(Deliver(m_toHost.front()));
            m_toHost.pop_front();
        }
        return codes;
    }

    // Not owned. It must be set before the first send, as SendAsync uses it without a check.
    CEngine* m_engine = nullptr;
    std::deque<Bytes> m_toHost;
    bool m_isDropped = false;
};

// Keeps the results in order of arrival: 0 for a table that was taken, 1 for a time-out.
struct CListener : Ostrel::Protocol::Ctrl::ICtrlProtocol
{
    void OnProtocolReply(int result) override { m_results.push_back(result); }
    std::vector<int> m_results;
};

struct VirtualCtrlTest : ::testing::Test
{
    VirtualCtrlTest() : engine(VirtualInstrument::SIdentity{})
    {
        engine.RegisterProtocol(std::make_unique<CCtrlHandler>());
        // The link must know the engine before a client sends anything through it.
        link.m_engine = &engine;
        engine.AttachSession(&link);
    }
    // The link is declared after the engine and so destroyed before it. Detaching here keeps the
    // engine from staying attached to a link that is gone.
    ~VirtualCtrlTest() override { engine.DetachSession(); }

    void WithCtrl(const std::function<void(CCtrlHandler&)>& body)
    {
        // The static cast holds only because number 7 is the control handler registered in the
        // constructor.
        engine.WithProtocol(7, [&](VirtualInstrument::IProtocolHandler* h) { body(*static_cast<CCtrlHandler*>(h)); });
    }

    // Declared first, so it is in place before a client starts a timer and outlives the other
    // members.
    CManualTimerFactory clock;
    CEngine engine;
    CLink link;
    CListener listener;
};
} // namespace

TEST_F(VirtualCtrlTest, TheTableTheInstrumentReportsIsTheTableTheClientStores)
{
    // Pairs of protocol id and version: {12, 7} is read back below as version 7 of protocol 12.
    WithCtrl([](CCtrlHandler& h) { h.SetProtocolTable({{12, 7}, {6, 1}, {14, 3}, {9, 200}}); });
    CCtrlProtocol ctrl(&link, &listener);
    ASSERT_EQ(ctrl.QryProtocol(), 0);
    EXPECT_EQ(link.Pump(), std::vector<int>{0});
    EXPECT_EQ(listener.m_results, std::vector<int>{0});
    // Goes through ids 0 to 14, so the eleven that were not listed are checked as well as the four
    // that were.
    for (int id = 0; id < 15; ++id)
    {
        SCOPED_TRACE(id);
        const bool isListed = id == 12 || id == 6 || id == 14 || id == 9;
        EXPECT_EQ(ctrl.IsProtocolSupported(id), isListed);
    }
    EXPECT_EQ(ctrl.GetProtocolVersion(12), 7);
    EXPECT_EQ(ctrl.GetProtocolVersion(9), 200);
    EXPECT_TRUE(engine.GetBadFrames().empty());
    WithCtrl([](CCtrlHandler& h) { EXPECT_EQ(h.GetProtocolQueryCount(), 1u); });
}

TEST_F(VirtualCtrlTest, ASilentInstrumentEndsInTheTimeOut)
{
    WithCtrl([](CCtrlHandler& h) { h.SetAnswersProtocolQuery(false); });
    CCtrlProtocol ctrl(&link, &listener);
    ctrl.QryProtocol();
    EXPECT_TRUE(link.Pump().empty());
    // The query went out at time 0, so this is exactly its deadline.
    clock.Advance(20000);
    EXPECT_EQ(listener.m_results, std::vector<int>{1});
    EXPECT_FALSE(ctrl.IsProtocolSupported(7));
}

TEST_F(VirtualCtrlTest, ADelayedReplyArrivingLateIsStillTaken)
{
    WithCtrl([](CCtrlHandler& h) { h.SetHoldsReplies(true); });
    CCtrlProtocol ctrl(&link, &listener);
    ctrl.QryProtocol();
    // The time-out at 20000 reports 1. The reply released at 25000 is still stored and reports 0,
    // which gives the log {1, 0}.
    clock.Advance(25000);
    WithCtrl([](CCtrlHandler& h) { EXPECT_TRUE(h.ReleaseHeldReplies()); });
    link.Pump();
    EXPECT_EQ(listener.m_results, (std::vector<int>{1, 0}));
    EXPECT_TRUE(ctrl.IsProtocolSupported(12));
}

TEST_F(VirtualCtrlTest, DamagedRepliesAreBadFramesAndNeverReachTheClient)
{
    struct SCase
    {
        const char* name;
        VirtualInstrument::EReplyFault fault;
        // One port code for each transfer that reaches the host: a split reply arrives as two, a
        // dropped one as none.
        std::vector<int> codes;
    };
    const SCase cases[] = {
        {"corrupt CRC", VirtualInstrument::EReplyFault::CorruptCrc, {Druvo::Port::PortCrcError}},
        {"split in two",
         VirtualInstrument::EReplyFault::Split,
         {Druvo::Port::PortBufferSizeError, Druvo::Port::PortBufferSizeError}},
        {"dropped", VirtualInstrument::EReplyFault::Drop, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new listener and client for each fault keep one case's result out of the next.
        CListener quiet;
        CCtrlProtocol ctrl(&link, &quiet);
        engine.SetReplyFault(c.fault);
        ctrl.QryProtocol();
        EXPECT_EQ(link.Pump(), c.codes);
        EXPECT_FALSE(ctrl.IsReplyAvailable());
        // A damaged reply must not stop the reply timer, so each case still ends in result 1.
        clock.Advance(20000);
        EXPECT_EQ(quiet.m_results, std::vector<int>{1});
    }
}

TEST_F(VirtualCtrlTest, TwoMergedRepliesInOneTransferAreOneBadFrame)
{
    CCtrlProtocol ctrl(&link, &listener);
    engine.SetReplyFault(VirtualInstrument::EReplyFault::Merge);
    ctrl.QryProtocol();
    EXPECT_TRUE(link.Pump().empty()) << "held for the next reply";
    // This second frame releases the held one. Both arrive in a single transfer, which gives one
    // port code and no result for the listener.
    engine.Send(7, 0, 3, {1, 12, 10});
    EXPECT_EQ(link.Pump(), std::vector<int>{Druvo::Port::PortBufferSizeError});
    EXPECT_TRUE(listener.m_results.empty());
}

TEST_F(VirtualCtrlTest, TheCloseQueryIsAWellFormedVersionQuery)
{
    // The 18 bytes the USB layer writes to end a pending read when a port closes.
    const Bytes closeQuery{0, 0, 0, 0x12, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0x47, 0xD3};
    // The bytes read as four big-endian numbers and a CRC: length 18, protocol 7, version 0, code
    // 0, then 47 D3.
    engine.HandleBulkOut(closeQuery.data(), closeQuery.size());
    EXPECT_TRUE(engine.GetBadFrames().empty());
    ASSERT_EQ(link.m_toHost.size(), 1u) << "answered, so the pending read completes";
    // Byte 11 is the lowest byte of the version and byte 15 that of the code, so this is version
    // 0, code 1.
    EXPECT_EQ(link.m_toHost.front()[11], 0);
    EXPECT_EQ(link.m_toHost.front()[15], 1) << "a version record";
    EXPECT_EQ(link.m_toHost.front().size(), 18u + 14);
    WithCtrl([](CCtrlHandler& h) { EXPECT_EQ(h.GetVersionQueryCount(), 1u); });
}

TEST_F(VirtualCtrlTest, TheInstrumentRecordsControlFramesItCannotAccept)
{
    auto frame = [](uint32_t version, uint32_t code, const Bytes& payload)
    { return FamilyFrame(7, version, code, payload); };
    const Bytes bad[] = {
        frame(1, 2, {}),     // another version
        frame(0, 2, {0}),    // a protocol query with a payload
        frame(0, 3, {0}),    // a reply sent to the instrument
        frame(0, 8, {1, 2}), // a serial number cut short
        frame(0, 42, {}),    // an unknown code
    };
    // Five frames must leave five records and draw no answer at all.
    for (const auto& b : bad)
        engine.HandleBulkOut(b.data(), b.size());
    EXPECT_EQ(engine.GetBadFrames().size(), std::size(bad));
    EXPECT_TRUE(link.m_toHost.empty());

    Bytes broken = frame(0, 2, {});
    // Without a payload the frame has 18 bytes, so index 17 is the last byte of the CRC. The query
    // is otherwise well formed, which leaves the CRC as the only cause.
    broken[17] ^= 1;
    engine.HandleBulkOut(broken.data(), broken.size());
    EXPECT_EQ(engine.GetBadFrames().size(), std::size(bad) + 1) << "the engine checks the CRC";
}
