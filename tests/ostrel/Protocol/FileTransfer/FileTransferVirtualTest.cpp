// The file-transfer client against the virtual instrument's firmware, joined in-process: listing,
// downloads and uploads of every size class, cancel, erase and format with their polls, and faults.
// Each side is written from the message definitions alone, so a misreading on either side fails.
#include "Protocol/FileTransfer/FileTransfer.h"

#include "FileStream/StreamFactory.h"
#include "FileStream/VokraFileStream.h"

#include "common/FileTransferLink.h"
#include "common/ManualTimerFactory.h"
#include "common/TempDir.h"
#include "ostrel/Protocol/FileTransfer/RecordingListener.h"

#include "engine/Engine.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"

#include <gtest/gtest.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::CFileTransfer;
using Ostrel::Protocol::FileTransfer::SFileKey;
using VirtualInstrument::CFileTransferHandler;
using Bytes = std::vector<uint8_t>;

namespace
{
// Partitions of the profile of product 7.
constexpr int NativePiano = 0;
constexpr int Piano = 2;
constexpr int Program = 4;

// The generator is seeded by the caller, so the same size and seed give the same bytes on each run
// and a failing comparison can be repeated. Each draw is cut down to its low byte. A size of 0
// gives an empty vector.
Bytes Pattern(size_t size, unsigned seed)
{
    Bytes bytes(size);
    std::mt19937 random(seed);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Builds the directory entry only; the contents are passed to the store beside it, and size has to
// match their length. The time is in seconds here, while CFile holds milliseconds: 1700000000
// stored on the instrument is expected back from the client as 1700000000000. Status and
// dependencies stay at their defaults unless a test fills them in.
VirtualInstrument::SStoredFile StoredFile(const std::string& name, uint32_t size)
{
    VirtualInstrument::SStoredFile f;
    f.name = name;
    f.size = size;
    f.type = Ostrel::Protocol::FileTransfer::FourCCFromChars("vpno");
    f.time = 1700000000;
    f.version = 512;
    f.category = 3;
    return f;
}

// Gives the instrument the file transfer protocol, its flash in `flash`, as product `product`.
void RegisterFileTransfer(VirtualInstrument::CEngine& engine, const std::filesystem::path& flash, uint16_t product = 7)
{
    engine.RegisterProtocol(
        std::make_unique<CFileTransferHandler>(flash, VirtualInstrument::ProfileForProduct(product)));
}

// Client and instrument run in one process and nothing moves by itself: frames travel when Run
// pumps the link, and time passes when a test advances the clock. A test therefore calls Start,
// issues a request, calls Run, and reads the outcome from the listener's log or straight from the
// flash.
struct FileTransferVirtualTest : ::testing::Test
{
    FileTransferVirtualTest() : engine(VirtualInstrument::SIdentity{}) {}

    // Has to come first in a test, since link and client do not exist before it. The message size
    // goes both to the instrument's identity and to the link, so the two ends agree on it.
    // Version, clock and wait function are set before the link opens, so the client already has
    // them when it hears that the port is open.
    void Start(int version = 10, int maxMessageSize = 0x4000, uint16_t product = 7)
    {
        auto identity = engine.GetIdentityCopy();
        identity.maxMessageSize = static_cast<uint32_t>(maxMessageSize);
        engine.SetIdentity(identity);
        RegisterFileTransfer(engine, dir.Path() / "flash", product);
        link = std::make_unique<CFileTransferLink>(engine, maxMessageSize);
        client = std::make_unique<CFileTransfer>(link.get(), &listener);
        client->SetVersion(version);
        client->SetClock([this] { return clock.Now(); });
        // Instead of sleeping, the client's waits are added up, so a test can tell whether an
        // operation blocked or left the waiting to the timer.
        client->SetWait([this](int ms) { waited += ms; });
        link->Open();
    }

    // Reaches the instrument's side past the messages, to prepare files and faults or to check
    // what arrived. The cast relies on Start having registered a CFileTransferHandler as protocol
    // 12.
    void WithVi(const std::function<void(CFileTransferHandler&)>& body)
    {
        engine.WithProtocol(12, [&](VirtualInstrument::IProtocolHandler* h)
                            { body(*static_cast<CFileTransferHandler*>(h)); });
    }
    // The handler is at hand only inside the callback, so the address of its store is carried out
    // of it. The reference is of use only while the engine keeps that handler.
    VirtualInstrument::CFlashStore& Flash()
    {
        VirtualInstrument::CFlashStore* store = nullptr;
        WithVi([&](CFileTransferHandler& h) { store = &h.Store(); });
        return *store;
    }

    // One call carries a whole exchange with all its follow-up requests: the 20 MB download
    // completes in a single Run. What waits for a timer, such as an erase poll, needs the clock
    // advanced and another Run.
    void Run() { link->Pump(); }

    // Lists the partitions and opens one.
    void OpenPartition(int partition)
    {
        ASSERT_EQ(client->GetPartitionList(), 0);
        Run();
        ASSERT_EQ(listener.Last().rfind("PartitionListCompleted 0", 0), 0u) << listener.Last();
        ASSERT_EQ(client->Begin(partition), 0);
        Run();
        ASSERT_EQ(listener.Last(), "BeginSent 0 " + std::to_string(partition) + " Success");
    }

    // The client gets the address of a stream that lives only in this call, so the transfer is
    // pumped here and not left to the test. The outcome is not checked, because some callers
    // expect a cancel or a disconnect; they read it from the listener.
    void Download(const CFile& item, const Bytes& bytes)
    {
        wxMemoryInputStream in(bytes.data(), bytes.size());
        ASSERT_EQ(client->Download(item, &in), 0);
        Run();
    }

    // Returns whatever reached the stream, so after a cancel it can be less than the file. The
    // checks are EXPECT because the ASSERT macros work only in functions that return void.
    Bytes Upload(const SFileKey& key, CFile& item)
    {
        wxMemoryOutputStream out;
        EXPECT_EQ(client->Upload(key, &item, &out), 0);
        Run();
        Bytes bytes(out.GetLength());
        out.CopyTo(bytes.data(), bytes.size());
        return bytes;
    }

    // The time is the millisecond form of the one in StoredFile, so files from either source
    // compare alike. The size is narrowed to 32 signed bits, which the sizes used here fit with
    // ease; the largest is 20 MB.
    static CFile Item(int partition, int bank, int location, const std::string& name, size_t size)
    {
        return CFile(partition, bank, location, name, static_cast<int32_t>(size),
                     Ostrel::Protocol::FileTransfer::FourCCFromChars("vpno"), 1700000000000LL, 500, 2, 0, 0);
    }

    // The order of the members matters: they are destroyed in reverse, so the client goes before
    // the listener and the link it points to, the link before the engine, and the engine before
    // the directory that holds its flash.
    CTempDir dir;
    CManualTimerFactory clock;
    VirtualInstrument::CEngine engine;
    std::unique_ptr<CFileTransferLink> link;
    CRecordingListener listener;
    std::unique_ptr<CFileTransfer> client;
    int waited = 0;
};
} // namespace

TEST_F(FileTransferVirtualTest, ListsPartitionsBanksAndFilesAtEveryVersion)
{
    // Each version gets an instrument, link and listener of its own, so no file, record or log
    // entry from one round can satisfy a check in the next. The fixture's own members stay unused
    // here, as Start is not called.
    for (int version = 3; version <= 10; ++version)
    {
        SCOPED_TRACE(version);
        CTempDir own;
        VirtualInstrument::CEngine vi(VirtualInstrument::SIdentity{});
        RegisterFileTransfer(vi, own.Path());
        vi.WithProtocol(12,
                        [&](VirtualInstrument::IProtocolHandler* h)
                        {
                            auto& store = static_cast<CFileTransferHandler*>(h)->Store();
                            auto broken = StoredFile("Broken", 10);
                            broken.status = 2;
                            store.Put(Piano, 0, 3, StoredFile("Grand", 5000), Pattern(5000, 1));
                            store.Put(Piano, 1, 0, broken, Pattern(10, 2));
                            store.Put(Piano, 1, 7, StoredFile("Upright", 70000), Pattern(70000, 3));
                            VirtualInstrument::SStoredFile program = StoredFile("Show", 64);
                            // The two entries differ on purpose: the first is known by its name
                            // and has extra values, the second has no name and only the number 77.
                            // The checks further down look for the name in one and the number in
                            // the other.
                            program.dependencies.push_back({1, 0, 2, 0, "Grand", {4, 5, 6}});
                            program.dependencies.push_back({1, 1, 0, 77, "", {0, 0, 0}});
                            store.Put(Program, 2, 1, program, Pattern(64, 4));
                        });
        CFileTransferLink port(vi, 0x4000);
        CRecordingListener seen;
        CFileTransfer ft(&port, &seen);
        // The version is set while the port is still closed, so everything after the opening
        // follows it.
        ft.SetVersion(version);
        port.Open();
        ASSERT_EQ(ft.GetPartitionList(), 0);
        port.Pump();
        ASSERT_EQ(seen.Last(), "PartitionListCompleted 0 8 Success");
        const auto& piano = seen.m_records[Piano];
        EXPECT_EQ(piano.m_index, Piano);
        EXPECT_STREQ(piano.m_info.m_name, "Piano");
        EXPECT_EQ(piano.m_info.m_blockSize, 4096u);
        EXPECT_EQ(piano.m_info.m_transferUnit, 512u);
        EXPECT_EQ(piano.m_info.m_bankCount, 6u);
        EXPECT_STREQ(piano.m_info.m_banks[5].m_name, "F");
        // The total covers the whole partition, not one bank: 96 slots over 6 banks.
        EXPECT_EQ(piano.m_info.GetTotalSlots(), 96u);
        EXPECT_TRUE(piano.m_info.m_deletedSpace);
        EXPECT_FALSE(piano.m_info.m_slotCounted);
        const auto& program = seen.m_records[Program];
        EXPECT_TRUE(program.m_info.m_slotCounted);
        EXPECT_FALSE(program.m_info.m_deletedSpace);
        // Lists of dependencies exist from version 6 on, so the flag, and later the state of the
        // file itself, has to follow the version.
        EXPECT_EQ(program.m_info.m_dependencyLists, version >= 6);
        EXPECT_TRUE(seen.m_records[NativePiano].m_info.m_flashFileSystem);

        ASSERT_EQ(ft.Begin(Piano), 0);
        port.Pump();
        ASSERT_EQ(ft.PartStateAndFileList(Piano), 0);
        port.Pump();
        ASSERT_EQ(seen.Last(), "PartitionStateList 0 Success");
        EXPECT_EQ(seen.m_record.m_fileCount, 3u);
        // ceil((5000 + 64) / 4096) + ceil((10 + 64) / 4096) + ceil((70000 + 64) / 4096)
        EXPECT_EQ(seen.m_record.m_usedBlocks, 2u + 1u + 18u);
        // All three files are found although they lie in two banks with gaps between them, so the
        // listing must step over empty slots and go on past the end of a bank.
        ASSERT_EQ(seen.m_files.Size(), 3u);
        const CFile* grand = seen.m_files.Find(Piano, 0, 3);
        ASSERT_NE(grand, nullptr);
        EXPECT_EQ(grand->GetName(), "Grand");
        EXPECT_EQ(grand->GetSize(), 5000);
        // The stored 1700000000 seconds arrive as milliseconds.
        EXPECT_EQ(grand->GetTime(), 1700000000000LL);
        // The file name is put together from the name and the four characters of the type, which
        // serve as its extension.
        EXPECT_EQ(grand->GetFileName(), "Grand.vpno");
        EXPECT_EQ(grand->GetVersion(), 512);
        // The status travels from version 4 on. At version 3 the broken file is listed like the
        // others, with status 0.
        EXPECT_EQ(seen.m_files.Find(Piano, 1, 0)->GetStatus(), version >= 4 ? 2 : 0);
        EXPECT_NE(seen.m_files.Find(Piano, 1, 7), nullptr);

        // The open partition is ended before the next one begins; the listing that follows is then
        // asked of the program partition.
        ASSERT_EQ(ft.End(Piano), 0);
        port.Pump();
        ASSERT_EQ(ft.Begin(Program), 0);
        port.Pump();
        ASSERT_EQ(ft.PartStateAndFileList(Program), 0);
        port.Pump();
        // Finding the file also shows that the listing succeeded, so the completion line is not
        // checked again here.
        const CFile* show = seen.m_files.Find(Program, 2, 1);
        ASSERT_NE(show, nullptr);
        if (version >= 6)
        {
            EXPECT_EQ(show->GetDependencyState(), CFile::DependenciesRead);
            ASSERT_EQ(show->GetDependencies().size(), 2u);
            EXPECT_STREQ(show->GetDependencies()[0].m_name, "Grand");
            // The extra values travel from version 9 on. At versions 6 to 8 the entry arrives
            // without them, and the third reads 0 instead of 6.
            EXPECT_EQ(show->GetDependencies()[0].m_extra[2], version >= 9 ? 6u : 0u);
            EXPECT_EQ(show->GetDependencies()[1].m_id, 77u);
        }
        else
            EXPECT_EQ(show->GetDependencyState(), CFile::DependenciesNotRead);
        EXPECT_TRUE(vi.GetBadFrames().empty());
    }
}

TEST_F(FileTransferVirtualTest, OldVersionsDeriveDeletedSpaceFromTheModel)
{
    Start(4, 0x4000, 5);
    // The checks below need only the records that the listing fills in; the Begin comes along with
    // the helper.
    OpenPartition(0);
    // The Brisca's program partition counts slots yet keeps deleted space; only the device's product
    // text tells, and this port has no device: the rule then says no.
    EXPECT_FALSE(listener.m_records[1].m_info.m_deletedSpace);
    EXPECT_TRUE(listener.m_records[0].m_info.m_deletedSpace);
    EXPECT_FALSE(listener.m_records[3].m_info.m_deletedSpace);
}

TEST_F(FileTransferVirtualTest, DownloadsAndUploadsEverySizeClassByteForByte)
{
    Start();
    OpenPartition(Piano);
    // A chunk is the largest whole number of 512-byte transfer units that fits a message. With
    // 0x4000 the limit is 16384 - 42 = 16342 bytes, which holds 31 units, so a chunk is 15872
    // bytes.
    const size_t chunk = static_cast<size_t>(client->GetMaxChunkSize()) / 512 * 512;
    EXPECT_EQ(chunk, (0x4000u - 42u) / 512u * 512u);
    struct SCase
    {
        const char* name;
        size_t size;
    };
    // The sizes sit around the chunk boundary, where an extra or a missing write would show: none,
    // one, exactly one and two writes, and then a long run of 1322.
    const SCase cases[] = {{"empty", 0},
                           {"one byte", 1},
                           {"exactly one chunk", chunk},
                           {"one chunk and a byte", chunk + 1},
                           {"20 MB", 20u * 1024 * 1024}};
    int location = 0;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = Pattern(c.size, static_cast<unsigned>(c.size));
        // The log and the percentages are emptied for each case, so that the first entry and the
        // number of reports belong to this download alone.
        listener.m_log.clear();
        listener.m_percents.clear();
        const unsigned framesBefore = link->m_framesSent;
        Download(Item(Piano, 1, location, std::string("File") + std::to_string(location), c.size), bytes);
        const std::string where = "(2,1," + std::to_string(location) + ")";
        ASSERT_EQ(listener.Last(), "DownloadCompleted 0 " + where + " Success");
        EXPECT_EQ(listener.m_log.front(), "DownloadStarted");
        // Create, one write per chunk, close.
        EXPECT_EQ(link->m_framesSent - framesBefore, 2 + (c.size + chunk - 1) / chunk);
        EXPECT_EQ(listener.m_percents.size(), (c.size + chunk - 1) / chunk);
        // An empty file has no chunk and so no report; back() on the empty list would be
        // undefined.
        if (!listener.m_percents.empty())
        {
            EXPECT_DOUBLE_EQ(listener.m_percents.back(), 100.0);
        }
        // The flash is read directly, before the upload. If both directions bent the data in
        // opposite ways, the round trip alone would not tell.
        EXPECT_TRUE(Flash().ReadData(Piano, 1, location) == bytes);
        EXPECT_EQ(Flash().Find(Piano, 1, location)->size, c.size);

        CFile item;
        listener.m_percents.clear();
        const Bytes back = Upload({Piano, 1, location}, item);
        ASSERT_EQ(listener.Last(), "UploadCompleted 0 " + where + " Success");
        EXPECT_TRUE(back == bytes);
        EXPECT_EQ(item.GetSize(), static_cast<int32_t>(c.size));
        EXPECT_EQ(item.GetName(), std::string("File") + std::to_string(location));
        EXPECT_EQ(item.GetTime(), 1700000000000LL);
        EXPECT_EQ(item.GetKey(), (SFileKey{Piano, 1, location}));
        // Unlike the download, the upload of an empty file still reports progress, ending at 100.
        ASSERT_FALSE(listener.m_percents.empty());
        EXPECT_DOUBLE_EQ(listener.m_percents.back(), 100.0);
        // State 0 means that nothing is pending, so the next case can start without ClearPending.
        EXPECT_EQ(client->GetState(), 0);
        ++location;
    }
    EXPECT_TRUE(engine.GetBadFrames().empty());
}

