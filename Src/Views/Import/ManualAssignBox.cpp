/*
 * Turns the graph's selection into a new stroke on a free key, and removes, moves or enables the
 * stroke that has the focus. Control events arrive through the page; handlers that add, remove or
 * move strokes change the document first, then update its structure, and only then set the focus.
 * Across such changes a stroke is remembered by its global ID and a zone by its key, not by
 * pointer. The selection is kept by the graph panel, so typed and stepped ends are written back
 * there. UpdateSelectionTexts has to run before ShowFocusedStroke, which reads the state of the
 * Assign button that the former sets.
 */
#include "Views/Import/ManualAssignBox.h"

#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/Import/ImportGraphPanel.h"
#include "Views/Import/ImportPageHelpers.h"
#include "Views/ImportView.h"
#include "Views/Widgets/NumberText.h"
#include "Views/Widgets/SpinCtrlNote.h"
#include "Views/Widgets/SpinField.h"
#include "Views/Widgets/SpinModels.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

CManualAssignBox::CManualAssignBox(CImportView& page) : m_page(page)
{
    // The lookups are by layout name and class. The rest of the class tests these pointers before
    // use, so a control that is absent from the layout costs its function and not the page.
    m_rootKey = FindLayoutControl<CSpinCtrlNote>(&page, "ID_PANEL_MANUAL_STROKE_NOTE", "CSpinCtrlNote");
    m_focusedStrokeKey =
        FindLayoutControl<CSpinCtrlNote>(&page, "ID_PANEL_SPINCTRL_NOTE_FOCUSED_STROKE", "CSpinCtrlNote");
    m_selectionStartText = FindLayoutControl<wxTextCtrl>(&page, "ID_TEXTCTRL_SELECTION_START", "wxTextCtrl");
    m_selectionStartSpin = FindLayoutControl<wxWindow>(&page, "ID_SPINBUTTON_SELECTION_START", "CSpinArrows");
    m_selectionStopText = FindLayoutControl<wxTextCtrl>(&page, "ID_TEXTCTRL_SELECTION_STOP", "wxTextCtrl");
    m_selectionStopSpin = FindLayoutControl<wxWindow>(&page, "ID_SPINBUTTON_SELECTION_STOP", "CSpinArrows");
    m_strokeEnabled = FindLayoutControl<wxCheckBox>(&page, "ID_CHECKBOX_FOCUSED_STROKE_ENABLED", "wxCheckBox");
    m_deassign = FindLayoutControl<wxButton>(&page, "ID_BUTTON_MANUAL_DEASSIGN", "wxButton");
    m_manualAssign = FindLayoutControl<wxButton>(&page, "ID_BUTTON_MANUAL_ASSIGN", "wxButton");
    m_deassignAll = FindLayoutControl<wxButton>(&page, "ID_BUTTON_DEASSIGN_ALL", "wxButton");

    // The handlers are bound on the page, not on the buttons: command events travel up from a
    // child to its parents, and the XRC ID picks out the control. Binding therefore works without
    // the control's pointer.
    const auto button = [this, &page](const char* name, void (CManualAssignBox::*handler)(wxCommandEvent&))
    { page.Bind(wxEVT_BUTTON, handler, this, XRCID(name)); };
    button("ID_BUTTON_MANUAL_DEASSIGN", &CManualAssignBox::OnDeassign);
    button("ID_BUTTON_MANUAL_ASSIGN", &CManualAssignBox::OnManualAssign);
    button("ID_BUTTON_DEASSIGN_ALL", &CManualAssignBox::OnDeassignAll);
    page.Bind(wxEVT_CHECKBOX, &CManualAssignBox::OnStrokeEnabled, this, XRCID("ID_CHECKBOX_FOCUSED_STROKE_ENABLED"));
    page.Bind(wxEVT_SPINCTRLNOTE_VALUE, &CManualAssignBox::OnFocusedStrokeKey, this,
              XRCID("ID_PANEL_SPINCTRL_NOTE_FOCUSED_STROKE"));
    page.Bind(wxEVT_SPINCTRLNOTE_VALUE, &CManualAssignBox::OnRootKey, this, XRCID("ID_PANEL_MANUAL_STROKE_NOTE"));
    page.Bind(wxEVT_TEXT_ENTER, &CManualAssignBox::OnSelectionStartText, this, XRCID("ID_TEXTCTRL_SELECTION_START"));
    page.Bind(wxEVT_TEXT_ENTER, &CManualAssignBox::OnSelectionStopText, this, XRCID("ID_TEXTCTRL_SELECTION_STOP"));
    page.Bind(wxEVT_SPIN_UP, &CManualAssignBox::OnSelectionStartUp, this, XRCID("ID_SPINBUTTON_SELECTION_START"));
    page.Bind(wxEVT_SPIN_DOWN, &CManualAssignBox::OnSelectionStartDown, this, XRCID("ID_SPINBUTTON_SELECTION_START"));
    page.Bind(wxEVT_SPIN_UP, &CManualAssignBox::OnSelectionStopUp, this, XRCID("ID_SPINBUTTON_SELECTION_STOP"));
    page.Bind(wxEVT_SPIN_DOWN, &CManualAssignBox::OnSelectionStopDown, this, XRCID("ID_SPINBUTTON_SELECTION_STOP"));

    StartNoteControl(m_rootKey);
    StartNoteControl(m_focusedStrokeKey);
    // Read after StartNoteControl, so that the fallback note is the one the spin starts on.
    m_lastRootKey = m_rootKey ? m_rootKey->GetNote() : DefaultNoteKey;
}

