/*
 * Lets a test run the program's own manager and features against an instrument simulated in the
 * same process, then look at what ended up in its flash store. The fixture's constructor sets up
 * the instrument; a test fills the store with Put, and Connect plugs the instrument in and creates
 * the manager. The manager gets its features from the test factory, which slips a counting sink
 * between each feature and its real handler. Those counts tell a test when a run is over, and the
 * window's log shows what the user would have seen. Features and sinks exist only after Connect,
 * so nothing may ask for them earlier.
 */
#pragma once

// The instrument manager against the virtual instrument with the bundle, replace, export and
// program-convert bits of the feature mask set: the program's own file manager, file-transfer
// client and port against the instrument's firmware and its flash folder. A model whose program
// partition carries dependency lists and bundles.
#include "Feature/CBundle.h"
#include "Feature/CExport.h"
#include "Feature/CFeatureFactory.h"
#include "Feature/CProgramConvert.h"
#include "Feature/CReplace.h"
#include "Feature/IBackupWindows.h"
#include "Feature/IFeatureWindows.h"

#include "USB/CDeviceFilter.h"
#include "USBManager/FeatureHandler.h"
#include "USBManager/Manager.h"

#include "VirtualFlash.h"
#include "common/ManualTimerFactory.h"
#include "common/PcSoundFile.h"
#include "common/PortTestLoop.h"
#include "common/TempDir.h"
#include "ostrel/FileManager/FileManagerFakes.h"
#include "ostrel/Port/VirtualInstrumentFixture.h"
#include "ostrel/USBManager/ManagerFakes.h"

