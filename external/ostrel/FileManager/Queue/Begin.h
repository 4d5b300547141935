#pragma once

#include "FileManager/Queue/Entry.h"

namespace Ostrel::FileManager::Queue
{
// Opens the partition on the instrument for the jobs after it, up to its end job; a partition the
// instrument holds open already is not asked again.
class CBegin : public CEntry
{
  public:
    explicit CBegin(const SFileLocation& location) : CEntry(KindBegin, location) {}
    void Start(IJobHost& host) override;
};
} // namespace Ostrel::FileManager::Queue
