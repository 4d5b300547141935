#pragma once

#include "Product/SPartition.h"

#include <memory>

// Partition descriptions that several models build alike.
namespace Ostrel::Product::detail
{
// "Piano" accepting piano files of firmware generation 5 ("vpno", "5.x", 500 to 599).
std::unique_ptr<SPartition> MakeGeneration5Piano();
// The pedal partition with its piano-sound check first.
std::unique_ptr<SPartition> MakePedalWithOldSoundCheck();
// The check that advises converting programs older than the given version.
std::unique_ptr<CCheck> MakeProgramVersionCheck(uint32_t minVersion);
} // namespace Ostrel::Product::detail
