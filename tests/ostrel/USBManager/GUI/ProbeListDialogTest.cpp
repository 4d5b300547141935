// The instrument list as a user sees and drives it: alone with set lines, and shown by the
// several-instrument port manager over two virtual instruments, where the user's choice connects
// that instrument.
#include "USBManager/GUI/ProbeListDialog.h"

#include "Port/PortUSB.h"
#include "USB/CDeviceFilter.h"
#include "USBManager/DeviceInfo.h"
#include "USBManager/IPortManager.h"
#include "USBManager/PortManagerMulti.h"

#include "common/WaitDeadline.h"
#include "common/WindowShot.h"
#include "ostrel/Port/VirtualInstrumentFixture.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Ostrel::USBManager::CProbeListDialog;
using Ostrel::USBManager::SProbeEntry;

namespace
{
// Runs the event loop until the condition holds or the time is up. The condition is tested after
// the events and before the deadline, so it gets at least one try even with a timeout of 0, and a
// result that arrives in the last round still counts.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const CWaitDeadline deadline(timeoutMs);
    for (;;)
    {
        // The argument makes a nested call return quietly instead of raising an assertion. That
        // matters because the timer handler below clicks, and so pumps events, while an outer pump
        // is still running.
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        if (done())
            return true;
        if (deadline.IsPast())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The condition never holds, so this handles events for the whole time given; the false result is
// expected and dropped.
void Pump(int ms)
{
    PumpUntil([] { return false; }, ms);
}

// Choices and closings go into one log, so a test can see both their order and that one came
// without the other.
class CChoiceRecorder : public Ostrel::USBManager::IProbeDialog
{
  public:
    void OnDeviceChosen(int portIndex) override { m_log.push_back("chosen " + std::to_string(portIndex)); }
    void OnDialogClosed() override { m_log.push_back("closed"); }
    std::vector<std::string> m_log;
};

// Clicks the middle of a window or of a line of the list, as a user would.
class CUser
{
  public:
    void Click(wxWindow* window)
    {
        MoveAndClick(window->ClientToScreen(wxPoint(window->GetClientSize().x / 2, window->GetClientSize().y / 2)));
    }
    void ClickLine(wxListCtrl* list, long item)
    {
        wxRect rect;
        // A failed assertion leaves only this method, not the test that called it. The test would
        // then go on without the click.
        ASSERT_TRUE(list->GetItemRect(item, rect));
        // The item's rectangle is relative to the list, hence the conversion to screen
        // coordinates. The point lies 20 pixels in from the left edge, on the line's text and not
        // in the empty space of a wide column.
        MoveAndClick(list->ClientToScreen(wxPoint(rect.x + 20, rect.y + rect.height / 2)));
    }

  private:
    // Simulated input reaches the window through the event queue. Without the pauses the click
    // could come before the move is handled, and the caller would test a state from before the
    // click.
    void MoveAndClick(const wxPoint& point)
    {
        m_sim.MouseMove(point);
        Pump(30);
        m_sim.MouseClick();
        Pump(100);
    }
    wxUIActionSimulator m_sim;
};

// Matches the beginning only, since a line goes on with the version and perhaps a reason. Gives -1
// when no line fits.
long FindLine(wxListCtrl* list, const wxString& prefix)
{
    for (long item = 0; item < list->GetItemCount(); ++item)
        if (list->GetItemText(item).StartsWith(prefix))
            return item;
    return -1;
}

bool IsSelected(wxListCtrl* list, long item)
{
    return list->GetItemState(item, wxLIST_STATE_SELECTED) != 0;
}
} // namespace

TEST(ProbeListDialogTest, LinesSelectionAndTheUsersChoice)
{
    CChoiceRecorder recorder;
    // Created with new because a wxWidgets window is ended through Destroy, which puts off the
    // deletion of a dialog; the pumping at the end of the test lets it happen.
    auto* dialog = new CProbeListDialog();
    dialog->SetListener(&recorder);
    wxButton* ok = wxDynamicCast(dialog->FindWindow(wxID_OK), wxButton);
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->IsEnabled()) << "nothing to choose at the start";
    EXPECT_EQ(dialog->GetTitle(), "Connect Instrument");
    EXPECT_EQ(dialog->GetName(), "dialog");
    wxListCtrl* list = dialog->GetList();
    EXPECT_EQ(list->GetName(), "listCtrl");
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    ASSERT_TRUE(list->GetColumn(0, column));
    EXPECT_EQ(column.GetText(), "Device");

