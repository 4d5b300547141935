#pragma once

class CCommonStroke;
class CImportView;
class CMapZone;
class CSpinCtrlNote;
class wxButton;
class wxCheckBox;
class wxCommandEvent;
class wxSpinEvent;
class wxTextCtrl;
class wxWindow;

// The import page's "Manual Sample Assign" box: one stroke from the selection on a free key, the
// selection's ends typed in seconds or stepped, and the focused stroke deassigned, enabled or moved
// to another key. Its controls come from the page's layout; the page holds the open file and the
// graph the selection. GUI thread only.
class CManualAssignBox
{
  public:
    // Finds the box's controls in the page, starts its key spins and binds them; `page` outlives the
    // box.
    explicit CManualAssignBox(CImportView& page);
    CManualAssignBox(const CManualAssignBox&) = delete;
    CManualAssignBox& operator=(const CManualAssignBox&) = delete;

    // The new stroke from start to end of the open file (held to the file) on the key; the focus
    // goes to it.
    void ManualAssign(int start, int end, int key);
    // Takes the selection, clears it, and assigns it on the Root Key moved to a free key.
    void AssignSelection();
    // Removes the stroke (and its zone when that becomes empty); the focus stays on its key when
    // the zone is still there, else goes to the open file.
    void DeassignStroke(int globalID);
    // In the focused map.
    void SetStrokeEnabled(int globalID, bool enable);
    // The range boxes and Assign follow whether there is a selection, Deassign and Enabled the
    // reverse; only one of the two key spins is shown.
    void UpdateSelectionTexts();
    // The controls of the focused stroke (both null: none focused).
    void ShowFocusedStroke(const CCommonStroke* stroke, const CMapZone* zone);

  private:
    // Moves the Root Key spin to a free key, downwards first.
    void UpdateRootKey();
    // The frames typed into a range box; a refused text says why in the status line.
    bool ReadSelectionText(wxTextCtrl* text, int& frames) const;
    void StepSelection(bool isStart, int direction);

    void OnStrokeEnabled(wxCommandEvent& event);
    void OnDeassign(wxCommandEvent& event);
    void OnManualAssign(wxCommandEvent& event);
    void OnDeassignAll(wxCommandEvent& event);
    void OnFocusedStrokeKey(wxCommandEvent& event);
    void OnRootKey(wxCommandEvent& event);
    void OnSelectionStartText(wxCommandEvent& event);
    void OnSelectionStopText(wxCommandEvent& event);
    void OnSelectionStartUp(wxSpinEvent& event);
    void OnSelectionStartDown(wxSpinEvent& event);
    void OnSelectionStopUp(wxSpinEvent& event);
    void OnSelectionStopDown(wxSpinEvent& event);

    CImportView& m_page;
    CSpinCtrlNote* m_rootKey = nullptr;
    CSpinCtrlNote* m_focusedStrokeKey = nullptr;
    wxTextCtrl* m_selectionStartText = nullptr;
    wxWindow* m_selectionStartSpin = nullptr;
    wxTextCtrl* m_selectionStopText = nullptr;
    wxWindow* m_selectionStopSpin = nullptr;
    wxCheckBox* m_strokeEnabled = nullptr;
    wxButton* m_deassign = nullptr;
    wxButton* m_manualAssign = nullptr;
    wxButton* m_deassignAll = nullptr;
    // The Root Key spin's value before the user turned it.
    int m_lastRootKey = 60;
};
