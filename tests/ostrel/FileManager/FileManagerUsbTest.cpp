// The file manager on the whole instrument link: the USB port and stream of the virtual backend,
// talking to a virtual instrument through its socket, in the test or as its own program. A transfer
// cut off in the middle ends with a result that names the cause, and the listener is told.
#include "FileManager/CFileManager.h"
#include "FileManager/SPartitionCache.h"

#include "FileManagerFakes.h"
#include "common/ChildProgram.h"
#include "common/PortTestLoop.h"
#include "common/SocketInstrument.h"
#include "common/StaleSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <wx/arrstr.h>

namespace
{
using FileManagerTest::CRecordingCallback;
using Ostrel::FileManager::CFileManager;
using Ostrel::FileManager::SCommandResult;

constexpr int Piano = 2; // of the profile of product 7
constexpr uintmax_t LongFileBytes = 8 * 1024 * 1024;

bool HasDownloadResult(const CRecordingCallback& listener)
{
    return std::any_of(listener.m_results.begin(), listener.m_results.end(),
                       [](const SCommandResult& r) { return r.m_command == 2; });
}

// The download ends at once with its cause, and the listener hears that the instrument is gone.
void ExpectEndedByDisconnection(const CRecordingCallback& listener, const CFileManager& manager,
                                const std::string& local)
{
    const auto Last = [&] { return listener.m_log.empty() ? std::string() : listener.m_log.back(); };
    ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return HasDownloadResult(listener); }, 5000)) << Last();
    const auto download = std::find_if(listener.m_results.begin(), listener.m_results.end(),
                                       [](const SCommandResult& r) { return r.m_command == 2; });
    EXPECT_EQ(download->m_result, SCommandResult::OutcomeFailed);
    EXPECT_TRUE(download->m_message.StartsWith("Download failed: ")) << download->m_message;
    EXPECT_TRUE(download->m_message.Contains("the instrument was disconnected")) << download->m_message;
    EXPECT_EQ(download->m_detail, local);
    ASSERT_TRUE(CPortTestLoop::RunUntil(
        [&]
        {
            return std::any_of(listener.m_states.begin(), listener.m_states.end(),
                               [](const auto& s) { return s.first == 4; });
        }))
        << Last();
    for (const auto& [state, text] : listener.m_states)
    {
        EXPECT_FALSE(text.ends_with(": ")) << text;
    }
    EXPECT_EQ(manager.GetState(), CFileManager::StateNotConnected);
}

// The file manager on a port of the whole link; the port is made by the test that derives.
struct FileManagerOnPortTest : ::testing::Test
{
    void Connect()
    {
        ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return port->IsOpen(); }));
        ASSERT_EQ(manager->GetPartitionList(), 0);
        ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return manager->GetPartitionCount() > Piano; }));
        ASSERT_EQ(manager->AddCallback(Piano, &listener), 0);
        ASSERT_EQ(manager->GetPartitionStatesAndFileLists(), 0);
        ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return IsReady(); })) << Last();
    }
    // Starts sending a file long enough to be cut off on its way; returns its local path.
    std::string StartLongDownload()
    {
        const std::string local = pc / "Long.vpno";
        {
            const std::vector<char> bytes(LongFileBytes, 0x5A);
            std::ofstream(local, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        }
        wxArrayString paths;
        paths.Add(local);
        EXPECT_EQ(manager->Download({Piano, 1, -1}, paths, 0), 0) << manager->GetLastError();
        return local;
    }
    bool IsReady() const { return !listener.m_states.empty() && listener.m_states.back().first == 0; }
    std::string Last() const { return listener.m_log.empty() ? "" : listener.m_log.back(); }

    Ostrel::Port::CPortUSB* port = nullptr;
    CTempDir pc;
    CRecordingCallback listener;
    std::unique_ptr<CFileManager> manager;
};

struct FileManagerUsbTest : FileManagerOnPortTest
{
    FileManagerUsbTest()
    {
        port = link.port.get();
        manager = std::make_unique<CFileManager>(port);
    }
    ~FileManagerUsbTest() override { manager.reset(); }

    SSocketInstrument link{0x4000};
};

struct SCut
{
    const char* name;
    std::function<void(VirtualInstrument::CServer&)> cut;
    bool isBackAfterwards;
};

void PrintTo(const SCut& cut, std::ostream* out)
{
    *out << cut.name;
}

class FileManagerUsbCutTest : public FileManagerUsbTest, public ::testing::WithParamInterface<SCut>
{
};

