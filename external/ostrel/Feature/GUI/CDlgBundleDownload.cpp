/*
 * Asks where the programs of a bundle should go and shows whether they fit. The chosen bank and
 * the add or replace mode are the input: each change runs RefreshContents, which rebuilds the tree
 * of programs with their sounds and passes a fresh capacity check to UpdateControls. That method
 * enables the controls and shows the warnings. The constructor makes the same call once after
 * setting the initial choice, so the dialog opens in a checked state. The caller reads the result
 * from IsReplaceSelected and GetSelectedBank after ShowModal returns wxID_OK.
 */
#include "Feature/GUI/CDlgBundleDownload.h"

#include "Feature/BundleCapacity.h"
#include "Feature/BundleFiles.h"
#include "LibrarianCtrl/LibrarianArt.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>

namespace Ostrel::Feature
{
namespace
{
// 1024 * 1024, so a sound of 1572864 bytes is listed as "1.5 MB".
constexpr double BytesPerMB = 1048576.0;
constexpr int WarningBitmap = 3;
} // namespace

CDlgBundleDownload::CDlgBundleDownload(wxWindow* parent, const wxString& bundlePath, const CBundleFileList& files,
                                       Ostrel::FileManager::ICommandEx& command, int proposedBank,
                                       bool isReplacePreselected, wxImageList* images)
    : wxDialog(parent, wxID_ANY, "Program Bundle Download", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      m_files(files), m_command(command)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* message = new wxBoxSizer(wxHORIZONTAL);
    message->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)), 0,
                 wxALL, 10);
    auto* text = new wxStaticText(this, wxID_ANY,
                                  wxString::Format("This will download the programs in program bundle \"%s\" to the "
                                                   "destination bank, including all used sounds.",
                                                   wxFileName(bundlePath).GetName()));
    text->Wrap(400);
    message->Add(text, 1, wxALL | wxALIGN_CENTER_VERTICAL, 10);
    top->Add(message, 0, wxEXPAND);

    auto* destination = new wxStaticBoxSizer(wxHORIZONTAL, this, "Destination");
    auto* radios = new wxBoxSizer(wxVERTICAL);
    // wxRB_GROUP starts a new group that the next radio button joins, so selecting one clears the
    // other.
    m_add = new wxRadioButton(destination->GetStaticBox(), wxID_ANY, "Add to bank", wxDefaultPosition, wxDefaultSize,
                              wxRB_GROUP);
    m_replace = new wxRadioButton(destination->GetStaticBox(), wxID_ANY, "Replace the content in bank");
    radios->Add(m_add, 0, wxALL, 4);
    radios->Add(m_replace, 0, wxALL, 4);
    destination->Add(radios, 0, wxALL, 4);
    auto* bankColumn = new wxBoxSizer(wxVERTICAL);
    auto* bankRow = new wxBoxSizer(wxHORIZONTAL);
    const wxBitmap* warning = Ostrel::LibrarianCtrl::GetFeatureBitmap(WarningBitmap);
    // A missing bitmap leaves the icon empty instead of dereferencing null; the warning text still
    // appears.
    m_bankIcon = new wxStaticBitmap(destination->GetStaticBox(), wxID_ANY, warning ? *warning : wxNullBitmap);
    // Placeholder wording: UpdateControls replaces it, and that of the size text below, before the
    // constructor ends.
    m_bankText =
        new wxStaticText(destination->GetStaticBox(), wxID_ANY, "Bank requires XXX additional free locations.");
    bankRow->Add(m_bankIcon, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 4);
    bankRow->Add(m_bankText, 1, wxALIGN_CENTER_VERTICAL);
    bankColumn->Add(bankRow, 0, wxEXPAND | wxBOTTOM, 4);
    m_bank = new wxComboBox(destination->GetStaticBox(), IdBank, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            GetBankChoices(command, files), wxCB_READONLY);
    bankColumn->Add(m_bank, 0, wxEXPAND);
    destination->Add(bankColumn, 1, wxALL | wxEXPAND, 4);
    top->Add(destination, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* sizeRow = new wxBoxSizer(wxHORIZONTAL);
    sizeRow->AddSpacer(4);
    m_sizeIcon = new wxStaticBitmap(this, wxID_ANY, warning ? *warning : wxNullBitmap);
    m_sizeText = new wxStaticText(this, wxID_ANY, "Samp Lib partition requires an additional XXX.X MB of free space.");
    sizeRow->Add(m_sizeIcon, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 4);
    sizeRow->Add(m_sizeText, 1, wxALIGN_CENTER_VERTICAL);
    top->Add(sizeRow, 0, wxEXPAND | wxALL, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_details = new wxButton(this, IdDetails, "Show Details >>");
    m_download = new wxButton(this, IdDownload, "Download");
    buttons->Add(m_details, 0, wxRIGHT, 10);
    buttons->AddStretchSpacer();
    buttons->Add(m_download, 0, wxRIGHT, 10);
    buttons->Add(new wxButton(this, IdCancel, "Cancel"));
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    m_line = new wxStaticLine(this);
    top->Add(m_line, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    m_summary = new wxStaticText(this, wxID_ANY, "Bundle contents:", wxDefaultPosition, wxSize(300, -1));
    top->Add(m_summary, 0, wxEXPAND | wxALL, 10);
    m_tree = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(300, 150),
                            wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT | wxTR_SINGLE, wxDefaultValidator, "treeCtrl");
    // SetImageList does not take ownership, so the list must outlive the dialog. Without a list
    // the tree shows text alone.
    if (images)
        m_tree->SetImageList(images);
    top->Add(m_tree, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    // The details stay hidden until OnShowDetails. The icons and warning texts are shown again by
    // UpdateControls, according to the capacity check.
    for (wxWindow* window :
         std::initializer_list<wxWindow*>{m_line, m_summary, m_tree, m_bankIcon, m_bankText, m_sizeIcon, m_sizeText})
        window->Hide();
    SetSizer(top);
    SetMinSize(wxSize(400, 200));

    const unsigned bankCount = m_bank->GetCount();
    // A proposed bank outside the list falls back to the first: with 4 choices, 2 stays 2, while
    // -1 and 4 become 0. An empty list gets no selection at all.
    if (bankCount > 0)
        m_bank->SetSelection(proposedBank >= 0 && static_cast<unsigned>(proposedBank) < bankCount ? proposedBank : 0);
    (isReplacePreselected ? m_replace : m_add)->SetValue(true);
    // Must follow the bank and mode settings above, because the check reads both. Setting them
    // from code sends no event, so the refresh has to be called here.
    RefreshContents();
    // Sized to what it shows, not to its minimum, which would cut the message and the bank box.
    Fit();
    SetEscapeId(IdCancel);
    SetAffirmativeId(IdDownload);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); }, IdDownload);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, IdCancel);
    Bind(wxEVT_BUTTON, &CDlgBundleDownload::OnShowDetails, this, IdDetails);
    Bind(wxEVT_COMBOBOX, &CDlgBundleDownload::OnDestinationChanged, this, IdBank);
    // Both radio buttons and the bank list share one handler, since a change to any of them alters
    // the input of the capacity check.
    m_add->Bind(wxEVT_RADIOBUTTON, &CDlgBundleDownload::OnDestinationChanged, this);
    m_replace->Bind(wxEVT_RADIOBUTTON, &CDlgBundleDownload::OnDestinationChanged, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(wxID_CANCEL); });
    Raise();
}

