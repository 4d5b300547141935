/*
 * Keeps an in-memory map of files for each partition and mirrors it to disk as a text index plus
 * one data file per slot. The constructor creates each partition folder, clears leftovers and
 * loads the index; afterwards lookups and space counts use the map alone, and just ReadData opens
 * data files. A change moves or removes the data file first, then updates the map, then calls
 * Save, which rewrites that partition's whole index. Entries edited through the non-const Find
 * reach the disk at the next Save of that partition, which Touch exists to trigger.
 */
#include "engine/flash/FlashStore.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace VirtualInstrument
{
namespace fs = std::filesystem;

namespace
{
// First line of every index. Load compares it exactly, so changing this text makes existing
// indexes load as empty partitions.
constexpr const char* IndexMagic = "velloria-flash 1";
constexpr const char* PartialFileName = "incoming.part";

// Names go into the index as hex because its fields are split on whitespace, and a name may hold
// spaces or line breaks. "Ab" becomes "4162".
std::string ToHex(const std::string& bytes)
{
    // An empty word would vanish between the spaces and shift the fields after it, so a dash
    // stands in; it can't clash with hex output.
    if (bytes.empty())
        return "-";
    static const char Digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: a byte of 0x80 or above in a signed char would give a negative
    // index into Digits.
    for (unsigned char c : bytes)
    {
        out.push_back(Digits[c >> 4]);
        out.push_back(Digits[c & 15]);
    }
    return out;
}

// Reverses ToHex: "41" gives 4 * 16 + 1 = 65, the letter A. A character outside 0-9 and a-f counts
// as 0, and an odd last character is dropped.
std::string FromHex(const std::string& text)
{
    std::string out;
    if (text == "-")
        return out;
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 0; };
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<char>(digit(text[i]) * 16 + digit(text[i + 1])));
    return out;
}
} // namespace

// m_partitions is sized from m_profile, not from the moved-from parameter, which relies on
// m_profile being declared before it in the class.
CFlashStore::CFlashStore(fs::path folder, SModelProfile profile)
    : m_folder(std::move(folder)), m_profile(std::move(profile)), m_partitions(m_profile.partitions.size())
{
    for (size_t p = 0; p < m_partitions.size(); ++p)
    {
        std::error_code error;
        fs::create_directories(Folder(static_cast<int32_t>(p)), error);
        if (error)
            throw std::runtime_error("flash store: cannot create " + Folder(static_cast<int32_t>(p)).string());
        DropUnfinishedWrites(static_cast<int32_t>(p));
        Load(static_cast<int32_t>(p));
    }
}

bool CFlashStore::IsPartition(int32_t partition) const
{
    return partition >= 0 && static_cast<size_t>(partition) < m_partitions.size();
}

bool CFlashStore::IsSlot(int32_t partition, int32_t bank, int32_t location) const
{
    if (!IsPartition(partition))
        return false;
    const SPartitionProfile& p = GetPartition(static_cast<size_t>(partition));
    if (bank < 0 || static_cast<size_t>(bank) >= p.banks.size())
        return false;
    // The flag shifts the whole range: with 4 slots, valid locations are 1 to 4 when it is set and
    // 0 to 3 otherwise.
    const int32_t first = p.flags[FlagFlashFileSystem] ? 1 : 0;
    return location >= first && location < first + static_cast<int32_t>(p.banks[static_cast<size_t>(bank)].slotCount);
}

// An index out of range, negatives included since they cast to huge values, throws
// std::out_of_range here, where Find answers null.
const std::map<CFlashStore::Key, SStoredFile>& CFlashStore::GetFiles(int32_t partition) const
{
    return m_partitions.at(static_cast<size_t>(partition)).files;
}

const SStoredFile* CFlashStore::Find(int32_t partition, int32_t bank, int32_t location) const
{
    if (!IsPartition(partition))
        return nullptr;
    const auto& files = m_partitions[static_cast<size_t>(partition)].files;
    const auto found = files.find({bank, location});
    return found == files.end() ? nullptr : &found->second;
}

