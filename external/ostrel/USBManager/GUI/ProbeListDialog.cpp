/*
 * Shows the found instruments in a one-column list and reports the chosen port index to the
 * listener. Row numbers double as indexes into m_entries, so SetEntries replaces both together and
 * the other methods look up the selected row there. Selection changes and refreshes go through
 * UpdateOk, while OK and double-click both check CanChoose before Choose. The dialog can be open
 * modally or not, so the closing code handles both cases.
 */
#include "USBManager/GUI/ProbeListDialog.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>

namespace Ostrel::USBManager
{
namespace
{
constexpr int ListWidth = 300;
// The column fills the list less this, so that no horizontal scroll bar appears.
constexpr int ColumnMargin = 5;
} // namespace

CProbeListDialog::CProbeListDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Connect Instrument", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "dialog")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(ListWidth, -1), wxLC_REPORT | wxLC_SINGLE_SEL,
                            wxDefaultValidator, "listCtrl");
    m_list->InsertColumn(0, "Device");
    sizer->Add(m_list, 1, wxEXPAND | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    m_ok = new wxButton(this, wxID_OK, "OK");
    m_ok->Disable();
    buttons->Add(m_ok, 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 5);
    sizer->Add(buttons, 0, wxEXPAND);
    SetSizerAndFit(sizer);

    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &CProbeListDialog::OnSelectionChanged, this);
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, &CProbeListDialog::OnSelectionChanged, this);
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CProbeListDialog::OnActivated, this);
    m_list->Bind(wxEVT_SIZE, &CProbeListDialog::OnSize, this);
    // These handlers don't skip the event, so wxDialog's own OK and Cancel handling doesn't run
    // and the closing is done here.
    Bind(wxEVT_BUTTON, &CProbeListDialog::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CProbeListDialog::OnCancel, this, wxID_CANCEL);
}

void CProbeListDialog::OnSize(wxSizeEvent& event)
{
    // The client width leaves out a vertical scroll bar: 300 pixels give a column of 295. The
    // floor of 0 matters because wxWidgets reads -1 and -2 as automatic column widths.
    m_list->SetColumnWidth(0, std::max(0, m_list->GetClientSize().x - ColumnMargin));
    event.Skip();
}

void CProbeListDialog::SetEntries(const std::vector<SProbeEntry>& entries)
{
    // The user's pick survives a refresh while its instrument is still listed.
    const long picked = GetSelectedEntry();
    // The port is read before m_entries is replaced, because the row number means nothing in the
    // new list.
    const int pickedPort = picked >= 0 ? m_entries[static_cast<size_t>(picked)].portIndex : -1;

    m_entries = entries;
    m_list->DeleteAllItems();
    wxFont bold = m_list->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    long current = -1;
    long keep = -1;
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        const SProbeEntry& entry = m_entries[i];
        const long item = m_list->InsertItem(static_cast<long>(i), entry.text);
        if (entry.isCurrent)
        {
            m_list->SetItemFont(item, bold);
            current = item;
        }
        if (!entry.isCompatible)
            m_list->SetItemTextColour(item, *wxLIGHT_GREY);
        if (pickedPort >= 0 && entry.portIndex == pickedPort)
            keep = item;
    }
    // The user's pick wins over the connected instrument. If port 7 was picked and is now in row 0
    // while the connected one is in row 1, row 0 is selected; once port 7 is gone, row 1 is. With
    // neither, nothing is selected.
    const long select = keep >= 0 ? keep : current;
    if (select >= 0)
    {
        m_list->SetItemState(select, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_list->EnsureVisible(select);
    }
    // Needed when no row was selected above, for instance after an empty refresh, so that OK
    // doesn't stay enabled.
    UpdateOk();
}

void CProbeListDialog::ShowList()
{
    if (!IsModal())
        ShowModal();
}

void CProbeListDialog::HideList()
{
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

bool CProbeListDialog::IsListShown() const
{
    return IsShown();
}

long CProbeListDialog::GetSelectedEntry() const
{
    if (m_list->GetSelectedItemCount() != 1)
        return -1;
    const long item = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // During SetEntries the rows and m_entries can differ in number for a moment, so the row is
    // checked against the entries.
    return item >= 0 && static_cast<size_t>(item) < m_entries.size() ? item : -1;
}

bool CProbeListDialog::CanChoose() const
{
    const long item = GetSelectedEntry();
    return item >= 0 && m_entries[static_cast<size_t>(item)].isCompatible;
}

void CProbeListDialog::UpdateOk()
{
    m_ok->Enable(CanChoose());
}

void CProbeListDialog::OnSelectionChanged(wxListEvent& event)
{
    UpdateOk();
    event.Skip();
}

// Call only when CanChoose is true: the selected row is used as an index unchecked. The port index
// is copied out first because a refresh during closing or reporting would replace m_entries.
void CProbeListDialog::Choose()
{
    const long item = GetSelectedEntry();
    const int portIndex = m_entries[static_cast<size_t>(item)].portIndex;
    // Closed first: the choice may lead the port manager to refresh or hide the list.
    HideList();
    if (m_listener)
        m_listener->OnDeviceChosen(portIndex);
}

void CProbeListDialog::OnActivated(wxListEvent&)
{
    if (CanChoose())
    {
        if (IsModal())
            EndModal(wxID_OK);
        Choose();
    }
}

void CProbeListDialog::OnOk(wxCommandEvent&)
{
    if (!CanChoose())
        return;
    if (IsModal())
        EndModal(wxID_OK);
    Choose();
}

void CProbeListDialog::OnCancel(wxCommandEvent&)
{
    // The close box also arrives here, as wxDialog turns it into a Cancel press. Unlike HideList,
    // which the program calls, this tells the listener that the user closed the list without
    // choosing.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
    if (m_listener)
        m_listener->OnDialogClosed();
}
} // namespace Ostrel::USBManager
