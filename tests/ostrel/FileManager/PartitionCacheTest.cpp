/*
 * Checks the cached picture of one partition: its record of block counts, its items by location
 * and by name, and its state flags. The tests fill a cache, change it and compare counts, lookups
 * and flags afterwards. Two settings in the record steer much of the behaviour: whether deleted
 * space is kept apart from free space, and whether duplicate names are allowed, which turns the
 * lookup by name off. The operations on items return 0 for success and a nonzero code otherwise,
 * while the adding methods return a bool.
 */
#include "FileManager/SPartitionCache.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Ostrel::FileManager;
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::CFileMap;
using Ostrel::Protocol::FileTransfer::SDependency;
using Ostrel::Protocol::FileTransfer::SPartitionRecord;

namespace
{
constexpr int Partition = 2;

// Items differ only in bank, location and name, so a test can tell them apart by these alone.
CFile Item(int bank, int location, const wxString& name)
{
    return CFile(Partition, bank, location, name, 1000, 0x76706E6F, -1, 500, -1, 0, 0);
}

SFileLocation At(int bank, int location)
{
    return {Partition, bank, location};
}

// Sets only what the tests vary. The used, deleted and file counts start at zero, so later values
// come wholly from the operations under test.
SPartitionRecord Record(bool keepsDeletedSpace, bool allowsDuplicateNames, uint32_t freeBlocks)
{
    SPartitionRecord record;
    record.m_index = Partition;
    std::strcpy(record.m_info.m_name, "Piano");
    record.m_info.m_deletedSpace = keepsDeletedSpace;
    record.m_info.m_duplicateNamesAllowed = allowsDuplicateNames;
    record.m_freeBlocks = freeBlocks;
    return record;
}

// Keys of the cache in iteration order, as "bank:location".
std::string Keys(const SPartitionCache& cache)
{
    std::string keys;
    // A space follows every key, the last one included, so expected strings end in a space.
    for (auto it = cache.FilesBegin(); it != cache.FilesEnd(); ++it)
        keys += std::to_string(it->second->GetBank()) + ":" + std::to_string(it->second->GetLocation()) + " ";
    return keys;
}
} // namespace

// The empty state is marked by index -1 and the name "Undefined", and all flags start cleared.
// Tests that expect a flag to be cleared must therefore set it first.
TEST(PartitionCache, NewCacheIsEmpty)
{
    const SPartitionCache cache;
    EXPECT_EQ("Undefined", cache.GetName());
    EXPECT_EQ(0u, cache.GetFileCount());
    const SPartitionRecord& record = cache.GetRecord();
    EXPECT_EQ(-1, record.m_index);
    EXPECT_EQ(0u, record.m_fileCount);
    EXPECT_EQ(0u, record.m_freeBlocks);
    EXPECT_EQ(0u, record.m_usedBlocks);
    EXPECT_EQ(0u, record.m_deletedBlocks);
    EXPECT_EQ(0u, record.m_reservedBlocks);
    EXPECT_FALSE(cache.IsValid());
    EXPECT_FALSE(cache.IsChanged());
    EXPECT_FALSE(cache.IsStateKnown());
    EXPECT_FALSE(cache.IsRegistered());
    EXPECT_FALSE(cache.IsFileListOutdated());
    EXPECT_FALSE(cache.IsBankRestricted());
    EXPECT_EQ(0, cache.GetOpenCount());
}

TEST(PartitionCache, AddNewFileMovesBlocksFromFreeToUsed)
{
    SPartitionCache cache;
    cache.SetRecord(Record(false, false, 10));
    // Set beforehand so that the later check proves AddNewFile cleared the flag; it is false by
    // default.
    cache.SetStateKnown(true);
    EXPECT_TRUE(cache.AddNewFile(Item(0, 1, "A"), 3));
    EXPECT_EQ(7u, cache.GetRecord().m_freeBlocks);
    EXPECT_EQ(3u, cache.GetRecord().m_usedBlocks);
    EXPECT_EQ(1u, cache.GetRecord().m_fileCount);
    EXPECT_FALSE(cache.IsStateKnown());
    EXPECT_TRUE(cache.IsChanged());
    EXPECT_EQ("Piano", cache.GetName());
}

