/*
 * Turns an archive's file list and a partition's cached contents into the steps that make the two
 * match. Deletes are planned first, because the move planning counts a slot on the delete list as
 * free. Each move or swap is planned for the places the files will have after the earlier swaps,
 * so the lists hold only when run in their stated order. Planning itself changes neither the cache
 * nor the instrument.
 */
#include "Feature/RestorePlan.h"

#include "FileManager/SPartitionCache.h"
#include "Protocol/FileTransfer/File.h"

#include <algorithm>

namespace Ostrel::Feature
{
namespace
{
using Ostrel::FileManager::CFileLocations;
using Ostrel::FileManager::SFileLocation;
using Ostrel::FileManager::SPartitionCache;

// Locations of one partition compare by bank and slot.
bool IsSameSlot(const SFileLocation& a, const SFileLocation& b)
{
    return a.m_bank == b.m_bank && a.m_location == b.m_location;
}

bool ContainsSlot(const CFileLocations& list, const SFileLocation& location)
{
    return std::any_of(list.begin(), list.end(), [&](const SFileLocation& l) { return IsSameSlot(l, location); });
}

void PlanDeletes(const std::vector<SArchiveFile>& files, int partition, bool isWhole, const SPartitionCache& cache,
                 SRestorePlan& plan)
{
    for (auto it = cache.FilesBegin(); it != cache.FilesEnd(); ++it)
    {
        const auto& item = *it->second;
        const bool isInArchive = std::any_of(files.begin(), files.end(),
                                             [&](const SArchiveFile& file) { return file.m_name == item.GetName(); });
        if (isWhole || !isInArchive)
            plan.m_delete.push_back({partition, item.GetBank(), item.GetLocation()});
    }
}

void PlanMoves(const std::vector<SArchiveFile>& files, int partition, const SPartitionCache& cache, SRestorePlan& plan)
{
    for (const SArchiveFile& file : files)
    {
        const SFileLocation target = file.m_location;
        Ostrel::Protocol::FileTransfer::CFile* item = nullptr;
        // A file the instrument lacks has nothing to move; its download alone puts it in place.
        if (cache.FindFileByName(file.m_name, item) != SPartitionCache::Found || !item)
            continue;
        const SFileLocation current{partition, item->GetBank(), item->GetLocation()};
        if (ContainsSlot(plan.m_delete, current) || IsSameSlot(current, target))
            continue;
        // Where the file will be once the swaps planned so far have run.
        SFileLocation source = current;
        // An earlier swap may already have carried this file elsewhere. With files at 1, 2 and 3
        // bound for 2, 3 and 1, the first gives swap (1,2), so the second is by then at 1 and
        // gives (1,3). That puts the third at 1, its target, and it needs no step.
        for (size_t i = 0; i < plan.m_swapFirst.size(); ++i)
            if (IsSameSlot(source, plan.m_swapSecond[i]))
                source = plan.m_swapFirst[i];

        bool isSwap = false;
        bool isPlanned = false;
        if (ContainsSlot(plan.m_delete, target) || ContainsSlot(plan.m_moveFrom, target))
            isSwap = false; // the target will be free
        else if (auto swap = std::find_if(plan.m_swapFirst.begin(), plan.m_swapFirst.end(),
                                          [&](const SFileLocation& l) { return IsSameSlot(l, target); });
                 swap != plan.m_swapFirst.end())
        {
            // The target is the first side of an earlier swap. If this file is the second side,
            // that swap already brings it home: files at 1 and 2 that trade places give (1,2)
            // once, not (2,1) as well.
            const size_t index = static_cast<size_t>(swap - plan.m_swapFirst.begin());
            isPlanned = IsSameSlot(current, plan.m_swapSecond[index]);
            isSwap = true;
        }
        else
        {
            Ostrel::Protocol::FileTransfer::CFile* occupant = nullptr;
            isSwap = cache.FindFile(target, occupant) == SPartitionCache::Found;
        }
        if (isPlanned || IsSameSlot(source, target))
            continue;
        (isSwap ? plan.m_swapFirst : plan.m_moveFrom).push_back(source);
        (isSwap ? plan.m_swapSecond : plan.m_moveTo).push_back(target);
    }
}
} // namespace

void PlanPartitionRestore(const std::vector<SArchiveFile>& files, int partition, bool isWhole,
                          const SPartitionCache& cache, SRestorePlan& plan)
{
    PlanDeletes(files, partition, isWhole, cache, plan);
    if (!isWhole)
        PlanMoves(files, partition, cache, plan);
    for (const SArchiveFile& file : files)
        plan.m_downloads.Add(file.m_path);
}

uint64_t BlocksNeeded(const std::vector<SArchiveFile>& files, uint32_t blockSize, uint32_t fileOverhead)
{
    if (blockSize == 0)
        return 0;
    // Adding blockSize - 1 rounds the division up: with blocks of 512 and an overhead of 24, 1000
    // bytes take 1535 / 512 = 2 blocks and 1001 bytes take 3. The sum is 64-bit, so a size near
    // the 32-bit limit does not wrap.
    uint64_t blocks = 0;
    for (const SArchiveFile& file : files)
        blocks += (uint64_t{file.m_size} + fileOverhead + blockSize - 1) / blockSize;
    return blocks;
}
} // namespace Ostrel::Feature
