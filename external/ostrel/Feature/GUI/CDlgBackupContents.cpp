/*
 * Builds the dialog that asks before a restore, with a details part that starts hidden. The
 * constructor creates all controls, hides the details, fits the window to the rest and fills the
 * tree from the extracted archive in the work folder. After that the buttons work on two flags,
 * one for the details being shown and one for the tree being expanded. Restore ends the modal loop
 * with wxID_OK; Cancel, Escape and the close box end it with wxID_CANCEL.
 */
#include "Feature/GUI/CDlgBackupContents.h"

#include "Feature/BackupContents.h"
#include "FileManager/ICommandEx.h"
#include "FileManager/SPartitionCache.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Product/SPartition.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

namespace Ostrel::Feature
{
namespace
{
constexpr int QuestionWidth = 350;
const wxSize TreeSize(350, 175);
const wxSize MinimumSize(350, 200);

// Passed to ReadBackupContents as its test for settings partitions. Without a current product, or
// for a name the product does not know, the answer is false.
bool IsSettingsPartition(const wxString& name)
{
    const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
    const Ostrel::Product::SPartition* partition = product ? product->GetPartition(name) : nullptr;
    return partition && partition->m_settingsPartition;
}
} // namespace

CTreeCtrlBackup::CTreeCtrlBackup(Ostrel::FileManager::ICommandEx* command, wxImageList* images, wxWindow* parent,
                                 wxWindowID id, const wxPoint& position, const wxSize& size, long style)
    : wxTreeCtrl(parent, id, position, size, style, wxDefaultValidator, "treeCtrl"), m_command(command)
{
    if (images)
        SetImageList(images);
}

void CTreeCtrlBackup::Fill(const SContentsNode& root)
{
    // A tree control holds a single root, so the old items must go before AddRoot can be called
    // again.
    DeleteAllItems();
    const wxTreeItemId rootId = AddRoot(root.m_label, root.m_icon);
    AddChildren(rootId, root);
}

void CTreeCtrlBackup::AddChildren(const wxTreeItemId& parent, const SContentsNode& node)
{
    // Depth first: AppendItem returns the new item's id, which becomes the parent for that child's
    // own children. A node without children ends the recursion.
    for (const SContentsNode& child : node.m_children)
        AddChildren(AppendItem(parent, child.m_label, child.m_icon), child);
}

CDlgBackupContents::CDlgBackupContents(const wxString& archivePath, const wxString& workFolder,
                                       Ostrel::FileManager::ICommandEx& command, wxImageList* images)
    : wxDialog(nullptr, wxID_ANY, "Restore", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "dialog")
{
    // The controls are children of the dialog and are deleted with it, and the sizers go with the
    // top sizer that the dialog takes over, so nothing here is deleted by hand.
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* question = new wxBoxSizer(wxHORIZONTAL);
    question->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX)),
                  wxSizerFlags().Border(wxALL, 10));
    // GetName drops the folder and the last extension, so "backups/Stage.zip" is shown as "Stage".
    auto* text = new wxStaticText(this, wxID_ANY,
                                  wxString::Format("The contents of your instrument will be replaced by the contents "
                                                   "of backup archive \"%s\".\n\nDo you wish to continue?",
                                                   wxFileName(archivePath).GetName()),
                                  wxDefaultPosition, wxSize(QuestionWidth, -1));
    text->Wrap(QuestionWidth);
    question->Add(text, wxSizerFlags().Border(wxALL, 10));
    top->Add(question, wxSizerFlags(0).Border(wxALL, 10));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_details = new wxButton(this, IdDetails, "Show Details >>");
    m_restore = new wxButton(this, IdRestore, "Restore");
    m_cancel = new wxButton(this, IdCancel, "Cancel");
    buttons->Add(m_details, wxSizerFlags().Border(wxALL, 10));
    buttons->AddStretchSpacer();
    buttons->Add(m_restore, wxSizerFlags().Border(wxALL, 10));
    buttons->Add(m_cancel, wxSizerFlags().Border(wxALL, 10));
    top->Add(buttons, wxSizerFlags(0).Expand());

    m_line = new wxStaticLine(this, wxID_ANY);
    top->Add(m_line, wxSizerFlags(0).Expand().Border(wxALL, 10));

    auto* contents = new wxBoxSizer(wxHORIZONTAL);
    m_contentsLabel = new wxStaticText(this, wxID_ANY, "Backup archive contents:");
    m_expand = new wxButton(this, IdExpand, "Expand");
    contents->Add(m_contentsLabel, wxSizerFlags().Align(wxALIGN_BOTTOM).Border(wxTOP | wxLEFT, 10));
    contents->AddStretchSpacer();
    contents->Add(m_expand, wxSizerFlags().Border(wxTOP | wxRIGHT, 10));
    top->Add(contents, wxSizerFlags(0).Expand());

    m_tree = new CTreeCtrlBackup(&command, images, this, wxID_ANY, wxDefaultPosition, TreeSize,
                                 wxTR_HAS_BUTTONS | wxTR_TWIST_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_MULTIPLE |
                                     wxTR_HIDE_ROOT);
    top->Add(m_tree, wxSizerFlags(1).Expand().Border(wxALL, 10));

    // Hidden before the fit below, because sizers leave hidden windows out of their size; the
    // dialog therefore opens with the question and the buttons alone. OnDetails walks the same
    // four windows, so a control added to the details belongs in both lists.
    for (wxWindow* window : {static_cast<wxWindow*>(m_line), static_cast<wxWindow*>(m_contentsLabel),
                             static_cast<wxWindow*>(m_expand), static_cast<wxWindow*>(m_tree)})
        window->Hide();

    SetMinSize(MinimumSize);
    SetSizerAndFit(top);
    // Filled while still hidden, so showing the details later needs no reading. The work folder
    // must already hold the extracted archive when the dialog is constructed.
    m_tree->Fill(ReadBackupContents(workFolder, IsSettingsPartition));

    Bind(wxEVT_BUTTON, &CDlgBackupContents::OnDetails, this, IdDetails);
    Bind(wxEVT_BUTTON, &CDlgBackupContents::OnExpand, this, IdExpand);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); }, IdRestore);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, IdCancel);
    Bind(wxEVT_CLOSE_WINDOW, &CDlgBackupContents::OnClose, this);
    // Makes the Escape key act as the Cancel button, whose id is not the standard wxID_CANCEL.
    SetEscapeId(IdCancel);
    Raise();
}

