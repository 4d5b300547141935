/*
 * Builds partition descriptions and checks afresh on each call and hands their ownership to the
 * caller.
 */
#include "Product/detail/ModelPartitions.h"

namespace Ostrel::Product::detail
{
std::unique_ptr<SPartition> MakeGeneration5Piano()
{
    return std::make_unique<SPartitionPiano>(CFileType("vpno", "5.x", 500, 599));
}

std::unique_ptr<SPartition> MakePedalWithOldSoundCheck()
{
    auto pedal = std::make_unique<SPartitionPedal>("vpdl");
    // The base constructors have already appended their checks, so only inserting at 0 puts this
    // one ahead of them.
    pedal->m_checks.InsertAt(0, std::make_unique<CCheckOldPedalSounds>());
    return pedal;
}

std::unique_ptr<CCheck> MakeProgramVersionCheck(uint32_t minVersion)
{
    return std::make_unique<CCheckFileVersion>(minVersion,
                                               wxString::Format(MessageConvertProgramsTip, int(minVersion)));
}
} // namespace Ostrel::Product::detail
