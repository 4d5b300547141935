/*
 * Gathers the files selected in the list, or the open file when none is selected, and hands them
 * to the page for an import in assign mode 1. The two radios settle a single option, the name
 * mode, which is kept in a flag so that the import does not have to read the radios.
 */
#include "Views/Import/SingleAssignBox.h"

#include "Model/AudioFile.h"
#include "Model/ProjectDoc.h"
#include "Views/AudioFileList.h"
#include "Views/ImportView.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/xrc/xmlres.h>

#include <vector>

CSingleAssignBox::CSingleAssignBox(CImportView& page) : m_page(page)
{
    m_name = FindLayoutControl<wxRadioButton>(&page, "ID_RADIOBUTTON_ASSIGN_NAME", "wxRadioButton");
    m_number = FindLayoutControl<wxRadioButton>(&page, "ID_RADIOBUTTON_ASSIGN_NUMBER", "wxRadioButton");
    m_assign = FindLayoutControl<wxButton>(&page, "ID_BUTTON_SINGLE_ASSIGN", "wxButton");
    // The flag starts from the layout's own choice, and is true when the layout has no name radio.
    m_isNameMode = !m_name || m_name->GetValue();
    page.Bind(wxEVT_BUTTON, &CSingleAssignBox::OnAssign, this, XRCID("ID_BUTTON_SINGLE_ASSIGN"));
    page.Bind(wxEVT_RADIOBUTTON, &CSingleAssignBox::OnName, this, XRCID("ID_RADIOBUTTON_ASSIGN_NAME"));
    page.Bind(wxEVT_RADIOBUTTON, &CSingleAssignBox::OnNumber, this, XRCID("ID_RADIOBUTTON_ASSIGN_NUMBER"));
}

void CSingleAssignBox::EnableAssign(bool enable)
{
    if (m_assign)
        m_assign->Enable(enable);
}

void CSingleAssignBox::OnAssign(wxCommandEvent&)
{
    SImportOptions options = m_page.MakeDefaultOptions();
    options.m_assignMode = 1;
    options.m_useFileName = 1;
    // Replaces the page's default of 2: 0 goes by name, 1 by number.
    options.m_nameMode = m_isNameMode ? 0 : 1;
    wxArrayString files;
    std::vector<int> ids;
    if (CAudioFileList* list = m_page.GetFileList())
        list->GetSelectedIds(ids);
    // The open file is only a fallback: with files 3 and 5 selected while 7 is open, 7 is not
    // imported.
    if (ids.empty() && m_page.GetAudioFileID() != -1)
        ids.push_back(m_page.GetAudioFileID());
    CProjectDoc* doc = CProjectDoc::Get();
    // Ids the document cannot resolve are skipped. If nothing is left, no import starts and the
    // interface is never locked.
    for (int id : ids)
        if (const CAudioFile* file = doc ? doc->FindAudioFile(id) : nullptr)
            files.push_back(file->GetFullName());
    if (!files.empty())
        m_page.RunImport(files, wxArrayString(), options);
}

void CSingleAssignBox::OnName(wxCommandEvent&)
{
    SetNameMode(true);
}

void CSingleAssignBox::OnNumber(wxCommandEvent&)
{
    SetNameMode(false);
}

void CSingleAssignBox::SetNameMode(bool isNameMode)
{
    // Setting a wxRadioButton from code sends no event, so the calls below do not come back
    // through OnName or OnNumber.
    m_isNameMode = isNameMode;
    wxRadioButton* chosen = isNameMode ? m_name : m_number;
    wxRadioButton* other = isNameMode ? m_number : m_name;
    if (chosen)
        chosen->SetValue(true);
    if (other)
        other->SetValue(false);
}
