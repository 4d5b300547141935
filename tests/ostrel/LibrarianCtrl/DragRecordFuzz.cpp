// Drag data as any client of the display may offer it in the "IDListFormat": whatever the bytes,
// decoding, the check against the partition and the drop's decision never crash, and what is
// accepted is exactly what the bytes say. The first 4 bytes choose the drop (slot, copy or move,
// one bank or all, four-location programs); the rest is the record.
#include "LibrarianCtrl/LibrarianRules.h"
#include "LibrarianCtrl/ListModel.h"

#include "common/FuzzSeeds.h"

#include <cstdio>
#include <cstring>
#include <set>

using namespace Ostrel::LibrarianCtrl;

namespace
{
constexpr int32_t Partition = 2;
// Banks of the partition: an empty bank, a small one, one of a four-location layout, a large one.
const std::vector<uint32_t> SlotCounts = {0, 4, 16, 300};

// Every slot holds a file but the last of each bank; slots 4 to 7 of bank 2 are a four-location
// program's head (4) and its continuations.
bool HasFile(int32_t bank, int32_t location)
{
    if (bank < 0 || static_cast<size_t>(bank) >= SlotCounts.size() || location < 0)
        return false;
    return static_cast<uint32_t>(location) + 1 < SlotCounts[static_cast<size_t>(bank)];
}

void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    __builtin_trap();
}

void CheckRecord(const uint8_t* data, size_t size, const SDragRecord& record)
{
    // An accepted record is exactly its bytes: the count matches the length, and encoding it again
    // gives the bytes back (a tail shorter than an entry is not part of it).
    if (size < 8 || 8 + 8 * record.m_entries.size() > size || size - 8 - 8 * record.m_entries.size() >= 8)
        Fail("a count that does not match the length was accepted");
    const std::vector<uint8_t> again = EncodeDragRecord(record);
    if (again.size() > size || std::memcmp(again.data(), data, again.size()) != 0)
        Fail("the decoded record does not encode to its bytes");
}

void Drop(const SDragRecord& record, const uint8_t* choice)
{
    const bool flashFileSystem = choice[0] & 1;
    if (!IsDragRecordValid(record, Partition, SlotCounts, flashFileSystem, HasFile))
        return;
    for (const auto& [bank, location] : record.m_entries)
        if (!HasFile(bank, location))
            Fail("an entry without a file was accepted");
    // -1 (no bank, a drop beside the list) to the last bank.
    const int32_t bank = static_cast<int32_t>(choice[1] % (SlotCounts.size() + 1)) - 1;
    const int32_t location = static_cast<int8_t>(choice[2]);
    std::vector<std::pair<int32_t, int32_t>> destinations;
    if (!ComputeDestinations(SlotCounts, bank, location, record.m_entries.size(), choice[0] & 2, destinations))
        return;
    if (destinations.size() != record.m_entries.size())
        Fail("a destination per entry");
    SSlotQuery query;
    query.m_hasFile = HasFile;
    query.m_isHead = [](int32_t b, int32_t l) { return b == 2 && l == 4; };
    query.m_isContinuation = [](int32_t b, int32_t l) { return b == 2 && l > 4 && l < 8; };
    query.m_slotCount = [](int32_t b)
    { return b >= 0 && static_cast<size_t>(b) < SlotCounts.size() ? ListedSlotCount(SlotCounts[size_t(b)]) : 0u; };
    SPartitionFlags flags;
    flags.m_copy = choice[3] & 1;
    flags.m_move = choice[3] & 2;
    flags.m_swap = choice[3] & 4;
    flags.m_flashFileSystem = flashFileSystem;
    const SItemDrop drop =
        DecideItemDrop(Partition, record.m_entries, destinations, choice[0] & 4, flags, choice[0] & 8, query);
    if (drop.m_kind == SItemDrop::Refused && drop.m_message.empty())
        Fail("a refusal without a reason");
    if (drop.m_sources.size() != drop.m_destinations.size())
        Fail("sources and destinations differ in number");
}
} // namespace

std::vector<FuzzInput> VelloriaFuzzSeeds()
{
    CFuzzInputWriter move;
    move.U8(0).U8(2).U8(1).U8(7).U32BE(Partition).U32BE(2).U32BE(1).U32BE(0).U32BE(1).U32BE(2);
    CFuzzInputWriter acrossBanks;
    acrossBanks.U8(2).U8(4).U8(120).U8(7).U32BE(Partition).U32BE(3);
    acrossBanks.U32BE(3).U32BE(5).U32BE(2).U32BE(4).U32BE(1).U32BE(1);
    CFuzzInputWriter foreign;
    foreign.U8(5).U8(3).U8(0).U8(1).U32BE(9).U32BE(1).U32BE(0).U32BE(0);
    CFuzzInputWriter hostile;
    hostile.U8(15).U8(255).U8(128).U8(255).U32BE(Partition).U32BE(0xFFFFFFFFu).U32BE(0x80000000u).U32BE(0xFFFFFFFFu);
    return {move.Get(), acrossBanks.Get(), foreign.Get(), hostile.Get()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 0x10000)
        return 0;
    const uint8_t* choice = data;
    data += 4;
    size -= 4;
    SDragRecord record;
    if (!DecodeDragRecord(data, size, record))
    {
        if (!record.m_entries.empty())
            Fail("a refused record left entries behind");
        return 0;
    }
    CheckRecord(data, size, record);
    Drop(record, choice);
    return 0;
}
