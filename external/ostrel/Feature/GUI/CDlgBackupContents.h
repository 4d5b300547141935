#pragma once

#include <wx/dialog.h>
#include <wx/treectrl.h>

class wxButton;
class wxImageList;
class wxStaticLine;
class wxStaticText;

namespace Ostrel::FileManager
{
class ICommandEx;
}

namespace Ostrel::Feature
{
struct SContentsNode;

// The tree of an extracted backup archive. It shows the shared feature icons without owning them.
class CTreeCtrlBackup : public wxTreeCtrl
{
  public:
    // command: not owned (kept for the partitions' descriptions); images: not owned, may be null.
    CTreeCtrlBackup(Ostrel::FileManager::ICommandEx* command, wxImageList* images, wxWindow* parent, wxWindowID id,
                    const wxPoint& position, const wxSize& size, long style);
    // Replaces the items by the contents tree (its root becomes the hidden root).
    void Fill(const SContentsNode& root);

  private:
    void AddChildren(const wxTreeItemId& parent, const SContentsNode& node);

    Ostrel::FileManager::ICommandEx* m_command;
};

// Asks whether to replace the instrument's contents by a backup archive, and on request shows
// what the archive holds. ShowModal answers wxID_OK for "Restore", wxID_CANCEL otherwise.
class CDlgBackupContents : public wxDialog
{
  public:
    // Control ids of the buttons.
    static constexpr int IdDetails = 12343;
    static constexpr int IdCancel = 12344;
    static constexpr int IdRestore = 12345;
    static constexpr int IdExpand = 12346;

    // command: not owned; images: the shared feature image list, not owned, may be null.
    CDlgBackupContents(const wxString& archivePath, const wxString& workFolder,
                       Ostrel::FileManager::ICommandEx& command, wxImageList* images);

    CTreeCtrlBackup* GetTree() const { return m_tree; }
    bool AreDetailsShown() const { return m_areDetailsShown; }

  private:
    void OnDetails(wxCommandEvent& event);
    void OnExpand(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    CTreeCtrlBackup* m_tree = nullptr;
    wxButton* m_details = nullptr;
    wxButton* m_cancel = nullptr;
    wxButton* m_restore = nullptr;
    wxButton* m_expand = nullptr;
    wxStaticLine* m_line = nullptr;
    wxStaticText* m_contentsLabel = nullptr;
    bool m_areDetailsShown = false;
    bool m_isExpanded = false;
};
} // namespace Ostrel::Feature
