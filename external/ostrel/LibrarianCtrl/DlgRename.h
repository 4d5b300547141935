#pragma once

#include <utility>
#include <vector>
#include <wx/dialog.h>

class wxComboBox;
class wxTextCtrl;

namespace Ostrel::LibrarianCtrl
{
// The characters a file name on the instrument may hold.
extern const char* const AllowedNameCharacters;

// Asks for a new file name.
class CDlgRename : public wxDialog
{
  public:
    CDlgRename(wxWindow* parent, wxWindowID id, const wxString& title, const wxString& name, unsigned maxLength);
    // The name field's text (wxWindow::GetName keeps the window name).
    wxString GetFileName() const;
    wxTextCtrl* GetNameField() const { return m_name; }

  private:
    wxTextCtrl* m_name;
};

// Asks for a new file name and a category.
class CDlgRename_V4 : public wxDialog
{
  public:
    static constexpr int NameFieldId = 15151;

    CDlgRename_V4(wxWindow* parent, wxWindowID id, const wxString& title, const wxString& name, unsigned maxLength,
                  const std::vector<int>& numbers, const wxArrayString& names, int category);
    // The name field's text (wxWindow::GetName keeps the window name).
    wxString GetFileName() const;
    // The selected position in the category box, -1 when none.
    int GetCategoryIndex() const;
    wxTextCtrl* GetNameField() const { return m_name; }
    wxComboBox* GetCategoryBox() const { return m_category; }

  private:
    void OnNameChanged(wxCommandEvent& event);

    std::vector<int> m_numbers;
    wxTextCtrl* m_name;
    wxComboBox* m_category;
};
} // namespace Ostrel::LibrarianCtrl
