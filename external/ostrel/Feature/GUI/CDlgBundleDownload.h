#pragma once

#include <wx/dialog.h>
#include <wx/treectrl.h>

class wxButton;
class wxComboBox;
class wxRadioButton;
class wxStaticBitmap;
class wxStaticLine;
class wxStaticText;

namespace Ostrel::FileManager
{
class ICommandEx;
}

namespace Ostrel::Feature
{
class CBundleFileList;
struct SCapacityCheck;

// Asks whether to download a program bundle and where: add to a bank or replace its contents.
// Explains any shortage of locations or space and enables "Download" only when the bundle fits.
// On request it shows the bundle's programs and their sounds. Built in code. ShowModal answers
// wxID_OK for "Download".
class CDlgBundleDownload : public wxDialog
{
  public:
    static constexpr int IdDetails = 12343;
    static constexpr int IdCancel = 12344;
    static constexpr int IdDownload = 12345;
    static constexpr int IdBank = 12346;

    // files and command: not owned, they outlive the dialog. images: the shared feature image
    // list, not owned, may be null.
    CDlgBundleDownload(wxWindow* parent, const wxString& bundlePath, const CBundleFileList& files,
                       Ostrel::FileManager::ICommandEx& command, int proposedBank, bool isReplacePreselected,
                       wxImageList* images);

    bool IsReplaceSelected() const;
    int GetSelectedBank() const;
    void RefreshContents();
    bool AreDetailsShown() const { return m_areDetailsShown; }
    wxTreeCtrl* GetTree() const { return m_tree; }

  private:
    void FillTree();
    void UpdateControls(const SCapacityCheck& check);
    void OnShowDetails(wxCommandEvent& event);
    void OnDestinationChanged(wxCommandEvent& event);

    const CBundleFileList& m_files;
    Ostrel::FileManager::ICommandEx& m_command;
    bool m_areDetailsShown = false;
    wxRadioButton* m_add = nullptr;
    wxRadioButton* m_replace = nullptr;
    wxComboBox* m_bank = nullptr;
    wxStaticBitmap* m_bankIcon = nullptr;
    wxStaticText* m_bankText = nullptr;
    wxStaticBitmap* m_sizeIcon = nullptr;
    wxStaticText* m_sizeText = nullptr;
    wxButton* m_details = nullptr;
    wxButton* m_download = nullptr;
    wxStaticLine* m_line = nullptr;
    wxStaticText* m_summary = nullptr;
    wxTreeCtrl* m_tree = nullptr;
};
} // namespace Ostrel::Feature
