#pragma once

#include "FileManager/Queue/TwoLocations.h"

namespace Ostrel::FileManager::Queue
{
// Moves a file to another location of its partition.
class CMove : public CTwoLocations
{
  public:
    CMove(const SFileLocation& source, const SFileLocation& destination) : CTwoLocations(KindMove, source, destination)
    {
    }
    void Start(IJobHost& host) override;
    void Simulate(SPartitionCache& cache) const override;
};
} // namespace Ostrel::FileManager::Queue
