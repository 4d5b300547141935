#include "FileManager/Queue/Rename.h"

#include "FileManager/CFileManager.h"
#include "FileManager/SPartitionCache.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CRename::Start(IJobHost& host)
{
    Send(host, CFileManager::StateRename, "Rename",
         [this](detail::IFileTransferClient& client) { return client.Rename(GetKey(), m_name); });
}

void CRename::Complete(IJobHost&, SPartitionCache& cache)
{
    // The instrument has done it; an item the cache does not hold is listed at the next read.
    static_cast<void>(cache.RenameFile(GetLocation(), m_name));
}
} // namespace Ostrel::FileManager::Queue
