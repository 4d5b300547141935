/*
 * Opens a partition through the client, or, when the cache already counts an open, reports the
 * success itself, so that both paths end in a reply.
 */
#include "FileManager/Queue/Begin.h"

#include "FileManager/CFileManager.h"
#include "FileManager/CommandResult.h"
#include "FileManager/Queue/JobHost.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CBegin::Start(IJobHost& host)
{
    const int partition = GetPartition();
    const SPartitionCache* cache = host.Cache(partition);
    // Comes first because the report below is made before Start returns.
    host.Await(CFileManager::StateBegin);
    if (cache && cache->GetOpenCount() > 0)
    {
        host.GetListener().OnBeginSent(0, partition, "Success");
        return;
    }
    if (const int result = host.GetClient().Begin(partition))
        host.Refuse("Begin", GetCommandResultText(result));
}
} // namespace Ostrel::FileManager::Queue
