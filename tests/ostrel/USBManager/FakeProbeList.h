#pragma once

#include "USBManager/ProbeList.h"

#include <vector>

// The instrument list as a user would see it: what it shows, and whether it is open. Showing it
// records the call and returns at once; the test then chooses through the listener.
class CFakeList : public Ostrel::USBManager::IProbeList
{
  public:
    struct SState
    {
        Ostrel::USBManager::IProbeDialog* listener = nullptr;
        std::vector<Ostrel::USBManager::SProbeEntry> entries;
        int shown = 0;
        bool isShown = false;
    };
    explicit CFakeList(SState& state) : m_state(state) {}
    void SetListener(Ostrel::USBManager::IProbeDialog* listener) override { m_state.listener = listener; }
    void SetEntries(const std::vector<Ostrel::USBManager::SProbeEntry>& entries) override { m_state.entries = entries; }
    void ShowList() override
    {
        ++m_state.shown;
        m_state.isShown = true;
    }
    void HideList() override { m_state.isShown = false; }
    bool IsListShown() const override { return m_state.isShown; }

  private:
    SState& m_state;
};
