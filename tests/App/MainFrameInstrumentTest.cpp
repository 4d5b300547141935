// The main window with virtual instruments on the virtual USB backend: the connection in the status
// line and the connection label, the "Manager" menu, plugging and unplugging, refused instruments,
// a busy instrument, and closing with an instrument connected.
#include "App/AppInstruments.h"
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "App/Quorvex.h"
#include "FileManager/CommandResult.h"
#include "FileManager/SPartitionCache.h"
#include "FileStream/BINFileStream.h"
#include "LibrarianCtrl/LibrarianCtrl.h"
#include "Model/AudioFile.h"
#include "Model/Focus.h"
#include "Model/ProjectDoc.h"
#include "PartitionCtrl/PartitionCtrl.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "USBManager/Manager.h"
#include "Views/EncodeView.h"
#include "Views/GlobalProgress.h"
#include "Views/SynthTab.h"
#include "Views/View.h"

#include "ostrel/Port/VirtualInstrumentFixture.h"

#include "common/PcSoundFile.h"
#include "common/TempDir.h"
#include "engine/Firmware.h"
#include "engine/flash/FlashStore.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"
#include "engine/protocols/MIDIX.h"
#include "engine/protocols/UI.h"
#include "ostrel/RIFF/WavBytes.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace
{
constexpr int Lumeo3 = 7;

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
                                              uint16_t version = 312, uint16_t variant = 0, uint32_t maxMessageSize = 0)
    {
        return AddAppInstrument(m_instruments, m_flash.Path(), name, product, version, variant, maxMessageSize);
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
        return dynamic_cast<CEncodeView*>(Frame()->GetView()->GetPageObject(CView::PageEncode));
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

    // A Movar 2: its programs name the sounds of its "Samp Lib" partition.
    static constexpr uint16_t Movar2 = 33;
    static constexpr int MovarSampLib = 5;
    static constexpr int MovarProgram = 6;

    static void WithStore(VirtualInstrument::CServer& server,
                          const std::function<void(VirtualInstrument::CFlashStore&)>& body)
    {
        server.Engine().WithProtocol(12, [&](VirtualInstrument::IProtocolHandler* h)
                                     { body(static_cast<VirtualInstrument::CFileTransferHandler*>(h)->Store()); });
    }

    // A file put straight into the instrument's flash; a program names the sounds it uses.
    static void PutFile(VirtualInstrument::CServer& server, int partition, int bank, int slot, const std::string& name,
                        const std::string& extension, const std::vector<std::string>& uses = {})
    {
        PutAppFile(server, partition, bank, slot, name, extension, 1000 + name.size() * 500, uses, MovarSampLib);
    }

    // Two sounds, and three programs: two use "Alto", two "Bass".
    VirtualInstrument::CServer& AddMovarWithPrograms()
    {
        VirtualInstrument::CServer& movar = AddInstrument("movar", Movar2, 210, 0, 0xC000);
        PutFile(movar, MovarSampLib, 0, 1, "Alto", "vsmp");
        PutFile(movar, MovarSampLib, 0, 2, "Bass", "vsmp");
        PutFile(movar, MovarProgram, 1, 0, "One", "vm2p", {"Alto"});
        PutFile(movar, MovarProgram, 1, 1, "Two", "vm2p", {"Alto", "Bass"});
        PutFile(movar, MovarProgram, 1, 2, "Three", "vm2p", {"Bass"});
        return movar;
    }

    // The name of the flash file at the slot and the sounds it names; "-" when the slot is empty.
    static std::string StoredFile(VirtualInstrument::CServer& server, int partition, int bank, int slot)
    {
        std::string text = "-";
        WithStore(server,
                  [&](auto& store)
                  {
                      if (const VirtualInstrument::SStoredFile* file = store.Find(partition, bank, slot))
                      {
                          text = file->name;
                          for (const auto& d : file->dependencies)
                              text += " " + d.name;
                      }
                  });
        return text;
    }

    // A sound file as the PC keeps it.
    std::string SoundFile(const std::string& name, size_t size) { return WritePcSoundFile(m_media.Path(), name, size); }

    static wxArrayString Dropped(const std::string& path) { return wxArrayString(1, wxString(path)); }

    static CSynthTab* ManagerPage()
    {
        return dynamic_cast<CSynthTab*>(Frame()->GetView()->GetPageObject(CView::PageManager));
    }

    // The program started with the Movar plugged in and the feature mask set; the "Manager" page
    // shown with its sound list in organize mode, as a list of sounds that programs use.
    Ostrel::PartitionCtrl::CPartitionCtrl* StartWithSoundList(VirtualInstrument::CServer& server, int mask)
    {
        CVirtualInstruments::Plug(server);
        RemoveConfigFile();
        WriteConfigFile("FeatureMask=" + std::to_string(mask) + "\nMediaFilesDir=" + m_media.Path().string() + "\n");
        EXPECT_TRUE(StartApp());
        EXPECT_TRUE(PumpUntil([] { return StatusText().EndsWith(" connected."); })) << StatusText();
        Ostrel::PartitionCtrl::CPartitionCtrl* control = nullptr;
        EXPECT_TRUE(PumpUntil(
            [&]
            {
                control = ManagerPage() ? ManagerPage()->GetFirstControl() : nullptr;
                return control && control->GetList(0)->GetList()->GetItemCount() >= 2;
            }));
        if (!control)
            return nullptr;
        EXPECT_EQ(control->GetPartitionIndex(), MovarSampLib);
        wxNotebook* notebook = Frame()->GetView()->GetNotebook();
        for (size_t i = 0; i < notebook->GetPageCount(); ++i)
            if (notebook->GetPageText(i) == "Manager")
                notebook->SetSelection(i);
        const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
        auto options = SynthTabViewOptions(*product->GetPartition("Samp Lib"), *product,
                                           Frame()->GetManager()->GetFileTransferVersion());
        options.m_flags[Ostrel::LibrarianCtrl::SViewOptions::FlagSoundsUsedByPrograms] = true;
        control->SetViewOptions(options);
        ManagerPage()->SetOrganizeMode(true);
        Pump(200);
        return control;
    }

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
    // The one in use leaves: the other one is taken at once, not when some instrument is plugged in.
    VirtualInstrument::CServer& other = first.HasOpenSession() ? second : first;
    (first.HasOpenSession() ? first : second).Unplug();
    ASSERT_TRUE(PumpUntil([&] { return other.HasOpenSession(); })) << StatusText();
    ASSERT_TRUE(PumpUntil([] { return StatusText() == "Vokra Lumeo 3 connected."; })) << StatusText();
    EXPECT_TRUE(IsManagerMenuEnabled());
}

