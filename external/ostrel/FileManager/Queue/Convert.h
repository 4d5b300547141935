#pragma once

#include "FileManager/Queue/Entry.h"

namespace Ostrel::FileManager::Queue
{
// Converts one file to the instrument's current format; its information is read back after.
class CConvert : public CEntry
{
  public:
    explicit CConvert(const SFileLocation& location) : CEntry(KindConvert, location) {}
    void Start(IJobHost& host) override;
    void Complete(IJobHost& host, SPartitionCache& cache) override;
};
} // namespace Ostrel::FileManager::Queue
