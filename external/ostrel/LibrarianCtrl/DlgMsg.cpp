/*
 * Builds a modal message box from a wxWidgets style mask and reports the answer with the standard
 * wxID values. The constructor lays out the icon, the wrapped text and the buttons the style asks
 * for, each with a private id that OnButton translates into the modal result. Closing the window
 * or pressing Escape bypasses the buttons and takes its result from CloseResult, which reads the
 * same stored style.
 */
#include "LibrarianCtrl/DlgMsg.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace Ostrel
{
CDlgMsg::CDlgMsg(wxWindow* parent, const wxString& message, const wxString& caption, long style)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX,
               "dialog"),
      m_style(style)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    top->Add(row, 0, 0);
    // Without one of these style bits the row holds text only. The question mark stays when none
    // of the three tests below matches.
    if (style & 0xF00)
    {
        wxArtID art = wxART_QUESTION;
        if (style & wxICON_EXCLAMATION)
            art = wxART_WARNING;
        else if (style & wxICON_ERROR)
            art = wxART_ERROR;
        else if (style & wxICON_INFORMATION)
            art = wxART_INFORMATION;
        auto* icon = new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX),
                                        wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
        row->Add(icon, 0, wxLEFT | wxTOP | wxBOTTOM, 20);
    }
    auto* text = new wxStaticText(this, wxID_ANY, message, wxDefaultPosition, wxSize(350, -1), 0, "staticText");
    text->Wrap(350);
    // The height follows the wrapped lines.
    text->SetInitialSize(wxSize(350, -1));
    row->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxALL, 20);
    // A style that names no button falls back to OK. The bit goes into m_style because the button
    // tests below read that member, not the parameter.
    if (!(m_style & (wxOK | wxCANCEL | wxYES_NO)))
        m_style |= wxOK;
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    top->Add(buttons, 0, wxEXPAND);
    // Slots in m_buttons are filled only for buttons created here, so the others stay null and the
    // accessors can test for them.
    auto add = [&](int index, int id, const char* label)
    {
        m_buttons[index] =
            new wxButton(this, id, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
        buttons->Add(m_buttons[index], 0, wxALL, 10);
        m_buttons[index]->Bind(wxEVT_BUTTON, &CDlgMsg::OnButton, this);
        return m_buttons[index];
    };
    if (m_style & wxOK)
        SetAffirmativeId(add(ButtonOK, IdOK, "OK")->GetId());
    if ((m_style & wxYES_NO) == wxYES_NO)
    {
        wxButton* yes = add(ButtonYes, IdYes, "Yes");
        wxButton* no = add(ButtonNo, IdNo, "No");
        SetAffirmativeId(IdYes);
        SetEscapeId(IdNo);
        (m_style & wxNO_DEFAULT ? no : yes)->SetDefault();
        (m_style & wxNO_DEFAULT ? no : yes)->SetFocus();
    }
    // Runs after the Yes/No block so that Cancel replaces No as the escape button: wxYES_NO |
    // wxCANCEL ends with IdCancel, in step with CloseResult.
    if (m_style & wxCANCEL)
        SetEscapeId(add(ButtonCancel, IdCancel, "Cancel")->GetId());
    SetSizerAndFit(top);
    Bind(wxEVT_CLOSE_WINDOW, &CDlgMsg::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CDlgMsg::OnCharHook, this);
    Raise();
}

void CDlgMsg::SetButtonLabel(int index, const wxString& label)
{
    if (index >= 0 && index < 4 && m_buttons[index])
        m_buttons[index]->SetLabel(label);
}

wxButton* CDlgMsg::GetButton(int index) const
{
    return index >= 0 && index < 4 ? m_buttons[index] : nullptr;
}

void CDlgMsg::OnButton(wxCommandEvent& event)
{
    switch (event.GetId())
    {
    case IdOK:
        EndModal(wxID_OK);
        break;
    case IdYes:
        EndModal(wxID_YES);
        break;
    case IdNo:
        EndModal(wxID_NO);
        break;
    // IdCancel lands here too.
    default:
        EndModal(wxID_CANCEL);
        break;
    }
}

// Cancel outranks No, and a box with neither answers wxID_OK when it is closed.
int CDlgMsg::CloseResult() const
{
    if (m_style & wxCANCEL)
        return wxID_CANCEL;
    if ((m_style & wxYES_NO) == wxYES_NO)
        return wxID_NO;
    return wxID_OK;
}

void CDlgMsg::OnClose(wxCloseEvent&)
{
    EndModal(CloseResult());
}

// The char hook sees a key before the focused child does, so Escape works from any button. Other
// keys must be skipped or they would never reach the controls.
void CDlgMsg::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE)
    {
        EndModal(CloseResult());
        return;
    }
    event.Skip();
}
} // namespace Ostrel