// The connection's report is the last word of the connection: the pages that the connection brings
// up to date (here the import page opening the focused stroke's recording) speak before it.
TEST_F(MainFrameInstrumentTest, AProjectOpenedWhileTheInstrumentConnectsLeavesTheConnectionTextReadable)
{
    RemoveConfigFile();
    WriteConfigFile("MediaFilesDir=" + m_media.Path().string() + "\n");
    ASSERT_TRUE(StartApp());
    AddSample(60, 0.5);
    const wxString project = wxString(m_media.Path().string()) + "/Connecting.voiproj";
    {
        CDialogScript save;
        save.File(project);
        SendMenu("ID_SAVEAS_PROJECT");
        ASSERT_TRUE(PumpUntil([&] { return save.IsDone(); }));
    }
    Quit();

    VirtualInstrument::CServer& keys = AddInstrument("keys");
    CVirtualInstruments::Plug(keys);
    ASSERT_TRUE(StartApp({project}));
    // The "Manager" menu comes on with the connection's report.
    ASSERT_TRUE(PumpUntil([] { return IsManagerMenuEnabled(); })) << StatusText();
    Pump(300);
    EXPECT_EQ("Vokra Lumeo 3 connected.", StatusText());
    CProjectDoc::Get()->ClearModified();
}

