#pragma once

struct SImportOptions;
class CImportView;
class CSpinCtrl;
class CSpinCtrlNote;
class wxButton;
class wxCheckBox;
class wxCommandEvent;

// The import page's "Multi Sample Per File Assign" box: the open file cut into strokes where its
// level rises over the threshold, on keys from the start key one interval apart, and "Remap" that
// moves the open file's strokes onto such keys again. Its controls come from the page's layout; the
// page runs the import. GUI thread only.
class CMultiAssignBox
{
  public:
    // Finds the box's controls in the page, gives them their ranges and binds them; `page` outlives
    // the box.
    explicit CMultiAssignBox(CImportView& page);
    CMultiAssignBox(const CMultiAssignBox&) = delete;
    CMultiAssignBox& operator=(const CMultiAssignBox&) = delete;

    // Start key, interval (0 counts as 1) and threshold as every import of the page takes them.
    void FillOptions(SImportOptions& options) const;
    CSpinCtrlNote* GetStartKey() const;
    // "Assign" acts on an open file.
    void EnableAssign(bool enable);
    // "Remap" acts on assigned strokes.
    void EnableRemap(bool enable);

  private:
    void OnAssign(wxCommandEvent& event);
    void OnRemap(wxCommandEvent& event);
    void OnStartKey(wxCommandEvent& event);

    CImportView& m_page;
    CSpinCtrlNote* m_startKey = nullptr;
    CSpinCtrl* m_interval = nullptr;
    wxButton* m_remap = nullptr;
    CSpinCtrl* m_threshold = nullptr;
    wxCheckBox* m_continuous = nullptr;
    wxButton* m_assign = nullptr;
};
