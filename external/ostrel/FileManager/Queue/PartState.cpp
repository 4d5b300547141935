/*
 * Requests the partition's state alone, or hands over to the combined state and file-list request
 * when the cached list is outdated.
 */
#include "FileManager/Queue/PartState.h"

#include "FileManager/CFileManager.h"
#include "FileManager/Queue/JobHost.h"
#include "FileManager/Queue/PartStateAndFileList.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CPartState::Start(IJobHost& host)
{
    const int partition = GetPartition();
    const SPartitionCache* cache = host.Cache(partition);
    // With no cache there is no list to refresh, so the plain state request is sent.
    if (cache && cache->IsFileListOutdated())
        return CPartStateAndFileList::StartFor(host, partition);
    Send(host, CFileManager::StatePartState, "PartStateOnly",
         [partition](detail::IFileTransferClient& client) { return client.PartStateOnly(partition); });
}
} // namespace Ostrel::FileManager::Queue
