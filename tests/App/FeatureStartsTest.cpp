// The starts of the optional instrument features in the "Manager" menu of the running program,
// against virtual instruments: a bundle written from one instrument and sent to another, a backup
// restored, a sound replaced only after the question, and an export to a folder that is gone.
#include "App/AppInstruments.h"
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "App/Quorvex.h"
#include "Feature/GUI/CDlgBackupContents.h"
#include "Feature/GUI/CDlgBundleDownload.h"
#include "FileStream/BINFileStream.h"
#include "FileSystem/FileSystem.h"
#include "USBManager/Manager.h"
#include "Zip/CZipArchive.h"
#include "Zip/IZip.h"

#include "common/PcSoundFile.h"
#include "common/TempDir.h"
#include "ostrel/Feature/VirtualFlash.h"

#include <gtest/gtest.h>
#include <wx/choicdlg.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/menu.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace
{
namespace fs = std::filesystem;
using VirtualFlash::CFlashPicture;

// The product numbers go to AddInstrument; the other constants are partition numbers, which differ
// by model: the sounds lie in partition 3 on one and 5 on the other.
constexpr uint16_t Lumeo3 = 7;
constexpr int Lumeo3SampLib = 3;
constexpr uint16_t Movar2 = 33;
constexpr int MovarSampLib = 5;
constexpr int MovarProgram = 6;

// A progress receiver that ignores the values, for the archives that MakeBackup writes.
class CNoProgress : public Ostrel::Zip::IZip
{
  public:
    bool Progress(double) override { return false; }
};

// Each test fills a virtual instrument, starts the program with one feature switched on, picks a
// menu item while a dialog script answers, and then compares the instrument's flash with what it
// expects. SShortTempFolder is a base class so that it sets the temporary folder before the
// members below are constructed.
class FeatureStartsTest : public testing::Test, private SShortTempFolder
{
  protected:
    void TearDown() override
    {
        // The window may be missing when a start failed, so closing is conditional while the rest
        // of the cleanup still runs. The forced close cannot be refused.
        if (Frame())
            Frame()->Close(true);
        EXPECT_TRUE(PumpUntil([] { return Frame() == nullptr; })) << "the main window was not destroyed";
        wxGetApp().OnExit();
        // The program writes its settings as it ends: the mask goes with the file afterwards.
        RemoveConfigFile();
    }

    VirtualInstrument::CServer& AddInstrument(const std::string& name, uint16_t product, uint16_t version)
    {
        return AddAppInstrument(m_instruments, m_flash.Path(), name, product, version, 0, 0xC000);
    }

    // Two sounds, and two programs that use them.
    static void PutSoundsAndPrograms(VirtualInstrument::CServer& movar)
    {
        // Alto is used by both programs and Bass by one, which gives the "2 programs" in the
        // replace question. The programs lie in bank 1, counted from 0, and the bundle dialog is
        // expected to propose that bank.
        PutAppFile(movar, MovarSampLib, 0, 1, "Alto", "vsmp", 3000);
        PutAppFile(movar, MovarSampLib, 0, 2, "Bass", "vsmp", 70000);
        PutAppFile(movar, MovarProgram, 1, 0, "One", "vm2p", 400, {"Alto"}, MovarSampLib);
        PutAppFile(movar, MovarProgram, 1, 1, "Two", "vm2p", 500, {"Alto", "Bass"}, MovarSampLib);
    }

    // The sounds of a partition by name, with their bytes.
    static std::map<std::string, std::string> ByName(VirtualInstrument::CServer& server, int partition)
    {
        // The positions are dropped, so a comparison holds wherever the sounds were placed. Two
        // sounds with the same name would collapse into one entry, the later one winning.
        std::map<std::string, std::string> sounds;
        for (const auto& [key, file] : VirtualFlash::Picture(server, partition))
            sounds[file.first] = file.second;
        return sounds;
    }

    // The program started with the instrument plugged in, the feature mask set and the media
    // folder as its working folder; connected.
    void Start(VirtualInstrument::CServer& server, int mask)
    {
        CVirtualInstruments::Plug(server);
        RemoveConfigFile();
        // The settings must be on disk before StartApp reads them. The tests use mask 2 for
        // restoring a backup, 4 for bundles, 8 for replacing a sound and 16 for exporting lists.
        WriteConfigFile("FeatureMask=" + std::to_string(mask) + "\nMediaFilesDir=" + m_media.Path().string() + "\n");
        ASSERT_TRUE(StartApp());
        // The leading space matters: "Disconnected." also ends in "connected." and would otherwise
        // pass. A failed assertion leaves only this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(PumpUntil([] { return StatusText().EndsWith(" connected."); })) << StatusText();
        Frame()->GetManager()->SetDataFolder(wxString(m_media.Path().string()));
    }

    // Picks the item of the "Manager" menu as the user does; false when it is absent or disabled.
    static bool Choose(const char* label)
    {
        wxMenuBar* bar = Frame()->GetMenuBar();
        wxMenu* menu = bar->GetMenu(static_cast<size_t>(bar->FindMenu("Manager")));
        const int id = menu->FindItem(label);
        // The event below goes straight to the handler and would reach it even for a disabled
        // item, so the state has to be asked here.
        if (id == wxNOT_FOUND || !menu->IsEnabled(id))
            return false;
        wxCommandEvent command(wxEVT_MENU, id);
        command.SetEventObject(Frame());
        // The handler runs inside this call, and the dialogs it opens are answered before it
        // returns. A script must therefore exist before Choose is called.
        Frame()->GetEventHandler()->ProcessEvent(command);
        return true;
    }

    // A dialog as the user sees it, written for a look while the script holds it.
    static void Screenshot(wxDialog& dialog, const std::string& name)
    {
        // The script's hook keeps the dialog from opening, so it is shown without a modal loop,
        // given time to paint, copied, and hidden again before the answer is returned.
        dialog.Show();
        Pump(300);
        const wxSize size = dialog.GetClientSize();
        wxBitmap bitmap(size);
        wxMemoryDC memory(bitmap);
        wxClientDC source(&dialog);
        memory.Blit(0, 0, size.x, size.y, &source, 0, 0);
        memory.SelectObject(wxNullBitmap);
        EXPECT_TRUE(bitmap.SaveFile(wxString(VELLORIA_TEST_OUTPUT_DIR) + "/" + name, wxBITMAP_TYPE_PNG));
        dialog.Hide();
    }

    // A backup archive: each sound as the instrument's file below its bank's folder of "Samp Lib".
    std::string MakeBackup(const std::vector<std::tuple<std::string, int, int, size_t>>& sounds,
                           const std::string& name)
    {
        const fs::path staging = m_media / "staging";
        // A test may build several archives; clearing the folder first keeps sounds of an earlier
        // one out of this one.
        fs::remove_all(staging);
        wxArrayString paths;
        for (const auto& [sound, bank, slot, size] : sounds)
        {
            // Folder names count banks from 1 while the file's header counts from 0. The entry
            // {"Cello", 1, 0, 5000} becomes "Samp Lib/Bank 2/Cello.vsmp" with bank 1 and location
            // 0 in its header.
            const fs::path folder = staging / "Samp Lib" / ("Bank " + std::to_string(bank + 1));
            fs::create_directories(folder);
            const std::string path = folder / (sound + ".vsmp");
            Ostrel::Protocol::FileTransfer::CFile item;
            item.SetName(sound);
            item.SetBank(bank);
            item.SetLocation(slot);
            item.SetType(TypeCode("vsmp"));
            item.SetVersion(1);
            Ostrel::FileStream::CBINFileOutputStream out(path, &item);
            // The content is the first letter of the name repeated, so a test can rebuild it: Alto
            // with size 3000 is 3000 times 'A'.
            const std::string bytes(size, sound[0]);
            out.Write(bytes.data(), bytes.size());
            // The file has to be closed before the archive reads it.
            EXPECT_TRUE(out.Close());
            paths.Add(path);
        }
        const std::string archive = m_media / name;
        CNoProgress progress;
        Ostrel::Zip::CZipArchive zip(archive, progress);
        EXPECT_EQ(zip.Zip(paths, staging.string()), 0);
        fs::remove_all(staging);
        return archive;
    }

    CVirtualInstruments m_instruments;
    CTempDir m_flash;
    CTempDir m_media;
};
} // namespace

