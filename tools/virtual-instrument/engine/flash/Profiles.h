#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What the firmware of each model reports about its flash partitions. The instrument, not the
// program, owns these numbers: the partition list hands them to the program.

namespace VirtualInstrument
{
// Partition-list flags, in wire order (flag n at index n - 1).
enum EPartitionFlag : size_t
{
    FlagFlashFileSystem = 0, // locations of a bank are numbered from 1
    FlagDownload = 1,
    FlagDelete = 2,
    FlagCopy = 3,
    FlagMove = 4,
    FlagSwap = 5,
    FlagRename = 6,
    FlagDuplicateNames = 7,
    FlagKeepsDates = 8,
    FlagSlotCounted = 9,
    FlagDeletedSpace = 10,    // sent from version 5 on
    FlagDependencyLists = 11, // sent from version 5 on
    FlagReserved13 = 12,      // sent from version 10 on
    PartitionFlagCount = 13,
};

struct SBankProfile
{
    std::string name;
    uint32_t slotCount = 0;
};

struct SPartitionProfile
{
    std::string name;
    uint32_t blockSize = 4096;   // bytes per block
    uint32_t fileOverhead = 0;   // bytes added to a file before it is rounded up to blocks
    uint32_t transferUnit = 512; // data chunks are whole multiples of it
    uint32_t maxNameLength = 31;
    std::array<bool, PartitionFlagCount> flags{};
    std::vector<SBankProfile> banks;
    uint32_t totalBlocks = 0;    // capacity, reserved blocks included
    uint32_t reservedBlocks = 0; // never free for files
};

struct SModelProfile
{
    uint16_t productId = 0;
    std::vector<SPartitionProfile> partitions;
};

// The model's profile, or the generic profile (the layout of product 7) for an unknown product.
SModelProfile ProfileForProduct(uint16_t productId);
// Products with a profile of their own.
std::vector<uint16_t> ProfiledProducts();
} // namespace VirtualInstrument
