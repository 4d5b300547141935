// Backup archives restored through the instrument manager, with the backup bit of the feature
// mask set, onto the virtual instrument: the program's own file manager, file-transfer client and
// port against the instrument's firmware and its flash folder. After each restore the flash holds
// exactly what the archive holds in the partitions it names, and nothing else changed.
#include "Feature/CBackup.h"
#include "Feature/CFeatureFactory.h"
#include "Feature/IBackupWindows.h"

#include "FileStream/BINFileStream.h"
#include "FileSystem/FileSystem.h"
#include "Protocol/FileTransfer/File.h"
#include "USB/CDeviceFilter.h"
#include "USBManager/FeatureHandler.h"
#include "USBManager/Manager.h"
#include "Zip/CZipArchive.h"
#include "Zip/IZip.h"

#include "VirtualFlash.h"
#include "common/ManualTimerFactory.h"
#include "common/PcSoundFile.h"
#include "common/PortTestLoop.h"
#include "common/TempDir.h"
#include "ostrel/FileManager/FileManagerFakes.h"
#include "ostrel/Port/VirtualInstrumentFixture.h"
#include "ostrel/USBManager/ManagerFakes.h"
#include "ostrel/Zip/PythonZip.h"

#include "engine/flash/FlashStore.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"
#include "engine/protocols/MIDIX.h"
#include "engine/protocols/UI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using Ostrel::USBManager::CManager;

// Of the profile of product 7 (the instrument the fixture identifies as).
constexpr int SampLib = 3;
// These are partition indexes, used alike for the flash store and for the manager. The first test
// checks Samp Lib and Program against the names the manager reports.
constexpr int Program = 4;
constexpr int OrganPresets = 7;
constexpr uint32_t BaseTime = 1797500001; // seconds since 1970, odd on purpose

struct SSound
{
    std::string name;
    int bank = 0;
    int slot = 0;
    std::string bytes;
    // Both sides get the same time unless a test sets another, so a sound meant to count as
    // changed sets a new time besides new bytes, as changedBass does.
    uint32_t time = BaseTime;
};

// One instrument file of an archive: its folder in the archive, the sound and its file type.
struct SArchived
{
    std::string folder;
    SSound sound;
    std::string extension;
};

// (bank, slot) -> name and bytes of one partition of the flash.
using VirtualFlash::CFlashPicture;

// Builds the expected contents of a partition. The key is the place, so the order of the list does
// not matter, and of two sounds at one place the later wins. Times are not part of the picture and
// so are not compared.
CFlashPicture Picture(const std::vector<SSound>& sounds)
{
    CFlashPicture picture;
    for (const SSound& s : sounds)
        picture[{s.bank, s.slot}] = {s.name, s.bytes};
    return picture;
}

