// The main window with virtual instruments on the virtual USB backend: the connection in the status
// line and the connection label, the "Manager" menu, plugging and unplugging, refused instruments,
// a busy instrument, and closing with an instrument connected.
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "PartitionCtrl/PartitionCtrl.h"
#include "App/Quorvex.h"
#include "Model/AudioFile.h"
#include "Model/Focus.h"
#include "Model/ProjectDoc.h"
#include "USBManager/Manager.h"
#include "Views/EncodeView.h"
#include "Views/GlobalProgress.h"
#include "Views/View.h"

#include "ostrel/Port/VirtualInstrumentFixture.h"

#include "common/TempDir.h"
#include "engine/Firmware.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"
#include "engine/protocols/MIDIX.h"
#include "engine/protocols/UI.h"
#include "ostrel/RIFF/WavBytes.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

namespace
{
constexpr int Lumeo3 = 7;

// A socket path has room for about 100 bytes; the test's own temporary folder lies too deep.
struct SShortTempFolder
{
    SShortTempFolder() { setenv("TMPDIR", "/tmp", 1); }
};

class MainFrameInstrumentTest : public testing::Test, private SShortTempFolder
{
  protected:
    void TearDown() override { Quit(); }

    // Closes as the window manager would and waits for the instrument's shutdown to end.
    static void Quit()
    {
        if (Frame())
            Frame()->Close(true);
        EXPECT_TRUE(PumpUntil([] { return Frame() == nullptr; })) << "the main window was not destroyed";
        wxGetApp().OnExit();
    }

    // A virtual instrument with the firmware's protocols and a flash store of its model.
    VirtualInstrument::CServer& AddInstrument(const std::string& name, uint16_t product = Lumeo3,
                                              uint16_t version = 312, uint16_t variant = 0)
    {
        VirtualInstrument::SIdentity identity = CVirtualInstruments::Supported();
        identity.productId = product;
        identity.version = version;
        identity.variant = variant;
        identity.serial = "VI-" + name;
        VirtualInstrument::CServer& server = m_instruments.Add(name, identity);
        VirtualInstrument::RegisterFirmwareProtocols(server.Engine());
        server.Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CFileTransferHandler>(
            m_flash.Path() / name, VirtualInstrument::ProfileForProduct(product)));
        return server;
    }

    static bool PumpUntil(const std::function<bool()>& done, int ms = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Pump(20);
        }
        return true;
    }

    static wxString ConnectionLabel()
    {
        auto* label = dynamic_cast<wxStaticText*>(
            wxWindow::FindWindowById(XRCID("wxID_STATIC_CONNECTED"), Frame() ? Frame()->GetProgress() : nullptr));
        return label ? label->GetLabel() : wxString();
    }

    static wxMenuItem* ManagerItem(const char* name) { return Frame()->GetMenuBar()->FindItem(XRCID(name)); }

    static bool IsManagerMenuEnabled() { return ManagerItem("ID_MENUITEM_DO_DOWNLOAD")->IsEnabled(); }

    // The program started with the instrument plugged in and the media folder set; connected.
    void StartConnectedWithMedia(VirtualInstrument::CServer& server)
    {
        CVirtualInstruments::Plug(server);
        RemoveConfigFile();
        WriteConfigFile("MediaFilesDir=" + m_media.Path().string() + "\n");
        ASSERT_TRUE(StartApp());
        ASSERT_TRUE(PumpUntil([] { return StatusText() == "Vokra Lumeo 3 connected."; })) << StatusText();
    }

    // A recording on the key, imported as one stroke of the focused instrument.
    void AddSample(int key, double seconds)
    {
        const int frames = static_cast<int>(44100 * seconds);
        std::vector<float> values(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            values[static_cast<size_t>(i)] =
                static_cast<float>(0.6 * std::exp(-1.0 * i / frames) * std::sin(2 * M_PI * 220.0 * i / 44100));
        const std::string path = m_media / ("take" + std::to_string(key) + ".wav");
        WavBytes::WriteFile(path, WavBytes::Wave(WavBytes::SFormat(), WavBytes::PcmFromFloat(values, 16)));
        CProjectDoc* doc = CProjectDoc::Get();
        const int fileID = doc->AddAudioFile(CAudioFile(wxString::FromUTF8(path)), true);
        ASSERT_EQ(0, doc->AddStroke(fileID, 0.5f, key, 0, 0, frames, -1, -1, -1, -1, true, 0, false));
        doc->UpdateStructure();
        CFocus::Get()->SelectInstrument(0, false);
    }

    static CEncodeView* EncodePage()
    {
        return dynamic_cast<CEncodeView*>(
            wxWindow::FindWindowById(wxXmlResource::GetXRCID("ID_PANEL_ENCODE_VIEW"), Frame()->GetView()));
    }

    // The instrument's copy of the file named `name` in its "Samp Lib" partition.
    static std::vector<uint8_t> FlashFile(VirtualInstrument::CServer& server, const std::string& name)
    {
        std::vector<uint8_t> data;
        server.Engine().WithProtocol(12,
                                     [&](VirtualInstrument::IProtocolHandler* h)
                                     {
                                         auto& store =
                                             static_cast<VirtualInstrument::CFileTransferHandler*>(h)->Store();
                                         for (const auto& [key, file] : store.GetFiles(SampLib))
                                             if (file.name == name)
                                                 data = store.ReadData(SampLib, key.first, key.second);
                                     });
        return data;
    }

    // The main window as the user sees it, written for a look.
    static void Screenshot(const std::string& name)
    {
        Frame()->Raise();
        Pump(200);
        const wxSize size = Frame()->GetClientSize();
        wxBitmap bitmap(size);
        wxMemoryDC memory(bitmap);
        wxClientDC source(Frame());
        memory.Blit(0, 0, size.x, size.y, &source, 0, 0);
        memory.SelectObject(wxNullBitmap);
        EXPECT_TRUE(bitmap.SaveFile(wxString(VELLORIA_TEST_OUTPUT_DIR) + "/" + name, wxBITMAP_TYPE_PNG));
    }

    static constexpr int SampLib = 3; // of the Lumeo 3's profile

    CVirtualInstruments m_instruments;
    CTempDir m_flash;
    CTempDir m_media;
};
} // namespace