// A sound uploaded into a folder that already holds a file of its name: the user is asked, and
// "Skip" (the default) keeps the file that is there, "Replace" puts the instrument's in its place.
TEST_F(MainFrameInstrumentTest, AnUploadAsksBeforeReplacingAFileOnTheComputer)
{
    VirtualInstrument::CServer& keys = AddInstrument("keys");
    PutFile(keys, SampLib, 0, 0, "Grand", "vsmp");
    ASSERT_NO_FATAL_FAILURE(StartConnectedWithMedia(keys));
    ASSERT_TRUE(PumpUntil([] { return Frame()->GetManager()->GetPartitionConst(SampLib).GetFileCount() == 1; }));
    ASSERT_TRUE(PumpUntil([] { return Frame()->GetManager()->GetState() == 0; }));
    const std::filesystem::path folder = m_media / "sounds";
    std::filesystem::create_directories(folder);
    const std::filesystem::path mine = folder / "Grand.vsmp";
    std::ofstream(mine, std::ios::binary) << "a different file of the same name";
    const auto Read = [&]
    {
        std::ifstream in(mine, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const Ostrel::FileManager::CFileLocations grand{{SampLib, 0, 0}};

    CDialogScript skip;
    skip.Message(wxID_NO);
    EXPECT_EQ(Frame()->GetManager()->Upload(grand, true, wxString(folder.string())),
              Ostrel::FileManager::ResultCancelled);
    ASSERT_TRUE(skip.IsDone());
    const CDialogScript::SShown& asked = skip.Shown()[0];
    EXPECT_EQ("Upload", asked.caption);
    EXPECT_EQ("The folder " + folder.string() +
                  " already holds a file named \"Grand.vsmp\".\n\nReplace it with the sound from the instrument, or "
                  "skip this sound?",
              asked.message);
    EXPECT_EQ("Replace", asked.yesLabel);
    EXPECT_EQ("Skip", asked.noLabel);
    EXPECT_TRUE(asked.isNoDefault);
    Pump(300);
    EXPECT_EQ("a different file of the same name", Read());

    CDialogScript replace;
    replace.Message(wxID_YES);
    ASSERT_EQ(Frame()->GetManager()->Upload(grand, true, wxString(folder.string())), 0);
    ASSERT_TRUE(replace.IsDone());
    ASSERT_TRUE(PumpUntil([] { return StatusText() == "Upload completed successfully."; })) << StatusText();
    // The instrument's sound, in the computer's container around it.
    const std::string uploaded = Read();
    ASSERT_GT(uploaded.size(), 26u);
    EXPECT_EQ(uploaded.substr(24, uploaded.size() - 26), std::string(1000 + 5 * 500, 'G'));
    EXPECT_TRUE(PumpUntil([] { return Frame()->GetManager()->GetState() == 0; }));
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

// The instrument took the file and could not write it: the user reads which file and why.
TEST_F(MainFrameInstrumentTest, AnInstrumentThatCannotWriteTheFileSaysWhichAndWhy)
{
    VirtualInstrument::CServer& keys = AddInstrument("keys");
    ASSERT_NO_FATAL_FAILURE(StartConnectedWithMedia(keys));
    AddSample(60, 0.5);
    keys.Engine().WithProtocol(12,
                               [](VirtualInstrument::IProtocolHandler* h)
                               {
                                   using Handler = VirtualInstrument::CFileTransferHandler;
                                   static_cast<Handler*>(h)->FailRequest(Handler::ReqFileWrite,
                                                                         Handler::FileWriteError);
                               });
    CDialogScript script;
    script.Message(wxID_OK);
    std::vector<wxString> statuses;
    SendMenu("ID_ENCODE_ALL_AND_DUMP");
    ASSERT_TRUE(PumpUntil([] { return EncodePage()->GetState() == CEncodeView::StateDownloading; }));
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            statuses.push_back(StatusText());
            return EncodePage()->GetState() == CEncodeView::StateIdle;
        }));
    Pump(200);
    const wxString told = "The instrument could not write Untitled.vsmp to its Samp Lib partition; its memory is "
                          "probably full (the instrument answered \"File write error\").";
    ASSERT_EQ(1u, script.Shown().size());
    EXPECT_TRUE(script.Shown()[0].message.StartsWith("Download failed: " + told)) << script.Shown()[0].message;
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(),
                            [&](const wxString& status) { return status.StartsWith("Download failed: " + told); }));
    for (const wxString& status : statuses)
        EXPECT_FALSE(status.Contains("CReqFileWrite")) << status;
    EXPECT_TRUE(wxGetApp().IsUIEnabled());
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
    const char* const labels[] = {"Export Sound Lists...", "Replace Sound...",    "Relink Programs...",
                                  "Convert Programs...",   "Upload To Bundle...", "Download Bundle...",
                                  "Restore Backup..."};
    const std::set<std::string> bundleAndBackup{"Upload To Bundle...", "Download Bundle...", "Restore Backup..."};
    auto managerMenu = []
    { return Frame()->GetMenuBar()->GetMenu(size_t(Frame()->GetMenuBar()->FindMenu("Manager"))); };

    // The default mask: none of the items.
    ASSERT_TRUE(StartApp());
    for (const char* label : labels)
        EXPECT_EQ(managerMenu()->FindItem(label), wxNOT_FOUND) << label;
    Quit();

    // Export, replace and convert switched on: their items, and no bundle or backup item.
    WriteConfigFile("FeatureMask=56\n");
    VirtualInstrument::CServer& keys = AddInstrument("keys");
    CVirtualInstruments::Plug(keys);
    ASSERT_TRUE(StartApp());
    ASSERT_TRUE(PumpUntil([] { return StatusText() == "Vokra Lumeo 3 connected."; })) << StatusText();
    for (const char* label : labels)
        EXPECT_EQ(managerMenu()->FindItem(label) != wxNOT_FOUND, bundleAndBackup.count(label) == 0) << label;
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

