/*
 * Requests a format of the job's partition and, on completion, marks the cached file list as
 * outdated.
 */
#include "FileManager/Queue/Format.h"

#include "FileManager/CFileManager.h"
#include "FileManager/SPartitionCache.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CFormat::Start(IJobHost& host)
{
    Send(host, CFileManager::StateFormat, "Format",
         [this](detail::IFileTransferClient& client) { return client.Format(GetPartition()); });
}

void CFormat::Complete(IJobHost&, SPartitionCache& cache)
{
    // CPartState checks for an outdated list when it starts.
    cache.MarkFileListOutdated();
}
} // namespace Ostrel::FileManager::Queue