TEST_F(MainFrameInstrumentTest, ConnectsToAnInstrumentPresentAtStartAndFollowsUnplugAndReplug)
{
    VirtualInstrument::CServer& keys = AddInstrument("keys");
    CVirtualInstruments::Plug(keys);
    ASSERT_TRUE(StartApp());
    ASSERT_NE(nullptr, Frame()->GetManager());
    ASSERT_TRUE(PumpUntil([] { return StatusText() == "Vokra Lumeo 3 connected."; })) << StatusText();
    EXPECT_EQ("Connected to Vokra Test v3.12", ConnectionLabel());
    EXPECT_TRUE(IsManagerMenuEnabled());
    // Nothing is selected on the manager page.
    EXPECT_TRUE(ManagerItem("ID_MENUITEM_DO_DOWNLOAD")->IsEnabled());
    EXPECT_TRUE(Frame()->GetManager()->IsReady());

    keys.Unplug();
    ASSERT_TRUE(PumpUntil([] { return StatusText() == "Disconnected."; })) << StatusText();
    EXPECT_EQ("Not connected", ConnectionLabel());
    EXPECT_FALSE(IsManagerMenuEnabled());

    CVirtualInstruments::Plug(keys);
    ASSERT_TRUE(PumpUntil([] { return StatusText() == "Vokra Lumeo 3 connected."; })) << StatusText();
    EXPECT_TRUE(IsManagerMenuEnabled());
}

TEST_F(MainFrameInstrumentTest, WithoutAnInstrumentTheMenuStaysDisabledAndClosingIsImmediate)
{
    ASSERT_TRUE(StartApp());
    EXPECT_EQ("Velloria, at your service.", StatusText());
    EXPECT_EQ("Connected: ----", ConnectionLabel());
    EXPECT_FALSE(IsManagerMenuEnabled());
    Frame()->Close(false);
    Pump(100);
    EXPECT_EQ(nullptr, Frame());
    wxGetApp().OnExit();
}

TEST_F(MainFrameInstrumentTest, ClosingShutsTheInstrumentDownFirst)
{
    VirtualInstrument::CServer& keys = AddInstrument("keys");
    CVirtualInstruments::Plug(keys);
    ASSERT_TRUE(StartApp());
    ASSERT_TRUE(PumpUntil([] { return StatusText() == "Vokra Lumeo 3 connected."; })) << StatusText();
    Frame()->Close(false);
    ASSERT_TRUE(PumpUntil([] { return Frame() == nullptr; }));
    bool isUpstreamOn = true;
    keys.Engine().WithProtocol(
        13, [&](VirtualInstrument::IProtocolHandler* handler)
        { isUpstreamOn = static_cast<VirtualInstrument::CMIDIXHandler*>(handler)->IsUpstreamEnabled(); });
    EXPECT_FALSE(isUpstreamOn);
    wxGetApp().OnExit();
}

