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

#include "common/ManualTimerFactory.h"
#include "common/PortTestLoop.h"
#include "common/TempDir.h"
#include "ostrel/Port/VirtualInstrumentFixture.h"
#include "ostrel/USBManager/ManagerFakes.h"

#include "engine/flash/FlashStore.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"
#include "engine/protocols/MIDIX.h"
#include "engine/protocols/UI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;
using Ostrel::USBManager::CManager;

// Of the profile of product 7 (the instrument the fixture identifies as).
constexpr int SampLib = 3;
constexpr int Program = 4;
constexpr uint32_t SoundType = 0x76736D70; // "vsmp"
constexpr uint32_t ProgramType = 0x766C7067; // "vlpg"
constexpr uint32_t BaseTime = 1797500001;  // seconds since 1970, odd on purpose

struct SSound
{
    std::string name;
    int bank = 0;
    int slot = 0;
    std::string bytes;
    uint32_t time = BaseTime;
};

// (bank, slot) -> name and bytes of one partition of the flash.
using CFlashPicture = std::map<std::pair<int, int>, std::pair<std::string, std::string>>;

CFlashPicture Picture(const std::vector<SSound>& sounds)
{
    CFlashPicture picture;
    for (const SSound& s : sounds)
        picture[{s.bank, s.slot}] = {s.name, s.bytes};
    return picture;
}

class CWindows : public Ostrel::Feature::IBackupWindows
{
public:
    bool ConfirmContents(const wxString& archivePath, const wxString& workFolder,
                         Ostrel::FileManager::ICommandEx&) override
    {
        m_archivePath = archivePath;
        m_workFolder = workFolder;
        struct stat st;
        m_workFolderMode = ::stat(workFolder.utf8_string().c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
        m_shownFiles.clear();
        for (const auto& entry : fs::recursive_directory_iterator(workFolder.utf8_string()))
            if (entry.is_regular_file())
                m_shownFiles.push_back(fs::relative(entry.path(), workFolder.utf8_string()).string());
        std::sort(m_shownFiles.begin(), m_shownFiles.end());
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

class CTestFactory : public Ostrel::Feature::CFeatureFactory
{
public:
    using CFeatureFactory::CFeatureFactory;
    std::unique_ptr<Ostrel::USBManager::IFeatureObject> CreateFeature(int bit, Ostrel::FileManager::ICommandEx& command,
                                                                      Ostrel::Feature::IFeature& handler,
                                                                      const Ostrel::USBManager::SBackupInfo* backup) override
    {
        auto feature = CFeatureFactory::CreateFeature(bit, command, handler, backup);
        if (bit == Ostrel::USBManager::FeatureBackup)
            m_backup = dynamic_cast<Ostrel::Feature::CBackup*>(feature.get());
        return feature;
    }
    Ostrel::Feature::CBackup* m_backup = nullptr;
};

class CListener : public Ostrel::FileManager::ICallback
{
public:
    void OnStateAll(int, int, int, const wxString&) override {}
    void OnState(int, int, const wxString&) override {}
    void OnCommandText(int, int, const wxString&) override {}
    bool OnProgress(int, int, const Ostrel::FileManager::SProgressInfo&) override { return false; }
    void OnCommandCompleted(const Ostrel::FileManager::SCommandResult&) override {}
    void OnPartitionChanged(int, int, const Ostrel::Protocol::FileTransfer::SPartitionRecord&,
                            const Ostrel::Protocol::FileTransfer::CFileMap&, const wxString&, bool) override
    {
    }
    void OnFileChanged(int, const Ostrel::Protocol::FileTransfer::CFile&) override {}
};

class CNoProgress : public Ostrel::Zip::IZip
{
public:
    bool Progress(double) override { return false; }
};

struct BackupVirtualTest : ::testing::Test
{
    BackupVirtualTest()
    {
        VirtualInstrument::SIdentity identity = CVirtualInstruments::Supported();
        identity.maxMessageSize = 0xC000;
        vi = &instruments.Add("a", identity);
        vi->Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CUIHandler>());
        vi->Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CMIDIXHandler>());
        vi->Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CFileTransferHandler>(
            flash.Path(), VirtualInstrument::ProfileForProduct(7)));
    }
    ~BackupVirtualTest() override { manager.reset(); }