// Answers the confirmation in place of a person and records what the restore handed over. The work
// folder is examined inside the call, because the tests expect it to be gone once the restore
// ends.
class CWindows : public Ostrel::Feature::IBackupWindows
{
  public:
    bool ConfirmContents(const wxString& archivePath, const wxString& workFolder,
                         Ostrel::FileManager::ICommandEx&) override
    {
        m_archivePath = archivePath;
        m_workFolder = workFolder;
        struct stat st;
        // Keeps the nine permission bits, so 0700 means that only the owner may enter. 0 stands
        // for a folder that stat() could not read.
        m_workFolderMode = ::stat(workFolder.utf8_string().c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
        // Refilled on each confirmation and untouched when none is asked. The tests that expect an
        // empty list to mean "not asked" therefore run a single restore on their fixture.
        m_shownFiles.clear();
        for (const auto& entry : fs::recursive_directory_iterator(workFolder.utf8_string()))
            if (entry.is_regular_file())
                m_shownFiles.push_back(fs::relative(entry.path(), workFolder.utf8_string()).string());
        // The directory iterator promises no order; sorting makes the list comparable with a fixed
        // one. The paths are relative to the work folder, so its temporary name does not matter
        // either.
        std::sort(m_shownFiles.begin(), m_shownFiles.end());
        // Called while the restore still waits for its answer, which lets a test act in the middle
        // of a running restore.
        if (m_onConfirm)
            m_onConfirm();
        return m_answer;
    }
    void SetBusy(bool) override {}

    bool m_answer = true;
    wxString m_archivePath;
    wxString m_workFolder;
    unsigned m_workFolderMode = 0;
    std::vector<std::string> m_shownFiles;
    std::function<void()> m_onConfirm;
};

// Leaves the building of features to the program's own factory and keeps a pointer to the backup
// feature, so that the tests can ask IsRunning() and call Restore() on it directly.
class CTestFactory : public Ostrel::Feature::CFeatureFactory
{
  public:
    using CFeatureFactory::CFeatureFactory;
    std::unique_ptr<Ostrel::USBManager::IFeatureObject>
    CreateFeature(int bit, Ostrel::FileManager::ICommandEx& command, Ostrel::Feature::IFeature& handler,
                  const Ostrel::USBManager::SBackupInfo* backup) override
    {
        auto feature = CFeatureFactory::CreateFeature(bit, command, handler, backup);
        if (bit == Ostrel::USBManager::FeatureBackup)
            m_backup = dynamic_cast<Ostrel::Feature::CBackup*>(feature.get());
        return feature;
    }
    // Not owned: the object belongs to whoever took the unique_ptr from CreateFeature, so this
    // pointer is good only as long as that owner keeps it. It stays null until a backup feature
    // has been created.
    Ostrel::Feature::CBackup* m_backup = nullptr;
};

// The windows of the program, whose progress panel's cancel button is pressed once the archive is
// being verified.
class CCancellingWindow : public CFakeWindow
{
  public:
    using CFakeWindow::CFakeWindow;
    // The base class records the text first, so the log is the same with and without a cancel. The
    // button goes down at this one status text, and only if the test has set
    // m_cancelsVerification.
    void SetStatusText(const wxString& text, int kind) override
    {
        CFakeWindow::SetStatusText(text, kind);
        if (text == "Verifying backup archive...")
            m_isCancelPressed = m_cancelsVerification;
    }
    // The result is the state of the cancel button, which replaces the base class's own answer.
    // With the cancel armed it stays true from the verification on, so later calls report the
    // cancel as well.
    bool Update(Ostrel::USBManager::SProgress& progress) override
    {
        CFakeWindow::Update(progress);
        return m_isCancelPressed;
    }
    bool m_cancelsVerification = false;
    bool m_isCancelPressed = false;
};

class CNoProgress : public Ostrel::Zip::IZip
{
  public:
    // False lets the archiving run to its end; the tests expect Zip() to return 0 with it.
    bool Progress(double) override { return false; }
};

// The usual path is Put to fill the flash, Connect to plug in and wait for the manager,
// MakeArchive, Restore, and Flash to read the outcome. The flash is filled before Connect, or
// changed behind the manager's back and then announced with Reread.
struct BackupVirtualTest : ::testing::Test
{
    // Each test starts with product 7. Adding another instrument before Connect() moves `vi` to
    // the new one, and Put, Flash and Connect then work on that; `instruments` keeps the objects,
    // `vi` merely points at the last.
    BackupVirtualTest() { AddInstrument("a", 7, 312); }
    // The instrument the test connects to: a model (product id) at a firmware version.
    void AddInstrument(const std::string& name, uint16_t productId, uint32_t version)
    {
        VirtualInstrument::SIdentity identity = CVirtualInstruments::Supported();
        identity.productId = productId;
        identity.version = version;
        identity.maxMessageSize = 0xC000;
        vi = &instruments.Add(name, identity);
        vi->Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CUIHandler>());
        vi->Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CMIDIXHandler>());
        // Each instrument gets its own folder below `flash`, named after it, and the partitions of
        // its product's profile, so two instruments in one test do not share files.
        vi->Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CFileTransferHandler>(
            flash.Path() / name, VirtualInstrument::ProfileForProduct(productId)));
    }
    // Ends the manager while the window, listener and factory it was given still exist.
    ~BackupVirtualTest() override { manager.reset(); }

    void WithStore(const std::function<void(VirtualInstrument::CFlashStore&)>& body)
    {
        VirtualFlash::WithStore(*vi, body);
    }
    // Writes straight into the flash store, past the manager and the protocol. The extension sets
    // the stored type and has to suit the partition: vsmp for Samp Lib, vlpg for Program, vlop for
    // Organ Presets.
    void Put(int partition, const SSound& s, const std::string& extension = "vsmp")
    {
        VirtualInstrument::SStoredFile file;
        file.name = s.name;
        file.size = static_cast<uint32_t>(s.bytes.size());
        file.type = TypeCode(extension);
        file.time = s.time;
        WithStore(
            [&](auto& store)
            { store.Put(partition, s.bank, s.slot, file, std::vector<uint8_t>(s.bytes.begin(), s.bytes.end())); });
    }
    CFlashPicture Flash(int partition) { return VirtualFlash::Picture(*vi, partition); }
    // Whether the flash holds a file at the place; looked at no more than every 10 ms, so that a
    // test waiting for a change leaves the instrument its time.
    bool Holds(int partition, int bank, int slot)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        bool isHeld = false;
        WithStore([&](auto& store) { isHeld = store.Find(partition, bank, slot) != nullptr; });
        return isHeld;
    }
    bool WaitFor(const std::function<bool()>& done) { return CPortTestLoop::RunUntil(done, 20000); }
    // Compares whole lines, so a part of a log entry is not found. Restore() and Reread() empty
    // the log first, which keeps an old line from satisfying a later check.
    bool Logged(const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); }
    // Has to come before any download or restore: it creates the manager, waits for the connection
    // and makes sure that the backup feature exists.
    void Connect()
    {
        CVirtualInstruments::Plug(*vi);
        const float versions[2] = {-1.0f, -1.0f};
        const int protocols = 14;
        const int mask = Ostrel::USBManager::FeatureBackup;
        manager = std::make_unique<CManager>(Ostrel::USB::CDeviceFilter(0, {5, 7, 11, 35, 39, 33, 34, 40}), versions,
                                             &protocols, &mask, &window, &window, 0, &factory);
        manager->SetDialogs(&window);
        // The librarian's lists register for the partitions they show, as in the program.
        window.m_onPartitionListReady = [&]
        {
            // Registration waits for this callback because the number of partitions is not known
            // earlier. AddCallback answers 0 on success.
            for (int index = 0; index < manager->GetPartitionCount(); ++index)
                EXPECT_EQ(manager->AddCallback(index, &listener), 0);
        };
        ASSERT_TRUE(WaitFor([&] { return Logged("win: connected 0"); })) << ::testing::PrintToString(log);
        // Restore() and the tests use this pointer without looking again, so a feature that was
        // not created has to show here.
        ASSERT_NE(factory.m_backup, nullptr);
    }
    // Writes the instrument files of the archive as BIN containers, each below its folder of the
    // archive ("Samp Lib/Bank 1", ...), and zips them.
    std::string MakeArchive(const std::vector<SArchived>& files, const std::string& name = "Backup.vlb")
    {
        const std::string staging = dir / "staging";
        // Emptied on each call, since several tests build more than one archive. Only the
        // collected paths are zipped, and the staging folder is cut off their names.
        fs::remove_all(staging);
        wxArrayString paths;
        for (const SArchived& file : files)
        {
            const SSound& s = file.sound;
            const std::string folder = staging + "/" + file.folder;
            fs::create_directories(folder);
            const std::string path = folder + "/" + s.name + "." + file.extension;
            Ostrel::Protocol::FileTransfer::CFile item;
            // The container carries the place on the instrument. The folder in the archive does
            // not decide it: a Cello lying directly in "Samp Lib" is still expected in bank 1,
            // slot 0.
            item.SetName(s.name);
            item.SetBank(s.bank);
            item.SetLocation(s.slot);
            item.SetType(TypeCode(file.extension));
            item.SetVersion(1);
            item.SetCategory(0);
            {
                // The inner scope ends the stream before the file gets its time below; a write
                // after that would set the modification time to now and lose the sound's own.
                Ostrel::FileStream::CBINFileOutputStream out(path, &item);
                out.Write(s.bytes.data(), s.bytes.size());
                EXPECT_TRUE(out.Close());
            }
            const wxDateTime time(static_cast<time_t>(s.time));
            EXPECT_TRUE(Ostrel::FileSystem::SetTimes(path, &time, &time, nullptr));
            paths.Add(path);
        }
        const std::string archive = dir / name;
        CNoProgress progress;
        Ostrel::Zip::CZipArchive zip(archive, progress);
        // With the staging folder as base, entries are named like "Samp Lib/Bank 1/Alto.vsmp", the
        // form in which the restore's messages quote them.
        EXPECT_EQ(zip.Zip(paths, staging), 0) << zip.GetErrorText();
        return archive;
    }
    static std::vector<SArchived> InSampLib(const std::vector<SSound>& sounds)
    {
        std::vector<SArchived> files;
        // Banks count from 0 on the instrument and from 1 in folder names: Cello in bank 1 goes to
        // "Samp Lib/Bank 2".
        for (const SSound& s : sounds)
            files.push_back({"Samp Lib/Bank " + std::to_string(s.bank + 1), s, "vsmp"});
        return files;
    }
    // Hands the archive to the manager's download and runs the restore to its end.
    void Restore(const std::string& archive)
    {
        log.clear();
        window.m_errors.clear();
        // Samp Lib is passed for every archive, even for those that hold programs only. Which
        // partitions change follows from the folders in the archive, not from this argument.
        ASSERT_EQ(manager->Download({SampLib, 0, -1}, wxArrayString(1, wxString(archive)), 0), 0);
        // Download() returns while the restore is still going on, so its 0 says nothing about the
        // outcome; the end is seen from IsRunning() and the result from the log.
        ASSERT_TRUE(factory.m_backup->IsRunning()) << Tail();
        const bool isDone = WaitFor([&] { return !factory.m_backup->IsRunning(); });
        ASSERT_TRUE(isDone) << Tail();
        // Runs the loop a little longer, so that messages arriving just after the restore has
        // ended still reach the log before the test reads it.
        CPortTestLoop::RunFor(50);
    }
    void Reread(int partition)
    {
        // An earlier "win: finished 0" would end the wait below at once, before the new list has
        // arrived.
        log.clear();
        ASSERT_EQ(manager->GetPartitionStateAndFileList(partition), 0);
        ASSERT_TRUE(WaitFor([&] { return Logged("win: finished 0"); })) << ::testing::PrintToString(log);
    }
    std::string Tail() { return VirtualFlash::Tail(log); }
    std::vector<std::string> Statuses() { return VirtualFlash::Statuses(log); }

    CManualTimerFactory clock;
    CTempDir flash;
    CTempDir dir;
    CVirtualInstruments instruments;
    VirtualInstrument::CServer* vi = nullptr;
    // The order of these members matters: `window` is constructed with `log` and `factory` with
    // `windows`, so those come first. The manager stands last because it is given the window and
    // the factory.
    Log log;
    CCancellingWindow window{log};
    FileManagerTest::CRecordingCallback listener;
    CWindows windows;
    CTestFactory factory{windows};
    std::unique_ptr<CManager> manager;
};

