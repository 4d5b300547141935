// The librarian's windows on a command interface that records what it is asked: the message and
// rename dialogs, the bitmaps, the gauges' drawing, the partition panel's façade and texts, and the
// list's keys.
#include "FileManager/CommandCodes.h"
#include "FileManager/CommandResult.h"
#include "LibrarianCtrl/DlgMsg.h"
#include "LibrarianCtrl/DlgRename.h"
#include "LibrarianCtrl/LibrarianArt.h"
#include "LibrarianCtrl/LibrarianCtrl.h"
#include "PartitionCtrl/PartitionCtrl.h"
#include "PartitionCtrl/UsageGauge.h"
#include "USBManager/IProgress.h"

#include "FakeCommand.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace Ostrel::LibrarianCtrl;
using Ostrel::CDlgMsg;
using Ostrel::PartitionCtrl::CPartitionCtrl;

namespace
{
// Runs the event loop for about `ms` milliseconds, so that shown windows get drawn and timers,
// simulated keys and CallAfter calls arrive. Yield(true) stays quiet when a yield is already under
// way, and the short sleep gives the window system time to send the next events.
void Pump(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
    {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Shows the dialog modally and presses one of its buttons (or closes it) from inside the modal loop.
int PressInModal(wxDialog& dialog, const std::function<void()>& press)
{
    // The call is queued before ShowModal starts and runs inside its loop; ShowModal would
    // otherwise block with nothing to end it.
    dialog.CallAfter([press] { press(); });
    return dialog.ShowModal();
}

// Sends the button event directly and synchronously, without a mouse; the event object is set
// because handlers may ask which button the event came from.
void Click(wxButton* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// Keeps texts, errors and cancel states in the order they arrive, so tests can look at the latest
// with back() or count them. Changed files and Update calls are not recorded.
class CStatus : public Ostrel::USBManager::IProgress
{
  public:
    void SetText(const wxString& text) override { m_texts.push_back(text); }
    void ShowError(const wxString& message, const wxString& title) override
    {
        m_errors.push_back(title + ": " + message);
    }
    void EnableCancel(bool enabled) override { m_cancel.push_back(enabled); }
    void OnFilesChanged(const Ostrel::FileManager::CFileLocations&) override {}
    bool Update(Ostrel::USBManager::SProgress&) override { return false; }
    std::vector<wxString> m_texts;
    std::vector<wxString> m_errors;
    std::vector<bool> m_cancel;
};

// While it lives, it answers the modal dialogs that are about to open: an id other than wxID_NONE
// makes ShowModal return that id at once without showing the dialog. Registration lasts from
// constructor to destructor, so a test limits its reach with a block.
class CAnswer : public wxModalDialogHook
{
  public:
    explicit CAnswer(int id) : m_id(id) { Register(); }
    ~CAnswer() override { Unregister(); }
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            m_messages.push_back(box->GetMessage());
        return m_id;
    }
    void Exit(wxDialog*) override {}
    int m_id;
    std::vector<wxString> m_messages;
};
} // namespace

// An empty label leaves the dialog's own text in place, and `buttons` lists the labels expected in
// index order, joined by commas.
struct SMsgCase
{
    const char* name;
    long style;
    const char* yesLabel;
    const char* noLabel;
    int press; // button index, or -1 to close the window
    int result;
    const char* buttons;
};

class DlgMsgTest : public ::testing::TestWithParam<SMsgCase>
{
};

TEST_P(DlgMsgTest, ButtonsLabelsAndResults)
{
    const SMsgCase& c = GetParam();
    CDlgMsg dialog(nullptr, "The sound \"Old\" is currently unused.", "Replace", c.style);
    if (*c.yesLabel)
        dialog.SetButtonLabel(CDlgMsg::ButtonYes, c.yesLabel);
    if (*c.noLabel)
        dialog.SetButtonLabel(CDlgMsg::ButtonNo, c.noLabel);
    // Where the style has no OK button this call must change nothing, as the rows with Yes and No
    // show by not containing "Never".
    dialog.SetButtonLabel(CDlgMsg::ButtonOK, "Never"); // only where an OK button exists
    std::string buttons;
    // GetButton answers null for a button the style lacks, so absent ones are skipped.
    for (int i = 0; i < 4; ++i)
        if (wxButton* button = dialog.GetButton(i))
            buttons += (buttons.empty() ? "" : ",") + button->GetLabel().ToStdString();
    EXPECT_EQ(buttons, c.buttons);
    const int result = PressInModal(dialog,
                                    [&]
                                    {
                                        if (c.press >= 0)
                                            Click(dialog.GetButton(c.press));
                                        else
                                            dialog.Close();
                                    });
    EXPECT_EQ(result, c.result);
}

// Closing the window gives the most cautious answer the style has: wxID_CANCEL with a Cancel
// button, wxID_NO with only Yes and No, and wxID_OK when OK is the sole button.
INSTANTIATE_TEST_SUITE_P(Styles, DlgMsgTest,
                         ::testing::Values(SMsgCase{"PlainOk", 0, "", "", CDlgMsg::ButtonOK, wxID_OK, "Never"},
                                           SMsgCase{"PlainClosed", 0, "", "", -1, wxID_OK, "Never"},
                                           SMsgCase{"ReplacePressed", wxICON_QUESTION | wxCANCEL | wxYES_NO, "Replace",
                                                    "Download", CDlgMsg::ButtonYes, wxID_YES,
                                                    "Replace,Download,Cancel"},
                                           SMsgCase{"DownloadPressed", wxICON_QUESTION | wxCANCEL | wxYES_NO, "Replace",
                                                    "Download", CDlgMsg::ButtonNo, wxID_NO, "Replace,Download,Cancel"},
                                           SMsgCase{"ReplaceClosed", wxICON_QUESTION | wxCANCEL | wxYES_NO, "Replace",
                                                    "Download", -1, wxID_CANCEL, "Replace,Download,Cancel"},
                                           SMsgCase{"YesNoClosed", wxYES_NO, "", "", -1, wxID_NO, "Yes,No"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DlgMsg, NoDefaultMakesNoTheDefaultButtonAndALongMessageWraps)
{
    CDlgMsg dialog(nullptr, "short", "Delete", wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION);
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.GetButton(CDlgMsg::ButtonNo));
    CDlgMsg yes(nullptr, "short", "Delete", wxYES_NO);
    EXPECT_EQ(yes.GetDefaultItem(), yes.GetButton(CDlgMsg::ButtonYes));
    wxString message;
    // Sixty words make 300 characters: wrapped, they add height beyond the one-line dialog and
    // keep the width under 600.
    for (int i = 0; i < 60; ++i)
        message << "word ";
    CDlgMsg longer(nullptr, message, "Delete", wxOK);
    EXPECT_GT(longer.GetSize().y, yes.GetSize().y);
    EXPECT_LT(longer.GetSize().x, 600);
}

TEST(DlgRename, TheFieldTakesOnlyNameCharactersUpToTheLimit)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "rename");
    frame->Show();
    CDlgRename dialog(frame, wxID_ANY, "Rename", "", 6);
    dialog.Show();
    // The simulated keys go to whatever window has the keyboard focus, so the dialog must be on
    // screen and the field focused before typing starts.
    Pump(100);
    dialog.GetNameField()->SetFocus();
    Pump(50);
    wxUIActionSimulator sim;
    // Refused characters do not use up the limit: a, b, space, c, - and d make six, so 9xyz no
    // longer fits.
    sim.Text("a_b c-d9xyz");
    Pump(200);
    EXPECT_EQ(dialog.GetFileName(), "ab c-d") << "the underscore is refused, and nothing past six characters";
    dialog.Hide();
    frame->Destroy();
}

TEST(DlgRename, CategoryDialogSelectsTheCurrentCategoryAndNeedsAName)
{
    wxArrayString names;
    names.Add("Strings");
    names.Add("Bass");
    names.Add("Undefined");
    // Category numbers and names are matched by position, so the current 16 selects position 1,
    // "Bass".
    CDlgRename_V4 dialog(nullptr, wxID_ANY, "Rename", "Grand", 31, {14, 16, 99}, names, 16);
    EXPECT_EQ(dialog.GetFileName(), "Grand");
    EXPECT_EQ(dialog.GetCategoryIndex(), 1);
    wxWindow* ok = dialog.FindWindow(wxID_OK);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->IsEnabled());
    // SetValue also sends a text event, so the OK button follows at once without pumping events.
    dialog.GetNameField()->SetValue("");
    EXPECT_FALSE(ok->IsEnabled());
    dialog.GetNameField()->SetValue("G");
    EXPECT_TRUE(ok->IsEnabled());
    CDlgRename_V4 absent(nullptr, wxID_ANY, "Rename", "Grand", 31, {14, 16}, names, 5);
    EXPECT_EQ(absent.GetCategoryIndex(), -1);
}