TEST_F(FileTransferVirtualTest, TheFlashKeepsItsFilesAcrossARestart)
{
    Start();
    OpenPartition(Piano);
    const Bytes bytes = Pattern(40000, 9);
    Download(Item(Piano, 0, 2, "Kept", bytes.size()), bytes);
    ASSERT_EQ(listener.Last(), "DownloadCompleted 0 (2,0,2) Success");
    // A second store is opened on the same directory while the first still exists. The file must
    // therefore be on disk by the time the download has completed, not only when the store is
    // closed.
    VirtualInstrument::CFlashStore again(dir.Path() / "flash", VirtualInstrument::ProfileForProduct(7));
    ASSERT_NE(again.Find(Piano, 0, 2), nullptr);
    EXPECT_EQ(again.Find(Piano, 0, 2)->name, "Kept");
    EXPECT_TRUE(again.ReadData(Piano, 0, 2) == bytes);
}

TEST_F(FileTransferVirtualTest, AnOccupiedLocationMovesTheDownloadAndTheCompletionSaysWhere)
{
    Start();
    // The slot is filled behind the client's back, so its request is for a place it could take as
    // free. The instrument puts the file in the next slot, and the completion has to carry that
    // new key.
    WithVi([](CFileTransferHandler& h) { h.Store().Put(Piano, 0, 0, StoredFile("First", 10), Pattern(10, 1)); });
    OpenPartition(Piano);
    Download(Item(Piano, 0, 0, "Second", 100), Pattern(100, 2));
    EXPECT_TRUE(listener.Has("DownloadLocationChanged (2,0,0) (2,0,1)"));
    EXPECT_EQ(listener.Last(), "DownloadCompleted 0 (2,0,1) Success");
}