// Each of these sounds has its own letter and its own length, so contents that end up under the
// wrong name show in the comparison. Alto and Bass lie in bank 0, Cello and Drum in bank 1.
const SSound Alto{"Alto", 0, 1, std::string(3000, 'a')};
const SSound Bass{"Bass", 0, 2, std::string(70000, 'b')};
const SSound Cello{"Cello", 1, 0, std::string(5000, 'c')};
const SSound Drum{"Drum", 1, 5, std::string(100, 'd')};

// Works on a copy, so the shared constants stay as they are. Name, bytes and time are kept, which
// makes the result a moved sound and not a changed one.
SSound At(SSound s, int bank, int slot)
{
    s.bank = bank;
    s.slot = slot;
    return s;
}
} // namespace

TEST_F(BackupVirtualTest, RestoresMakeThePartitionMatchTheArchive)
{
    // Differs from Bass in length (64000 instead of 70000), bytes and time but keeps name and
    // place, so it is neither a new sound nor a move.
    SSound changedBass = Bass;
    changedBass.bytes = std::string(64000, 'B');
    changedBass.time = BaseTime + 100;
    // In "swapped", Alto goes from slot 1 to 2 while Bass goes from 2 to 1, so neither target is
    // free at the start. In "moved onto a deleted sound", the target (1, 5) is held by Drum, which
    // the archive lacks. Only the identical row may report that the instrument is up to date, so
    // differences found by mistake fail there.
    const struct
    {
        const char* label;
        std::vector<SSound> instrument;
        std::vector<SSound> archive;
        const char* lastStatus;
    } cases[] = {
        {"identical", {Alto, Bass, Cello}, {Alto, Bass, Cello}, "Restore completed: Instrument is up to date."},
        {"moved", {Alto, Bass}, {Alto, At(Bass, 1, 7)}, "Restore completed successfully."},
        {"swapped", {Alto, Bass}, {At(Alto, 0, 2), At(Bass, 0, 1)}, "Restore completed successfully."},
        {"moved onto a deleted sound", {Alto, Bass, Drum}, {Alto, At(Bass, 1, 5)}, "Restore completed successfully."},
        {"missing on the instrument", {Alto}, {Alto, Cello}, "Restore completed successfully."},
        {"missing in the archive", {Alto, Bass, Cello}, {Alto}, "Restore completed successfully."},
        {"changed", {Alto, Bass}, {Alto, changedBass}, "Restore completed successfully."},
    };
    Connect();
    ASSERT_EQ(manager->GetPartitionName(SampLib), "Samp Lib");
    ASSERT_EQ(manager->GetPartitionName(Program), "Program");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Every case starts from its own instrument: the previous case's partition is cleared.
        WithStore([](auto& store) { store.Format(SampLib); });
        for (const SSound& s : c.instrument)
            Put(SampLib, s);
        Put(Program, {"Prog", 0, 0, "program", BaseTime}, "vlpg");
        Reread(SampLib);
        // Taken anew for each row, right before the restore, so the comparison below covers just
        // what this restore did to the other partition.
        const CFlashPicture programBefore = Flash(Program);

        Restore(MakeArchive(InSampLib(c.archive)));
        const std::vector<std::string> statuses = Statuses();
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back(), c.lastStatus) << ::testing::PrintToString(log);
        EXPECT_EQ(Flash(SampLib), Picture(c.archive));
        EXPECT_EQ(Flash(Program), programBefore) << "a partition the archive does not hold stays as it was";
        EXPECT_TRUE(window.m_errors.empty()) << ::testing::PrintToString(window.m_errors);
        EXPECT_EQ(windows.m_workFolderMode, 0700u);
        EXPECT_FALSE(fs::exists(windows.m_workFolder.utf8_string())) << "the work folder is removed";
        // Restore() emptied the log, so this line belongs to the present row and not to the
        // Reread() before it, which waits for the same text.
        EXPECT_NE(std::find(log.begin(), log.end(), "win: finished 0"), log.end());
    }
    // Checked once for all seven rows: the engine must not have set aside a bad frame in any of
    // them.
    EXPECT_TRUE(vi->Engine().GetBadFrames().empty());
}

