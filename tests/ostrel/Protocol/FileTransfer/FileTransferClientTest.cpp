// The file-transfer client's rules on scripted replies: states, texts, chunking, and the checks on
// values that come from the instrument.
#include "Protocol/FileTransfer/FileTransfer.h"

#include "common/DruvoTestPort.h"
#include "common/ManualTimerFactory.h"
#include "ostrel/Protocol/FileTransfer/RecordingListener.h"

#include "Common/Crc16.h"

#include <gtest/gtest.h>
#include <wx/mstream.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::CFileTransfer;
using Bytes = std::vector<uint8_t>;

namespace
{
// Appends the highest byte first, so 18 becomes 00 00 00 12.
void Put(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<uint8_t>(v >> s));
}

// Builds a payload of 32-bit numbers. The wide parameter type takes both -1 and large unsigned
// values in one list; the cast then turns -1 into FF FF FF FF.
Bytes Numbers(std::initializer_list<int64_t> values)
{
    Bytes b;
    for (int64_t v : values)
        Put(b, static_cast<uint32_t>(v));
    return b;
}

// Wraps a payload as the instrument would: total length, protocol 12, version, code, payload, CRC.
// The 18 are four numbers of four bytes and two CRC bytes, so an empty payload gives a length of
// 18. The CRC starts at 0xFFFF and covers everything before it, so it must be added last.
Bytes Frame(uint32_t version, uint32_t code, const Bytes& payload)
{
    Bytes b;
    Put(b, static_cast<uint32_t>(18 + payload.size()));
    Put(b, 12);
    Put(b, version);
    Put(b, code);
    b.insert(b.end(), payload.begin(), payload.end());
    const uint16_t crc = Crc16Update(b.data(), static_cast<uint32_t>(b.size()), 0xFFFF);
    b.push_back(static_cast<uint8_t>(crc >> 8));
    b.push_back(static_cast<uint8_t>(crc));
    return b;
}

// A port of a chosen largest message size.
class CPort : public CDruvoTestPort
{
  public:
    int GetMaxMessageSize() const override { return m_maxMessageSize; }
    int m_maxMessageSize = 0x4000;
};

// One partition entry of version 10: name, values, 13 flags.
Bytes PartitionEntry(const std::string& name, uint32_t blockSize, uint32_t unit, bool slotCounted = false)
{
    Bytes b = Numbers({static_cast<int64_t>(name.size())});
    b.insert(b.end(), name.begin(), name.end());
    // The third number is the transfer unit, of which the client's chunks must be multiples.
    Bytes values = Numbers({blockSize, 64, unit, 31});
    b.insert(b.end(), values.begin(), values.end());
    // Flags count from 1 here: 2 and 11 are set, 10 follows slotCounted and the others are 0.
    for (int flag = 1; flag <= 13; ++flag)
        b.push_back(flag == 10 ? slotCounted : (flag == 2 || flag == 11));
    return b;
}