TEST(LibrarianArt, PicturesAreCachedSharedAndRebuilt)
{
    // The bitmap stays with the cache: repeated calls hand out the same pointer, so a caller must
    // not delete it.
    wxBitmap* warning = GetPanelBitmap(3);
    ASSERT_TRUE(warning && warning->IsOk());
    EXPECT_EQ(warning, GetPanelBitmap(3));
    EXPECT_EQ(warning->GetSize(), wxSize(32, 32));
    for (int index = 0; index < 7; ++index)
        EXPECT_TRUE(GetPanelBitmap(index)->IsOk()) << index;
    // Indexes 0 and 6 are the same sound-file picture.
    const wxImage zero = GetPanelBitmap(0)->ConvertToImage();
    const wxImage six = GetPanelBitmap(6)->ConvertToImage();
    EXPECT_EQ(0, memcmp(zero.GetData(), six.GetData(), 32 * 32 * 3));
    EXPECT_NE(0, memcmp(zero.GetData(), GetPanelBitmap(1)->ConvertToImage().GetData(), 32 * 32 * 3));
    EXPECT_EQ(GetFeatureBitmap(5)->GetSize(), wxSize(16, 16));
    ASSERT_NE(GetFeatureImageList(), nullptr);
    EXPECT_EQ(GetFeatureImageList()->GetImageCount(), 7);
    EXPECT_EQ(GetSearchBitmap()->GetSize(), wxSize(13, 13));
    // This ends the use of `warning`; the next call has to provide the picture anew, so only the
    // new pointer is examined.
    FreeArtResources();
    wxBitmap* again = GetPanelBitmap(3);
    ASSERT_TRUE(again && again->IsOk());
    EXPECT_EQ(again->GetSize(), wxSize(32, 32));
}

