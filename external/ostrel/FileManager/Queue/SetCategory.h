/*
 * A queued job that keeps the category between its two steps: Start passes it to the client,
 * Complete stores the same value in the cached item.
 */
#pragma once

#include "FileManager/Queue/Entry.h"

namespace Ostrel::FileManager::Queue
{
// Gives one file a category.
class CSetCategory : public CEntry
{
  public:
    CSetCategory(const SFileLocation& location, int category) : CEntry(KindSetCategory, location), m_category(category)
    {
    }
    int GetCategory() const { return m_category; }
    void Start(IJobHost& host) override;
    void Complete(IJobHost& host, SPartitionCache& cache) override;

  private:
    int m_category;
};
} // namespace Ostrel::FileManager::Queue
