/*
 * Sends a file's new category to the instrument and, on completion, repeats the change in the
 * cache.
 */
#include "FileManager/Queue/SetCategory.h"

#include "FileManager/CFileManager.h"
#include "FileManager/SPartitionCache.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CSetCategory::Start(IJobHost& host)
{
    Send(host, CFileManager::StateSetCategory, "SetCategory",
         [this](detail::IFileTransferClient& client) { return client.SetCategory(GetKey(), m_category); });
}

void CSetCategory::Complete(IJobHost&, SPartitionCache& cache)
{
    // A location the cache does not hold is left alone; the result is ignored.
    cache.SetFileCategory(GetLocation(), m_category);
}
} // namespace Ostrel::FileManager::Queue
