// Planning of downloads (PC to instrument) and uploads (instrument to PC): name checks, free
// locations, space, folders, temporary files and final file names.
#include "FileManager/CFileManager.h"

#include "FileManager/CommandResult.h"
#include "FileManager/UploadName.h"
#include "FileManager/detail/FileTransferClient.h"
#include "FileManager/detail/Naming.h"
#include "FileStream/BINFileStream.h"
#include "FileStream/Error.h"
#include "FileStream/StreamFactory.h"
#include "FileStream/VMPFileStream.h"
#include "FileStream/VokraFileStream.h"
#include "FileSystem/FileSystem.h"

#include <algorithm>
#include <chrono>

#include <wx/arrstr.h>

namespace Ostrel::FileManager
{
using namespace Queue;

namespace
{
constexpr double BytesPerMB = 1048576.0;

double ToMB(uint32_t blocks, uint32_t blockSize)
{
    // Widen to 64 bits before multiplying, since 65536 blocks of 65536 bytes are 2^32 bytes, which
    // would wrap to 0 in 32 bits instead of giving 4096 MB.
    return double(uint64_t(blocks) * blockSize) / BytesPerMB;
}

int64_t WallClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
} // namespace

// Locations -------------------------------------------------------------------------------------

int CFileManager::FirstLocation(int partition) const
{
    // A partition without a cache also yields 0, so callers must not read that as proof of a known
    // partition.
    const SPartitionCache* cache = Cache(partition);
    return cache && cache->GetRecord().m_info.m_flashFileSystem ? 1 : 0;
}

int CFileManager::BankCount(int partition) const
{
    const SPartitionCache* cache = Cache(partition);
    if (!cache)
        return 0;
    // LocationCount and BankName check their bank against this capped count before they index
    // m_banks, so the cap also limits those reads.
    return int(std::min<uint32_t>(cache->GetRecord().m_info.m_bankCount, Ostrel::Protocol::FileTransfer::MaxBanks));
}

int CFileManager::LocationCount(int partition, int bank) const
{
    // BankCount is 0 without a cache, so this test also guarantees that the Cache pointer used
    // below is not null.
    if (bank < 0 || bank >= BankCount(partition))
        return 0;
    return int(Cache(partition)->GetRecord().m_info.m_banks[bank].m_slotCount);
}

bool CFileManager::IsFree(int partition, int bank, int location, const SQueuedTargets& queued) const
{
    // A place counts as free when no file that outlives the plan sits there, no earlier download
    // of the plan has claimed it and no four-place file covers it. The keys hold bank and location
    // only, so one SQueuedTargets must serve a single partition.
    const std::tuple<int, int> place{bank, location};
    CFile* item = nullptr;
    if (FindFileAt({partition, bank, location}, item) && !queued.m_deleted.count(place))
        return false;
    // A replaced file's place is in both m_deleted and m_taken once its download is planned, so
    // this second test keeps later files away from it.
    if (queued.m_taken.count(place))
        return false;
    // The index holds no partition number, so it may be consulted for the four-location partition
    // alone.
    return partition != m_fourLocationPartition || !m_reservedIndex.count(place);
}

SFileLocation CFileManager::FindFreeLocation(int partition, int bank, int location, const SQueuedTargets& queued,
                                             int variant) const
{
    // Searches upward from the wanted place and then wraps. With three unrestricted banks, first
    // location 0 and a start at bank 1, location 5, SearchStandard tries bank 1 from 5, bank 1
    // from 0, bank 2 from 0, then banks 0 to 2 from 0. SearchCopy tries bank 1 from 5, bank 2 from
    // 5, then banks 0 to 2 from 0. A result of -1 in all three fields means nothing is free.
    const int first = FirstLocation(partition);
    const int startBank = bank < 0 ? 0 : bank;
    const int start = location < 0 ? first : location;
    // A search that starts at the very first place already covers everything, so a second pass
    // would find nothing new.
    const bool mayWrap = start != first || startBank != 0;
    const SPartitionCache* cache = Cache(partition);
    if (!cache)
        return {-1, -1, -1};
    const int lastBank = cache->IsBankRestricted() ? startBank : BankCount(partition) - 1;
    // The hint for a bank promises that no usable place below it is free. A scan starting at or
    // below the hint can jump to it: with hint 12, a scan from 3 begins at 12, and if 14 is the
    // first free place the hint becomes 14. A scan from 20 leaves the hint at 12, because 12 to 19
    // were not examined.
    auto scan = [&](int b, int from, SFileLocation& found)
    {
        const auto hint = queued.m_firstFreeHint.find(b);
        // Without a hint the bank's first usable location stands in, so a request for location 0
        // on a partition that starts at 1 begins at 1.
        const int known = hint == queued.m_firstFreeHint.end() ? first : hint->second;
        const bool isCovered = from <= known;
        const int count = LocationCount(partition, b);
        for (int x = std::max(from, isCovered ? known : from); x < count; ++x)
            if (IsFree(partition, b, x, queued))
            {
                if (isCovered)
                    queued.m_firstFreeHint[b] = x;
                found = {partition, b, x};
                return true;
            }
        // A full bank gets its location count as hint, which makes later covered scans end at
        // once.
        if (isCovered)
            queued.m_firstFreeHint[b] = count;
        return false;
    };
    SFileLocation found{-1, -1, -1};
    // A start bank beyond the last one skips the forward passes and leaves the search to the wrap
    // below.
    if (startBank <= lastBank)
    {
        if (scan(startBank, start, found))
            return found;
        if (variant == SearchStandard && mayWrap && scan(startBank, first, found))
            return found;
        for (int b = startBank + 1; b <= lastBank; ++b)
            if (scan(b, variant == SearchCopy ? start : first, found))
                return found;
    }
    // This pass picks up the banks below the start bank and, for SearchCopy, the lower locations
    // that the forward passes left out. A restricted partition stays in its one bank.
    if (mayWrap)
        for (int b = cache->IsBankRestricted() ? startBank : 0; b <= lastBank; ++b)
            if (scan(b, first, found))
                return found;
    return {-1, -1, -1};
}

SFileLocation CFileManager::FindFreeRun(int partition, int bank, int location, const SQueuedTargets& queued)
{
    // Looks for four free places in a row within one bank; unlike FindFreeLocation it does not go
    // on to other banks. Success also changes the members, since the run's last three places
    // become reserved.
    const int b = bank < 0 ? 0 : bank;
    const int count = LocationCount(partition, b);
    int candidate = location < 0 ? FirstLocation(partition) : location;
    bool hasWrapped = false;
    while (true)
    {
        // The run must end inside the bank: with 10 locations the last possible start is 6,
        // because 7 + 3 is already 10. Running off the end restarts the search once, and the
        // second time means that no run exists.
        if (candidate + 3 >= count)
        {
            if (hasWrapped)
                return {-1, -1, -1};
            hasWrapped = true;
            candidate = 0;
            continue;
        }
        int x = candidate;
        while (x <= candidate + 3 && IsFree(partition, b, x, queued))
            ++x;
        if (x > candidate + 3)
            break;
        // Every run that starts after the candidate and up to x would contain the blocked place x,
        // so the search resumes behind it. If candidate 8 fails at 10, the next candidate is 11.
        candidate = x + 1;
    }
    // The first place is left out here because MakeDownloadJob puts it in m_taken. The other three
    // have no file of their own, so without these entries a later download of the same plan could
    // land on them.
    for (int x = candidate + 1; x <= candidate + 3; ++x)
    {
        m_reserved.push_back({partition, b, x});
        m_reservedIndex.insert({b, x});
    }
    return {partition, b, candidate};
}

void CFileManager::CollectReservedLocations()
{
    // Rebuilds both containers from the cached files, dropping what an earlier plan reserved. The
    // vector and the index must always be changed together. Download calls this before planning,
    // as IsFree relies on the index.
    m_reserved.clear();
    m_reservedIndex.clear();
    const SPartitionCache* cache = Cache(m_fourLocationPartition);
    if (!cache)
        return;
    for (auto it = cache->FilesBegin(); it != cache->FilesEnd(); ++it)
    {
        const CFile& item = *it->second;
        if (item.GetAttribute() != 4)
            continue;
        // Only the first place of such a file shows up in the cache, so the following ones are
        // blocked by hand: a file at location 8 reserves 9, 10 and 11 of its bank.
        for (int step = 1; step <= 3; ++step)
        {
            m_reserved.push_back({m_fourLocationPartition, item.GetBank(), item.GetLocation() + step});
            m_reservedIndex.insert({item.GetBank(), item.GetLocation() + step});
        }
    }
}

int CFileManager::CheckSpace(int partition, uint32_t needed, uint32_t replaced, uint32_t& erase)
{
    // Compares the blocks needed with what is free now and with what can be made free; erase tells
    // the caller how many blocks to reclaim before writing. With 100 free, 50 deleted, 20 replaced
    // and 160 needed, a partition that cleans first has 170 available and gets erase 60. One that
    // does not has 120 and is reported full.
    erase = 0;
    const auto& record = GetPartitionConst(partition).GetRecord();
    const uint32_t blockSize = record.m_info.m_blockSize;
    // Deleted files keep their blocks until the partition is cleaned. Where the partition says it
    // keeps deleted space, a clean is planned before the downloads; where it does not say so (older
    // protocols), the blocks are still there to be had by cleaning, and the user is told.
    const bool cleansFirst = record.m_info.m_deletedSpace;
    // Summed in 64 bits, since the 32-bit block counts could wrap. Replaced blocks count as
    // available because their delete jobs are queued ahead of the erase and the downloads.
    const uint64_t available = uint64_t(record.m_freeBlocks) + replaced + (cleansFirst ? record.m_deletedBlocks : 0);
    // The replaced files' blocks are part of the used ones.
    const uint64_t capacity = uint64_t(record.m_usedBlocks) + record.m_freeBlocks + record.m_deletedBlocks;
    const wxString name = GetPartitionName(partition);
    // This separates files that would not fit even into an emptied partition from those that
    // merely lack room at present, so that the user gets the right advice.
    if (needed > capacity)
    {
        m_lastError = wxString::Format(
            "You tried to download %.1f MB of files, but the %s partition can only contain a maximum of %.1f MB.\n\n"
            "Please try again with files of smaller size.",
            ToMB(needed, blockSize), name, double(capacity * blockSize) / BytesPerMB);
        return ResultFileSystemTooSmall;
    }
    // Enough free blocks means no erase, even if files are replaced or deleted space is waiting.
    if (record.m_freeBlocks >= needed)
        return ResultSuccess;
    if (available >= needed)
    {
        // Only the shortfall is asked for, not all the deleted space. The subtraction cannot go
        // below zero, as the case of enough free blocks has returned above.
        erase = needed - record.m_freeBlocks;
        return ResultSuccess;
    }
    const double neededMB = ToMB(needed, blockSize);
    const double availableMB = double(available * blockSize) / BytesPerMB;
    m_lastError = wxString::Format(
        "You tried to download %.1f MB of files, but the %s partition only has %.1f MB of free space.\n\n"
        "Please delete some files (at least %.1fMB) and try again.",
        neededMB, name, availableMB, neededMB - availableMB);
    if (!cleansFirst && record.m_deletedBlocks > 0)
        m_lastError += wxString::Format("\n\n%.1f MB more are held by deleted files: cleaning the deleted space "
                                        "(\"Clean Deleted Space\" in the \"Manager\" menu) may make room.",
                                        ToMB(record.m_deletedBlocks, blockSize));
    return ResultFileSystemFull;
}

// Downloads -------------------------------------------------------------------------------------

int CFileManager::OpenLocalFile(const wxString& path, CFile& item, bool isChecksumChecked)
{
    Ostrel::FileStream::CVokraFileInputStream* raw = nullptr;
    const int error = Ostrel::FileStream::OpenInputStream(path, raw, item, m_converter, !isChecksumChecked);
    // Ownership is taken before the error is looked at, so whatever stream the call handed back is
    // released on each path. Callers keep only the header data in item, not an open file.
    std::unique_ptr<Ostrel::FileStream::CVokraFileInputStream> stream(raw);
    if (error == Ostrel::FileStream::ErrorNone)
        return ResultSuccess;
    m_lastError = wxString::Format("Unable to open file %s: %s", path, Ostrel::FileStream::GetErrorText(error));
    // Checksum and version errors keep their own result codes so that callers can tell them apart;
    // the remaining errors are reported as a local file access problem.
    if (error == Ostrel::FileStream::ErrorChecksum)
        return ResultInvalidChecksum;
    if (error == Ostrel::FileStream::ErrorVersion)
        return ResultUnsupportedVersion;
    return ResultLocalFileAccess;
}

bool CFileManager::ProbeProgramInfo(const wxString& path)
{
    CFile item;
    Ostrel::FileStream::CVokraFileInputStream* raw = nullptr;
    if (Ostrel::FileStream::OpenInputStream(path, raw, item, m_converter, true) != Ostrel::FileStream::ErrorNone)
        return false;
    std::unique_ptr<Ostrel::FileStream::CVokraFileInputStream> stream(raw);
    uint32_t value = 0;
    // A field that cannot be read counts as no, in which case MakeDownloadJob looks for one place
    // instead of a run of four. It has already opened the same path with the checksum checked, so
    // this second open leaves that out.
    return Ostrel::FileStream::ReadVMPInfoField(*stream, value) == Ostrel::FileStream::ErrorNone && value == 4;
}

int CFileManager::FilterUnchanged(int partition, const wxArrayString& paths, wxArrayString& kept)
{
    // Without file dates the name alone decides, and a file already on the partition counts as
    // unchanged. With dates it is kept for download when CompareFileDates returns false. A missing
    // or invalid cache keeps every path.
    const bool hasDates = detail::PartitionHasFileDates(GetPartitionName(partition));
    const SPartitionCache* cache = Cache(partition);
    for (const wxString& path : paths)
    {
        const wxString fileName = detail::FileNameOf(path);
        CFile* item = nullptr;
        // The lookup takes the name without its extension, so the full names are compared
        // afterwards; otherwise a file with the same stem but another extension would pass as a
        // match.
        const bool exists = cache && cache->IsValid() &&
                            cache->FindFileByName(fileName.BeforeLast('.'), item) == SPartitionCache::Found &&
                            item->GetFileName() == fileName;
        if (!exists || (hasDates && !detail::CompareFileDates(*item, path, nullptr)))
            kept.Add(path);
    }
    return ResultSuccess;
}

int CFileManager::DownloadIfChanged(int partition, const wxArrayString& paths)
{
    bool isAppend = false;
    if (const int result = AdmitAfresh(isAppend))
        return result;
    if (paths.empty())
    {
        m_lastError = "No files to download";
        return ResultArgumentError;
    }
    if (!IsPartitionIndex(partition))
        return FailArguments("DownloadIfChanged");
    wxArrayString kept;
    // The filter's return value can be ignored because it reports success in every case; the
    // outcome is in kept.
    FilterUnchanged(partition, paths, kept);
    if (kept.empty())
    {
        m_lastError = "Files are up to date";
        return ResultUpToDate;
    }
    // Mode 1 replaces files of the same name in their old place. With bank and location at -1, new
    // files go by their own header or to the first free place.
    return Download({partition, -1, -1}, kept, 1);
}

int CFileManager::Download(const SFileLocation& destination, const wxArrayString& paths, int mode)
{
    // Mode 0 refuses an existing name where names are unique, and mode 1 replaces the existing
    // file; other values do neither. Nothing is queued until the whole plan has succeeded, so one
    // bad file leaves the queue as it was.
    bool isAppend = false;
    if (const int result = AdmitAfresh(isAppend))
        return result;
    if (paths.empty())
    {
        m_lastError = "Internal Error: No files to download";
        return ResultArgumentError;
    }
    const int partition = destination.m_partition;
    // The cache test must come before GetPartitionConst and the planning below, which work on the
    // partition's record.
    if (!IsPartitionIndex(partition) || destination.m_bank == SFileLocation::UndefinedBank || !Cache(partition))
    {
        m_lastError = "Internal Error: Destination undefined";
        return ResultArgumentError;
    }
    // A cheap early refusal before any file is opened. It compares with all slots, used ones
    // included, so passing it does not mean there are enough free places.
    const uint32_t total = GetPartitionConst(partition).GetRecord().m_info.GetTotalSlots();
    if (total < paths.size())
    {
        m_lastError = wxString::Format(
            "You tried to download %d files, but the %s partition can only contain a maximum of %d files.\n\n"
            "Please try again with fewer files.",
            int(paths.size()), GetPartitionName(partition), int(total));
        return ResultFileSystemTooSmall;
    }
    CollectReservedLocations();
    CJobList jobs;
    jobs.SetHoldsDownloads(true);
    if (const int result = BuildDownloadJobs(destination, paths, mode, jobs))
        return result;
    return Enqueue(jobs, isAppend);
}

int CFileManager::BuildDownloadJobs(const SFileLocation& destination, const wxArrayString& paths, int mode,
                                    CJobList& out)
{
    // Plans in two passes: the headers are read to rank the files, then each file gets a place and
    // a job. Deletes and downloads collect in separate lists, so out stays untouched if a file or
    // the space check fails.
    const int partition = destination.m_partition;
    struct SRanked
    {
        int m_rank;
        wxString m_path;
    };
    std::vector<SRanked> ranked;
    ranked.reserve(paths.size());
    for (const wxString& path : paths)
    {
        CFile header;
        // The checksum is left to MakeDownloadJob, which opens each file again; here only the
        // header's bank and location matter.
        if (const int result = OpenLocalFile(path, header, false))
            return result;
        ranked.push_back({(header.GetBank() != -1 ? 1 : 0) + (header.GetLocation() != -1 ? 1 : 0), path});
    }
    // Files that name both bank and location (rank 2) go first, then those naming one, then those
    // naming none. Otherwise a file with no wish could take a place that another one asks for. The
    // stable sort keeps the caller's order within a rank.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const SRanked& a, const SRanked& b) { return a.m_rank > b.m_rank; });

    const SPartitionCache& cache = GetPartitionConst(partition);
    uint32_t replaced = 0;
    uint32_t needed = 0;
    std::vector<std::unique_ptr<CEntry>> deletes;
    std::vector<std::unique_ptr<CEntry>> downloads;
    SQueuedTargets queued;
    for (const SRanked& entry : ranked)
    {
        const wxString fileName = detail::FileNameOf(entry.m_path);
        CFile* existing = nullptr;
        const bool exists = cache.IsValid() &&
                            cache.FindFileByName(fileName.BeforeLast('.'), existing) == SPartitionCache::Found &&
                            existing->GetFileName() == fileName;
        // Where names need not be unique, mode 0 goes on and adds a second file of the same name.
        if (mode == 0 && cache.AreNamesUnique() && exists)
        {
            m_lastError = wxString::Format("File \"%s\" does already exist.", fileName);
            return ResultFileExists;
        }
        SFileLocation location = destination;
        bool isFixed = false;
        if (mode == 1 && exists)
        {
            location = {partition, existing->GetBank(), existing->GetLocation()};
            const uint32_t blocks = BlocksFor(partition, existing->GetSize());
            deletes.push_back(std::make_unique<CDelete>(location, blocks));
            queued.m_deleted.insert({location.m_bank, location.m_location});
            // The delete opens a place that may lie below the hint, which would break the hint's
            // promise that nothing below it is free, so the bank must be scanned afresh.
            queued.m_firstFreeHint.erase(location.m_bank);
            replaced += blocks;
            isFixed = true;
        }
        uint32_t blocks = 0;
        if (const int result = MakeDownloadJob(location, entry.m_path, isFixed, queued, downloads, blocks))
            return result;
        // On success MakeDownloadJob has just appended a CDownload, so back() is this file's job
        // and the cast holds.
        if (isFixed)
            static_cast<CDownload&>(*downloads.back()).SetReplaced(existing->GetFileName(), location);
        needed += blocks;
    }
    uint32_t erase = 0;
    if (const int result = CheckSpace(partition, needed, replaced, erase))
        return result;
    // The order matters: deletes turn the replaced files into deleted space, the erase reclaims
    // it, and only then is there room for the downloads that CheckSpace allowed.
    for (auto& job : deletes)
        out.Append(std::move(job));
    if (erase > 0)
        out.Append(std::make_unique<CErase>(SFileLocation{partition, -1, -1}, erase));
    for (auto& job : downloads)
        out.Append(std::move(job));
    return ResultSuccess;
}

int CFileManager::MakeDownloadJob(const SFileLocation& location, const wxString& path, bool isFixed,
                                  SQueuedTargets& queued, std::vector<std::unique_ptr<CEntry>>& downloads,
                                  uint32_t& blocks)
{
    CFile header;
    if (const int result = OpenLocalFile(path, header, true))
        return result;
    const int partition = location.m_partition;
    // The block count goes back to the caller for its total and also into the job.
    blocks = BlocksFor(partition, header.GetSize());
    int bank = -1;
    int number = -1;
    // Chooses where the search starts. A destination bank wins, with the header's location filling
    // in only if none was given: bank 2, location -1 and header location 7 start at bank 2,
    // location 7. Without a destination bank, a header bank brings its own location along and the
    // destination's location is ignored.
    if (location.m_bank >= 0)
    {
        bank = location.m_bank;
        number = location.m_location != -1 ? location.m_location : header.GetLocation();
    }
    else if (header.GetBank() != -1)
    {
        bank = header.GetBank();
        number = header.GetLocation();
    }
    else
        number = location.m_location;

    SFileLocation target{partition, bank, number};
    // A replacement keeps exactly the old file's place, so it needs no search and cannot fail for
    // want of a location.
    if (!isFixed)
    {
        if (partition == m_fourLocationPartition && ProbeProgramInfo(path))
        {
            target = FindFreeRun(partition, bank, number, queued);
            if (target.m_partition == -1)
            {
                m_lastError = "Unable to find enough free locations in partition list.\n\n"
                              "Please delete some files, and try again.";
                return ResultPartitionListFull;
            }
        }
        else
        {
            target = FindFreeLocation(partition, bank, number, queued, SearchStandard);
            if (target.m_partition == -1)
            {
                if (GetPartitionConst(partition).IsBankRestricted())
                {
                    m_lastError = bank == -1 ? wxString("The bank is full.\n\nPlease delete some files, and try again.")
                                             : wxString::Format("The \"%s\" bank is full.\n\nPlease delete some "
                                                                "files, and try again.",
                                                                BankName(partition, bank));
                    return ResultBankTooSmall;
                }
                m_lastError = wxString::Format("The %s partition is full.\n\nPlease delete some files, and try again.",
                                               GetPartitionName(partition));
                return ResultPartitionListFull;
            }
        }
    }
    // Later files see this place as occupied. Three files sent to location 5 of an empty bank with
    // enough room thus go to 5, 6 and 7.
    queued.m_taken.insert({target.m_bank, target.m_location});
    downloads.push_back(std::make_unique<CDownload>(target, path, blocks));
    return ResultSuccess;
}

wxString CFileManager::BankName(int partition, int bank) const
{
    if (bank < 0 || bank >= BankCount(partition))
        return wxString();
    const auto& info = Cache(partition)->GetRecord().m_info;
    // The whole size of the name field is passed as the limit, since it is a fixed-length array.
    return Ostrel::Protocol::FileTransfer::FromWindows1252(info.m_banks[bank].m_name,
                                                           sizeof(info.m_banks[bank].m_name));
}

// Uploads ---------------------------------------------------------------------------------------

int CFileManager::Upload(const CFileLocations& locations, bool flat, const wxString& folder)
{
    bool isAppend = false;
    if (const int result = Admit(isAppend))
        return result;
    if (locations.empty())
        return Fail(ResultArgumentError, "Argument error: Nothing to upload.");
    // The base folder must already exist, whereas the partition and bank folders beneath it are
    // created as needed.
    const wxString base = folder.empty() ? m_dataFolder : folder;
    if (!Ostrel::FileSystem::DirExists(base))
        return Fail(ResultLocalFolderAccess, wxString::Format("The folder %s does not exist.", base));
    CJobList jobs;
    for (const SFileLocation& location : locations)
    {
        if (!IsPartitionIndex(location.m_partition))
            return FailArguments("Upload");
        const wxString target = flat ? base : base + "/" + GetSubFolderName(location.m_partition, location.m_bank);
        if (!Ostrel::FileSystem::DirExists(target) && !Ostrel::FileSystem::MakeDirRecursive(target))
            return Fail(ResultLocalFileAccess, wxString::Format("Unable to create the folder %s.", target));
        // The file name is taken from the item in FinishUpload, so the data first goes to a
        // temporary name in the target folder, where a rename is enough to finish.
        const wxString tempPath = target + "/" + wxString::Format(".entry_%d.temp", location.m_location);
        jobs.Append(std::make_unique<CUploadTempFile>(location, tempPath, BlocksAt(location)));
    }
    // Jobs are merged only after each location has passed; an error midway queues nothing, though
    // folders made so far remain.
    MergeJobs(jobs, isAppend);
    return ResultSuccess;
}

void CFileManager::FinishUpload(int& code, wxString& text, wxString& finalPath)
{
    // Ends the current upload in a fixed order: repair the time, close the stream, then give the
    // temporary file its final name. Both code and text come in with the transfer's outcome and
    // may be turned into a failure here.
    auto& job = static_cast<CUploadBase&>(*m_currentJob);
    CFile* item = job.GetItem();
    if (item)
    {
        const int64_t time = item->GetTime();
        // The time is in milliseconds and its seconds must be nonzero and fit in 32 unsigned bits.
        // So 999 gives 0 seconds and is replaced by the current time, 4294967295999 is kept and
        // 4294967296000 is replaced.
        if (time < 0 || time / 1000 > int64_t(0xFFFFFFFF) || time / 1000 == 0)
            item->SetTime(WallClockMs());
    }
    Ostrel::FileStream::CVokraFileOutputStream* stream = job.GetStream();
    // The stream is closed after failed transfers too, and before the rename, which Windows may
    // refuse for an open file.
    const bool isClosed = !stream || stream->Close();
    if (code == 0 && !isClosed)
    {
        // The bytes did not reach the local file: the upload is not a success.
        code = 1;
        text = GetCommandResultText(ResultLocalFileAccess);
    }
    // After a failure, or for uploads that use no temporary file, finalPath stays as the caller
    // passed it.
    if (code != 0 || job.GetKind() != KindUploadTempFile || !item)
        return;
    const auto& upload = static_cast<CUploadTempFile&>(job);
    finalPath = upload.GetTempPath().BeforeLast('/') + "/" + GetUploadFileName(*item);
    // Where a partition allows equal names, a local file of that name may come from a different
    // item, so the new one gets a name of its own.
    if (Ostrel::FileSystem::Exists(finalPath) && !GetPartitionConst(job.GetPartition()).AreNamesUnique())
        finalPath = detail::MakeUniqueName(finalPath);
    if (!Ostrel::FileSystem::Rename(upload.GetTempPath(), finalPath))
    {
        // finalPath already holds the intended name at this point, so callers must look at code
        // before they use it.
        code = 1;
        text = GetCommandResultText(ResultLocalFileAccess);
    }
}
} // namespace Ostrel::FileManager
