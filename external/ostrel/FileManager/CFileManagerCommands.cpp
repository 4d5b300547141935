// The command side of the file manager: admission, the job list of each command, merging into the
// running list, applying queued work to the caches at once, and the queued-edit mode.
#include "FileManager/CFileManager.h"

#include "FileManager/CommandCodes.h"
#include "FileManager/CommandResult.h"
#include "FileManager/detail/FileTransferClient.h"
#include "FileManager/detail/Naming.h"
#include "Protocol/FileTransfer/File.h"

#include <wx/arrstr.h>
#include <wx/filename.h>

namespace Ostrel::FileManager
{
using namespace Queue;

namespace
{
constexpr const char* NotReadyText = "Synth is not ready";
constexpr const char* ListSizeMoveText =
    "Internal Error: Either no files to move, or different source and destination list sizes.";

// A component of -1 stands for "not given". All three must be set here, so {2, 0, -1} counts as
// incomplete.
bool IsComplete(const SFileLocation& location)
{
    return location.m_partition != -1 && location.m_bank != -1 && location.m_location != -1;
}

// Builds the location used by jobs that concern a whole partition: PartitionOnly(2) gives {2, -1,
// -1}, which IsComplete would refuse.
SFileLocation PartitionOnly(int partition)
{
    return {partition, -1, -1};
}

// A braced initializer list copies its elements and a unique_ptr can't be copied, so a one-job
// vector has to be built by moving the job in.
std::vector<std::unique_ptr<CEntry>> OneJob(std::unique_ptr<CEntry> job)
{
    std::vector<std::unique_ptr<CEntry>> jobs;
    jobs.push_back(std::move(job));
    return jobs;
}
} // namespace

// Succeeds only when the partition has a cache, that cache is valid and it holds a file at the
// location. The item is cleared first, so a caller never keeps a pointer from an earlier lookup.
// The pointer comes from the cache and is not owned by the caller.
bool CFileManager::FindFileAt(const SFileLocation& location, CFile*& item) const
{
    item = nullptr;
    const SPartitionCache* cache = Cache(location.m_partition);
    return cache && cache->IsValid() && cache->FindFile(location, item) == SPartitionCache::Found;
}

// The result is 0 both when nothing is stored at the location and when the cache is absent or
// invalid, so 0 does not prove that the place is empty.
uint32_t CFileManager::BlocksAt(const SFileLocation& location) const
{
    CFile* item = nullptr;
    return FindFileAt(location, item) ? BlocksFor(location.m_partition, item->GetSize()) : 0;
}

// Stores the text and hands the code straight back, so that a caller can refuse in a single return
// statement.
int CFileManager::Fail(int code, const wxString& text)
{
    m_lastError = text;
    return code;
}

int CFileManager::FailArguments(const char* command)
{
    return Fail(ResultArgumentError, wxString::Format("Internal Error: Invalid arguments for %s.", command));
}

// Compares each location with the first. An empty list passes, because the loop body never runs
// and front() is never called, so callers that need at least one location must test for that
// themselves.
int CFileManager::CheckOnePartition(const CFileLocations& locations, const char* command)
{
    for (const SFileLocation& location : locations)
        if (location.m_partition != locations.front().m_partition)
            return Fail(
                ResultSeveralPartitions,
                wxString::Format("Internal Error: Files for %s are spread over different partitions.", command));
    return ResultSuccess;
}

int CFileManager::Admit(bool& isAppend)
{
    // Work is appended when a list exists and either something is running or queued-edit mode is
    // open. An idle manager outside that mode starts afresh even if an old list is still there.
    // With no list to append to, only the idle state is admitted, and then isAppend is false.
    isAppend = (m_state != StateIdle || m_isQueueOpen) && m_jobList;
    if (isAppend || m_state == StateIdle)
        return ResultSuccess;
    return Fail(ResultNotReady, NotReadyText);
}

// The last error is reset before admission, so a text found after a refusal belongs to this call
// and not to an earlier one.
int CFileManager::AdmitAfresh(bool& isAppend)
{
    m_lastError = DefaultLastError;
    return Admit(isAppend);
}

// The lists are checked before the state, so mismatched lists give an argument error even while
// the manager is not ready. Equal sizes are what lets the callers index both lists with one
// counter.
int CFileManager::AdmitPairs(const CFileLocations& first, const CFileLocations& second, bool& isAppend)
{
    m_lastError = DefaultLastError;
    if (first.empty() || first.size() != second.size())
        return Fail(ResultArgumentError, ListSizeMoveText);
    return Admit(isAppend);
}

// Moves the jobs one by one into m_jobList, each in front of the state read of its partition, so
// that the state is read after the changes. Many jobs for one partition therefore share one
// bracket and one state read. The jobs list is empty afterwards. Processing is started only for a
// fresh list; an append leaves that to whoever is already driving the list.
void CFileManager::MergeJobs(CJobList& jobs, bool isAppend)
{
    if (!isAppend || !m_jobList)
        ResetQueue();
    if (jobs.HoldsDownloads())
        m_jobList->SetHoldsDownloads(true);
    // A job leaves the list only in the branch that finds a state read; otherwise the same job
    // comes round again. For the first job of a partition with no bracket, pass one appends begin
    // and end, pass two puts a state read before the end, and pass three places the job, giving
    // begin, job, state, end. Each pass must make such progress or the loop would not finish.
    while (CEntry* job = jobs.First())
    {
        const int partition = job->GetPartition();
        // A combined state and file list job counts as a state read too, so new work goes before
        // it and no second read is added.
        if (m_jobList->FindFirst(KindPartState, partition) || m_jobList->FindFirst(KindPartStateAndFileList, partition))
        {
            std::unique_ptr<CEntry> taken = jobs.Take(job);
            m_jobList->InsertBeforePartState(taken);
            continue;
        }
        std::unique_ptr<CEntry> state = std::make_unique<CPartState>(job->GetLocation());
        if (m_jobList->InsertBeforeEnd(state))
            continue;
        m_jobList->Append(std::make_unique<CBegin>(job->GetLocation()));
        m_jobList->Append(std::make_unique<CEnd>(job->GetLocation()));
    }
    if (!isAppend)
        ProcessQueue();
}

// Simulation has to come first, because merging moves the jobs out of the list and would leave
// nothing to play on the caches. Callers must finish all their checks before this point: from here
// on the caches already show the result.
int CFileManager::Enqueue(CJobList& jobs, bool isAppend)
{
    SimulateJobs(jobs);
    MergeJobs(jobs, isAppend);
    return ResultSuccess;
}

// Jobs whose partition has no cache are skipped here but stay in the list. Changes are reported
// once after all jobs, not once per job.
void CFileManager::SimulateJobs(CJobList& jobs)
{
    for (CEntry* job : jobs.Jobs())
        if (SPartitionCache* cache = Cache(job->GetPartition()))
            job->Simulate(*cache);
    ReportChangedPartitions();
}

// Appends begin, the jobs in their given order, an optional state read and end. It needs an
// existing m_jobList, so callers run ResetQueue first. With two jobs and readsState set, five
// entries are added.
void CFileManager::AppendBracket(const SFileLocation& where, CJobs jobs, bool readsState)
{
    m_jobList->Append(std::make_unique<CBegin>(where));
    for (auto& job : jobs)
        m_jobList->Append(std::move(job));
    if (readsState)
        m_jobList->Append(std::make_unique<CPartState>(where));
    m_jobList->Append(std::make_unique<CEnd>(where));
}

// Replaces the whole job list, so it may be called only once the caller has established that the
// manager is idle; otherwise work still in the list would be lost.
int CFileManager::RunBracket(const SFileLocation& where, CJobs jobs, bool readsState)
{
    ResetQueue();
    AppendBracket(where, std::move(jobs), readsState);
    ProcessQueue();
    return ResultSuccess;
}

// Allowed while idle and also while not connected, so a callback can be registered before there is
// a connection. During any other state the callback set stays unchanged.
int CFileManager::AddCallback(int partition, ICallback* callback)
{
    if (m_state != StateIdle && m_state != StateNotConnected)
        return ResultNotReady;
    return m_callbacks.Set(Cache(partition), callback);
}

int CFileManager::UploadStream(const SFileLocation& location, Ostrel::FileStream::CVokraFileOutputStream* stream)
{
    if (!IsIdle())
        return ResultNotReady;
    if (!stream || !IsPartitionIndex(location.m_partition))
        return FailArguments("UploadStream");
    // The block count is that of the file now at the target, or 0 if the cache knows none. It is
    // not the size of the incoming stream.
    auto job = std::make_unique<CUploadStream>(location, stream, BlocksAt(location));
    job->SetItem(std::make_unique<CFile>(location.m_partition, location.m_bank, location.m_location));
    return RunBracket(location, OneJob(std::move(job)), false);
}

// Handles deletes that are appended to existing work. A download still waiting in the list is
// taken out of both the cache and the list, and no delete job is made for it. Any other location
// gets an ordinary delete job in jobs.
void CFileManager::DeleteQueuedDownloads(const CFileLocations& locations, CJobList& jobs)
{
    for (const SFileLocation& location : locations)
    {
        CFile* item = nullptr;
        if (m_jobList && FindFileAt(location, item) && item->GetTransferFlag() == CFile::TransferQueued)
        {
            // Only a queued download that never started may vanish without the instrument hearing of it.
            CEntry* queued = m_jobList->FindByLocation(location, KindDownload);
            // The kind test makes the cast to CDownload valid, and the block count is read before
            // Remove, after which the entry must not be used. The chain stops at the first
            // condition that fails, and the location then falls through to a delete job.
            if (queued && queued->GetKind() == KindDownload &&
                Cache(location.m_partition)->RemoveQueuedFile(location, static_cast<CDownload*>(queued)->GetBlocks()) ==
                    SPartitionCache::Found &&
                m_jobList->Remove(queued))
                continue;
        }
        jobs.Append(std::make_unique<CDelete>(location, BlocksAt(location)));
    }
}

int CFileManager::Delete(const CFileLocations& locations)
{
    bool isAppend = false;
    if (const int result = AdmitAfresh(isAppend))
        return result;
    if (locations.empty())
        return Fail(ResultArgumentError, "Argument error: Nothing to delete.");
    // All locations are checked before any is handled, so one bad partition index refuses the
    // whole command with the caches and the job list untouched.
    for (const SFileLocation& location : locations)
        if (!IsPartitionIndex(location.m_partition))
            return FailArguments("Delete");
    CJobList jobs;
    if (isAppend)
        DeleteQueuedDownloads(locations, jobs);
    else
        for (const SFileLocation& location : locations)
            jobs.Append(std::make_unique<CDelete>(location, BlocksAt(location)));
    // If every location was a waiting download, jobs is empty here. That is fine: isAppend is then
    // true, so nothing is merged, nothing is started and the call still succeeds.
    return Enqueue(jobs, isAppend);
}

int CFileManager::Convert(const CFileLocations& locations)
{
    bool isAppend = false;
    if (const int result = AdmitAfresh(isAppend))
        return result;
    if (locations.empty())
        return Fail(ResultArgumentError, "Argument error: Nothing to convert.");
    CJobList jobs;
    for (const SFileLocation& location : locations)
    {
        if (!IsPartitionIndex(location.m_partition))
            return FailArguments("Convert");
        // Jobs gather in a local list, so a bad index later in the loop returns without any of
        // them having reached m_jobList.
        jobs.Append(std::make_unique<CConvert>(location));
    }
    // Nothing to play on the cache: the converted file's information is read after.
    MergeJobs(jobs, isAppend);
    return ResultSuccess;
}

int CFileManager::Swap(const CFileLocations& first, const CFileLocations& second)
{
    bool isAppend = false;
    if (const int result = AdmitPairs(first, second, isAppend))
        return result;
    for (size_t i = 0; i < first.size(); ++i)
    {
        if (!IsPartitionIndex(first[i].m_partition) || first[i].m_partition != second[i].m_partition)
            return FailArguments("Swap");
        CFile* a = nullptr;
        CFile* b = nullptr;
        // Queued downloads are looked for only when appending. One queued file in any pair refuses
        // the whole command, and since the jobs are built in a second loop, no earlier pair has
        // been swapped by then.
        if (isAppend && FindFileAt(first[i], a) && FindFileAt(second[i], b) &&
            (a->GetTransferFlag() == CFile::TransferQueued || b->GetTransferFlag() == CFile::TransferQueued))
            return Fail(ResultNotAllowed, "Queued downloads are not allowed to be swapped.");
    }
    CJobList jobs;
    for (size_t i = 0; i < first.size(); ++i)
        jobs.Append(std::make_unique<CSwap>(first[i], second[i]));
    return Enqueue(jobs, isAppend);
}

int CFileManager::Move(const CFileLocations& sources, const CFileLocations& destinations)
{
    bool isAppend = false;
    if (const int result = AdmitPairs(sources, destinations, isAppend))
        return result;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        // A move stays inside its partition: the caches and the instrument's open partition are per
        // partition.
        if (!IsPartitionIndex(sources[i].m_partition) || sources[i].m_partition != destinations[i].m_partition)
            return FailArguments("Move");
        CFile* item = nullptr;
        if (isAppend && FindFileAt(sources[i], item) && item->GetTransferFlag() == CFile::TransferQueued)
            return Fail(ResultNotAllowed, "Queued downloads are not allowed to be moved.");
    }
    CollectReservedLocations();
    CJobList jobs;
    for (size_t i = 0; i < sources.size(); ++i)
        jobs.Append(std::make_unique<CMove>(sources[i], destinations[i]));
    return Enqueue(jobs, isAppend);
}