struct FileTransferClientTest : ::testing::Test
{
    void Start(int maxMessageSize = 0x4000)
    {
        // Set before the client is made and told that the port is open, so that either step finds
        // the size the test wants.
        port.m_maxMessageSize = maxMessageSize;
        client = std::make_unique<CFileTransfer>(&port, &listener);
        // Time and pauses go to the fixture before the port opens: the clock moves only by
        // Advance, and a wait only adds to waited.
        client->SetClock([this] { return clock.Now(); });
        client->SetWait([this](int ms) { waited += ms; });
        port.NotifyOpened();
    }
    void Deliver(uint32_t code, const Bytes& payload, uint32_t version = 10)
    {
        // A port code other than 0 means that the frame never reached the client, which would
        // otherwise show up later as a puzzling state.
        EXPECT_EQ(port.Deliver(Frame(version, code, payload)), 0);
    }
    // Code and payload of a sent frame.
    uint32_t SentCode(size_t i) const
    {
        // The code is the fourth number of the header, at bytes 12 to 15.
        const Bytes& b = port.m_sent.at(i).bytes;
        return (uint32_t(b[12]) << 24) | (uint32_t(b[13]) << 16) | (uint32_t(b[14]) << 8) | b[15];
    }
    uint32_t SentNumber(size_t i, size_t field) const
    {
        const Bytes& b = port.m_sent.at(i).bytes;
        // Fields count from 0 behind the 16 bytes of header, so field 3 starts at byte 28. The
        // field must lie within the payload; at() guards only the frame index.
        const size_t at = 16 + 4 * field;
        return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
    }
    // Lists one partition of the given transfer unit and opens it.
    void OpenPartition(uint32_t unit = 512)
    {
        // Plays the instrument's part in three exchanges: the list is answered with code 1, the
        // bank query with code 3 and Begin with code 5. Start must have run before.
        client->GetPartitionList();
        Bytes list = Numbers({0});
        // The number of partitions is a single byte after the four-byte result.
        list.push_back(1);
        const Bytes entry = PartitionEntry("Piano", 4096, unit);
        list.insert(list.end(), entry.begin(), entry.end());
        Deliver(1, list);
        // Result 0 for partition 0, then one byte for two banks. Each bank is a name with its
        // length in front, followed by its 16 slots.
        Bytes banks = Numbers({0, 0});
        banks.push_back(2);
        for (char name : {'A', 'B'})
        {
            const Bytes length = Numbers({1});
            banks.insert(banks.end(), length.begin(), length.end());
            banks.push_back(static_cast<uint8_t>(name));
            const Bytes slots = Numbers({16});
            banks.insert(banks.end(), slots.begin(), slots.end());
        }
        Deliver(3, banks);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(listener.Last(), "PartitionListCompleted 0 1 Success");
        client->Begin(0);
        Deliver(5, Numbers({0, 0}));
        ASSERT_EQ(client->GetOpenPartition(), 0);
        // From here on both logs hold only what the test itself causes, so SentCode(0) is its
        // first request.
        port.m_sent.clear();
        listener.m_log.clear();
    }

    CManualTimerFactory clock;
    CPort port;
    CRecordingListener listener;
    // Declared after the clock, port and listener and so destroyed before them, while its pointers
    // to them are still valid.
    std::unique_ptr<CFileTransfer> client;
    int waited = 0;
};
} // namespace

