/*
 * Builds the partition layout of a product from three templates: raw views, sound partitions and
 * slot-counted partitions. Each template fills the block sizes, flags and capacity, and a function
 * per model lists its partitions in order. ProfileForProduct picks the model by product id and
 * returns a fresh copy, so a caller may change it freely. The position in the list matters,
 * because requests name a partition by its index.
 */
#include "engine/flash/Profiles.h"

namespace VirtualInstrument
{
namespace
{
std::vector<SBankProfile> Banks(const std::vector<std::string>& names, uint32_t slots)
{
    std::vector<SBankProfile> banks;
    for (const auto& name : names)
        banks.push_back({name, slots});
    return banks;
}

std::vector<SBankProfile> NumberedBanks(int count, uint32_t slots)
{
    std::vector<SBankProfile> banks;
    // Counting starts at 1, so a count of 4 gives "Bank 1" to "Bank 4"; a count of 0 gives no
    // banks.
    for (int i = 1; i <= count; ++i)
        banks.push_back({"Bank " + std::to_string(i), slots});
    return banks;
}

// Raw view of the file system: flash numbering, byte-counted, deleted space, every operation.
SPartitionProfile Native(const std::string& name, uint32_t megabytes)
{
    SPartitionProfile p;
    p.name = name;
    p.fileOverhead = 64;
    p.maxNameLength = 63;
    // The values are positional, in EPartitionFlag order: here the sixth, swap, is off and the
    // eleventh, deleted space, is on.
    p.flags = {true, true, true, true, true, false, true, true, true, false, true, false, false};
    p.banks = Banks({"FFS"}, 1024);
    p.totalBlocks = megabytes * 256;
    p.reservedBlocks = 16;
    return p;
}

// Sound partitions on flash: byte-counted, deleted files keep their blocks until a block erase.
SPartitionProfile Sounds(const std::string& name, uint32_t megabytes, std::vector<SBankProfile> banks)
{
    SPartitionProfile p;
    p.name = name;
    // With 64 bytes added, a file of exactly 4096 bytes needs 4160 and so takes two blocks.
    p.fileOverhead = 64;
    p.maxNameLength = 31;
    p.flags = {false, true, true, true, true, true, true, false, true, false, true, false, false};
    p.banks = std::move(banks);
    // A megabyte is 256 blocks of the default 4096 bytes, so 64 megabytes give 16384 blocks.
    p.totalBlocks = megabytes * 256;
    p.reservedBlocks = 32;
    return p;
}

// Programs and settings in EEPROM: counted in slots, one small block per file.
SPartitionProfile Slots(const std::string& name, std::vector<SBankProfile> banks, bool hasDependencies)
{
    SPartitionProfile p;
    p.name = name;
    p.blockSize = 512;
    p.fileOverhead = 0;
    p.transferUnit = 4;
    p.maxNameLength = 15;
    p.flags = {false, true, true, true, true, true, true, true, false, true, false, hasDependencies, false};
    p.banks = std::move(banks);
    // Capacity follows from the banks: 8 banks of 8 slots make 64 slots and 1024 blocks. The sum
    // reads p.banks because the parameter was moved from.
    uint32_t slots = 0;
    for (const auto& bank : p.banks)
        slots += bank.slotCount;
    p.totalBlocks = slots * 16;
    return p;
}

// The id is passed through, so an unknown product keeps its own number on this layout.
SModelProfile Lumeo3(uint16_t productId)
{
    return {productId,
            {Native("Native (Piano)", 64), Native("Native (Samp Lib)", 256),
             Sounds("Piano", 64, Banks({"A", "B", "C", "D", "E", "F"}, 16)),
             Sounds("Samp Lib", 256, NumberedBanks(4, 128)), Slots("Program", NumberedBanks(8, 8), true),
             Slots("Live", NumberedBanks(1, 4), false), Slots("System", NumberedBanks(1, 1), false),
             Slots("Organ Presets", NumberedBanks(4, 8), false)}};
}

SModelProfile Brisca()
{
    SPartitionProfile program = Slots("Program", NumberedBanks(8, 16), false);
    // The Brisca's program partition keeps deleted space although it counts slots; old versions of
    // the protocol do not say so.
    program.flags[FlagDeletedSpace] = true;
    return {5,
            {Sounds("Samp Lib", 128, NumberedBanks(2, 128)), program, Sounds("SBrisca", 32, NumberedBanks(1, 64)),
             Slots("RAMFS", NumberedBanks(1, 8), false), Slots("System", NumberedBanks(1, 1), false)}};
}

SModelProfile Movar2()
{
    return {33,
            {Native("Piano (Native)", 64), Sounds("Piano", 64, Banks({"A", "B", "C", "D", "E", "F"}, 16)),
             Native("Pedal (Native)", 8), Sounds("Piano Pedal", 8, NumberedBanks(1, 16)),
             Native("Samp Lib (Native)", 256), Sounds("Samp Lib", 256, NumberedBanks(4, 128)),
             Slots("Program", NumberedBanks(20, 5), true), Slots("Synth", NumberedBanks(4, 16), true),
             Slots("Live", NumberedBanks(1, 4), false), Slots("Settings", NumberedBanks(1, 1), false)}};
}

SModelProfile Lumeo5()
{
    return {39,
            {Native("Piano (Native)", 64), Sounds("Piano", 64, Banks({"A", "B", "C", "D", "E", "F"}, 16)),
             Native("Samp Lib (Native)", 256), Sounds("Samp Lib", 256, NumberedBanks(2, 160)),
             Slots("Program", NumberedBanks(10, 8), true), Slots("Set List", NumberedBanks(4, 16), false),
             Slots("Live", NumberedBanks(1, 4), false), Slots("Settings", NumberedBanks(1, 1), false)}};
}
} // namespace

SModelProfile ProfileForProduct(uint16_t productId)
{
    switch (productId)
    {
    case 5:
        return Brisca();
    case 33:
        return Movar2();
    case 39:
        return Lumeo5();
    case 7:
    case 11:
        return Lumeo3(productId);
    default:
        return Lumeo3(productId);
    }
}

std::vector<uint16_t> ProfiledProducts()
{
    // Keep this list in step with the cases of ProfileForProduct. An id added here alone would
    // silently get the generic layout.
    return {5, 7, 11, 33, 39};
}
} // namespace VirtualInstrument