void CDlgBackupContents::OnDetails(wxCommandEvent&)
{
    m_areDetailsShown = !m_areDetailsShown;
    m_details->SetLabel(m_areDetailsShown ? "Hide Details <<" : "Show Details >>");
    for (wxWindow* window : {static_cast<wxWindow*>(m_line), static_cast<wxWindow*>(m_contentsLabel),
                             static_cast<wxWindow*>(m_expand), static_cast<wxWindow*>(m_tree)})
        window->Show(m_areDetailsShown);
    // Refits the window to the controls now visible and renews its minimum size, so the dialog
    // grows when the details appear and shrinks when they go.
    GetSizer()->SetSizeHints(this);
    Layout();
}

void CDlgBackupContents::OnExpand(wxCommandEvent&)
{
    // The flag follows the presses of this button, not the tree: items opened by hand do not
    // change it, and the next press still expands everything if the label says "Expand".
    m_isExpanded = !m_isExpanded;
    m_expand->SetLabel(m_isExpanded ? "Collapse" : "Expand");
    const wxTreeItemId root = m_tree->GetRootItem();
    // Holds the position of the walk; GetNextChild needs the same cookie that GetFirstChild set.
    wxTreeItemIdValue cookie;
    // Works on the root's children one by one because the root is hidden and cannot itself be
    // collapsed. With an empty root the loop does nothing.
    for (wxTreeItemId child = m_tree->GetFirstChild(root, cookie); child.IsOk();
         child = m_tree->GetNextChild(root, cookie))
    {
        if (m_isExpanded)
            m_tree->ExpandAllChildren(child);
        else
            m_tree->CollapseAllChildren(child);
    }
}

void CDlgBackupContents::OnClose(wxCloseEvent&)
{
    // EndModal is valid only while ShowModal runs. A dialog shown without it is just hidden and
    // not destroyed, so its owner can still use it.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}
} // namespace Ostrel::Feature
