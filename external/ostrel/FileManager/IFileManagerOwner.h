#pragma once

#include "FileManager/FileLocation.h"

namespace Ostrel::FileManager
{
// Implemented by the file manager's owner, so that it can queue the follow-up requests of the end of
// the partition list and of the instrument's change notifications. GUI thread only.
class IFileManagerOwner
{
  public:
    virtual ~IFileManagerOwner() = default;

    // The partition list has been read (successfully or not).
    virtual void OnPartitionListCompleted() = 0;
    // The instrument reported a changed file.
    virtual void InvalidateFile(const SFileLocation& location) = 0;
    // The instrument reported a changed partition or bank.
    virtual void InvalidatePartition(int partition) = 0;
};
} // namespace Ostrel::FileManager