// The archive lacks Old, which has to go, holds Same at its present place, and brings Fresh for
// (2, 3). The final picture is the same whether Same was kept or deleted and sent again, so the
// test does not tell these apart.
TEST_F(BackupVirtualTest, PartitionsWithRepeatableNamesAreReplacedWhole)
{
    Put(Program, {"Old", 0, 0, "old program"}, "vlpg");
    Put(Program, {"Same", 1, 0, "same program"}, "vlpg");
    Put(SampLib, Alto);
    Connect();
    const SSound same{"Same", 1, 0, "same program"};
    const SSound fresh{"Fresh", 2, 3, "fresh program"};
    Restore(MakeArchive({{"Program/Bank 2", same, "vlpg"}, {"Program/Bank 3", fresh, "vlpg"}}));
    EXPECT_EQ(Statuses().back(), "Restore completed successfully.") << Tail();
    EXPECT_EQ(Flash(Program), Picture({same, fresh}));
    EXPECT_EQ(Flash(SampLib), Picture({Alto})) << "the archive holds no sounds: the sounds stay";
}

// Three presets of 100000 bytes each do not fit into Organ Presets. Bass would be a valid change
// to Samp Lib, yet it must not arrive: sizes have to be checked for the whole archive before the
// first partition is touched.
TEST_F(BackupVirtualTest, AnArchiveBiggerThanThePartitionChangesNothing)
{
    Put(OrganPresets, {"Preset", 0, 0, "preset"}, "vlop");
    Put(SampLib, Alto);
    Connect();
    std::vector<SArchived> files;
    for (int i = 0; i < 3; ++i)
        files.push_back({"Organ Presets/Bank 1", {"Big" + std::to_string(i), 0, i, std::string(100000, 'x')}, "vlop"});
    files.push_back({"Samp Lib/Bank 1", Bass, "vsmp"});
    Restore(MakeArchive(files));
    EXPECT_EQ(Statuses().back(), "Restore failed: Backup archive is too big") << Tail();
    ASSERT_EQ(window.m_errors.size(), 1u);
    EXPECT_EQ(
        window.m_errors[0],
        "The contents of the backup archive exceeds the size of the connected instruments Organ Presets partition.");
    EXPECT_TRUE(Logged("win: error box Backup"));
    EXPECT_EQ(Flash(OrganPresets), Picture({{"Preset", 0, 0, "preset"}}));
    EXPECT_EQ(Flash(SampLib), Picture({Alto})) << "nothing is queued for the other partitions either";
}

