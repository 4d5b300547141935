/*
 * Turns queued block counts and transfer rates into an overall percent and a remaining time. Add
 * and Remove keep the counts per partition as jobs enter and leave the list, while SetBlockSize
 * supplies the factor that turns blocks into bytes. Compute settles a rate for each class and
 * ComputeForQueue leaves them unset; both then hand over to ComputeOverall. That method adds the
 * open part of the running job to the listed blocks, so the job must already have gone through
 * Remove or it counts twice. Reset clears the counts but keeps block sizes and measured rates,
 * which ResetRates drops.
 */
#include "FileManager/Queue/Progress.h"

#include <cmath>

namespace Ostrel::FileManager::Queue
{
CProgress::CProgress()
{
    Reset();
    ResetRates();
}

int CProgress::RateClassOf(int kind)
{
    switch (kind)
    {
    case KindDownload:
        return RateDownload;
    case KindUploadTempFile:
    case KindUploadStream:
        return RateUpload;
    case KindErase:
        return RateErase;
    case KindFormat:
        return RateFormat;
    default:
        return RateNone;
    }
}

// The slot is the second index into m_remaining; -1 marks a job without blocks, which callers must
// test before indexing.
int CProgress::KindSlot(int kind)
{
    switch (kind)
    {
    case KindDownload:
        return 0;
    case KindUploadTempFile:
        return 1;
    case KindUploadStream:
        return 2;
    case KindErase:
        return 3;
    case KindFormat:
        return 4;
    default:
        return -1;
    }
}

void CProgress::Reset()
{
    m_hasBlockJobs = false;
    m_highestPartition = -1;
    m_jobsCounted = 0;
    m_jobsPending = 0;
    for (auto& perKind : m_remaining)
        perKind.fill(0);
    m_total.fill(0);
}

void CProgress::ResetRates()
{
    // A negative size means unknown, and ComputeOverall leaves such a partition out of its sums.
    m_blockSizes.fill(-1);
    for (auto& perPartition : m_measured)
        perPartition.fill(UnsetRate);
}

void CProgress::SetBlockSize(int partition, int64_t bytes)
{
    if (IsPartition(partition))
        m_blockSizes[size_t(partition)] = bytes;
}

void CProgress::Add(const CEntry& job)
{
    const int slot = KindSlot(job.GetKind());
    const int partition = job.GetPartition();
    if (slot >= 0 && IsPartition(partition))
    {
        // The cast relies on each kind that has a slot being built on CBlockBase.
        const uint32_t blocks = static_cast<const CBlockBase&>(job).GetBlocks();
        m_hasBlockJobs = true;
        m_remaining[size_t(partition)][size_t(slot)] += blocks;
        m_total[size_t(partition)] += blocks;
        if (partition > m_highestPartition)
            m_highestPartition = partition;
    }
    ++m_jobsCounted;
    ++m_jobsPending;
}

void CProgress::Remove(const CEntry& job, bool alsoTotal)
{
    const int slot = KindSlot(job.GetKind());
    const int partition = job.GetPartition();
    if (slot >= 0 && IsPartition(partition))
    {
        const uint64_t blocks = static_cast<const CBlockBase&>(job).GetBlocks();
        auto& remaining = m_remaining[size_t(partition)][size_t(slot)];
        // The counts are unsigned, so the amount is capped at what is left to keep them from
        // wrapping.
        remaining -= std::min(remaining, blocks);
        // Keeping the total makes the job count as done, dropping it makes the job count as never
        // queued. With 100 blocks queued and a job of 40 removed, 60 of 100 remain (40 percent) or
        // 60 of 60 (0 percent).
        if (alsoTotal)
            m_total[size_t(partition)] -= std::min(m_total[size_t(partition)], blocks);
    }
    if (m_jobsPending > 0)
        --m_jobsPending;
}

void CProgress::ConsumeErase(int partition, uint32_t blocks)
{
    if (!IsPartition(partition))
        return;
    auto& remaining = m_remaining[size_t(partition)][size_t(KindSlot(KindErase))];
    remaining -= std::min<uint64_t>(remaining, blocks);
    m_total[size_t(partition)] -= std::min<uint64_t>(m_total[size_t(partition)], blocks);
}

SProgressInfo CProgress::Compute(const CEntry& job, double percent, double rate)
{
    const int partition = job.GetPartition();
    const int rateClass = RateClassOf(job.GetKind());
    std::array<double, RateClassCount> rates;
    rates.fill(UnsetRate);
    if (IsPartition(partition) && rateClass != RateNone)
    {
        const size_t p = size_t(partition);
        // Kept so that later calls without a rate can still estimate.
        if (IsKnown(rate))
            m_measured[size_t(rateClass)][p] = rate;
        // A class never measured on this partition is scaled from the current rate by the ratio of
        // the defaults. A download at 960 KB/s gives erase 960 * 475 / 480 = 950 KB/s.
        for (int i = 0; i < RateClassCount; ++i)
        {
            const double measured = m_measured[size_t(i)][p];
            if (i == rateClass)
                rates[size_t(i)] = IsKnown(rate) ? rate : measured;
            else if (IsKnown(measured))
                rates[size_t(i)] = measured;
            else if (IsKnown(rate))
                rates[size_t(i)] = rate * DefaultRates[i] / DefaultRates[rateClass];
        }
    }
    SProgressInfo info = ComputeOverall(job, percent, rates);
    info.m_currentPercent = percent;
    info.m_rateKBps = rate;
    return info;
}

SProgressInfo CProgress::ComputeForQueue(int partition)
{
    const CEntry placeholder(KindPlaceholder, {partition, -1, -1});
    std::array<double, RateClassCount> rates;
    rates.fill(UnsetRate);
    SProgressInfo info = ComputeOverall(placeholder, 0.0, rates);
    info.m_currentPercent = 0.0;
    info.m_rateKBps = 0.0;
    return info;
}

SProgressInfo CProgress::ComputeOverall(const CEntry& job, double percent,
                                        const std::array<double, RateClassCount>& rates)
{
    SProgressInfo info;
    // Without block jobs the percent goes by job count: 3 counted and 1 pending gives 66.
    if (!m_hasBlockJobs)
    {
        if (m_jobsCounted > 0)
            info.m_overallPercent = std::trunc(double(m_jobsCounted - m_jobsPending) / m_jobsCounted * 100.0);
        return info;
    }
    bool allKnown = true;
    for (double r : rates)
        allKnown = allKnown && IsKnown(r);

    double currentBytes = 0.0;
    const int partition = job.GetPartition();
    const int rateClass = RateClassOf(job.GetKind());
    // Bytes the running job still has to handle: 200 blocks of 65536 bytes at 25 percent leave 150
    // blocks, or 9600 KB, which take 20 seconds at 480 KB/s.
    if (IsBlockKind(job.GetKind()) && IsPartition(partition))
        currentBytes = double(static_cast<const CBlockBase&>(job).GetBlocks()) * (100.0 - percent) / 100.0 *
                       double(m_blockSizes[size_t(partition)]);
    double seconds = 0.0;
    // RateNone equals the array size, so it must never be used as an index.
    if (allKnown && rateClass != RateNone)
        seconds = currentBytes / 1024.0 / rates[size_t(rateClass)];

    // The total covers finished jobs too. With equal block sizes, 1000 blocks in total, 600 listed
    // and 100 open in the running job give 30 percent.
    double sum = 0.0;
    double remaining = currentBytes;
    for (int p = 0; p <= m_highestPartition && p < PartitionCount; ++p)
    {
        const double blockSize = double(m_blockSizes[size_t(p)]);
        if (blockSize < 0)
            continue;
        const auto& left = m_remaining[size_t(p)];
        const double download = double(left[0]);
        const double upload = double(left[1] + left[2]);
        const double erase = double(left[3]);
        const double format = double(left[4]);
        if (allKnown)
            seconds += blockSize * (erase / 1024.0 / rates[RateErase] + download / 1024.0 / rates[RateDownload] +
                                    format / 1024.0 / rates[RateFormat] + upload / 1024.0 / rates[RateUpload]);
        sum += blockSize * double(m_total[size_t(p)]);
        remaining += blockSize * (download + upload + erase + format);
    }
    info.m_isEstimateValid = allKnown;
    info.m_remainingSeconds = allKnown ? seconds : 0.0;
    // Without a known block size nothing can be weighed: the list counts as not advanced.
    info.m_overallPercent = sum > 0.0 ? std::max(0.0, (sum - remaining) / sum * 100.0) : 0.0;
    return info;
}
} // namespace Ostrel::FileManager::Queue