TEST_F(FileTransferVirtualTest, CancellingADownloadDeletesThePartialFile)
{
    Start();
    OpenPartition(Piano);
    // 200000 bytes make 13 chunks, so a cancel at the second report falls well inside the
    // transfer, with a file open on the instrument.
    listener.m_cancelAtProgress = 2;
    Download(Item(Piano, 2, 5, "Half", 200000), Pattern(200000, 5));
    EXPECT_EQ(listener.Last(), "DownloadCompleted 2 (2,2,5) Download cancelled");
    EXPECT_EQ(Flash().Find(Piano, 2, 5), nullptr);
    EXPECT_FALSE(client->HasJob());
    WithVi(
        [](CFileTransferHandler& h)
        {
            // One close and one delete show the way out of a cancel: the client closes the
            // unfinished file and then deletes it, and the instrument is no longer writing
            // afterwards.
            EXPECT_EQ(h.GetRequestCount(CFileTransferHandler::ReqFileClose), 1u);
            EXPECT_EQ(h.GetRequestCount(CFileTransferHandler::ReqFileDelete), 1u);
            EXPECT_FALSE(h.IsWriting());
        });
    // The partial file's blocks are deleted space now.
    EXPECT_GT(Flash().GetUsage(Piano).deletedBlocks, 0u);
    // A cancel is an outcome and not an error, so the client is ready again without ClearPending.
    EXPECT_EQ(client->GetState(), 0);
}

