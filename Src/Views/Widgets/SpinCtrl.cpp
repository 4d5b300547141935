/*
 * Connects a whole-number model to a text box with arrows. Typed text and arrow presses go to
 * m_model first; ShowModel then writes the model's text back into the box, so the box never holds
 * a value of its own. Values set by the page take the same path but post no event. The cent
 * variant runs the base Create and then replaces limits, units and value.
 */
#include "Views/Widgets/SpinCtrl.h"

#include "Model/AppConstants.h"

#include <wx/link.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

wxDEFINE_EVENT(wxEVT_SPINCTRL_VALUE, wxCommandEvent);

wxIMPLEMENT_DYNAMIC_CLASS(CSpinCtrl, CPnlCustomBase);
wxIMPLEMENT_DYNAMIC_CLASS(CSpinCtrlCent, CSpinCtrl);
// Layouts name these classes only by text; the main view pulls this file into the program.
wxFORCE_LINK_THIS_MODULE(SpinCtrl);

// clang-format off
wxBEGIN_EVENT_TABLE(CSpinCtrl, CPnlCustomBase)
    EVT_TEXT_ENTER(CSpinCtrl::TextId, CSpinCtrl::OnTextEnter)
    EVT_SPIN_UP(CSpinCtrl::ArrowsId, CSpinCtrl::OnSpinUp)
    EVT_SPIN_DOWN(CSpinCtrl::ArrowsId, CSpinCtrl::OnSpinDown)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(CSpinCtrlCent, CSpinCtrl)
wxEND_EVENT_TABLE()
// clang-format on

bool CSpinCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    if (!wxPanel::Create(parent, id, pos, size, style, "panel"))
        return false;
    // A layout width of 60 gives a text box of 60 - 16 = 44; the default width of -1 gives 36.
    m_field.Create(this, TextId, ArrowsId, size.x > 0 ? size.x - SSpinField::ArrowsWidth : DefaultTextWidth);
    m_model = CIntSpinModel();
    SetValue(1);
    return true;
}

bool CSpinCtrl::SetValue(int value)
{
    if (!m_model.SetValue(value))
        return false;
    ShowModel();
    return true;
}

void CSpinCtrl::ShowValue(int value)
{
    m_model.ShowValue(value);
    ShowModel();
}

void CSpinCtrl::ShowModel()
{
    // The limits are formatted on a copy, so they carry the same units while the held value stays
    // as it is.
    CIntSpinModel limit = m_model;
    limit.ShowValue(m_model.GetMin());
    const wxString low = limit.Format();
    limit.ShowValue(m_model.GetMax());
    // The held value is measured too, because ShowValue may have put a longer number there than
    // either limit.
    m_field.FitTexts({low, limit.Format(), m_model.Format()});
    m_field.Show(m_model.Format(), m_model.IsOutOfRange(),
                 wxString::Format("Outside the range %d to %d", m_model.GetMin(), m_model.GetMax()));
}

bool CSpinCtrl::Enable(bool enable)
{
    return m_field.Enable(enable);
}

void CSpinCtrl::DoSetToolTip(wxToolTip* tip)
{
    // The tip must reach the children because they cover the panel. A null tip becomes an empty
    // text, which leaves just the range hint of a marked value.
    m_field.SetTip(tip ? tip->GetTip() : wxString());
    CPnlCustomBase::DoSetToolTip(tip);
}

void CSpinCtrl::OnTextEnter(wxCommandEvent&)
{
    const wxString typed = m_field.text->GetValue();
    int value = 0;
    // Enter fails both for text that is no number and for a number outside the limits; the second
    // Parse tells them apart. With limits -100 to 100, "abc" ends in the second branch and "150"
    // in the last.
    if (m_model.Enter(typed))
        PostSpinValueEvent(this, wxEVT_SPINCTRL_VALUE);
    else if (!m_model.Parse(typed, value))
        SayRefused(this, wxString::Format("\"%s\" is not a whole number", typed.Strip(wxString::both)));
    else
    {
        const auto format = [this](int shown)
        {
            CIntSpinModel model = m_model;
            model.ShowValue(shown);
            return model.Format();
        };
        SayRefused(this, wxString::Format("%s lies outside %s to %s", format(value), format(m_model.GetMin()),
                                          format(m_model.GetMax())));
    }
    // Refused text gives way to the value the control holds.
    ShowModel();
    ReturnFocusToView();
}

void CSpinCtrl::OnSpinUp(wxSpinEvent&)
{
    // The step starts from the held value, not from text typed without Enter. A refused step
    // returns before anything is redrawn or posted.
    if (!m_model.StepUp())
        return;
    ShowModel();
    PostSpinValueEvent(this, wxEVT_SPINCTRL_VALUE);
}

void CSpinCtrl::OnSpinDown(wxSpinEvent&)
{
    if (!m_model.StepDown())
        return;
    ShowModel();
    PostSpinValueEvent(this, wxEVT_SPINCTRL_VALUE);
}

bool CSpinCtrlCent::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    if (!CSpinCtrl::Create(parent, id, pos, size, style))
        return false;
    SetMax(CAppConstants::GetMaxDetune());
    SetMin(CAppConstants::GetMinDetune());
    SetUnits("cent", true);
    // Comes last because it is checked against the new limits and rewrites the box, which still
    // shows the base value 1 without units.
    SetValue(0);
    return true;
}