// Adding the file leaves 7 of 10 blocks free. Where deleted space is kept, the 3 blocks move to
// the deleted count and free stays at 7; otherwise they return to free at once, making 10 again.
TEST(PartitionCache, DeleteFileKeepsDeletedSpaceWhereThePartitionDoes)
{
    for (bool keepsDeletedSpace : {true, false})
    {
        SCOPED_TRACE(keepsDeletedSpace);
        SPartitionCache cache;
        cache.SetRecord(Record(keepsDeletedSpace, false, 10));
        cache.AddNewFile(Item(0, 1, "A"), 3);
        // This must follow AddNewFile, which clears the flag itself.
        cache.SetStateKnown(true);
        EXPECT_EQ(0, cache.DeleteFile(At(0, 1), 3));
        EXPECT_EQ(0u, cache.GetRecord().m_usedBlocks);
        EXPECT_EQ(0u, cache.GetRecord().m_fileCount);
        EXPECT_EQ(keepsDeletedSpace ? 3u : 0u, cache.GetRecord().m_deletedBlocks);
        EXPECT_EQ(keepsDeletedSpace ? 7u : 10u, cache.GetRecord().m_freeBlocks);
        EXPECT_FALSE(cache.IsStateKnown());
        EXPECT_EQ(0u, cache.GetFileCount());
    }
}

// The 3 blocks passed in must not be booked when no item is found, or the counts would drift away
// from the file list.
TEST(PartitionCache, DeleteOfMissingItemChangesNoCounts)
{
    SPartitionCache cache;
    cache.SetRecord(Record(true, false, 10));
    EXPECT_EQ(SPartitionCache::NoItemAtLocation, cache.DeleteFile(At(0, 5), 3));
    EXPECT_EQ(10u, cache.GetRecord().m_freeBlocks);
    EXPECT_EQ(0u, cache.GetRecord().m_deletedBlocks);
}

// The counts are unsigned, so taking 5 from 2 would wrap to a huge number; the cache stops at 0.
// Erasing 4 blocks with none marked deleted also leaves that count at 0, yet the full 4 are added
// to free.
TEST(PartitionCache, CountsNeverWrapBelowZero)
{
    SPartitionCache cache;
    cache.SetRecord(Record(false, false, 2));
    cache.AddNewFile(Item(0, 1, "A"), 5);
    EXPECT_EQ(0u, cache.GetRecord().m_freeBlocks);
    cache.EraseBlocks(4);
    EXPECT_EQ(0u, cache.GetRecord().m_deletedBlocks);
    EXPECT_EQ(4u, cache.GetRecord().m_freeBlocks);
}

// The partition keeps deleted space, but a file taken back from the queue bypasses it. Its 3
// blocks go straight from used to free, 7 + 3 = 10, where DeleteFile would have counted them as
// deleted.
TEST(PartitionCache, RemoveQueuedFileFreesItsBlocks)
{
    SPartitionCache cache;
    cache.SetRecord(Record(true, false, 10));
    cache.AddNewFile(Item(0, 1, "A"), 3);
    EXPECT_EQ(0, cache.RemoveQueuedFile(At(0, 1), 3));
    EXPECT_EQ(10u, cache.GetRecord().m_freeBlocks);
    EXPECT_EQ(0u, cache.GetRecord().m_deletedBlocks);
}

