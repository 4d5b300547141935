// The file manager on the whole instrument link: the USB port and stream of the virtual backend,
// talking to a virtual instrument through its socket. A transfer cut off in the middle ends with a
// result that names the cause, and the listener is told.
#include "FileManager/CFileManager.h"
#include "FileManager/SPartitionCache.h"

#include "FileManagerFakes.h"
#include "common/PortTestLoop.h"
#include "common/SocketInstrument.h"
#include "common/StaleSocket.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <wx/arrstr.h>

namespace
{
using FileManagerTest::CRecordingCallback;
using Ostrel::FileManager::CFileManager;
using Ostrel::FileManager::SCommandResult;

constexpr int Piano = 2; // of the profile of product 7

struct FileManagerUsbTest : ::testing::Test
{
    FileManagerUsbTest() : manager(std::make_unique<CFileManager>(link.port.get())) {}

    void Connect()
    {
        ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return port->IsOpen(); }));
        ASSERT_EQ(manager->GetPartitionList(), 0);
        ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return manager->GetPartitionCount() > Piano; }));
        ASSERT_EQ(manager->AddCallback(Piano, &listener), 0);
        ASSERT_EQ(manager->GetPartitionStatesAndFileLists(), 0);
        ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return IsReady(); })) << Last();
    }
    bool IsReady() const { return !listener.m_states.empty() && listener.m_states.back().first == 0; }
    std::string Last() const { return listener.m_log.empty() ? "" : listener.m_log.back(); }

    SSocketInstrument link{0x4000};
    std::unique_ptr<Ostrel::Port::CPortUSB>& port = link.port;
    CTempDir pc;
    CRecordingCallback listener;
    std::unique_ptr<CFileManager> manager;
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
    const std::string local = pc / "Long.vpno";
    {
        const std::vector<char> bytes(8 * 1024 * 1024, 0x5A);
        std::ofstream(local, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    wxArrayString paths;
    paths.Add(local);
    ASSERT_EQ(manager->Download({Piano, 1, -1}, paths, 0), 0) << manager->GetLastError();
    // Halfway: about half of the file's chunks have reached the instrument.
    ASSERT_TRUE(CPortTestLoop::RunUntil(
        [&] { return link.RequestCount(VirtualInstrument::CFileTransferHandler::ReqFileWrite) >= 256; }, 20000))
        << Last();
    GetParam().cut(*link.server);

    // The download ends at once with its cause, and the listener hears that the instrument is gone.
    ASSERT_TRUE(CPortTestLoop::RunUntil(
        [&]
        {
            return std::any_of(listener.m_results.begin(), listener.m_results.end(),
                               [](const SCommandResult& r) { return r.m_command == 2; });
        },
        5000))
        << Last();
    const auto download = std::find_if(listener.m_results.begin(), listener.m_results.end(),
                                       [](const SCommandResult& r) { return r.m_command == 2; });
    EXPECT_EQ(download->m_result, SCommandResult::OutcomeFailed);
    EXPECT_TRUE(download->m_message.StartsWith("Download failed: ")) << download->m_message;
    EXPECT_TRUE(download->m_message.EndsWith("the instrument was disconnected")) << download->m_message;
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
    EXPECT_EQ(manager->GetState(), CFileManager::StateNotConnected);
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
} // namespace
