// The display client against the virtual instrument's own display protocol, in-process: what one
// side writes the other reads, so a misreading on either side fails here.
#include "Protocol/UI/UIProtocol.h"

#include "UIListener.h"

#include "common/EngineLink.h"
#include "common/FamilyFrame.h"
#include "common/ManualTimerFactory.h"

#include "engine/Engine.h"
#include "engine/protocols/UI.h"

#include <gtest/gtest.h>

#include <wx/string.h>

using Ostrel::Protocol::UI::CUIProtocol;
using VirtualInstrument::CUIHandler;
using Lines = std::vector<std::string>;

namespace
{
// The engine with its display protocol, ready before the link opens the session.
struct SEngine : VirtualInstrument::CEngine
{
    // Registering in the constructor makes the handler available before CEngineLink, a later
    // member of the fixture, is built on the engine.
    SEngine() : CEngine(VirtualInstrument::SIdentity{}) { RegisterProtocol(std::make_unique<CUIHandler>()); }
};

// The order of the members matters: link refers to engine, and ui points to link and listener.
// They are destroyed in reverse, so ui goes before everything it uses.
struct UIVirtualTest : ::testing::Test
{

    void WithUI(const std::function<void(CUIHandler&)>& body)
    {
        // The cast relies on SEngine having registered a CUIHandler, which the engine finds under
        // protocol number 6.
        engine.WithProtocol(6, [&](VirtualInstrument::IProtocolHandler* h) { body(static_cast<CUIHandler&>(*h)); });
    }

    CManualTimerFactory clock;
    SEngine engine;
    CEngineLink link{engine};
    CUIListener listener;
    CUIProtocol ui{&link, &listener};
};
} // namespace

TEST_F(UIVirtualTest, ABatchOnTheDisplayFromInfoToEnd)
{
    ASSERT_EQ(ui.QryInfo(), 0);
    // Pump gives one entry for each reply frame it brought to the client: 0 for an intact one, or
    // the port's error code.
    EXPECT_EQ(link.Pump(), std::vector<int>{0});
    EXPECT_EQ(listener.Take(), Lines{"Info 0 1 1/2/16"});

    ASSERT_EQ(ui.ReqBegin(), 0);
    link.Pump();
    EXPECT_EQ(listener.Take(), Lines{"Begin ok"});
    WithUI([](CUIHandler& h) { EXPECT_TRUE(h.IsTakenOver()); });

    // The accented letter takes two bytes in UTF-8 and the currency sign three, but each must
    // reach the instrument as a single byte, E9 and 80.
    EXPECT_EQ(ui.SendText(wxString::FromUTF8("Caf\xC3\xA9 \xE2\x82\xAC 2 and a line longer than the display")), 0);
    EXPECT_EQ(ui.SendProgress(55), 0);
    EXPECT_TRUE(link.Pump().empty()) << "texts and progress are not answered";

    ASSERT_EQ(ui.ReqEnd(), 0);
    link.Pump();
    EXPECT_EQ(listener.Take(), Lines{"End ok"});
    EXPECT_EQ(ui.GetState(), CUIProtocol::StateIdle);

    WithUI(
        [](CUIHandler& h)
        {
            EXPECT_FALSE(h.IsTakenOver());
            ASSERT_EQ(h.GetTexts().size(), 1u);
            EXPECT_EQ(h.GetTexts()[0].element, 0);
            // The limit of 33 applies after the conversion to single bytes. Cutting the UTF-8 form
            // at 33 bytes would lose three more characters, since these two signs take three extra
            // bytes there.
            EXPECT_EQ(h.GetTexts()[0].bytes,
                      std::string("Caf\xE9 \x80 2 and a line longer than the display").substr(0, 33));
            ASSERT_EQ(h.GetProgress().size(), 1u);
            // The flag follows from mode 2 of the one element the instrument listed, 1/2/16.
            EXPECT_EQ(h.GetProgress()[0].flag, 1);
            EXPECT_EQ(h.GetProgress()[0].value, 55);
            EXPECT_EQ(h.GetBeginCount(), 1u);
            EXPECT_EQ(h.GetEndCount(), 1u);
        });
    // The instrument took every frame of the batch as well-formed, and no request is left waiting
    // for its reply.
    EXPECT_TRUE(engine.GetBadFrames().empty());
    EXPECT_EQ(clock.GetRunningCount(), 0);
}

TEST_F(UIVirtualTest, TheElementsTheInstrumentListsAreTheElementsTheClientKeeps)
{
    std::vector<CUIHandler::SElement> twelve;
    // Kind, mode and capacity all differ between neighbours, so a shifted or swapped byte would
    // show. Element 7, the last one kept, is 7, 7 % 3 = 1 and 8 + 7 = 15.
    for (uint8_t i = 0; i < 12; ++i)
        twelve.push_back({i, static_cast<uint8_t>(i % 3), static_cast<uint8_t>(8 + i)});
    WithUI([&](CUIHandler& h) { h.SetElements(twelve); });
    ui.QryInfo();
    EXPECT_EQ(link.Pump(), std::vector<int>{0});
    EXPECT_EQ(listener.Take(), Lines{"Info 0 8 0/0/8 1/1/9 2/2/10 3/0/11 4/1/12 5/2/13 6/0/14 7/1/15"});
    EXPECT_EQ(0, ui.SendProgress(3));
    WithUI([](CUIHandler& h) { EXPECT_EQ(h.GetProgress().at(0).flag, 0) << "element 0's mode is 0"; });
}

