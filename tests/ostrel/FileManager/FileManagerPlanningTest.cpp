// Planning of downloads and uploads on local files: erases, replacements, full partitions, free
// locations, four-location programs, upload names and times.
#include "FileManagerFakes.h"

#include "FileManager/SPartitionCache.h"
#include "FileManager/detail/Naming.h"
#include "FileStream/BINFileStream.h"
#include "FileSystem/FileSystem.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

#include <wx/arrstr.h>

namespace FileManagerTest
{
namespace
{
using Ostrel::FileManager::CFileLocations;
using Ostrel::Protocol::FileTransfer::FourCCFromString;

// The content is a run of 'x' with no container header, so such a file names no bank or location
// and the planner has to choose one unless the caller gives it. The number of bytes decides how
// many blocks the plan counts.
wxString WritePlain(const CTempDir& dir, const std::string& name, size_t bytes)
{
    const std::string path = dir / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the path is handed to the file manager.
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    return path;
}

// A BIN container whose header names the bank and location it was saved from.
wxString WriteBIN(const CTempDir& dir, const std::string& name, int bank, int location, size_t bytes)
{
    const std::string path = dir / name;
    // The stream below gets a pointer to this item, so the item is declared first and outlives it.
    CFile item;
    item.SetType(FourCCFromString("vsmp"));
    item.SetBank(bank);
    item.SetLocation(location);
    item.SetVersion(1);
    Ostrel::FileStream::CBINFileOutputStream out(path, &item);
    const std::string payload(bytes, 'y');
    out.Write(payload.data(), payload.size());
    // Close is checked here so that a container that could not be written shows as a fault of the
    // fixture, not as a strange plan later on.
    EXPECT_TRUE(out.Close());
    return path;
}

// The order of the list is kept, which matters to tests that compare the order of the files with
// the order of the planned jobs.
wxArrayString Paths(std::initializer_list<wxString> paths)
{
    wxArrayString array;
    for (const wxString& path : paths)
        array.Add(path);
    return array;
}

// The file needs 10 blocks and 4 are free, so the plan must clean 10 - 4 = 6 of the 8 deleted
// blocks. The erase has to stand before the download, or the download would meet a partition
// without enough room.
TEST(FileManagerPlanning, DownloadThatNeedsAnEraseQueuesItFirst)
{
    CTempDir dir;
    auto record = MakeRecord(0, "Piano", 2, 8, 4, true);
    record.m_deletedBlocks = 8;
    CConnected link({record});
    const wxString path = WritePlain(dir, "Big.vsmp", 10 * 4096);
    // Bank and location -1 leave the choice to the manager, which takes the first free location,
    // 0/0/0.
    ASSERT_EQ(link.m_fm.Download({0, -1, -1}, Paths({path}), 0), 0);
    link.m_client->Pump();
    EXPECT_EQ(link.m_client->m_log, (std::vector<std::string>{"Begin 0", "Erase 0 6", "Download 0/0/0 Big",
                                                              "GetFileInfo 0/0/0", "PartStateOnly 0", "End 0"}));
    EXPECT_EQ(link.m_listener.m_states.front(), (std::pair<int, std::string>{2, "Busy"}));
    // The other jobs may report results too, so the download is looked up by its command number,
    // 2, and not by its position.
    const auto& result = link.m_listener.m_results;
    auto download = std::find_if(result.begin(), result.end(), [](auto& r) { return r.m_command == 2; });
    ASSERT_NE(download, result.end());
    EXPECT_EQ(download->m_message, "Download completed successfully.");
    EXPECT_EQ(download->m_location, (SFileLocation{0, 0, 0}));
    // For a download the detail is the local source path; for an upload it is the path of the file
    // that was written.
    EXPECT_EQ(download->m_detail, path);
}

// Each case asks for 10 blocks. Code 15 means that the files would fit the partition but not its
// present free space, and code 13 that they exceed its whole size. Each case gets a fresh
// connection, so no plan affects the next.
TEST(FileManagerPlanning, SpaceChecks)
{
    struct SCase
    {
        const char* name;
        uint32_t freeBlocks, usedBlocks, deletedBlocks;
        bool keepsDeleted;
        int expected;
        // Null means that the error text is not compared.
        const char* lastError;
    };
    // The sums against 10 needed blocks are: 10 free fits; 4 free + 8 deleted = 12 fits when
    // deleted space counts; without that, the same numbers leave 4 and are refused, although the
    // total of 12 would do. "full" has 4 + 2 = 6 available out of a total of 4 + 8 + 2 = 14, hence
    // 15. "too small" has a total of 4 + 2 = 6, hence 13.
    const SCase cases[] = {
        {"fits", 10, 0, 0, false, 0, nullptr},
        {"deleted space helps", 4, 0, 8, true, 0, nullptr},
        {"deleted space the partition does not report is named", 4, 0, 8, false, 15,
         "You tried to download 0.0 MB of files, but the Piano partition only has 0.0 MB of free space.\n\n"
         "Please delete some files (at least 0.0MB) and try again.\n\n0.0 MB more are held by deleted files: "
         "cleaning the deleted space (\"Clean Deleted Space\" in the \"Manager\" menu) may make room."},
        {"full", 4, 8, 2, true, 15,
         "You tried to download 0.0 MB of files, but the Piano partition only has 0.0 MB of free space.\n\n"
         "Please delete some files (at least 0.0MB) and try again."},
        {"too small", 4, 2, 0, false, 13,
         "You tried to download 0.0 MB of files, but the Piano partition can only contain a maximum of 0.0 MB.\n\n"
         "Please try again with files of smaller size."},
    };
    CTempDir dir;
    const wxString path = WritePlain(dir, "Big.vsmp", 10 * 4096);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto record = MakeRecord(0, "Piano", 2, 8, c.freeBlocks, c.keepsDeleted);
        record.m_usedBlocks = c.usedBlocks;
        record.m_deletedBlocks = c.deletedBlocks;
        record.m_info.m_blockSize = 4; // so that the MB figures of the texts stay readable
        CConnected link({record});
        const wxString small = WritePlain(dir, "Small.vsmp", 40); // 10 blocks of 4 bytes
        // The queue is not pumped here: the return value comes from planning alone, before any
        // transfer.
        EXPECT_EQ(link.m_fm.Download({0, -1, -1}, Paths({small}), 0), c.expected);
        if (c.lastError)
        {
            EXPECT_EQ(link.m_fm.GetLastError(), c.lastError);
        }
        if (c.expected != 0)
        {
            // A refused download must leave no trace: nothing sent to the instrument and no
            // planned entry left in the cache.
            EXPECT_TRUE(link.m_client->m_log.empty());
            EXPECT_EQ(link.m_fm.GetPartitionConst(0).GetFileCount(), 0u);
        }
    }
}

// One bank of two locations holds 2 files. The same path given three times counts as three files,
// so the count is exceeded although 100 free blocks are plenty. The code is 13, as for files
// larger than the whole partition.
TEST(FileManagerPlanning, MoreFilesThanLocations)
{
    CTempDir dir;
    CConnected link({MakeRecord(0, "Piano", 1, 2, 100)});
    const wxString a = WritePlain(dir, "A.vsmp", 10);
    EXPECT_EQ(link.m_fm.Download({0, -1, -1}, Paths({a, a, a}), 2), 13);
    EXPECT_EQ(link.m_fm.GetLastError(),
              "You tried to download 3 files, but the Piano partition can only contain a maximum of 2 files.\n\n"
              "Please try again with fewer files.");
}

// The stored name "A" is matched against "A.vsmp", so the extension does not take part. On a
// partition with unique names the last argument of Download decides: 0 refuses with code 6, 1
// replaces the stored file.
TEST(FileManagerPlanning, ExistingNames)
{
    CTempDir dir;
    const wxString path = WritePlain(dir, "A.vsmp", 100);
    {
        SCOPED_TRACE("refused on unique names");
        CConnected link({MakeRecord(0, "Piano", 2, 8, 100)});
        link.SetFiles(0, {MakeItem(0, 1, 3, "A", 100)});
        EXPECT_EQ(link.m_fm.Download({0, -1, -1}, Paths({path}), 0), 6);
        EXPECT_EQ(link.m_fm.GetLastError(), "File \"A.vsmp\" does already exist.");
    }
    {
        SCOPED_TRACE("replaced in place");
        CConnected link({MakeRecord(0, "Piano", 2, 8, 100)});
        link.SetFiles(0, {MakeItem(0, 1, 3, "A", 100)});
        ASSERT_EQ(link.m_fm.Download({0, -1, -1}, Paths({path}), 1), 0);
        link.m_client->Pump();
        // The delete must come before the download, because the new file goes to the very location
        // that the old one holds, 0/1/3, and not to the first free one.
        EXPECT_EQ(link.m_client->m_log, (std::vector<std::string>{"Begin 0", "Delete 0/1/3", "Download 0/1/3 A",
                                                                  "GetFileInfo 0/1/3", "PartStateOnly 0", "End 0"}));
    }
    {
        SCOPED_TRACE("duplicates allowed: a new location");
        // The last argument of MakeRecord lets names repeat. The same call with 0 that was refused
        // above is then accepted, and the file gets 0/0/1 because 0/0/0 is taken.
        CConnected link({MakeRecord(0, "Samp Lib", 2, 8, 100, false, true)});
        link.SetFiles(0, {MakeItem(0, 0, 0, "A", 100)});
        ASSERT_EQ(link.m_fm.Download({0, -1, -1}, Paths({path}), 0), 0);
        link.m_client->Pump();
        // Entry 0 of the log is "Begin 0", so the first real command is at index 1.
        EXPECT_EQ(link.m_client->m_log[1], "Download 0/0/1 A");
    }
}

// The file with a location in its header comes second in the list but is planned first. Were the
// list order followed, a plain file could take the location that a later header asks for. The
// plain file then gets the first free one, 0/0/0.
TEST(FileManagerPlanning, HeaderLocationsArePlannedFirst)
{
    CTempDir dir;
    CConnected link({MakeRecord(0, "Piano", 4, 8, 100)});
    const wxString plain = WritePlain(dir, "Plain.vsmp", 100);
    const wxString placed = WriteBIN(dir, "Placed.vsmp", 3, 5, 100);
    // With the queue held open the planned jobs can be inspected before the client gets them.
    ASSERT_TRUE(link.m_fm.BeginQueue());
    ASSERT_EQ(link.m_fm.Download({0, -1, -1}, Paths({plain, placed}), 0), 0);
    const auto jobs = link.m_fm.GetJobList()->Jobs();
    ASSERT_EQ(jobs.size(), 5u);
    EXPECT_EQ(jobs[1]->GetLocation(), (SFileLocation{0, 3, 5}));
    // The cast is unchecked and holds because the job at index 1 is a download.
    EXPECT_EQ(static_cast<Ostrel::FileManager::Queue::CDownload*>(jobs[1])->GetLocalPath(), placed);
    EXPECT_EQ(jobs[2]->GetLocation(), (SFileLocation{0, 0, 0}));
    // Queued downloads are in the cache at once, and nothing has been sent.
    CFile* item = nullptr;
    // FindFile returns 0 when it has found the file and set the pointer, so this must be an
    // ASSERT: the next line dereferences it.
    ASSERT_EQ(link.m_fm.GetPartitionConst(0).FindFile({0, 3, 5}, item), 0);
    EXPECT_EQ(item->GetTransferFlag(), CFile::TransferQueued);
    EXPECT_TRUE(link.m_client->m_log.empty());
}

// A download that is still queued has no file on the instrument yet, so exchanging it with a
// stored file or moving it is refused with code 18. Deleting it takes the job out of the queue
// instead of sending a delete.
TEST(FileManagerPlanning, QueuedDownloadsCannotBeSwappedOrMovedButCanBeDropped)
{
    CTempDir dir;
    CConnected link({MakeRecord(0, "Piano", 2, 8, 100)});
    link.SetFiles(0, {MakeItem(0, 1, 0, "Old", 100)});
    ASSERT_TRUE(link.m_fm.BeginQueue());
    ASSERT_EQ(link.m_fm.Download({0, 0, 4}, Paths({WritePlain(dir, "New.vsmp", 100)}), 0), 0);
    EXPECT_EQ(link.m_fm.Swap({{0, 0, 4}}, {{0, 1, 0}}), 18);
    EXPECT_EQ(link.m_fm.GetLastError(), "Queued downloads are not allowed to be swapped.");
    EXPECT_EQ(link.m_fm.Swap({{0, 0, 4}}, {{0, 1, 6}}), 0) << "no check when the other location is empty";
    EXPECT_EQ(link.m_fm.Move({{0, 0, 4}}, {{0, 1, 7}}), 18);
    EXPECT_EQ(link.m_fm.GetLastError(), "Queued downloads are not allowed to be moved.");
    const auto& cache = link.m_fm.GetPartitionConst(0);
    EXPECT_EQ(cache.GetFileCount(), 2u);
    ASSERT_EQ(link.m_fm.Delete({{0, 0, 4}}), 0);
    // Dropping the download removes its cache entry and gives back the blocks that planning had
    // taken, so the free count is 100 again.
    EXPECT_EQ(cache.GetFileCount(), 1u);
    EXPECT_EQ(cache.GetRecord().m_freeBlocks, 100u);
    ASSERT_TRUE(link.m_fm.CommitQueue());
    link.m_client->Pump();
    // Neither "Download" nor "Delete" appears: both cancelled out in the queue. The swap accepted
    // above stays and is sent.
    EXPECT_EQ(link.m_client->m_log,
              (std::vector<std::string>{"Begin 0", "Swap 0/0/4 0/1/6", "PartStateOnly 0", "End 0"}));
}

// Bank 2 is free at 3 alone, and bank 3 at 0 and 10. Banks 0 and 1 are empty, yet the searches
// starting in bank 2 do not go back to them.
TEST(FileManagerPlanning, FreeLocationSearch)
{
    CConnected link({MakeRecord(0, "Piano", 4, 16, 100)});
    std::vector<CFile> files;
    for (int x = 0; x < 16; ++x)
        if (x != 3)
            files.push_back(MakeItem(0, 2, x, ("T" + std::to_string(x)).c_str(), 10));
    for (int x = 0; x < 16; ++x)
        if (x != 0 && x != 10)
            files.push_back(MakeItem(0, 3, x, ("U" + std::to_string(x)).c_str(), 10));
    link.SetFiles(0, files);
    const CFileManager::SQueuedTargets none;
    // The standard search covers the whole starting bank, so from location 10 it still finds 3
    // before it turns to bank 3.
    EXPECT_EQ(link.m_fm.FindFreeLocation(0, 2, 10, none, CFileManager::SearchStandard), (SFileLocation{0, 2, 3}));
    // The copy search keeps the location number: 2/10 is taken, so it passes over the free 2/3 and
    // 3/0 and takes 3/10.
    EXPECT_EQ(link.m_fm.FindFreeLocation(0, 2, 10, none, CFileManager::SearchCopy), (SFileLocation{0, 3, 10}));
    CFileManager::SQueuedTargets queued;
    // Targets of queued jobs are pairs of bank and location and count as occupied. With 2/3 gone,
    // bank 2 is full and the search goes on to 3/0.
    queued.m_taken.insert({2, 3});
    EXPECT_EQ(link.m_fm.FindFreeLocation(0, 2, 10, queued, CFileManager::SearchStandard), (SFileLocation{0, 3, 0}));
    // A restricted search may not leave its bank. Bank 2 is full, so there is no result, which is
    // reported as partition -1.
    link.m_fm.SetBankRestricted(0, true);
    EXPECT_EQ(link.m_fm.FindFreeLocation(0, 2, 10, queued, CFileManager::SearchStandard).m_partition, -1);
}

// A run needs four free neighbours in the 12 locations of the bank. "P" sits at 2, so a run cannot
// start at 0 or 1, and the first that fits is 3 to 6.
TEST(FileManagerPlanning, FourLocationProgramsTakeFourConsecutiveLocations)
{
    CConnected link({MakeRecord(0, "Program", 1, 12, 100)});
    link.m_fm.SetFourLocationPartition(0);
    link.SetFiles(0, {MakeItem(0, 0, 2, "P", 10)});
    CFileManager::SQueuedTargets queued;
    link.m_fm.CollectReservedLocations();
    EXPECT_EQ(link.m_fm.FindFreeRun(0, 0, 0, queued), (SFileLocation{0, 0, 3}));
    // FindFreeRun is more than a query: it reserves the three locations after the start, here 4, 5
    // and 6. The start itself is not among them, which is why the test adds 3 to the taken targets
    // below.
    EXPECT_EQ(link.m_fm.GetReservedLocations().size(), 3u);
    EXPECT_EQ(link.m_fm.FindFreeLocation(0, 0, 0, queued, CFileManager::SearchStandard), (SFileLocation{0, 0, 0}));
    queued.m_taken.insert({0, 0});
    queued.m_taken.insert({0, 1});
    queued.m_taken.insert({0, 3});
    // 0, 1 and 3 are taken by queued targets, 2 by "P", and 4 to 6 are reserved, so a single file
    // goes to 7.
    EXPECT_EQ(link.m_fm.FindFreeLocation(0, 0, 0, queued, CFileManager::SearchStandard), (SFileLocation{0, 0, 7}))
        << "the three after a four-location program stay free";
    // Location 7 was merely found above, not taken, so the run can start there. It reserves 8, 9
    // and 10, after which 7 and 11 are left and no four neighbours are free.
    EXPECT_EQ(link.m_fm.FindFreeRun(0, 0, 5, queued), (SFileLocation{0, 0, 7}));
    EXPECT_EQ(link.m_fm.FindFreeRun(0, 0, 5, queued).m_partition, -1) << "a second run no longer fits";
}

// Without a flat target the path is built from the partition name, the bank name and the item
// name. The last two come from the instrument, so separators in them must become underscores, or
// "../../evil" would lead out of the chosen folder.
TEST(FileManagerPlanning, UploadNamesAndFolders)
{
    CTempDir dir;
    struct SCase
    {
        const char* name;
        const char* itemName;
        bool duplicates;
        bool twice;
        std::string expected;
    };
    const SCase cases[] = {
        {"plain", "Grand", false, false, "Piano/A_B/Grand.vsmp"},
        {"overwrite on unique names", "Grand", false, true, "Piano/A_B/Grand.vsmp"},
        {"suffix where names repeat", "Grand", true, true, "Piano/A_B/Grand#1.vsmp"},
        {"no name", "", false, false, "Piano/A_B/Unnamed.vsmp"},
        {"separators from the instrument", "../../evil", false, false, "Piano/A_B/.._.._evil.vsmp"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTempDir folder;
        auto record = MakeRecord(0, "Piano", 2, 8, 100, false, c.duplicates);
        // The uploaded item is in bank 1, so this is the bank whose name becomes the folder "A_B".
        Ostrel::Protocol::FileTransfer::CopyNameField(record.m_info.m_banks[1].m_name, "A/B");
        CConnected link({record});
        link.m_client->m_uploadItem = MakeItem(0, 1, 7, c.itemName, 17);
        // A second round uploads the same item again: it overwrites the file where names are
        // unique and gets the suffix "#1" where they may repeat.
        for (int round = 0; round < (c.twice ? 2 : 1); ++round)
        {
            ASSERT_EQ(link.m_fm.Upload({{0, 1, 7}}, false, folder.Path().string()), 0);
            link.m_client->Pump();
        }
        const auto& result = link.m_listener.m_results;
        // The search runs from the end, because after two rounds the list holds an earlier upload
        // result with the path of the first file.
        auto upload = std::find_if(result.rbegin(), result.rend(), [](auto& r) { return r.m_command == 3; });
        ASSERT_NE(upload, result.rend());
        EXPECT_EQ(upload->m_message, "Upload completed successfully.");
        EXPECT_EQ(upload->m_detail, folder / c.expected);
        EXPECT_TRUE(Ostrel::FileSystem::Exists(folder / c.expected));
        // The temporary file, whose name carries the location number 7, must be gone once the
        // upload has its final name.
        EXPECT_FALSE(Ostrel::FileSystem::Exists(folder / "Piano/A_B/.entry_7.temp"));
        // The uploaded item had no time: the file carries the time of the upload.
        const wxDateTime modified = Ostrel::FileSystem::GetModificationTime(folder / c.expected);
        // Ten minutes of tolerance leave room for slow machines and coarse file times, while a
        // missing or zero time would still fail.
        EXPECT_LT(std::abs((wxDateTime::Now() - modified).GetSeconds().GetValue()), 600);
    }
}

// Both faults arise while the job runs, so Upload itself still returns 0 and the failure arrives
// as a result with code 2. The first fails in the transfer, the second when the finished data
// cannot take its final name.
TEST(FileManagerPlanning, FailedUploadsLeaveNoFiles)
{
    struct SCase
    {
        const char* name;
        bool isClientFailing;
        std::string message;
    };
    const SCase cases[] = {
        {"the instrument fails", true, "Upload failed: Failed"},
        {"the final name is a folder", false, "Upload failed: Unable to access local file"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTempDir folder;
        CConnected link({MakeRecord(0, "Piano", 2, 8, 100)});
        link.m_client->m_uploadItem = MakeItem(0, 1, 7, "Grand", 17);
        if (c.isClientFailing)
            link.m_client->m_failNext["Upload"] = 1;
        else
            ASSERT_TRUE(Ostrel::FileSystem::MakeDirRecursive(folder / "Grand.vsmp"));
        // With true the file goes straight into the target folder, without partition and bank
        // folders. The folder made above therefore blocks exactly the final path.
        ASSERT_EQ(link.m_fm.Upload({{0, 1, 7}}, true, folder.Path().string()), 0);
        link.m_client->Pump();
        const auto& result = link.m_listener.m_results;
        auto upload = std::find_if(result.begin(), result.end(), [](auto& r) { return r.m_command == 3; });
        ASSERT_NE(upload, result.end());
        EXPECT_EQ(upload->m_result, 2);
        EXPECT_EQ(upload->m_message, c.message);
        EXPECT_FALSE(Ostrel::FileSystem::Exists(folder / ".entry_7.temp"));
        EXPECT_FALSE(Ostrel::FileSystem::Exists(folder / "Grand.vsmp"));
    }
}

// The first download is aimed at 0/0/4 and the second at 0/0/5, but the first ends up at 0/0/5.
// The second must then be sent elsewhere, to the free 0/0/2, or it would hit the file just stored.
// The file information is asked for at the actual location, not the planned one.
TEST(FileManagerPlanning, RelocatedDownloadMovesAQueuedOneAside)
{
    CTempDir dir;
    CConnected link({MakeRecord(0, "Piano", 2, 8, 100)});
    link.SetFiles(0, {MakeItem(0, 0, 1, "X", 10)});
    ASSERT_TRUE(link.m_fm.BeginQueue());
    ASSERT_EQ(link.m_fm.Download({0, 0, 4}, Paths({WritePlain(dir, "First.vsmp", 10)}), 2), 0);
    ASSERT_EQ(link.m_fm.Download({0, 0, 5}, Paths({WritePlain(dir, "Second.vsmp", 10)}), 2), 0);
    // The instrument stores the first download where the second one is aimed.
    link.m_client->m_relocateTo = {0, 0, 5};
    ASSERT_TRUE(link.m_fm.CommitQueue());
    link.m_client->Pump();
    const std::vector<std::string> expected{"Begin 0",
                                            "Download 0/0/4 First",
                                            "GetFileInfo 0/0/5",
                                            "Download 0/0/2 Second",
                                            "GetFileInfo 0/0/2",
                                            "PartStateOnly 0",
                                            "End 0"};
    EXPECT_EQ(link.m_client->m_log, expected);
}

// Here the relocation hits a file already in the cache, and no queued job can be moved aside to
// solve that. The cached list no longer matches the instrument, so the sequence ends by fetching
// the whole file list instead of the partition state alone.
TEST(FileManagerPlanning, DownloadRelocatedOntoAStoredFileLeavesTheListOutdated)
{
    CTempDir dir;
    CConnected link({MakeRecord(0, "Piano", 2, 8, 100)});
    link.SetFiles(0, {MakeItem(0, 0, 1, "X", 10)});
    ASSERT_EQ(link.m_fm.Download({0, 0, 4}, Paths({WritePlain(dir, "First.vsmp", 10)}), 2), 0);
    // Setting this after Download is early enough because the transfer takes place in Pump.
    link.m_client->m_relocateTo = {0, 0, 1};
    link.m_client->Pump();
    const std::vector<std::string> expected{"Begin 0", "Download 0/0/4 First", "GetFileInfo 0/0/1",
                                            "PartStateAndFileList 0", "End 0"};
    EXPECT_EQ(link.m_client->m_log, expected);
}

// The amounts are planned before the first erase runs, so they must be corrected when it frees
// more than was asked.
TEST(FileManagerPlanning, EraseSurplusLowersTheNextErase)
{
    CTempDir dir;
    auto record = MakeRecord(0, "Piano", 2, 8, 2, true);
    record.m_deletedBlocks = 40;
    CConnected link({record});
    // The fake frees 10 blocks more than requested. The first erase asks for 10 and yields 20;
    // with the 2 free blocks that makes 22, of which A takes 12. The 10 left over lower the second
    // erase from 25 to 15.
    link.m_client->m_eraseSurplus = 10;
    ASSERT_TRUE(link.m_fm.BeginQueue());
    // First plan: 12 blocks, 2 free, erase 10. Second plan: 25 blocks, 0 free, erase 25.
    ASSERT_EQ(link.m_fm.Download({0, -1, -1}, Paths({WritePlain(dir, "A.vsmp", 12 * 4096)}), 2), 0);
    ASSERT_EQ(link.m_fm.Download({0, -1, -1}, Paths({WritePlain(dir, "B.vsmp", 25 * 4096)}), 2), 0);
    ASSERT_TRUE(link.m_fm.CommitQueue());
    link.m_client->Pump();
    const std::vector<std::string> expected{"Begin 0",           "Erase 0 10",      "Download 0/0/0 A",
                                            "GetFileInfo 0/0/0", "Erase 0 15",      "Download 0/0/1 B",
                                            "GetFileInfo 0/0/1", "PartStateOnly 0", "End 0"};
    EXPECT_EQ(link.m_client->m_log, expected);
}

// With no dates to compare, a file whose name is already stored counts as unchanged and is
// dropped. If nothing remains, the call returns 2 and queues no download.
TEST(FileManagerPlanning, DownloadIfChangedWithoutDatesDropsExistingNames)
{
    CTempDir dir;
    CConnected link({MakeRecord(0, "Piano", 2, 8, 100)});
    link.SetFiles(0, {MakeItem(0, 0, 1, "A", 100)});
    const wxString existing = WritePlain(dir, "A.vsmp", 100);
    EXPECT_EQ(link.m_fm.DownloadIfChanged(0, Paths({existing})), 2);
    EXPECT_EQ(link.m_fm.GetLastError(), "Files are up to date");
    // "A" is dropped and "B" goes to 0/0/0, the first free location, as the stored "A" sits at
    // 0/0/1.
    ASSERT_EQ(link.m_fm.DownloadIfChanged(0, Paths({existing, WritePlain(dir, "B.vsmp", 100)})), 0);
    link.m_client->Pump();
    EXPECT_EQ(link.m_client->m_log[1], "Download 0/0/0 B");
}

// The two faults must stay distinguishable: a file that exists but fails its checksum gives 8, a
// missing one gives 7.
TEST(FileManagerPlanning, LocalFileFaults)
{
    CTempDir dir;
    CConnected link({MakeRecord(0, "Piano", 2, 8, 100)});
    const wxString broken = WriteBIN(dir, "Broken.vsmp", 0, 1, 100);
    {
        // Opening for both reading and writing keeps the content; output alone would truncate the
        // file. The inner scope closes the stream, so the changed byte is on disk before Download
        // reads the file.
        std::fstream file(broken.ToStdString(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(30);
        file.put('!');
    }
    EXPECT_EQ(link.m_fm.Download({0, -1, -1}, Paths({broken}), 0), 8);
    EXPECT_EQ(link.m_fm.GetLastError(), "Unable to open file " + broken + ": Checksum error (File seems broken)");
    EXPECT_EQ(link.m_fm.Download({0, -1, -1}, Paths({dir / "missing.vsmp"}), 0), 7);
}

// Progress reaches the listener at most once per interval, measured from the last report that was
// passed on. The clock is moved by hand, so the test does not depend on real time.
TEST(FileManagerPlanning, CacheProgressIsThrottled)
{
    CTempDir dir;
    CConnected link({MakeRecord(0, "Piano", 2, 8, 1000)});
    // Far beyond any steady clock, so that the program-wide stopwatch never runs backwards.
    static int64_t clock = int64_t(1) << 50;
    // The clock variable is static, so the lambda can read it without a capture.
    link.m_fm.SetClock([] { return clock; });
    ASSERT_TRUE(link.m_fm.BeginQueue());
    ASSERT_EQ(link.m_fm.Download({0, 0, 0}, Paths({WritePlain(dir, "Big.vsmp", 200000)}), 2), 0);
    ASSERT_TRUE(link.m_fm.CommitQueue());
    // Pumping a single step leaves the download running, which the progress calls below need.
    link.m_client->Pump(1); // begin; the download starts
    // The first report starts the stopwatch or, when another download started it, updates.
    clock += 5000;
    link.m_fm.OnDownloadProgress(5, 400);
    // Queueing and the first report have already written to the log; clearing it leaves just the
    // throttled reports to compare.
    link.m_listener.m_log.clear();
    clock += 1100;
    link.m_fm.OnDownloadProgress(10, 400);
    // 500 ms after the report of 10 is too early, so 20 is swallowed. The next 600 ms bring the
    // distance to 1100 ms, and 30 gets through.
    clock += 500;
    link.m_fm.OnDownloadProgress(20, 400);
    clock += 600;
    link.m_fm.OnDownloadProgress(30, 400);
    EXPECT_EQ(link.m_listener.m_log, (std::vector<std::string>{"File 0 0/0/0 flag 2 10", "File 0 0/0/0 flag 2 30"}));
}

// The helpers behind the upload names are tested directly: finding an unused name, removing a copy
// suffix, and making a name from the instrument usable as one path component.
TEST(FileManagerNaming, UniqueNamesAndCopySuffixes)
{
    CTempDir dir;
    WritePlain(dir, "Grand.vsmp", 1);
    WritePlain(dir, "Grand#1.vsmp", 1);
    WritePlain(dir, "Solo#x.vsmp", 1);
    // "Grand" and "Grand#1" exist, so the count goes on to 2. In "Solo#x" the part from the '#' on
    // is replaced rather than extended, which gives "Solo#1". A name not in use comes back
    // unchanged.
    EXPECT_EQ(Ostrel::FileManager::detail::MakeUniqueName(dir / "Grand.vsmp"), dir / "Grand#2.vsmp");
    EXPECT_EQ(Ostrel::FileManager::detail::MakeUniqueName(dir / "Solo#x.vsmp"), dir / "Solo#1.vsmp");
    EXPECT_EQ(Ostrel::FileManager::detail::MakeUniqueName(dir / "New.vsmp"), dir / "New.vsmp");
    const std::pair<const char*, const char*> strip[] = {
        {"Grand#2", "Grand"}, {"Grand", "Grand"}, {"Grand#2.vsmp", "Grand.vsmp"}, {"Gr.a#nd", ".a#nd"}};
    for (const auto& [in, out] : strip)
        EXPECT_EQ(Ostrel::FileManager::detail::StripCopySuffix(in), out) << in;
    // Separators and control characters become underscores. An empty name and the special names
    // "." and ".." get "Unnamed" in front, so that they cannot stand for the current or the parent
    // folder.
    const std::pair<const char*, const char*> safe[] = {
        {"a/b\\c", "a_b_c"}, {"..", "Unnamed.."}, {".", "Unnamed."}, {"", "Unnamed"}, {"x\ty", "x_y"}};
    for (const auto& [in, out] : safe)
        EXPECT_EQ(Ostrel::FileManager::detail::SafePathComponent(in), out) << in;
}
} // namespace
} // namespace FileManagerTest
