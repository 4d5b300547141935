#pragma once

#include "FileManager/Queue/BlockJob.h"

namespace Ostrel::FileManager::Queue
{
// Frees the given number of deleted blocks of the partition ("Clean").
class CErase : public CBlockBase
{
  public:
    CErase(const SFileLocation& location, uint32_t blocks) : CBlockBase(KindErase, location, blocks) {}
    void Start(IJobHost& host) override;
    void Simulate(SPartitionCache& cache) const override;
};
} // namespace Ostrel::FileManager::Queue