namespace
{
wxColour PixelOf(const wxBitmap& bitmap, int x, int y)
{
    const wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Calls the gauge's own Draw on a bitmap of its client size, so pixels can be read without
// capturing the screen. The inner block destroys the memory DC first, since a bitmap should not be
// read while it is still selected into one.
template <class TGauge> wxBitmap Render(TGauge& gauge)
{
    const wxSize size = gauge.GetClientSize();
    wxBitmap bitmap(size);
    {
        wxMemoryDC dc(bitmap);
        gauge.Draw(dc);
    }
    return bitmap;
}
} // namespace

TEST(UsageGauges, BarAndPieDrawTheirShares)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "gauges");
    auto* bar = new Ostrel::PartitionCtrl::CUsageBar(frame, wxID_ANY, wxDefaultPosition, wxSize(320, 8));
    auto* pie = new Ostrel::PartitionCtrl::CUsageCircle(frame, wxID_ANY, wxPoint(0, 20), wxSize(23, 23));
    frame->Show();
    Pump(50);
    EXPECT_TRUE(bar->IsDeletedAvailable());
    // The shares are free, deleted and used. Used 25 of 100 on a 320-pixel bar gives 80, so x = 40
    // falls in the used part, x = 80 on the line and x = 200 in the available part, where free and
    // deleted look alike.
    bar->SetValues(60, 15, 25);
    wxBitmap drawn = Render(*bar);
    EXPECT_EQ(PixelOf(drawn, 40, 4), wxColour(224, 116, 116)) << "used, red from 0 to 80";
    EXPECT_EQ(PixelOf(drawn, 80, 4), *wxBLACK) << "the line where the available part begins";
    EXPECT_EQ(PixelOf(drawn, 200, 4), wxColour(116, 224, 116)) << "free and deleted, green";
    EXPECT_EQ(PixelOf(drawn, 200, 0), wxColour(30, 30, 30)) << "the frame";
    // All zero leaves no total to take shares of, so no part is drawn and the background shows
    // inside the frame.
    bar->SetValues(0, 0, 0);
    drawn = Render(*bar);
    EXPECT_EQ(PixelOf(drawn, 100, 4), bar->GetBackgroundColour()) << "only the frame on the background";

    // Half and half splits the 23-pixel circle at its vertical middle, x = 11; the samples at x =
    // 17 and x = 5 lie well inside either half.
    pie->SetValues(50, 0, 50);
    wxBitmap circle = Render(*pie);
    // The used half (grey) lies right of twelve o'clock, the free half (white) left of it.
    const wxColour right = PixelOf(circle, 17, 11);
    const wxColour left = PixelOf(circle, 5, 11);
    EXPECT_LT(right.Red(), 230) << "grey slice";
    EXPECT_GT(left.Red(), 240) << "background slice";
    pie->SetValues(100, 0, 0);
    circle = Render(*pie);
    EXPECT_GT(PixelOf(circle, 17, 11).Red(), 240) << "no grey slice without use";
    frame->Destroy();
}