TEST_F(UIVirtualTest, TheInstrumentsRefusalsReachTheListener)
{
    WithUI(
        [](CUIHandler& h)
        {
            h.SetBeginResult(5);
            h.SetEndResult(6);
            h.SetInfoResult(7);
        });
    // The begin has to be tried before the end: its refusal leaves the client idle, while a
    // refused end fails it and would block any further request.
    ui.ReqBegin();
    link.Pump();
    EXPECT_EQ(listener.Take(), Lines{"Begin failed"});
    EXPECT_EQ(ui.GetState(), CUIProtocol::StateIdle);
    WithUI([](CUIHandler& h) { EXPECT_FALSE(h.IsTakenOver()); });

    ui.ReqEnd();
    link.Pump();
    EXPECT_EQ(listener.Take(), Lines{"End failed"});
    EXPECT_EQ(ui.GetState(), CUIProtocol::StateFailed);
    EXPECT_EQ(ui.QryInfo(), 2);
}

TEST_F(UIVirtualTest, ASilentInstrumentEndsInAFailedRequest)
{
    // The instrument sends no reply, so Pump has nothing to bring and only the reply timer can end
    // the request.
    WithUI([](CUIHandler& h) { h.SetAnswers(false); });
    ui.ReqBegin();
    EXPECT_TRUE(link.Pump().empty());
    clock.Advance(20000);
    EXPECT_EQ(listener.Take(), Lines{"Begin failed"});
    EXPECT_EQ(ui.GetState(), CUIProtocol::StateFailed);
}

TEST_F(UIVirtualTest, ADamagedReplyFailsTheAwaitedRequestOnce)
{
    // This query completes normally and its report is thrown away. The fault is set only
    // afterwards, so that it hits the begin reply and not the info reply.
    ui.QryInfo();
    link.Pump();
    listener.Take();
    engine.SetReplyFault(VirtualInstrument::EReplyFault::CorruptCrc);
    ui.ReqBegin();
    EXPECT_EQ(link.Pump(), std::vector<int>{Druvo::Port::PortCrcError});
    EXPECT_EQ(listener.Take(), Lines{"Begin failed"});
    EXPECT_EQ(ui.GetState(), CUIProtocol::StateFailed);
    // The damaged frame has already ended the request, so the time limit passing must not report
    // it again.
    clock.Advance(20000);
    EXPECT_TRUE(listener.m_log.empty());
}

TEST_F(UIVirtualTest, AnUnaskedAcknowledgementIsIgnored)
{
    WithUI([](CUIHandler& h) { EXPECT_TRUE(h.SendUnasked(CUIHandler::CodeAckEnd, 0)); });
    WithUI([](CUIHandler& h) { EXPECT_TRUE(h.SendUnasked(CUIHandler::CodeRpyInfo, 0)); });
    // Both frames arrive intact, hence the two zeros; the client drops them because it awaits no
    // reply.
    EXPECT_EQ(link.Pump(), (std::vector<int>{0, 0}));
    EXPECT_TRUE(listener.m_log.empty());
    EXPECT_EQ(ui.GetState(), CUIProtocol::StateIdle);
    EXPECT_EQ(ui.SendText("x"), 3) << "no element learnt from an unasked reply";
}

TEST_F(UIVirtualTest, TheInstrumentRecordsDisplayFramesItCannotAccept)
{
    // After the family number 6 come the version, the code and the payload. The instrument lists a
    // single element by default, so progress for element 1 is already out of range.
    const FrameBytes bad[] = {
        FamilyFrame(6, 0, 0, {}),                                               // another version
        FamilyFrame(6, 1, 0, {0}),                                              // a begin with a payload
        FamilyFrame(6, 1, 1, Be32(0)),                                          // a reply sent to the instrument
        FamilyFrame(6, 1, 6, Join({{0, 0, 0}, Be32(34), FrameBytes(34, 'x')})), // a text over 33 bytes
        FamilyFrame(6, 1, 6, Join({{0, 1, 0}, Be32(1), {'x'}})),                // a text whose padding is not zero
        FamilyFrame(6, 1, 6, Join({{0, 0, 0}, Be32(5), {'x'}})),                // a text shorter than its length
        FamilyFrame(6, 1, 7, {1, 0, 0, 9}),                                     // progress for an element not offered
        FamilyFrame(6, 1, 7, {0, 0, 0}),                                        // progress cut short
        FamilyFrame(6, 1, 9, {}),                                               // an unknown code
    };
    for (const auto& b : bad)
        engine.HandleBulkOut(b.data(), b.size());
    EXPECT_EQ(engine.GetBadFrames().size(), std::size(bad));
    // A rejected frame is only recorded: it gets no reply and leaves no text or progress behind.
    EXPECT_TRUE(link.Pump().empty());
    WithUI([](CUIHandler& h) { EXPECT_TRUE(h.GetTexts().empty() && h.GetProgress().empty()); });
}