#include "engine/flash/FlashStore.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"
#include "engine/protocols/MIDIX.h"
#include "engine/protocols/UI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace FeatureVirtual
{
using Ostrel::USBManager::CManager;

// Partitions of the model's profile.
constexpr int Piano = 1;
constexpr int SampLib = 5;
constexpr int Program = 6;
constexpr uint32_t BaseTime = 1797500001;
// Put uses this version unless told otherwise, so a test that wants programs in need of conversion
// has to pass a lower one.
constexpr int32_t CurrentProgramVersion = 6;

struct SSound
{
    std::string name;
    int bank = 0;
    int slot = 0;
    std::string bytes;
};

using VirtualFlash::CFlashPicture;

// Builds a dependency by name, which is kind 0. A test that needs one identified by its hash
// changes kind and id on the result.
inline VirtualInstrument::SStoredDependency Uses(int partition, const std::string& name)
{
    VirtualInstrument::SStoredDependency d;
    d.present = 1;
    d.kind = 0;
    d.partition = static_cast<uint32_t>(partition);
    d.name = name;
    return d;
}

// The user's answers, recorded with the questions.
class CWindows : public Ostrel::Feature::IFeatureWindows, public Ostrel::Feature::IBackupWindows
{
  public:
    int Ask(const wxString& message, const wxString& title, bool, bool, int) override
    {
        // The question is recorded before the callback runs and m_answer is read after it, so a
        // callback can act while the question is open and still change the answer.
        m_questions.push_back(title.utf8_string() + ": " + message.utf8_string());
        if (m_onAsk)
            m_onAsk();
        return m_answer;
    }
    void SetBusy(bool isBusy) override
    {
        if (m_onBusy)
            m_onBusy(isBusy);
    }
    bool ChooseBundleDestination(const wxString&, const Ostrel::Feature::CBundleFileList&,
                                 Ostrel::FileManager::ICommandEx&, int proposedBank, bool isReplacePreselected,
                                 int& bank, bool& isReplace) override
    {
        m_proposedBank = proposedBank;
        m_replacePreselected = isReplacePreselected;
        // A negative m_bank accepts the proposal: with -1 and a proposed bank of 3 the result is
        // 3, while an m_bank of 0 picks bank 0. The bank is settled before m_onChoose runs, but
        // m_confirm is read after it.
        bank = m_bank < 0 ? proposedBank : m_bank;
        isReplace = m_isReplace;
        if (m_onChoose)
            m_onChoose();
        return m_confirm;
    }
    bool ConfirmContents(const wxString&, const wxString&, Ostrel::FileManager::ICommandEx&) override { return true; }

    int m_answer = AnswerYes;
    std::vector<std::string> m_questions;
    std::function<void()> m_onAsk;
    std::function<void()> m_onChoose;
    // Called as a feature starts and ends the work it shows a busy cursor for (zipping, unzipping).
    std::function<void(bool)> m_onBusy;
    bool m_confirm = true;
    int m_bank = -1;
    bool m_isReplace = true;
    // Stays at -99 until the dialog is asked, so a test can tell a dialog that never came up from
    // one that proposed a bank.
    int m_proposedBank = -99;
    bool m_replacePreselected = false;
};

// Counts each feature's starts and ends as the handler receives them.
class CCountingSink : public Ostrel::Feature::IFeature
{
  public:
    explicit CCountingSink(Ostrel::Feature::IFeature& next) : m_next(next) {}
    void FeatureStarted(Ostrel::USBManager::IFeatureObject* f) override
    {
        // Counted before it is passed on, so whatever the real handler does in response already
        // sees the new count.
        ++m_started;
        m_next.FeatureStarted(f);
    }
    void FeatureEnded(Ostrel::USBManager::IFeatureObject* f) override
    {
        ++m_ended;
        m_next.FeatureEnded(f);
    }
    void SetStatusText(Ostrel::USBManager::IFeatureObject* f, const wxString& t) override
    {
        m_next.SetStatusText(f, t);
    }
    void ShowMessage(Ostrel::USBManager::IFeatureObject* f, const wxString& m, const wxString& c) override
    {
        m_next.ShowMessage(f, m, c);
    }
    int Progress(Ostrel::USBManager::IFeatureObject* f, const Ostrel::FileManager::SProgressInfo& p) override
    {
        // While m_cancelProgress answers true, the feature gets 1 as if the user had pressed
        // Cancel, and the real handler does not see that progress call.
        return m_cancelProgress && m_cancelProgress() ? 1 : m_next.Progress(f, p);
    }
    void EnableCancel(Ostrel::USBManager::IFeatureObject* f, bool e) override { m_next.EnableCancel(f, e); }
    void FilesChanged(Ostrel::USBManager::IFeatureObject* f, const Ostrel::FileManager::CFileLocations& l) override
    {
        // The locations add up over all runs of the feature, so check them before starting a
        // second run.
        m_changed.insert(m_changed.end(), l.begin(), l.end());
        m_next.FilesChanged(f, l);
    }
    Ostrel::Feature::IFeature& m_next;
    int m_started = 0;
    int m_ended = 0;
    Ostrel::FileManager::CFileLocations m_changed;
    std::function<bool()> m_cancelProgress;
};

// Leaves the building of features to the real factory and only swaps the handler each one reports
// to, keeping pointers by feature bit so that tests can reach both.
class CTestFactory : public Ostrel::Feature::CFeatureFactory
{
  public:
    explicit CTestFactory(CWindows& windows) : CFeatureFactory(windows, &windows) {}
    std::unique_ptr<Ostrel::USBManager::IFeatureObject>
    CreateFeature(int bit, Ostrel::FileManager::ICommandEx& command, Ostrel::Feature::IFeature& handler,
                  const Ostrel::USBManager::SBackupInfo* backup) override
    {
        // The feature gets a reference to this sink, so the factory owns it for its whole life.
        // Holding it by unique_ptr keeps its address fixed when the vector grows.
        m_sinks.push_back(std::make_unique<CCountingSink>(handler));
        auto feature = CFeatureFactory::CreateFeature(bit, command, *m_sinks.back(), backup);
        // Not owned: the feature itself goes to the caller, so this pointer is good only as long
        // as the caller keeps the feature.
        m_features[bit] = feature.get();
        m_sinkOf[bit] = m_sinks.back().get();
        return feature;
    }
    // Gives null when no feature was created for the bit or when it is of another type.
    template <class T> T* Get(int bit) { return dynamic_cast<T*>(m_features[bit]); }
    std::map<int, Ostrel::USBManager::IFeatureObject*> m_features;
    std::map<int, CCountingSink*> m_sinkOf;
    std::vector<std::unique_ptr<CCountingSink>> m_sinks;
};

struct FeatureVirtualTest : ::testing::Test
{
    FeatureVirtualTest()
    {
        // Product 33 has to agree with the profile the file-transfer handler is given below and
        // with the list Connect passes to the device filter.
        VirtualInstrument::SIdentity identity = CVirtualInstruments::Supported();
        identity.productId = 33;
        identity.version = 210;
        identity.maxMessageSize = 0xC000;
        vi = &instruments.Add("movar", identity);
        vi->Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CUIHandler>());
        vi->Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CMIDIXHandler>());
        vi->Engine().RegisterProtocol(std::make_unique<VirtualInstrument::CFileTransferHandler>(
            flash.Path() / "movar", VirtualInstrument::ProfileForProduct(33)));
    }
    // The manager was given pointers to the window, the listener and the factory, so it has to go
    // while they still exist.
    ~FeatureVirtualTest() override { manager.reset(); }

    void WithStore(const std::function<void(VirtualInstrument::CFlashStore&)>& body)
    {
        VirtualFlash::WithStore(*vi, body);
    }
    // Writes straight into the instrument's store, not through the manager. A test that does this
    // after Connect can follow it with Reread to have the file lists fetched again.
    void Put(int partition, const SSound& s, const std::string& extension, int32_t version = CurrentProgramVersion,
             std::vector<VirtualInstrument::SStoredDependency> dependencies = {})
    {
        VirtualInstrument::SStoredFile file;
        file.name = s.name;
        file.size = static_cast<uint32_t>(s.bytes.size());
        file.type = TypeCode(extension);
        file.time = BaseTime;
        file.version = version;
        file.dependencies = std::move(dependencies);
        WithStore(
            [&](auto& store)
            { store.Put(partition, s.bank, s.slot, file, std::vector<uint8_t>(s.bytes.begin(), s.bytes.end())); });
    }
    CFlashPicture Flash(int partition) { return VirtualFlash::Picture(*vi, partition); }
    // The pointer outlives the WithStore call, so read it before the store changes again, and
    // check it for null first.
    const VirtualInstrument::SStoredFile* Stored(int partition, int bank, int slot)
    {
        const VirtualInstrument::SStoredFile* found = nullptr;
        WithStore([&](auto& store) { found = store.Find(partition, bank, slot); });
        return found;
    }
    // name -> bytes, wherever the files lie.
    std::map<std::string, std::string> ByName(int partition)
    {
        // Two files of one name leave a single entry, the later one, so tests using this need
        // distinct names.
        std::map<std::string, std::string> named;
        for (const auto& [key, file] : Flash(partition))
            named[file.first] = file.second;
        return named;
    }
    bool WaitFor(const std::function<bool()>& done) { return CPortTestLoop::RunUntil(done, 20000); }
    // Compares whole lines; part of a line does not match.
    bool Logged(const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); }
    // A failed ASSERT here only returns from Connect, and the calling test goes on unless it
    // checks HasFatalFailure.
    void Connect(int mask = Ostrel::USBManager::FeatureBundle | Ostrel::USBManager::FeatureReplace |
                            Ostrel::USBManager::FeatureExport | Ostrel::USBManager::FeatureProgramConvert)
    {
        CVirtualInstruments::Plug(*vi);
        const float versions[2] = {-1.0f, -1.0f};
        const int protocols = 14;
        manager = std::make_unique<CManager>(Ostrel::USB::CDeviceFilter(0, {5, 7, 11, 35, 39, 33, 34, 40}), versions,
                                             &protocols, &mask, &window, &window, 0, &factory);
        manager->SetDialogs(&window);
        // Set before the wait below runs the loop. The listener is registered from here because
        // the number of partitions is known only once the list has arrived.
        window.m_onPartitionListReady = [&]
        {
            for (int index = 0; index < manager->GetPartitionCount(); ++index)
                manager->AddCallback(index, &listener);
        };
        ASSERT_TRUE(WaitFor([&] { return Logged("win: connected 0"); })) << Tail();
        // These names tie the partition constants to the instrument's profile. Were the numbering
        // to change, the tests would otherwise read and write the wrong partition.
        ASSERT_EQ(manager->GetPartitionName(Program), "Program");
        ASSERT_EQ(manager->GetPartitionName(SampLib), "Samp Lib");
        ASSERT_EQ(manager->GetPartitionName(Piano), "Piano");
    }
    void Reread()
    {
        // A feature's end may come before the manager has finished the requests it queued (a
        // cancel's clean-up under a slow build): the re-read is asked for once it is idle again.
        ASSERT_TRUE(WaitFor([&] { return manager->GetState() == CManager::StateIdle; })) << Tail();
        // Cleared after the idle wait and before the request, so the "finished" line waited for
        // below belongs to this re-read.
        log.clear();
        ASSERT_EQ(manager->GetPartitionStatesAndFileLists(), 0);
        ASSERT_TRUE(WaitFor([&] { return Logged("win: finished 0"); })) << Tail();
        CPortTestLoop::RunFor(20);
    }
    // Runs until the feature of the bit has ended (its sink counted as many ends as starts).
    bool WaitForEnd(int bit)
    {
        CCountingSink* sink = factory.m_sinkOf[bit];
        // Counts add up over runs: a second run goes from 1 start and 1 end to 2 and 1, and is
        // over at 2 and 2. Asking for at least one start keeps 0 and 0 from passing as an end.
        const bool ended = WaitFor([&] { return sink->m_started > 0 && sink->m_ended >= sink->m_started; });
        // Gives late messages, or a second end that should not come, time to show before the test
        // checks the log and the counts.
        CPortTestLoop::RunFor(50);
        return ended;
    }
    std::string Tail() { return VirtualFlash::Tail(log); }
    std::vector<std::string> Statuses() { return VirtualFlash::Statuses(log); }
    std::string LastStatus()
    {
        const auto texts = Statuses();
        return texts.empty() ? std::string() : texts.back();
    }

    CManualTimerFactory clock;
    CTempDir flash;
    CTempDir dir;
    CVirtualInstruments instruments;
    VirtualInstrument::CServer* vi = nullptr;
    Log log;
    CFakeWindow window{log};
    FileManagerTest::CRecordingCallback listener;
    CWindows windows;
    CTestFactory factory{windows};
    // Declared last because it is given the window, the listener and the factory above.
    std::unique_ptr<CManager> manager;
};
} // namespace FeatureVirtual
