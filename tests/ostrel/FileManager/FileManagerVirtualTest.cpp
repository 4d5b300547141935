// The file manager on the real file-transfer client against the virtual instrument's firmware,
// joined in-process: connect, list, download a local file, upload it back, delete it.
#include "FileManager/CFileManager.h"
#include "FileManager/SPartitionCache.h"
#include "Protocol/ReplyTimer.h"

#include "FileManagerFakes.h"
#include "common/FileTransferLink.h"
#include "common/ManualTimerFactory.h"
#include "common/TempDir.h"

#include "engine/Engine.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <wx/arrstr.h>

namespace
{
using FileManagerTest::CRecordingCallback;
using Ostrel::FileManager::CFileManager;
using Ostrel::FileManager::SFileLocation;
using Ostrel::Protocol::FileTransfer::CFile;
using Bytes = std::vector<uint8_t>;

constexpr int Piano = 2; // of the profile of product 7

// Joins the real manager and client to the firmware engine in one process. Requests and replies
// move when a test calls link->Pump(), and time moves when it advances the clock, so a test
// decides when a time-out can happen.
struct FileManagerVirtualTest : ::testing::Test
{
    FileManagerVirtualTest() : engine(VirtualInstrument::SIdentity{})
    {
        // Set before the link and the manager are built, so that the timers they ask for come from
        // the manual clock.
        Ostrel::Port::SetTimerFactory(&clock);
        // The engine takes ownership of the handler. Its flash lies in the test's own temporary
        // folder, so no test sees the files of another.
        engine.RegisterProtocol(std::make_unique<VirtualInstrument::CFileTransferHandler>(
            dir.Path() / "flash", VirtualInstrument::ProfileForProduct(7)));
        link = std::make_unique<CFileTransferLink>(engine, 0x4000);
        manager = std::make_unique<CFileManager>(link.get());
        link->Open();
    }
    ~FileManagerVirtualTest() override
    {
        // The manager must go while the listener it was given still exists: listener is the last
        // member and would otherwise be destroyed first.
        manager.reset();
        // The factory setting is shared by the whole process, so it must not keep pointing at this
        // fixture's clock once the fixture is gone.
        Ostrel::Port::SetTimerFactory(nullptr);
    }
    // Reads the stored bytes straight from the instrument's flash, past the link and the manager,
    // so a test can check a transfer without relying on the manager's own view. The cast holds
    // because protocol 12 is the file-transfer handler registered in the constructor.
    Bytes FlashData(int partition, int bank, int location)
    {
        Bytes data;
        engine.WithProtocol(12,
                            [&](VirtualInstrument::IProtocolHandler* h) {
                                data = static_cast<VirtualInstrument::CFileTransferHandler*>(h)->Store().ReadData(
                                    partition, bank, location);
                            });
        return data;
    }