// ---- Assigning and deassigning ----

void CManualAssignBox::ManualAssign(int start, int end, int key)
{
    CProjectDoc* doc = CProjectDoc::Get();
    CStrokeProxy* proxy = m_page.GetFileProxy();
    if (!doc || !proxy)
        return;
    // Holds the range to the file before anything is created. In a file of 1000 frames, 900 to
    // 1200 becomes 900 to 1000, while 1200 to 1300 becomes 1200 to 1000 and is dropped by the test
    // below. The "no selection" pair -1 and -1 becomes 0 to -1 and is dropped too.
    end = std::min(end, proxy->GetLength());
    start = std::max(start, 0);
    if (end - start <= 0)
        return;
    wxBusyCursor busy;
    m_page.SetLabel("Creating sample..");
    // The peak is measured over the range already held to the file, the same frames that the
    // stroke receives.
    const float peak = proxy->GetMinMax(start, end);
    const int result =
        doc->AddStroke(m_page.GetAudioFileID(), peak, key, 0, start, end, -1, -1, -1, -1, false, 0, true);
    // A refused stroke leaves the structure and the focus as they were; only the label tells the
    // user.
    if (result != CProjectDoc::AddStrokeOk)
    {
        m_page.SetLabel("Sample assign failed.");
        return;
    }
    doc->UpdateStructure();
    // AddStroke returns a result code and not an ID, so the new stroke's ID is asked of the
    // document, before anything else can add another stroke.
    if (CFocus* focus = CFocus::Get())
        focus->SelectStroke(doc->GetLastGlobalStrokeID());
    m_page.SetLabel("Sample assigned.");
}

void CManualAssignBox::AssignSelection()
{
    CImportGraphPanel& graph = m_page.GetGraphPanel();
    // Both ends are copied before the selection is cleared, since clearing sets them to -1. The
    // selection stays cleared even when the assignment then fails.
    const int start = graph.GetSelectionStart();
    const int end = graph.GetSelectionEnd();
    graph.SetSelectionRange(-1, -1);
    // Must come before the note is read below, because it may move the spin from an occupied key
    // to a free one.
    UpdateRootKey();
    ManualAssign(start, end, m_rootKey ? m_rootKey->GetNote() : DefaultNoteKey);
}

void CManualAssignBox::DeassignStroke(int globalID)
{
    CProjectDoc* doc = CProjectDoc::Get();
    CFocus* focus = CFocus::Get();
    int zoneID = -1;
    int layer = -1;
    // LocateStroke serves here as a test that the stroke exists; the zone and layer it reports are
    // not used further.
    if (!doc || globalID < 0 || !doc->LocateStroke(globalID, zoneID, layer))
    {
        m_page.SetLabel("Sample deassign failed.");
        return;
    }
    // Taken before the removal, because the zone may disappear along with its last stroke. The key
    // number is still good for a lookup afterwards, which a zone pointer would not be.
    const int key = FocusedZoneKey();
    if (!doc->RemoveStroke(globalID, true))
    {
        m_page.SetLabel("Sample deassign failed.");
        return;
    }
    doc->UpdateStructure();
    m_page.GetGraphPanel().ForgetStroke(globalID);
    if (focus)
    {
        // The zone is looked up afresh by its key. If no zone was focused (-1), or the focused one
        // went with the stroke, the focus falls back to the open file.
        const CCommonZone* zone = key != -1 ? doc->FindZone(key) : nullptr;
        if (zone)
            focus->SelectZone(zone->m_zoneID, true);
        else
            focus->SelectFile(m_page.GetAudioFileID(), true);
    }
    m_page.SetLabel("Sample deassigned.");
    if (focus)
        focus->NotifyFocusChanged();
}

