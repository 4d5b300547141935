#pragma once

#include "USBManager/ProbeList.h"

#include <wx/dialog.h>

#include <vector>

class wxButton;
class wxCommandEvent;
class wxListCtrl;
class wxListEvent;

namespace Ostrel::USBManager
{
// "Connect Instrument": the instruments that were found, one per line, for the user to choose
// one. The connected one is bold and selected; one that cannot be served is grey and cannot be
// chosen. Reports the choice to the port manager. GUI thread.
class CProbeListDialog : public wxDialog, public IProbeList
{
  public:
    explicit CProbeListDialog(wxWindow* parent = nullptr);

    void SetListener(IProbeDialog* listener) override { m_listener = listener; }
    void SetEntries(const std::vector<SProbeEntry>& entries) override;
    void ShowList() override;
    void HideList() override;
    bool IsListShown() const override;

    wxListCtrl* GetList() const { return m_list; }
    const std::vector<SProbeEntry>& GetEntries() const { return m_entries; }

  private:
    // The selected entry, or -1 when none or more are selected.
    long GetSelectedEntry() const;
    bool CanChoose() const;
    void UpdateOk();
    void Choose();
    void OnSelectionChanged(wxListEvent& event);
    void OnActivated(wxListEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);

    IProbeDialog* m_listener = nullptr;
    wxListCtrl* m_list;
    wxButton* m_ok;
    std::vector<SProbeEntry> m_entries;
};
} // namespace Ostrel::USBManager