TEST_F(MainFrameInstrumentTest, ASoundFileDroppedOnAUsedSoundReplacesItAndRelinksItsPrograms)
{
    VirtualInstrument::CServer& movar = AddMovarWithPrograms();
    Ostrel::PartitionCtrl::CPartitionCtrl* control = StartWithSoundList(movar, 8);
    ASSERT_NE(control, nullptr);
    const std::string viola = SoundFile("Viola", 5000);

    // The connection reads only the partitions that a window listens to, the sound list's; the
    // replace feature listens to the programs from its creation at the connection's end, so they
    // are read only by a later read of all partitions. Without it the programs are unknown: the
    // question calls the sound unused and no program would be relinked.
    ASSERT_EQ(Frame()->GetManager()->GetPartitionStatesAndFileLists(), 0);
    ASSERT_TRUE(PumpUntil([] { return Frame()->GetManager()->GetPartitionConst(MovarProgram).GetFileCount() == 3; }));
    ASSERT_TRUE(PumpUntil([] { return Frame()->GetManager()->GetState() == 0; })) << "the read ends";
    // The user drops the file on "Alto" and answers "Replace": the replace starts without asking more.
    CDialogScript dialogs;
    dialogs.Message(wxID_YES);
    EXPECT_EQ(control->GetList(0)->OnDropFiles({MovarSampLib, 0, 1}, Dropped(viola), wxDragCopy), wxDragCopy);
    EXPECT_TRUE(dialogs.IsDone());
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Replace");
    EXPECT_EQ(control->GetSelection(), (Ostrel::FileManager::CFileLocations{{MovarSampLib, 0, 1}}));
    ASSERT_TRUE(PumpUntil([&] { return StoredFile(movar, MovarProgram, 1, 0) == "One Viola"; }))
        << StoredFile(movar, MovarProgram, 1, 0) << " / " << StatusText();
    EXPECT_TRUE(PumpUntil([] { return StatusText() == "Replace completed successfully."; })) << StatusText();
    // The flash folder: the new sound in the old one's slot, and every program that used it renamed.
    EXPECT_EQ(StoredFile(movar, MovarSampLib, 0, 1), "Viola");
    EXPECT_EQ(StoredFile(movar, MovarSampLib, 0, 2), "Bass");
    EXPECT_EQ(StoredFile(movar, MovarProgram, 1, 1), "Two Viola Bass");
    EXPECT_EQ(StoredFile(movar, MovarProgram, 1, 2), "Three Bass") << "a program without the old sound stays";
    std::vector<uint8_t> sound;
    WithStore(movar, [&](auto& store) { sound = store.ReadData(MovarSampLib, 0, 1); });
    EXPECT_EQ(sound, std::vector<uint8_t>(5000, 'v'));
    Screenshot("main_frame_dropped_sound_replaced.png");

    // The file went away before the replace could start: said so, and nothing changes.
    const std::string cello = SoundFile("Cello", 4000);
    dialogs.Message(wxID_YES).Message(wxID_OK);
    EXPECT_EQ(control->GetList(0)->OnDropFiles({MovarSampLib, 0, 2}, Dropped(cello), wxDragCopy), wxDragCopy);
    std::filesystem::remove(cello);
    ASSERT_TRUE(PumpUntil([&] { return dialogs.IsDone(); }));
    ASSERT_EQ(dialogs.Shown().size(), 3u);
    EXPECT_EQ(dialogs.Shown()[2].message, "The file \"" + cello + "\" is no longer there; the sound was not replaced.");
    Pump(300);
    EXPECT_EQ(StoredFile(movar, MovarSampLib, 0, 2), "Bass");

    // Nothing selected (the selection went away before the request arrived): said so.
    dialogs.Message(wxID_OK);
    control->SelectAll(false);
    wxCommandEvent unselected(Ostrel::PartitionCtrl::wxEVT_PARTITIONCTRL_REPLACE_FILE);
    unselected.SetEventObject(control);
    unselected.SetString(viola);
    EXPECT_TRUE(Frame()->GetEventHandler()->ProcessEvent(unselected));
    EXPECT_TRUE(dialogs.IsDone());
    ASSERT_EQ(dialogs.Shown().size(), 4u);
    EXPECT_EQ(dialogs.Shown()[3].message, "No sound is selected to replace; the sound was not replaced.");

    // The instrument is still busy with other work: said so, and nothing changes.
    dialogs.Message(wxID_OK);
    control->GetList(0)->GetList()->SelectLocations({{MovarSampLib, 0, 2}});
    ASSERT_EQ(Frame()->GetManager()->GetPartitionStatesAndFileLists(), 0);
    wxCommandEvent busy(Ostrel::PartitionCtrl::wxEVT_PARTITIONCTRL_REPLACE_FILE);
    busy.SetEventObject(control);
    busy.SetString(viola);
    EXPECT_TRUE(Frame()->GetEventHandler()->ProcessEvent(busy));
    EXPECT_TRUE(dialogs.IsDone());
    ASSERT_EQ(dialogs.Shown().size(), 5u);
    EXPECT_EQ(dialogs.Shown()[4].message,
              "The instrument is busy; the sound was not replaced. Please try again when it is ready.");
    ASSERT_TRUE(PumpUntil([] { return Frame()->GetManager()->GetState() == 0; }));
    EXPECT_EQ(StoredFile(movar, MovarSampLib, 0, 2), "Bass");
    // The program writes its settings as it ends: the mask goes with the file afterwards.
    Quit();
    RemoveConfigFile();
}

