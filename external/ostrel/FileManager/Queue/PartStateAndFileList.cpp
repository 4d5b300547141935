/*
 * Queues the read of one partition's state and file list as a client call; the static StartFor
 * needs only a host and a partition number, no job object.
 */
#include "FileManager/Queue/PartStateAndFileList.h"

#include "FileManager/CFileManager.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CPartStateAndFileList::StartFor(IJobHost& host, int partition)
{
    Send(host, CFileManager::StatePartStateAndFileList, "PartStateAndFileList",
         [partition](detail::IFileTransferClient& client) { return client.PartStateAndFileList(partition); });
}
} // namespace Ostrel::FileManager::Queue