TEST_F(FileTransferVirtualTest, CancellingAnUploadClosesTheFile)
{
    Start();
    WithVi([](CFileTransferHandler& h) { h.Store().Put(Piano, 0, 1, StoredFile("Long", 100000), Pattern(100000, 7)); });
    OpenPartition(Piano);
    // 100000 bytes do not fit in three messages of at most 0x4000 bytes, so the third report comes
    // while there is still data to read.
    listener.m_cancelAtProgress = 3;
    CFile item;
    Upload({Piano, 0, 1}, item);
    EXPECT_EQ(listener.Last(), "UploadCompleted 2 (2,0,1) Upload was cancelled");
    // An upload only reads, so its cancel must leave the file where it was, unlike that of a
    // download.
    EXPECT_NE(Flash().Find(Piano, 0, 1), nullptr);
    EXPECT_EQ(client->GetState(), 0);
}

TEST_F(FileTransferVirtualTest, CleanPollsTheEraseStatusUntilTheDeletedBlocksAreFree)
{
    Start();
    WithVi(
        [](CFileTransferHandler& h)
        {
            h.Store().Put(Piano, 0, 0, StoredFile("Gone", 100000), Pattern(100000, 1));
            // Ten blocks a step make the 25 deleted blocks take several polls, so the states in
            // between can be seen.
            h.SetEraseStep(10);
        });
    OpenPartition(Piano);
    ASSERT_EQ(client->Delete({Piano, 0, 0}), 0);
    Run();
    ASSERT_EQ(listener.Last(), "DeleteCompleted 0 Success");
    const uint32_t deleted = Flash().GetUsage(Piano).deletedBlocks;
    ASSERT_EQ(deleted, 25u); // ceil((100000 + 64) / 4096)
    listener.m_percents.clear();
    ASSERT_EQ(client->Erase(Piano, deleted), 0);
    Run();
    // The erase request has been answered, but the blocks are not free yet. The client now waits
    // for its poll timer, and pumping alone would not bring it further.
    EXPECT_EQ(client->GetState(), CFileTransfer::StateErasePoll);
    // The timer sends the poll and Run brings the answer. The bound of 10 makes an erase that
    // never ends fail at the checks below instead of hanging the test.
    for (int poll = 0; poll < 10 && client->GetState() != 0; ++poll)
    {
        clock.Advance(CFileTransfer::ErasePollMs);
        Run();
    }
    EXPECT_EQ(listener.Last(), "EraseCompleted 0 25 25 Erase completed successfully.");
    // The first report before anything ran, then 10 and 20 of 25 blocks.
    EXPECT_EQ(listener.m_percents, (std::vector<double>{0, 40, 80}));
    EXPECT_EQ(Flash().GetUsage(Piano).deletedBlocks, 0u);
    // The time between polls is left to the timer; the blocking wait function was not used.
    EXPECT_EQ(waited, 0);
}