// The const_cast is well defined because this overload runs on a non-const store. Map nodes don't
// move, so the pointer stays valid until that entry is erased, as Remove, Relocate, SwapFiles and
// Format do.
SStoredFile* CFlashStore::Find(int32_t partition, int32_t bank, int32_t location)
{
    return const_cast<SStoredFile*>(static_cast<const CFlashStore*>(this)->Find(partition, bank, location));
}

int32_t CFlashStore::FirstFreeSlot(int32_t partition, int32_t bank) const
{
    if (!IsSlot(partition, bank, GetPartition(static_cast<size_t>(partition)).flags[FlagFlashFileSystem] ? 1 : 0))
        return -1;
    const SPartitionProfile& p = GetPartition(static_cast<size_t>(partition));
    const int32_t first = p.flags[FlagFlashFileSystem] ? 1 : 0;
    // Scans upwards, so the lowest gap wins: with slots 1, 2 and 4 taken, the answer is 3.
    for (int32_t l = first; l < first + static_cast<int32_t>(p.banks[static_cast<size_t>(bank)].slotCount); ++l)
        if (!Find(partition, bank, l))
            return l;
    return -1;
}

uint32_t CFlashStore::BlocksFor(int32_t partition, uint64_t size) const
{
    const SPartitionProfile& p = GetPartition(static_cast<size_t>(partition));
    // A block size of 0 in the profile counts as 1, which avoids dividing by zero.
    const uint64_t block = p.blockSize ? p.blockSize : 1;
    // Rounds up. With overhead 24 and blocks of 512, size 1000 gives 1535 / 512 = 2 blocks, and
    // size 1001 gives 1536 / 512 = 3. The overhead makes even an empty file take space when it is
    // not 0.
    return static_cast<uint32_t>((size + p.fileOverhead + block - 1) / block);
}

SUsage CFlashStore::GetUsage(int32_t partition) const
{
    SUsage usage;
    const SPartitionProfile& p = GetPartition(static_cast<size_t>(partition));
    const SPartitionState& state = m_partitions[static_cast<size_t>(partition)];
    usage.fileCount = static_cast<uint32_t>(state.files.size());
    for (const auto& [key, file] : state.files)
        usage.usedBlocks += BlocksFor(partition, file.size);
    usage.deletedBlocks = state.deletedBlocks;
    usage.reservedBlocks = p.reservedBlocks;
    // Summed in 64 bits so that three 32-bit counts can't wrap. Of 100 blocks with 30 used, 10
    // deleted and 4 reserved, 56 are free; an overfull partition reports 0.
    const uint64_t taken = uint64_t(usage.usedBlocks) + usage.deletedBlocks + usage.reservedBlocks;
    usage.freeBlocks = taken >= p.totalBlocks ? 0 : static_cast<uint32_t>(p.totalBlocks - taken);
    return usage;
}

// A write cut off by the end of the process leaves its temporary files; the index never names
// them, so they are only waste (a large download's partial file can be as large as the flash).
void CFlashStore::DropUnfinishedWrites(int32_t partition) const
{
    // Runs before Load at construction. Calling it later would delete the partial file of a
    // download still in progress.
    std::error_code error;
    for (const char* name : {PartialFileName, "put.part", "index.new"})
        fs::remove(Folder(partition) / name, error);
}

fs::path CFlashStore::Folder(int32_t partition) const
{
    return m_folder / ("p" + std::to_string(partition));
}

fs::path CFlashStore::GetDataPath(int32_t partition, int32_t bank, int32_t location) const
{
    return Folder(partition) / ("b" + std::to_string(bank) + "_l" + std::to_string(location) + ".dat");
}

fs::path CFlashStore::GetPartialPath(int32_t partition) const
{
    return Folder(partition) / PartialFileName;
}

