#pragma once

#include "FileManager/Queue/TwoLocations.h"

namespace Ostrel::FileManager::Queue
{
// Copies a file to another location of its partition; the copy's information is read before the state.
class CCopy : public CTwoLocations
{
  public:
    CCopy(const SFileLocation& source, const SFileLocation& destination) : CTwoLocations(KindCopy, source, destination)
    {
    }
    void Start(IJobHost& host) override;
    void Complete(IJobHost& host, SPartitionCache& cache) override;
};
} // namespace Ostrel::FileManager::Queue
