#pragma once

#include "Views/PnlCustomBase.h"
#include "Views/Widgets/SpinField.h"
#include "Views/Widgets/SpinModels.h"

class wxSpinEvent;
class wxToolTip;

// Posted by CSpinCtrl and CSpinCtrlCent after every change the user makes (id and object the
// control; no data: the page reads GetValue).
wxDECLARE_EVENT(wxEVT_SPINCTRL_VALUE, wxCommandEvent);

// A whole number with a units text, edited as text with arrows beside it (as "25 %" or "1 semi").
// Enter takes the typed number when it lies within the limits; the arrows step by the step and
// stop at the limits. Values the page sets post nothing. GUI thread only.
class CSpinCtrl : public CPnlCustomBase
{
  public:
    // Window ids of the children, the same in every instance.
    static constexpr int TextId = 30500;
    static constexpr int ArrowsId = 30501;
    // Text box width when the layout gives no width.
    static constexpr int DefaultTextWidth = 36;

    CSpinCtrl() = default;

    // The text box is the given width minus the arrows (36 without a width); then step 1, limits
    // -100..100, no units, value 1.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;

    // False, and nothing changes, outside the limits; otherwise stores and shows it.
    bool SetValue(int value);
    // Shows a value the document holds, also outside the limits, where it is marked.
    void ShowValue(int value);
    int GetValue() const { return m_model.GetValue(); }
    // A limit; the value already shown is not compared with it.
    void SetMin(int min) { m_model.SetMin(min); }
    void SetMax(int max) { m_model.SetMax(max); }
    void SetStep(int step) { m_model.SetStep(step); }
    // The text box is rewritten by the next SetValue.
    void SetUnits(const wxString& units, bool spaced) { m_model.SetUnits(units, spaced); }
    // The arrows, and the text box only when the arrows changed; true when both changed.
    bool Enable(bool enable = true) override;
    bool IsMarked() const { return m_field.IsMarked(); }
    const CIntSpinModel& GetModel() const { return m_model; }

  protected:
    void DoSetToolTip(wxToolTip* tip) override;
    void ShowModel();

    CIntSpinModel m_model;
    SSpinField m_field;

  private:
    void OnTextEnter(wxCommandEvent& event);
    void OnSpinUp(wxSpinEvent& event);
    void OnSpinDown(wxSpinEvent& event);

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CSpinCtrl);
    wxDECLARE_EVENT_TABLE();
};

// A detune in cents: limits -50..+50, units "cent" with a blank, value 0.
class CSpinCtrlCent : public CSpinCtrl
{
  public:
    CSpinCtrlCent() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;

  private:
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CSpinCtrlCent);
    wxDECLARE_EVENT_TABLE();
};