TEST_F(FileTransferClientTest, AReplyOutOfTurnIsReportedWithItsNameAndTheState)
{
    Start();
    // Code 21 acknowledges a delete, but no delete was requested.
    Deliver(21, Numbers({0, 1, 2}));
    EXPECT_EQ(listener.Last(), "Error Unexpected message: CAckFileDelete (m_state == 0)");
    EXPECT_EQ(client->GetState(), CFileTransfer::StateError);
    // The error state lasts until the owner calls ClearPending; until then a new request is
    // refused as busy.
    EXPECT_EQ(client->GetPartitionList(), CFileTransfer::ResultBusy);
    client->ClearPending();
    struct SCase
    {
        uint32_t code;
        Bytes payload;
        const char* name;
    };
    const SCase cases[] = {{35, Numbers({0}), "CAckBlockErase"},
                           {37, Numbers({0}), "CAckFormat"},
                           {39, Numbers({0, 1, 1, 0}), "CRpyStatusErase"},
                           {56, Numbers({0}), "CAckEraseCancel"},
                           {1, Bytes{0, 0, 0, 0, 0}, "CRpyPartList"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Deliver(c.code, c.payload);
        EXPECT_EQ(listener.Last(), std::string("Error Unexpected message: ") + c.name + " (m_state == 0)");
        client->ClearPending();
    }
}

TEST_F(FileTransferClientTest, RequestsAreRefusedOutsideIdleAndOutsideTheOpenPartition)
{
    Start();
    // Partitions run from 0 to 31, so these are the nearest numbers outside either end. Both are
    // refused before anything is sent.
    EXPECT_EQ(client->Begin(32), CFileTransfer::ResultPartitionError);
    EXPECT_EQ(client->Begin(-1), CFileTransfer::ResultPartitionError);
    EXPECT_TRUE(port.m_sent.empty());
    // No partition is open yet, so even a valid number is refused.
    EXPECT_EQ(client->Delete({0, 0, 0}), CFileTransfer::ResultPartitionError);
    EXPECT_EQ(client->Begin(3), 0);
    // Begin(3) still waits for its reply. The second call is refused without sending, which leaves
    // one frame in all.
    EXPECT_EQ(client->Begin(4), CFileTransfer::ResultBusy);
    EXPECT_EQ(port.m_sent.size(), 1u);
    EXPECT_EQ(CFileTransfer::GetResultText(3), "Busy");
    EXPECT_EQ(CFileTransfer::GetResultText(4), "Partition error");
    EXPECT_EQ(CFileTransfer::GetResultText(9), "Unknown error");
}

TEST_F(FileTransferClientTest, APartitionListAsksForEachPartitionsBanks)
{
    Start();
    client->GetPartitionList();
    // Result 0 and no partitions: there are no banks to ask for, so the list completes at once and
    // the first request stays the only one.
    Deliver(1, Bytes{0, 0, 0, 0, 0});
    EXPECT_EQ(listener.Last(), "PartitionListCompleted 0 0 Success");
    EXPECT_EQ(port.m_sent.size(), 1u);

    port.m_sent.clear();
    client->GetPartitionList();
    Bytes list = {0, 0, 0, 0, 3};
    for (const char* name : {"A", "B", "C"})
    {
        const Bytes entry = PartitionEntry(name, 4096, 512);
        list.insert(list.end(), entry.begin(), entry.end());
    }
    Deliver(1, list);
    for (int p = 0; p < 3; ++p)
    {
        // Frame 0 was the list request, so the bank query for partition p is frame 1 + p. It is
        // answered below with no banks.
        ASSERT_EQ(SentCode(1 + p), 2u);
        EXPECT_EQ(SentNumber(1 + p, 0), static_cast<uint32_t>(p));
        Bytes banks = Numbers({0, p});
        banks.push_back(0);
        Deliver(3, banks);
    }
    EXPECT_EQ(listener.Last(), "PartitionListCompleted 0 3 Success");
    // One completion for the empty list and one for this list, not one for each partition.
    EXPECT_EQ(listener.Count("PartitionListCompleted"), 2u);
}

TEST_F(FileTransferClientTest, CountsAndPartitionsBeyondTheRecordsFailTheList)
{
    Start();
    client->GetPartitionList();
    // One more than the 32 partitions the client keeps. All 33 entries are really present, so the
    // count itself is the reason for the failure.
    Bytes tooMany = {0, 0, 0, 0, 33};
    for (int i = 0; i < 33; ++i)
    {
        const Bytes entry = PartitionEntry("P", 4096, 512);
        tooMany.insert(tooMany.end(), entry.begin(), entry.end());
    }
    Deliver(1, tooMany);
    EXPECT_EQ(listener.Last(), "PartitionListCompleted 1 0 CRpyPartList failed: 33 partitions (at most 32)");
    client->ClearPending();

    struct SCase
    {
        const char* name;
        int32_t partition;
        int banks;
    };
    // The list names only partition 0, so replies for 5 and 40 don't belong to it. In the last
    // case the partition fits, but 129 banks are one more than the 128 of a record.
    const SCase cases[] = {{"another partition", 5, 1},
                           {"a partition outside the records", 40, 1},
                           {"more banks than a record holds", 0, 129}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        client->GetPartitionList();
        Bytes list = {0, 0, 0, 0, 1};
        const Bytes entry = PartitionEntry("P", 4096, 512);
        list.insert(list.end(), entry.begin(), entry.end());
        Deliver(1, list);
        Bytes banks = Numbers({0, c.partition});
        banks.push_back(static_cast<uint8_t>(c.banks));
        for (int i = 0; i < c.banks; ++i)
        {
            // A bank with an empty name, given by length 0, and 8 slots.
            const Bytes bank = Numbers({0, 8});
            banks.insert(banks.end(), bank.begin(), bank.end());
        }
        Deliver(3, banks);
        // Searching at position 0 only makes this a test for the prefix; the cause that follows
        // may differ between the cases.
        EXPECT_EQ(listener.Last().rfind("PartitionListCompleted 1 1 CRpyBankList failed:", 0), 0u) << listener.Last();
        EXPECT_EQ(client->GetState(), CFileTransfer::StateError);
        client->ClearPending();
    }
}

TEST_F(FileTransferClientTest, ChunksAreMultiplesOfTheTransferUnit)
{
    Start(0xC000);
    // A write frame keeps 42 bytes for things other than file data, which leaves 49152 - 42 =
    // 49110.
    EXPECT_EQ(client->GetMaxChunkSize(), 0xC000 - 42);
    OpenPartition(512);
    const Bytes data(100000, 0x5A);
    // The stream reads the data in place, and the client reads from the stream chunk by chunk, so
    // both must live until the last chunk is read.
    wxMemoryInputStream in(data.data(), data.size());
    CFile item(0, 1, 2, "Big", 100000, 0, -1, 0, 0, 0, 0);
    ASSERT_EQ(client->Download(item, &in), 0);
    // 49110 bytes hold 95 whole units of 512, and 95 x 512 = 48640.
    EXPECT_EQ(client->GetChunkSize(), 48640);
    ASSERT_EQ(SentCode(0), 10u);
    EXPECT_EQ(SentNumber(0, 4), 0xFFFFFFFFu); // unknown time
    Deliver(11, Numbers({0, 1, 2}));
    const uint32_t offsets[] = {0, 48640, 97280};
    // The rest, 100000 - 2 x 48640 = 2720, is sent as it is, although it isn't a multiple of 512.
    const uint32_t lengths[] = {48640, 48640, 2720};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_EQ(SentCode(1 + i), 16u);
        EXPECT_EQ(SentNumber(1 + i, 2), offsets[i]);
        EXPECT_EQ(SentNumber(1 + i, 3), lengths[i]);
        // No reply timer runs while the chunks are written.
        EXPECT_EQ(clock.GetRunningCount(), 0);
        // The last sequence number belongs to the chunk just written. Reporting it complete is
        // what makes the client send the next one.
        client->OnSendComplete(port.m_nextSequence - 1);
    }
    // The create request and three chunks.
    EXPECT_EQ(port.m_sent.size(), 4u);
    // The final acknowledgement is awaited under the reply timer.
    EXPECT_EQ(clock.GetRunningCount(), 1);
    // Code 17 acknowledges the data and draws the close request, code 14. Only the reply to that
    // completes the download.
    Deliver(17, Numbers({0, 1, 2}));
    ASSERT_EQ(SentCode(4), 14u);
    Deliver(15, Numbers({0, 1, 2}));
    EXPECT_EQ(listener.Last(), "DownloadCompleted 0 (0,1,2) Success");
}

