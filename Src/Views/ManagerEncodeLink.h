#pragma once

#include "Views/EncodeInstrumentLink.h"

namespace Ostrel::USBManager
{
class CManager;
}

// The encode page's requests carried out by the instrument manager of the connection. Not owned;
// lives as long as the view hands it out. GUI thread only.
class CManagerEncodeLink : public IEncodeInstrumentLink
{
  public:
    explicit CManagerEncodeLink(Ostrel::USBManager::CManager& manager) : m_manager(manager) {}

    bool IsReady() const override;
    int GetPartitionCount() const override;
    wxString GetPartitionName(int index) const override;
    int GetFileTransferVersion() const override;
    int Download(const SLocation& destination, const wxArrayString& files, int flags) override;
    int DownloadIfChanged(int partition, const wxArrayString& files) override;
    wxString GetResultText(int code) const override;
    wxString GetFailureText() const override;
    bool FindFile(int partition, const wxString& fileName, SLocation& found) const override;
    int SetFocus(const SLocation& location) override;

  private:
    Ostrel::USBManager::CManager& m_manager;
};
