// The instrument manager with the program's own file manager, file-transfer client and port against
// a virtual instrument and its flash folder: what the windows hear when jobs succeed, fail or are cut
// off by a disconnection.
#include "USBManager/Manager.h"

#include "ManagerFakes.h"

#include "FileManager/CommandCodes.h"
#include "Protocol/FileTransfer/FileTransfer.h"
#include "USB/CDeviceFilter.h"

#include "common/ChildProgram.h"
#include "common/ManualTimerFactory.h"
#include "common/PcSoundFile.h"
#include "common/PortTestLoop.h"
#include "common/TempDir.h"
#include "ostrel/Feature/VirtualFlash.h"
#include "ostrel/FileManager/FileManagerFakes.h"
#include "ostrel/Port/VirtualInstrumentFixture.h"

#include "engine/flash/FlashStore.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"
#include "engine/protocols/MIDIX.h"
#include "engine/protocols/UI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using Ostrel::USBManager::CManager;

namespace
{
// Partitions of the profile of product 7.
constexpr int Piano = 2;
constexpr int SampLib = 3;
constexpr int Program = 4;

struct ManagerJobsTest : ::testing::Test
{
    ManagerJobsTest() : vi(&instruments.AddWithFlash("a", flash.Path())) {}
    ~ManagerJobsTest() override { manager.reset(); }

    void Put(int partition, int bank, int slot, const std::string& name, size_t size = 3000)
    {
        VirtualInstrument::SStoredFile file;
        file.name = name;
        file.size = static_cast<uint32_t>(size);
        file.type = TypeCode(partition == Program ? "vprg" : "vsmp");
        file.time = 1797500001;
        VirtualFlash::WithStore(*vi, [&](auto& store)
                                { store.Put(partition, bank, slot, file, std::vector<uint8_t>(size, 'x')); });
    }
    bool Stored(int partition, int bank, int slot)
    {
        bool found = false;
        VirtualFlash::WithStore(*vi, [&](auto& store) { found = store.Find(partition, bank, slot) != nullptr; });
        return found;
    }
    void Connect()
    {
        CVirtualInstruments::Plug(*vi);
        manager = MakeWindowManager(window, listener);
        ASSERT_TRUE(WaitFor("win: connected 0")) << Tail();
        ASSERT_EQ(manager->GetPartitionName(Piano), "Piano");
    }
    // Runs one request to its end and the follow-up reads the instrument's change reports asked for.
    void RunToEnd(const std::function<int()>& request)
    {
        log.clear();
        listener.m_log.clear();
        listener.m_results.clear();
        ASSERT_EQ(request(), 0) << Str(manager->GetLastError());
        ASSERT_TRUE(WaitFor("win: finished 0")) << Tail();
        CPortTestLoop::RunFor(300);
    }
    // Cleaning polls the instrument's erase state on the manual clock: it moves one poll period
    // every tenth turn of the loop, slowly enough that no reply timer runs out meanwhile.
    bool WaitFor(const std::string& line)
    {
        int turn = 0;
        return CPortTestLoop::RunUntil(
            [&]
            {
                if (++turn % 10 == 0)
                    clock.Advance(Ostrel::Protocol::FileTransfer::CFileTransfer::ErasePollMs);
                return Logged(line);
            },
            20000);
    }
    bool Logged(const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); }
    std::string Tail()
    {
        std::string text = VirtualFlash::Tail(log) + "--- partition listener:\n";
        for (const auto& line : listener.m_log)
            text += line + "\n";
        return text;
    }

    CManualTimerFactory clock;
    CTempDir flash;
    CTempDir pc;
    CVirtualInstruments instruments;
    VirtualInstrument::CServer* vi = nullptr;
    Log log;
    CFakeWindow window{log};
    FileManagerTest::CRecordingCallback listener;
    std::unique_ptr<CManager> manager;
};
} // namespace

// Texts a window showed that speak of a failure.
std::vector<std::string> FailureTexts(const Log& log, const std::vector<std::string>& partitionLog)
{
    std::vector<std::string> found;
    for (const auto* lines : {&log, &partitionLog})
        for (const std::string& line : *lines)
            if (line.find("failed") != std::string::npos || line.find("Failed") != std::string::npos ||
                line.rfind("win: error box", 0) == 0 || line.rfind("State 0 5", 0) == 0)
                found.push_back(line);
    return found;
}