void CManualAssignBox::SetStrokeEnabled(int globalID, bool enable)
{
    CFocus* focus = CFocus::Get();
    if (!focus)
        return;
    focus->SetStrokeEnabled(globalID, enable);
    // Ranges and colours are redone after the state has changed and before the notification, so
    // that views redrawing on it find the new colours.
    RecolourFocusedMap();
    focus->NotifyFocusChanged();
}

void CManualAssignBox::OnManualAssign(wxCommandEvent&)
{
    AssignSelection();
}

void CManualAssignBox::OnDeassign(wxCommandEvent&)
{
    CFocus* focus = CFocus::Get();
    if (CCommonStroke* stroke = focus ? focus->GetStroke() : nullptr)
        DeassignStroke(stroke->GetGlobalID());
}

void CManualAssignBox::OnDeassignAll(wxCommandEvent&)
{
    CProjectDoc* doc = CProjectDoc::Get();
    const int openFile = m_page.GetAudioFileID();
    if (!doc || openFile == -1)
        return;
    // As in DeassignStroke, the key is remembered before the removal, which can take the focused
    // zone with it.
    const int key = FocusedZoneKey();
    std::vector<int> removed;
    doc->RemoveStrokesOfFile(openFile, removed);
    doc->UpdateStructure();
    m_page.GetGraphPanel().SetFocusedRegion(-1);
    CFocus* focus = CFocus::Get();
    // Without a focus object there is nothing to send the notification through, so the page is
    // refreshed directly.
    if (!focus)
    {
        m_page.RefreshView();
        return;
    }
    const CCommonZone* zone = key != -1 ? doc->FindZone(key) : nullptr;
    if (zone)
        focus->SelectZone(zone->m_zoneID, false);
    else
        focus->SelectFile(openFile, false);
    focus->NotifyStructureChanged();
}

void CManualAssignBox::OnStrokeEnabled(wxCommandEvent& event)
{
    CFocus* focus = CFocus::Get();
    if (CCommonStroke* stroke = focus ? focus->GetStroke() : nullptr)
        SetStrokeEnabled(stroke->GetGlobalID(), event.IsChecked());
}

// ---- Keys ----

void CManualAssignBox::UpdateRootKey()
{
    CProjectDoc* doc = CProjectDoc::Get();
    if (!doc || !m_rootKey)
        return;
    // The search starts at the note now shown, and the other direction is tried only when the
    // first yields -1. If both fail, the spin keeps its note. For example, with the spin on 60, a
    // first result of -1 and a second of 64 move it to 64.
    int key = doc->FindFreeZoneNo(m_rootKey->GetNote(), 0);
    if (key == -1)
        key = doc->FindFreeZoneNo(m_rootKey->GetNote(), 1);
    if (key != -1 && key != m_rootKey->GetNote())
        m_rootKey->SetNoteQuiet(key);
    // Recorded even when the note did not change, since OnRootKey returns to this value when it
    // finds no free key.
    m_lastRootKey = m_rootKey->GetNote();
}

