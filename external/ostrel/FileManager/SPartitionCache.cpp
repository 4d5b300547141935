/*
 * Keeps a local copy of a partition's files and block counts in step with the changes made to
 * them. Items live in m_files under their key, and m_nameIndex holds bare pointers to the same
 * items, so each removal or rename has to update the index as well. Every lookup by location goes
 * through KeyOf. Changes that leave the counts or positions unconfirmed end in MarkModified, which
 * also clears the known state, while the others only set the changed flag.
 */
#include "FileManager/SPartitionCache.h"

#include <memory>

namespace Ostrel::FileManager
{
namespace
{
using Ostrel::Protocol::FileTransfer::SFileKey;

SFileKey KeyOf(const SFileLocation& location)
{
    return {location.m_partition, location.m_bank, location.m_location};
}
} // namespace

SPartitionCache::SPartitionCache() = default;

SPartitionCache::SPartitionCache(const SPartitionCache& other)
{
    CopyFrom(other);
}

SPartitionCache& SPartitionCache::operator=(const SPartitionCache& other)
{
    // Clearing first would empty the source when a cache is assigned to itself.
    if (this != &other)
    {
        Clear();
        CopyFrom(other);
    }
    return *this;
}

SPartitionCache::~SPartitionCache() = default;

// Expects empty maps. The record must be copied before the files, since AddFile reads its name
// rule to decide whether to index an item.
void SPartitionCache::CopyFrom(const SPartitionCache& other)
{
    m_isValid = other.m_isValid;
    m_isChanged = other.m_isChanged;
    m_isStateKnown = other.m_isStateKnown;
    m_isRegistered = other.m_isRegistered;
    m_isFileListOutdated = other.m_isFileListOutdated;
    m_isBankRestricted = other.m_isBankRestricted;
    m_isSwitchAcknowledged = other.m_isSwitchAcknowledged;
    m_record = other.m_record;
    m_openCount = other.m_openCount;
    for (const auto& entry : other.m_files)
        AddFile(*entry.second);
}

int SPartitionCache::FindFile(const SFileLocation& location, CFile*& item) const
{
    item = m_files.Find(KeyOf(location));
    return item ? Found : NotFound;
}

int SPartitionCache::FindFileByName(const wxString& name, CFile*& item) const
{
    const auto it = m_nameIndex.find(name);
    item = it == m_nameIndex.end() ? nullptr : it->second;
    return item ? Found : NotFound;
}

wxString SPartitionCache::GetName() const
{
    return Ostrel::Protocol::FileTransfer::FromWindows1252(m_record.m_info.m_name, sizeof(m_record.m_info.m_name));
}

void SPartitionCache::SetRecord(const SPartitionRecord& record)
{
    // Compared before and after the assignment, so that the index is rebuilt only when the name
    // rule flips. When names may now repeat, the rebuild leaves the index empty.
    const bool wereNamesUnique = AreNamesUnique();
    m_record = record;
    // The index holds pointers into the file map; it must follow the rule it is kept by.
    if (wereNamesUnique != AreNamesUnique())
        RebuildNameIndex();
}

void SPartitionCache::MarkFileListOutdated()
{
    m_isFileListOutdated = true;
    m_isStateKnown = false;
}

void SPartitionCache::MarkModified()
{
    m_isChanged = true;
    m_isStateKnown = false;
}

// If a name is already indexed, emplace keeps the first item and the new one is not found by name.
void SPartitionCache::IndexName(CFile* item)
{
    if (AreNamesUnique())
        m_nameIndex.emplace(item->GetName(), item);
}

// Must run while the item still has its indexed name. The pointer check keeps the entry when the
// name belongs to another item.
void SPartitionCache::UnindexName(const CFile* item)
{
    const auto it = m_nameIndex.find(item->GetName());
    if (it != m_nameIndex.end() && it->second == item)
        m_nameIndex.erase(it);
}

void SPartitionCache::RebuildNameIndex()
{
    m_nameIndex.clear();
    for (auto& entry : m_files)
        IndexName(entry.second.get());
}

uint32_t SPartitionCache::Subtract(uint32_t value, uint32_t amount)
{
    // The local counts are estimates between two state reads; they never wrap below zero.
    return value > amount ? value - amount : 0;
}

bool SPartitionCache::AddFile(const CFile& item)
{
    auto copy = std::make_unique<CFile>(item);
    // Taken before the move empties the unique_ptr; the object itself stays at the same address
    // inside the map.
    CFile* raw = copy.get();
    if (m_files.Find(raw->GetKey()))
        return false;
    m_files.Insert(std::move(copy));
    IndexName(raw);
    return true;
}

bool SPartitionCache::AddNewFile(const CFile& item, uint32_t blocks)
{
    const bool isAdded = AddFile(item);
    ++m_record.m_fileCount;
    m_record.m_freeBlocks = Subtract(m_record.m_freeBlocks, blocks);
    m_record.m_usedBlocks += blocks;
    MarkModified();
    return isAdded;
}

int SPartitionCache::RemoveFileAt(const SFileLocation& location)
{
    CFile* item = m_files.Find(KeyOf(location));
    if (!item)
        return NoItemAtLocation;
    // The index entry has to go before the item is destroyed, or it would point to freed memory.
    UnindexName(item);
    m_files.Erase(item->GetKey());
    return Found;
}

int SPartitionCache::DeleteFile(const SFileLocation& location, uint32_t blocks)
{
    return RemoveCountedFile(location, blocks, m_record.m_info.m_deletedSpace);
}

int SPartitionCache::RemoveQueuedFile(const SFileLocation& location, uint32_t blocks)
{
    return RemoveCountedFile(location, blocks, false);
}

int SPartitionCache::RemoveCountedFile(const SFileLocation& location, uint32_t blocks, bool isDeletedSpace)
{
    // Marked before the lookup, so the state counts as unconfirmed even when no item lies at the
    // location. The counts change only after a successful removal.
    MarkModified();
    // Found is 0, so any other result ends the method here.
    if (const int result = RemoveFileAt(location))
        return result;
    m_record.m_fileCount = Subtract(m_record.m_fileCount, 1);
    m_record.m_usedBlocks = Subtract(m_record.m_usedBlocks, blocks);
    (isDeletedSpace ? m_record.m_deletedBlocks : m_record.m_freeBlocks) += blocks;
    return Found;
}

void SPartitionCache::EraseBlocks(uint32_t blocks)
{
    // With 50 deleted and 100 free blocks, erasing 30 leaves 20 deleted and 130 free.
    m_record.m_deletedBlocks = Subtract(m_record.m_deletedBlocks, blocks);
    m_record.m_freeBlocks += blocks;
    MarkModified();
}

void SPartitionCache::ReleaseErasedBlocks(uint32_t blocks)
{
    m_record.m_deletedBlocks = Subtract(m_record.m_deletedBlocks, blocks);
    m_record.m_freeBlocks += blocks;
    MarkChanged();
}

int SPartitionCache::MoveFile(const SFileLocation& from, const SFileLocation& to)
{
    const SFileKey fromKey = KeyOf(from);
    const SFileKey toKey = KeyOf(to);
    if (!m_files.Find(fromKey))
        return NotFound;
    // Moving an item onto its own location is allowed and does not count as occupied.
    if (!(fromKey == toKey) && m_files.Find(toKey))
        return TargetOccupied;
    // The map is keyed by partition, bank and location, so the item is taken out before these
    // change. It remains the same object, which keeps its pointer in the name index valid.
    std::unique_ptr<CFile> item = m_files.Take(fromKey);
    item->SetPartition(to.m_partition);
    item->SetBank(to.m_bank);
    item->SetLocation(to.m_location);
    m_files.Insert(std::move(item));
    MarkModified();
    return Found;
}

int SPartitionCache::SwapFiles(const SFileLocation& a, const SFileLocation& b)
{
    const SFileKey keyA = KeyOf(a);
    const SFileKey keyB = KeyOf(b);
    if (!m_files.Find(keyA) || !m_files.Find(keyB))
        return NotFound;
    if (!(keyA == keyB))
    {
        // Both items leave the map before either gets its new key; otherwise the first insertion
        // would meet the other item still there.
        std::unique_ptr<CFile> itemA = m_files.Take(keyA);
        std::unique_ptr<CFile> itemB = m_files.Take(keyB);
        // The partition is not exchanged, so both locations must lie in the same one.
        itemA->SetBank(keyB.m_bank);
        itemA->SetLocation(keyB.m_location);
        itemB->SetBank(keyA.m_bank);
        itemB->SetLocation(keyA.m_location);
        m_files.Insert(std::move(itemA));
        m_files.Insert(std::move(itemB));
    }
    MarkModified();
    return Found;
}

int SPartitionCache::SetFileCategory(const SFileLocation& location, int category)
{
    CFile* item = m_files.Find(KeyOf(location));
    if (!item)
        return NotFound;
    item->SetCategory(category);
    MarkChanged();
    return Found;
}

int SPartitionCache::SetFileDependencies(const SFileLocation& location, const std::vector<SDependency>& dependencies)
{
    CFile* item = m_files.Find(KeyOf(location));
    if (!item)
        return NotFound;
    item->SetDependencyState(CFile::DependenciesRead);
    item->SetDependencies(dependencies);
    MarkChanged();
    return Found;
}

int SPartitionCache::RenameFile(const SFileLocation& location, const wxString& name)
{
    CFile* item = m_files.Find(KeyOf(location));
    if (!item)
        return NotFound;
    if (item->GetName() == name)
        return Found;
    // The old entry is looked up by the current name, so this must come before SetName.
    UnindexName(item);
    item->SetName(name);
    IndexName(item);
    MarkChanged();
    return Found;
}

void SPartitionCache::ReplaceFile(const CFile& item)
{
    MarkChanged();
    // The old item is removed first because AddFile refuses a key that is already taken.
    if (CFile* old = m_files.Find(item.GetKey()))
    {
        UnindexName(old);
        m_files.Erase(item.GetKey());
    }
    AddFile(item);
}

void SPartitionCache::ReplaceAllFiles(const CFileMap& files)
{
    // The map passed in must not be this cache's own, as it would be emptied before the copying
    // starts. Record, counts and flags stay as they are.
    Clear();
    for (const auto& entry : files)
        AddFile(*entry.second);
}

void SPartitionCache::Clear()
{
    // Both maps are emptied together, since the index does not own the items it points to.
    m_nameIndex.clear();
    m_files.Clear();
}
} // namespace Ostrel::FileManager