    dialog->SetEntries({{3, "Vokra One (v3.12)", true, true},
                        {4, "Vokra Two (v3.01 b7)", false, true},
                        {5, "Vokra Old (v2.50) Incompatible:  OS is too old (v3.10 required).", false, false},
                        {6, "Error: Device opened by another application", false, false}});
    dialog->Show();
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
    Pump(200);
    ASSERT_EQ(list->GetItemCount(), 4);
    EXPECT_TRUE(IsSelected(list, 0)) << "the connected instrument is selected";
    EXPECT_EQ(list->GetItemFont(0).GetWeight(), wxFONTWEIGHT_BOLD);
    const wxFont plain = list->GetItemFont(1);
    // A line without a font of its own may return an invalid font, which is as good here as one
    // that is not bold.
    EXPECT_TRUE(!plain.IsOk() || plain.GetWeight() != wxFONTWEIGHT_BOLD);
    EXPECT_EQ(list->GetItemTextColour(2), *wxLIGHT_GREY);
    EXPECT_EQ(list->GetItemTextColour(3), *wxLIGHT_GREY);
    EXPECT_NE(list->GetItemTextColour(1), *wxLIGHT_GREY);
    EXPECT_TRUE(ok->IsEnabled());
    EXPECT_NEAR(list->GetColumnWidth(0), list->GetClientSize().x - 5, 1);

    CUser user;
    // Table of clicks: the line and whether OK may then be pressed.
    const struct
    {
        // The choosable line comes last, so OK is enabled when the picture is taken and when the
        // button is pressed further down.
        long line;
        bool canChoose;
    } clicks[] = {{2, false}, {3, false}, {1, true}};
    for (const auto& click : clicks)
    {
        SCOPED_TRACE(click.line);
        user.ClickLine(list, click.line);
        EXPECT_TRUE(IsSelected(list, click.line));
        EXPECT_EQ(ok->IsEnabled(), click.canChoose);
    }
    EXPECT_TRUE(SaveWindowShot(dialog, "probe_list_dialog.png"));

    // A refresh while the user has a line picked keeps the pick.
    dialog->SetEntries(std::vector<SProbeEntry>(dialog->GetEntries()));
    EXPECT_TRUE(IsSelected(list, 1));
    EXPECT_FALSE(IsSelected(list, 0));

    user.Click(ok);
    EXPECT_EQ(recorder.m_log, std::vector<std::string>{"chosen 4"});
    EXPECT_FALSE(dialog->IsListShown());

    dialog->Show();
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
    Pump(100);
    user.Click(dialog->FindWindow(wxID_CANCEL));
    // The log grew by "closed" alone: Cancel reports no choice, just as OK above reported no
    // closing.
    EXPECT_EQ(recorder.m_log, (std::vector<std::string>{"chosen 4", "closed"}));
    EXPECT_FALSE(dialog->IsListShown());
    dialog->Destroy();
    Pump(50);
}

namespace
{
// Plays the owner's part in a reconnect. The port manager asks for it after a choice, and the new
// probe started here is what leads to "connected". The pointer back to the port manager must be
// set before events are pumped.
class CInstrumentManager : public Ostrel::USBManager::IPortManager
{
  public:
    void OnConnected() override { m_log.push_back("connected"); }
    void OnDisconnected() override { m_log.push_back("disconnected"); }
    void SetStatusText(const wxString&) override {}
    void ShowMessage(const wxString& message, const wxString&) override
    {
        m_log.push_back("message " + message.ToStdString());
    }
    int PrepareReconnect() override
    {
        m_log.push_back("reconnect");
        m_manager->StartProbe();
        return 0;
    }
    int GetFileTransferVersion() override { return 0; }
    void ShowStatusText(const wxString&) override {}