// Copy runs only from idle and is never appended. A destination with bank or location -1 asks for
// a free place, which is searched for here so that each job carries a final target. The caches are
// not simulated; the state read at the end of the bracket follows the copies.
int CFileManager::Copy(const CFileLocations& sources, const CFileLocations& destinations)
{
    m_lastError = DefaultLastError;
    if (!IsIdle())
        return Fail(ResultNotReady, NotReadyText);
    if (sources.empty() || sources.size() != destinations.size())
        return Fail(ResultArgumentError,
                    "Internal Error: Either no files to copy, or different source and destination list sizes.");
    const int partition = sources.front().m_partition;
    // Comparing sources and destinations with one partition means the single index check below
    // covers every location in both lists.
    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i].m_partition != partition || destinations[i].m_partition != partition)
            return Fail(ResultSeveralPartitions, "Internal Error: Files to copy are spread over different partitions.");
    if (!IsPartitionIndex(partition))
        return FailArguments("Copy");
    ResetQueue();
    CollectReservedLocations();
    SQueuedTargets queued;
    CJobs jobs;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        SFileLocation destination = destinations[i];
        if (destination.m_bank == -1 || destination.m_location == -1)
        {
            destination = FindFreeLocation(partition, destination.m_bank, destination.m_location, queued, SearchCopy);
            if (destination.m_partition == -1)
            {
                // The queue was already reset for this command, so it is dropped before refusing.
                // Copies prepared for earlier pairs go with the local jobs vector, and none of
                // them is sent.
                DropQueue();
                return Fail(ResultPartitionListFull,
                            "The partition file list is full.\n\nPlease delete a file and try again.");
            }
        }
        // Two copies aimed at one free location would land on the same place.
        queued.m_taken.insert({destination.m_bank, destination.m_location});
        jobs.push_back(std::make_unique<CCopy>(sources[i], destination));
    }
    AppendBracket(sources.front(), std::move(jobs), true);
    ProcessQueue();
    return ResultSuccess;
}