    // Gives access to the handler for arming faults and counting requests. The reference is used
    // after WithProtocol has returned; it refers to the object the engine owns, which stays the
    // same when a test replaces the link and the manager.
    VirtualInstrument::CFileTransferHandler& Firmware()
    {
        VirtualInstrument::CFileTransferHandler* handler = nullptr;
        engine.WithProtocol(12, [&](VirtualInstrument::IProtocolHandler* h)
                            { handler = static_cast<VirtualInstrument::CFileTransferHandler*>(h); });
        return *handler;
    }
    // Connects and reads the piano partition.
    void Connect()
    {
        // The order matters. The listener is added by partition index, so the partition list is
        // pumped in first; it is added before the file lists are read, so that it hears the states
        // of that reading. A failed ASSERT leaves only this function, and the calling test goes
        // on.
        ASSERT_EQ(manager->GetPartitionList(), 0);
        link->Pump();
        ASSERT_EQ(manager->AddCallback(Piano, &listener), 0);
        ASSERT_EQ(manager->GetPartitionStatesAndFileLists(), 0);
        link->Pump();
        ASSERT_TRUE(manager->GetPartitionConst(Piano).IsValid());
    }
    // A local sound file of size bytes of one value, at folder/name.
    std::string WriteLocal(const std::filesystem::path& folder, const std::string& name, size_t size, uint8_t value)
    {
        const std::string path = folder / name;
        const Bytes bytes(size, value);
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // Downloads the files with the mode and lets everything run out.
    int Download(const std::vector<std::string>& locals, int mode)
    {
        wxArrayString paths;
        for (const std::string& local : locals)
            paths.Add(local);
        // The location -1 leaves the place open; a test that needs it takes it from the result's
        // m_location. The value returned here only tells whether the download was accepted, while
        // its outcome reaches the listener during the pump. Mode 1 replaces sounds of the same
        // name.
        const int result = manager->Download({Piano, 1, -1}, paths, mode);
        link->Pump();
        return result;
    }

    // The order of these members is their order of construction, and the reverse of their
    // destruction: the engine's flash needs dir, the link refers to the engine, and the manager
    // holds a pointer to the link.
    CTempDir dir;
    CManualTimerFactory clock;
    VirtualInstrument::CEngine engine;
    std::unique_ptr<CFileTransferLink> link;
    std::unique_ptr<CFileManager> manager;
    CRecordingCallback listener;
};

TEST_F(FileManagerVirtualTest, DownloadUploadAndDeleteOneFile)
{
    ASSERT_EQ(manager->GetPartitionList(), 0);
    link->Pump();
    ASSERT_EQ(manager->GetState(), CFileManager::StateIdle);
    ASSERT_GT(manager->GetPartitionCount(), Piano);
    ASSERT_EQ(manager->AddCallback(Piano, &listener), 0);
    ASSERT_EQ(manager->GetPartitionStatesAndFileLists(), 0);
    link->Pump();
    ASSERT_TRUE(manager->GetPartitionConst(Piano).IsValid());
    const size_t filesBefore = manager->GetPartitionConst(Piano).GetFileCount();

    Bytes bytes(40000);
    // The fixed seed gives the same bytes on every run. Varied content also shows chunks that are
    // swapped or repeated, which a file of one value would hide.
    std::mt19937 random(5);
    for (auto& b : bytes)
        b = uint8_t(random());
    const std::string local = dir / "Grand.vpno";
    std::ofstream(local, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    wxArrayString paths;
    paths.Add(local);
    ASSERT_EQ(manager->Download({Piano, 1, -1}, paths, 0), 0) << manager->GetLastError();
    link->Pump();
    ASSERT_EQ(listener.m_states.back(), (std::pair<int, std::string>{0, "Ready"}));
    auto download =
        std::find_if(listener.m_results.begin(), listener.m_results.end(), [](auto& r) { return r.m_command == 2; });
    ASSERT_NE(download, listener.m_results.end());
    EXPECT_EQ(download->m_message, "Download completed successfully.");
    // A copy of the place the file really got, needed because the request named none. The flash
    // check, the upload and the delete below all use it.
    const SFileLocation where = download->m_location;
    EXPECT_TRUE(FlashData(Piano, where.m_bank, where.m_location) == bytes);
    // Kept as a reference on purpose: the count is read through it again after the delete, and
    // must then show the partition as it is at that time.
    const auto& cache = manager->GetPartitionConst(Piano);
    EXPECT_EQ(cache.GetFileCount(), filesBefore + 1);
    CFile* item = nullptr;
    ASSERT_EQ(cache.FindFile(where, item), 0);
    // The name is held without its extension; the upload below puts .vpno back on the local file.
    EXPECT_EQ(item->GetName(), "Grand");
    EXPECT_EQ(item->GetSize(), 40000);

    CTempDir folder;
    ASSERT_EQ(manager->Upload({where}, true, folder.Path().string()), 0);
    link->Pump();
    auto upload =
        std::find_if(listener.m_results.begin(), listener.m_results.end(), [](auto& r) { return r.m_command == 3; });
    ASSERT_NE(upload, listener.m_results.end());
    EXPECT_EQ(upload->m_detail, folder / "Grand.vpno");
    // A BIN container: 24 header bytes, the payload, a 2-byte checksum.
    std::ifstream uploaded(upload->m_detail.ToStdString(), std::ios::binary);
    // The extra brackets around the first iterator are needed: without them this line would
    // declare a function and not a variable.
    Bytes file((std::istreambuf_iterator<char>(uploaded)), std::istreambuf_iterator<char>());
    // For this file that is 24 + 40000 + 2 = 40026 bytes. The size is asserted before the slicing
    // below, which would run outside the buffer on a shorter file.
    ASSERT_EQ(file.size(), 24 + bytes.size() + 2);
    ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "CBIN");
    const Bytes back(file.begin() + 24, file.end() - 2);
    EXPECT_TRUE(back == bytes);

    ASSERT_EQ(manager->Delete({where}), 0);
    link->Pump();
    EXPECT_EQ(cache.GetFileCount(), filesBefore);
    EXPECT_EQ(listener.m_states.back(), (std::pair<int, std::string>{0, "Ready"}));
    EXPECT_TRUE(engine.GetBadFrames().empty());
}

// Replacing a large sound again and again fills the partition with deleted space, which the
// instrument frees only when it is cleaned: every round must still arrive, or be refused in words
// before a byte is sent.
TEST_F(FileManagerVirtualTest, RepeatedLargeReplacementsCleanDeletedSpaceOrSayWhyNot)
{
    ASSERT_EQ(manager->GetPartitionList(), 0);
    link->Pump();
    ASSERT_EQ(manager->AddCallback(Piano, &listener), 0);
    ASSERT_EQ(manager->GetPartitionStatesAndFileLists(), 0);
    link->Pump();

    // Six rounds of 12 MB write 72 MB in all, more than the partition can hold, so the later
    // rounds can only succeed if the space of the deleted copies is freed in between.
    Bytes bytes(12u << 20);
    std::mt19937 random(9);
    for (auto& b : bytes)
        b = uint8_t(random());
    const std::string local = dir / "Big.vpno";
    std::ofstream(local, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    wxArrayString paths;
    paths.Add(local);
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE(round);
        // Only the results are cleared. The states still end with the 0 of the round before, so
        // the loop below pumps at all only because Download reports another state before it
        // returns.
        listener.m_results.clear();
        ASSERT_EQ(manager->Download({Piano, 1, -1}, paths, 1), 0) << manager->GetLastError();
        // Cleaning polls the instrument's erase state on a timer.
        for (int turn = 0; turn < 200 && (listener.m_states.empty() || listener.m_states.back().first != 0); ++turn)
        {
            // Each turn delivers what is waiting and then moves the clock on for the next poll.
            // The limit of 200 turns, or 150 seconds of the manual clock, keeps a cleaning that
            // never ends from hanging the test.
            link->Pump();
            clock.Advance(750);
        }
        auto download = std::find_if(listener.m_results.begin(), listener.m_results.end(),
                                     [](auto& r) { return r.m_command == 2; });
        ASSERT_NE(download, listener.m_results.end());
        ASSERT_EQ(download->m_message, "Download completed successfully.");
        EXPECT_TRUE(FlashData(Piano, download->m_location.m_bank, download->m_location.m_location) == bytes);
    }
}

// The flash filled up after the partition was read (another program, the instrument itself): the
// instrument refuses the file, and the user reads why in words, with the way out.
TEST_F(FileManagerVirtualTest, NoRoomOnTheInstrumentIsToldInWords)
{
    ASSERT_EQ(manager->GetPartitionList(), 0);
    link->Pump();
    ASSERT_EQ(manager->AddCallback(Piano, &listener), 0);
    ASSERT_EQ(manager->GetPartitionStatesAndFileLists(), 0);
    link->Pump();
    // This file is put straight into the store, so the manager does not learn of it and goes on
    // counting with the free space it read before.
    VirtualInstrument::SStoredFile other;
    other.name = "Other";
    other.size = 40u << 20;
    other.type = Ostrel::Protocol::FileTransfer::FourCCFromString("vpno");
    engine.WithProtocol(12,
                        [&](VirtualInstrument::IProtocolHandler* h)
                        {
                            static_cast<VirtualInstrument::CFileTransferHandler*>(h)->Store().Put(
                                Piano, 2, 1, other, Bytes(other.size, 0x11));
                        });

    const std::string local = dir / "Big.vpno";
    std::ofstream(local, std::ios::binary).write(std::string(25u << 20, 'x').data(), 25u << 20);
    wxArrayString paths;
    paths.Add(local);
    listener.m_results.clear();
    // The request is accepted because 25 MB fit into the 63.9 MB the manager remembers. On the
    // flash only about 23.9 MB are left after the other 40, so the refusal comes from the
    // instrument during the pump.
    ASSERT_EQ(manager->Download({Piano, 1, -1}, paths, 0), 0) << manager->GetLastError();
    link->Pump();
    auto download =
        std::find_if(listener.m_results.begin(), listener.m_results.end(), [](auto& r) { return r.m_command == 2; });
    ASSERT_NE(download, listener.m_results.end());
    EXPECT_NE(download->m_result, 0);
    EXPECT_EQ(download->m_message.BeforeFirst('\n').ToStdString(),
              "Download failed: The Piano partition has no room for Big.vpno: 25.0 MB needed, 63.9 MB free when "
              "last read.");
    EXPECT_NE(download->m_message.Find("clean the deleted space"), wxNOT_FOUND) << download->m_message;
    // The last error is the same explanation without the leading "Download failed: ", so the end
    // of the message is compared and not the whole.
    EXPECT_TRUE(download->m_message.EndsWith(manager->GetLastError())) << manager->GetLastError();
}

// The instrument took the file and then could not write it (its memory ran out under the
// transfer): the user reads which file it was and why, in words, not the request's name.
TEST_F(FileManagerVirtualTest, AWriteTheInstrumentCannotDoIsToldInWords)
{
    using Handler = VirtualInstrument::CFileTransferHandler;
    Connect();
    // Two different answers to the write must lead to the same sentence; only the quoted name of
    // the answer differs, as the choice of name below shows.
    for (const int32_t answer : {int32_t(Handler::FileWriteError), int32_t(26)})
    {
        SCOPED_TRACE(answer);
        // At 100000 bytes the file has ample room, so the transfer gets past the space check and
        // fails at the write.
        const std::string local = WriteLocal(dir.Path(), "Alto.vpno", 100000, 7);
        Firmware().FailRequest(Handler::ReqFileWrite, answer);
        listener.m_results.clear();
        ASSERT_EQ(Download({local}, 0), 0) << manager->GetLastError();
        auto download = std::find_if(listener.m_results.begin(), listener.m_results.end(),
                                     [](auto& r) { return r.m_command == 2; });
        ASSERT_NE(download, listener.m_results.end());
        EXPECT_NE(download->m_result, 0);
        const wxString name = answer == Handler::FileWriteError ? "File write error" : "FFSFailedToWriteFile";
        EXPECT_EQ(download->m_message.BeforeFirst('\n').ToStdString(),
                  "Download failed: The instrument could not write Alto.vpno to its Piano partition; its memory is "
                  "probably full (the instrument answered \"" +
                      name.ToStdString() + "\").");
        EXPECT_NE(download->m_message.Find("clean the deleted space"), wxNOT_FOUND) << download->m_message;
        EXPECT_EQ(download->m_message.Find("CReqFileWrite"), wxNOT_FOUND) << download->m_message;
        EXPECT_TRUE(download->m_message.EndsWith(manager->GetLastError())) << manager->GetLastError();
    }
}

// A file under a megabyte is not "0.0 MB": its size, and a free space under a megabyte, are told in
// kilobytes.
TEST_F(FileManagerVirtualTest, NoRoomForASmallFileTellsItsSizeInKilobytes)
{
    Connect();
    // The refusal is forced while 63.9 MB are free, so the test is about the wording and not about
    // a partition that is really full.
    Firmware().FailRequest(VirtualInstrument::CFileTransferHandler::ReqFileCreate,
                           VirtualInstrument::CFileTransferHandler::NotEnoughSpace);
    // The size tells raw bytes from blocks: 40000 bytes alone would be 39.1 KB, while ten blocks
    // are 40960 bytes, exactly the 40.0 KB expected below.
    const std::string local = WriteLocal(dir.Path(), "Tiny.vpno", 40000, 1);
    listener.m_results.clear();
    ASSERT_EQ(Download({local}, 0), 0) << manager->GetLastError();
    auto download =
        std::find_if(listener.m_results.begin(), listener.m_results.end(), [](auto& r) { return r.m_command == 2; });
    ASSERT_NE(download, listener.m_results.end());
    // 40,000 bytes and the partition's 64 per file take ten blocks of 4,096 bytes.
    EXPECT_EQ(download->m_message.BeforeFirst('\n').ToStdString(),
              "Download failed: The Piano partition has no room for Tiny.vpno: 40.0 KB needed, 63.9 MB free when "
              "last read.");
}
} // namespace

namespace
{
// Replacing a sound deletes it first, as the instrument needs: when the new file then does not
// arrive, the user learns which sound is gone and where the new file still is.
TEST_F(FileManagerVirtualTest, ReplacementThatDoesNotArriveNamesTheDeletedSoundAndTheNewFile)
{
    using Handler = VirtualInstrument::CFileTransferHandler;
    struct SCase
    {
        // More than a label: the loop compares it with "instrument silent" to decide whether the
        // clock has to run out, so the two texts must be changed together.
        const char* name;
        std::function<void(Handler&)> fault;
        // Only the beginning of the message; the text about the deleted sound follows it and is
        // checked separately.
        const char* cause;
    };
    const SCase cases[] = {
        {"instrument gone in the middle", [](Handler& h) { h.DisconnectAtRequest(Handler::ReqFileWrite, 3); },
         "Download failed: the instrument was disconnected"},
        {"new file refused", [](Handler& h) { h.FailRequest(Handler::ReqFileCreate, Handler::NotEnoughSpace); },
         // The instrument's "not enough space" is told in words.
         "Download failed: The Piano partition has no room for Grand.vpno"},
        {"instrument silent", [](Handler& h) { h.SilenceRequest(Handler::ReqFileCreate); },
         "Download failed: Timeout: No reply from synth"},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The manager goes first because it holds a pointer to the link. The engine stays, and
        // with it the flash and the handler, so each case needs a new connection but no new
        // instrument.
        manager.reset();
        link.reset();
        link = std::make_unique<CFileTransferLink>(engine, 0x4000);
        manager = std::make_unique<CFileManager>(link.get());
        link->Open();
        // Assigned in place, so the listener keeps its address; the new manager gets to know it in
        // Connect.
        listener = CRecordingCallback();
        CTempDir pc;
        Connect();
        // Two sounds on the instrument, then both replaced in one go.
        const std::string first = WriteLocal(pc.Path(), "Grand.vpno", 300000, 1);
        const std::string second = WriteLocal(pc.Path(), "Upright.vpno", 300000, 2);
        ASSERT_EQ(Download({first, second}, 0), 0) << manager->GetLastError();
        ASSERT_EQ(listener.m_states.back(), (std::pair<int, std::string>{0, "Ready"}));
        // The new files have the same names, which makes them replacements, but lie in another
        // folder. That way a path in a message shows that the new file is meant and not the old
        // one.
        CTempDir newer;
        const std::string newFirst = WriteLocal(newer.Path(), "Grand.vpno", 200000, 3);
        const std::string newSecond = WriteLocal(newer.Path(), "Upright.vpno", 200000, 4);
        listener.m_results.clear();
        // Armed only now, since the download that stores the two old sounds would otherwise run
        // into the fault itself.
        test.fault(Firmware());
        ASSERT_EQ(Download({newFirst, newSecond}, 1), 0) << manager->GetLastError();
        // A silent instrument sends nothing that could end the request, so the pump inside
        // Download runs dry. Only the reply time-out ends it, and the second pump then carries out
        // what follows from that.
        if (std::string(test.name) == "instrument silent")
        {
            clock.Advance(Ostrel::Port::ReplyTimeoutMs);
            link->Pump();
        }

        // Both old sounds are gone from the flash, and neither new one arrived.
        const auto& files = Firmware().Store().GetFiles(Piano);
        // Both names are checked because both deletes come before the first new file is sent: a
        // failure on the first file costs the second sound too.
        EXPECT_TRUE(std::none_of(files.begin(), files.end(),
                                 [](const auto& f) { return f.second.name == "Grand" || f.second.name == "Upright"; }));
        std::vector<Ostrel::FileManager::SCommandResult> downloads;
        std::copy_if(listener.m_results.begin(), listener.m_results.end(), std::back_inserter(downloads),
                     [](const auto& r) { return r.m_command == 2; });
        ASSERT_EQ(downloads.size(), 2u);
        EXPECT_EQ(downloads[0].m_result, 2);
        // Searching backwards from position 0 can only match at the very start, so this tests that
        // the message begins with the cause.
        EXPECT_EQ(downloads[0].m_message.ToStdString().rfind(test.cause, 0), 0u) << downloads[0].m_message;
        EXPECT_NE(downloads[0].m_message.Find("\"Grand.vpno\" was deleted from the instrument to be replaced, "
                                              "but the new file was not stored. The new file is still on this "
                                              "computer: " +
                                              newFirst),
                  wxNOT_FOUND)
            << downloads[0].m_message;
        EXPECT_EQ(downloads[0].m_detail, newFirst);
        // The second was never sent: it is told as well.
        EXPECT_EQ(downloads[1].m_result, 2);
        EXPECT_NE(downloads[1].m_message.Find("\"Upright.vpno\" was deleted"), wxNOT_FOUND);
        EXPECT_NE(downloads[1].m_message.Find(newSecond), wxNOT_FOUND);
        EXPECT_EQ(downloads[1].m_detail, newSecond);
        // The failure box shows both.
        EXPECT_NE(manager->GetLastError().Find(newFirst), wxNOT_FOUND) << manager->GetLastError();
        EXPECT_NE(manager->GetLastError().Find(newSecond), wxNOT_FOUND) << manager->GetLastError();
        // The messages send the user to these local files, so a failed replacement must leave them
        // in place.
        EXPECT_TRUE(std::filesystem::exists(newFirst) && std::filesystem::exists(newSecond));
        // The handler outlives the case, so a fault left armed would hit the next case's first
        // download. The flash is kept as well, but both sounds are gone from it, and the next case
        // can store them anew with mode 0.
        Firmware().ClearFaults();
    }
}

TEST_F(FileManagerVirtualTest, ReplacementThatCannotFitIsRefusedBeforeAnythingIsDeleted)
{
    Connect();
    CTempDir pc;
    const std::string old = WriteLocal(pc.Path(), "Grand.vpno", 100000, 1);
    ASSERT_EQ(Download({old}, 0), 0);
    // Taken after the first download, so that the check at the end counts only deletes caused by
    // the refused replacement.
    const unsigned deletesBefore = Firmware().GetRequestCount(VirtualInstrument::CFileTransferHandler::ReqFileDelete);
    // Larger than the whole partition: a sparse file, only its size is read before sending.
    CTempDir newer;
    const std::string huge = newer.Path() / "Grand.vpno";
    {
        std::ofstream(huge, std::ios::binary) << '\x01';
    }
    // 65 MB is just above what the partition holds. Resizing sets the length without writing the
    // data, which keeps the test quick.
    std::filesystem::resize_file(huge, 65u * 1024 * 1024);
    wxArrayString paths;
    paths.Add(huge);
    // The manager is called directly because here the return value is the outcome: the size alone
    // decides, before any request is sent.
    EXPECT_EQ(manager->Download({Piano, 1, -1}, paths, 1), Ostrel::FileManager::ResultFileSystemTooSmall);
    EXPECT_NE(manager->GetLastError().Find("partition can only contain"), wxNOT_FOUND) << manager->GetLastError();
    // Pumped although the call was refused: a delete queued by mistake would go out now and show
    // in the count below.
    link->Pump();
    EXPECT_EQ(Firmware().GetRequestCount(VirtualInstrument::CFileTransferHandler::ReqFileDelete), deletesBefore);
    const auto& files = Firmware().Store().GetFiles(Piano);
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const auto& f) { return f.second.name == "Grand"; }));
}
} // namespace