TEST_F(MainFrameInstrumentTest, RefusedInstrumentsAreExplainedInWords)
{
    struct SCase
    {
        uint16_t product;
        uint16_t version;
        uint16_t variant;
        const char* caption;
        const char* text;
    };
    const SCase cases[] = {
        {35, 504, 0, "Product Not Supported",
         "Connected product is not supported. Please check about box for supported products."},
        {Lumeo3, 99, 0, "Product Not Supported",
         "The OS version of the connected Vokra Test is not supported.\n\nPlease check about box for supported OS "
         "versions."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        CVirtualInstruments instruments;
        VirtualInstrument::SIdentity identity = CVirtualInstruments::Supported();
        identity.productId = c.product;
        identity.version = c.version;
        identity.variant = c.variant;
        VirtualInstrument::CServer& server = instruments.Add("refused", identity);
        VirtualInstrument::RegisterFirmwareProtocols(server.Engine());
        CVirtualInstruments::Plug(server);
        CDialogScript script;
        script.Message(wxID_OK);
        ASSERT_TRUE(StartApp());
        ASSERT_TRUE(PumpUntil([&] { return script.IsDone(); }));
        ASSERT_EQ(1u, script.Shown().size());
        EXPECT_EQ(c.caption, script.Shown()[0].caption);
        EXPECT_EQ(c.text, script.Shown()[0].message);
        Pump(100);
        EXPECT_NE("Vokra Lumeo 3 connected.", StatusText());
        EXPECT_FALSE(IsManagerMenuEnabled());
        Quit();
    }
}

TEST_F(MainFrameInstrumentTest, ABusyInstrumentIsNamedAndConnectsOnceFree)
{
    VirtualInstrument::CServer& keys = AddInstrument("keys");
    keys.SetBusy(true);
    CVirtualInstruments::Plug(keys);
    CDialogScript script;
    script.Message(wxID_OK);
    ASSERT_TRUE(StartApp());
    ASSERT_TRUE(PumpUntil([&] { return script.IsDone(); }));
    EXPECT_EQ("Unable To Contact Instrument", script.Shown()[0].caption);
    EXPECT_NE("Vokra Lumeo 3 connected.", StatusText());
    // As the message asks: the other program lets go, the instrument is connected again.
    keys.SetBusy(false);
    keys.Unplug();
    Pump(300);
    CVirtualInstruments::Plug(keys);
    ASSERT_TRUE(PumpUntil([] { return StatusText() == "Vokra Lumeo 3 connected."; })) << StatusText();
}

TEST_F(MainFrameInstrumentTest, OfTwoInstrumentsOneIsConnected)
{
    VirtualInstrument::CServer& first = AddInstrument("first");
    VirtualInstrument::CServer& second = AddInstrument("second");
    CVirtualInstruments::Plug(first);
    CVirtualInstruments::Plug(second);
    ASSERT_TRUE(StartApp());
    ASSERT_TRUE(PumpUntil([] { return StatusText() == "Vokra Lumeo 3 connected."; })) << StatusText();
    EXPECT_NE(first.HasOpenSession(), second.HasOpenSession());
    // The one in use leaves: the other one is taken.
    (first.HasOpenSession() ? first : second).Unplug();
    ASSERT_TRUE(PumpUntil([] { return StatusText() == "Vokra Lumeo 3 connected."; }));
}

TEST_F(MainFrameInstrumentTest, GenerateAndDownloadPutsTheInstrumentFileOnTheInstrument)
{
    VirtualInstrument::CServer& keys = AddInstrument("keys");
    ASSERT_NO_FATAL_FAILURE(StartConnectedWithMedia(keys));
    AddSample(60, 0.5);
    AddSample(64, 0.5);

    SendMenu("ID_ENCODE_ALL_AND_DUMP");
    ASSERT_TRUE(PumpUntil([] { return EncodePage()->GetState() == CEncodeView::StateIdle; }));
    EXPECT_EQ("Download completed successfully.", StatusText());
    // The instrument holds the container's payload, byte for byte.
    std::ifstream local(m_media / "Untitled.vsmp", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(local)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 26u);
    const std::vector<uint8_t> payload(file.begin() + 24, file.end() - 2);
    EXPECT_TRUE(FlashFile(keys, "Untitled") == payload);
    EXPECT_TRUE(IsManagerMenuEnabled());
    Screenshot("main_frame_after_download.png");
    CProjectDoc::Get()->ClearModified();
}

TEST_F(MainFrameInstrumentTest, AnInstrumentLostInTheMiddleOfADownloadIsNoSuccess)
{
    VirtualInstrument::CServer& keys = AddInstrument("keys");
    ASSERT_NO_FATAL_FAILURE(StartConnectedWithMedia(keys));
    AddSample(60, 2.0);
    AddSample(64, 2.0);
    // The instrument goes away at the third data chunk of the file.
    keys.Engine().WithProtocol(12,
                               [](VirtualInstrument::IProtocolHandler* h)
                               {
                                   static_cast<VirtualInstrument::CFileTransferHandler*>(h)->DisconnectAtRequest(
                                       VirtualInstrument::CFileTransferHandler::ReqFileWrite, 3);
                               });

    CDialogScript script;
    script.Message(wxID_OK);
    SendMenu("ID_ENCODE_ALL_AND_DUMP");
    ASSERT_TRUE(PumpUntil([] { return EncodePage()->GetState() == CEncodeView::StateDownloading; }));
    ASSERT_TRUE(PumpUntil([] { return EncodePage()->GetState() == CEncodeView::StateIdle; }));
    Pump(200);
    EXPECT_NE("Download completed successfully.", StatusText());
    EXPECT_TRUE(wxGetApp().IsUIEnabled()) << "the window is usable again";
    std::ifstream local(m_media / "Untitled.vsmp", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(local)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 26u);
    EXPECT_FALSE(FlashFile(keys, "Untitled") == std::vector<uint8_t>(file.begin() + 24, file.end() - 2));
    // The instrument is still there: it is connected again.
    EXPECT_TRUE(PumpUntil([] { return StatusText() == "Vokra Lumeo 3 connected."; })) << StatusText();
    CProjectDoc::Get()->ClearModified();
}

TEST_F(MainFrameInstrumentTest, TheFeaturesOfTheMaskAppearInTheManagerMenuAndStart)
{
    const char* const labels[] = {"Export Sound Lists...", "Replace Sound...", "Relink Programs...",
                                  "Convert Programs...", "Upload To Bundle..."};
    auto managerMenu = [] { return Frame()->GetMenuBar()->GetMenu(size_t(Frame()->GetMenuBar()->FindMenu("Manager"))); };

    // The default mask: none of the items.
    ASSERT_TRUE(StartApp());
    for (const char* label : labels)
        EXPECT_EQ(managerMenu()->FindItem(label), wxNOT_FOUND) << label;
    Quit();

    // Export, replace and convert switched on: their items, and no bundle item.
    WriteConfigFile("FeatureMask=56\n");
    VirtualInstrument::CServer& keys = AddInstrument("keys");
    CVirtualInstruments::Plug(keys);
    ASSERT_TRUE(StartApp());
    ASSERT_TRUE(PumpUntil([] { return StatusText() == "Vokra Lumeo 3 connected."; })) << StatusText();
    for (const char* label : labels)
        EXPECT_EQ(managerMenu()->FindItem(label) != wxNOT_FOUND, std::string(label) != "Upload To Bundle...") << label;
    const int convert = managerMenu()->FindItem("Convert Programs...");
    ASSERT_NE(convert, wxNOT_FOUND);
    EXPECT_TRUE(managerMenu()->FindItem(convert)->IsEnabled());
    // The model has no programs to convert: the feature ends at once and says so.
    wxCommandEvent command(wxEVT_MENU, convert);
    Frame()->GetEventHandler()->ProcessEvent(command);
    EXPECT_TRUE(PumpUntil([] { return StatusText() == "No programs need converting."; })) << StatusText();

    // The librarian's "Relink Programs..." reaches the relink's start, which finds nothing to relink.
    CDialogScript dialogs;
    dialogs.Message(wxID_OK);
    wxCommandEvent relink(Ostrel::PartitionCtrl::wxEVT_PARTITIONCTRL_RELINK);
    Frame()->GetEventHandler()->ProcessEvent(relink);
    EXPECT_TRUE(dialogs.IsDone());
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].message, "No program names a sound to relink.");
    RemoveConfigFile();
}