TEST_F(BackupVirtualTest, DamagedArchivesEndWithAFailureNamingTheFile)
{
    Put(SampLib, Alto);
    Connect();
    const std::string good = MakeArchive(InSampLib({Alto, Bass}));
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A BIN container whose checksum no longer matches: one payload byte of Bass changed.
    std::string brokenSound = bytes;
    // A run of 1000 equal letters can be found in the raw archive only if the entry is stored
    // uncompressed; the assertion below catches it otherwise. Changing one byte keeps all lengths
    // and offsets, so the archive still opens.
    const size_t payload = brokenSound.find(std::string(1000, 'b'));
    ASSERT_NE(payload, std::string::npos);
    brokenSound[payload] = 'X';
    // A zip keeps its directory at the end, so half a file has none and the message can name just
    // the archive. In the second row the directory is intact, and the message names the damaged
    // entry.
    const struct
    {
        const char* label;
        std::string bytes;
        const char* status;
    } cases[] = {
        {"truncated archive", bytes.substr(0, bytes.size() / 2), "Restore failed: Backup.vlb is damaged"},
        {"entry data changed", brokenSound, "Restore failed: Samp Lib/Bank 1/Bass.vsmp in Backup.vlb is damaged"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Written over the same path, so both rows keep the name Backup.vlb that the expected
        // messages quote. The undamaged bytes were read into memory beforehand.
        std::ofstream(good, std::ios::binary | std::ios::trunc) << c.bytes;
        Restore(good);
        EXPECT_EQ(Statuses().back(), c.status) << Tail();
        EXPECT_TRUE(Logged("win: error box Restore Failed"));
        // rfind with position 0 is a test for a prefix. Either part may occur alone; what must not
        // occur is a finished transfer together with a status that reports success.
        EXPECT_FALSE(Logged("win: finished 0") && Statuses().back().rfind("Restore completed", 0) == 0);
        EXPECT_EQ(Flash(SampLib), Picture({Alto}));
    }

    // An instrument file inside the archive that is not one: its checksum is wrong, but the zip
    // entry is sound (the file was broken before it was archived).
    const std::string staging = dir / "broken";
    fs::create_directories(staging + "/Samp Lib/Bank 1");
    // The first four letters are enough to get past "is not an instrument file", the answer plain
    // text gets in a later test, so the failure comes from reading the container.
    std::ofstream(staging + "/Samp Lib/Bank 1/Bass.vsmp", std::ios::binary) << "CBIN" << std::string(40, '\0');
    CNoProgress progress;
    const std::string archive = dir / "Broken.vlb";
    Ostrel::Zip::CZipArchive zip(archive, progress);
    ASSERT_EQ(zip.Zip(wxArrayString(1, wxString(staging + "/Samp Lib/Bank 1/Bass.vsmp")), staging), 0);
    Restore(archive);
    const std::string status = Statuses().back();
    // Only the beginning is compared; the reason that follows the colon is left open.
    EXPECT_EQ(status.rfind("Restore failed: Unable to read Samp Lib/Bank 1/Bass.vsmp from Broken.vlb: ", 0), 0u)
        << status;
    EXPECT_TRUE(Logged("win: error box Restore Failed"));
    EXPECT_EQ(Flash(SampLib), Picture({Alto}));
}

TEST_F(BackupVirtualTest, ASecondRestoreWhileOneRunsIsRefusedAndChangesNothing)
{
    Put(SampLib, Alto);
    Connect();
    const std::string first = MakeArchive(InSampLib({Alto, Cello}));
    fs::create_directories(dir / "other");
    const std::string second = dir / "other/Second.vlb";
    // Lies in another folder than the first archive, so if the refused attempt moved the manager's
    // data folder, the comparison in the callback can see it.
    fs::copy_file(MakeArchive(InSampLib({Bass}), "Second.vlb"), second);
    wxString folderDuringSecond;
    windows.m_onConfirm = [&]
    {
        const wxString folder = manager->GetDataFolder();
        // Both ways in are tried while the first restore waits for its confirmation. Download()
        // still returns 0, so the refusal shows only in the answer of the feature's own Restore().
        EXPECT_EQ(manager->Download({SampLib, 0, -1}, wxArrayString(1, wxString(second)), 0), 0);
        EXPECT_EQ(factory.m_backup->Restore(second), Ostrel::Feature::CBackup::RestoreRunning);
        folderDuringSecond = manager->GetDataFolder();
        EXPECT_EQ(folderDuringSecond, folder) << "the running restore's data folder stays";
    };
    Restore(first);
    // A confirmation for the second archive would have overwritten this path.
    EXPECT_EQ(windows.m_archivePath, first);
    EXPECT_EQ(Statuses().back(), "Restore completed successfully.") << Tail();
    EXPECT_EQ(Flash(SampLib), Picture({Alto, Cello}));
}

TEST_F(BackupVirtualTest, WrongExtensionOrACancelledDialogChangesNothing)
{
    Put(SampLib, Alto);
    Connect();
    const std::string upper = MakeArchive(InSampLib({Bass}), "Backup.VLB");
    log.clear();
    // Called on the feature directly to see its answer code. The comparison minds case: ".VLB" is
    // refused at once, with a box and before any start is logged.
    EXPECT_EQ(factory.m_backup->Restore(upper), Ostrel::Feature::CBackup::RestoreWrongExtension);
    ASSERT_EQ(window.m_errors.size(), 1u);
    EXPECT_EQ(window.m_errors[0], "The extension of the backup archive Backup.VLB is unknown.\nPlease select an "
                                  "archive with the extension \".vlb\".");
    EXPECT_TRUE(Logged("win: error box Restore"));
    EXPECT_FALSE(Logged("win: started"));

    // By the time the dialog is asked, the archive is already extracted, so a "no" has to remove
    // the work folder as well as leave the flash alone.
    windows.m_answer = false;
    Restore(MakeArchive(InSampLib({Bass})));
    EXPECT_EQ(Statuses().back(), "Restore not completed: Cancelled") << Tail();
    EXPECT_FALSE(fs::exists(windows.m_workFolder.utf8_string()));
    EXPECT_EQ(Flash(SampLib), Picture({Alto}));
}

TEST_F(BackupVirtualTest, TheConfirmationSeesEveryFileTheRestoreWrites)
{
    Connect();
    // A sound lying directly in its partition's folder is compared and downloaded like any other.
    Restore(MakeArchive({{"Samp Lib/Bank 1", Alto, "vsmp"}, {"Samp Lib", Cello, "vsmp"}}));
    EXPECT_EQ(windows.m_shownFiles, (std::vector<std::string>{"Samp Lib/Bank 1/Alto.vsmp", "Samp Lib/Cello.vsmp"}));
    EXPECT_EQ(Statuses().back(), "Restore completed successfully.") << Tail();
    EXPECT_EQ(Flash(SampLib), Picture({Alto, Cello}));
}

TEST_F(BackupVirtualTest, UnpluggingDuringTheTransferEndsTheRestoreWithABox)
{
    Put(SampLib, Alto);
    Put(SampLib, Bass);
    Connect();
    SSound bigCello = Cello;
    // Alto and Bass already match the archive; the two sounds of three million bytes make the
    // transfer long enough for the cut to fall into it.
    bigCello.bytes = std::string(3000000, 'C');
    SSound bigDrum = Drum;
    bigDrum.bytes = std::string(3000000, 'D');
    const std::string archive = MakeArchive(InSampLib({Alto, Bass, bigCello, bigDrum}));
    log.clear();
    // Started by hand because the Restore() helper would wait for the end, and the instrument has
    // to be unplugged in between.
    ASSERT_EQ(manager->Download({SampLib, 0, -1}, wxArrayString(1, wxString(archive)), 0), 0);
    ASSERT_TRUE(WaitFor([&] { return Logged("win: status 0 Restoring Samp Lib partition..."); })) << Tail();
    vi->Unplug();
    ASSERT_TRUE(WaitFor([&] { return !factory.m_backup->IsRunning(); })) << Tail();
    CPortTestLoop::RunFor(50);
    EXPECT_TRUE(Logged("win: error box Backup / Restore Failed")) << Tail();
    // The link's own report of the cut may follow the restore's last word.
    const auto statuses = Statuses();
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(),
                            [](const std::string& s) { return s.rfind("Backup/restore not completed: ", 0) == 0; }))
        << Tail();
    EXPECT_FALSE(Logged("win: finished 0"));
    EXPECT_FALSE(fs::exists(windows.m_workFolder.utf8_string()));
    // The sounds the archive keeps where they were are untouched; nothing else appeared.
    const CFlashPicture after = Flash(SampLib);
    EXPECT_EQ(after.at({0, 1}), (std::pair<std::string, std::string>{"Alto", Alto.bytes}));
    EXPECT_EQ(after.at({0, 2}), (std::pair<std::string, std::string>{"Bass", Bass.bytes}));
    // How far the transfer got varies from run to run, so Cello and Drum may be there or not; only
    // a name from elsewhere is an error.
    for (const auto& [key, file] : after)
        EXPECT_TRUE(file.first == "Alto" || file.first == "Bass" || file.first == "Cello" || file.first == "Drum");
}