TEST_P(FileManagerUsbCutTest, DownloadCutOffHalfwayEndsWithItsCause)
{
    Connect();
    const std::string local = StartLongDownload();
    // Halfway: about half of the file's chunks have reached the instrument.
    ASSERT_TRUE(CPortTestLoop::RunUntil(
        [&] { return link.RequestCount(VirtualInstrument::CFileTransferHandler::ReqFileWrite) >= 256; }, 20000))
        << Last();
    GetParam().cut(*link.server);

    ExpectEndedByDisconnection(listener, *manager, local);
    // A connection that only dropped comes back by itself; a socket left behind by a killed
    // instrument is no instrument, however long one waits.
    if (GetParam().isBackAfterwards)
    {
        EXPECT_TRUE(CPortTestLoop::RunUntil([&] { return port->IsOpen(); })) << Last();
    }
    else
    {
        CPortTestLoop::RunFor(1000);
        EXPECT_FALSE(port->IsOpen());
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, FileManagerUsbCutTest,
                         ::testing::Values(SCut{"Unplugged", [](VirtualInstrument::CServer& s) { s.Unplug(); }, false},
                                           SCut{"ConnectionDropped",
                                                [](VirtualInstrument::CServer& s) { s.DropConnection(); }, true},
                                           // What a killed instrument leaves: its sessions end, its socket file stays.
                                           SCut{"Killed",
                                                [](VirtualInstrument::CServer& s)
                                                {
                                                    const std::string path = s.GetSocketPath();
                                                    s.Unplug();
                                                    MakeStaleSocket(path);
                                                },
                                                false}),
                         [](const ::testing::TestParamInfo<SCut>& info) { return std::string(info.param.name); });

// The virtual instrument program of product 7 on a socket folder of its own, and the program's port
// on it. Killed, it says no goodbye: its sessions end, and its socket file stays in the folder, so no
// change of the folder tells of it. It holds once the parameter's bytes of a file it receives are on
// its flash, so that the kill lands there however fast the rest of the file would have followed.
struct FileManagerKilledProgramTest : FileManagerOnPortTest, ::testing::WithParamInterface<uintmax_t>
{
    FileManagerKilledProgramTest()
    {
        setenv(Velloria::VirtualWire::FolderVariable, sockets.Path().c_str(), 1);
        instrument = std::make_unique<VelloriaTest::CChildProgram>(
            VELLORIA_VI_PROGRAM,
            std::vector<std::string>{"--dir", sockets.Path().string(), "--name", "keys", "--model", "7", "--firmware",
                                     "504", "--variant", "0", "--max-message", "16384", "--flash",
                                     flash.Path().string(), "--hold-after-bytes", std::to_string(GetParam())});
        const std::string ready = instrument->ReadLine();
        EXPECT_EQ(ready.rfind("ready ", 0), 0u) << ready;
        factory = std::make_unique<Ostrel::USB::CFactory>(&owner, wxID_ANY);
        usbPort = std::make_unique<Ostrel::Port::CPortUSB>(factory.get(), Ostrel::USB::CDeviceFilter(0, {7}), &owner);
        port = usbPort.get();
        manager = std::make_unique<CFileManager>(port);
    }
    ~FileManagerKilledProgramTest() override
    {
        manager.reset();
        usbPort.reset();
        factory.reset();
        instrument.reset();
        unsetenv(Velloria::VirtualWire::FolderVariable);
    }
    std::filesystem::path PartialFile() const { return flash.Path() / ("p" + std::to_string(Piano)) / "incoming.part"; }

    CTempDir sockets;
    CTempDir flash;
    wxEvtHandler owner;
    std::unique_ptr<VelloriaTest::CChildProgram> instrument;
    std::unique_ptr<Ostrel::USB::CFactory> factory;
    std::unique_ptr<Ostrel::Port::CPortUSB> usbPort;
};

// Killed once so many bytes of the file landed on its flash: at the first bytes, halfway, and with
// the whole file there (its one reply for the file has gone out and may already have been read, so
// that no read is outstanding when the session ends).
TEST_P(FileManagerKilledProgramTest, DownloadToAnInstrumentKilledOnTheWayEndsAsAtACablePull)
{
    Connect();
    const std::string local = StartLongDownload();
    // Killed from a thread of its own the moment it tells that it holds, while the loop below keeps
    // the port going.
    const std::string held = "held " + std::to_string(GetParam());
    std::atomic<bool> isKilled{false};
    std::atomic<bool> isWatching{true};
    std::string said;
    std::thread watcher(
        [&]
        {
            while (isWatching && !isKilled)
            {
                said = instrument->ReadLine();
                if (said == held)
                {
                    instrument->Signal(SIGKILL);
                    isKilled = true;
                }
            }
        });
    CPortTestLoop::RunUntil([&] { return isKilled || HasDownloadResult(listener); }, 20000);
    isWatching = false;
    watcher.join();
    ASSERT_TRUE(isKilled) << "the instrument never held at its bytes: \"" << said << "\" " << Last();
    instrument->Wait();
    std::error_code ec;
    EXPECT_GE(std::filesystem::file_size(PartialFile(), ec), GetParam()) << ec.message();

    ExpectEndedByDisconnection(listener, *manager, local);
    // A socket left behind by a killed instrument is no instrument, however long one waits.
    CPortTestLoop::RunFor(500);
    EXPECT_FALSE(port->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(KilledAt, FileManagerKilledProgramTest,
                         ::testing::Values(uintmax_t{1}, LongFileBytes / 2, LongFileBytes));
} // namespace
