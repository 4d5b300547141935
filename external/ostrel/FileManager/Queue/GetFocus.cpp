/*
 * Requests the focus of the job's partition and, on completion, marks the cached file list as
 * outdated.
 */
#include "FileManager/Queue/GetFocus.h"

#include "FileManager/CFileManager.h"
#include "FileManager/SPartitionCache.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CGetFocus::Start(IJobHost& host)
{
    Send(host, CFileManager::StateGetFocus, "GetFocus",
         [this](detail::IFileTransferClient& client) { return client.GetFocus(GetPartition()); });
}

void CGetFocus::Complete(IJobHost&, SPartitionCache& cache)
{
    // CPartState checks for an outdated list when it starts.
    cache.MarkFileListOutdated();
}
} // namespace Ostrel::FileManager::Queue
