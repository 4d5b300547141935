#pragma once

#include "engine/flash/Profiles.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The instrument's flash partitions kept in a folder, so that what was written survives a restart
// and can be compared byte for byte. Layout (all names generated here, none taken from the
// instrument's own file names): "<folder>/p<partition>/index" lists the files and the partition's
// deleted blocks; "<folder>/p<partition>/b<bank>_l<location>.dat" holds one file's bytes. The index
// is rewritten through a temporary file and a rename, so an interrupted write keeps the old one.
//
// Space is counted in blocks: a file takes ceil((size + per-file overhead) / block size). Deleting
// a file of a deleted-space partition turns its blocks into deleted blocks that only a block erase
// frees. Not thread-safe: the engine's lock guards it.

namespace VirtualInstrument
{
// One dependency entry as a program file carries it.
struct SStoredDependency
{
    uint8_t present = 0;
    uint32_t kind = 0;
    uint32_t partition = 0;
    uint32_t id = 0;
    std::string name;
    uint32_t extra[3] = {};
};

struct SStoredFile
{
    std::string name; // Windows-1252 bytes as the host sent them
    uint32_t size = 0;
    uint32_t type = 0;
    uint32_t time = 0xFFFFFFFF; // seconds since 1970
    int32_t version = 0;
    int32_t category = 0;
    int32_t attribute = 0;
    int32_t status = 0; // 2: broken (an incomplete download)
    std::vector<SStoredDependency> dependencies;
};

struct SUsage
{
    uint32_t fileCount = 0;
    uint32_t freeBlocks = 0;
    uint32_t usedBlocks = 0;
    uint32_t deletedBlocks = 0;
    uint32_t reservedBlocks = 0;
};

class CFlashStore
{
  public:
    using Key = std::pair<int32_t, int32_t>; // bank, location

    // Loads what the folder already holds (created when missing). Throws std::runtime_error when
    // the folder cannot be made.
    CFlashStore(std::filesystem::path folder, SModelProfile profile);

    const SModelProfile& GetProfile() const { return m_profile; }
    size_t GetPartitionCount() const { return m_partitions.size(); }
    const SPartitionProfile& GetPartition(size_t partition) const { return m_profile.partitions[partition]; }
    bool IsPartition(int32_t partition) const;
    // Whether the location is a slot of the bank (flash partitions number them from 1).
    bool IsSlot(int32_t partition, int32_t bank, int32_t location) const;

    const std::map<Key, SStoredFile>& GetFiles(int32_t partition) const;
    const SStoredFile* Find(int32_t partition, int32_t bank, int32_t location) const;
    SStoredFile* Find(int32_t partition, int32_t bank, int32_t location);
    // The first free slot of the bank, or -1.
    int32_t FirstFreeSlot(int32_t partition, int32_t bank) const;

    uint32_t BlocksFor(int32_t partition, uint64_t size) const;
    SUsage GetUsage(int32_t partition) const;

    // Where a file's bytes are kept.
    std::filesystem::path GetDataPath(int32_t partition, int32_t bank, int32_t location) const;
    // A file's bytes (empty when absent).
    std::vector<uint8_t> ReadData(int32_t partition, int32_t bank, int32_t location) const;
    // Places a file whose bytes are already at dataPath (moved into place) or given as bytes.
    void Commit(int32_t partition, int32_t bank, int32_t location, SStoredFile file,
                const std::filesystem::path& dataPath);
    void Put(int32_t partition, int32_t bank, int32_t location, SStoredFile file, const std::vector<uint8_t>& bytes);
    // Removes a file; on a deleted-space partition its blocks become deleted blocks.
    [[nodiscard]] bool Remove(int32_t partition, int32_t bank, int32_t location);
    // Moves a file to a free slot (also across banks).
    [[nodiscard]] bool Relocate(int32_t partition, const Key& from, const Key& to);
    bool SwapFiles(int32_t partition, const Key& a, const Key& b);
    [[nodiscard]] bool CopyFile(int32_t partition, const Key& from, const Key& to);
    // Saves a file's changed information.
    void Touch(int32_t partition);

    // Frees up to blocks deleted blocks (a block erase).
    void ReclaimDeleted(int32_t partition, uint32_t blocks);
    // Removes every file and every deleted block (a format).
    void Format(int32_t partition);

    // A temporary data file for a download in progress (inside the folder).
    std::filesystem::path GetPartialPath(int32_t partition) const;

  private:
    struct SPartitionState
    {
        std::map<Key, SStoredFile> files;
        uint32_t deletedBlocks = 0;
    };

    std::filesystem::path Folder(int32_t partition) const;
    void DropUnfinishedWrites(int32_t partition) const;
    void Load(int32_t partition);
    void Save(int32_t partition) const;

    std::filesystem::path m_folder;
    SModelProfile m_profile;
    std::vector<SPartitionState> m_partitions;
};
} // namespace VirtualInstrument