    void WithStore(const std::function<void(VirtualInstrument::CFlashStore&)>& body)
    {
        vi->Engine().WithProtocol(12, [&](VirtualInstrument::IProtocolHandler* h) {
            body(static_cast<VirtualInstrument::CFileTransferHandler*>(h)->Store());
        });
    }
    void Put(int partition, const SSound& s, uint32_t type = SoundType)
    {
        VirtualInstrument::SStoredFile file;
        file.name = s.name;
        file.size = static_cast<uint32_t>(s.bytes.size());
        file.type = type;
        file.time = s.time;
        WithStore([&](auto& store) {
            store.Put(partition, s.bank, s.slot, file, std::vector<uint8_t>(s.bytes.begin(), s.bytes.end()));
        });
    }
    CFlashPicture Flash(int partition)
    {
        CFlashPicture picture;
        WithStore([&](auto& store) {
            for (const auto& [key, file] : store.GetFiles(partition))
            {
                const auto data = store.ReadData(partition, key.first, key.second);
                picture[key] = {file.name, std::string(data.begin(), data.end())};
            }
        });
        return picture;
    }
    bool WaitFor(const std::function<bool()>& done) { return CPortTestLoop::RunUntil(done, 20000); }
    bool Logged(const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); }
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
        window.m_onPartitionListReady = [&] {
            for (int index = 0; index < manager->GetPartitionCount(); ++index)
                EXPECT_EQ(manager->AddCallback(index, &listener), 0);
        };
        ASSERT_TRUE(WaitFor([&] { return Logged("win: connected 0"); })) << ::testing::PrintToString(log);
        ASSERT_NE(factory.m_backup, nullptr);
        ASSERT_EQ(manager->GetPartitionName(SampLib), "Samp Lib");
        ASSERT_EQ(manager->GetPartitionName(Program), "Program");
    }
    // Writes the instrument files of the archive as BIN containers below "<partition>/Bank <n>/"
    // and zips them.
    std::string MakeArchive(const std::vector<std::pair<std::string, SSound>>& files, const std::string& name = "Backup.vlb")
    {
        const std::string staging = dir / "staging";
        fs::remove_all(staging);
        wxArrayString paths;
        for (const auto& [partition, s] : files)
        {
            const bool isProgram = partition == "Program";
            const std::string folder = staging + "/" + partition + "/Bank " + std::to_string(s.bank + 1);
            fs::create_directories(folder);
            const std::string path = folder + "/" + s.name + (isProgram ? ".vlpg" : ".vsmp");
            Ostrel::Protocol::FileTransfer::CFile item;
            item.SetName(s.name);
            item.SetBank(s.bank);
            item.SetLocation(s.slot);
            item.SetType(isProgram ? ProgramType : SoundType);
            item.SetVersion(1);
            item.SetCategory(0);
            {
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
        EXPECT_EQ(zip.Zip(paths, staging), 0) << zip.GetErrorText();
        return archive;
    }
    // Hands the archive to the manager's download and runs the restore to its end.
    void Restore(const std::string& archive)
    {
        log.clear();
        window.m_errors.clear();
        ASSERT_EQ(manager->Download({SampLib, 0, -1}, wxArrayString(1, wxString(archive)), 0), 0);
        const bool isDone = WaitFor([&] { return !factory.m_backup->IsRunning(); });
        ASSERT_TRUE(isDone) << Tail();
        CPortTestLoop::RunFor(50);
    }
    void Reread(int partition)
    {
        log.clear();
        ASSERT_EQ(manager->GetPartitionStateAndFileList(partition), 0);
        ASSERT_TRUE(WaitFor([&] { return Logged("win: finished 0"); })) << ::testing::PrintToString(log);
    }
    std::string Tail()
    {
        std::string text;
        for (size_t i = log.size() > 40 ? log.size() - 40 : 0; i < log.size(); ++i)
            text += log[i] + "\n";
        return text;
    }
    std::vector<std::string> Statuses()
    {
        std::vector<std::string> texts;
        for (const std::string& line : log)
            if (line.rfind("win: status 0 ", 0) == 0)
                texts.push_back(line.substr(14));
        return texts;
    }

    CManualTimerFactory clock;
    CTempDir flash;
    CTempDir dir;
    CVirtualInstruments instruments;
    VirtualInstrument::CServer* vi = nullptr;
    Log log;
    CFakeWindow window{log};
    CListener listener;
    CWindows windows;
    CTestFactory factory{windows};
    std::unique_ptr<CManager> manager;
};

const SSound Alto{"Alto", 0, 1, std::string(3000, 'a')};
const SSound Bass{"Bass", 0, 2, std::string(70000, 'b')};
const SSound Cello{"Cello", 1, 0, std::string(5000, 'c')};
const SSound Drum{"Drum", 1, 5, std::string(100, 'd')};

SSound At(SSound s, int bank, int slot)
{
    s.bank = bank;
    s.slot = slot;
    return s;
}
} // namespace

TEST_F(BackupVirtualTest, RestoresMakeThePartitionMatchTheArchive)
{
    SSound changedBass = Bass;
    changedBass.bytes = std::string(64000, 'B');
    changedBass.time = BaseTime + 100;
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
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Every case starts from its own instrument: the previous case's partition is cleared.
        WithStore([](auto& store) { store.Format(SampLib); });
        for (const SSound& s : c.instrument)
            Put(SampLib, s);
        Put(Program, {"Prog", 0, 0, "program", BaseTime}, ProgramType);
        Reread(SampLib);
        const CFlashPicture programBefore = Flash(Program);

        std::vector<std::pair<std::string, SSound>> files;
        for (const SSound& s : c.archive)
            files.emplace_back("Samp Lib", s);
        Restore(MakeArchive(files));
        const std::vector<std::string> statuses = Statuses();
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back(), c.lastStatus) << ::testing::PrintToString(log);
        EXPECT_EQ(Flash(SampLib), Picture(c.archive));
        EXPECT_EQ(Flash(Program), programBefore) << "a partition the archive does not hold stays as it was";
        EXPECT_TRUE(window.m_errors.empty()) << ::testing::PrintToString(window.m_errors);
        EXPECT_EQ(windows.m_workFolderMode, 0700u);
        EXPECT_FALSE(fs::exists(windows.m_workFolder.utf8_string())) << "the work folder is removed";
        EXPECT_NE(std::find(log.begin(), log.end(), "win: finished 0"), log.end());
    }
    EXPECT_TRUE(vi->Engine().GetBadFrames().empty());
}