// Works in two halves with one program run: the source is read into a bundle and its flash noted,
// then it is unplugged and the empty target receives the bundle. The target has the same product
// and version, so the bundle fits it.
TEST_F(FeatureStartsTest, ABundleWrittenFromOneInstrumentIsSentToAnotherByteForByte)
{
    VirtualInstrument::CServer& source = AddInstrument("source", Movar2, 210);
    VirtualInstrument::CServer& target = AddInstrument("target", Movar2, 210);
    PutSoundsAndPrograms(source);
    // Only the bundle feature: no window shows the programs, so the start has them read.
    ASSERT_NO_FATAL_FAILURE(Start(source, 4));

    // "Upload To Bundle...": both programs, into a bundle file of the media folder.
    const std::string bundle = m_media / "Set.vm2pb";
    {
        // The block ends this script before the second one is made, so each script answers and
        // counts only its own dialogs.
        CDialogScript script;
        script
            .Dialog(wxID_OK,
                    [](wxDialog& d)
                    {
                        auto* choice = dynamic_cast<wxMultiChoiceDialog*>(&d);
                        // A failed assertion leaves only this lambda; the script still answers
                        // wxID_OK afterwards.
                        ASSERT_NE(choice, nullptr) << "not the choice of programs: " << d.GetTitle();
                        wxArrayInt both;
                        both.Add(0);
                        both.Add(1);
                        // This marks the rows in the list control. The dialog's result is a
                        // separate copy, which the transfer in the next line fills; without it the
                        // program would read no selection.
                        choice->SetSelections(both);
                        choice->TransferDataFromWindow(); // as its OK button does
                    })
            .File(bundle);
        ASSERT_TRUE(Choose("Upload To Bundle..."));

        ASSERT_TRUE(PumpUntil([] { return StatusText() == "Bundle uploaded successfully."; }, 60000)) << StatusText();
        EXPECT_TRUE(script.IsDone());
    }
    ASSERT_TRUE(fs::exists(bundle));
    // Noted while the source is still plugged in, as the expected content of the target.
    const CFlashPicture programs = VirtualFlash::Picture(source, MovarProgram);
    const auto sounds = ByName(source, MovarSampLib);
    ASSERT_EQ(programs.size(), 2u);

    // The other instrument, empty, takes the source's place.
    source.Unplug();
    // Waiting for the disconnection first makes sure that the next "connected" message belongs to
    // the target and not to the source.
    ASSERT_TRUE(PumpUntil([] { return StatusText() == "Disconnected."; })) << StatusText();
    CVirtualInstruments::Plug(target);
    ASSERT_TRUE(PumpUntil([] { return StatusText() == "Vokra Movar 2 connected."; })) << StatusText();
    // The message alone is not enough: the test also waits until the manager's state is 0 before
    // it picks the next item.
    ASSERT_TRUE(PumpUntil([] { return Frame()->GetManager()->GetState() == 0; }));

    // "Download Bundle...": the bundle chooser filters on the bundle partitions' extensions; the
    // bundle's own dialog proposes the bank the programs came from.
    CDialogScript script;
    // The dialog is only at hand inside the lambda, so what it proposes is kept in these variables
    // and checked after the download. Nothing in the dialog is changed, so the proposed values are
    // the ones accepted.
    bool isBundleDialog = false;
    bool isReplaceProposed = false;
    int bank = -1;
    script.File(bundle).Dialog(wxID_OK,
                               [&](wxDialog& d)
                               {
                                   auto* dialog = dynamic_cast<Ostrel::Feature::CDlgBundleDownload*>(&d);
                                   isBundleDialog = dialog != nullptr;
                                   if (!dialog)
                                       return;
                                   isReplaceProposed = dialog->IsReplaceSelected();
                                   bank = dialog->GetSelectedBank();
                                   Screenshot(d, "feature_starts_bundle_download.png");
                               });
    ASSERT_TRUE(Choose("Download Bundle..."));
    ASSERT_TRUE(PumpUntil([] { return StatusText() == "Program bundle downloaded successfully."; }, 60000))
        << StatusText();
    EXPECT_TRUE(script.IsDone());
    // Guards the index into the list below.
    ASSERT_GE(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].message, "Program Bundle Download");
    EXPECT_EQ(script.Shown()[0].wildcard,
              "Program Bundle files (*.vm2pb)|*.vm2pb|Synth Program Bundle files (*.vm2synthpb)|*.vm2synthpb");
    EXPECT_TRUE(isBundleDialog);
    EXPECT_TRUE(isReplaceProposed);
    EXPECT_EQ(bank, 1);
    // Programs are compared with their positions, sounds by name and bytes only. The plain
    // comparison inside EXPECT_TRUE keeps a failure from printing the whole contents.
    EXPECT_TRUE(VirtualFlash::Picture(target, MovarProgram) == programs) << "programs at their places, byte for byte";
    EXPECT_TRUE(ByName(target, MovarSampLib) == sounds) << "every sound, byte for byte";
}