// Starts with 5 deleted blocks and 1 free. Releasing 2 gives 3 and 3, erasing the other 3 gives 0
// and 6. Both calls move blocks the same way and differ in the state flag, which only EraseBlocks
// clears.
TEST(PartitionCache, EraseAndReleaseMoveDeletedToFree)
{
    SPartitionCache cache;
    SPartitionRecord record = Record(true, false, 1);
    record.m_deletedBlocks = 5;
    cache.SetRecord(record);
    cache.SetStateKnown(true);
    cache.ReleaseErasedBlocks(2);
    EXPECT_TRUE(cache.IsStateKnown()) << "releasing only marks changed";
    EXPECT_TRUE(cache.IsChanged());
    cache.EraseBlocks(3);
    EXPECT_FALSE(cache.IsStateKnown());
    EXPECT_EQ(0u, cache.GetRecord().m_deletedBlocks);
    EXPECT_EQ(6u, cache.GetRecord().m_freeBlocks);
}

TEST(PartitionCache, FindFileByNameOnlyWhereNamesAreUnique)
{
    SPartitionCache unique;
    unique.SetRecord(Record(false, false, 10));
    unique.AddFile(Item(0, 1, "Grand"));
    CFile* item = nullptr;
    ASSERT_EQ(0, unique.FindFileByName("Grand", item));
    EXPECT_EQ(1, item->GetLocation());
    EXPECT_EQ(1, unique.FindFileByName("grand", item)) << "names compare case-sensitively";

    SPartitionCache duplicates;
    duplicates.SetRecord(Record(false, true, 10));
    duplicates.AddFile(Item(0, 1, "Grand"));
    // With duplicates allowed a name does not identify one item, so the lookup fails even though a
    // single "Grand" exists. The pointer is null afterwards, and the lookup by location still
    // works.
    EXPECT_EQ(1, duplicates.FindFileByName("Grand", item));
    EXPECT_EQ(nullptr, item);
    EXPECT_EQ(0, duplicates.FindFile(At(0, 1), item));
}

// The record can change while items are in the cache, so the name index has to be brought in line
// with each new rule.
TEST(PartitionCache, NameIndexFollowsTheRuleWhenTheRecordChanges)
{
    SPartitionCache cache;
    cache.SetRecord(Record(false, false, 10));
    cache.AddFile(Item(0, 1, "Grand"));
    cache.SetRecord(Record(false, true, 10));
    CFile* item = nullptr;
    EXPECT_EQ(1, cache.FindFileByName("Grand", item));
    // The item is removed while names are not in use. When the next record makes them unique
    // again, "Grand" must not reappear as an entry for an item that is gone.
    EXPECT_EQ(0, cache.RemoveFileAt(At(0, 1)));
    cache.SetRecord(Record(false, false, 10));
    EXPECT_EQ(1, cache.FindFileByName("Grand", item));
}

TEST(PartitionCache, RenameToSameNameLeavesCacheUnchanged)
{
    SPartitionCache cache;
    cache.SetRecord(Record(false, false, 10));
    cache.AddFile(Item(0, 1, "Grand"));
    EXPECT_EQ(0, cache.RenameFile(At(0, 1), "Grand"));
    // Neither SetRecord nor AddFile marks the cache as changed, so this shows that the rename to
    // the same name did nothing, though it reports success.
    EXPECT_FALSE(cache.IsChanged());
    EXPECT_EQ(0, cache.RenameFile(At(0, 1), "Upright"));
    EXPECT_TRUE(cache.IsChanged());
    CFile* item = nullptr;
    // The rename has to replace the old key in the name index, not just add the new one.
    EXPECT_EQ(1, cache.FindFileByName("Grand", item));
    ASSERT_EQ(0, cache.FindFileByName("Upright", item));
    EXPECT_EQ("Upright", item->GetName());
    EXPECT_EQ(1, cache.RenameFile(At(0, 2), "X"));
}

