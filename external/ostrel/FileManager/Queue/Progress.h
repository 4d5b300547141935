#pragma once

#include "FileManager/ProgressInfo.h"
#include "FileManager/Queue/JobList.h"

#include <array>
#include <cstdint>

namespace Ostrel::FileManager::Queue
{
// Turns the block counts of a job list and the measured transfer rates into percent and remaining
// time. Rates are in KB/s (1 KB = 1024 bytes) and kept per rate class and partition until the
// client's port opens again.
class CProgress : public IProgress
{
  public:
    enum ERateClass : int
    {
        RateUpload = 0,
        RateDownload = 1,
        RateErase = 2,
        RateFormat = 3,
        RateClassCount = 4,
        RateNone = 4,
    };
    static constexpr int PartitionCount = 32;
    // Marks a rate that has not been measured.
    static constexpr double UnsetRate = 1.7976931348623157e308;

    CProgress();

    void Reset() override;
    void Add(const CEntry& job) override;
    void Remove(const CEntry& job, bool alsoTotal) override;

    void ResetRates();
    void SetBlockSize(int partition, int64_t bytes);
    // An erase freed more than asked: a later erase of the partition asks for less.
    void ConsumeErase(int partition, uint32_t blocks);
    bool HasBlockJobs() const { return m_hasBlockJobs; }

    // A running block job at `percent` with the client's rate (UnsetRate when none).
    SProgressInfo Compute(const CEntry& job, double percent, double rate);
    // The list as a whole: only the overall percent means something.
    SProgressInfo ComputeForQueue(int partition);

    static int RateClassOf(int kind);

  private:
    SProgressInfo ComputeOverall(const CEntry& job, double percent, const std::array<double, RateClassCount>& rates);
    static bool IsKnown(double rate) { return rate < UnsetRate; }
    static int KindSlot(int kind);
    static bool IsPartition(int partition) { return partition >= 0 && partition < PartitionCount; }

    static constexpr double DefaultRates[RateClassCount] = {442.0, 480.0, 475.0, 530.0};
    // Per partition and block kind (download, two uploads, erase, format).
    static constexpr int BlockKindSlots = 5;

    bool m_hasBlockJobs = false;
    std::array<std::array<uint64_t, BlockKindSlots>, PartitionCount> m_remaining{};
    std::array<uint64_t, PartitionCount> m_total{};
    int m_highestPartition = -1;
    int m_jobsCounted = 0;
    int m_jobsPending = 0;
    std::array<std::array<double, PartitionCount>, RateClassCount> m_measured{};
    std::array<int64_t, PartitionCount> m_blockSizes{};
};
} // namespace Ostrel::FileManager::Queue