// A sound file is given where a bundle is expected. The program must answer with one message and
// send nothing.
TEST_F(FeatureStartsTest, AFileThatIsNoBundleOfThisInstrumentIsRefusedByName)
{
    VirtualInstrument::CServer& movar = AddInstrument("movar", Movar2, 210);
    ASSERT_NO_FATAL_FAILURE(Start(movar, 4));
    const std::string sound = WritePcSoundFile(m_media.Path(), "Viola", 2000);
    CDialogScript script;
    script.File(sound).Message(wxID_OK);
    ASSERT_TRUE(Choose("Download Bundle..."));
    EXPECT_TRUE(PumpUntil([&] { return script.IsDone(); }));
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[1].caption, "Program Bundle Download");
    EXPECT_EQ(script.Shown()[1].message, "The extension of the program bundle Viola.vsmp is unknown.\nPlease select a "
                                         "bundle with the extension \".vm2pb\" or \".vm2synthpb\".");
    // Gives a transfer started by mistake time to reach the instrument, since the empty partition
    // would otherwise prove little.
    Pump(300);
    EXPECT_TRUE(VirtualFlash::Picture(movar, MovarSampLib).empty()) << "the sound was not sent as one";
}

// Shows first that a refused archive leaves the two sounds alone, then that a restore makes the
// partition equal to the archive, which includes deleting a sound the archive lacks.
TEST_F(FeatureStartsTest, ABackupIsRestoredFromItsMenuItemAndAnotherModelsArchiveIsRefused)
{
    VirtualInstrument::CServer& keys = AddInstrument("keys", Lumeo3, 312);
    PutAppFile(keys, Lumeo3SampLib, 0, 1, "Alto", "vsmp", 3000);
    PutAppFile(keys, Lumeo3SampLib, 0, 2, "Bass", "vsmp", 7000);
    ASSERT_NO_FATAL_FAILURE(Start(keys, 2));

    // An archive of another model: refused by name, with the extension this instrument takes.
    const std::string foreign = MakeBackup({{"Cello", 1, 0, 5000}}, "Other.vl4b");
    {
        CDialogScript script;
        // The script sets the path directly, so the chooser's filter does not keep this file out
        // and the program's own check of the extension is what refuses it.
        script.File(foreign).Message(wxID_OK);
        ASSERT_TRUE(Choose("Restore Backup..."));
        EXPECT_TRUE(script.IsDone());
        ASSERT_EQ(script.Shown().size(), 2u);
        EXPECT_EQ(script.Shown()[0].message, "Restore Backup");
        EXPECT_EQ(script.Shown()[0].wildcard, "Vokra Lumeo 3 Backup (*.vlb)|*.vlb");
        EXPECT_EQ(script.Shown()[1].caption, "Restore");
        EXPECT_EQ(script.Shown()[1].message, "The extension of the backup archive Other.vl4b is unknown.\nPlease "
                                             "select an archive with the extension \".vlb\".");
    }
    Pump(300);
    // Alto and Bass are both still there, and Cello was not added.
    EXPECT_EQ(ByName(keys, Lumeo3SampLib).size(), 2u);

    // The instrument's own archive: confirmed in the contents dialog, then the partition matches it.
    const std::string archive = MakeBackup({{"Alto", 0, 1, 3000}, {"Cello", 1, 0, 5000}}, "Backup.vlb");
    CDialogScript script;
    bool isContentsDialog = false;
    script.File(archive).Dialog(wxID_OK,
                                [&](wxDialog& d)
                                {
                                    isContentsDialog = dynamic_cast<Ostrel::Feature::CDlgBackupContents*>(&d);
                                    Screenshot(d, "feature_starts_backup_contents.png");
                                });
    ASSERT_TRUE(Choose("Restore Backup..."));
    ASSERT_TRUE(PumpUntil([] { return StatusText() == "Restore completed successfully."; }, 60000)) << StatusText();
    EXPECT_TRUE(script.IsDone());
    EXPECT_TRUE(isContentsDialog);
    const CFlashPicture flash = VirtualFlash::Picture(keys, Lumeo3SampLib);
    ASSERT_EQ(flash.size(), 2u) << "the sound the archive does not hold is gone";
    // The key is bank and slot; at() throws if nothing lies there, which also fails the test.
    EXPECT_EQ(flash.at({0, 1}), std::make_pair(std::string("Alto"), std::string(3000, 'A')));
    EXPECT_EQ(flash.at({1, 0}), std::make_pair(std::string("Cello"), std::string(5000, 'C')));
}

