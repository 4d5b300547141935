// The "Manager" page in the running program, connected to a virtual instrument: the sample-library
// partition with its toolbar, organize mode, selection, Select All, a delete from the toolbar, and
// the placement rules that the page hands the manager for every partition.
#include "Views/SynthTab.h"
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "App/Quorvex.h"
#include "FileManager/SPartitionCache.h"
#include "FileStream/BINFileStream.h"
#include "LibrarianCtrl/LibrarianCtrl.h"
#include "PartitionCtrl/PartitionCtrl.h"
#include "USBManager/Manager.h"
#include "Views/View.h"

#include "ostrel/Port/VirtualInstrumentFixture.h"

#include "common/PartitionChangeCounter.h"
#include "common/TempDir.h"
#include "common/WindowShot.h"
#include "engine/Firmware.h"
#include "engine/flash/FlashStore.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <functional>

namespace
{
// Used both as the product id the instrument reports and to pick the flash profile in SetUp and
// Connect, so that the stored files and the connected model agree.
constexpr int Lumeo3 = 7;
constexpr int SampLib = 3;      // of the profile of product 7
constexpr int OrganPresets = 7; // 4 banks of 8 slots, bound to banks

// Must be a base class of the fixture, not a member: bases are constructed before members, so
// TMPDIR is already set when m_flash and m_local are constructed.
struct SShortTempFolder
{
    SShortTempFolder() { setenv("TMPDIR", "/tmp", 1); }
};

// SetUp only fills the flash folder. The application and the instrument start when a test calls
// Connect, so Frame() and everything reached through it may be used only after that.
class SynthTabTest : public testing::Test, private SShortTempFolder
{
  protected:
    void SetUp() override
    {
        // Writes to the same "keys" folder that Connect later gives to the file transfer handler;
        // that is how the instrument comes to own these sounds. The store is local and gone before
        // the handler is created.
        VirtualInstrument::CFlashStore store(m_flash.Path() / "keys", VirtualInstrument::ProfileForProduct(Lumeo3));
        const char* names[] = {"Strings", "Choir", "Brass", "Flute", "Organ", "Bell", "Harp", "Pad"};
        for (int i = 0; i < 40; ++i)
        {
            // File i gets the name names[i % 8] plus i + 1, so i = 5 is "Bell 6", the name the
            // delete test expects in the question. Sizes run from 20000 to 78500 bytes.
            VirtualInstrument::SStoredFile file;
            file.name = std::string(names[i % 8]) + " " + std::to_string(i + 1);
            file.size = 20000u + 1500u * static_cast<uint32_t>(i);
            file.type = Ostrel::Protocol::FileTransfer::FourCCFromString("vsmp");
            file.version = 100;
            // The first 32 files fill locations 0 to 31 of bank 0, the other eight go to bank 1
            // from location 0 on; i = 35 lands in bank 1, location 3. The 32 rows expected after
            // organize mode is switched off rest on this split.
            store.Put(SampLib, i < 32 ? 0 : 1, i < 32 ? i : i - 32, file, std::vector<uint8_t>(file.size, 1));
        }
    }
    void TearDown() override
    {
        // A failed assertion may leave an operation running, which refuses the close with a box.
        if (Frame() && Frame()->GetManager())
            PumpUntil([] { return Frame()->GetManager()->GetState() == 0; });
        // Closing a top-level window only schedules its destruction, so the events must be pumped
        // until Frame() is null before OnExit may run.
        if (Frame())
            Frame()->Close(true);
        EXPECT_TRUE(PumpUntil([] { return Frame() == nullptr; }));
        wxGetApp().OnExit();
    }

