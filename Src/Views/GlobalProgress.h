#pragma once

#include "Views/PnlCustomBase.h"

class wxButton;
class wxGauge;
class wxStaticText;

// The strip at the bottom of the main window: Cancel button, gauge, status line and connection label.
// Every long operation reports here. While the interface is locked (SetBusy), the panel holds the
// mouse capture so that only its Cancel button reacts to clicks. GUI thread only.
class CGlobalProgress : public CPnlCustomBase
{
  public:
    CGlobalProgress() = default;
    ~CGlobalProgress() override;

    [[nodiscard]] bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                              long style) override;

    // The status line.
    void SetLabel(const wxString& text) override;
    wxString GetLabel() const override;
    // Gauge in percent (0 to 100). With yield on, pending events are processed (not re-entered while
    // a yield runs). Returns true when the user pressed Cancel since the last EnableCancel.
    bool SetPercent(int percent);
    void SetYield(bool yield) { m_isYieldOn = yield; }
    void SetConnectionText(const wxString& text);
    // Shown on every top panel of the main view.
    void SetInstrumentSize(const wxString& text);
    // Locks the pointer to this panel (mouse capture) while a long operation runs.
    void SetBusy(bool busy);
    bool IsBusy() const { return m_isBusy; }
    bool IsCancelled() const { return m_isCancelled; }

    // Progress listener of the instrument manager, in its slot order.
    void SetText(const wxString& text);
    void ShowError(const wxString& message, const wxString& caption);
    // Clears a stale cancel, then enables or disables the Cancel button.
    void EnableCancel(bool enable);
    void OnFilesChanged(int argument);
    // The gauge takes the percent truncated toward zero; returns true when cancelled.
    bool Update(double& percent);

  private:
    void CreateControls(wxWindow* parent);
    void OnCancel(wxCommandEvent& event);
    void OnEncode(wxCommandEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    bool IsOverCancel(const wxPoint& pos) const;
    bool YieldIfAsked();

    bool m_isBusy = false;
    bool m_isCancelled = false;
    bool m_isYieldOn = false;
    bool m_isYielding = false;
    wxButton* m_cancelButton = nullptr;
    wxStaticText* m_statusText = nullptr;
    wxStaticText* m_connectionLabel = nullptr;
    wxGauge* m_gauge = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CGlobalProgress);
    wxDECLARE_EVENT_TABLE();
};
