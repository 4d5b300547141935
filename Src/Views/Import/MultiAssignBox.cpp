/*
 * Turns the controls of the multi-sample box into import options and starts two operations from
 * them: cutting the open file into strokes, and moving strokes that are already assigned. The page
 * calls FillOptions while it builds the options for an import, whereas the remap reads the same
 * controls directly. A control may be absent from the layout, so each pointer is tested before it
 * is used.
 */
#include "Views/Import/MultiAssignBox.h"

#include "Import/ImportOptions.h"
#include "Model/AudioFile.h"
#include "Model/Focus.h"
#include "Model/ProjectDoc.h"
#include "Model/ZoneOperations.h"
#include "Views/ImportView.h"
#include "Views/Widgets/SpinCtrl.h"
#include "Views/Widgets/SpinCtrlNote.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/xrc/xmlres.h>

CMultiAssignBox::CMultiAssignBox(CImportView& page) : m_page(page)
{
    m_startKey = FindLayoutControl<CSpinCtrlNote>(&page, "ID_PANEL_SPINNOTE_AUTO_STROKE_START", "CSpinCtrlNote");
    m_interval = FindLayoutControl<CSpinCtrl>(&page, "ID_SPINCTRL_NOTE_ASSIGN_INTERVAL", "CSpinCtrl");
    m_remap = FindLayoutControl<wxButton>(&page, "ID_BUTTON_MULTI_REMAP", "wxButton");
    m_threshold = FindLayoutControl<CSpinCtrl>(&page, "ID_SPINCTRL_ANALYZE_THRESHOLD", "CSpinCtrl");
    m_continuous = FindLayoutControl<wxCheckBox>(&page, "ID_CHECKBOX_MULTI_SAMPLE_CONTINUOUS", "wxCheckBox");
    m_assign = FindLayoutControl<wxButton>(&page, "ID_BUTTON_MULTI_ASSIGN", "wxButton");
    // Command events climb from a control to its parents, so the handlers sit on the page and are
    // told apart by id. The page keeps this box's address, so the box must stay in place while
    // events can still arrive.
    page.Bind(wxEVT_BUTTON, &CMultiAssignBox::OnAssign, this, XRCID("ID_BUTTON_MULTI_ASSIGN"));
    page.Bind(wxEVT_BUTTON, &CMultiAssignBox::OnRemap, this, XRCID("ID_BUTTON_MULTI_REMAP"));
    page.Bind(wxEVT_SPINCTRLNOTE_VALUE, &CMultiAssignBox::OnStartKey, this,
              XRCID("ID_PANEL_SPINNOTE_AUTO_STROKE_START"));
    // Zero lies inside this range, which is why FillOptions and OnRemap each deal with it. The
    // start values here, 1 and below -45, equal the fallbacks in MakeDefaultOptions.
    if (m_interval)
    {
        m_interval->SetMin(-48);
        m_interval->SetMax(48);
        m_interval->SetUnits("semi", true);
        m_interval->SetValue(1);
    }
    if (m_threshold)
    {
        m_threshold->SetUnits("dB", true);
        m_threshold->SetMin(-80);
        m_threshold->SetMax(0);
        m_threshold->SetValue(-45);
    }
}

void CMultiAssignBox::FillOptions(SImportOptions& options) const
{
    // Without the control the caller's start note stays as it was; the interval, in contrast, is
    // written in either case.
    if (m_startKey)
        options.m_startNote = m_startKey->GetNote();
    const int interval = m_interval ? m_interval->GetValue() : 1;
    // Strokes zero semitones apart would share one key, so 0 becomes 1, while 12 or -12 pass
    // unchanged.
    options.m_interval = interval == 0 ? 1 : interval;
    if (m_threshold)
        options.m_thresholdDb = m_threshold->GetValue();
}

CSpinCtrlNote* CMultiAssignBox::GetStartKey() const
{
    return m_startKey;
}

void CMultiAssignBox::EnableAssign(bool enable)
{
    if (m_assign)
        m_assign->Enable(enable);
}

void CMultiAssignBox::EnableRemap(bool enable)
{
    if (m_remap)
        m_remap->Enable(enable);
}

void CMultiAssignBox::OnAssign(wxCommandEvent&)
{
    CProjectDoc* doc = CProjectDoc::Get();
    const int openFile = m_page.GetAudioFileID();
    // The page reports -1 when no file is open; that and an id the document does not know both end
    // the action silently.
    const CAudioFile* file = doc && openFile != -1 ? doc->FindAudioFile(openFile) : nullptr;
    if (!file)
        return;
    // These options already hold the start key, interval and threshold, because MakeDefaultOptions
    // calls FillOptions. Only what sets this import apart is changed below.
    SImportOptions options = m_page.MakeDefaultOptions();
    options.m_useFileName = 0;
    options.m_continuous = m_continuous && m_continuous->GetValue() ? 1 : 0;
    options.m_importerType = 0;
    options.m_assignMode = 2;
    wxArrayString files;
    files.push_back(file->GetFullName());
    m_page.RunImport(files, wxArrayString(), options);
}

void CMultiAssignBox::OnRemap(wxCommandEvent&)
{
    CProjectDoc* doc = CProjectDoc::Get();
    if (!doc || !m_interval || !m_startKey)
        return;
    // An interval of 0 is refused here, not turned into 1 as for an import.
    if (m_interval->GetValue() == 0)
    {
        m_page.SetLabel("Nothing to do since remap interval is 0.");
        return;
    }
    // The constructor does the remapping; the object is kept only to ask for the outcome.
    CZoneRemap remap(*doc, m_page.GetAudioFileID(), m_startKey->GetNote(), m_interval->GetValue());
    m_page.SetLabel(remap.IsSuccess() ? wxString("Remapping completed.") : remap.GetMessage());
    // Runs after a failed remap too, and before the notification, so that listeners read an
    // updated document.
    doc->UpdateStructure();
    if (CFocus* focus = CFocus::Get())
        focus->NotifyStructureChanged();
}

void CMultiAssignBox::OnStartKey(wxCommandEvent&)
{
    if (CFocus* focus = CFocus::Get(); focus && m_startKey)
        focus->SetKey(m_startKey->GetNote(), true);
}
