/*
 * Asks the instrument to erase a partition, passing the job's block count, and applies the same
 * count to the cache while the job is queued.
 */
#include "FileManager/Queue/Erase.h"

#include "FileManager/CFileManager.h"
#include "FileManager/SPartitionCache.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CErase::Start(IJobHost& host)
{
    Send(host, CFileManager::StateErase, "Erase",
         [this](detail::IFileTransferClient& client) { return client.Erase(GetPartition(), GetBlocks()); });
}

void CErase::Simulate(SPartitionCache& cache) const
{
    cache.EraseBlocks(GetBlocks());
}
} // namespace Ostrel::FileManager::Queue
