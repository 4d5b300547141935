/*
 * Edits a gain that the model holds in dB and the page exchanges as a linear factor. Typed and
 * stepped values are clamped by the model, while SetGain keeps a factor from the document as it is
 * and lets ShowModel mark it. The handlers change the model, show it and then post the event, so
 * the page reads the final value through GetGain.
 */
#include "Views/Widgets/SpinCtrldB.h"

#include "Model/AppConstants.h"
#include "Views/Widgets/NumberText.h"

#include <wx/link.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

wxDEFINE_EVENT(wxEVT_SPINCTRLDB_VALUE, wxCommandEvent);

wxIMPLEMENT_DYNAMIC_CLASS(CSpinCtrldB, CPnlCustomBase);
// Layouts name this class only by text; the main view pulls this file into the program.
wxFORCE_LINK_THIS_MODULE(SpinCtrldB);

// clang-format off
wxBEGIN_EVENT_TABLE(CSpinCtrldB, CPnlCustomBase)
    EVT_TEXT_ENTER(CSpinCtrldB::TextId, CSpinCtrldB::OnTextEnter)
    EVT_SPIN_UP(CSpinCtrldB::ArrowsId, CSpinCtrldB::OnSpinUp)
    EVT_SPIN_DOWN(CSpinCtrldB::ArrowsId, CSpinCtrldB::OnSpinDown)
wxEND_EVENT_TABLE()
// clang-format on

bool CSpinCtrldB::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    if (!wxPanel::Create(parent, id, pos, size, style, "panel"))
        return false;
    m_field.Create(this, TextId, ArrowsId, TextWidth);
    m_model = CGainSpinModel();
    m_model.SetLimits(CAppConstants::GetMinGain(), CAppConstants::GetMaxGain());
    // Factor 1.0 is 20 * log10(1) = 0 dB.
    SetGain(1.0);
    return true;
}

bool CSpinCtrldB::SetValue(double dB)
{
    if (!m_model.SetValue(dB))
        return false;
    ShowModel();
    return true;
}

bool CSpinCtrldB::SetGain(double factor)
{
    // A factor of 4.0 becomes about 12.04 dB and stays there, above the +9 dB limit and marked. A
    // refused factor leaves both value and text unchanged.
    if (!m_model.ShowGain(factor))
        return false;
    ShowModel();
    return true;
}

void CSpinCtrldB::ShowModel()
{
    // The fixed sample reserves room for a minus sign from the start, so ordinary values do not
    // change the width. The current text is added for gains beyond the limits, such as "-12.0 dB".
    m_field.FitTexts({"-9.0 dB", m_model.Format()});
    m_field.Show(m_model.Format(), m_model.IsOutOfRange(),
                 "Outside the range " + NumberText::FormatFixed(m_model.GetMin(), 1) + " to " +
                     NumberText::FormatFixed(m_model.GetMax(), 1) + " dB");
}

bool CSpinCtrldB::Enable(bool enable)
{
    return m_field.Enable(enable);
}

void CSpinCtrldB::DoSetToolTip(wxToolTip* tip)
{
    m_field.SetTip(tip ? tip->GetTip() : wxString());
    CPnlCustomBase::DoSetToolTip(tip);
}

void CSpinCtrldB::OnTextEnter(wxCommandEvent&)
{
    const wxString typed = m_field.text->GetValue();
    double asked = 0;
    // Enter stores the clamped number, so the text is parsed again below to learn what was asked
    // for. Typing "12" stores 9, and since 12 differs from 9 the user is told about the clamping;
    // a number within the limits compares equal and gives no message.
    const bool isTaken = m_model.Enter(typed);
    const wxString range =
        NumberText::FormatFixed(m_model.GetMin(), 1) + " to " + NumberText::FormatFixed(m_model.GetMax(), 1) + " dB";
    if (!isTaken)
        SayRefused(this, wxString::Format("\"%s\" is not a gain in dB (%s)", typed.Strip(wxString::both), range));
    else if (CGainSpinModel::Parse(typed, asked) && asked != m_model.GetValue())
        SayRefused(this, wxString::Format("%s dB lies outside %s; set to %s", NumberText::FormatFixed(asked, 1), range,
                                          m_model.Format()));
    // Refused text gives way to the value the control holds.
    ShowModel();
    // A clamped entry counts as taken and is posted; text that is no number is not.
    if (isTaken)
        PostSpinValueEvent(this, wxEVT_SPINCTRLDB_VALUE);
}

void CSpinCtrldB::OnSpinUp(wxSpinEvent&)
{
    // No test for a change follows, so a press at the limit posts as well, unlike in CSpinCtrl.
    m_model.StepUp();
    ShowModel();
    PostSpinValueEvent(this, wxEVT_SPINCTRLDB_VALUE);
}

void CSpinCtrldB::OnSpinDown(wxSpinEvent&)
{
    m_model.StepDown();
    ShowModel();
    PostSpinValueEvent(this, wxEVT_SPINCTRLDB_VALUE);
}