TEST_F(MainFrameInstrumentTest, WithoutTheReplaceBitADroppedSoundFileReplacesNothing)
{
    VirtualInstrument::CServer& movar = AddMovarWithPrograms();
    // Bundle, export and convert, not replace.
    Ostrel::PartitionCtrl::CPartitionCtrl* control = StartWithSoundList(movar, 4 | 16 | 32);
    ASSERT_NE(control, nullptr);
    const std::string viola = SoundFile("Viola", 5000);
    CDialogScript dialogs;
    dialogs.Message(wxID_YES);
    control->GetList(0)->OnDropFiles({MovarSampLib, 0, 1}, Dropped(viola), wxDragCopy);
    EXPECT_TRUE(dialogs.IsDone());
    Pump(500);
    // Nobody listens to the request.
    wxCommandEvent request(Ostrel::PartitionCtrl::wxEVT_PARTITIONCTRL_REPLACE_FILE);
    request.SetEventObject(control);
    request.SetString(viola);
    EXPECT_FALSE(Frame()->GetEventHandler()->ProcessEvent(request));
    Pump(300);
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(StoredFile(movar, MovarSampLib, 0, 1), "Alto");
    EXPECT_EQ(StoredFile(movar, MovarProgram, 1, 0), "One Alto");
    // The program writes its settings as it ends: the mask goes with the file afterwards.
    Quit();
    RemoveConfigFile();
}
