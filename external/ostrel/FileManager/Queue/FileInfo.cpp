/*
 * Requests one file's information and, on completion, stores the item held by the job in the
 * partition cache.
 */
#include "FileManager/Queue/FileInfo.h"

#include "FileManager/CFileManager.h"
#include "FileManager/Queue/JobHost.h"
#include "FileManager/SPartitionCache.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CFileInfo::Start(IJobHost& host)
{
    Send(host, CFileManager::StateFileInfo, "GetFileInfo",
         [this](detail::IFileTransferClient& client) { return client.GetFileInfo(GetKey()); });
}

void CFileInfo::Complete(IJobHost& host, SPartitionCache& cache)
{
    cache.ReplaceFile(m_item);
    // The cache is updated first, so whoever handles this report can read the new item.
    if (m_item.GetSize() > CFileManager::ReportedItemBytes)
        host.ReportPartitionChanged(GetPartition());
}
} // namespace Ostrel::FileManager::Queue