// Checks a whole rename before any job is built. More names than locations are accepted and the
// extra ones ignored. With withTexts false the result codes are the same, but m_lastError is left
// as it was.
int CFileManager::CheckRenameArguments(const CFileLocations& locations, const wxArrayString& names, bool withTexts)
{
    if (locations.empty() || names.size() < locations.size())
        return ResultArgumentError;
    const int partition = locations.front().m_partition;
    for (size_t i = 0; i < locations.size(); ++i)
    {
        const SFileLocation& location = locations[i];
        if (location.m_partition != partition)
        {
            if (withTexts)
                m_lastError = "Internal Error: Files to rename are spread over different partitions.";
            return ResultSeveralPartitions;
        }
        if (!IsComplete(location) || !IsPartitionIndex(partition))
        {
            if (withTexts)
                m_lastError = "Internal Error: Incomplete file location.";
            return ResultArgumentError;
        }
        // The partition index has to be checked before this line, since the record is read through
        // it. The limit is inclusive and counts characters: with a maximum of 16, a name of 16
        // passes and one of 17 is refused.
        const uint32_t maxLength = GetPartitionConst(partition).GetRecord().m_info.m_maxNameLength;
        if (names[i].length() > maxLength)
        {
            if (withTexts)
                m_lastError =
                    wxString::Format("New file name '%s' is too long (%d characters). Max length is %d characters",
                                     names[i], int(names[i].length()), int(maxLength));
            return ResultArgumentError;
        }
    }
    return ResultSuccess;
}

