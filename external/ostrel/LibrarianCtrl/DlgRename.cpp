/*
 * Provides two rename prompts, one with a name field alone and one with a category box beside it.
 * Both get their field from NameField, which filters typed characters and caps the length, and the
 * caller reads the outcome through the getters. The second dialog also ties its OK button to the
 * field, so that it is enabled only while there is some text.
 */
#include "LibrarianCtrl/DlgRename.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

namespace Ostrel::LibrarianCtrl
{
const char* const AllowedNameCharacters = " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";

namespace
{
// A maxLength of 0 leaves the length unlimited. The local validator may go out of scope because
// the control keeps its own clone.
wxTextCtrl* NameField(wxWindow* parent, wxWindowID id, const wxString& name, unsigned maxLength, const wxSize& size)
{
    wxTextValidator validator(wxFILTER_INCLUDE_CHAR_LIST);
    wxArrayString characters;
    // The include list takes one string per character, so the constant is split up.
    for (const char* c = AllowedNameCharacters; *c; ++c)
        characters.Add(wxString(*c));
    validator.SetIncludes(characters);
    auto* field = new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, size, 0, validator);
    if (maxLength > 0)
        field->SetMaxLength(maxLength);
    // ChangeValue, unlike SetValue, sends no wxEVT_TEXT.
    field->ChangeValue(name);
    return field;
}
} // namespace

CDlgRename::CDlgRename(wxWindow* parent, wxWindowID id, const wxString& title, const wxString& name, unsigned maxLength)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog")
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->AddSpacer(5);
    top->Add(new wxStaticText(this, wxID_ANY, "Enter new file name"), 0, wxLEFT | wxRIGHT, 20);
    top->AddSpacer(5);
    m_name = NameField(this, wxID_ANY, name, maxLength, wxDefaultSize);
    top->Add(m_name, 0, wxEXPAND | wxLEFT | wxRIGHT, 20);
    top->AddSpacer(10);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 20);
    top->AddSpacer(5);
    SetSizerAndFit(top);
    // Centring works from the current size, so it has to follow the fit.
    Centre();
    m_name->SetFocus();
    m_name->SelectAll();
}

wxString CDlgRename::GetFileName() const
{
    return m_name->GetValue();
}

CDlgRename_V4::CDlgRename_V4(wxWindow* parent, wxWindowID id, const wxString& title, const wxString& name,
                             unsigned maxLength, const std::vector<int>& numbers, const wxArrayString& names,
                             int category)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog"),
      m_numbers(numbers)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, wxID_ANY, "File Name"), 0, wxBOTTOM, 5);
    m_name = NameField(this, NameFieldId, name, maxLength, wxSize(150, -1));
    left->Add(m_name, 0, wxEXPAND);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(this, wxID_ANY, "Category"), 0, wxBOTTOM, 5);
    m_category = new wxComboBox(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, names,
                                wxCB_READONLY | wxCB_DROPDOWN);
    // The numbers and names run in parallel, and the box works with positions. With numbers {0, 4,
    // 7} and category 4, position 1 is selected. An unknown category selects nothing, and of
    // duplicates the last one wins.
    for (size_t i = 0; i < m_numbers.size(); ++i)
        if (m_numbers[i] == category)
            m_category->SetSelection(static_cast<int>(i));
    right->Add(m_category, 0, wxEXPAND);
    row->Add(left, 0, wxALL, 10);
    row->Add(right, 0, wxALL, 10);
    top->Add(row, 0, wxEXPAND);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    SetSizerAndFit(top);
    Centre();
    m_name->Bind(wxEVT_TEXT, &CDlgRename_V4::OnNameChanged, this);
    // Filling the field raised no text event, so the first state of OK is set by hand;
    // OnNameChanged keeps it current from then on.
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->Enable(!m_name->IsEmpty());
    m_name->SetFocus();
    m_name->SelectAll();
}

wxString CDlgRename_V4::GetFileName() const
{
    return m_name->GetValue();
}

int CDlgRename_V4::GetCategoryIndex() const
{
    return m_category->GetSelection();
}

void CDlgRename_V4::OnNameChanged(wxCommandEvent& event)
{
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->Enable(!m_name->IsEmpty());
    event.Skip();
}
} // namespace Ostrel::LibrarianCtrl