// The same three dialogs are run with No, with Cancel and at last with Yes. The first two rounds
// must leave Alto in place, as the next round chooses it again.
TEST_F(FeatureStartsTest, ReplaceSoundAsksNamingTheSoundTheFileAndItsProgramsAndWithoutYesChangesNothing)
{
    VirtualInstrument::CServer& movar = AddInstrument("movar", Movar2, 210);
    PutSoundsAndPrograms(movar);
    // No window shows the programs: the start has them read before it counts their users.
    ASSERT_NO_FATAL_FAILURE(Start(movar, 8));
    const std::string viola = WritePcSoundFile(m_media.Path(), "Viola", 5000);
    const auto chooseAlto = [](wxDialog& d)
    {
        auto* choice = dynamic_cast<wxSingleChoiceDialog*>(&d);
        ASSERT_NE(choice, nullptr) << "not the choice of sounds: " << d.GetTitle();
        // Alto is expected as the first entry of the list; the question checked below names the
        // sound and so proves the choice.
        choice->SetSelection(0); // "Samp Lib: Alto"
    };
    const wxString question = "The sound \"Alto\" is used by 2 programs.\n\nDo you wish to replace this sound with "
                              "\"Viola\", and relink the programs using the old sound to use the new sound?";
    for (const int answer : {wxID_NO, wxID_CANCEL})
    {
        SCOPED_TRACE(answer);
        // A new script for each answer, so the count of three dialogs starts from zero each time.
        CDialogScript script;
        script.Dialog(wxID_OK, chooseAlto).File(viola).Message(answer);
        ASSERT_TRUE(Choose("Replace Sound..."));
        EXPECT_TRUE(PumpUntil([&] { return script.IsDone(); }));
        ASSERT_EQ(script.Shown().size(), 3u);
        EXPECT_EQ(script.Shown()[2].caption, "Replace");
        EXPECT_EQ(script.Shown()[2].message, question);
        EXPECT_EQ(script.Shown()[2].yesLabel, "Replace");
        // A deletion or transfer would run later through events, so the flash is read only after
        // they had half a second.
        Pump(500);
        EXPECT_EQ(ByName(movar, MovarSampLib).count("Alto"), 1u) << "nothing was deleted";
        EXPECT_EQ(ByName(movar, MovarSampLib).count("Viola"), 0u);
    }

    CDialogScript script;
    script.Dialog(wxID_OK, chooseAlto).File(viola).Message(wxID_YES);
    ASSERT_TRUE(Choose("Replace Sound..."));
    ASSERT_TRUE(PumpUntil([] { return StatusText() == "Replace completed successfully."; })) << StatusText();
    const auto sounds = ByName(movar, MovarSampLib);
    EXPECT_EQ(sounds.count("Alto"), 0u);
    EXPECT_EQ(sounds.count("Viola"), 1u);
}