TEST_F(FileTransferClientTest, ATransferUnitOfZeroImposesNoMultiple)
{
    Start(0x4000);
    OpenPartition(0);
    const Bytes data(10, 1);
    wxMemoryInputStream in(data.data(), data.size());
    ASSERT_EQ(client->Download(CFile(0, 0, 0, "Z", 10, 0, -1, 0, 0, 0, 0), &in), 0);
    // With no unit to round down to, the chunk takes all of 16384 - 42 = 16342 bytes. The zero
    // must not be used as a divisor.
    EXPECT_EQ(client->GetChunkSize(), 0x4000 - 42);
}

TEST_F(FileTransferClientTest, AnUploadTakesOnlyTheBytesItAskedFor)
{
    struct SCase
    {
        const char* name;
        uint32_t offset, length;
        size_t dataBytes;
    };
    // The file has 100 bytes, asked for from offset 0. The replies bring nothing, half of them, or
    // the right amount from offset 4. The stated length matches the bytes present in each, so only
    // the comparison with the request can refuse them.
    const SCase cases[] = {{"no bytes", 0, 0, 0}, {"fewer bytes", 0, 50, 50}, {"another offset", 4, 100, 100}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        port.m_sent.clear();
        listener.m_log.clear();
        Start();
        OpenPartition();
        CFile item;
        wxMemoryOutputStream out;
        ASSERT_EQ(client->Upload({0, 0, 1}, &item, &out), 0);
        Bytes info = Numbers({0, 0, 1, 100, 0, 0, 0, 0, 1, 'A' << 24, 0, 0, 0});
        // The letter sits in the highest byte of number 9, at index 36. Removing indexes 37 to 39
        // leaves a one-byte name behind its length.
        info.erase(info.begin() + 9 * 4 + 1, info.begin() + 10 * 4); // name "A": length 1, one byte
        Deliver(31, info);
        ASSERT_EQ(listener.Last(), "UploadStarted");
        Deliver(13, Numbers({0, 0, 1}));
        Bytes reply = Numbers({0, 0, 1, c.offset, c.length});
        reply.resize(reply.size() + c.dataBytes, 7);
        Deliver(19, reply);
        EXPECT_EQ(listener.Last().rfind("UploadCompleted 1 (0,0,1) CReqFileRead failed:", 0), 0u) << listener.Last();
        // The reply is checked before its data is written, so a refused one leaves the stream
        // empty and ends the job.
        EXPECT_EQ(out.GetLength(), 0);
        EXPECT_FALSE(client->HasJob());
        // Ends this client while item and out still exist. It also keeps two clients off the port,
        // as the assignment in Start would build the new one before destroying the old.
        client.reset();
    }
}

