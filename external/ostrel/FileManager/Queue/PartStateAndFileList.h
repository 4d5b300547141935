#pragma once

#include "FileManager/Queue/Entry.h"

namespace Ostrel::FileManager::Queue
{
// Reads the partition's state and its whole file list into the cache.
class CPartStateAndFileList : public CEntry
{
  public:
    explicit CPartStateAndFileList(const SFileLocation& location) : CEntry(KindPartStateAndFileList, location) {}
    void Start(IJobHost& host) override { StartFor(host, GetPartition()); }
    static void StartFor(IJobHost& host, int partition);
};
} // namespace Ostrel::FileManager::Queue