// The folder has to exist while the chooser takes it and be gone when the program uses the answer,
// so it is removed between these two moments, inside the script's prepare step.
TEST_F(FeatureStartsTest, AnExportToAFolderThatIsGoneNamesTheFolder)
{
    VirtualInstrument::CServer& keys = AddInstrument("keys", Lumeo3, 312);
    ASSERT_NO_FATAL_FAILURE(Start(keys, 16));
    // The folder the chooser was opened on is removed before the user confirms it.
    const fs::path gone = m_media / "Exports";
    fs::create_directories(gone);
    Frame()->GetManager()->SetDataFolder(wxString(gone.string()));
    CDialogScript script;
    script
        .Dialog(wxID_OK,
                [&](wxDialog& d)
                {
                    // The chooser's own accept, as its button gives it, on the folder.
                    auto* chooser = dynamic_cast<wxDirDialog*>(&d);
                    ASSERT_NE(chooser, nullptr) << d.GetTitle();
                    chooser->SetPath(wxString(gone.string()));
                    // The native chooser needs some event turns to take the folder before it can
                    // accept it.
                    Pump(300);
                    // Accepting stores the chosen path in the dialog, so the program still gets
                    // the path after the folder is deleted in the next line.
                    chooser->GTKOnAccept();
                    fs::remove_all(gone);
                })
        .Message(wxID_OK);
    ASSERT_TRUE(Choose("Export Sound Lists..."));
    // No pumping is needed: the folder chooser and the message are both answered inside Choose.
    EXPECT_TRUE(script.IsDone());
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[1].caption, "Export Sound Lists");
    EXPECT_EQ(script.Shown()[1].message,
              "The folder \"" + gone.string() + "\" does not exist; the sound lists were not exported.");
}