std::vector<uint8_t> CFlashStore::ReadData(int32_t partition, int32_t bank, int32_t location) const
{
    // A file that can't be opened yields an empty vector, so the result alone doesn't tell a
    // missing file from an empty one.
    std::ifstream in(GetDataPath(partition, bank, location), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Records file.size as the caller gives it, without measuring dataPath. An entry already in the
// slot is replaced, and unlike Remove this adds nothing to the deleted blocks.
void CFlashStore::Commit(int32_t partition, int32_t bank, int32_t location, SStoredFile file, const fs::path& dataPath)
{
    std::error_code error;
    fs::rename(dataPath, GetDataPath(partition, bank, location), error);
    m_partitions[static_cast<size_t>(partition)].files[{bank, location}] = std::move(file);
    Save(partition);
}

void CFlashStore::Put(int32_t partition, int32_t bank, int32_t location, SStoredFile file,
                      const std::vector<uint8_t>& bytes)
{
    // Not the download's partial file: a file may be put while a download runs.
    const fs::path partial = Folder(partition) / "put.part";
    {
        // The inner scope closes the stream, flushing the bytes before Commit renames the file.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Overrides whatever size the caller had set, so the entry matches the bytes written.
    file.size = static_cast<uint32_t>(bytes.size());
    Commit(partition, bank, location, std::move(file), partial);
}

bool CFlashStore::Remove(int32_t partition, int32_t bank, int32_t location)
{
    SPartitionState& state = m_partitions[static_cast<size_t>(partition)];
    const auto found = state.files.find({bank, location});
    if (found == state.files.end())
        return false;
    // Must come before the erase, which invalidates found and the size it holds.
    if (GetPartition(static_cast<size_t>(partition)).flags[FlagDeletedSpace])
        state.deletedBlocks += BlocksFor(partition, found->second.size);
    state.files.erase(found);
    std::error_code error;
    fs::remove(GetDataPath(partition, bank, location), error);
    Save(partition);
    return true;
}

bool CFlashStore::Relocate(int32_t partition, const Key& from, const Key& to)
{
    SPartitionState& state = m_partitions[static_cast<size_t>(partition)];
    const auto found = state.files.find(from);
    if (found == state.files.end() || state.files.count(to))
        return false;
    std::error_code error;
    fs::rename(GetDataPath(partition, from.first, from.second), GetDataPath(partition, to.first, to.second), error);
    // Inserting into a std::map leaves found valid, so the source entry can still be moved from
    // here.
    state.files[to] = std::move(found->second);
    state.files.erase(from);
    Save(partition);
    return true;
}

// Either slot may be empty, in which case this acts as a move; only two empty slots are refused.
bool CFlashStore::SwapFiles(int32_t partition, const Key& a, const Key& b)
{
    SPartitionState& state = m_partitions[static_cast<size_t>(partition)];
    const bool hasA = state.files.count(a) != 0;
    const bool hasB = state.files.count(b) != 0;
    if (!hasA && !hasB)
        return false;
    const fs::path pa = GetDataPath(partition, a.first, a.second);
    const fs::path pb = GetDataPath(partition, b.first, b.second);
    const fs::path swap = Folder(partition) / "swap.tmp";
    std::error_code error;
    // Three renames through a spare name, since renaming straight onto the other file would
    // overwrite it. For an empty slot the matching rename fails and is ignored: if only b is
    // filled, the second step alone takes effect.
    fs::rename(pa, swap, error);
    fs::rename(pb, pa, error);
    fs::rename(swap, pb, error);
    // Both entries are taken out before either is written back, so an empty side ends up with no
    // entry rather than a blank one.
    SStoredFile fileA = hasA ? state.files[a] : SStoredFile{};
    SStoredFile fileB = hasB ? state.files[b] : SStoredFile{};
    state.files.erase(a);
    state.files.erase(b);
    if (hasA)
        state.files[b] = std::move(fileA);
    if (hasB)
        state.files[a] = std::move(fileB);
    Save(partition);
    return true;
}

bool CFlashStore::CopyFile(int32_t partition, const Key& from, const Key& to)
{
    SPartitionState& state = m_partitions[static_cast<size_t>(partition)];
    const auto found = state.files.find(from);
    if (found == state.files.end() || state.files.count(to))
        return false;
    std::error_code error;
    fs::copy_file(GetDataPath(partition, from.first, from.second), GetDataPath(partition, to.first, to.second),
                  fs::copy_options::overwrite_existing, error);
    state.files[to] = found->second;
    Save(partition);
    return true;
}

void CFlashStore::Touch(int32_t partition)
{
    Save(partition);
}

void CFlashStore::ReclaimDeleted(int32_t partition, uint32_t blocks)
{
    SPartitionState& state = m_partitions[static_cast<size_t>(partition)];
    // Clamped because the counter is unsigned: reclaiming 8 of 5 deleted blocks leaves 0 instead
    // of wrapping.
    state.deletedBlocks -= std::min(blocks, state.deletedBlocks);
    Save(partition);
}

void CFlashStore::Format(int32_t partition)
{
    SPartitionState& state = m_partitions[static_cast<size_t>(partition)];
    std::error_code error;
    // Data paths come from the map's keys, so the files have to be removed before the map is
    // cleared.
    for (const auto& [key, file] : state.files)
        fs::remove(GetDataPath(partition, key.first, key.second), error);
    state.files.clear();
    state.deletedBlocks = 0;
    Save(partition);
}

void CFlashStore::Save(int32_t partition) const
{
    const SPartitionState& state = m_partitions[static_cast<size_t>(partition)];
    std::ostringstream out;
    out << IndexMagic << "\n"
        << "deleted " << state.deletedBlocks << "\n";
    for (const auto& [key, f] : state.files)
    {
        // Field order must match the reads in Load. Each file line is followed by its own dep
        // lines, which carry no key and belong to the file above them.
        out << "file " << key.first << " " << key.second << " " << f.size << " " << f.type << " " << f.time << " "
            << f.version << " " << f.category << " " << f.attribute << " " << f.status << " " << ToHex(f.name) << " "
            << f.dependencies.size() << "\n";
        // present is widened to unsigned because a uint8_t would be streamed as a character, not a
        // number.
        for (const auto& d : f.dependencies)
            out << "dep " << unsigned(d.present) << " " << d.kind << " " << d.partition << " " << d.id << " "
                << d.extra[0] << " " << d.extra[1] << " " << d.extra[2] << " " << ToHex(d.name) << "\n";
    }
    const fs::path index = Folder(partition) / "index";
    const fs::path temporary = Folder(partition) / "index.new";
    {
        // The scope closes the temporary file before the rename, so the text is flushed before it
        // takes the index's name.
        std::ofstream file(temporary, std::ios::trunc);
        file << out.str();
    }
    std::error_code error;
    fs::rename(temporary, index, error);
}

void CFlashStore::Load(int32_t partition)
{
    SPartitionState& state = m_partitions[static_cast<size_t>(partition)];
    std::ifstream in(Folder(partition) / "index");
    std::string line;
    // A missing index, as in a new folder, or a different first line leaves the partition empty.
    if (!std::getline(in, line) || line != IndexMagic)
        return;
    // The file that following dep lines attach to. Later insertions into the map don't invalidate
    // it.
    SStoredFile* last = nullptr;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string kind, name;
        words >> kind;
        if (kind == "deleted")
            words >> state.deletedBlocks;
        else if (kind == "file")
        {
            int32_t bank = 0, location = 0;
            size_t dependencies = 0;
            SStoredFile f;
            words >> bank >> location >> f.size >> f.type >> f.time >> f.version >> f.category >> f.attribute >>
                f.status >> name >> dependencies;
            // Drops lines that don't parse and files whose slot this profile lacks. Clearing last
            // makes their dep lines be skipped too, instead of joining the previous file.
            if (!words || !IsSlot(partition, bank, location))
            {
                last = nullptr;
                continue;
            }
            f.name = FromHex(name);
            last = &(state.files[{bank, location}] = std::move(f));
        }
        else if (kind == "dep" && last)
        {
            SStoredDependency d;
            unsigned present = 0;
            words >> present >> d.kind >> d.partition >> d.id >> d.extra[0] >> d.extra[1] >> d.extra[2] >> name;
            d.present = static_cast<uint8_t>(present);
            d.name = FromHex(name);
            // Dependencies are gathered line by line; the count on the file line has to parse but
            // does not limit them.
            last->dependencies.push_back(std::move(d));
        }
    }
}
} // namespace VirtualInstrument