bool CDlgBundleDownload::IsReplaceSelected() const
{
    return m_replace->GetValue();
}

int CDlgBundleDownload::GetSelectedBank() const
{
    // With nothing selected, bank 0 is reported, so callers get a usable index and not wxNOT_FOUND
    // (-1). The position in the list is used directly as the bank number.
    return m_bank->GetSelection() == wxNOT_FOUND ? 0 : m_bank->GetSelection();
}

void CDlgBundleDownload::RefreshContents()
{
    FillTree();
    // The check runs anew each time and nothing of it is stored, so the controls match the current
    // choice.
    UpdateControls(CheckCapacity(m_command, m_files, GetSelectedBank(), IsReplaceSelected()));
}

void CDlgBundleDownload::FillTree()
{
    m_tree->DeleteAllItems();
    const wxTreeItemId root = m_tree->AddRoot("Bundle Root");
    for (const auto& entry : m_files.GetEntries())
    {
        // Programs form the top level and other entries appear only below a program that depends
        // on them. A sound used by two programs is therefore listed twice, and one used by none is
        // left out.
        if (!entry->IsProgram())
            continue;
        const wxTreeItemId program = m_tree->AppendItem(root, wxFileName(entry->GetName()).GetName(), 0);
        for (const SBundleEntry* sound : entry->m_dependencies)
        {
            // Starts at zero because the call's result is not looked at; if no size is written,
            // the item reads "0.0 MB".
            uint64_t bytes = 0;
            GetFileBytes(m_command, m_files, sound->GetName(), bytes);
            const bool isThere = IsOnInstrument(m_command, sound->GetName());
            const wxString folder = GetFirstFolder(sound->GetName());
            // Picks the icon from the first folder of the entry's name: 1 for "Piano", 2 for "Samp
            // Lib", and -1, meaning no icon, for the rest. Programs use 0 above. The numbers are
            // positions in the image list, so its order must be kept.
            const int image = folder == "Piano" ? 1 : folder == "Samp Lib" ? 2 : -1;
            const wxTreeItemId item = m_tree->AppendItem(
                program,
                wxString::Format("%s [%.1f MB]%s", wxFileName(sound->GetName()).GetName(),
                                 static_cast<double>(bytes) / BytesPerMB, isThere ? " (already downloaded)" : ""),
                image);
            // Grey marks a sound that is already on the instrument, in addition to the suffix in
            // its label.
            if (isThere)
                m_tree->SetItemTextColour(item, wxColour(128, 128, 128));
        }
    }
    // Comes last because items appended afterwards would not be expanded.
    m_tree->ExpandAll();
}