TEST_F(FileTransferClientTest, AnEmptyUploadReportsAHundredPercent)
{
    Start();
    OpenPartition();
    CFile item;
    wxMemoryOutputStream out;
    EXPECT_EQ(0, client->Upload({0, 0, 1}, &item, &out));
    Bytes info = Numbers({0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Deliver(31, info);
    Deliver(13, Numbers({0, 0, 1}));
    ASSERT_EQ(SentCode(2), 18u);
    // Even an empty file is read once, with length 0. The reply to that read moves the upload on
    // to the close.
    EXPECT_EQ(SentNumber(2, 3), 0u);
    Deliver(19, Numbers({0, 0, 1, 0, 0}));
    ASSERT_EQ(listener.m_percents.size(), 1u);
    // 0 of 0 bytes has to count as complete instead of being divided.
    EXPECT_DOUBLE_EQ(listener.m_percents[0], 100.0);
    ASSERT_EQ(SentCode(3), 14u);
    Deliver(15, Numbers({0, 0, 1}));
    EXPECT_EQ(listener.Last(), "UploadCompleted 0 (0,0,1) Success");
}

TEST_F(FileTransferClientTest, AListingThatDoesNotMoveOnFails)
{
    Start();
    OpenPartition();
    client->PartStateAndFileList(0);
    Deliver(9, Numbers({0, 1, 10, 5, 0, 0}));
    ASSERT_EQ(SentCode(1), 32u);
    // The walk begins at -1, ahead of slot 0, and later goes on from the last file found.
    EXPECT_EQ(SentNumber(1, 1), 0xFFFFFFFFu);
    Deliver(33, Numbers({0, 0, 3}));
    Bytes info = Numbers({0, 0, 3, 10, 0, 0, 0, 0, 0, 0, 0, 0});
    Deliver(31, info);
    // Frame 2 asked for the file's information, so the walk continues in frame 3, from slot 3.
    ASSERT_EQ(SentCode(3), 32u);
    EXPECT_EQ(SentNumber(3, 1), 3u);
    // The same file again would list for ever.
    Deliver(33, Numbers({0, 0, 3}));
    EXPECT_EQ(listener.Last(), "PartitionStateList 1 CRpyFileIterate failed: location 0:3 does not follow 0:3");
}

TEST_F(FileTransferClientTest, AListingGoesThroughEveryBankAndKeepsUnreadableFiles)
{
    Start();
    OpenPartition();
    client->PartStateAndFileList(0);
    Deliver(9, Numbers({0, 1, 10, 5, 0, 0}));
    Deliver(33, Numbers({0, 0, 2}));
    // Result 8 means that the information could not be read. The file is listed all the same,
    // under a placeholder name.
    Deliver(31, Numbers({8, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A result of 1 ends this bank, not the listing: the client goes on with bank 1 and starts
    // again at -1.
    Deliver(33, Numbers({1, 0, 2}));
    ASSERT_EQ(SentCode(4), 32u);
    EXPECT_EQ(SentNumber(4, 0), 1u);
    EXPECT_EQ(SentNumber(4, 1), 0xFFFFFFFFu);
    // OpenPartition listed two banks, so the end of bank 1 completes the listing.
    Deliver(33, Numbers({1, 1, -1}));
    EXPECT_EQ(listener.Last(), "PartitionStateList 0 Success");
    const CFile* item = listener.m_files.Find(0, 0, 2);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetName(), "(Unknown name)");
    // This status is the client's own; the reply holds 0 in all numbers after the key.
    EXPECT_EQ(item->GetStatus(), 2);
}

TEST_F(FileTransferClientTest, ATimeOutDuringAListingReportsOnlyTheError)
{
    Start();
    OpenPartition();
    client->PartStateAndFileList(0);
    Deliver(9, Numbers({0, 1, 10, 5, 0, 0}));
    clock.Advance(20000);
    EXPECT_EQ(listener.Last(), "Error Timeout: No reply from synth");
    // The error alone ends the job, and no completion of the listing is reported beside it.
    EXPECT_EQ(listener.Count("PartitionState"), 0u);
    EXPECT_EQ(client->GetState(), CFileTransfer::StateError);
}

TEST_F(FileTransferClientTest, NotificationsAndPortNews)
{
    Start();
    client->InvalidateEnable(-2, true);
    // A notification may come while nothing is pending. It is reported and leaves the state alone,
    // unlike a reply out of turn.
    Deliver(46, Numbers({5, -2}));
    EXPECT_EQ(listener.Last(), "InvalidateEnable 1 -2");
    EXPECT_EQ(client->GetState(), 0);
    Deliver(43, Numbers({1, 2}));
    EXPECT_EQ(listener.Last(), "InvalidateBank 1 2");
    // While the client is idle a port error concerns no job and isn't passed on, so the last entry
    // stays the bank's.
    port.NotifyError({2, 0});
    EXPECT_EQ(listener.Last(), "InvalidateBank 1 2");
    client->GetPartitionList();
    // The same error is reported once a request is waiting. The state stays, so the request is
    // still pending.
    port.NotifyError({2, 0});
    EXPECT_EQ(listener.Last(), "Error Message CRC error");
    EXPECT_EQ(client->GetState(), CFileTransfer::StatePartList);
    port.NotifyClosed();
    EXPECT_EQ(listener.Last(), "PortClosed");
    EXPECT_EQ(client->GetState(), CFileTransfer::StateClosed);
    EXPECT_EQ(clock.GetRunningCount(), 0);
    // ClearPending must not turn a closed client into an idle one.
    client->ClearPending();
    EXPECT_EQ(client->GetState(), CFileTransfer::StateClosed);
}

TEST_F(FileTransferClientTest, ALateWriteAcknowledgementAfterACancelIsDropped)
{
    Start();
    OpenPartition();
    const Bytes data(40000, 1);
    wxMemoryInputStream in(data.data(), data.size());
    // Cancels at the first progress report, which comes when the first chunk is complete.
    listener.m_cancelAtProgress = 1;
    client->Download(CFile(0, 0, 0, "C", 40000, 0, -1, 0, 0, 0, 0), &in);
    Deliver(11, Numbers({0, 0, 0}));
    client->OnSendComplete(port.m_nextSequence - 1);
    EXPECT_EQ(client->GetState(), CFileTransfer::StateDownloadCancelClose);
    // This acknowledges the chunk written before the cancel. It must not pass for the reply to the
    // close, so the state stays and the timer goes on waiting for that reply.
    Deliver(17, Numbers({0, 0, 0}));
    EXPECT_EQ(client->GetState(), CFileTransfer::StateDownloadCancelClose);
    EXPECT_EQ(clock.GetRunningCount(), 1);
    // The close reports a failure, yet the cleanup goes on: code 20 deletes the partial file, and
    // the acknowledgement of that ends the job as cancelled.
    Deliver(15, Numbers({38, 0, 0}));
    ASSERT_EQ(SentCode(port.m_sent.size() - 1), 20u);
    Deliver(21, Numbers({0, 0, 0}));
    EXPECT_EQ(listener.Last(), "DownloadCompleted 2 (0,0,0) Download cancelled");
}

TEST_F(FileTransferClientTest, AProgressReportThatClearsEverythingPendingEndsTheDownloadThere)
{
    Start();
    OpenPartition();
    const Bytes data(40000, 1);
    wxMemoryInputStream in(data.data(), data.size());
    client->Download(CFile(0, 0, 0, "C", 40000, 0, -1, 0, 0, 0, 0), &in);
    Deliver(11, Numbers({0, 0, 0}));
    const size_t sent = port.m_sent.size();
    // The listener meets a port error while it reports progress and clears the pending job.
    listener.m_onProgress = [&] { client->ClearPending(); };
    // The report runs inside this call and takes the job away. The client must look at its state
    // again afterwards, or it would send another chunk for a download that no longer exists.
    client->OnSendComplete(port.m_nextSequence - 1);
    EXPECT_EQ(port.m_sent.size(), sent);
    EXPECT_NE(client->GetState(), CFileTransfer::StateDownloadWrite);
}

TEST_F(FileTransferClientTest, AChunkThePortCannotSendEndsTheDownload)
{
    Start();
    OpenPartition();
    const Bytes data(40000, 1);
    wxMemoryInputStream in(data.data(), data.size());
    client->Download(CFile(0, 0, 0, "C", 40000, 0, -1, 0, 0, 0, 0), &in);
    // Set after the create request has gone out, so the first chunk is what fails.
    port.m_isSendFailing = true;
    Deliver(11, Numbers({0, 0, 0}));
    EXPECT_EQ(listener.Last(), "DownloadCompleted 1 (0,0,0) CReqFileWrite failed: the data could not be sent");
    EXPECT_EQ(client->GetState(), CFileTransfer::StateError);
}

TEST_F(FileTransferClientTest, AChunkThePortRefusesWithACauseEndsTheDownloadWithThatCause)
{
    Start();
    OpenPartition();
    const Bytes data(40000, 1);
    wxMemoryInputStream in(data.data(), data.size());
    client->Download(CFile(0, 0, 0, "C", 40000, 0, -1, 0, 0, 0, 0), &in);
    port.m_isSendFailing = true;
    // When the port gives a cause, its own text replaces the general one of the test above.
    port.m_sendError = {Druvo::Port::PortSendFailed, 0};
    Deliver(11, Numbers({0, 0, 0}));
    EXPECT_EQ(listener.Last(), "DownloadCompleted 1 (0,0,0) CReqFileWrite failed: " +
                                   port.GetErrorText(Druvo::Port::PortSendFailed).ToStdString());
    EXPECT_EQ(client->GetState(), CFileTransfer::StateError);
}

TEST_F(FileTransferClientTest, APollDueWhileItsTimerRunsWaitsOnTheSpot)
{
    Start();
    OpenPartition();
    EXPECT_EQ(0, client->Erase(0, 10));
    Deliver(35, Numbers({0}));
    EXPECT_EQ(client->GetState(), CFileTransfer::StateErasePoll);
    const size_t sent = port.m_sent.size();
    // A status reply while the poll timer still runs.
    Deliver(39, Numbers({0, 10, 3, 1}));
    // The query is due only after the poll interval, so the client waits that long through the
    // replaced wait function and then sends code 38 at once. No real time passes.
    EXPECT_EQ(waited, CFileTransfer::ErasePollMs);
    ASSERT_EQ(port.m_sent.size(), sent + 1);
    EXPECT_EQ(SentCode(sent), 38u);
    // Erased above requested shows at most 100 percent; the completion passes what was sent.
    Deliver(39, Numbers({0, 10, 12, 0}));
    EXPECT_EQ(listener.Last(), "EraseCompleted 0 10 12 Erase completed successfully.");
    // 3 of 10 gives 30 percent. The final status goes straight to the completion and adds no
    // progress report of its own.
    EXPECT_DOUBLE_EQ(listener.m_percents.back(), 30.0);
}

TEST_F(FileTransferClientTest, ABeginNamingAPartitionOutsideTheRecordsFails)
{
    Start();
    client->Begin(3);
    // The number comes from the instrument and lies outside the 32 records. It has to be refused
    // before it is used, and no partition counts as open afterwards.
    Deliver(5, Numbers({0, 77}));
    EXPECT_EQ(listener.Last(), "BeginSent 1 77 CReqBegin failed: partition 77 out of range");
    EXPECT_EQ(client->GetOpenPartition(), -1);
}

TEST_F(FileTransferClientTest, TheRateIsEstimatedOnlyAfterThreeSeconds)
{
    Start(0x4000);
    OpenPartition(512);
    // Three full chunks, as 16342 bytes hold 31 units of 512, which is 15872.
    const Bytes data(3 * 15872, 1);
    wxMemoryInputStream in(data.data(), data.size());
    client->Download(CFile(0, 0, 0, "R", static_cast<int32_t>(data.size()), 0, -1, 0, 0, 0, 0), &in);
    Deliver(11, Numbers({0, 0, 0}));
    clock.Advance(3000);
    client->OnSendComplete(port.m_nextSequence - 1);
    clock.Advance(1000);
    client->OnSendComplete(port.m_nextSequence - 1);
    ASSERT_EQ(listener.m_rates.size(), 2u);
    // 3000 ms is still too early for an estimate; DBL_MAX stands for a rate not known yet.
    EXPECT_EQ(listener.m_rates[0], DBL_MAX);
    // 2 x 15872 bytes in 4 s.
    EXPECT_DOUBLE_EQ(listener.m_rates[1], 2 * 15872 / 1024.0 / 4.0);
}

namespace
{
// Replaces only the product text, which takes part in the rule for deleted space.
class CBriscaClient : public CFileTransfer
{
  public:
    using CFileTransfer::CFileTransfer;

  protected:
    wxString GetDeviceProductText() const override { return "Vokra Brisca"; }
};
} // namespace

TEST(FileTransferDeletedSpace, OldVersionsDeriveItFromSlotCountingNameAndModel)
{
    CManualTimerFactory clock;
    CPort port;
    CRecordingListener listener;
    CBriscaClient brisca(&port, &listener);
    // Keeps the base class's product text. It needs no port, as the rule works on the entry and
    // the version alone.
    CFileTransfer other(nullptr, &listener);
    struct SCase
    {
        int version;
        const char* name;
        bool isSlotCounted, flag11;
        bool brisca, other;
    };
    // In version 5 flag 11 alone decides. In versions 3 and 4 it is ignored: "Samp Lib" is
    // accepted by both clients, a slot-counted "Program" only by CBriscaClient, and "System" by
    // neither.
    const SCase cases[] = {{4, "Program", true, false, true, false},  {4, "Samp Lib", false, false, true, true},
                           {4, "System", true, false, false, false},  {3, "Program", true, true, true, false},
                           {5, "Program", true, false, false, false}, {5, "Program", false, true, true, true}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " v" + std::to_string(c.version));
        Druvo::Protocol::FileTransfer::SPartitionEntry entry;
        entry.m_name = c.name;
        // The array counts from 0, so index 9 is flag 10 and index 10 is flag 11.
        entry.m_flags[9] = c.isSlotCounted;
        entry.m_flags[10] = c.flag11;
        brisca.SetVersion(c.version);
        other.SetVersion(c.version);
        EXPECT_EQ(brisca.IsDeletedSpacePartition(entry), c.brisca);
        EXPECT_EQ(other.IsDeletedSpacePartition(entry), c.other);
    }
}

TEST_F(FileTransferClientTest, AWriteThatFailsInThePortEndsTheDownloadByTheTimer)
{
    Start();
    OpenPartition();
    const Bytes data(40000, 1);
    wxMemoryInputStream in(data.data(), data.size());
    client->Download(CFile(0, 0, 0, "W", 40000, 0, -1, 0, 0, 0, 0), &in);
    Deliver(11, Numbers({0, 0, 0}));
    EXPECT_EQ(clock.GetRunningCount(), 0);
    // A port error while writing: the write may have failed, its completion may never come.
    port.NotifyError({20, 0});
    EXPECT_EQ(listener.Count("Error"), 1u);
    // Without the timer a completion that never comes would leave the download waiting for ever.
    EXPECT_EQ(clock.GetRunningCount(), 1);
    // It did complete after all: the download goes on without the timer.
    client->OnSendComplete(port.m_nextSequence - 1);
    EXPECT_EQ(clock.GetRunningCount(), 0);
    EXPECT_EQ(client->GetState(), CFileTransfer::StateDownloadWrite);
    // This time it never completes.
    port.NotifyError({20, 0});
    clock.Advance(20000);
    EXPECT_EQ(listener.Last(), "Error Timeout: No reply from synth");
    EXPECT_FALSE(client->HasJob());
}

TEST_F(FileTransferClientTest, ADownloadPlacedOutsideEveryBankFails)
{
    Start();
    OpenPartition();
    const Bytes data(10, 1);
    // Bank 128 is one past the last bank, 127. The third place has a valid bank but a negative
    // slot.
    for (const auto& place : {std::pair<int, int>{-1, 0}, {128, 0}, {0, -1}})
    {
        SCOPED_TRACE(place.first);
        wxMemoryInputStream in(data.data(), data.size());
        ASSERT_EQ(client->Download(CFile(0, 0, 0, "P", 10, 0, -1, 0, 0, 0, 0), &in), 0);
        Deliver(11, Numbers({0, place.first, place.second}));
        // The report keeps the key that was asked for; the refused place appears only in the text.
        EXPECT_EQ(listener.Last(), "DownloadCompleted 1 (0,0,0) CReqCreateFile failed: file placed at " +
                                       std::to_string(place.first) + ":" + std::to_string(place.second));
        // Leaves the error state, so that the next round's Download is accepted.
        client->ClearPending();
    }
}

TEST_F(FileTransferClientTest, FileInformationIsKeyedByTheFileAskedAbout)
{
    Start();
    OpenPartition();
    ASSERT_EQ(client->GetFileInfo({0, 1, 3}), 0);
    // The reply names bank 99 and slot -5. The item still gets the key of the request, so a wrong
    // place in a reply can't file it elsewhere, while its size of 10 is taken over.
    Deliver(31, Numbers({0, 99, -5, 10, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(listener.Last(), "FileInfoCompleted 0 Success");
    EXPECT_EQ(listener.m_item.GetKey(), (Ostrel::Protocol::FileTransfer::SFileKey{0, 1, 3}));
    EXPECT_EQ(listener.m_item.GetSize(), 10);
}
