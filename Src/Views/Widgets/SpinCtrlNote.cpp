#include "Views/Widgets/SpinCtrlNote.h"

#include "Model/AppConstants.h"

#include <wx/link.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

wxDEFINE_EVENT(wxEVT_SPINCTRLNOTE_VALUE, wxCommandEvent);

wxIMPLEMENT_DYNAMIC_CLASS(CSpinCtrlNote, CPnlCustomBase);
// Layouts name this class only by text; the main view pulls this file into the program.
wxFORCE_LINK_THIS_MODULE(SpinCtrlNote);

// clang-format off
wxBEGIN_EVENT_TABLE(CSpinCtrlNote, CPnlCustomBase)
    EVT_TEXT_ENTER(CSpinCtrlNote::TextId, CSpinCtrlNote::OnTextEnter)
    EVT_TEXT(CSpinCtrlNote::TextId, CSpinCtrlNote::OnText)
    EVT_SPIN_UP(CSpinCtrlNote::ArrowsId, CSpinCtrlNote::OnSpinUp)
    EVT_SPIN_DOWN(CSpinCtrlNote::ArrowsId, CSpinCtrlNote::OnSpinDown)
wxEND_EVENT_TABLE()
// clang-format on

bool CSpinCtrlNote::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    if (!wxPanel::Create(parent, id, pos, size, style, "panel"))
        return false;
    m_field.Create(this, TextId, ArrowsId, TextWidth);
    // The widest names of the editor's keys.
    m_field.FitTexts({"C#8", "G#0", "D#7", "A#5"});
    m_model = CNoteSpinModel();
    m_isQuiet = false;
    ShowModel();
    return true;
}

bool CSpinCtrlNote::SetNote(int note)
{
    const CNoteSpinModel::EChange change = m_model.SetNote(note);
    // A refused request puts the current name back as well.
    ShowModel();
    if ((change == CNoteSpinModel::Up || change == CNoteSpinModel::Down) && !m_isQuiet)
        PostSpinValueEvent(this, wxEVT_SPINCTRLNOTE_VALUE, change == CNoteSpinModel::Down ? 1 : 0);
    return change != CNoteSpinModel::Refused;
}

void CSpinCtrlNote::SetNoteQuiet(int note)
{
    m_isQuiet = true;
    SetNote(note);
    m_isQuiet = false;
}

void CSpinCtrlNote::SetMarkedRange(int low, int high)
{
    m_model.SetMarkedRange(low, high);
    ShowModel();
}

void CSpinCtrlNote::ShowModel()
{
    m_field.Show(m_model.Format(), m_model.IsOutOfRange(),
                 wxString::Format("Outside the instrument's keys (%s to %s)", NoteNumberToName(m_model.GetMarkLow()),
                                  NoteNumberToName(m_model.GetMarkHigh())));
}

bool CSpinCtrlNote::Enable(bool enable)
{
    return m_field.Enable(enable);
}

void CSpinCtrlNote::DoSetToolTip(wxToolTip* tip)
{
    m_field.SetTip(tip ? tip->GetTip() : wxString());
    CPnlCustomBase::DoSetToolTip(tip);
}

void CSpinCtrlNote::OnText(wxCommandEvent&)
{
    // The control writes its own text without a change notice, so every notice here is the user's.
    const wxString text = m_field.text->GetValue();
    if (!CNoteSpinModel::IsCompleteName(text))
        return;
    const int note = NoteNameToNumber(text);
    if (SetNote(note))
        return;
    if (note == -1)
        SayNotANote(text);
    else
        SayRefused(this,
                   wxString::Format("%s lies outside the keys %s to %s", text, NoteNumberToName(m_model.GetLowest()),
                                    NoteNumberToName(m_model.GetHighest())));
}

void CSpinCtrlNote::SayNotANote(const wxString& text) const
{
    SayRefused(this, wxString::Format("\"%s\" is not a note name (such as C4 or F#3)", text.Strip(wxString::both)));
}

void CSpinCtrlNote::OnTextEnter(wxCommandEvent&)
{
    // An incomplete name gives way to the note the control holds, and the user is told; a complete
    // one was taken or refused with its reason as it was typed.
    const wxString text = m_field.text->GetValue();
    if (text != m_model.Format() && !CNoteSpinModel::IsCompleteName(text))
        SayNotANote(text);
    ShowModel();
    ReturnFocusToView();
}

void CSpinCtrlNote::OnSpinUp(wxSpinEvent&)
{
    SetNote(m_model.GetNote() + 1);
}

void CSpinCtrlNote::OnSpinDown(wxSpinEvent&)
{
    SetNote(m_model.GetNote() - 1);
}