TEST_F(BackupVirtualTest, CancelPressedWhileTheArchiveIsVerifiedChangesNothing)
{
    Put(SampLib, Alto);
    Connect();
    SSound bigBass = Bass;
    bigBass.bytes = std::string(1000000, 'B');
    // Has to be set before the restore starts: the window looks at it when the verification status
    // appears. A million bytes give the verification work during which the panel can be asked.
    window.m_cancelsVerification = true;
    Restore(MakeArchive(InSampLib({bigBass})));
    EXPECT_EQ(Statuses().back(), "Restore not completed: Cancelled") << Tail();
    EXPECT_FALSE(Logged("win: error box Restore Failed"));
    EXPECT_TRUE(windows.m_shownFiles.empty()) << "no confirmation after a cancel";
    EXPECT_EQ(Flash(SampLib), Picture({Alto}));
}

TEST_F(BackupVirtualTest, OlderFolderNamesOfOneModelAreRestoredToTheirPartitions)
{
    // From here on `vi` is this instrument, and the partition indexes of product 7 do not apply:
    // Samp Lib is partition 0, which the name check after Connect() confirms.
    AddInstrument("brisca", 5, 214);
    constexpr int BriscaSampLib = 0;
    Put(BriscaSampLib, Alto);
    Connect();
    ASSERT_EQ(manager->GetPartitionName(BriscaSampLib), "Samp Lib");
    SSound cello = Cello;
    // Put into bank 0 to go with its folder "Bank 1". Its slot 0 does not collide with Alto in
    // slot 1.
    cello.bank = 0;
    Restore(MakeArchive({{"Samples/Bank 1", Alto, "vsmp"}, {"Samples/Bank 1", cello, "vsmp"}}, "Old.vob"));
    // The archive says "Samples", yet the confirmation already sees "Samp Lib", so the folder must
    // have its present name before the dialog reads the work folder.
    EXPECT_EQ(windows.m_shownFiles,
              (std::vector<std::string>{"Samp Lib/Bank 1/Alto.vsmp", "Samp Lib/Bank 1/Cello.vsmp"}));
    EXPECT_EQ(Statuses().back(), "Restore completed successfully.") << Tail();
    EXPECT_EQ(Flash(BriscaSampLib), Picture({Alto, cello}));
}

