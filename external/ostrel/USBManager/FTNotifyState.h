#pragma once

#include "USBManager/QueueEntry.h"

namespace Ostrel::USBManager
{
// A "Ready" report held back until the entries queued before it have run; the listener (not owned)
// may be absent.
class CFTNotifyState : public CQueueEntry
{
  public:
    CFTNotifyState(Ostrel::FileManager::ICallback* listener, int partition, int state, int otherState,
                   const wxString& text)
        : m_listener(listener), m_partition(partition), m_state(state), m_otherState(otherState), m_text(text)
    {
    }
    [[nodiscard]] int Execute() override;
    bool IsComplete() const override { return true; }

  private:
    Ostrel::FileManager::ICallback* m_listener;
    int m_partition;
    int m_state;
    int m_otherState;
    wxString m_text;
};
} // namespace Ostrel::USBManager
