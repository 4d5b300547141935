#pragma once

#include "FileManager/Queue/IProgress.h"
#include "FileManager/Queue/Jobs.h"

#include <list>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace Ostrel::FileManager::Queue
{
// The jobs of one file manager in run order. Lookups of the partitions' state and end jobs and of a
// job by its location go through indexes, so that merging a command of n jobs costs O(n log n).
class CJobList
{
  public:
    // listener: not owned, may be null (temporary lists); reset when given.
    explicit CJobList(IProgress* listener = nullptr);
    ~CJobList();
    CJobList(const CJobList&) = delete;
    CJobList& operator=(const CJobList&) = delete;

    void Append(std::unique_ptr<CEntry> job);
    void PushFront(std::unique_ptr<CEntry> job);
    // In front of the first job of the kind in the new job's partition; false (job dropped back to the
    // caller through `job`) when there is none.
    [[nodiscard]] bool InsertBefore(int kind, std::unique_ptr<CEntry>& job);
    bool InsertBeforePartState(std::unique_ptr<CEntry>& job);
    [[nodiscard]] bool InsertBeforeEnd(std::unique_ptr<CEntry>& job);
    std::unique_ptr<CEntry> PopFront();
    // Deletes the job; false when it is not in the list.
    bool Remove(CEntry* job);
    // Takes the job out without telling the listener (it moves to another list).
    std::unique_ptr<CEntry> Take(CEntry* job);
    // Gives a listed job another own location.
    void Relocate(CEntry* job, const SFileLocation& location);
    // The first job whose own location equals the given one in all three fields; with a kind, the
    // first such job of that kind (a bracket's begin and end carry the location of its first job).
    CEntry* FindByLocation(const SFileLocation& location, int kind = -1) const;
    // The first job of the kind in the partition, or null.
    CEntry* FindFirst(int kind, int partition) const;

    size_t Size() const { return m_jobs.size(); }
    bool IsEmpty() const { return m_jobs.empty(); }
    // Walks the list: O(index).
    CEntry* GetAt(size_t index) const;
    CEntry* First() const { return m_jobs.empty() ? nullptr : m_jobs.front().get(); }
    void Clear();
    // Jobs in run order, for reading.
    std::vector<CEntry*> Jobs() const;
    bool HoldsKind(int kind) const;

    int GetLastKind() const { return m_lastKind; }
    int GetLastPartition() const { return m_lastPartition; }
    bool IsStarted() const { return m_isStarted; }
    bool IsRecovery() const { return m_isRecovery; }
    void SetRecovery(bool isRecovery) { m_isRecovery = isRecovery; }
    bool HoldsDownloads() const { return m_holdsDownloads; }
    void SetHoldsDownloads(bool holds) { m_holdsDownloads = holds; }
    int GetRetryCount() const { return m_retryCount; }
    void SetRetryCount(int count) { m_retryCount = count; }

  private:
    using CJobs = std::list<std::unique_ptr<CEntry>>;
    using CLocationKey = std::tuple<int, int, int>;

    void Index(CJobs::iterator it);
    void Unindex(CEntry* job);
    // The candidate that comes first in run order (a scan only when several are indexed).
    CJobs::iterator Earliest(const std::vector<CEntry*>& candidates) const;
    static bool IsMarkerKind(int kind);
    static CLocationKey KeyOf(const SFileLocation& location);

    CJobs m_jobs;
    std::unordered_map<const CEntry*, CJobs::iterator> m_positions;
    std::map<CLocationKey, std::vector<CEntry*>> m_byLocation;
    // Begin, end and state jobs by (kind, partition).
    std::map<std::pair<int, int>, std::vector<CEntry*>> m_markers;
    int m_lastKind = KindNotPopped;
    int m_lastPartition = -1;
    bool m_isStarted = false;
    bool m_isRecovery = false;
    bool m_holdsDownloads = false;
    int m_retryCount = 0;
    IProgress* m_listener;
};
} // namespace Ostrel::FileManager::Queue