    // Checks with EXPECT because gtest's ASSERT macros need a function that returns void. After a
    // failure the test therefore goes on and still gets the server.
    VirtualInstrument::CServer& Connect()
    {
        VirtualInstrument::SIdentity identity = CVirtualInstruments::Supported();
        identity.productId = Lumeo3;
        identity.serial = "VI-keys";
        VirtualInstrument::CServer& server = m_instruments.Add("keys", identity);
        VirtualInstrument::RegisterFirmwareProtocols(server.Engine());
        // The handlers are registered before the server is plugged in and the application started,
        // so the instrument can already answer file requests when it is found.
        server.Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CFileTransferHandler>(
            m_flash.Path() / "keys", VirtualInstrument::ProfileForProduct(Lumeo3)));
        CVirtualInstruments::Plug(server);
        EXPECT_TRUE(StartApp());
        EXPECT_TRUE(PumpUntil([] { return StatusText() == "Vokra Lumeo 3 connected."; })) << StatusText();
        return server;
    }

    // Null when the page object is not a CSynthTab; needs an existing main window, as Frame() is
    // not checked here.
    static CSynthTab* Page() { return dynamic_cast<CSynthTab*>(Frame()->GetView()->GetPageObject(CView::PageManager)); }
    // Finds the page by its title, so it does not depend on the order of the tabs. Without a match
    // the selection stays as it was.
    static void ShowManagerPage()
    {
        wxNotebook* notebook = Frame()->GetView()->GetNotebook();
        for (size_t i = 0; i < notebook->GetPageCount(); ++i)
            if (notebook->GetPageText(i) == "Manager")
                notebook->SetSelection(i);
        Pump(100);
    }
    // Valid only once the page has a control. The waits therefore test GetControlCount() == 1
    // first and let && keep List() from being called too early.
    static Ostrel::LibrarianCtrl::CFileListCtrl& List() { return *Page()->GetFirstControl()->GetList(0)->GetList(); }
    static bool ToolEnabled(const char* name) { return Page()->GetToolBar()->GetToolEnabled(XRCID(name)); }
    static wxMenuItem* ManagerItem(const char* name) { return Frame()->GetMenuBar()->FindItem(XRCID(name)); }
    // Asks the instrument's own store, not the program's list, so a true result means that the
    // file really is in the instrument. The static_cast is unchecked and relies on protocol 12
    // being the file transfer handler registered in Connect.
    static bool HasFile(VirtualInstrument::CServer& server, int partition, int bank, int location)
    {
        bool found = false;
        server.Engine().WithProtocol(12,
                                     [&](VirtualInstrument::IProtocolHandler* h) {
                                         found = static_cast<VirtualInstrument::CFileTransferHandler*>(h)->Store().Find(
                                             partition, bank, location);
                                     });
        return found;
    }
    static void Screenshot(wxWindow* window, const std::string& name) { EXPECT_TRUE(SaveWindowShot(window, name)); }

    // Outlives the main window, whose manager it listens to.
    CPartitionChangeCounter m_presets;
    CVirtualInstruments m_instruments;
    CTempDir m_flash;
    // Holds the preset files that the download test writes as its source.
    CTempDir m_local;
};
} // namespace