void CDlgBundleDownload::UpdateControls(const SCapacityCheck& check)
{
    // Download needs the overall verdict. The destination controls depend on the size alone: when
    // just the bank is too full they stay enabled, so the user can pick another bank or switch to
    // replacing.
    m_download->Enable(check.fits);
    m_add->Enable(check.sizeFits);
    m_replace->Enable(check.sizeFits);
    m_bank->Enable(check.sizeFits);
    m_sizeIcon->Show(!check.sizeFits);
    m_sizeText->Show(!check.sizeFits);
    m_sizeText->SetLabel(check.sizeText);
    m_bankIcon->Show(!check.bankFits);
    // Unlike the icon, the text stays visible and is merely emptied when the bank fits, so it
    // keeps its place in the row.
    m_bankText->Show();
    m_bankText->SetLabel(check.bankFits ? wxString() : check.bankText);
    m_summary->SetLabel(check.summary);
    Layout();
    // The warning can be wider than the present window, so the dialog is resized for it. When the
    // bank fits, the size is left as it is, including one the user has dragged.
    if (!check.bankFits)
        Fit();
}

void CDlgBundleDownload::OnShowDetails(wxCommandEvent&)
{
    m_areDetailsShown = !m_areDetailsShown;
    m_details->SetLabel(m_areDetailsShown ? "Hide Details <<" : "Show Details >>");
    m_line->Show(m_areDetailsShown);
    m_summary->Show(m_areDetailsShown);
    m_tree->Show(m_areDetailsShown);
    // Sizers skip hidden windows, so this enlarges the dialog for the details and shrinks it again
    // without them.
    Fit();
}

void CDlgBundleDownload::OnDestinationChanged(wxCommandEvent&)
{
    // Holds back repainting while the tree is emptied and refilled, which would otherwise flicker.
    // Each Freeze needs its matching Thaw, or the dialog stops redrawing.
    Freeze();
    RefreshContents();
    Thaw();
}
} // namespace Ostrel::Feature
