// The progress strip of the running main window: gauge, cancel, yield and the pointer lock.
#include "Views/GlobalProgress.h"
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "App/Quorvex.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/gauge.h>

#include <cstdio>

namespace
{
// Starts the application anew for each test and sends the panel synthetic events, so its handlers
// run without the real mouse being moved.
class GlobalProgressTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The settings file goes before the start, so nothing saved by an earlier run can affect a
        // test. If there is no such file, remove fails and the result is ignored.
        std::remove(ConfigFilePath().ToStdString().c_str());
        ASSERT_TRUE(StartApp());
        m_progress = Frame()->GetProgress();
        ASSERT_NE(nullptr, m_progress);
        m_gauge = XRCCTRL(*m_progress, "ID_GAUGE_GLOBAL", wxGauge);
        m_cancel = XRCCTRL(*m_progress, "ID_BUTTON_GLOBALPROGRESS_CANCEL", wxButton);
        ASSERT_NE(nullptr, m_gauge);
        ASSERT_NE(nullptr, m_cancel);
    }
    void TearDown() override { QuitApp(); }

    // Hands the press straight to the panel's handler, in panel coordinates. The button itself
    // receives nothing, so a cancel that follows comes from the panel comparing the point with the
    // button's place.
    void Click(const wxPoint& pos)
    {
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.SetPosition(pos);
        event.SetEventObject(m_progress);
        m_progress->GetEventHandler()->ProcessEvent(event);
    }
    wxPoint CancelCentre() const
    {
        return m_cancel->GetPosition() + wxPoint(m_cancel->GetSize().x / 2, m_cancel->GetSize().y / 2);
    }

    CGlobalProgress* m_progress = nullptr;
    wxGauge* m_gauge = nullptr;
    wxButton* m_cancel = nullptr;
};
} // namespace

TEST_F(GlobalProgressTest, UpdateTruncatesThePercent)
{
    // The cases tell truncation from rounding: rounded, 99.9 would already show 100.
    const struct
    {
        double percent;
        int shown;
    } cases[] = {{99.9, 99}, {100.0, 100}, {0.4, 0}, {50.5, 50}};
    for (const auto& c : cases)
    {
        // Update gets a modifiable copy, because the table is const and its value is still needed
        // for the failure message.
        double percent = c.percent;
        EXPECT_FALSE(m_progress->Update(percent));
        EXPECT_EQ(c.shown, m_gauge->GetValue()) << c.percent;
    }
}

TEST_F(GlobalProgressTest, CancelStaysUntilTheNextEnableCancel)
{
    m_progress->EnableCancel(true);
    EXPECT_TRUE(m_cancel->IsEnabled());
    EXPECT_FALSE(m_progress->SetPercent(10));
    wxCommandEvent click(wxEVT_BUTTON, m_cancel->GetId());
    click.SetEventObject(m_cancel);
    m_cancel->GetEventHandler()->ProcessEvent(click);
    EXPECT_FALSE(m_cancel->IsEnabled());
    // The return value reports the cancel. It stays true over further calls, through SetPercent
    // and Update alike, until EnableCancel(true) clears it.
    EXPECT_TRUE(m_progress->SetPercent(20));
    double percent = 30;
    EXPECT_TRUE(m_progress->Update(percent));
    m_progress->EnableCancel(true);
    EXPECT_FALSE(m_progress->SetPercent(40));
    m_progress->EnableCancel(false);
}

TEST_F(GlobalProgressTest, WhileBusyOnlyAClickOnTheEnabledCancelButtonCancels)
{
    wxGetApp().EnableUI(false);
    EXPECT_TRUE(m_progress->HasCapture());

    // Disabled button: nothing.
    m_progress->EnableCancel(false);
    Click(CancelCentre());
    EXPECT_FALSE(m_progress->IsCancelled());

    m_progress->EnableCancel(true);
    // Elsewhere: nothing.
    Click(m_cancel->GetPosition() + wxPoint(m_cancel->GetSize().x + 30, 0));
    EXPECT_FALSE(m_progress->IsCancelled());
    // On the button's border.
    Click(m_cancel->GetPosition() + wxPoint(m_cancel->GetSize().x, m_cancel->GetSize().y));
    // Position plus size is one pixel past the button: at (100, 5) and 80 by 24 the click lands on
    // (180, 29). The hit test must therefore count its far edges as inside.
    EXPECT_TRUE(m_progress->IsCancelled());
    EXPECT_FALSE(m_cancel->IsEnabled());

    // Losing the capture to another window is accepted; the panel stays busy.
    m_progress->ReleaseMouse();
    wxMouseCaptureLostEvent lost(m_progress->GetId());
    m_progress->GetEventHandler()->ProcessEvent(lost);
    EXPECT_TRUE(m_progress->IsBusy());

    // The capture is already gone here, so leaving the busy state must also work with nothing to
    // release.
    wxGetApp().EnableUI(true);
    EXPECT_FALSE(m_progress->IsBusy());
    EXPECT_FALSE(m_progress->HasCapture());
}

TEST_F(GlobalProgressTest, PendingEventsRunOnlyWithYieldOn)
{
    int ran = 0;
    m_progress->SetYield(false);
    m_progress->CallAfter([&] { ++ran; });
    m_progress->SetPercent(1);
    EXPECT_EQ(0, ran);
    m_progress->SetYield(true);
    m_progress->SetPercent(2);
    EXPECT_EQ(1, ran);
    // A percent update inside the yield does not yield again.
    int nested = 0;
    // The outer call runs inside the yield of SetPercent(4). It queues the inner one, and
    // SetPercent(3) must leave that waiting, or handlers would nest ever deeper.
    m_progress->CallAfter(
        [&]
        {
            m_progress->CallAfter([&] { ++nested; });
            m_progress->SetPercent(3);
            EXPECT_EQ(0, nested);
        });
    m_progress->SetPercent(4);
    m_progress->SetYield(false);
    // The queued calls hold references to locals of this test, so they have to run before it
    // returns.
    Pump(50);
    EXPECT_EQ(1, nested);
}

TEST_F(GlobalProgressTest, StatusAndConnectionTexts)
{
    m_progress->SetText("Reading...");
    EXPECT_EQ("Reading...", StatusText());
    m_progress->SetConnectionText("Connected: model");
    EXPECT_EQ("Connected: model", XRCCTRL(*m_progress, "wxID_STATIC_CONNECTED", wxWindow)->GetLabel());
    EXPECT_EQ("Reading...", StatusText());
}
