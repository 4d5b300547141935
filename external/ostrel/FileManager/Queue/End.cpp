/*
 * Closes a partition through the client only when the cache counts exactly one open; otherwise it
 * reports the success itself.
 */
#include "FileManager/Queue/End.h"

#include "FileManager/CFileManager.h"
#include "FileManager/CommandResult.h"
#include "FileManager/Queue/JobHost.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CEnd::Start(IJobHost& host)
{
    const int partition = GetPartition();
    const SPartitionCache* cache = host.Cache(partition);
    host.Await(CFileManager::StateEnd);
    // At a count of 2 an outer begin is still in force, so nothing is sent yet.
    if (!cache || cache->GetOpenCount() != 1)
    {
        host.GetListener().OnEndSent(0, partition, "Success");
        return;
    }
    if (const int result = host.GetClient().End(partition))
        host.Refuse("End", GetCommandResultText(result));
}
} // namespace Ostrel::FileManager::Queue
