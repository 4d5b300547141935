// The display manager over the virtual instrument's display: what it sends, what it leaves out,
// and what its listener hears, including a reply that never comes.
#include "UIManager/UIManager.h"

#include "common/EngineLink.h"
#include "common/ManualTimerFactory.h"

#include "engine/Engine.h"
#include "engine/protocols/UI.h"

#include <gtest/gtest.h>

#include <wx/string.h>

using Ostrel::UIManager::CUIManager;
using VirtualInstrument::CUIHandler;
using Lines = std::vector<std::string>;

namespace
{
// Records each callback with its result code in order of arrival, so one comparison checks which
// calls came, how often and with what code.
class CListener : public Ostrel::UIManager::ICallback
{
  public:
    void OnInfoFinished(int code) override { m_log.push_back("info " + std::to_string(code)); }
    void OnBeginFinished(int code) override { m_log.push_back("begin " + std::to_string(code)); }
    void OnEndFinished(int code) override { m_log.push_back("end " + std::to_string(code)); }
    // Hands over the log and empties it, so the next check sees only later callbacks. The clear is
    // needed because a moved-from vector has no guaranteed content.
    Lines Take()
    {
        Lines taken = std::move(m_log);
        m_log.clear();
        return taken;
    }
    Lines m_log;
};

struct SEngine : VirtualInstrument::CEngine
{
    SEngine() : CEngine(VirtualInstrument::SIdentity{}) { RegisterProtocol(std::make_unique<CUIHandler>()); }
};

// Members are built in this order and destroyed in reverse, so the manager goes first, while the
// link, engine and listener it was given still exist.
struct UIManagerTest : ::testing::Test
{
    UIManagerTest() { ui.SetCallback(&listener); }
    void WithUI(const std::function<void(CUIHandler&)>& body)
    {
        // The cast is unchecked and relies on protocol 6 being the CUIHandler that SEngine
        // registers.
        engine.WithProtocol(6, [&](VirtualInstrument::IProtocolHandler* h) { body(static_cast<CUIHandler&>(*h)); });
    }
    size_t TextCount()
    {
        size_t count = 0;
        WithUI([&](CUIHandler& h) { count = h.GetTexts().size(); });
        return count;
    }
    size_t ProgressCount()
    {
        size_t count = 0;
        WithUI([&](CUIHandler& h) { count = h.GetProgress().size(); });
        return count;
    }

    CManualTimerFactory clock;
    SEngine engine;
    CEngineLink link{engine};
    CListener listener;
    CUIManager ui{&link};
};
} // namespace

TEST_F(UIManagerTest, TextsWaitForTheDisplaysSizeAndMustFitIt)
{
    // The call returns 0 although the text is not sent, so success here does not mean that it was
    // displayed.
    EXPECT_EQ(ui.Text("Synchronizing..."), 0);
    link.Pump();
    EXPECT_EQ(TextCount(), 0u) << "nothing is sent before the info reply names the display";

    ASSERT_EQ(ui.Info(), 0);
    link.Pump();
    EXPECT_EQ(listener.Take(), Lines{"info 0"});
    EXPECT_EQ(ui.GetTextCapacity(), 16);

    // This text has 16 characters and exactly fills the display; the next has 17 and is dropped,
    // also with a result of 0.
    EXPECT_EQ(ui.Text("Downloading...  "), 0);
    EXPECT_EQ(ui.Text("Downloading...   "), 0);
    link.Pump();
    WithUI(
        [](CUIHandler& h)
        {
            ASSERT_EQ(h.GetTexts().size(), 1u);
            EXPECT_EQ(h.GetTexts()[0].bytes, "Downloading...  ");
        });
}

TEST_F(UIManagerTest, ABatchBracketAndItsProgress)
{
    ASSERT_EQ(ui.Info(), 0);
    link.Pump();
    listener.Take();
    ASSERT_EQ(ui.Begin(), 0);
    // The count rises when the request is made, before the link is pumped and the reply arrives.
    EXPECT_EQ(ui.GetOpenCount(), 1);
    link.Pump();
    EXPECT_EQ(listener.Take(), Lines{"begin 0"});
    WithUI([](CUIHandler& h) { EXPECT_TRUE(h.IsTakenOver()); });

    EXPECT_EQ(ui.Progress(40), 0);
    EXPECT_EQ(ui.Progress(40), 0);
    EXPECT_EQ(ProgressCount(), 1u) << "an unchanged value is not sent again";
    // This forgets the last value, so the same 40 is sent once more.
    ui.ResetProgress();
    EXPECT_EQ(ui.Progress(40), 0);
    EXPECT_EQ(ProgressCount(), 2u);

    ASSERT_EQ(ui.End(), 0);
    link.Pump();
    EXPECT_EQ(listener.Take(), Lines{"end 0"});
    EXPECT_EQ(ui.GetOpenCount(), 0);
    EXPECT_TRUE(engine.GetBadFrames().empty());
    // No timer may be left running once all replies have arrived.
    EXPECT_EQ(clock.GetRunningCount(), 0);
}

TEST_F(UIManagerTest, ShutdownClosesAnOpenBeginWithoutTellingTheListener)
{
    // Without an open Begin there is nothing to close, so no End is sent.
    EXPECT_EQ(ui.Shutdown(), 0);
    WithUI([](CUIHandler& h) { EXPECT_EQ(h.GetEndCount(), 0u); });
    ASSERT_EQ(ui.Begin(), 0);
    link.Pump();
    // Discards "begin 0", so the final check covers Shutdown alone.
    listener.Take();
    EXPECT_EQ(ui.Shutdown(), 0);
    link.Pump();
    WithUI(
        [](CUIHandler& h)
        {
            EXPECT_EQ(h.GetEndCount(), 1u);
            EXPECT_FALSE(h.IsTakenOver());
        });
    EXPECT_TRUE(listener.Take().empty());
}

TEST_F(UIManagerTest, AnUnansweredBeginFailsAfterTheReplyTimer)
{
    WithUI([](CUIHandler& h) { h.SetAnswers(false); });
    ASSERT_EQ(ui.Begin(), 0);
    link.Pump();
    // The timer fires at 20000: nothing is heard one step before, and the listener gets code 1 on
    // the last step.
    clock.Advance(19999);
    EXPECT_TRUE(listener.Take().empty());
    clock.Advance(1);
    EXPECT_EQ(listener.Take(), Lines{"begin 1"});
    // The refused End is not sent, so it does not lower the open count.
    EXPECT_EQ(ui.End(), CUIManager::Refused) << "a failed display client refuses what follows";
    EXPECT_EQ(ui.GetOpenCount(), 1) << "only requests that were sent are counted";
}

TEST_F(UIManagerTest, InfoResultsAboveThreeAreFolded)
{
    // The results are fed in directly, without the link. 7 is reported as 4, while 3 passes
    // unchanged; empty elements leave the capacity at 0.
    ui.OnInfoDone(7, 0, Ostrel::Protocol::UI::Elements{});
    ui.OnInfoDone(3, 0, Ostrel::Protocol::UI::Elements{});
    EXPECT_EQ(listener.Take(), (Lines{"info 4", "info 3"}));
    EXPECT_EQ(ui.GetTextCapacity(), 0);
}