// A copy carries the flags and counts along but owns its own items and name index. Deleting from
// the copy must leave both lookups of the source intact.
TEST(PartitionCache, CopyIsIndependent)
{
    SPartitionCache cache;
    cache.SetRecord(Record(false, false, 10));
    cache.AddNewFile(Item(0, 1, "A"), 1);
    cache.SetRegistered();
    cache.SetOpenCount(2);
    SPartitionCache copy(cache);
    EXPECT_TRUE(copy.IsRegistered());
    EXPECT_EQ(2, copy.GetOpenCount());
    EXPECT_EQ(9u, copy.GetRecord().m_freeBlocks);
    EXPECT_EQ(0, copy.DeleteFile(At(0, 1), 1));
    CFile* item = nullptr;
    EXPECT_EQ(0, cache.FindFile(At(0, 1), item));
    EXPECT_EQ(0, cache.FindFileByName("A", item));
    EXPECT_EQ(1, copy.FindFileByName("A", item));

    SPartitionCache assigned;
    assigned = cache;
    EXPECT_EQ(0, assigned.FindFileByName("A", item));
    EXPECT_NE(item, nullptr);
    CFile* original = nullptr;
    cache.FindFile(At(0, 1), original);
    // The pointers returned by the lookups belong to the cache that was asked. Shared items would
    // let a change in one cache show up in the other.
    EXPECT_NE(item, original) << "items are copied";
}

// Order is by bank, then by location, whatever the order of adding. Bank -1 comes last and not
// first, as it would if banks were compared as unsigned numbers.
TEST(PartitionCache, FilesIterateInKeyOrder)
{
    SPartitionCache cache;
    cache.AddFile(Item(1, 5, "A"));
    cache.AddFile(Item(0, 7, "B"));
    cache.AddFile(Item(-1, 0, "C"));
    cache.AddFile(Item(0, 2, "D"));
    EXPECT_EQ("0:2 0:7 1:5 -1:0 ", Keys(cache));
}

// The result false is the only sign that the second item was dropped. ReplaceFile is the call that
// overwrites.
TEST(PartitionCache, AddFileKeepsTheItemAlreadyThere)
{
    SPartitionCache cache;
    EXPECT_TRUE(cache.AddFile(Item(0, 1, "First")));
    EXPECT_FALSE(cache.AddFile(Item(0, 1, "Second")));
    CFile* item = nullptr;
    ASSERT_EQ(0, cache.FindFile(At(0, 1), item));
    EXPECT_EQ("First", item->GetName());
}

// Items are filed by bank and location, so a move must file the item under its new key as well as
// change its fields. Otherwise the key order or the lookups would go stale. A missing source
// returns 1 and changes nothing.
TEST(PartitionCache, MoveFileRefilesTheItem)
{
    SPartitionCache cache;
    cache.SetRecord(Record(false, false, 10));
    cache.AddFile(Item(0, 1, "A"));
    cache.AddFile(Item(0, 2, "B"));
    cache.SetStateKnown(true);
    EXPECT_EQ(1, cache.MoveFile(At(0, 9), At(1, 1)));
    EXPECT_EQ(0, cache.MoveFile(At(0, 1), At(1, 3)));
    EXPECT_EQ("0:2 1:3 ", Keys(cache));
    EXPECT_FALSE(cache.IsStateKnown());
    CFile* item = nullptr;
    // The name index must still lead to the item after it was filed again, and the item itself
    // must report its new location.
    ASSERT_EQ(0, cache.FindFileByName("A", item));
    EXPECT_EQ(3, item->GetLocation());
}

// The occupied target is reported with a code of its own. The source has to stay in place under
// its old key, since taking it out before checking the target could lose it.
TEST(PartitionCache, MoveOntoAnotherItemLosesNothing)
{
    SPartitionCache cache;
    cache.AddFile(Item(0, 1, "A"));
    cache.AddFile(Item(0, 2, "B"));
    EXPECT_EQ(SPartitionCache::TargetOccupied, cache.MoveFile(At(0, 1), At(0, 2)));
    EXPECT_EQ(2u, cache.GetFileCount());
    CFile* item = nullptr;
    ASSERT_EQ(0, cache.FindFile(At(0, 1), item));
    EXPECT_EQ("A", item->GetName());
}