int CFileManager::Rename(const CFileLocations& locations, const wxArrayString& names)
{
    m_lastError = DefaultLastError;
    if (!IsIdle())
        return Fail(ResultNotReady, NotReadyText);
    if (locations.empty())
        return Fail(ResultArgumentError, "Argument error: Nothing to rename.");
    if (const int result = CheckRenameArguments(locations, names, true))
        return result;
    CJobs jobs;
    for (size_t i = 0; i < locations.size(); ++i)
        jobs.push_back(std::make_unique<CRename>(locations[i], names[i]));
    return RunBracket(PartitionOnly(locations.front().m_partition), std::move(jobs), true);
}

// Each file gets two jobs, its category and then its name. Two files give begin, category, rename,
// category, rename, state, end. The sizes are compared with "less than", so surplus categories are
// ignored, as surplus names are.
int CFileManager::RenameV4(const CFileLocations& locations, const wxArrayString& names,
                           const std::vector<int>& categories)
{
    if (!IsIdle())
        return ResultNotReady;
    if (locations.empty() || categories.size() < locations.size())
        return FailArguments("RenameV4");
    if (const int result = CheckRenameArguments(locations, names, false))
        return result;
    CJobs jobs;
    for (size_t i = 0; i < locations.size(); ++i)
    {
        jobs.push_back(std::make_unique<CSetCategory>(locations[i], categories[i]));
        jobs.push_back(std::make_unique<CRename>(locations[i], names[i]));
    }
    return RunBracket(PartitionOnly(locations.front().m_partition), std::move(jobs), true);
}

