#pragma once

#include "FileManager/Queue/Entry.h"

namespace Ostrel::FileManager::Queue
{
// Closes the partition its begin job opened; only the last of nested opens is sent.
class CEnd : public CEntry
{
  public:
    explicit CEnd(const SFileLocation& location) : CEntry(KindEnd, location) {}
    void Start(IJobHost& host) override;
};
} // namespace Ostrel::FileManager::Queue
