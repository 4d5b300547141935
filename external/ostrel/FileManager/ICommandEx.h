#pragma once

#include "FileManager/ICommand.h"

namespace Ostrel::FileManager
{
struct SPartitionCache;

// The file commands plus the queries and the queued-edit mode. GUI thread only.
class ICommandEx : public ICommand
{
  public:
    // The file manager is connected (false without one, or while it resets).
    virtual bool IsReady() const = 0;
    virtual int GetPartitionCount() const = 0;
    // Partition name, path separator, bank name with "/" replaced by "_";
    // "GetSubFolderNameError" for an invalid partition or bank.
    virtual wxString GetSubFolderName(int partition, int bank) const = 0;
    virtual wxString GetDataFolder() const = 0;
    // Only an existing folder is accepted.
    virtual void SetDataFolder(const wxString& folder) = 0;
    // The cache of a partition, 0 to 31; only while an instrument is connected.
    virtual SPartitionCache& GetPartition(int partition) = 0;
    virtual const SPartitionCache& GetPartitionConst(int partition) const = 0;
    // As GetPartitionStateAndFileList (PartitionAllRegistered).
    virtual int GetPartitionStatesAndFileLists() = 0;
    // 2, 3, 4 and 18 always; 8 and 9 with file-transfer protocol version above 4; others false.
    virtual bool IsCommandSupported(int command) const = 0;
    // Queued-edit mode: commands are collected, shown in the caches at once, and started together.
    virtual bool IsQueueOpen() const = 0;
    [[nodiscard]] virtual bool BeginQueue() = 0;
    virtual bool CommitQueue() = 0;
    // Drops the collected jobs and restores the caches, or asks the running list to stop.
    [[nodiscard]] virtual bool CancelQueue() = 0;
};
} // namespace Ostrel::FileManager
