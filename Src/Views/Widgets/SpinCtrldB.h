#pragma once

#include "Views/PnlCustomBase.h"
#include "Views/Widgets/SpinField.h"
#include "Views/Widgets/SpinModels.h"

class wxSpinEvent;
class wxToolTip;

// Posted by CSpinCtrldB after every change the user makes, also a press at a limit (id and object
// the control; no data: the page reads GetGain).
wxDECLARE_EVENT(wxEVT_SPINCTRLDB_VALUE, wxCommandEvent);

// A gain edited in dB ("-3.5 dB") between -9 and +9 dB, stepped by 0.1 dB; the page reads and sets
// it as a linear factor. What the user types or steps is clamped into the limits. GUI thread only.
class CSpinCtrldB : public CPnlCustomBase
{
  public:
    static constexpr int TextId = 30500;
    static constexpr int ArrowsId = 30501;
    // The text box width, whatever the layout gives.
    static constexpr int TextWidth = 46;

    CSpinCtrldB() = default;

    // Step 0.1 dB, limits -9..+9 dB, value 0 dB.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;

    // Clamps into the limits, stores and shows it; posts nothing. A value that is not a number is
    // refused (false).
    bool SetValue(double dB);
    double GetValue() const { return m_model.GetValue(); }
    // The value as a linear factor, 10^(dB / 20).
    double GetGain() const { return m_model.GetGain(); }
    // Shows a factor that the document holds, unclamped (a gain outside the limits is marked); posts
    // nothing. A factor that is not a positive finite number is refused (false).
    bool SetGain(double factor);
    bool Enable(bool enable = true) override;
    bool IsMarked() const { return m_field.IsMarked(); }
    const CGainSpinModel& GetModel() const { return m_model; }

  protected:
    void DoSetToolTip(wxToolTip* tip) override;

  private:
    void ShowModel();
    void OnTextEnter(wxCommandEvent& event);
    void OnSpinUp(wxSpinEvent& event);
    void OnSpinDown(wxSpinEvent& event);

    CGainSpinModel m_model;
    SSpinField m_field;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CSpinCtrldB);
    wxDECLARE_EVENT_TABLE();
};
