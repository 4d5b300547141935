#pragma once

#include "FileManager/Queue/Entry.h"

namespace Ostrel::FileManager::Queue
{
// Reads the partition's state (free and used blocks) after the jobs that changed it; a cache whose
// file list is outdated reads the file list too.
class CPartState : public CEntry
{
  public:
    explicit CPartState(const SFileLocation& location) : CEntry(KindPartState, location) {}
    void Start(IJobHost& host) override;
};
} // namespace Ostrel::FileManager::Queue
