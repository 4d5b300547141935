/*
 * Keeps entries in the order added and gives up ownership from the front; the added count does not
 * fall when entries are taken.
 */
#include "USBManager/RequestList.h"

namespace Ostrel::USBManager
{
void CRequestList::Add(std::unique_ptr<CQueueEntry> entry)
{
    m_entries.push_back(std::move(entry));
    ++m_addedCount;
}

std::unique_ptr<CQueueEntry> CRequestList::TakeFirst()
{
    if (m_entries.empty())
        return nullptr;
    m_isStarted = true;
    std::unique_ptr<CQueueEntry> first = std::move(m_entries.front());
    m_entries.erase(m_entries.begin());
    return first;
}
} // namespace Ostrel::USBManager