TEST(PartitionCache, SwapExchangesBankAndLocation)
{
    SPartitionCache cache;
    cache.AddFile(Item(0, 1, "A"));
    cache.AddFile(Item(3, 4, "B"));
    // A swap with a missing partner must leave the existing item where it was; the next swap
    // depends on that.
    EXPECT_EQ(1, cache.SwapFiles(At(0, 1), At(0, 9)));
    EXPECT_EQ(0, cache.SwapFiles(At(0, 1), At(3, 4)));
    CFile* item = nullptr;
    ASSERT_EQ(0, cache.FindFile(At(0, 1), item));
    EXPECT_EQ("B", item->GetName());
    ASSERT_EQ(0, cache.FindFile(At(3, 4), item));
    EXPECT_EQ("A", item->GetName());
    // Swapping an item with itself succeeds and must not drop it, which taking it out twice could
    // do.
    EXPECT_EQ(0, cache.SwapFiles(At(3, 4), At(3, 4)));
    EXPECT_EQ(2u, cache.GetFileCount());
}

// Both setters find the item by location and return 1 where there is none, even for an empty
// dependency list.
TEST(PartitionCache, CategoryAndDependencies)
{
    SPartitionCache cache;
    cache.AddFile(Item(0, 1, "A"));
    EXPECT_EQ(1, cache.SetFileCategory(At(0, 2), 5));
    EXPECT_EQ(0, cache.SetFileCategory(At(0, 1), 5));
    SDependency dependency;
    dependency.m_present = true;
    dependency.m_kind = SDependency::KindBuiltIn;
    dependency.m_id = 0x1234;
    EXPECT_EQ(0, cache.SetFileDependencies(At(0, 1), {dependency}));
    CFile* item = nullptr;
    ASSERT_EQ(0, cache.FindFile(At(0, 1), item));
    EXPECT_EQ(5, item->GetCategory());
    EXPECT_EQ(0, item->GetDependencyState());
    ASSERT_EQ(1u, item->GetDependencies().size());
    EXPECT_EQ(0x1234u, item->GetDependencies()[0].m_id);
    EXPECT_EQ(1, cache.SetFileDependencies(At(0, 2), {}));
}

// Each way of replacing items must also drop their names: a single item at the same location, the
// whole list, and Clear. A name left behind would lead the lookup to an item that no longer
// exists.
TEST(PartitionCache, ReplaceFileAndReplaceAll)
{
    SPartitionCache cache;
    cache.SetRecord(Record(false, false, 10));
    cache.AddFile(Item(0, 1, "A"));
    cache.ReplaceFile(Item(0, 1, "B"));
    CFile* item = nullptr;
    EXPECT_EQ(1, cache.FindFileByName("A", item));
    ASSERT_EQ(0, cache.FindFileByName("B", item));
    EXPECT_TRUE(cache.IsChanged());

    CFileMap files;
    files.Insert(std::make_unique<CFile>(Item(2, 2, "C")));
    files.Insert(std::make_unique<CFile>(Item(2, 3, "D")));
    cache.ReplaceAllFiles(files);
    EXPECT_EQ("2:2 2:3 ", Keys(cache));
    EXPECT_EQ(1, cache.FindFileByName("B", item));
    EXPECT_EQ(0, cache.FindFileByName("D", item));
    cache.Clear();
    EXPECT_EQ(0u, cache.GetFileCount());
    EXPECT_EQ(1, cache.FindFileByName("D", item));
}

// Once the list is outdated the known state cannot hold either, so marking the one clears the
// other.
TEST(PartitionCache, FileListOutdatedClearsStateKnown)
{
    SPartitionCache cache;
    cache.SetStateKnown(true);
    cache.MarkFileListOutdated();
    EXPECT_TRUE(cache.IsFileListOutdated());
    EXPECT_FALSE(cache.IsStateKnown());
    cache.ClearFileListOutdated();
    EXPECT_FALSE(cache.IsFileListOutdated());
}