TEST_F(ManagerJobsTest, EachFileOperationEndsWithItsOwnSuccessAndNoFailure)
{
    Put(Piano, 0, 0, "Grand");
    Put(Piano, 0, 1, "Upright");
    Put(Piano, 0, 2, "Spinet");
    Connect();
    struct SCase
    {
        const char* name;
        std::function<int()> request;
        std::string completed;
    };
    const std::vector<SCase> cases = {
        {"rename",
         [&] {
             return manager->Rename({{Piano, 0, 0}}, wxArrayString(1, "Concert"));
         },
         "Completed 7 0 Rename completed successfully."},
        {"swap",
         [&] {
             return manager->Swap({{Piano, 0, 0}}, {{Piano, 0, 1}});
         },
         "Completed 5 0 Swap completed successfully."},
        {"copy",
         [&] {
             return manager->Copy({{Piano, 0, 0}}, {{Piano, 1, -1}});
         },
         "Completed 17 0 Copy completed successfully."},
        {"move",
         [&] {
             return manager->Move({{Piano, 0, 1}}, {{Piano, 0, 7}});
         },
         "Completed 6 0 Move completed successfully."},
        {"delete",
         [&] {
             return manager->Delete({{Piano, 0, 2}});
         },
         "Completed 4 0 Delete completed successfully."},
        {"clean", [&] { return manager->Erase(Piano); }, "Completed 8 0 Clean completed successfully."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RunToEnd(c.request);
        EXPECT_NE(std::find(listener.m_log.begin(), listener.m_log.end(), c.completed), listener.m_log.end()) << Tail();
        EXPECT_EQ(FailureTexts(log, listener.m_log), std::vector<std::string>()) << Tail();
    }
    EXPECT_FALSE(Stored(Piano, 0, 1)) << "moved away";
    EXPECT_FALSE(Stored(Piano, 0, 2)) << "deleted";
    EXPECT_TRUE(Stored(Piano, 0, 7));
    EXPECT_TRUE(vi->Engine().GetBadFrames().empty());
}

TEST_F(ManagerJobsTest, AFailedReadKeepsItsTextThroughTheLaterStepsOfTheBatch)
{
    Put(Piano, 0, 0, "Grand");
    Connect();
    log.clear();
    vi->Engine().WithProtocol(12,
                              [](VirtualInstrument::IProtocolHandler* h)
                              {
                                  static_cast<VirtualInstrument::CFileTransferHandler*>(h)->FailRequest(
                                      VirtualInstrument::CFileTransferHandler::QryPartState,
                                      VirtualInstrument::CFileTransferHandler::NotFound);
                              });
    ASSERT_EQ(manager->SetFocus({Piano, 0, 0}), 0);
    // The instrument's reports while that runs: a slot that holds no file and the whole partition.
    // The follow-up batch reads the slot, which fails; the recovery's read of the partition fails
    // as well (the batch has failed), and then the whole partition is read.
    manager->InvalidateFile({Piano, 0, 9});
    manager->InvalidatePartition(Piano);
    ASSERT_TRUE(WaitFor("win: error box Operation Failed")) << Tail();
    ASSERT_FALSE(window.m_errors.empty());
    EXPECT_EQ(Str(window.m_errors.back()), "CRpyFileInfo failed: Not found (1)");
}

// An upload into a folder that holds files of the same names asks for each of them; a skipped one
// is left alone and is not fetched, the others are written.
TEST_F(ManagerJobsTest, AnUploadAsksBeforeReplacingAFileAndSkipsWhatTheUserKeeps)
{
    Put(Piano, 0, 0, "Grand", 4000);
    Put(Piano, 0, 1, "Upright", 4000);
    Put(Piano, 0, 2, "Spinet", 4000);
    Connect();
    const std::filesystem::path folder = pc.Path();
    for (const char* name : {"Grand.vsmp", "Upright.vsmp"})
        std::ofstream(folder / name) << "mine";
    const auto Read = [&](const char* name)
    {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const Ostrel::FileManager::CFileLocations all{{Piano, 0, 0}, {Piano, 0, 1}, {Piano, 0, 2}};

    // Skip for both files that are there: only the third sound comes.
    window.m_isReplaceAnswered = false;
    RunToEnd([&] { return manager->Upload(all, true, wxString(folder.string())); });
    EXPECT_EQ(std::count(log.begin(), log.end(), "ask: Upload replace/skip"), 2) << Tail();
    EXPECT_EQ(Read("Grand.vsmp"), "mine");
    EXPECT_EQ(Read("Upright.vsmp"), "mine");
    EXPECT_TRUE(std::filesystem::exists(folder / "Spinet.vsmp"));
    ASSERT_EQ(listener.m_results.size(), 3u) << Tail() << "begin, one upload, end";

    // Nothing left to fetch once every file is kept: nothing is sent, and nothing is said.
    log.clear();
    EXPECT_EQ(manager->Upload({{Piano, 0, 0}}, true, wxString(folder.string())), Ostrel::FileManager::ResultCancelled);
    EXPECT_FALSE(Logged("win: started"));

    // Replace: the instrument's file takes the place of the one that was there.
    window.m_isReplaceAnswered = true;
    RunToEnd([&] { return manager->Upload({{Piano, 0, 0}}, true, wxString(folder.string())); });
    EXPECT_NE(Read("Grand.vsmp"), "mine");
    EXPECT_EQ(Read("Grand.vsmp").size(), 4000u + 26u);
}

namespace
{
// The result of every download the partition lists heard: message and local file.
std::vector<std::pair<std::string, std::string>> DownloadResults(const FileManagerTest::CRecordingCallback& listener)
{
    std::vector<std::pair<std::string, std::string>> results;
    for (const auto& r : listener.m_results)
        if (r.m_command == Ostrel::FileManager::CommandDownload)
            results.push_back({Str(r.m_message), Str(r.m_detail)});
    return results;
}

struct SCut
{
    const char* name;
    // Arms the instrument so that the download waits where the case says.
    std::function<void(VirtualInstrument::CServer&)> hold;
    // True once the download waits there.
    std::function<bool(VirtualInstrument::CServer&)> isHeld;
};

void PrintTo(const SCut& cut, std::ostream* out)
{
    *out << cut.name;
}

using Handler = VirtualInstrument::CFileTransferHandler;

unsigned RequestCount(VirtualInstrument::CServer& vi, uint32_t code)
{
    unsigned count = 0;
    vi.Engine().WithProtocol(12, [&](VirtualInstrument::IProtocolHandler* h)
                             { count = static_cast<Handler*>(h)->GetRequestCount(code); });
    return count;
}

struct ManagerCutOffTest : ManagerJobsTest, ::testing::WithParamInterface<SCut>
{
};
} // namespace

// The instrument is unplugged after the download was asked for and before its files went out: each
// file ends with its failure, the lists hear it, and the status line says it after "Disconnected.".
TEST_P(ManagerCutOffTest, EveryQueuedFileEndsWithTheDisconnection)
{
    Connect();
    GetParam().hold(*vi);
    wxArrayString paths;
    paths.Add(WritePcSoundFile(pc.Path(), "First", 20000));
    paths.Add(WritePcSoundFile(pc.Path(), "Second", 20000));
    log.clear();
    listener.m_results.clear();
    ASSERT_EQ(manager->Download({SampLib, 0, -1}, paths, 1), 0) << Str(manager->GetLastError());
    ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return GetParam().isHeld(*vi); })) << Tail();
    vi->Unplug();
    ASSERT_TRUE(WaitFor("win: finished 1")) << Tail();

    const std::string cutOff = "Download failed: the instrument was disconnected.";
    EXPECT_EQ(DownloadResults(listener),
              (std::vector<std::pair<std::string, std::string>>{{cutOff, Str(paths[0])}, {cutOff, Str(paths[1])}}))
        << Tail();
    const auto disconnected = std::find(log.begin(), log.end(), "win: disconnected");
    ASSERT_NE(disconnected, log.end());
    EXPECT_NE(std::find(disconnected, log.end(), "win: status 0 " + cutOff), log.end()) << Tail();
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, ManagerCutOffTest,
    ::testing::Values(
        // The request waits for the display to open: its files never reached the file manager.
        SCut{"WhileTheDisplayOpens",
             [](VirtualInstrument::CServer& vi)
             {
                 vi.Engine().WithProtocol(6, [](VirtualInstrument::IProtocolHandler* h)
                                          { static_cast<VirtualInstrument::CUIHandler*>(h)->SetAnswers(false); });
             },
             [](VirtualInstrument::CServer& vi)
             {
                 unsigned begins = 0;
                 vi.Engine().WithProtocol(6,
                                          [&](VirtualInstrument::IProtocolHandler* h) {
                                              begins = static_cast<VirtualInstrument::CUIHandler*>(h)->GetBeginCount();
                                          });
                 return begins > 0;
             }},
        // The file manager holds the downloads behind the opening of the partition.
        SCut{"WhileThePartitionOpens",
             [](VirtualInstrument::CServer& vi)
             {
                 vi.Engine().WithProtocol(12, [](VirtualInstrument::IProtocolHandler* h)
                                          { static_cast<Handler*>(h)->SilenceRequest(Handler::ReqBegin); });
             },
             [](VirtualInstrument::CServer& vi) { return RequestCount(vi, Handler::ReqBegin) > 0; }},
        // The first file is on its way, the second waits.
        SCut{"WhileTheFirstFileIsSent",
             [](VirtualInstrument::CServer& vi)
             {
                 vi.Engine().WithProtocol(12, [](VirtualInstrument::IProtocolHandler* h)
                                          { static_cast<Handler*>(h)->SilenceRequest(Handler::ReqFileWrite); });
             },
             [](VirtualInstrument::CServer& vi) { return RequestCount(vi, Handler::ReqFileWrite) > 0; }}),
    [](const ::testing::TestParamInfo<SCut>& info) { return std::string(info.param.name); });

