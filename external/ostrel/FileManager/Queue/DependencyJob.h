#pragma once

#include "FileManager/Queue/Entry.h"

#include <vector>

namespace Ostrel::FileManager::Queue
{
// Dependency list of a get (filled from the reply) or set (a copy of the caller's) job.
class CDependencyJob : public CEntry
{
  public:
    CDependencyJob(int kind, const SFileLocation& location, const std::vector<SDependency>& list)
        : CEntry(kind, location), m_list(list)
    {
    }
    const std::vector<SDependency>& GetList() const { return m_list; }
    void SetList(const std::vector<SDependency>& list) { m_list = list; }
    // The cache follows the instrument where it holds the item (one it does not hold is listed at
    // the next read).
    void Complete(IJobHost& host, SPartitionCache& cache) override;

  private:
    std::vector<SDependency> m_list;
};
} // namespace Ostrel::FileManager::Queue
