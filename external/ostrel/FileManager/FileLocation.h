#pragma once

#include <vector>

namespace Ostrel::FileManager
{
// A place on the instrument. -1 in a field means the field is not given; a download destination
// with bank -2 counts as undefined.
struct SFileLocation
{
    static constexpr int NotGiven = -1;
    static constexpr int UndefinedBank = -2;

    int m_partition = NotGiven;
    int m_bank = NotGiven;
    int m_location = NotGiven;

    bool operator==(const SFileLocation& other) const = default;
};

using CFileLocations = std::vector<SFileLocation>;

// Partition arguments with a meaning beyond one index.
// Reports with this partition reach every registered listener.
inline constexpr int PartitionAllListeners = -2;
// Re-reads the state and file list of every registered partition.
inline constexpr int PartitionAllRegistered = 33;
// The file manager keeps one cache per partition index 0 to 31.
inline constexpr int MaxPartitionCount = 32;
} // namespace Ostrel::FileManager
