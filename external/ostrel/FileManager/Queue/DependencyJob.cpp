/*
 * Stores the job's dependency list in the partition's cache and ignores the cache's answer.
 */
#include "FileManager/Queue/DependencyJob.h"

#include "FileManager/SPartitionCache.h"

namespace Ostrel::FileManager::Queue
{
void CDependencyJob::Complete(IJobHost&, SPartitionCache& cache)
{
    static_cast<void>(cache.SetFileDependencies(GetLocation(), m_list));
}
} // namespace Ostrel::FileManager::Queue
