// How a restore plans one partition from the archive's files and the instrument's cache; each
// plan is also run on a copy of the cache and must leave every file where the archive has it.
#include "Feature/RestorePlan.h"

#include "FileManager/SPartitionCache.h"
#include "Protocol/FileTransfer/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace
{
using Ostrel::Feature::SArchiveFile;
using Ostrel::Feature::SRestorePlan;
using Ostrel::FileManager::CFileLocations;
using Ostrel::FileManager::SPartitionCache;

constexpr int Partition = 3;

struct SPlaced
{
    const char* name;
    int bank;
    int slot;
};

// Every file gets size 100, the same as the archive files in the test, so the two sides differ
// only in names and places.
SPartitionCache MakeCache(const std::vector<SPlaced>& files)
{
    SPartitionCache cache;
    for (const SPlaced& f : files)
    {
        Ostrel::Protocol::FileTransfer::CFile item;
        item.SetPartition(Partition);
        item.SetBank(f.bank);
        item.SetLocation(f.slot);
        item.SetName(f.name);
        item.SetSize(100);
        EXPECT_TRUE(cache.AddFile(item));
    }
    return cache;
}

// Writes places as bank:slot with commas, such as "0:1,0:2". An empty list gives no text, hence
// "delete ; swap >; move >" for a plan that does nothing.
std::string Slots(const CFileLocations& list)
{
    std::string text;
    for (const auto& l : list)
        text += (text.empty() ? "" : ",") + std::to_string(l.m_bank) + ":" + std::to_string(l.m_location);
    return text;
}

// The lists on both sides of ">" pair up by position: "swap 0:1,0:1>0:2,0:3" is first 0:1 with
// 0:2, then 0:1 with 0:3. Downloads are not part of the text.
std::string Describe(const SRestorePlan& plan)
{
    std::string text = "delete " + Slots(plan.m_delete) + "; swap " + Slots(plan.m_swapFirst) + ">" +
                       Slots(plan.m_swapSecond) + "; move " + Slots(plan.m_moveFrom) + ">" + Slots(plan.m_moveTo);
    return text;
}

// Runs the plan on the cache as the instrument would: deletes, then swaps, then moves.
std::map<std::string, std::pair<int, int>> RunPlan(SPartitionCache cache, const SRestorePlan& plan)
{
    // The order matters: a plan may move a file to 1:5 only because the file lying there was
    // deleted first. The cache is passed by value, so the caller's copy stays as it was.
    for (const auto& l : plan.m_delete)
        EXPECT_EQ(cache.RemoveFileAt(l), 0);
    for (size_t i = 0; i < plan.m_swapFirst.size(); ++i)
        EXPECT_EQ(cache.SwapFiles(plan.m_swapFirst[i], plan.m_swapSecond[i]), 0);
    // Moves run in list order. In "0:1,0:2>0:3,0:1" the first one empties slot 0:1, which the
    // second one then fills.
    for (size_t i = 0; i < plan.m_moveFrom.size(); ++i)
        EXPECT_EQ(cache.MoveFile(plan.m_moveFrom[i], plan.m_moveTo[i]), 0);
    std::map<std::string, std::pair<int, int>> places;
    // Keyed by name, so the names within one case must be distinct.
    for (auto it = cache.FilesBegin(); it != cache.FilesEnd(); ++it)
        places[it->second->GetName().utf8_string()] = {it->second->GetBank(), it->second->GetLocation()};
    return places;
}
} // namespace