// The instrument as its own program, killed the moment the first file's bytes reach its flash: the
// file on its way ends with the cause, the one behind it as not sent.
TEST_F(ManagerJobsTest, AFileQueuedBehindOneToAKilledInstrumentProgramEndsWithTheDisconnection)
{
    CTempDir programFlash;
    VelloriaTest::CChildProgram program(VELLORIA_VI_PROGRAM,
                                        {"--dir", std::filesystem::path(vi->GetSocketPath()).parent_path().string(),
                                         "--name", "program", "--model", "7", "--firmware", "312", "--variant", "0",
                                         "--max-message", "16384", "--flash", programFlash.Path().string()});
    const std::string ready = program.ReadLine();
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    manager = MakeWindowManager(window, listener);
    ASSERT_TRUE(WaitFor("win: connected 0")) << Tail();

    wxArrayString paths;
    paths.Add(WritePcSoundFile(pc.Path(), "First", 2u << 20));
    paths.Add(WritePcSoundFile(pc.Path(), "Second", 20000));
    log.clear();
    listener.m_results.clear();
    const std::filesystem::path partial = programFlash.Path() / ("p" + std::to_string(SampLib)) / "incoming.part";
    std::atomic<bool> isKilled{false};
    std::atomic<bool> isWatching{true};
    std::thread watcher(
        [&]
        {
            while (isWatching && !isKilled)
            {
                std::error_code ec;
                if (std::filesystem::file_size(partial, ec) > 0 && !ec)
                {
                    program.Signal(SIGKILL);
                    isKilled = true;
                }
                std::this_thread::yield();
            }
        });
    ASSERT_EQ(manager->Download({SampLib, 0, -1}, paths, 1), 0) << Str(manager->GetLastError());
    const bool isFinished = WaitFor("win: finished 1");
    isWatching = false;
    watcher.join();
    ASSERT_TRUE(isKilled) << Tail();
    ASSERT_TRUE(isFinished) << Tail();
    program.Wait();

    const auto results = DownloadResults(listener);
    ASSERT_EQ(results.size(), 2u) << Tail();
    EXPECT_EQ(results[0].second, Str(paths[0]));
    EXPECT_EQ(results[0].first.rfind("Download failed: ", 0), 0u) << results[0].first;
    EXPECT_NE(results[0].first.find("the instrument was disconnected"), std::string::npos) << results[0].first;
    EXPECT_EQ(results[1], (std::pair<std::string, std::string>{"Download failed: the instrument was disconnected.",
                                                               Str(paths[1])}));
    const auto disconnected = std::find(log.begin(), log.end(), "win: disconnected");
    ASSERT_NE(disconnected, log.end());
    EXPECT_NE(std::find(disconnected, log.end(), "win: status 0 Download failed: the instrument was disconnected."),
              log.end())
        << Tail();
}
