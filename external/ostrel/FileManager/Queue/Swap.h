#pragma once

#include "FileManager/Queue/TwoLocations.h"

namespace Ostrel::FileManager::Queue
{
// Exchanges two files of one partition.
class CSwap : public CTwoLocations
{
  public:
    CSwap(const SFileLocation& first, const SFileLocation& second) : CTwoLocations(KindSwap, first, second) {}
    void Start(IJobHost& host) override;
    void Simulate(SPartitionCache& cache) const override;
};
} // namespace Ostrel::FileManager::Queue