namespace
{
struct PartitionPanelTest : ::testing::Test
{
    PartitionPanelTest()
    {
        sampLib = command.AddPartition("Samp Lib");
        frame = new wxFrame(nullptr, wxID_ANY, "panel", wxDefaultPosition, wxSize(800, 500));
        panel = new CPartitionCtrl(true, frame, wxID_ANY);
        panel->SetPartition(&command, sampLib);
        panel->SetCommandInterface(&command);
        panel->SetStatusTarget(&status);
        frame->Show();
        Pump(30);
    }
    ~PartitionPanelTest() override { frame->Destroy(); }

    // A partition record of `banks` banks of 8 slots with the files given as (bank, location, name).
    void Report(bool slotCounted, std::initializer_list<std::tuple<int, int, const char*>> list, int banks = 2)
    {
        Ostrel::Protocol::FileTransfer::SPartitionRecord record;
        record.m_index = sampLib;
        Ostrel::Protocol::FileTransfer::CopyNameField(record.m_info.m_name, "Piano");
        record.m_info.m_slotCounted = slotCounted;
        record.m_info.m_blockSize = 4096;
        record.m_info.m_deleteSupported = record.m_info.m_renameSupported = record.m_info.m_downloadSupported = true;
        record.m_info.m_bankCount = static_cast<uint32_t>(banks);
        for (int b = 0; b < banks; ++b)
        {
            // Five slots a bank, so the usual two banks make 10 slots for slot-counted usage.
            record.m_info.m_banks[b].m_slotCount = 5;
            Ostrel::Protocol::FileTransfer::CopyNameField(record.m_info.m_banks[b].m_name,
                                                          ("Bank " + std::to_string(b + 1)).c_str());
        }
        record.m_usedBlocks = 300;
        record.m_deletedBlocks = 20;
        record.m_freeBlocks = 700;
        files.Clear();
        for (const auto& [bank, location, name] : list)
            files.Insert(std::make_unique<Ostrel::Protocol::FileTransfer::CFile>(sampLib, bank, location, name, 100, 0,
                                                                                 0, 100, 0, 0, 0));
        // CFakeCommand calls nobody back, so the report is handed to the panel directly: first the
        // record with its files, then the state. The file map was cleared before, so files of an
        // earlier report are gone.
        panel->OnPartitionChanged(sampLib, 0, record, files, "read", false);
        panel->OnState(sampLib, 0, "Ready");
        Pump(20);
    }
    CFileListCtrl& List() { return *panel->GetList(0)->GetList(); }