int CFileManager::Erase(int partition)
{
    if (!IsIdle())
        return ResultNotReady;
    if (!IsPartitionIndex(partition))
        return FailArguments("Erase");
    // The deleted blocks are the amount of work handed to the erase job. The value is the cached
    // one, read before the command runs.
    const uint32_t blocks = GetPartitionConst(partition).GetRecord().m_deletedBlocks;
    return RunBracket(PartitionOnly(partition), OneJob(std::make_unique<CErase>(PartitionOnly(partition), blocks)),
                      true);
}

int CFileManager::Format(int partition)
{
    if (!IsIdle())
        return ResultNotReady;
    if (!IsPartitionIndex(partition))
        return FailArguments("Format");
    const auto& record = GetPartitionConst(partition).GetRecord();
    // A format covers the whole partition, so all four cached counts are added: 100 free, 40 used,
    // 10 deleted and 2 reserved blocks give 152.
    const uint32_t blocks =
        record.m_freeBlocks + record.m_usedBlocks + record.m_deletedBlocks + record.m_reservedBlocks;
    return RunBracket(PartitionOnly(partition), OneJob(std::make_unique<CFormat>(PartitionOnly(partition), blocks)),
                      true);
}

int CFileManager::GetDependency(const CFileLocations& locations)
{
    if (!IsIdle())
        return ResultNotReady;
    // Emptiness is tested first because front() on an empty vector is undefined. Checking only the
    // first index is enough, as CheckOnePartition then requires the others to equal it.
    if (locations.empty() || !IsPartitionIndex(locations.front().m_partition))
        return FailArguments("GetDependency");
    if (const int result = CheckOnePartition(locations, "GetDependency"))
        return result;
    CJobs jobs;
    for (const SFileLocation& location : locations)
        jobs.push_back(std::make_unique<CGetDependency>(location));
    return RunBracket(locations.front(), std::move(jobs), true);
}