void CManualAssignBox::OnFocusedStrokeKey(wxCommandEvent& event)
{
    CProjectDoc* doc = CProjectDoc::Get();
    CFocus* focus = CFocus::Get();
    CCommonStroke* stroke = focus ? focus->GetStroke() : nullptr;
    const CMapZone* zone = focus ? focus->GetMapZone() : nullptr;
    if (!doc || !stroke || !zone || !m_focusedStrokeKey)
        return;
    // The spin already shows the new note when this runs, so the stroke's present key has to come
    // from its zone.
    const int from = zone->GetNo();
    const int wanted = m_focusedStrokeKey->GetNote();
    if (wanted == from)
        return;
    const bool isDown = event.GetInt() == 1;
    const int key = doc->FindFreeZoneNo(wanted, isDown ? 1 : 0);
    // A key that holds a sample sends it on to the next free key: the user is told where it went.
    if (const wxString moved = KeyMoveSentence(wanted, key, from, isDown); !moved.empty())
        SayRefused(m_focusedStrokeKey, moved);
    // The message above is worked out first, so it can also cover a move that does not happen. The
    // spin then returns to the stroke's key: a stroke on 60 sent towards 61 with no free key there
    // shows 60 again.
    if (key == -1 || key == from)
    {
        m_focusedStrokeKey->SetNoteQuiet(from);
        return;
    }
    // Copied before the move, so that selecting the stroke afterwards does not depend on the old
    // pointer.
    const int globalID = stroke->GetGlobalID();
    doc->MoveStroke(globalID, from, key);
    doc->UpdateStructure();
    focus->SelectStroke(globalID);
}

void CManualAssignBox::OnRootKey(wxCommandEvent& event)
{
    CProjectDoc* doc = CProjectDoc::Get();
    if (!doc || !m_rootKey)
        return;
    // The search runs the way the user turned the spin; without a free key that way the spin keeps
    // its old note.
    const int key = doc->FindFreeZoneNo(m_rootKey->GetNote(), event.GetInt() == 1 ? 1 : 0);
    // With a last note of 60 and the spin turned to 61, a search that yields 62 puts the spin on
    // 62, and one that yields -1 puts it back on 60.
    m_rootKey->SetNoteQuiet(key != -1 ? key : m_lastRootKey);
    m_lastRootKey = m_rootKey->GetNote();
    if (CFocus* focus = CFocus::Get())
        focus->SetKey(m_rootKey->GetNote(), true);
}

// ---- What the box shows ----

void CManualAssignBox::UpdateSelectionTexts()
{
    const CStrokeProxy* proxy = m_page.GetFileProxy();
    const int start = m_page.GetSelectionStart();
    const int end = m_page.GetSelectionEnd();
    // The -1 start of an absent selection fails this test, and so does a bare cursor, whose two
    // ends are equal.
    const bool hasSelection = proxy && std::abs(end - start) >= 1 && start >= 0;
    // The fallback rate keeps the divisions below from dividing by zero. At 44100, frame 66150 is
    // shown as 1.50s.
    const double rate = proxy && proxy->GetSampleRate() > 0 ? proxy->GetSampleRate() : 44100.0;
    if (hasSelection)
    {
        if (m_selectionStartText)
            m_selectionStartText->ChangeValue(wxString::Format("%.2fs", start / rate));
        if (m_selectionStopText)
            m_selectionStopText->ChangeValue(wxString::Format("%.2fs", end / rate));
        // Done as soon as a selection exists, so the Root Key spin offers a free key, if there is
        // one, before Assign is pressed.
        UpdateRootKey();
    }
    else
    {
        if (m_selectionStartText)
            m_selectionStartText->ChangeValue("n/a");
        if (m_selectionStopText)
            m_selectionStopText->ChangeValue("n/a");
    }
    // Only one of the two note controls is shown: the new sample's key while there is a selection.
    if (m_rootKey)
        m_rootKey->Show(hasSelection);
    if (m_focusedStrokeKey)
        m_focusedStrokeKey->Show(!hasSelection);
    for (wxWindow* window : {static_cast<wxWindow*>(m_manualAssign), static_cast<wxWindow*>(m_selectionStartText),
                             static_cast<wxWindow*>(m_selectionStopText), static_cast<wxWindow*>(m_selectionStartSpin),
                             static_cast<wxWindow*>(m_selectionStopSpin)})
        EnableControl(window, hasSelection);
    // These two follow the selection alone here; ShowFocusedStroke disables them again when no
    // stroke is focused.
    EnableControl(m_deassign, !hasSelection);
    EnableControl(m_strokeEnabled, !hasSelection);
    // Showing one spin and hiding the other changes the space they need, so the parent's sizer has
    // to arrange them again.
    if (m_rootKey && m_rootKey->GetParent())
        m_rootKey->GetParent()->Layout();
}