    Ostrel::USBManager::CPortManagerMulti* m_manager = nullptr;
    std::vector<std::string> m_log;
};

VirtualInstrument::SIdentity Instrument(const std::string& product, const std::string& serial, uint16_t productId = 7)
{
    VirtualInstrument::SIdentity identity = CVirtualInstruments::Supported();
    identity.product = product;
    identity.serial = serial;
    identity.productId = productId;
    return identity;
}
} // namespace

TEST(ProbeListDialogTest, TheChoiceAmongSeveralInstrumentsConnectsThatOne)
{
    CVirtualInstruments instruments;
    // The codes 7 are in the device filter below and 99 is not, so the third instrument is listed
    // as incompatible.
    for (const auto& [name, product, serial, code] :
         {std::tuple{"a", "Vokra One", "S1", 7}, {"b", "Vokra Two", "S2", 7}, {"c", "Vokra Other", "S3", 99}})
        CVirtualInstruments::Plug(instruments.Add(name, Instrument(product, serial, static_cast<uint16_t>(code))));

    CInstrumentManager listener;
    CProbeListDialog* dialog = nullptr;
    auto manager = std::make_unique<Ostrel::USBManager::CPortManagerMulti>(
        &listener, Ostrel::USB::CDeviceFilter(0, {5, 7, 11, 35, 39, 33, 34, 40}), -1.0f, -1.0f,
        [&dialog]
        {
            auto made = std::make_unique<CProbeListDialog>();
            dialog = made.get();
            return made;
        });
    listener.m_manager = manager.get();
    ASSERT_NE(dialog, nullptr);

    // The list is modal: the user acts from inside its loop once all three instruments are listed.
    bool sawList = false;
    std::vector<wxString> lines;
    CUser user;
    wxTimer driver;
    driver.Bind(wxEVT_TIMER,
                [&](wxTimerEvent&)
                {
                    // The timer starts before the list opens, so early ticks return without doing
                    // anything. The flag and the stopped timer keep the clicks, which pump events
                    // themselves, from starting this handler's work a second time.
                    if (!dialog->IsModal() || !dialog->IsShownOnScreen() || dialog->GetList()->GetItemCount() < 3 ||
                        sawList)
                        return;
                    sawList = true;
                    driver.Stop();
                    for (long item = 0; item < dialog->GetList()->GetItemCount(); ++item)
                        lines.push_back(dialog->GetList()->GetItemText(item));
                    EXPECT_TRUE(SaveWindowShot(dialog, "probe_list_three_instruments.png"));
                    // The line is looked up by name because the order in which the instruments are
                    // listed is not relied on.
                    user.ClickLine(dialog->GetList(), FindLine(dialog->GetList(), "Vokra Two"));
                    user.Click(dialog->FindWindow(wxID_OK));
                });
    driver.Start(50);

    // Two entries are awaited, the reconnect and the connection that follows it. The limit is
    // longer than the usual one because probing, the clicks and the second probe all fall within
    // it.
    ASSERT_TRUE(PumpUntil([&] { return listener.m_log.size() >= 2; }, 10000));
    EXPECT_TRUE(sawList);
    // Sorting makes the comparison independent of the listing order: "Vokra One" comes before
    // "Vokra Other" because n precedes t, and "Vokra Two" is last.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (std::vector<wxString>{"Vokra One (v3.12)", "Vokra Other (v3.12) Incompatible:  Product does not match.",
                                     "Vokra Two (v3.12)"}));
    EXPECT_EQ(listener.m_log, (std::vector<std::string>{"reconnect", "connected"}));
    EXPECT_EQ(manager->GetDeviceInfo().GetProductText(), "Vokra Two");
    EXPECT_EQ(manager->GetDeviceInfo().GetSerialText(), "S2");
    EXPECT_TRUE(manager->GetPort()->IsOpen());
    EXPECT_FALSE(dialog->IsShown());
    // The manager goes while its listener and the virtual instruments still exist. Pumping
    // afterwards handles events that its end left in the queue.
    manager.reset();
    Pump(50);
}