int CFileManager::SetDependency(const SFileLocation& location, const std::vector<SDependency>& dependencies)
{
    // Arguments are checked before admission here, so bad ones are reported as such even when the
    // manager is not ready. Unlike GetDependency, this command can join work already in the list.
    if (dependencies.empty() || !IsComplete(location) || !IsPartitionIndex(location.m_partition))
        return FailArguments("SetDependency");
    for (const SDependency& dependency : dependencies)
        if ((dependency.m_kind == SDependency::KindFile && dependency.m_name[0] == '\0') || dependency.m_kind == 4)
            return FailArguments("SetDependency");
    bool isAppend = false;
    if (const int result = AdmitAfresh(isAppend))
        return result;
    CJobList jobs;
    jobs.Append(std::make_unique<CSetDependency>(location, dependencies));
    return Enqueue(jobs, isAppend);
}

// Builds one bracket per wanted partition. No separate state read is added, because the job itself
// reads the state along with the file list.
int CFileManager::GetPartitionStateAndFileList(int partition)
{
    if (!IsIdle())
        return ResultNotReady;
    if (partition != PartitionAllRegistered && !IsPartitionIndex(partition))
        return FailArguments("GetPartitionStateAndFileList");
    ResetQueue();
    for (int p = 0; p < MaxPartitionCount; ++p)
    {
        const SPartitionCache* cache = Cache(p);
        // The conditional decides between two rules: for "all" only registered partitions are
        // taken, while a partition asked for by index is queued whether or not it is registered.
        const bool isWanted = partition == PartitionAllRegistered ? cache && cache->IsRegistered() : p == partition;
        if (!isWanted)
            continue;
        AppendBracket(PartitionOnly(p), OneJob(std::make_unique<CPartStateAndFileList>(PartitionOnly(p))), false);
    }
    ProcessQueue();
    return ResultSuccess;
}

int CFileManager::GetPartitionStatesAndFileLists()
{
    return GetPartitionStateAndFileList(PartitionAllRegistered);
}

int CFileManager::InvalidatePartition(int partition)
{
    return GetPartitionStateAndFileList(partition);
}

int CFileManager::SetFocus(const SFileLocation& location)
{
    if (!IsIdle())
        return ResultNotReady;
    if (!IsPartitionIndex(location.m_partition))
        return FailArguments("SetFocus");
    return RunBracket(location, OneJob(std::make_unique<CSetFocus>(location)), false);
}

int CFileManager::GetFocus(int partition)
{
    if (!IsIdle())
        return ResultNotReady;
    if (!IsPartitionIndex(partition))
        return FailArguments("GetFocus");
    return RunBracket(PartitionOnly(partition), OneJob(std::make_unique<CGetFocus>(PartitionOnly(partition))), false);
}

int CFileManager::SetCategory(const CFileLocations& locations, const std::vector<int>& categories)
{
    if (!IsIdle())
        return ResultNotReady;
    if (locations.empty() || locations.size() != categories.size() || !IsPartitionIndex(locations.front().m_partition))
        return FailArguments("SetCategory");
    if (const int result = CheckOnePartition(locations, "SetCategory"))
        return result;
    CJobs jobs;
    for (size_t i = 0; i < locations.size(); ++i)
        jobs.push_back(std::make_unique<CSetCategory>(locations[i], categories[i]));
    return RunBracket(locations.front(), std::move(jobs), true);
}

int CFileManager::InvalidateFile(const CFileLocations& locations)
{
    if (!IsIdle())
        return ResultNotReady;
    if (locations.empty())
        return FailArguments("InvalidateFile");
    for (const SFileLocation& location : locations)
        if (!IsPartitionIndex(location.m_partition))
            return FailArguments("InvalidateFile");
    ResetQueue();
    // One bracket for each run of locations in one partition.
    SFileLocation open = locations.front();
    CJobs jobs;
    for (const SFileLocation& location : locations)
    {
        if (location.m_partition != open.m_partition)
        {
            AppendBracket(open, std::move(jobs), true);
            // After the move the vector's content is unspecified, so it is cleared before being
            // filled for the next partition.
            jobs.clear();
            open = location;
        }
        jobs.push_back(std::make_unique<CFileInfo>(location));
    }
    // The loop closes a bracket only when the partition changes, so the last run is still open
    // here. It holds at least one job, since an empty list was refused above.
    AppendBracket(open, std::move(jobs), true);
    ProcessQueue();
    return ResultSuccess;
}

int CFileManager::EnableInvalidate()
{
    return SwitchInvalidate(true);
}