// Files are matched by name. In the rotation A, B and C lie in slots 1, 2 and 3. Swapping 1 with 2
// gives B, A, C; swapping 1 with 3 then gives C, A, B, which is the archive's order after two
// swaps and no free slot.
TEST(RestorePlan, DeletesSwapsAndMovesBringEveryFileToItsPlace)
{
    const struct
    {
        const char* label;
        std::vector<SPlaced> instrument;
        std::vector<SPlaced> archive;
        // When set, the plan deletes every file, even one the archive has too, and leaves no swaps
        // or moves.
        bool isWhole;
        const char* plan;
    } cases[] = {
        {"identical", {{"A", 0, 1}, {"B", 0, 2}}, {{"A", 0, 1}, {"B", 0, 2}}, false, "delete ; swap >; move >"},
        {"moved to a free slot",
         {{"A", 0, 1}, {"B", 0, 2}},
         {{"A", 0, 1}, {"B", 1, 7}},
         false,
         "delete ; swap >; move 0:2>1:7"},
        {"two files trade places: one swap",
         {{"A", 0, 1}, {"B", 0, 2}},
         {{"A", 0, 2}, {"B", 0, 1}},
         false,
         "delete ; swap 0:1>0:2; move >"},
        {"onto the slot of a file the archive lacks: deleted, then moved",
         {{"A", 0, 1}, {"B", 0, 2}, {"D", 1, 5}},
         {{"A", 0, 1}, {"B", 1, 5}},
         false,
         "delete 1:5; swap >; move 0:2>1:5"},
        {"into a slot another move empties",
         {{"A", 0, 1}, {"B", 0, 2}},
         {{"A", 0, 3}, {"B", 0, 1}},
         false,
         "delete ; swap >; move 0:1,0:2>0:3,0:1"},
        {"three files rotate",
         {{"A", 0, 1}, {"B", 0, 2}, {"C", 0, 3}},
         {{"A", 0, 2}, {"B", 0, 3}, {"C", 0, 1}},
         false,
         "delete ; swap 0:1,0:1>0:2,0:3; move >"},
        {"missing on the instrument: only downloaded",
         {{"A", 0, 1}},
         {{"A", 0, 1}, {"N", 0, 9}},
         false,
         "delete ; swap >; move >"},
        {"whole partition: everything deleted",
         {{"A", 0, 1}, {"B", 0, 2}},
         {{"A", 0, 2}},
         true,
         "delete 0:1,0:2; swap >; move >"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const SPartitionCache cache = MakeCache(c.instrument);
        std::vector<SArchiveFile> files;
        for (const SPlaced& f : c.archive)
            files.push_back({wxString("/work/") + f.name + ".vsmp", f.name, {Partition, f.bank, f.slot}, 100});
        SRestorePlan plan;
        Ostrel::Feature::PlanPartitionRestore(files, Partition, c.isWhole, cache, plan);
        EXPECT_EQ(Describe(plan), c.plan);
        // This includes files that already lie in the right place, so the list says nothing about
        // what is missing on the instrument.
        EXPECT_EQ(plan.m_downloads.size(), files.size()) << "every archive file goes to the download";
        // After the plan every file the instrument keeps lies where the archive has it.
        for (const auto& [name, place] : RunPlan(cache, plan))
        {
            const auto archived =
                std::find_if(c.archive.begin(), c.archive.end(), [&](const SPlaced& f) { return f.name == name; });
            // Has to be an ASSERT: the next line dereferences the iterator, which must not be the
            // end.
            ASSERT_NE(archived, c.archive.end()) << name << " should have been deleted";
            EXPECT_EQ(place, (std::pair<int, int>{archived->bank, archived->slot})) << name;
        }
    }
}

TEST(RestorePlan, BlocksAreCountedPerFileWithTheOverheadIn64Bits)
{
    std::vector<SArchiveFile> files(2);
    // With the overhead of 64 this file fills one block of 4096 exactly. The next is one byte
    // longer, 4097 in all, and needs two blocks; the rounding is done per file, not on the total.
    files[0].m_size = 4096 - 64;
    files[1].m_size = 4096 - 63;
    EXPECT_EQ(Ostrel::Feature::BlocksNeeded(files, 4096, 64), 1u + 2u);
    files.assign(3, SArchiveFile{});
    // One byte of overhead takes each file to 0x100000000, which would be 0 in 32 bits.
    for (auto& f : files)
        f.m_size = 0xFFFFFFFFu;
    EXPECT_EQ(Ostrel::Feature::BlocksNeeded(files, 1, 1), 3ull * 0x100000000ull) << "no wrap past 32 bits";
    // A block size of 0 gives 0 blocks and must not lead to a division by zero.
    EXPECT_EQ(Ostrel::Feature::BlocksNeeded(files, 0, 0), 0u);
}