TEST_F(BackupVirtualTest, FilesWhoseNamesStartWithADotAreRestoredLikeAnyOther)
{
    const SSound hidden{".Hidden", 0, 3, std::string(2000, 'h')};
    Put(SampLib, Alto);
    Put(SampLib, hidden);
    Connect();
    // Only Cello is new here. A restore that skipped dotted names while reading the archive would
    // take .Hidden for a sound the archive lacks and delete it.
    Restore(MakeArchive(InSampLib({Alto, hidden, Cello})));
    EXPECT_EQ(Statuses().back(), "Restore completed successfully.") << Tail();
    EXPECT_EQ(Flash(SampLib), Picture({Alto, hidden, Cello})) << "nothing the archive holds is deleted or left out";
    EXPECT_NE(std::find(windows.m_shownFiles.begin(), windows.m_shownFiles.end(), "Samp Lib/Bank 1/.Hidden.vsmp"),
              windows.m_shownFiles.end());

    // Sent back when the instrument lost it.
    WithStore([&](auto& store) { EXPECT_TRUE(store.Remove(SampLib, hidden.bank, hidden.slot)); });
    Reread(SampLib);
    Restore(MakeArchive(InSampLib({Alto, hidden, Cello})));
    EXPECT_EQ(Statuses().back(), "Restore completed successfully.") << Tail();
    EXPECT_EQ(Flash(SampLib), Picture({Alto, hidden, Cello}));
}