TEST_F(SynthTabTest, TheManagerPageListsTheSampleLibraryAndFollowsTheSelection)
{
    Connect();
    ShowManagerPage();
    ASSERT_NE(Page(), nullptr);
    ASSERT_TRUE(PumpUntil([] { return Page()->GetControlCount() == 1 && List().GetRowCount() > 0; }));
    EXPECT_EQ(Page()->GetFirstControl()->GetList(0)->GetPartitionName(), "Samp Lib");
    // The first finished operation switches organize mode on: tool, menu item and the list's empty slots.
    ASSERT_TRUE(PumpUntil([] { return Page()->GetToolBar()->GetToolState(XRCID("ID_BUTTON_ORGANIZE")); }));
    EXPECT_TRUE(ManagerItem("ID_MENUITEM_DO_SHOWFREE")->IsChecked());
    // Organize mode lists empty slots too: 4 banks of 128 slots give 512 rows, although only 40
    // files are stored.
    EXPECT_EQ(List().GetRowCount(), 4u * 128u);
    EXPECT_TRUE(ToolEnabled("ID_BUTTON_DOWNLOAD"));
    EXPECT_FALSE(ToolEnabled("ID_BUTTON_UPLOAD"));
    EXPECT_FALSE(ToolEnabled("ID_BUTTON_DELETE"));

    // A click on the third sound selects it: "Sound Up" and "Delete" follow, as does the menu.
    Page()->GetFirstControl()->GetList(0)->ChooseBankPosition(0);
    wxRect rect;
    ASSERT_TRUE(List().GetItemRect(2, rect));
    wxUIActionSimulator sim;
    // The item rectangle is in client coordinates while the simulator moves the real pointer,
    // hence the conversion. The point lies 60 pixels into the row at half its height.
    sim.MouseMove(List().ClientToScreen(rect.GetPosition() + wxPoint(60, rect.height / 2)));
    Pump(50);
    sim.MouseClick();
    ASSERT_TRUE(PumpUntil([] { return List().GetSelectedItemCount() == 1; }, 5000));
    // The tools are updated while events are handled, not at the moment of selection, so their
    // state is waited for.
    EXPECT_TRUE(PumpUntil([] { return ToolEnabled("ID_BUTTON_UPLOAD") && ToolEnabled("ID_BUTTON_DELETE"); }, 5000));
    EXPECT_TRUE(ManagerItem("ID_MENUITEM_DO_UPLOAD")->IsEnabled());
    Screenshot(Frame(), "manager_page.png");

    // Edit > Select All selects every row of the list.
    SendMenu("ID_SELECT_ALL");
    Pump(50);
    EXPECT_EQ(static_cast<size_t>(List().GetSelectedItemCount()), List().GetRowCount());
    // The organize tool switches the mode off again.
    wxCommandEvent organize(wxEVT_TOOL, XRCID("ID_BUTTON_ORGANIZE"));
    organize.SetInt(0);
    // ToggleTool sends no event, so the tool's state is set first and the event a click would
    // cause is then sent by hand, with 0 for "off".
    Page()->GetToolBar()->ToggleTool(XRCID("ID_BUTTON_ORGANIZE"), false);
    Page()->GetToolBar()->ProcessWindowEvent(organize);
    EXPECT_FALSE(ManagerItem("ID_MENUITEM_DO_SHOWFREE")->IsChecked());
    EXPECT_EQ(List().GetRowCount(), 32u) << "only the files of the bank";
}

TEST_F(SynthTabTest, DeleteFromTheToolbarRemovesTheSoundFromTheInstrument)
{
    VirtualInstrument::CServer& keys = Connect();
    ShowManagerPage();
    ASSERT_TRUE(
        PumpUntil([] { return Page()->GetControlCount() == 1 && List().GetRowCount() > 0 && List().IsEnabled(); }));
    // Organize mode changes the rows of the list, so the selection below is made only after it has
    // come on and the manager is idle.
    ASSERT_TRUE(PumpUntil([] { return Page()->GetToolBar()->GetToolState(XRCID("ID_BUTTON_ORGANIZE")); }));
    ASSERT_TRUE(PumpUntil([] { return Frame()->GetManager()->GetState() == 0; }));
    Page()->GetFirstControl()->GetList(0)->ChooseBankPosition(0);
    // Row 5 shows location 5, because bank 0 is filled without gaps from location 0.
    List().Select(5, true);
    Pump(50);
    CDialogScript dialogs;
    // The answer is queued beforehand: the question appears while the toolbar event is being
    // processed, and the next check already expects it to have been shown.
    dialogs.Message(wxID_YES);
    wxCommandEvent remove(wxEVT_TOOL, XRCID("ID_BUTTON_DELETE"));
    Page()->GetToolBar()->ProcessWindowEvent(remove);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].message, "Are you sure you want to delete Bell 6?");
    EXPECT_TRUE(PumpUntil([&] { return !HasFile(keys, SampLib, 0, 5); }));
}

