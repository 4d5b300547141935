/*
 * Matches the sounds that programs depend on with the files in the partition caches, in both
 * directions. CDependencyRef interprets one dependency according to its kind: a stored name is
 * compared as text, a built-in sound by hash or by its name in the table. CDepWalker applies this
 * to one program's dependencies in Walk, and to the programs of the partitions that keep
 * dependency lists in FindUsers. A CDependencyRef holds a pointer to its dependency, which must
 * therefore outlive it.
 */
#include "LibrarianCtrl/DependencyQueries.h"

#include "FileManager/ICommandEx.h"
#include "FileManager/SPartitionCache.h"
#include "FileManager/detail/Naming.h"
#include "Product/CSniffedNames.h"

#include <algorithm>
#include <cmath>

namespace Ostrel::LibrarianCtrl
{
using Ostrel::FileManager::SPartitionCache;
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::SDependency;

bool CDependencyRef::HasSound() const
{
    return m_dependency->m_kind != SDependency::KindNone;
}

// Takes the first file whose name is equal. `file` is written only on a match, so callers must go
// by the result.
bool CDependencyRef::Find(const Ostrel::FileManager::ICommandEx& command, const CFile** file) const
{
    if (m_dependency->m_kind != SDependency::KindFile)
        return false;
    const int partition = static_cast<int>(m_dependency->m_partition);
    if (partition >= command.GetPartitionCount())
        return false;
    const SPartitionCache& cache = command.GetPartitionConst(partition);
    // The dependency stores its name as a Windows-1252 field of fixed length; it is decoded once
    // here for comparison with the files' names.
    const wxString name = Ostrel::Protocol::FileTransfer::FromWindows1252(
        m_dependency->m_name, Ostrel::Protocol::FileTransfer::NameFieldLength);
    // The name index is kept only where names are unique; elsewhere every file is looked at.
    for (auto it = cache.FilesBegin(); it != cache.FilesEnd(); ++it)
        if (it->second->GetName() == name)
        {
            if (file)
                *file = it->second.get();
            return true;
        }
    return false;
}

wxString CDependencyRef::GetName() const
{
    switch (m_dependency->m_kind)
    {
    case SDependency::KindFile:
        return Ostrel::Protocol::FileTransfer::FromWindows1252(m_dependency->m_name,
                                                               Ostrel::Protocol::FileTransfer::NameFieldLength);
    case SDependency::KindBuiltIn:
    {
        Ostrel::Product::CSniffedNames* names = Ostrel::Product::CSniffedNames::Acquire();
        wxString name;
        int table = 0;
        if (names && names->GetTable(m_partitionName, table))
            name = names->Lookup(table, m_dependency->m_id);
        // Pairs with the Acquire above whether or not a name was found; `name` is a separate
        // string and stays usable afterwards.
        Ostrel::Product::CSniffedNames::Release();
        return name.empty() ? wxString("(Unknown)") : name;
    }
    case SDependency::KindNone:
        return "(No sound)";
    default:
        return wxString::Format("ERROR: Status %d", static_cast<int>(m_dependency->m_kind));
    }
}

// The partition is compared first, so equal names in different partitions do not match.
bool CDependencyRef::RefersTo(const CFile& sound) const
{
    // Compared in 64 bits so that a stored 0xFFFFFFFF stays 4294967295 and does not equal a
    // partition of -1.
    if (static_cast<int64_t>(m_dependency->m_partition) != sound.GetPartition())
        return false;
    switch (m_dependency->m_kind)
    {
    case SDependency::KindFile:
        return GetName() == sound.GetName();
    case SDependency::KindBuiltIn:
        // The name table may not know the factory sound; the hash of the file's name still tells.
        return Ostrel::Product::HashSoundName(sound.GetName()) == m_dependency->m_id || GetName() == sound.GetName();
    default:
        return false;
    }
}

// A stored name goes through Find. A built-in sound carries an id instead, so the partition's
// files are tested one by one with RefersTo, and the first match wins.
const CFile* CDependencyRef::Locate(const Ostrel::FileManager::ICommandEx& command) const
{
    const CFile* file = nullptr;
    if (m_dependency->m_kind == SDependency::KindFile)
        return Find(command, &file) ? file : nullptr;
    if (m_dependency->m_kind != SDependency::KindBuiltIn ||
        m_dependency->m_partition >= static_cast<uint32_t>(command.GetPartitionCount()))
        return nullptr;
    const SPartitionCache& cache = command.GetPartitionConst(static_cast<int>(m_dependency->m_partition));
    for (auto it = cache.FilesBegin(); it != cache.FilesEnd(); ++it)
        if (RefersTo(*it->second))
            return it->second.get();
    return nullptr;
}

// Appends to both lists without clearing them; entries sorted before a bad partition remain there.
// Since Find accepts only stored names, built-in sounds go to `missing`.
int CDepWalker::Walk(const CFile& program, std::vector<SDependency>& found, std::vector<SDependency>& missing) const
{
    for (const SDependency& dependency : program.GetDependencies())
    {
        const int partition = static_cast<int>(dependency.m_partition);
        // Compared as unsigned, so that a value too large for int is refused here instead of
        // becoming a negative index.
        if (dependency.m_partition >= static_cast<uint32_t>(m_command.GetPartitionCount()))
            return BadPartition;
        const CDependencyRef ref(dependency, m_command.GetPartitionConst(partition).GetName());
        if (!ref.HasSound())
            continue;
        (ref.Find(m_command) ? found : missing).push_back(dependency);
    }
    return Ok;
}

// Checks the programs in every partition that keeps dependency lists, since a program need not be
// in the partition of its sound.
int CDepWalker::FindUsers(const Ostrel::FileManager::SFileLocation& location,
                          Ostrel::FileManager::CFileLocations& users) const
{
    if (location.m_partition < 0 || location.m_partition >= m_command.GetPartitionCount())
        return NotFound;
    const SPartitionCache& target = m_command.GetPartitionConst(location.m_partition);
    CFile* file = nullptr;
    if (target.FindFile(location, file) != SPartitionCache::Found || file == nullptr)
        return NotFound;
    // One name serves for all the references below: RefersTo rejects a dependency on another
    // partition before the name is used.
    const wxString targetPartitionName = target.GetName();
    for (int p = 0; p < m_command.GetPartitionCount(); ++p)
    {
        const SPartitionCache& cache = m_command.GetPartitionConst(p);
        // Skipped before the state check, so files in partitions without dependency lists cannot
        // cause NotRead.
        if (!cache.GetRecord().m_info.m_dependencyLists)
            continue;
        for (auto it = cache.FilesBegin(); it != cache.FilesEnd(); ++it)
        {
            const CFile& program = *it->second;
            // An unread list could hide a user of the sound, so the search stops rather than pass
            // off a partial answer as complete. `users` may already hold entries by then.
            if (program.GetDependencyState() != CFile::DependenciesRead)
                return NotRead;
            for (const SDependency& dependency : program.GetDependencies())
            {
                if (!CDependencyRef(dependency, targetPartitionName).RefersTo(*file))
                    continue;
                users.push_back({p, program.GetBank(), program.GetLocation()});
                // One match is enough; going on would list a program twice when it uses the sound
                // twice.
                break;
            }
        }
    }
    return Ok;
}

bool PartitionHasFileDates(const Ostrel::FileManager::ICommandEx& command, int partition)
{
    // The index is checked before it reaches the cache; the rule itself depends on the partition's
    // name.
    if (partition < 0 || partition >= command.GetPartitionCount())
        return false;
    return Ostrel::FileManager::detail::PartitionHasFileDates(command.GetPartitionConst(partition).GetName());
}

uint32_t RoundUpToBlocks(uint32_t blockSize, uint32_t overhead, uint32_t size)
{
    // Without a block size there is nothing to round to, and the division below would be by zero.
    if (blockSize == 0)
        return size + overhead;
    // The sum is formed as a double, so it cannot wrap at 32 bits. With blocks of 512 and an
    // overhead of 24, size 1000 gives 1024 / 512 = 2 blocks, or 1024 bytes; size 1001 needs 3
    // blocks, or 1536.
    const double blocks = std::ceil((static_cast<double>(size) + overhead) / blockSize);
    return static_cast<uint32_t>(blocks * blockSize);
}
} // namespace Ostrel::LibrarianCtrl
