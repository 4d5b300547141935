#pragma once

#include "FileManager/Queue/BlockJob.h"

namespace Ostrel::FileManager::Queue
{
// Deletes one file; its blocks become deleted ones, which only an erase frees.
class CDelete : public CBlockBase
{
  public:
    CDelete(const SFileLocation& location, uint32_t blocks) : CBlockBase(KindDelete, location, blocks) {}
    void Start(IJobHost& host) override;
    void Simulate(SPartitionCache& cache) const override;
    // A download that replaces the deleted file is now owed.
    void Complete(IJobHost& host, SPartitionCache& cache) override;
};
} // namespace Ostrel::FileManager::Queue
