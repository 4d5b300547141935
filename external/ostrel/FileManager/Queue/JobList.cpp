/*
 * Keeps jobs in run order in a linked list with three indexes beside it: position by job pointer,
 * jobs by location, and marker jobs by kind and partition. Insertions go through Index and single
 * removals through Unindex, so list and indexes change together. List iterators stay valid while
 * other jobs come and go, which lets the position map hold them. The index vectors need not follow
 * run order, so Earliest settles which of several candidates runs first. The listener hears of
 * insertions, pops and removals, but not of Take, Relocate or Clear.
 */
#include "FileManager/Queue/JobList.h"

#include <algorithm>

namespace Ostrel::FileManager::Queue
{
CJobList::CJobList(IProgress* listener) : m_listener(listener)
{
    if (m_listener)
        m_listener->Reset();
}

CJobList::~CJobList()
{
    Clear();
}

// Index, Unindex, Relocate and FindFirst share this test; FindFirst scans the list for kinds
// outside it.
bool CJobList::IsMarkerKind(int kind)
{
    return kind == KindBegin || kind == KindEnd || kind == KindPartState || kind == KindPartStateAndFileList;
}

CJobList::CLocationKey CJobList::KeyOf(const SFileLocation& location)
{
    return {location.m_partition, location.m_bank, location.m_location};
}

void CJobList::Index(CJobs::iterator it)
{
    CEntry* job = it->get();
    m_positions[job] = it;
    m_byLocation[KeyOf(job->GetLocation())].push_back(job);
    if (IsMarkerKind(job->GetKind()))
        m_markers[{job->GetKind(), job->GetPartition()}].push_back(job);
    if (m_listener)
        m_listener->Add(*job);
}

// Finds the entries by the job's current location, so it must run before that changes and while
// the job is alive.
void CJobList::Unindex(CEntry* job)
{
    m_positions.erase(job);
    auto erase = [job](auto& map, const auto& key)
    {
        auto found = map.find(key);
        if (found == map.end())
            return;
        auto& jobs = found->second;
        jobs.erase(std::remove(jobs.begin(), jobs.end(), job), jobs.end());
        // Empty vectors are dropped, so a key found in an index has at least one job.
        if (jobs.empty())
            map.erase(found);
    };
    erase(m_byLocation, KeyOf(job->GetLocation()));
    if (IsMarkerKind(job->GetKind()))
        erase(m_markers, std::make_pair(job->GetKind(), job->GetPartition()));
}

void CJobList::Append(std::unique_ptr<CEntry> job)
{
    Index(m_jobs.insert(m_jobs.end(), std::move(job)));
}

void CJobList::PushFront(std::unique_ptr<CEntry> job)
{
    Index(m_jobs.insert(m_jobs.begin(), std::move(job)));
}

CJobList::CJobs::iterator CJobList::Earliest(const std::vector<CEntry*>& candidates) const
{
    auto& jobs = const_cast<CJobs&>(m_jobs);
    // A single candidate needs no walk. With several, vector order is no guide: appending B and
    // then pushing A to the front gives the list A, B but the vector B, A.
    if (candidates.size() == 1)
        return m_positions.at(candidates.front());
    for (auto it = jobs.begin(); it != jobs.end(); ++it)
        if (std::find(candidates.begin(), candidates.end(), it->get()) != candidates.end())
            return it;
    return jobs.end();
}

CEntry* CJobList::FindFirst(int kind, int partition) const
{
    const auto found = m_markers.find({kind, partition});
    if (found != m_markers.end())
        return Earliest(found->second)->get();
    // Marker jobs are all indexed, so a miss is final and needs no scan.
    if (IsMarkerKind(kind))
        return nullptr;
    for (const auto& job : m_jobs)
        if (job->GetKind() == kind && job->GetPartition() == partition)
            return job.get();
    return nullptr;
}

bool CJobList::InsertBefore(int kind, std::unique_ptr<CEntry>& job)
{
    CEntry* before = FindFirst(kind, job->GetPartition());
    if (!before)
        return false;
    // The job is moved from only here; after a false return the caller still owns it, which lets
    // InsertBeforePartState try its second kind.
    Index(m_jobs.insert(m_positions.at(before), std::move(job)));
    return true;
}

bool CJobList::InsertBeforePartState(std::unique_ptr<CEntry>& job)
{
    return InsertBefore(KindPartState, job) || InsertBefore(KindPartStateAndFileList, job);
}

bool CJobList::InsertBeforeEnd(std::unique_ptr<CEntry>& job)
{
    return InsertBefore(KindEnd, job);
}

std::unique_ptr<CEntry> CJobList::PopFront()
{
    if (m_jobs.empty())
        return nullptr;
    // Holding the job here keeps it alive for Unindex and the listener once its node is gone.
    std::unique_ptr<CEntry> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    Unindex(job.get());
    m_lastKind = job->GetKind();
    m_lastPartition = job->GetPartition();
    m_isStarted = true;
    if (m_listener)
        m_listener->Remove(*job, false);
    return job;
}

std::unique_ptr<CEntry> CJobList::Take(CEntry* job)
{
    const auto found = m_positions.find(job);
    if (found == m_positions.end())
        return nullptr;
    std::unique_ptr<CEntry> owned = std::move(*found->second);
    m_jobs.erase(found->second);
    Unindex(job);
    return owned;
}

bool CJobList::Remove(CEntry* job)
{
    if (!m_positions.count(job))
        return false;
    // The listener is told first, because dropping the result of Take destroys the job.
    if (m_listener)
        m_listener->Remove(*job, true);
    Take(job);
    return true;
}

void CJobList::Relocate(CEntry* job, const SFileLocation& location)
{
    const auto found = m_positions.find(job);
    if (found == m_positions.end())
    {
        job->SetLocation(location);
        return;
    }
    // Saved because Unindex erases the map entry; the job keeps its place in the list. The entries
    // are then rebuilt by hand, as Index would report the job to the listener again.
    const CJobs::iterator it = found->second;
    Unindex(job);
    job->SetLocation(location);
    m_positions[job] = it;
    m_byLocation[KeyOf(location)].push_back(job);
    if (IsMarkerKind(job->GetKind()))
        m_markers[{job->GetKind(), job->GetPartition()}].push_back(job);
}

CEntry* CJobList::FindByLocation(const SFileLocation& location, int kind) const
{
    const auto found = m_byLocation.find(KeyOf(location));
    if (found == m_byLocation.end())
        return nullptr;
    // A negative kind accepts every job at the location.
    std::vector<CEntry*> candidates;
    for (CEntry* job : found->second)
        if (kind < 0 || job->GetKind() == kind)
            candidates.push_back(job);
    return candidates.empty() ? nullptr : Earliest(candidates)->get();
}

CEntry* CJobList::GetAt(size_t index) const
{
    if (index >= m_jobs.size())
        return nullptr;
    return std::next(m_jobs.begin(), std::ptrdiff_t(index))->get();
}

void CJobList::Clear()
{
    // The indexes hold raw pointers and list iterators, so they are emptied before the jobs are
    // destroyed.
    m_positions.clear();
    m_byLocation.clear();
    m_markers.clear();
    m_jobs.clear();
}

std::vector<CEntry*> CJobList::Jobs() const
{
    std::vector<CEntry*> jobs;
    jobs.reserve(m_jobs.size());
    for (const auto& job : m_jobs)
        jobs.push_back(job.get());
    return jobs;
}

bool CJobList::HoldsKind(int kind) const
{
    return std::any_of(m_jobs.begin(), m_jobs.end(), [kind](const auto& job) { return job->GetKind() == kind; });
}
} // namespace Ostrel::FileManager::Queue
