#pragma once

#include "FileManager/Queue/Entry.h"

namespace Ostrel::FileManager::Queue
{
// Asks which file the instrument's display selects; the file list is read again after.
class CGetFocus : public CEntry
{
  public:
    explicit CGetFocus(const SFileLocation& location) : CEntry(KindGetFocus, location) {}
    void Start(IJobHost& host) override;
    void Complete(IJobHost& host, SPartitionCache& cache) override;
};
} // namespace Ostrel::FileManager::Queue
