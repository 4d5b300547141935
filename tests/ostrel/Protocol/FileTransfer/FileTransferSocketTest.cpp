// The file-transfer client on the USB port and stream of the virtual backend, talking to a virtual
// instrument through its socket: the whole road of a transfer, and the cable pulled in the middle.
#include "Protocol/FileTransfer/FileTransfer.h"

#include "common/PortTestLoop.h"
#include "common/SocketInstrument.h"
#include "ostrel/Protocol/FileTransfer/RecordingListener.h"

#include <gtest/gtest.h>
#include <wx/mstream.h>

#include <memory>
#include <random>
#include <vector>

using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::CFileTransfer;
using Bytes = std::vector<uint8_t>;

namespace
{
constexpr int Piano = 2;

struct FileTransferSocketTest : ::testing::Test
{
    FileTransferSocketTest() : client(std::make_unique<CFileTransfer>(link.port.get(), &listener)) {}

    // Starts an operation and turns the loop until a report starting with prefix arrives.
    void RunUntil(const std::string& prefix)
    {
        ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return listener.Count(prefix) > 0; }, 20000))
            << "no " << prefix << "; last: " << listener.Last();
    }

    SSocketInstrument link{0xC000};
    std::unique_ptr<VirtualInstrument::CServer>& server = link.server;
    CRecordingListener listener;
    std::unique_ptr<CFileTransfer> client;
};
} // namespace

TEST_F(FileTransferSocketTest, AFileGoesToTheFlashAndComesBackUnchanged)
{
    RunUntil("PortOpened");
    EXPECT_EQ(client->GetMaxChunkSize(), 0xC000 - 42);
    ASSERT_EQ(client->GetPartitionList(), 0);
    RunUntil("PartitionListCompleted");
    ASSERT_EQ(client->Begin(Piano), 0);
    RunUntil("BeginSent");
    Bytes bytes(3 * 1024 * 1024 + 17);
    std::mt19937 random(5);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    wxMemoryInputStream in(bytes.data(), bytes.size());
    const CFile item(Piano, 1, 2, "Socket", static_cast<int32_t>(bytes.size()), 0x76706E6F, -1, 500, 0, 0, 0);
    ASSERT_EQ(client->Download(item, &in), 0);
    RunUntil("DownloadCompleted");
    EXPECT_EQ(listener.Last(), "DownloadCompleted 0 (2,1,2) Success");

    wxMemoryOutputStream out;
    CFile read;
    ASSERT_EQ(client->Upload(item.GetKey(), &read, &out), 0);
    RunUntil("UploadCompleted");
    EXPECT_EQ(listener.Last(), "UploadCompleted 0 (2,1,2) Success");
    Bytes back(out.GetLength());
    out.CopyTo(back.data(), back.size());
    EXPECT_TRUE(back == bytes);
    EXPECT_TRUE(server->Engine().GetBadFrames().empty());
}

TEST_F(FileTransferSocketTest, ASessionDroppedDuringADownloadEndsIt)
{
    RunUntil("PortOpened");
    client->GetPartitionList();
    RunUntil("PartitionListCompleted");
    client->Begin(Piano);
    RunUntil("BeginSent");
    server->Engine().WithProtocol(
        12, [](VirtualInstrument::IProtocolHandler* h)
        { static_cast<VirtualInstrument::CFileTransferHandler*>(h)->DisconnectAtRequest(16, 5); });
    const Bytes bytes(2 * 1024 * 1024, 0x33);
    wxMemoryInputStream in(bytes.data(), bytes.size());
    ASSERT_EQ(client->Download(CFile(Piano, 0, 0, "Cut", static_cast<int32_t>(bytes.size()), 0, -1, 0, 0, 0, 0), &in),
              0);
    // The instrument ended the session: the port closes as at an unplug, so the job ends at once,
    // never by the reply timer; a chunk whose write failed first names the cause.
    ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return !client->HasJob(); }, 5000)) << listener.Last();
    EXPECT_TRUE(CPortTestLoop::RunUntil([&] { return listener.Has("PortClosed"); })) << listener.Last();
    EXPECT_EQ(listener.Count("Error Timeout"), 0u);
    for (const std::string& line : listener.m_log)
        EXPECT_FALSE(line.rfind("Error ", 0) == 0 && line.ends_with(": ")) << line;
    EXPECT_EQ(listener.Count("DownloadCompleted 0"), 0u);
    server->Engine().WithProtocol(
        12, [](VirtualInstrument::IProtocolHandler* h)
        { EXPECT_EQ(static_cast<VirtualInstrument::CFileTransferHandler*>(h)->Store().Find(Piano, 0, 0), nullptr); });
}

TEST_F(FileTransferSocketTest, UnpluggingDuringADownloadClosesTheClient)
{
    RunUntil("PortOpened");
    client->GetPartitionList();
    RunUntil("PartitionListCompleted");
    client->Begin(Piano);
    RunUntil("BeginSent");
    const Bytes bytes(32 * 1024 * 1024, 0x33);
    wxMemoryInputStream in(bytes.data(), bytes.size());
    ASSERT_EQ(client->Download(CFile(Piano, 0, 0, "Cut", static_cast<int32_t>(bytes.size()), 0, -1, 0, 0, 0, 0), &in),
              0);
    ASSERT_TRUE(CPortTestLoop::RunUntil([&] { return listener.m_percents.size() >= 3; }));
    server->Unplug();
    RunUntil("PortClosed");
    EXPECT_EQ(client->GetState(), CFileTransfer::StateClosed);
    EXPECT_FALSE(client->HasJob());
    // A chunk that could no longer be written may have ended the job first; it never succeeded.
    EXPECT_EQ(listener.Count("DownloadCompleted 0"), 0u);
    server->Engine().WithProtocol(
        12, [](VirtualInstrument::IProtocolHandler* h)
        { EXPECT_EQ(static_cast<VirtualInstrument::CFileTransferHandler*>(h)->Store().Find(Piano, 0, 0), nullptr); });
}