TEST_F(FileTransferVirtualTest, CancellingACleanStopsThePollAndKeepsWhatWasErased)
{
    Start();
    WithVi(
        [](CFileTransferHandler& h)
        {
            h.Store().Put(Piano, 0, 0, StoredFile("Gone", 100000), Pattern(100000, 1));
            // With five blocks a step, the first poll finds 5 of 25 erased. The cancel at that
            // point has to report those 5 and leave 20 deleted blocks behind.
            h.SetEraseStep(5);
        });
    OpenPartition(Piano);
    EXPECT_EQ(0, client->Delete({Piano, 0, 0}));
    Run();
    listener.m_cancelAtProgress = 2; // the report after the first poll
    EXPECT_EQ(0, client->Erase(Piano, 25));
    Run();
    clock.Advance(CFileTransfer::ErasePollMs);
    Run();
    EXPECT_EQ(listener.Last(), "EraseCompleted 2 25 5 Clean was cancelled.");
    EXPECT_EQ(Flash().GetUsage(Piano).deletedBlocks, 20u);
    // No timer is left running, so no further poll can follow the cancel.
    EXPECT_EQ(clock.GetRunningCount(), 0);
}

TEST_F(FileTransferVirtualTest, FormatEmptiesThePartition)
{
    Start();
    WithVi(
        [](CFileTransferHandler& h)
        {
            h.Store().Put(Piano, 0, 0, StoredFile("A", 10), Pattern(10, 1));
            h.Store().Put(Piano, 3, 4, StoredFile("B", 10), Pattern(10, 2));
            h.SetEraseStep(0);
        });
    OpenPartition(Piano);
    ASSERT_EQ(client->Format(Piano), 0);
    // Run comes first, because the format request has to reach the instrument before there is a
    // poll to wait for. The loop ends when the state returns to 0, or after 10 rounds.
    for (int poll = 0; poll < 10 && client->GetState() != 0; ++poll)
    {
        Run();
        clock.Advance(CFileTransfer::ErasePollMs);
    }
    // A format counts the blocks of the whole partition, 16352, and not just those of the two
    // small files.
    const uint32_t blocks = 64 * 256 - 32;
    EXPECT_EQ(listener.Last(), "EraseCompleted 0 " + std::to_string(blocks) + " " + std::to_string(blocks) +
                                   " Erase completed successfully.");
    EXPECT_TRUE(Flash().GetFiles(Piano).empty());
}

