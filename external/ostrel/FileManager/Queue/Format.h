#pragma once

#include "FileManager/Queue/BlockJob.h"

namespace Ostrel::FileManager::Queue
{
// Erases the whole partition (its blocks are all the partition's); the file list is read again after.
class CFormat : public CBlockBase
{
  public:
    CFormat(const SFileLocation& location, uint32_t blocks) : CBlockBase(KindFormat, location, blocks) {}
    void Start(IJobHost& host) override;
    void Complete(IJobHost& host, SPartitionCache& cache) override;
};
} // namespace Ostrel::FileManager::Queue