void CManualAssignBox::ShowFocusedStroke(const CCommonStroke* stroke, const CMapZone* zone)
{
    CFocus* focus = CFocus::Get();
    if (!stroke || !zone || !focus)
    {
        // With no focused stroke, everything that acts on one is disabled, whatever the selection
        // is, and Deassign All with it.
        EnableControl(m_deassignAll, false);
        EnableControl(m_deassign, false);
        EnableControl(m_focusedStrokeKey, false);
        EnableControl(m_strokeEnabled, false);
        return;
    }
    EnableControl(m_deassignAll, true);
    EnableControl(m_focusedStrokeKey, true);
    if (m_focusedStrokeKey)
        m_focusedStrokeKey->SetNoteQuiet(zone->GetNo());
    // Deassign and Enabled act on the focused stroke only while no selection offers a new one.
    if (m_manualAssign && !m_manualAssign->IsEnabled())
    {
        // Reached only while Assign is disabled, which UpdateSelectionTexts arranges when there is
        // no selection. During a selection both controls are left as they were.
        EnableControl(m_deassign, true);
        EnableControl(m_strokeEnabled, true);
        if (m_strokeEnabled)
            m_strokeEnabled->SetValue(focus->IsStrokeEnabled(stroke->GetGlobalID()));
    }
}

// ---- The selection's ends ----

bool CManualAssignBox::ReadSelectionText(wxTextCtrl* text, int& frames) const
{
    const CStrokeProxy* proxy = m_page.GetFileProxy();
    if (!text || !proxy)
        return false;
    // On success the frames are passed on without being compared with the file's length here; the
    // graph's setters hold them to the file.
    if (TimeSpin::Parse(text->GetValue(), proxy->GetSampleRate(), frames))
        return true;
    // A number that was refused does not fit a frame position; times within the file are taken
    // (and held to it).
    const wxString typed = NumberText::RemoveBlanks(NumberText::RemoveAll(text->GetValue(), "s"));
    // This second parse only chooses the message. A text such as "1.25s" is reduced to "1.25"; if
    // the remainder reads as a number, the refusal names the file's time range, otherwise it asks
    // for seconds.
    double seconds = 0;
    if (NumberText::ParseDecimal(typed, seconds))
        SayRefused(text, wxString::Format("%s s lies outside the file (%s to %s)", typed,
                                          TimeSpin::Format(0, proxy->GetSampleRate()),
                                          TimeSpin::Format(proxy->GetLength(), proxy->GetSampleRate())));
    else
        SayRefused(text, wxString::Format("\"%s\" is not a time; type seconds (such as 1.25)",
                                          NumberText::RemoveBlanks(text->GetValue())));
    return false;
}

void CManualAssignBox::StepSelection(bool isStart, int direction)
{
    const CStrokeProxy* proxy = m_page.GetFileProxy();
    if (!proxy)
        return;
    // The step is in frames and may have a fraction, so the sum is truncated to a whole frame:
    // position 1000 with a step of -250.5 gives 749.5 and so 749. A result beyond the file or the
    // other end is left to the graph's setters.
    const double step = direction * CImportView::SelectionStepSeconds * proxy->GetSampleRate();
    CImportGraphPanel& graph = m_page.GetGraphPanel();
    if (isStart)
        graph.SetSelectionStart(static_cast<int>(std::trunc(graph.GetSelectionStart() + step)));
    else
        graph.SetSelectionEnd(static_cast<int>(std::trunc(graph.GetSelectionEnd() + step)));
}

void CManualAssignBox::OnSelectionStartText(wxCommandEvent&)
{
    int frames = 0;
    // When the text is refused the selection is not touched, and the typed text stays in the box
    // to be corrected.
    if (ReadSelectionText(m_selectionStartText, frames))
        m_page.GetGraphPanel().SetSelectionStart(frames);
}

void CManualAssignBox::OnSelectionStopText(wxCommandEvent&)
{
    int frames = 0;
    if (ReadSelectionText(m_selectionStopText, frames))
        m_page.GetGraphPanel().SetSelectionEnd(frames);
}

void CManualAssignBox::OnSelectionStartUp(wxSpinEvent&)
{
    // The four arrow handlers differ only in which end they move and in the sign of the step.
    StepSelection(true, 1);
}

void CManualAssignBox::OnSelectionStartDown(wxSpinEvent&)
{
    StepSelection(true, -1);
}

void CManualAssignBox::OnSelectionStopUp(wxSpinEvent&)
{
    StepSelection(false, 1);
}

void CManualAssignBox::OnSelectionStopDown(wxSpinEvent&)
{
    StepSelection(false, -1);
}