int CFileManager::DisableInvalidate()
{
    return SwitchInvalidate(false);
}

// Adds one job per registered partition, without begin and end entries around them. With no
// registered partition the list stays empty and the call still succeeds.
int CFileManager::SwitchInvalidate(bool isOn)
{
    if (!IsIdle())
        return ResultNotReady;
    ResetQueue();
    for (int p = 0; p < MaxPartitionCount; ++p)
        if (Cache(p) && Cache(p)->IsRegistered())
            m_jobList->Append(std::make_unique<CInvalidateEnable>(PartitionOnly(p), isOn));
    ProcessQueue();
    return ResultSuccess;
}

wxString CFileManager::GetSubFolderName(int partition, int bank) const
{
    const SPartitionCache* cache = Cache(partition);
    // The bank must lie below the count in the partition's record and also below MaxBanks, so a
    // larger count in the record cannot carry the index past that limit. Failure returns an
    // ordinary text, not an empty string, so callers can't detect it by testing for empty.
    if (!cache || bank < 0 || uint32_t(bank) >= cache->GetRecord().m_info.m_bankCount ||
        size_t(bank) >= Ostrel::Protocol::FileTransfer::MaxBanks)
        return "GetSubFolderNameError";
    const auto& info = cache->GetRecord().m_info;
    wxString bankName =
        Ostrel::Protocol::FileTransfer::FromWindows1252(info.m_banks[bank].m_name, sizeof(info.m_banks[bank].m_name));
    // A slash in a bank name would otherwise look like a folder boundary: "A/B" becomes "A_B".
    bankName.Replace("/", "_");
    // Both names come from the instrument and become folders: each must stay one path component.
    return detail::SafePathComponent(cache->GetName()) + "/" + detail::SafePathComponent(bankName);
}

bool CFileManager::IsCommandSupported(int command) const
{
    switch (command)
    {
    case CommandDownload:
    case CommandUpload:
    case CommandDelete:
    case CommandConvert:
        return true;
    case CommandClean:
    case CommandFormat:
        // Cleaning and formatting need a protocol version of 5 or higher. Only these two cases use
        // m_client.
        return m_client->GetProtocolVersion() > 4;
    default:
        return false;
    }
}

// Opens queued-edit mode by copying every cache first, because later commands are played on the
// caches at once and CancelQueue needs the earlier state. Partitions without a cache get no
// snapshot. Fails if the mode is already open or the manager is busy.
bool CFileManager::BeginQueue()
{
    if (m_isQueueOpen || !IsIdle())
        return false;
    for (int p = 0; p < m_partitionCount && p < MaxPartitionCount; ++p)
        if (const SPartitionCache* cache = Cache(p))
            m_snapshots[size_t(p)] = std::make_unique<SPartitionCache>(*cache);
    m_isQueueOpen = true;
    return true;
}

bool CFileManager::CommitQueue()
{
    if (!m_isQueueOpen || !IsIdle())
        return false;
    // Once the snapshots are gone the edits can't be rolled back by CancelQueue. The open flag is
    // cleared before processing starts, and true is returned even when nothing was queued.
    for (auto& snapshot : m_snapshots)
        snapshot.reset();
    m_isQueueOpen = false;
    if (m_jobList)
        ProcessQueue();
    return true;
}

bool CFileManager::CancelQueue()
{
    // This method has two effects but always returns true. Outside an open, idle queue it only
    // records a cancel request; otherwise it discards the list and rolls the caches back.
    if (!m_isQueueOpen || !IsIdle())
    {
        m_isCancelRequested = true;
        return true;
    }
    DropQueue();
    for (int p = 0; p < m_partitionCount && p < MaxPartitionCount; ++p)
        if (m_snapshots[size_t(p)])
        {
            // The move empties the snapshot slot and destroys the edited cache, so pointers to
            // that cache must not be kept across a cancel. The restored cache is marked changed so
            // that the report below includes it.
            m_caches[size_t(p)] = std::move(m_snapshots[size_t(p)]);
            m_caches[size_t(p)]->SetChanged(true);
        }
    ReportChangedPartitions();
    m_isQueueOpen = false;
    return true;
}
} // namespace Ostrel::FileManager