    CFakeCommand command;
    CStatus status;
    int sampLib = 0;
    Ostrel::Protocol::FileTransfer::CFileMap files;
    wxFrame* frame = nullptr;
    CPartitionCtrl* panel = nullptr;
};
} // namespace

TEST_F(PartitionPanelTest, TheFacadeRegistersOnlyThePanelAndRefusesWhatItMustNot)
{
    // The panel registers itself; its lists go through the façade, which registers nothing.
    EXPECT_EQ(std::count(command.m_log.begin(), command.m_log.end(), "AddCallback"), 1);
    // The façade answers 0 without passing the list on, so the count stays at 1.
    EXPECT_EQ(panel->AddCallback(sampLib, panel->GetList(0)), 0);
    EXPECT_EQ(std::count(command.m_log.begin(), command.m_log.end(), "AddCallback"), 1);
    // The panel itself refuses these two: a command passed on would have given the recorded
    // interface's result 0.
    EXPECT_EQ(panel->Convert({{sampLib, 0, 0}}), Ostrel::FileManager::ResultGenericError);
    EXPECT_EQ(panel->SetDependency({sampLib, 0, 0}, {}), Ostrel::FileManager::ResultGenericError);
    // This one is passed on, but with the folder replaced by an empty one.
    EXPECT_EQ(panel->Upload({{sampLib, 0, 0}}, true, "/somewhere"), 0);
    EXPECT_EQ(command.m_folder, "") << "the destination is always asked for";
    EXPECT_TRUE(std::find(command.m_log.begin(), command.m_log.end(), "Convert") == command.m_log.end());
}

TEST_F(PartitionPanelTest, BlockAndSlotCountedUsageTexts)
{
    // Blocks have 4096 bytes and a megabyte is 1024 * 1024: 300 used blocks give 1.17, shown as
    // 1.2; 700 free plus 20 deleted give 2.81, shown as 2.8; the 20 deleted alone give 0.08, shown
    // as 0.1.
    Report(false, {{0, 0, "A"}});
    EXPECT_EQ(panel->GetInfoText()->GetLabel(), "1.2 MB used, 2.8 MB free");
    EXPECT_EQ(panel->GetGauge()->GetToolTipText(), "1.2 MB used, 2.8 MB free (of which 0.1 MB deleted)");
    EXPECT_TRUE(panel->HasDeletedSpace());
    // Three files in 2 banks of 5 slots are 3 of 10, so the gauge gets 30 percent; the block
    // numbers, though unchanged in the record, no longer count.
    Report(true, {{0, 0, "A"}, {0, 1, "B"}, {1, 0, "C"}});
    EXPECT_EQ(panel->GetInfoText()->GetLabel(), "3 / 10 used");
    EXPECT_DOUBLE_EQ(panel->GetGauge()->GetUsed(), 30.0);
    panel->OnState(sampLib, Ostrel::FileManager::StateDisconnected, "gone");
    Pump(10);
    EXPECT_EQ(panel->GetGauge()->GetToolTipText(), "No synth connected");
    EXPECT_EQ(panel->GetInfoText()->GetLabel(), "-- / -- used");
}