TEST_F(BackupVirtualTest, EntriesTheInstrumentCannotTakeAreNamedAsTheArchiveNamesThem)
{
    Put(SampLib, Alto);
    Connect();
    const std::string staging = dir / "odd";
    fs::create_directories(staging + "/Samp Lib/Bank 1");
    std::ofstream(staging + "/Samp Lib/Bank 1/Notes.vsmp") << "only some notes";
    std::ofstream(staging + "/Samp Lib/Bank 1/Readme.txt") << "only some notes";
    // Both files hold the same plain text. Notes.vsmp has a fitting extension, so there only the
    // contents can give it away, while Readme.txt fails by its extension too.
    const struct
    {
        const char* file;
        const char* status;
    } cases[] = {
        {"Samp Lib/Bank 1/Notes.vsmp",
         "Restore failed: Samp Lib/Bank 1/Notes.vsmp in Odd.vlb is not an instrument file"},
        {"Samp Lib/Bank 1/Readme.txt",
         "Restore failed: Samp Lib/Bank 1/Readme.txt in Odd.vlb is not an instrument file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        CNoProgress progress;
        const std::string archive = dir / "Odd.vlb";
        Ostrel::Zip::CZipArchive zip(archive, progress);
        ASSERT_EQ(zip.Zip(wxArrayString(1, wxString(staging + "/" + c.file)), staging), 0);
        Restore(archive);
        EXPECT_EQ(Statuses().back(), c.status) << Tail();
        EXPECT_TRUE(Logged("win: error box Restore Failed"));
        EXPECT_EQ(Flash(SampLib), Picture({Alto}));
    }

    // An instrument file of a kind the partition does not take: the manager's own words, with the
    // file named as the archive names it.
    Restore(MakeArchive({{"Samp Lib/Bank 1", Alto, "vsmp"}, {"Samp Lib/Bank 1", Drum, "vlpg"}}));
    const std::string status = Statuses().back();
    EXPECT_EQ(status.rfind("Unable to restore: File type for \"Drum\" (vlpg) is not supported in this partition.", 0),
              0u)
        << status;
    // "velloria-restore" belongs to the name of the temporary work folder. A message quoting it
    // would point the user to a path that no longer exists.
    EXPECT_EQ(status.find("velloria-restore"), std::string::npos) << status;
    EXPECT_EQ(Flash(SampLib), Picture({Alto}));
}

TEST_F(BackupVirtualTest, AnArchiveDeclaringMoreThanTheInstrumentHoldsIsRefusedBeforeItIsExtracted)
{
    Put(SampLib, Alto);
    Connect();
    const std::string archive = MakeArchive(InSampLib({Alto, Bass}), "Bomb.vlb");
    // Bass says it is nearly 4 GB, in both of its headers.
    RunPython(dir.Path().string(), DeclaredSizeScript(archive, "Bass", 0xFFFFFFF0u));
    Restore(archive);
    // 0xFFFFFFF0 is 4294967280 bytes, 16 short of 4096 MB, and Alto's 3000 bytes carry the sum
    // past that, so it prints as 4096.0. A sum kept in 32 bits would wrap round to about 3000
    // bytes and let the archive through.
    const std::string status = Statuses().back();
    EXPECT_EQ(status.rfind("Restore failed: The files in Bomb.vlb add up to 4096.0 MB, more than the instrument can "
                           "hold (",
                           0),
              0u)
        << status;
    EXPECT_TRUE(Logged("win: error box Restore Failed"));
    EXPECT_TRUE(windows.m_shownFiles.empty()) << "no confirmation for an archive that is refused";
    EXPECT_EQ(Flash(SampLib), Picture({Alto}));
}

TEST_F(BackupVirtualTest, ARestoreCutOffWhileAChangedSoundIsSentSaysWhatWasNotStored)
{
    Put(SampLib, Alto);
    Put(SampLib, Bass);
    Connect();
    SSound changedBass = Bass;
    // Six million bytes keep the new Bass on its way long enough for the cut to come after the old
    // one is deleted and before the new one is stored.
    changedBass.bytes = std::string(6000000, 'B');
    changedBass.time = BaseTime + 100;
    const std::string archive = MakeArchive(InSampLib({Alto, changedBass}));
    log.clear();
    window.m_errors.clear();
    ASSERT_EQ(manager->Download({SampLib, 0, -1}, wxArrayString(1, wxString(archive)), 0), 0);
    // The old Bass is deleted before the new one is sent.
    ASSERT_TRUE(WaitFor([&] { return !Holds(SampLib, 0, 2); })) << Tail();
    vi->Unplug();
    ASSERT_TRUE(WaitFor([&] { return !factory.m_backup->IsRunning(); })) << Tail();
    CPortTestLoop::RunFor(50);
    // This is a condition of the test and not its result: had the new Bass arrived in time, the
    // message checked below would not apply.
    ASSERT_FALSE(Flash(SampLib).count({0, 2})) << "cut before the new Bass arrived";
    ASSERT_EQ(window.m_errors.size(), 1u) << Tail();
    const std::string box = window.m_errors[0].utf8_string();
    EXPECT_NE(box.find("\n\n\"Bass\" was deleted from the instrument to be replaced, but its version from Backup.vlb "
                       "was not stored. Running the restore again puts it back."),
              std::string::npos)
        << box;
    // Alto is the same in the archive and on the instrument, so the restore took nothing away
    // there and must not claim a loss.
    EXPECT_EQ(box.find("Alto"), std::string::npos) << box;
    EXPECT_EQ(box.find("velloria-restore"), std::string::npos) << "no path of the vanished work folder: " << box;

    // Plugged again, the same restore puts it back.
    log.clear();
    CVirtualInstruments::Plug(*vi);
    ASSERT_TRUE(WaitFor([&] { return Logged("win: connected 0"); })) << Tail();
    // The flash outlives the unplugging, so the restore now meets an instrument without Bass and
    // sends it like any sound that is not there.
    Restore(archive);
    EXPECT_EQ(Statuses().back(), "Restore completed successfully.") << Tail();
    EXPECT_EQ(Flash(SampLib), Picture({Alto, changedBass}));
}

TEST_F(BackupVirtualTest, ARestoreCutOffInAWholePartitionNamesEveryProgramItTookAway)
{
    // The Program partition is replaced whole: every program is deleted before the archive's are sent.
    std::vector<SArchived> programs;
    for (int i = 0; i < 40; ++i)
    {
        // Spreads the 40 programs over banks 0 to 4 with eight slots each: program 39 lands in
        // bank 4, slot 7.
        const SSound program{"Prog" + std::to_string(i), i / 8, i % 8, std::string(7000, static_cast<char>('a' + i))};
        Put(Program, program, "vlpg");
        SSound changed = program;
        // The letter is 32 codes away from the one this program has on the instrument, so equal
        // bytes at a place later on mean that the program there was not replaced.
        changed.bytes = std::string(7000, static_cast<char>('A' + i));
        programs.push_back({"Program/Bank " + std::to_string(i / 8 + 1), changed, "vlpg"});
    }
    Put(SampLib, Alto);
    Connect();
    const CFlashPicture before = Flash(Program);
    const std::string archive = MakeArchive(programs);
    log.clear();
    window.m_errors.clear();
    ASSERT_EQ(manager->Download({SampLib, 0, -1}, wxArrayString(1, wxString(archive)), 0), 0);
    // Unplugged once the old programs are gone, while the archive's are sent.
    ASSERT_TRUE(WaitFor([&] { return !Holds(Program, 0, 0) && !Holds(Program, 4, 7); })) << Tail();
    // The first place (0, 0) and the last (4, 7) were both seen empty, which is taken as the sign
    // that the deletion has run through the partition.
    vi->Unplug();
    ASSERT_TRUE(WaitFor([&] { return !factory.m_backup->IsRunning(); })) << Tail();
    CPortTestLoop::RunFor(50);
    // One box has to carry all the names, however many programs were lost.
    ASSERT_EQ(window.m_errors.size(), 1u) << Tail();
    const std::string box = window.m_errors[0].utf8_string();
    const CFlashPicture after = Flash(Program);
    int missing = 0;
    for (const auto& [key, file] : before)
    {
        SCOPED_TRACE(file.first);
        // The quotes are part of the search: without them, Prog1 would also be found in the name
        // Prog10.
        const bool isNamed = box.find("\"" + file.first + "\"") != std::string::npos;
        // Three outcomes are possible for a place: empty, then the program must be named; the old
        // bytes, then it must not be; or the archive's bytes already stored, for which nothing is
        // demanded here.
        const auto now = after.find(key);
        if (now == after.end())
        {
            ++missing;
            EXPECT_TRUE(isNamed) << "a program taken away is named: " << box;
        }
        else if (now->second.second == file.second)
        {
            EXPECT_FALSE(isNamed) << "a program still there as it was is not named: " << box;
        }
    }
    // If every place were filled again, the loop above would not have tested the naming at all.
    ASSERT_GT(missing, 0) << "cut before every program was sent again";
    // Stops at "puts" because the words after it can depend on how many programs were lost, which
    // varies with the moment of the cut.
    EXPECT_NE(box.find("Running the restore again puts"), std::string::npos) << box;
}
