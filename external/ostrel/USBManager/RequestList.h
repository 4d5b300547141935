#pragma once

#include "USBManager/QueueEntry.h"

#include <memory>
#include <vector>

namespace Ostrel::USBManager
{
// One batch: the entries in order (owned).
class CRequestList
{
  public:
    void Add(std::unique_ptr<CQueueEntry> entry);
    // The first entry, taken out of the list (sets the started flag); nullptr when empty.
    std::unique_ptr<CQueueEntry> TakeFirst();
    bool IsEmpty() const { return m_entries.empty(); }
    size_t GetCount() const { return m_entries.size(); }
    // The entries not yet taken, in order.
    const std::vector<std::unique_ptr<CQueueEntry>>& GetEntries() const { return m_entries; }
    bool IsStarted() const { return m_isStarted; }
    int GetAddedCount() const { return m_addedCount; }

  private:
    std::vector<std::unique_ptr<CQueueEntry>> m_entries;
    bool m_isStarted = false;
    int m_addedCount = 0;
};
} // namespace Ostrel::USBManager