TEST_F(PartitionPanelTest, SlotCountedDownloadsEnableCancelOnceAndReportWhenReady)
{
    Report(true, {{0, 0, "A"}});
    status.m_cancel.clear();
    // Two downloads run back to back with no ready state between them: cancel is enabled on the
    // first only, and each completion message is held back, the later replacing the earlier.
    for (int i = 0; i < 2; ++i)
    {
        panel->OnCommandText(sampLib, Ostrel::FileManager::CommandDownload, "Downloading...");
        Ostrel::FileManager::SCommandResult result;
        result.m_command = Ostrel::FileManager::CommandDownload;
        result.m_message = wxString::Format("Download %d completed successfully.", i);
        panel->OnCommandCompleted(result);
    }
    EXPECT_EQ(status.m_cancel, std::vector<bool>{true});
    EXPECT_EQ(std::count(status.m_texts.begin(), status.m_texts.end(), "Download 1 completed successfully."), 0);
    // Ready ends the series: cancel goes off and the last held message is shown.
    panel->OnState(sampLib, Ostrel::FileManager::StateReady, "Ready");
    EXPECT_EQ(status.m_cancel, (std::vector<bool>{true, false}));
    EXPECT_EQ(status.m_texts.back(), "Download 1 completed successfully.");
}

TEST_F(PartitionPanelTest, OneBankHidesTheChooserAndDownloadsGoToNoBank)
{
    Report(false, {{0, 0, "A"}}, 1);
    EXPECT_FALSE(panel->GetList(0)->GetBankChoice()->IsShown());
    // With no bank to choose from, the destination is left open, bank and location both -1, and
    // the path list is passed on empty.
    panel->Download();
    EXPECT_EQ(command.m_destination, (Ostrel::FileManager::SFileLocation{sampLib, -1, -1}));
    EXPECT_EQ(command.m_mode, 2);
    EXPECT_TRUE(command.m_paths.IsEmpty()) << "the manager asks for the files";
}

TEST_F(PartitionPanelTest, KeysOfTheList)
{
    Report(false, {{0, 0, "Alpha"}, {0, 1, "Beta"}});
    // At this position row numbers equal the locations of bank 0, so row 0 is Alpha.
    panel->GetList(0)->ChooseBankPosition(0);
    List().SetFocus();
    List().Select(0, true);
    Pump(20);
    wxUIActionSimulator sim;
    {
        // The answer must be registered only around its own key press, so each block has its own
        // object and the earlier one is gone by then.
        CAnswer yes(wxID_YES);
        sim.Char(WXK_DELETE);
        Pump(100);
        ASSERT_EQ(yes.m_messages.size(), 1u);
        EXPECT_EQ(yes.m_messages[0], "Are you sure you want to delete Alpha?");
        EXPECT_EQ(command.m_first, (Ostrel::FileManager::CFileLocations{{sampLib, 0, 0}}));
    }
    {
        CAnswer no(wxID_NO);
        // The first block left a "Delete" in the log, which would hide whether this one sends
        // another.
        command.m_log.clear();
        sim.Char(WXK_BACK);
        Pump(100);
        EXPECT_TRUE(std::find(command.m_log.begin(), command.m_log.end(), "Delete") == command.m_log.end());
        EXPECT_EQ(status.m_texts.back(), "Delete cancelled.");
    }
    sim.Char(WXK_F5);
    Pump(50);
    EXPECT_EQ(command.m_log.back(), "GetPartitionStateAndFileList");
    sim.Char(WXK_ESCAPE);
    Pump(50);
    EXPECT_EQ(List().GetSelectedItemCount(), 0);
}

TEST_F(PartitionPanelTest, SearchCountsMatchesAndClearResetsTheStatus)
{
    Report(false, {{0, 0, "ABCD"}, {0, 1, "Beta"}, {1, 2, "abc"}});
    wxTextCtrl* search = panel->GetList(0)->GetSearchField();
    // The search ignores case and covers both banks: "ABCD" at 0:0 and "abc" at 1:2 match, "Beta"
    // does not.
    search->SetValue("abc");
    Pump(20);
    EXPECT_EQ(status.m_texts.back(), "Found 2 matches");
    EXPECT_EQ(List().GetRowCount(), 2u);
    search->SetValue("zzz");
    Pump(20);
    EXPECT_EQ(status.m_texts.back(), "Found no matches");
    Click(panel->GetList(0)->GetClearButton());
    Pump(20);
    EXPECT_EQ(status.m_texts.back(), "");
    EXPECT_FALSE(panel->GetList(0)->GetClearButton()->IsEnabled());
}

