#pragma once

#include "USBManager/IPortManager.h"

#include <wx/string.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

// The instrument manager as a port manager sees it: notes connections in the log and status texts
// apart; a test adds what it does with messages and reconnects.
class CFakePortManagerOwner : public Ostrel::USBManager::IPortManager
{
  public:
    void OnConnected() override { m_log.push_back("connected"); }
    void OnDisconnected() override { m_log.push_back("disconnected"); }
    void SetStatusText(const wxString& text) override { m_status.push_back(text); }
    int GetFileTransferVersion() override { return 0; }
    void ShowStatusText(const wxString& text) override { m_status.push_back(text); }

    size_t Count(const std::string& entry) const
    {
        return static_cast<size_t>(std::count(m_log.begin(), m_log.end(), entry));
    }

    std::vector<std::string> m_log;
    std::vector<wxString> m_status;
};
