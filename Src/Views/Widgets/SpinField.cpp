/*
 * Builds and updates the text box with arrows that the spin controls embed, and gives them shared
 * helpers for posting events, returning the focus and explaining refused input. Create has to come
 * first: until then the child pointers are null and FitTexts, Show and Enable return without
 * effect. The control's own tip and the range hint are stored separately and joined in ApplyTip,
 * so changing one keeps the other. Refusals go through FieldName, which finds a readable name in
 * the surrounding layout, to the status line.
 */
#include "Views/Widgets/SpinField.h"

#include "Model/AppConstants.h"
#include "Views/AppServices.h"
#include "Views/Widgets/SpinArrows.h"

#include <wx/control.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

void SSpinField::Create(wxPanel* panel, wxWindowID textId, wxWindowID arrowsId, int textWidth)
{
    text = new wxTextCtrl(panel, textId, wxString(), wxDefaultPosition, wxSize(textWidth, -1), wxTE_PROCESS_ENTER,
                          wxDefaultValidator, "text");
    // The box was created with the default height, so its real height is known only now; the
    // arrows copy it.
    const int height = text->GetSize().y;
    arrows = new CSpinArrows(panel, arrowsId, wxDefaultPosition, wxSize(ArrowsWidth, height), CSpinArrows::Vertical);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(text, 0, 0, 0);
    sizer->Add(arrows, 0, 0, 0);
    panel->SetSizer(sizer);
    // A size given by the layout may be smaller than the two children; the sizer decides.
    panel->SetMinSize(sizer->GetMinSize());
    panel->SetSize(sizer->GetMinSize());
}

void SSpinField::FitTexts(std::initializer_list<wxString> texts)
{
    if (!text)
        return;
    int widest = 0;
    for (const wxString& sample : texts)
        widest = std::max(widest, text->GetTextExtent(sample).x);
    // Adds the control's borders and padding to the bare text width, so the result can be compared
    // with the whole box.
    const wxSize needed = text->GetSizeFromTextSize(widest);
    if (needed.x <= text->GetSize().x)
        return;
    // The sizer works from the minimum size; with SetSize alone the next layout would take the box
    // back to its old width.
    text->SetMinSize(wxSize(needed.x, text->GetSize().y));
    text->SetSize(wxSize(needed.x, text->GetSize().y));
    wxWindow* panel = text->GetParent();
    const wxSize size = panel->GetSizer()->GetMinSize();
    panel->SetMinSize(size);
    panel->SetSize(size);
    panel->Layout();
    // The page around the control made room for its old width: it lays itself out again, so that
    // the arrows are whole from the first show on.
    wxWindow* page = panel->GetParent();
    // Parents without a sizer cannot make room, so the search climbs to the nearest one that has a
    // sizer and goes no further than the top-level window.
    while (page && !page->GetSizer() && !page->IsTopLevel())
        page = page->GetParent();
    if (page && page->GetSizer())
        page->Layout();
    // wxWidgets caches best sizes, so the one from before the widening has to be dropped.
    panel->InvalidateBestSize();
}

void SSpinField::Show(const wxString& value, bool isOutOfRange, const wxString& rangeTip)
{
    if (!text)
        return;
    // SetValue would send a text event and re-enter CSpinCtrlNote::OnText, which itself leads
    // here.
    text->ChangeValue(value);
    // Colour and tips are touched only when the mark or the hint changes, not on each step. The
    // hint is compared too because new limits change its wording.
    if (isOutOfRange != m_isMarked || rangeTip != m_rangeTip)
    {
        m_isMarked = isOutOfRange;
        m_rangeTip = rangeTip;
        text->SetForegroundColour(m_isMarked ? OutOfRangeColour() : wxNullColour);
        text->Refresh();
        ApplyTip();
    }
}

void SSpinField::SetTip(const wxString& tip)
{
    m_tip = tip;
    ApplyTip();
}

void SSpinField::ApplyTip()
{
    wxString tip = m_tip;
    if (m_isMarked && !m_rangeTip.empty())
        tip = tip.empty() ? m_rangeTip : tip + "\n" + m_rangeTip;
    // The null test lets SetTip run before Create; the tip is kept in m_tip until a later
    // ApplyTip.
    for (wxWindow* child : {static_cast<wxWindow*>(text), static_cast<wxWindow*>(arrows)})
        if (child)
        {
            if (tip.empty())
                child->UnsetToolTip();
            else
                child->SetToolTip(tip);
        }
}

bool SSpinField::Enable(bool enable)
{
    if (!text || !arrows)
        return false;
    if (!arrows->Enable(enable))
        return false;
    arrows->Refresh();
    return text->Enable(enable);
}

const wxColour& SSpinField::OutOfRangeColour()
{
    static const wxColour colour(200, 0, 0);
    return colour;
}

void PostSpinValueEvent(wxWindow* control, wxEventType type, int integer)
{
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(integer);
    // Queues a copy, so the local event may go out of scope before the page handles it.
    control->GetEventHandler()->AddPendingEvent(event);
}

void ReturnFocusToView()
{
    GetAppServices().FocusView();
}

namespace
{
wxString CleanLabel(const wxString& label)
{
    // Turns "&Fine\ntune: " into "Fine tune". Trimming comes before the colon test, since a
    // trailing blank would hide the colon.
    wxString name = wxControl::RemoveMnemonics(label);
    name.Replace("\n", " ");
    name.Trim().Trim(false);
    if (name.EndsWith(":"))
        name.RemoveLast();
    return name;
}
} // namespace

wxString FieldName(const wxWindow* control)
{
    if (const wxSizer* sizer = control ? control->GetContainingSizer() : nullptr)
    {
        const wxStaticText* label = nullptr;
        // The last label before the control wins: in a row of label "Volume", control, label
        // "Pan", control, the second control is named "Pan". Spacers and nested sizers have no
        // window and are passed over.
        for (const wxSizerItem* item : sizer->GetChildren())
        {
            if (item->GetWindow() == control)
                break;
            if (auto* text = dynamic_cast<const wxStaticText*>(item->GetWindow()))
                label = text;
        }
        if (label && !CleanLabel(label->GetLabel()).empty())
            return CleanLabel(label->GetLabel());
    }
    // Finds a box only if it is an ancestor window of the control; a box that is merely a sibling
    // is not seen.
    for (const wxWindow* window = control; window; window = window->GetParent())
        if (auto* box = dynamic_cast<const wxStaticBox*>(window->GetParent()))
            return CleanLabel(box->GetLabel());
    return "Value";
}

wxString KeyMoveSentence(int wanted, int target, int from, bool isDown)
{
    if (target == wanted)
        return wxString();
    const wxString way = isDown ? "below" : "above";
    // Both cases mean that no free key was found. Otherwise, with wanted 38, target 40 and an
    // upward turn, the text says that D2 holds a sample and that the sample went to E2.
    if (target == -1 || target == from)
        return wxString::Format("%s holds a sample and no key %s it is free; the sample stays on %s",
                                NoteNumberToName(wanted), way, NoteNumberToName(from));
    return wxString::Format("%s holds a sample; the sample went to %s, the next free key %s it",
                            NoteNumberToName(wanted), NoteNumberToName(target), way);
}

void SayRefused(const wxWindow* control, const wxString& why)
{
    GetAppServices().ShowStatus(FieldName(control) + ": " + why);
}