TEST_F(FileTransferVirtualTest, AFailingResultEndsTheRequestWithItsText)
{
    Start();
    OpenPartition(Piano);
    // Each case names the request to fail, the result the instrument gives, the operation that
    // sends the request, and the log line expected. That line holds the outcome 1, the key or
    // block counts where the operation has them, the name of the failing request, and the text
    // with its code.
    struct SCase
    {
        uint32_t code;
        int32_t result;
        std::function<void()> run;
        std::string expected;
    };
    const Bytes bytes = Pattern(100, 1);
    wxMemoryInputStream in(bytes.data(), bytes.size());
    CFile item;
    wxMemoryOutputStream out;
    // The file at location 0 serves the uploads, the delete and the rename. It outlives the delete
    // case, because that delete is refused. The downloads aim at location 5, which is free, so
    // their key does not move.
    WithVi([](CFileTransferHandler& h) { h.Store().Put(Piano, 0, 0, StoredFile("A", 10), Pattern(10, 1)); });
    const SCase cases[] = {
        {CFileTransferHandler::ReqFileCreate, 25, [&] { client->Download(Item(Piano, 0, 5, "X", 100), &in); },
         "DownloadCompleted 1 (2,0,5) CReqCreateFile failed: FFSNotEnoughSpace (25)"},
        {CFileTransferHandler::ReqFileWrite, 9, [&] { client->Download(Item(Piano, 0, 5, "X", 100), &in); },
         "DownloadCompleted 1 (2,0,5) CReqFileWrite failed: File write error (9)"},
        {CFileTransferHandler::ReqFileRead, 8,
         [&] {
             EXPECT_EQ(0, client->Upload({Piano, 0, 0}, &item, &out));
         },
         "UploadCompleted 1 (2,0,0) CReqFileRead failed: File read error (8)"},
        {CFileTransferHandler::ReqFileOpen, 6,
         [&] {
             EXPECT_EQ(0, client->Upload({Piano, 0, 0}, &item, &out));
         },
         "UploadCompleted 1 (2,0,0) CReqOpenFile failed: File open error (6)"},
        {CFileTransferHandler::ReqFileDelete, 10,
         [&] {
             EXPECT_EQ(0, client->Delete({Piano, 0, 0}));
         },
         "DeleteCompleted 1 CReqFileDelete failed: File delete error (10)"},
        {CFileTransferHandler::ReqFileRename, 20,
         [&] {
             client->Rename({Piano, 0, 0}, "B");
         },
         "RenameCompleted 1 (2,0,0) CReqFileRename failed: Rename error (20)"},
        {CFileTransferHandler::ReqEraseBlock, 31, [&] { EXPECT_EQ(0, client->Erase(Piano, 3)); },
         "EraseCompleted 1 3 0 CReqEraseBlock failed: FFSNotEnoughDeletedBlocks (31)"},
        {CFileTransferHandler::QryPartState, 2, [&] { client->PartStateOnly(Piano); },
         "PartitionState 1 CRpyPartState failed: Partition error (2)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // The cases share one input stream, and a download may have read it to the end, so it is
        // wound back before each.
        in.SeekI(0);
        WithVi([&](CFileTransferHandler& h) { h.FailRequest(c.code, c.result); });
        c.run();
        Run();
        EXPECT_EQ(listener.Last(), c.expected);
        // A failure holds the client in the error state, with the job already gone. ClearPending
        // takes it out of there, so that the next case can start.
        EXPECT_EQ(client->GetState(), CFileTransfer::StateError);
        EXPECT_FALSE(client->HasJob());
        client->ClearPending();
        // Without this the second download would fail at its create again and never reach the
        // write it is meant to test.
        WithVi([](CFileTransferHandler& h) { h.ClearFaults(); });
    }
    // The failed download's partial file went: its close answered "incomplete" and it was deleted.
    EXPECT_EQ(Flash().Find(Piano, 0, 5), nullptr);
}

TEST_F(FileTransferVirtualTest, AnUnansweredRequestEndsByTheReplyTimer)
{
    Start();
    OpenPartition(Piano);
    struct SCase
    {
        const char* name;
        uint32_t code;
        std::function<void()> run;
    };
    // 50000 bytes make 4 chunks, so silencing 99 writes covers all of them.
    const Bytes bytes = Pattern(50000, 1);
    wxMemoryInputStream in(bytes.data(), bytes.size());
    const SCase cases[] = {
        {"partition list", CFileTransferHandler::QryPartList, [&] { client->GetPartitionList(); }},
        {"file create", CFileTransferHandler::ReqFileCreate,
         [&] { client->Download(Item(Piano, 0, 0, "T", 50000), &in); }},
        // The last write goes unanswered: the download's final acknowledgement never comes.
        {"final acknowledgement", CFileTransferHandler::ReqFileWrite,
         [&] { client->Download(Item(Piano, 0, 1, "T", 50000), &in); }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        in.SeekI(0);
        // The timeout is looked for in the whole log, so the entry of the case before would spoil
        // the check made just short of the limit.
        listener.m_log.clear();
        // Unanswered writes leave the file incomplete, so its acknowledgement never comes.
        WithVi([&](CFileTransferHandler& h)
               { h.SilenceRequest(c.code, c.code == CFileTransferHandler::ReqFileWrite ? 99 : 1); });
        c.run();
        Run();
        EXPECT_NE(client->GetState(), 0);
        // The limit is pinned to the millisecond: after 19999 nothing has been reported, and one
        // more ends the request.
        clock.Advance(19999);
        EXPECT_FALSE(listener.Has("Error Timeout: No reply from synth"));
        clock.Advance(1);
        EXPECT_EQ(listener.Last(), "Error Timeout: No reply from synth");
        EXPECT_EQ(client->GetState(), CFileTransfer::StateError);
        EXPECT_FALSE(client->HasJob());
        client->ClearPending();
        WithVi([](CFileTransferHandler& h) { h.ClearFaults(); });
        // The instrument still holds the unfinished download; a reset clears it.
        EXPECT_EQ(0, client->SendReset());
        Run();
        // The partition is opened again after the reset, so the next case finds it as the first
        // one did.
        client->Begin(Piano);
        Run();
    }
}

TEST_F(FileTransferVirtualTest, ACancelAfterAFailedDownloadNeverTouchesItsLocation)
{
    Start();
    WithVi(
        [](CFileTransferHandler& h)
        {
            // The download below aims at the place of this file and then fails. If the client kept
            // that key and used it to clean up after a later cancel, this file would be the one to
            // go.
            h.Store().Put(Piano, 0, 0, StoredFile("Keep", 10), Pattern(10, 1));
            h.Store().Put(Piano, 0, 1, StoredFile("Read", 100000), Pattern(100000, 2));
            h.SilenceRequest(CFileTransferHandler::ReqFileCreate);
        });
    OpenPartition(Piano);
    const Bytes bytes = Pattern(100, 3);
    wxMemoryInputStream in(bytes.data(), bytes.size());
    ASSERT_EQ(client->Download(Item(Piano, 0, 0, "Keep", 100), &in), 0);
    Run();
    // The silenced create runs into the full reply time of 20000 ms, which ends the download with
    // an error line and without a DownloadCompleted.
    clock.Advance(20000);
    ASSERT_EQ(listener.Last(), "Error Timeout: No reply from synth");
    client->ClearPending();
    listener.m_cancelAtProgress = 1;
    // The percentages start from nothing here, and the cancel is set for the first report, which
    // now belongs to the upload.
    listener.m_percents.clear();
    CFile item;
    Upload({Piano, 0, 1}, item);
    EXPECT_EQ(listener.Last(), "UploadCompleted 2 (2,0,1) Upload was cancelled");
    // The cancel must be reported for the upload alone; an entry for the download would mean that
    // its job was still around. The count of deletes below checks the same on the instrument's
    // side.
    EXPECT_EQ(listener.Count("DownloadCompleted"), 0u);
    EXPECT_NE(Flash().Find(Piano, 0, 0), nullptr);
    WithVi([](CFileTransferHandler& h) { EXPECT_EQ(h.GetRequestCount(CFileTransferHandler::ReqFileDelete), 0u); });
}

TEST_F(FileTransferVirtualTest, ADisconnectDuringATransferEndsItAndClosesTheClient)
{
    Start();
    OpenPartition(Piano);
    // The third of 7 writes drops the session, so there is data on the instrument and more still
    // to come.
    WithVi([](CFileTransferHandler& h) { h.DisconnectAtRequest(CFileTransferHandler::ReqFileWrite, 3); });
    Download(Item(Piano, 0, 0, "Cut", 100000), Pattern(100000, 1));
    // PortClosed is the last word: no completion of the download follows it.
    EXPECT_EQ(listener.Last(), "PortClosed");
    EXPECT_EQ(client->GetState(), CFileTransfer::StateClosed);
    EXPECT_FALSE(client->HasJob());
    EXPECT_EQ(Flash().Find(Piano, 0, 0), nullptr);
    // A closed client turns requests down at once, with the same result as a busy one, and starts
    // no timer for them.
    EXPECT_EQ(client->GetPartitionList(), CFileTransfer::ResultBusy);
    EXPECT_EQ(clock.GetRunningCount(), 0);
}

TEST_F(FileTransferVirtualTest, FileOperationsAndChangeNotifications)
{
    Start();
    WithVi([](CFileTransferHandler& h) { h.Store().Put(Piano, 0, 0, StoredFile("A", 10), Pattern(10, 1)); });
    OpenPartition(Piano);
    // The notifications are switched on first, as the changes below are expected to bring them.
    // Since they arrive mixed with the completions, most of the following checks search the log
    // and do not look at its last entry.
    ASSERT_EQ(client->InvalidateEnable(Piano, true), 0);
    Run();
    EXPECT_EQ(listener.Last(), "InvalidateEnable 0 2");
    client->Rename({Piano, 0, 0}, "Renamed");
    Run();
    EXPECT_TRUE(listener.Has("RenameCompleted 0 (2,0,0) Success"));
    EXPECT_TRUE(listener.Has("InvalidateFile 2 0 0"));
    EXPECT_EQ(Flash().Find(Piano, 0, 0)->name, "Renamed");
    // A location of -1 leaves the slot to the instrument, which takes the first one of the empty
    // bank; the completion names it.
    EXPECT_EQ(0, client->Copy({Piano, 0, 0}, {Piano, 1, -1}));
    Run();
    EXPECT_TRUE(listener.Has("CopyCompleted 0 (2,1,0) Success"));
    // The copy has just filled slot 0 of bank 1. A report of that change must not be left in the
    // log, where the check below expects none for this slot.
    listener.m_log.clear();
    client->Move({Piano, 1, 0}, {Piano, 2, 3});
    Run();
    EXPECT_TRUE(listener.Has("MoveCompleted 0 (2,2,3) Success"));
    // The slot the move left holds no file: its bank is reported, the new place as a file.
    EXPECT_TRUE(listener.Has("InvalidateBank 2 1"));
    EXPECT_FALSE(listener.Has("InvalidateFile 2 1 0"));
    EXPECT_TRUE(listener.Has("InvalidateFile 2 2 3"));
    EXPECT_EQ(0, client->Swap({Piano, 0, 0}, {Piano, 2, 3}));
    Run();
    EXPECT_TRUE(listener.Has("SwapCompleted 0 Success"));
    EXPECT_EQ(0, client->SetCategory({Piano, 0, 0}, 7));
    Run();
    EXPECT_EQ(Flash().Find(Piano, 0, 0)->category, 7);
    // The focus is set and then asked for, so the key that comes back shows that the instrument
    // kept it.
    EXPECT_EQ(0, client->SetFocus({Piano, 2, 3}));
    Run();
    client->GetFocus(Piano);
    Run();
    EXPECT_EQ(listener.Last(), "GetFocusCompleted 0 (2,2,3) Success");
    client->GetFileInfo({Piano, 2, 3});
    Run();
    EXPECT_EQ(listener.Last(), "FileInfoCompleted 0 Success");
    // The swapped files were a copy of each other, so either of them has this name.
    EXPECT_EQ(listener.m_item.GetName(), "Renamed");
    client->Convert({Piano, 2, 3});
    Run();
    EXPECT_TRUE(listener.Has("ConvertCompleted 0 (2,2,3) Success"));
    client->InvalidateEnable(Piano, false);
    Run();
    // With the notifications off and the log empty, the whole log can be compared: a stray report
    // of the deleted file would show as a third entry.
    listener.m_log.clear();
    EXPECT_EQ(0, client->Delete({Piano, 2, 3}));
    Run();
    EXPECT_EQ(listener.m_log, (std::vector<std::string>{"DeleteStarted", "DeleteCompleted 0 Success"}));
    EXPECT_TRUE(engine.GetBadFrames().empty());
}

TEST_F(FileTransferVirtualTest, DependencyListsTravelBothWays)
{
    // Version 9 is needed for the extra values, which older versions do not carry.
    Start(9);
    WithVi([](CFileTransferHandler& h) { h.Store().Put(Program, 0, 0, StoredFile("P", 10), Pattern(10, 1)); });
    OpenPartition(Program);
    // The values differ from entry to entry, so a mixed-up order or field would show. The last
    // entry becomes kind 2, number 102, name Sound2 and 6 in its second extra value.
    std::vector<Ostrel::Protocol::FileTransfer::SDependency> list(3);
    for (size_t i = 0; i < list.size(); ++i)
    {
        list[i].m_present = true;
        list[i].m_kind = static_cast<uint32_t>(i);
        list[i].m_id = static_cast<uint32_t>(100 + i);
        list[i].SetName(("Sound" + std::to_string(i)).c_str());
        list[i].m_extra[1] = static_cast<uint32_t>(i * 3);
    }
    ASSERT_EQ(client->SetDependency({Program, 0, 0}, list), 0);
    Run();
    EXPECT_EQ(listener.Last(), "SetDependency 0 (4,0,0) Success");
    ASSERT_EQ(client->GetDependency({Program, 0, 0}), 0);
    Run();
    EXPECT_EQ(listener.Last(), "GetDependency 0 (4,0,0) Success");
    ASSERT_EQ(listener.m_dependencies.size(), 3u);
    EXPECT_STREQ(listener.m_dependencies[2].m_name, "Sound2");
    EXPECT_EQ(listener.m_dependencies[2].m_extra[1], 6u);
    // Nine entries: the count says 9, eight travel, and the firmware refuses so many.
    list.resize(9);
    EXPECT_EQ(0, client->SetDependency({Program, 0, 0}, list));
    Run();
    EXPECT_EQ(listener.Last(),
              "SetDependency 1 (4,0,0) CReqFileSetDependency failed: Too many dependencies error (19)");
    // The list of nine was refused with a result, not as a malformed message, so it leaves no bad
    // frame.
    EXPECT_TRUE(engine.GetBadFrames().empty());
}

TEST_F(FileTransferVirtualTest, ALocalFileOpenedByTheStreamFactoryGoesThereAndBack)
{
    Start();
    OpenPartition(Piano);
    const Bytes bytes = Pattern(123457, 11);
    const std::string path = dir / "Local.vsmp";
    {
        wxFileOutputStream file(path);
        file.Write(bytes.data(), bytes.size());
    }
    CFile item;
    Ostrel::FileStream::CVokraFileInputStream* opened = nullptr;
    ASSERT_EQ(Ostrel::FileStream::OpenInputStream(path, opened, item, nullptr, false), 0);
    // The factory hands back a plain pointer, and the test takes it over. The stream has to live
    // until Run has finished, because the client reads from it during the transfer.
    std::unique_ptr<Ostrel::FileStream::CVokraFileInputStream> stream(opened);
    EXPECT_EQ(item.GetName(), "Local");
    EXPECT_EQ(item.GetSize(), 123457);
    // The factory takes name, size and type from the local file, but a local file knows nothing of
    // partitions. Bank and location stay at -1.
    item.SetPartition(Piano);
    ASSERT_EQ(client->Download(item, stream.get()), 0);
    Run();
    // Without a location of its own the file goes where the instrument puts it.
    EXPECT_TRUE(listener.Has("DownloadLocationChanged (2,-1,-1) (2,0,0)"));
    ASSERT_EQ(listener.Last(), "DownloadCompleted 0 (2,0,0) Success");
    EXPECT_TRUE(Flash().ReadData(Piano, 0, 0) == bytes);
    EXPECT_EQ(Flash().Find(Piano, 0, 0)->name, "Local");
    // The type comes from the extension of the local file, not from the one the other tests use.
    EXPECT_EQ(Flash().Find(Piano, 0, 0)->type, Ostrel::Protocol::FileTransfer::FourCCFromChars("vsmp"));

    const std::string backPath = dir / "Back.vsmp";
    {
        wxFileOutputStream back(backPath);
        CFile read;
        ASSERT_EQ(client->Upload({Piano, 0, 0}, &read, &back), 0);
        Run();
        ASSERT_EQ(listener.Last(), "UploadCompleted 0 (2,0,0) Success");
    }
    // Binary mode keeps the bytes as they are on platforms that translate line ends in text files.
    std::ifstream in(backPath, std::ios::binary);
    const Bytes back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(back == bytes);
}

TEST_F(FileTransferVirtualTest, TransfersWorkAtEveryVersion)
{
    // As in the listing test, each version has an instrument and a client of its own. The 40000
    // bytes make 3 chunks, the last one partly filled, so each version shows more than a single
    // write.
    for (int version = 3; version <= 10; ++version)
    {
        SCOPED_TRACE(version);
        CTempDir own;
        VirtualInstrument::CEngine vi(VirtualInstrument::SIdentity{});
        RegisterFileTransfer(vi, own.Path());
        CFileTransferLink port(vi, 0x4000);
        CRecordingListener seen;
        CFileTransfer ft(&port, &seen);
        ft.SetVersion(version);
        port.Open();
        ft.GetPartitionList();
        port.Pump();
        ft.Begin(Piano);
        port.Pump();
        // The version is the seed, so the contents differ from round to round.
        const Bytes bytes = Pattern(40000, static_cast<unsigned>(version));
        wxMemoryInputStream in(bytes.data(), bytes.size());
        // The results of the listing and the Begin are not checked on their own: without an open
        // partition this request could not complete as expected below.
        ASSERT_EQ(ft.Download(Item(Piano, 1, 1, "V", bytes.size()), &in), 0);
        port.Pump();
        ASSERT_EQ(seen.Last(), "DownloadCompleted 0 (2,1,1) Success");
        wxMemoryOutputStream out;
        CFile item;
        ASSERT_EQ(ft.Upload({Piano, 1, 1}, &item, &out), 0);
        port.Pump();
        ASSERT_EQ(seen.Last(), "UploadCompleted 0 (2,1,1) Success");
        Bytes back(out.GetLength());
        out.CopyTo(back.data(), back.size());
        EXPECT_TRUE(back == bytes);
        // A file that went through whole has status 0, also at version 3, where the status does
        // not travel.
        EXPECT_EQ(item.GetStatus(), 0);
        EXPECT_TRUE(vi.GetBadFrames().empty());
    }
}
