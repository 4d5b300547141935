#pragma once

#include "FileManager/Queue/Entry.h"

namespace Ostrel::FileManager::Queue
{
// Reads the information of one file into the cache (after a change the instrument made to it).
class CFileInfo : public CEntry
{
  public:
    explicit CFileInfo(const SFileLocation& location)
        : CEntry(KindFileInfo, location), m_item(location.m_partition, location.m_bank, location.m_location)
    {
    }
    const CFile& GetItem() const { return m_item; }
    void SetItem(const CFile& item) { m_item = item; }
    void Start(IJobHost& host) override;
    void Complete(IJobHost& host, SPartitionCache& cache) override;

  private:
    CFile m_item;
};
} // namespace Ostrel::FileManager::Queue
