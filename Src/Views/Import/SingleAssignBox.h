#pragma once

class CImportView;
class wxButton;
class wxCommandEvent;
class wxRadioButton;

// The import page's "Single Sample Per File Assign" box: one stroke per file, keyed by the note its
// name or its number gives. Its controls come from the page's layout; the page runs the import.
// GUI thread only.
class CSingleAssignBox
{
  public:
    // Finds the box's controls in the page and binds them; `page` outlives the box.
    explicit CSingleAssignBox(CImportView& page);
    CSingleAssignBox(const CSingleAssignBox&) = delete;
    CSingleAssignBox& operator=(const CSingleAssignBox&) = delete;

    // "Assign" acts on an open file.
    void EnableAssign(bool enable);

  private:
    void OnAssign(wxCommandEvent& event);
    void OnName(wxCommandEvent& event);
    void OnNumber(wxCommandEvent& event);
    // The chosen radio on, then the other off.
    void SetNameMode(bool isNameMode);

    CImportView& m_page;
    wxRadioButton* m_name = nullptr;
    wxRadioButton* m_number = nullptr;
    wxButton* m_assign = nullptr;
    // The assign mode of the two radios (one group, so the toolkit switches the other one off).
    bool m_isNameMode = true;
};
