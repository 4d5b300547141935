/*
 * Works through a queue of instrument jobs one at a time and keeps a cache of each partition in
 * step with them. ProcessQueue takes the front job into m_currentJob and starts it; the client
 * answers through the On... methods, whose completion handlers drop a reply that does not fit
 * m_state. ReportCommandResult tells the listener, then JobFinished either applies the job to the
 * cache and goes on, or leaves it to HandleError to build a recovery list. Connecting runs outside
 * the queue: a reset, the partition list, then word to the owner.
 */
#include "FileManager/CFileManager.h"

#include "FileManager/CommandCodes.h"
#include "FileManager/CommandResult.h"
#include "FileManager/IFileManagerOwner.h"
#include "FileManager/detail/FileTransferClient.h"
#include "FileStream/Convert.h"
#include "FileStream/VokraFileStream.h"
#include "druvo/Protocol/FileTransfer/FileTransferMessages.h"

#include <wx/filename.h>

#include <chrono>
#include <cmath>

namespace Ostrel::FileManager
{
using namespace Queue;

namespace
{
// Lives as long as the program, so that m_converter can point at it whenever no other converter is
// set.
const Ostrel::FileStream::CConvert DefaultConverter;

SFileLocation LocationOf(const Ostrel::Protocol::FileTransfer::SFileKey& key)
{
    return {key.m_partition, key.m_bank, key.m_location};
}

// The one stopwatch of the cache-progress throttle, shared by every file manager of the program.
struct SProgressStopwatch
{
    bool m_isStarted = false;
    int64_t m_startMs = 0;
    int64_t m_lastUpdateMs = 0;
};
SProgressStopwatch g_progressStopwatch;

constexpr double BytesPerKB = 1024.0;
constexpr double BytesPerMB = 1024.0 * 1024.0;

// A size for the user: under a megabyte in kilobytes, where "0.0 MB" would say nothing.
wxString SizeText(double bytes)
{
    // 524288 bytes read as "512.0 KB" and 1572864 bytes as "1.5 MB".
    return bytes < BytesPerMB ? wxString::Format("%.1f KB", bytes / BytesPerKB)
                              : wxString::Format("%.1f MB", bytes / BytesPerMB);
}
} // namespace

CFileManager::CFileManager(Druvo::Port::CPortBase* port)
{
    Construct([port](IFileTransfer* listener) { return detail::MakeFileTransferClient(port, listener); });
}

CFileManager::CFileManager(const CClientFactory& makeClient)
{
    Construct(makeClient);
}

void CFileManager::Construct(const CClientFactory& makeClient)
{
    // The client comes last because it is given this object as its listener: the converter, the
    // progress and the caches already exist if it calls back at once.
    m_converter = &DefaultConverter;
    m_progress = std::make_unique<CProgress>();
    CreateCaches();
    m_client = makeClient(this);
}

CFileManager::~CFileManager()
{
    // The jobs go before the client, and the list goes while m_progress still exists, since it was
    // built with a pointer to it.
    m_currentJob.reset();
    m_jobList.reset();
    m_client.reset();
}

void CFileManager::SetConverter(const Ostrel::FileStream::IConvert* converter)
{
    // Null restores the default, so m_converter is never null after construction.
    m_converter = converter ? converter : &DefaultConverter;
}

void CFileManager::SetProtocolVersion(int version)
{
    m_client->SetProtocolVersion(version);
}

int64_t CFileManager::Now() const
{
    // A clock set in m_now takes precedence, which lets a caller control the time the progress
    // throttle sees. The fallback is a steady clock, so a change of the system time can't make an
    // interval negative.
    if (m_now)
        return m_now();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CFileManager::CreateCaches()
{
    for (auto& cache : m_caches)
        cache = std::make_unique<SPartitionCache>();
    for (auto& snapshot : m_snapshots)
        snapshot.reset();
}

void CFileManager::DropCaches()
{
    // From here until the next CreateCaches, Cache returns null even for a valid index. This is
    // why the handlers test its result each time.
    for (auto& cache : m_caches)
        cache.reset();
    for (auto& snapshot : m_snapshots)
        snapshot.reset();
}

SPartitionCache* CFileManager::Cache(int partition) const
{
    // Null means either an index out of range or caches that were dropped on disconnection;
    // callers treat both alike.
    return IsPartitionIndex(partition) ? m_caches[size_t(partition)].get() : nullptr;
}

SPartitionCache& CFileManager::GetPartition(int partition)
{
    SPartitionCache* cache = Cache(partition);
    // The shared m_emptyCache stands in for a partition without a cache, so callers get a valid
    // reference before connecting, after a disconnection and for a bad index.
    return cache ? *cache : m_emptyCache;
}

const SPartitionCache& CFileManager::GetPartitionConst(int partition) const
{
    const SPartitionCache* cache = Cache(partition);
    return cache ? *cache : m_emptyCache;
}

wxString CFileManager::GetPartitionName(int partition) const
{
    const SPartitionCache* cache = Cache(partition);
    return cache ? cache->GetName() : m_emptyCache.GetName();
}

uint32_t CFileManager::BlocksFor(int partition, int64_t sizeBytes) const
{
    // Rounds the size plus the per-file overhead up to whole blocks. With blocks of 4096 and an
    // overhead of 100, a file of 8192 bytes gives 8292 / 4096 = 2.02, so 3 blocks. A negative size
    // counts as 0, and an unknown partition or a zero block size gives 0.
    const SPartitionCache* cache = Cache(partition);
    if (!cache)
        return 0;
    const auto& info = cache->GetRecord().m_info;
    if (info.m_blockSize == 0)
        return 0;
    const double bytes = double(std::max<int64_t>(sizeBytes, 0)) + double(info.m_fileOverhead);
    return uint32_t(std::ceil(bytes / double(info.m_blockSize)));
}

void CFileManager::SetBankRestricted(int partition, bool isRestricted)
{
    if (SPartitionCache* cache = Cache(partition))
        cache->SetBankRestricted(isRestricted);
}

void CFileManager::ReportPartitionChanged(int partition)
{
    SPartitionCache* cache = Cache(partition);
    if (!cache)
        return;
    // The flag is cleared before the call, so a change the listener causes during the report stays
    // marked for the next one. The last argument, true, says that the news comes from the local
    // cache and not from an instrument reply.
    cache->SetChanged(false);
    m_callbacks.OnPartitionChanged(partition, 0, cache->GetRecord(), cache->GetFiles(),
                                   "Partition cache update: Download", true);
}

void CFileManager::ReportChangedPartitions()
{
    for (int partition = 0; partition < m_partitionCount && partition < MaxPartitionCount; ++partition)
    {
        SPartitionCache* cache = Cache(partition);
        if (cache && cache->IsChanged())
            ReportPartitionChanged(partition);
    }
}

void CFileManager::ReportFileChanged(int partition, const CFile& item)
{
    // Items up to ReportedItemBytes cause no single-file report.
    if (item.GetSize() > ReportedItemBytes)
        m_callbacks.OnFileChanged(partition, item);
}

// Runner ---------------------------------------------------------------------------------------

void CFileManager::ResetQueue()
{
    // Jobs that HandleError held back from an earlier failure are let go first, so that they do
    // not mix with the new list.
    ReleaseUnsentJobs();
    DropQueue();
    m_jobList = std::make_unique<CJobList>(m_progress.get());
}

void CFileManager::DropQueue()
{
    // This report needs the list, so it runs before the jobs are destroyed.
    ReportUnsentReplacements();
    m_currentJob.reset();
    m_jobList.reset();
    // A cancel request belongs to the queue being dropped. Left set, it would stop the next list
    // at its first step.
    m_isCancelRequested = false;
}

// Takes the queue one step further and is called again after each successful job. The order of
// checks matters: a requested cancel comes first, even while the queue is open, then the listener
// may cancel through the progress report, then the next job starts or the finished list is closed.
void CFileManager::ProcessQueue()
{
    if (m_isCancelRequested)
    {
        // The current job is released before HandleError, which takes a job still in m_currentJob
        // for a failed one. With none and an empty list it just drops the queue.
        m_isCancelRequested = false;
        m_currentJob.reset();
        HandleError();
        return;
    }
    if (m_isQueueOpen || !m_jobList)
        return;
    bool isCancelAsked = false;
    // Read now because the final progress report needs it after DropQueue has destroyed the list.
    const int lastPartition = m_jobList->GetLastPartition();
    if (m_jobList->IsStarted() && !m_progress->HasBlockJobs())
    {
        // Lists with block jobs are left out, since the transfer and erase handlers report their
        // progress while they run. A recovery list still reports, but the listener's wish to
        // cancel is ignored, so that open partitions do get closed.
        const SProgressInfo info = m_progress->ComputeForQueue(lastPartition);
        isCancelAsked = m_callbacks.OnProgress(lastPartition, CommandJobList, info) && !m_jobList->IsRecovery();
    }
    m_currentJob.reset();
    if (isCancelAsked)
    {
        // Kept as the last error so that, if recovery fails too, the final message can name the
        // cause.
        m_lastError = "Operation was cancelled by user";
        ReportState(StateStopped, StateTextCancelled);
        HandleError();
        return;
    }
    if (!m_jobList->IsEmpty())
    {
        // The busy state is reported only for a list that has not started, ahead of its first job,
        // and not again between jobs.
        if (!m_jobList->IsStarted())
            ReportState(m_jobList->HoldsDownloads() ? StateBusyDownload : StateBusy, StateTextBusy);
        m_currentJob = m_jobList->PopFront();
        StartJob();
        return;
    }
    m_state = StateIdle;
    // Read before DropQueue. A list that ends without having started a job gives no 100 percent
    // report, only the ready state.
    const bool wasStarted = m_jobList->IsStarted();
    // The instrument stayed: what a failure dropped on the way stays dropped.
    ReleaseUnsentJobs();
    DropQueue();
    if (wasStarted)
    {
        SProgressInfo done;
        done.m_currentPercent = 100.0;
        done.m_overallPercent = 100.0;
        m_callbacks.OnProgress(lastPartition, CommandJobList, done);
    }
    ReportState(StateReady, StateTextReady);
}

void CFileManager::Refuse(const char* request, const wxString& reason)
{
    // The refusal takes the same way as a client error, so it also stops the running queue and
    // starts recovery.
    const wxString text = wxString::Format("Unable to execute %s: %s", request, reason);
    OnError(text, text);
}

void CFileManager::StartJob()
{
    m_currentJob->Start(*this);
}

void CFileManager::ReportCommandResult(int code, int command, const SFileLocation& location, const wxString& text,
                                       const wxString& detail, bool isPartitionOnly, const wxString& note)
{
    // Every completed command comes through here. The listener hears of it before JobFinished,
    // because that call may start the next job or drop the queue, and its reports must come after
    // this one.
    const int mapped = MapResult(code);
    const wxString message = GetCommandText(command, mapped, text) + note;
    // Commands on a whole partition name no file: bank and slot are -1, and the location argument
    // is not used.
    const SFileLocation reported = isPartitionOnly ? SFileLocation{CurrentPartition(), -1, -1} : location;
    m_callbacks.OnCommandCompleted(command, mapped, reported, message, detail);
    JobFinished(mapped, isPartitionOnly ? text : message);
}

void CFileManager::JobFinished(int mappedResult, const wxString& text)
{
    if (mappedResult == SCommandResult::OutcomeSuccess)
    {
        // The job is applied to the cache first, because ProcessQueue releases m_currentJob.
        ApplyCompletedJob();
        ProcessQueue();
        return;
    }
    // A cancelled job leads to recovery without a "stopped" report. A failure inside a recovery
    // list is also kept quiet, as HandleError decides whether to try again or to give up.
    if (mappedResult != SCommandResult::OutcomeCancelled && !(m_jobList && m_jobList->IsRecovery()))
    {
        m_lastError = text;
        ReportState(StateStopped, text);
    }
    HandleError();
}

void CFileManager::ApplyCompletedJob()
{
    if (!m_currentJob)
        return;
    // After a disconnection there is no cache left to update, and the job ends without its
    // Complete step.
    if (SPartitionCache* cache = Cache(m_currentJob->GetPartition()))
        m_currentJob->Complete(*this, *cache);
}

// Drops the failed queue and builds a recovery list that closes open partitions and, on the first
// try, reads their contents again. Starting from a retry count of 0, the first failure gives a
// list with count 1 that reads and closes; if that fails, count 2 only closes; if that fails as
// well, the state is reported as unrecoverable. Without a list, as during connecting, nothing
// happens.
void CFileManager::HandleError()
{
    if (!m_jobList)
        return;
    // The failed job is the current one: a list that ran out with it still deserves a recovery.
    if (m_jobList->IsEmpty() && !m_currentJob)
    {
        DropQueue();
        return;
    }
    // Both values are read before DropQueue destroys the list, and the unsent jobs are held before
    // it for the same reason.
    const bool wasRecovery = m_jobList->IsRecovery();
    const int retryCount = m_jobList->GetRetryCount();
    HoldUnsentJobs();
    DropQueue();
    if (wasRecovery && retryCount >= 2)
    {
        ReleaseUnsentJobs();
        const wxString detail = m_lastError != DefaultLastError ? wxString::Format(" (%s)", m_lastError) : wxString();
        ReportState(StateUnrecoverable, wxString::Format(StateTextUnrecoverableError, detail));
        return;
    }
    const int retries = retryCount + 1;
    // With the port closed no recovery job could be sent, so the held jobs are reported and the
    // matter ends there.
    if (!m_isPortOpen)
    {
        ReportUnsentJobs();
        return;
    }
    std::vector<int> partitions;
    std::vector<int> unknown;
    for (int partition = 0; partition < m_partitionCount && partition < MaxPartitionCount; ++partition)
    {
        const SPartitionCache* cache = Cache(partition);
        if (!cache)
            continue;
        // Open partitions go in front, the highest index first, and closed ones with unknown state
        // follow. With 0 and 2 open and 1 unknown, the order is 2, 0, 1.
        if (cache->GetOpenCount() > 0)
            partitions.insert(partitions.begin(), partition);
        else if (!cache->IsStateKnown())
            unknown.push_back(partition);
    }
    partitions.insert(partitions.end(), unknown.begin(), unknown.end());

    auto list = std::make_unique<CJobList>(m_progress.get());
    for (int partition : partitions)
    {
        const SPartitionCache* cache = Cache(partition);
        const SFileLocation where{partition, -1, -1};
        bool isOpen = cache->GetOpenCount() > 0;
        if (retries < 2)
        {
            // Only a valid cache is read again, inside a Begin and End pair; a partition that is
            // still open needs no second Begin. An open one whose cache is not valid is reported
            // as unrecoverable, yet still gets its End below.
            if (cache->IsValid())
            {
                if (!isOpen)
                {
                    list->Append(std::make_unique<CBegin>(where));
                    isOpen = true;
                }
                list->Append(std::make_unique<CPartStateAndFileList>(where));
            }
            else if (isOpen)
            {
                m_lastError = wxString::Format(StateTextUnrecoverableSync, cache->GetName());
                ReportState(StateUnrecoverable, m_lastError);
            }
        }
        // This closes both a partition left open by the failed queue and one opened by the Begin
        // just added.
        if (isOpen)
            list->Append(std::make_unique<CEnd>(where));
    }
    // No partition needs closing or reading. The old queue is already gone, so only the held jobs
    // remain to be released.
    if (list->IsEmpty())
    {
        ReleaseUnsentJobs();
        return;
    }
    // The two marks tell the next HandleError how far recovery has come, and make the other
    // handlers keep its failures quiet.
    list->SetRecovery(true);
    list->SetRetryCount(retries);
    m_jobList = std::move(list);
    m_client->ClearPending();
    ProcessQueue();
}

int CFileManager::MapResult(int code)
{
    // Translates the client's result codes into the outcomes used in reports. Every path to
    // JobFinished must pass an outcome, never a raw code, since the two number their cases
    // separately.
    switch (code)
    {
    case 0:
        return SCommandResult::OutcomeSuccess;
    case 1:
        return SCommandResult::OutcomeFailed;
    case 2:
        return SCommandResult::OutcomeCancelled;
    default:
        return SCommandResult::OutcomeOther;
    }
}

wxString CFileManager::GetJobResultText(int mappedResult)
{
    // Expects an outcome from MapResult, not a client code: 1 reads as cancelled here, while the
    // client's code 1 maps to OutcomeFailed.
    switch (mappedResult)
    {
    case 0:
        return "Success";
    case 1:
        return "Cancelled by user";
    case 2:
        return "Unknown error";
    case 3:
        return "Local file error";
    default:
        return "Unknown result";
    }
}

wxString CFileManager::GetCommandText(int command, int mappedResult, const wxString& clientText)
{
    const wxString name = GetCommandName(command);
    if (mappedResult == SCommandResult::OutcomeSuccess)
        return name + " completed successfully.";
    if (mappedResult == SCommandResult::OutcomeCancelled)
        return name + " cancelled.";
    // The client's own words are preferred. The general text fills in only when they are empty, as
    // in "failed: Local file error".
    return name + wxString::Format(" failed: %s", clientText.empty() ? GetJobResultText(mappedResult) : clientText);
}

wxString CFileManager::GetResultText(int code) const
{
    return GetCommandResultText(code);
}

// Connect ---------------------------------------------------------------------------------------

int CFileManager::GetPartitionList()
{
    // A new connection starts from nothing: no held jobs, no queue and fresh empty caches, so
    // nothing known about another instrument survives.
    ReleaseUnsentJobs();
    DropQueue();
    CreateCaches();
    m_isQueueOpen = false;
    ReportState(StateConnected, StateTextConnected);
    // Set before the reset is sent, because OnResetSent ignores a reply in any other state.
    m_state = StateReset;
    // Below protocol version 5 no reset is sent. The handler is called directly with a success, so
    // both cases go on to the partition list by the same path.
    if (m_client->GetProtocolVersion() < 5)
    {
        OnResetSent(0, "Success");
        return ResultSuccess;
    }
    if (const int result = m_client->SendReset())
    {
        const wxString text = wxString::Format("Unable to execute SendResetAsync: %s", m_client->GetResultText(result));
        OnError(text, text);
        return ResultGenericError;
    }
    return ResultSuccess;
}

void CFileManager::OnResetSent(int code, const wxString&)
{
    if (m_state != StateReset)
        return;
    if (code != 0)
    {
        const wxString text = "Unable to initialize protocol. Please re-connect instrument and try again.";
        OnError(text, text);
    }
    m_state = StatePartitionList;
    if (const int result = m_client->GetPartitionList())
    {
        m_state = StateIdle;
        wxString text =
            wxString::Format("Unable to execute GetPartitionListAsync: %s", m_client->GetResultText(result));
        OnError(text, text);
        text =
            wxString::Format("Unable to execute GetPartitionListAsync: %s", GetCommandResultText(ResultGenericError));
        OnError(text, text);
    }
}

void CFileManager::OnPartitionListCompleted(int code, const CPartitionRecords& records, int count, const wxString&)
{
    if (m_state != StatePartitionList)
        return;
    m_state = StateIdle;
    // The clamp keeps the loops over records and caches within their bounds, whatever count the
    // client gives.
    m_partitionCount = std::clamp(count, 0, MaxPartitionCount);
    if (code != 0)
    {
        const wxString text = wxString::Format("PartitionList failed: %d", code);
        OnError(text, text);
    }
    else
    {
        for (int i = 0; i < m_partitionCount; ++i)
        {
            // The progress needs the block size of each partition as well as the cache does; both
            // get it before the owner is told and can queue work.
            m_progress->SetBlockSize(i, records[size_t(i)].m_info.m_blockSize);
            if (SPartitionCache* cache = Cache(i))
                cache->SetRecord(records[size_t(i)]);
        }
    }
    // The owner is told after a failure too, so it is not left waiting for the list.
    if (m_owner)
        m_owner->OnPartitionListCompleted();
}

// Replies ---------------------------------------------------------------------------------------

void CFileManager::OnDownloadStarted()
{
    auto* job = IsCurrentKind(KindDownload) ? static_cast<CDownload*>(m_currentJob.get()) : nullptr;
    const int partition = CurrentPartition();
    wxString name = "file";
    if (job)
    {
        wxString path = job->GetLocalPath();
        // Only the last extension goes: "/tmp/Grand.v2.abc" is shown as "Grand.v2". The test for a
        // dot is needed because BeforeLast gives an empty string when there is none.
        name = path.AfterLast('/');
        if (name.Contains("."))
            name = name.BeforeLast('.');
    }
    m_callbacks.OnCommandText(partition, CommandDownload, wxString::Format("Downloading %s...", name));
    if (!job)
        return;
    CFile* item = nullptr;
    SPartitionCache* cache = Cache(partition);
    // The cache entry is looked up by the job's location. If it is there, it shows the running
    // download from 0 percent on.
    if (cache && cache->FindFile(job->GetLocation(), item) == SPartitionCache::Found)
    {
        item->SetTransferFlag(CFile::TransferDownloading);
        item->SetProgress(0);
        ReportFileChanged(partition, *item);
    }
}

// Returns 1 when the listener wants to cancel, otherwise 0. The listener hears of each call, while
// the cached item is updated only at intervals.
int CFileManager::OnDownloadProgress(double percent, double rate)
{
    if (!IsCurrentKind(KindDownload))
        return 0;
    const CEntry& job = *m_currentJob;
    const SProgressInfo info = m_progress->Compute(job, percent, rate);
    const int64_t now = Now();
    if (!g_progressStopwatch.m_isStarted)
    {
        g_progressStopwatch.m_isStarted = true;
        g_progressStopwatch.m_startMs = now;
        g_progressStopwatch.m_lastUpdateMs = 0;
    }
    // Time counts from the first download progress of the program, as the stopwatch is not
    // restarted for later files. The first call has an elapsed time of 0 and so updates nothing;
    // the next update comes once more than CacheProgressIntervalMs have passed since the last.
    const int64_t elapsed = now - g_progressStopwatch.m_startMs;
    if (elapsed - g_progressStopwatch.m_lastUpdateMs > CacheProgressIntervalMs)
    {
        g_progressStopwatch.m_lastUpdateMs = elapsed;
        CFile* item = nullptr;
        SPartitionCache* cache = Cache(job.GetPartition());
        if (cache && cache->FindFile(job.GetLocation(), item) == SPartitionCache::Found)
        {
            // The fraction is cut off, so 41.9 is stored as 41.
            item->SetProgress(int32_t(percent));
            ReportFileChanged(job.GetPartition(), *item);
        }
    }
    return m_callbacks.OnProgress(job.GetPartition(), CommandDownload, info) ? 1 : 0;
}

void CFileManager::OnDownloadLocationChanged(const SFileKey& requestedKey, const SFileKey& actualKey)
{
    if (!IsCurrentKind(KindDownload))
        return;
    MoveRelocatedDownload(LocationOf(requestedKey), LocationOf(actualKey));
}

void CFileManager::MoveRelocatedDownload(const SFileLocation& requested, const SFileLocation& actual)
{
    // The instrument stored the file in another slot than requested. The job takes the actual slot
    // first, whether or not the cache can follow; then the cached entry moves there, and a queued
    // download in its way gets a new place.
    m_currentJob->SetLocation(actual);
    SPartitionCache* cache = Cache(actual.m_partition);
    if (!cache)
        return;
    CFile* occupant = nullptr;
    if (cache->FindFile(actual, occupant) != SPartitionCache::Found)
    {
        if (cache->MoveFile(requested, actual) == SPartitionCache::Found)
        {
            ReportPartitionChanged(actual.m_partition);
            return;
        }
    }
    else if (occupant->GetTransferFlag() == CFile::TransferQueued && m_jobList)
    {
        // The slot is held for a download not yet sent, so that one gives way. If the file asked
        // for 5 and landed on 7, where a queued one waits, and 4 is the first free slot, the
        // queued one goes from 7 to 4 and then this file from 5 to 7.
        CEntry* queued = m_jobList->FindByLocation(actual, KindDownload);
        const int total = int(cache->GetRecord().m_info.GetTotalSlots());
        SFileLocation candidate{actual.m_partition, 0, -1};
        CFile* taken = nullptr;
        // Slots count from 1. The requested slot still holds this file during the search, so it is
        // not offered to the queued one.
        for (int number = 1; number <= total && queued; ++number)
        {
            candidate.m_location = number;
            if (cache->FindFile(candidate, taken) == SPartitionCache::Found)
                continue;
            if (cache->MoveFile(actual, candidate) != SPartitionCache::Found)
                break;
            // The queued job must move together with its cache entry, or it would later be sent to
            // the slot this file has taken.
            m_jobList->Relocate(queued, candidate);
            if (cache->MoveFile(requested, actual) == SPartitionCache::Found)
                ReportPartitionChanged(actual.m_partition);
            else
                cache->MarkFileListOutdated();
            return;
        }
    }
    // No way was found to mirror the move, so the cache no longer matches the instrument. The
    // unknown state also makes HandleError include the partition when it builds a recovery list.
    cache->SetStateKnown(false);
    cache->SetChanged(true);
    cache->MarkFileListOutdated();
}

void CFileManager::OnDownloadCompleted(int code, const SFileKey& location, double, const wxString& text)
{
    // A late reply, after the queue was dropped or moved on, must not be taken for the current
    // job's; the cast below relies on this check as well.
    if (m_state != StateDownload || !IsCurrentKind(KindDownload))
        return;
    auto& job = static_cast<CDownload&>(*m_currentJob);
    if (code == 0)
        job.SetFinalLocation(LocationOf(location));
    wxString reason = text;
    // The client names the instrument's answer in its text.
    namespace FT = Druvo::Protocol::FileTransfer;
    const wxString wayOut = "\n\nPlease delete some files, or clean the deleted space (\"Clean Deleted Space\" in the "
                            "\"Manager\" menu), and try again.";
    if (code != 0 && text.Contains(FT::GetResultName(FT::ResultNotEnoughSpace)))
    {
        // The partition's figures did not show it in advance (they changed since they were read):
        // say it in words, with the way out.
        const int partition = job.GetLocation().m_partition;
        const auto& record = GetPartitionConst(partition).GetRecord();
        // Held as a double so that blocks times size does not wrap at 32 bits: 20000 blocks of
        // 262144 bytes are 5242880000 bytes, shown as "5000.0 MB".
        const double block = record.m_info.m_blockSize;
        reason = wxString::Format("The %s partition has no room for %s: %s needed, %s free when last read.",
                                  GetPartitionName(partition), wxFileName(job.GetLocalPath()).GetFullName(),
                                  SizeText(job.GetBlocks() * block),
                                  // The cache already counts the file as placed.
                                  SizeText((record.m_freeBlocks + job.GetBlocks()) * block)) +
                 wayOut;
        m_lastError = reason;
    }
    // The instrument took the file and then could not write it: its memory ran out under the
    // transfer (or failed). Said in words too, with the way out.
    const auto answered = [&](int32_t result)
    { return text.Contains(wxString::Format(": %s (%d)", FT::GetResultName(result), result)); };
    // The match needs both the name and the number, as in ": name (number)", so a result whose
    // name merely contains another's is not mistaken for it. ResultSuccess stands for neither
    // write error.
    const int32_t writeFailure = answered(FT::ResultFileWriteError)      ? FT::ResultFileWriteError
                                 : answered(FT::ResultFailedToWriteFile) ? FT::ResultFailedToWriteFile
                                                                         : FT::ResultSuccess;
    // An unchanged reason means that the shortage of space was not already explained above, so at
    // most one explanation replaces the client's text.
    if (code != 0 && reason == text && writeFailure != FT::ResultSuccess)
    {
        const int partition = job.GetLocation().m_partition;
        reason = wxString::Format("The instrument could not write %s to its %s partition; its memory is probably "
                                  "full (the instrument answered \"%s\").",
                                  wxFileName(job.GetLocalPath()).GetFullName(), GetPartitionName(partition),
                                  FT::GetResultName(writeFailure)) +
                 wayOut;
        m_lastError = reason;
    }
    // The note on a replacement is taken only for a failure, and before the report, while the job
    // still exists.
    const wxString note = code != 0 ? TakeReplacementNote(job) : wxString();
    ReportCommandResult(code, CommandDownload, job.GetLocation(), reason, job.GetLocalPath(), false, note);
}

void CFileManager::OnUploadStarted()
{
    const bool isUpload = IsCurrentKind(KindUploadTempFile) || IsCurrentKind(KindUploadStream);
    // The name comes from the job's item; without an upload job or an item the text says "file".
    const CFile* item = isUpload ? static_cast<CUploadBase&>(*m_currentJob).GetItem() : nullptr;
    m_callbacks.OnCommandText(CurrentPartition(), CommandUpload,
                              wxString::Format("Uploading %s...", item ? item->GetName() : wxString("file")));
}

int CFileManager::OnUploadProgress(double percent, double rate)
{
    if (!IsCurrentKind(KindUploadTempFile) && !IsCurrentKind(KindUploadStream))
        return 0;
    const SProgressInfo info = m_progress->Compute(*m_currentJob, percent, rate);
    return m_callbacks.OnProgress(CurrentPartition(), CommandUpload, info) ? 1 : 0;
}

void CFileManager::OnUploadCompleted(int code, const SFileKey&, double, const wxString& text)
{
    if (m_state != StateUpload || !(IsCurrentKind(KindUploadTempFile) || IsCurrentKind(KindUploadStream)))
        return;
    // FinishUpload works on these local values and can change them, so the report carries its
    // outcome and the final path, not just what the client said.
    int result = code;
    wxString clientText = text;
    wxString finalPath;
    FinishUpload(result, clientText, finalPath);
    ReportCommandResult(result, CommandUpload, m_currentJob->GetLocation(), clientText, finalPath, false);
}

void CFileManager::OnDeleteStarted()
{
    m_callbacks.OnCommandText(CurrentPartition(), CommandDelete, "Deleting...");
}

void CFileManager::OnDeleteCompleted(int code, const wxString& text)
{
    if (m_state == StateDelete)
        ReportCommandResult(code, CommandDelete, {}, text, wxString(), true);
}

void CFileManager::OnConvertStarted()
{
    m_callbacks.OnCommandText(CurrentPartition(), CommandConvert, "Converting...");
}

void CFileManager::OnConvertCompleted(int code, const SFileKey& location, const wxString& text)
{
    // The location comes from the client's reply, not from the job.
    if (m_state == StateConvert)
        ReportCommandResult(code, CommandConvert, LocationOf(location), text, wxString(), false);
}

void CFileManager::OnEraseStarted()
{
    // Erasing and formatting share the client's callbacks, so the kind of the current job decides
    // which text is shown.
    if (IsCurrentKind(KindFormat))
        m_callbacks.OnCommandText(CurrentPartition(), CommandFormat, "Formatting...");
    else
        m_callbacks.OnCommandText(CurrentPartition(), CommandClean, "Cleaning...");
}

int CFileManager::OnEraseProgress(double percent, double rate)
{
    if (!IsCurrentKind(KindErase) && !IsCurrentKind(KindFormat))
        return 0;
    const SProgressInfo info = m_progress->Compute(*m_currentJob, percent, rate);
    return m_callbacks.OnProgress(CurrentPartition(), CommandClean, info) ? 1 : 0;
}

void CFileManager::ConsumeEraseSurplus(int partition, uint32_t surplus)
{
    // Credits blocks erased beyond the request to later erase jobs of the same partition. With a
    // surplus of 50 and queued jobs of 30 and 40 blocks, the first is removed, which leaves 20,
    // and the second shrinks to 20.
    if (m_jobList)
        for (CEntry* job : m_jobList->Jobs())
        {
            if (surplus == 0)
                break;
            if (job->GetKind() != KindErase || job->GetPartition() != partition)
                continue;
            auto* erase = static_cast<CErase*>(job);
            if (erase->GetBlocks() <= surplus)
            {
                surplus -= erase->GetBlocks();
                m_jobList->Remove(erase);
            }
            else
            {
                erase->SetBlocks(erase->GetBlocks() - surplus);
                // The shortened job stays in the list, so the progress must be told of the blocks
                // it will no longer erase.
                m_progress->ConsumeErase(partition, surplus);
                surplus = 0;
            }
        }
    // What no queued job could use goes to the cache's own account of erased blocks.
    if (surplus > 0)
        if (SPartitionCache* cache = Cache(partition))
            cache->ReleaseErasedBlocks(surplus);
}

void CFileManager::OnEraseCompleted(int code, uint32_t requested, uint32_t erased, double, const wxString& text)
{
    if (m_state != StateErase && m_state != StateFormat)
        return;
    // This must come before the report, which starts the next job: that may be the very erase the
    // surplus makes needless. The comparison also keeps the unsigned subtraction from wrapping.
    if (code == 0 && erased > requested)
        ConsumeEraseSurplus(CurrentPartition(), erased - requested);
    if (m_state == StateErase)
        ReportCommandResult(code, CommandClean, {}, text, wxString(), true);
    else if (m_state == StateFormat)
        ReportCommandResult(code, CommandFormat, {}, text, wxString(), true);
}

void CFileManager::OnBeginSent(int code, int, const wxString& text)
{
    OnBracketSent(StateBegin, CommandBegin, 1, code, text);
}

void CFileManager::OnEndSent(int code, int, const wxString& text)
{
    OnBracketSent(StateEnd, CommandEnd, -1, code, text);
}

// Handles the Begin and End replies alike: a success changes the partition's open count by +1 or
// -1, but not below 0. A failure leaves the count as it was, so after a failed End HandleError
// still finds the partition open and plans another End.
void CFileManager::OnBracketSent(int state, int command, int change, int code, const wxString& text)
{
    if (m_state != state)
        return;
    SPartitionCache* cache = Cache(CurrentPartition());
    if (code == 0 && cache)
        cache->SetOpenCount(std::max(0, cache->GetOpenCount() + change));
    else if (code != 0)
        m_state = StateBusyFailed;
    ReportCommandResult(code, command, {}, text, wxString(), true);
}

void CFileManager::OnMoveCompleted(int code, const SFileKey& target, const wxString& text)
{
    if (m_state == StateMove)
        ReportCommandResult(code, CommandMove, LocationOf(target), text, wxString(), false);
}

void CFileManager::OnRenameCompleted(int code, const SFileKey& location, const wxString& text)
{
    if (m_state == StateRename)
        ReportCommandResult(code, CommandRename, LocationOf(location), text, wxString(), false);
}

void CFileManager::OnSwapCompleted(int code, const wxString& text)
{
    // The client's reply names no location, so the report gives the second one of the swap.
    if (m_state == StateSwap && IsCurrentKind(KindSwap))
        ReportCommandResult(code, CommandSwap, static_cast<CSwap&>(*m_currentJob).GetSecond(), text, wxString(), false);
}

void CFileManager::OnCopyCompleted(int code, const SFileKey& target, const wxString& text)
{
    if (m_state == StateCopy)
        ReportCommandResult(code, CommandCopy, LocationOf(target), text, wxString(), false);
}

// Takes the instrument's full answer, record and files, in place of what the cache held. Such a
// read is no command to the listener: it gets OnPartitionChanged and no completion report.
void CFileManager::OnPartitionState(int code, const CFileMap& files, const SPartitionRecord& record,
                                    const wxString& text)
{
    if (m_state != StatePartStateAndFileList)
        return;
    const int partition = CurrentPartition();
    const int mapped = MapResult(code);
    if (SPartitionCache* cache = Cache(partition))
    {
        // A failed read leaves the cache not valid, and HandleError then plans no further read for
        // this partition.
        cache->SetValid(code == 0);
        cache->SetRecord(record);
        cache->ReplaceAllFiles(files);
        cache->SetStateKnown(true);
        cache->ClearFileListOutdated();
        // The listener is about to get the whole state, so no local change is left to report. The
        // final false marks it as the instrument's answer.
        cache->SetChanged(false);
        m_callbacks.OnPartitionChanged(partition, mapped, cache->GetRecord(), cache->GetFiles(), text, false);
    }
    JobFinished(mapped, text);
}

// This reply carries no file list, so the cached files stay and an outdated mark on them is not
// cleared. On a failure the old record stays as well.
void CFileManager::OnPartitionState(int code, const SPartitionRecord& record, const wxString& text)
{
    if (m_state != StatePartState)
        return;
    const int partition = CurrentPartition();
    const int mapped = MapResult(code);
    if (SPartitionCache* cache = Cache(partition))
    {
        cache->SetValid(code == 0);
        if (code == 0)
        {
            cache->SetRecord(record);
            cache->SetStateKnown(true);
        }
        cache->SetChanged(false);
        m_callbacks.OnPartitionChanged(partition, mapped, cache->GetRecord(), cache->GetFiles(), text, false);
    }
    JobFinished(mapped, text);
}

void CFileManager::OnFileInfoCompleted(int code, const CFile& item, const wxString& text)
{
    if (m_state != StateFileInfo || !IsCurrentKind(KindFileInfo))
        return;
    // The item goes into the job before JobFinished, which completes the job on success and then
    // releases it.
    static_cast<CFileInfo&>(*m_currentJob).SetItem(item);
    JobFinished(MapResult(code), text);
}

void CFileManager::OnGetDependency(int code, const SFileKey& location, const std::vector<SDependency>& entries,
                                   const wxString& text)
{
    if (m_state != StateGetDependency || !IsCurrentKind(KindGetDependency))
        return;
    // Both the job and the cache get the list before the report, which may release the job.
    if (code == 0)
    {
        static_cast<CGetDependency&>(*m_currentJob).SetList(entries);
        if (SPartitionCache* cache = Cache(location.m_partition))
            static_cast<void>(cache->SetFileDependencies(LocationOf(location), entries)); // as above
    }
    ReportCommandResult(code, CommandGetDependency, LocationOf(location), text, wxString(), false);
}

void CFileManager::OnSetDependency(int code, const SFileKey& location, const wxString& text)
{
    if (m_state == StateSetDependency)
        ReportCommandResult(code, CommandSetDependency, LocationOf(location), text, wxString(), false);
}

// Takes errors from the client as well as this class's own refusals. During recovery nothing is
// reported, and HandleError alone decides what follows.
void CFileManager::OnError(const wxString& text, const wxString& detail)
{
    if (!(m_jobList && m_jobList->IsRecovery()))
    {
        m_lastError = detail;
        // The abandoned job is reported while it is still the current one, since HandleError drops
        // it.
        ReportAbandonedJob(detail);
        ReportState(StateStopped, text);
    }
    HandleError();
}

void CFileManager::OnPortOpened()
{
    m_isPortOpen = true;
    // Transfer rates from an earlier connection say nothing about this one.
    m_progress->ResetRates();
}

void CFileManager::OnPortClosed()
{
    // The order matters. The flag is cleared first, the report on the disconnection needs the
    // queue and caches, and only then are both dropped. The new state comes last and makes
    // completion handlers ignore late replies.
    m_isPortOpen = false;
    ReportDisconnection();
    DropQueue();
    m_isQueueOpen = false;
    DropCaches();
    m_state = StateNotConnected;
    ReportState(StateDisconnected, StateTextDisconnected);
}

void CFileManager::OnInvalidateEnable(bool failed, int)
{
    if (m_state != StateInvalidateEnable)
        return;
    if (failed)
    {
        const wxString text = wxString::Format("Unable to send InvalidateEnable: %d", int(failed));
        OnError(text, text);
        return;
    }
    if (SPartitionCache* cache = Cache(CurrentPartition()))
        cache->SetSwitchAcknowledged();
    // A success goes straight to JobFinished, so the listener gets no completion report for this
    // internal step.
    JobFinished(SCommandResult::OutcomeSuccess, "Success");
}

void CFileManager::OnInvalidatePartition(int partition)
{
    if (m_owner)
        m_owner->InvalidatePartition(partition);
}

void CFileManager::OnInvalidateBank(int partition, int)
{
    // A changed bank is treated as a change of its whole partition; the bank number is not passed
    // on.
    if (m_owner)
        m_owner->InvalidatePartition(partition);
}

void CFileManager::OnInvalidateFile(int partition, int bank, int location)
{
    if (m_owner)
        m_owner->InvalidateFile({partition, bank, location});
}

void CFileManager::OnSetFocusCompleted(int code, const wxString& text)
{
    if (m_state == StateSetFocus)
        ReportCommandResult(code, CommandSelect, {}, text, wxString(), true);
}

void CFileManager::OnSetCategoryCompleted(int code, const wxString& text)
{
    if (m_state == StateSetCategory)
        ReportCommandResult(code, CommandSetCategory, {}, text, wxString(), true);
}

void CFileManager::OnGetFocusCompleted(int code, const SFileKey&, const wxString& text)
{
    if (m_state == StateGetFocus)
        ReportCommandResult(code, CommandGetSelected, {}, text, wxString(), true);
}
} // namespace Ostrel::FileManager