TEST_F(PartitionPanelTest, TheMenuFollowsTheSelection)
{
    Report(false, {{0, 0, "Alpha"}, {0, 1, "Beta"}});
    panel->SetOrganizeMode(true);
    panel->GetList(0)->ChooseBankPosition(0);
    auto describe = [&]
    {
        std::string out;
        for (const SMenuEntry& entry : List().BuildMenu())
            if (entry.m_kind == SMenuEntry::Item)
                out += entry.m_text.ToStdString() + (entry.m_enabled ? "+ " : "- ");
        return out;
    };
    EXPECT_EQ(describe(), "Upload...- Download...+ Rename...- Delete- ");
    List().Select(0, true);
    Pump(20);
    EXPECT_EQ(describe(), "Upload...+ Download...- Rename...+ Delete+ ");
    // Without this Alpha would stay selected and the menu would still offer its file commands.
    List().DeselectAll();
    List().Select(3, true); // an empty slot
    Pump(20);
    EXPECT_EQ(describe(), "Upload...- Download...+ Rename...- Delete- ");
}

TEST_F(PartitionPanelTest, QuickArrowKeysSelectInTheInstrumentOnceAfterTheLast)
{
    SViewOptions options;
    options.m_flags[SViewOptions::FlagSelectInInstrument] = true;
    panel->SetViewOptions(options);
    panel->SetLoadOnArrowKeys(true);
    Report(false, {{0, 0, "A"}, {0, 1, "B"}, {0, 2, "C"}, {0, 3, "D"}, {0, 4, "E"}});
    panel->GetList(0)->ChooseBankPosition(0);
    List().SetFocus();
    List().Select(0, true);
    // Arrow keys move from the focused row, so focus is set along with the selection.
    List().Focus(0);
    Pump(20);
    command.m_log.clear();
    wxUIActionSimulator sim;
    // Each key comes about 30 ms after the last, well under the 333 ms wait, so the wait starts
    // over and no SetFocus may go out yet.
    for (int i = 0; i < 3; ++i)
    {
        sim.Char(WXK_DOWN);
        Pump(30);
    }
    EXPECT_TRUE(std::find(command.m_log.begin(), command.m_log.end(), "SetFocus") == command.m_log.end())
        << "nothing before 333 ms have passed since the last key";
    Pump(600);
    // Row 0 plus three steps down is row 3; rows 1 and 2 were only passed and must not be sent.
    EXPECT_EQ(std::count(command.m_log.begin(), command.m_log.end(), "SetFocus"), 1);
    EXPECT_EQ(command.m_destination, (Ostrel::FileManager::SFileLocation{sampLib, 0, 3}));
}

TEST_F(PartitionPanelTest, DraggingOutsideOrganizeModeIsRefused)
{
    Report(false, {{0, 0, "A"}, {0, 1, "B"}});
    panel->SetOrganizeMode(false);
    panel->GetList(0)->ChooseBankPosition(0);
    List().Select(0, true);
    // The begin-drag event is made by hand, so the test covers the list's answer to a drag and not
    // the toolkit's detection of one.
    wxListEvent drag(wxEVT_LIST_BEGIN_DRAG, List().GetId());
    drag.SetEventObject(&List());
    List().GetEventHandler()->ProcessEvent(drag);
    EXPECT_EQ(status.m_texts.back(), "Enable organize mode to move or swap files.");
    EXPECT_FALSE(List().IsDragging());
    EXPECT_NE(wxWindow::GetCapture(), nullptr) << "the refusal holds the mouse until the button is released";
    wxMouseEvent up(wxEVT_LEFT_UP);
    // The capturing window is fetched before the release is sent, since the release must go to the
    // window holding the mouse and ends the capture.
    wxWindow* rows = wxWindow::GetCapture();
    up.SetEventObject(rows);
    rows->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(wxWindow::GetCapture(), nullptr);
}