TEST_F(SynthTabTest, ABankBoundPartitionKeepsADownloadInItsBank)
{
    VirtualInstrument::CServer& keys = Connect();
    ASSERT_TRUE(PumpUntil([] { return Page() && Page()->GetControlCount() == 1; }));
    Ostrel::USBManager::CManager* manager = Frame()->GetManager();
    ASSERT_TRUE(PumpUntil([&] { return manager->GetState() == 0; }));
    ASSERT_EQ(manager->GetPartitionName(OrganPresets), "Organ Presets");
    ASSERT_TRUE(manager->GetPartitionConst(OrganPresets).IsBankRestricted()) << "the page handed the rule over";
    // The presets partition is read as a window that shows it would have it read.
    CPartitionChangeCounter& listener = m_presets;
    ASSERT_EQ(manager->AddCallback(OrganPresets, &listener), 0);
    // A result of 0 only means that the reading was started. It is over when the listener has
    // counted a change and the manager's state is back to 0.
    ASSERT_EQ(manager->GetPartitionStateAndFileList(OrganPresets), 0);
    ASSERT_TRUE(PumpUntil([&] { return listener.m_changes > 0 && manager->GetState() == 0; }));
    ASSERT_TRUE(manager->GetPartitionConst(OrganPresets).IsBankRestricted()) << "kept across the reading";

    // Nine presets for a bank of eight slots: the bank is full, nothing lands in another bank.
    const auto presets = [&](int bank, int count)
    {
        wxArrayString paths;
        for (int i = 0; i < count; ++i)
        {
            // Bank and index make the names unique, for example Preset13.vlop for bank 1, index 3.
            const std::string path = m_local / ("Preset" + std::to_string(bank) + std::to_string(i) + ".vlop");
            // A preset file names the bank it belongs to.
            Ostrel::Protocol::FileTransfer::CFile item(-1, bank, 0, wxString::Format("Preset%d%d", bank, i), 64,
                                                       Ostrel::Protocol::FileTransfer::FourCCFromString("vlop"), -1,
                                                       100, 0, 0, 0);
            Ostrel::FileStream::CBINFileOutputStream stream(path, &item);
            const std::vector<uint8_t> bytes(64, static_cast<uint8_t>(i));
            stream.Write(bytes.data(), bytes.size());
            EXPECT_TRUE(stream.Close());
            paths.Add(path);
        }
        return paths;
    };
    const wxArrayString nine = presets(1, 9);
    CDialogScript dialogs;
    dialogs.Message(wxID_OK);
    // The target names bank 1 but no slot (-1). The refusal may come at once, as an error with its
    // text in GetLastError, or after the start, as a message box; both are accepted.
    const int result = manager->Download({OrganPresets, 1, -1}, nine, 2);
    if (result == 0)
    {
        ASSERT_TRUE(PumpUntil([&] { return dialogs.IsDone(); }));
        EXPECT_TRUE(dialogs.Shown()[0].message.Contains("bank is full")) << dialogs.Shown()[0].message;
    }
    else
        EXPECT_TRUE(manager->GetLastError().Contains("bank is full")) << manager->GetLastError();
    // Only an idle manager can write no more files; checking the other banks earlier could miss
    // one that arrives late.
    ASSERT_TRUE(PumpUntil([&] { return manager->GetState() == 0; }));
    for (int bank : {0, 2, 3})
        for (int location = 0; location < 8; ++location)
            EXPECT_FALSE(HasFile(keys, OrganPresets, bank, location)) << bank << ":" << location;
    EXPECT_FALSE(HasFile(keys, OrganPresets, 1, 7) && HasFile(keys, OrganPresets, 2, 0)) << "no spill";

    // Eight fit into an empty bank, all of them in that bank.
    ASSERT_EQ(manager->Download({OrganPresets, 2, -1}, presets(2, 8), 2), 0) << manager->GetLastError();
    // Waits for the last slot and for the idle state, so all eight transfers are over before the
    // slots are checked one by one.
    ASSERT_TRUE(PumpUntil([&] { return HasFile(keys, OrganPresets, 2, 7) && manager->GetState() == 0; }));
    for (int location = 0; location < 8; ++location)
        EXPECT_TRUE(HasFile(keys, OrganPresets, 2, location)) << location;
    // Bank 3 is where files would show up if the download ran on past the end of bank 2.
    for (int location = 0; location < 8; ++location)
        EXPECT_FALSE(HasFile(keys, OrganPresets, 3, location)) << location;
}
