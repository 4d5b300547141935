/*
 * Connects the sample-library attributes of the focused instrument with radio groups and a check
 * box. Create loads the layout and binds the controls; Synchronize then copies the record to the
 * controls, and a control's event copies them back through GetChoice and SampLibStyle::Store. The
 * instrument is looked up anew through CFocus each time, so the page keeps no pointer to it.
 */
#include "Views/SampLibStyleTab.h"

#include "Model/Focus.h"
#include "Model/Instrument.h"
#include "Model/InstrumentParams.h"
#include "Views/TopPanel.h"

#include <wx/checkbox.h>
#include <wx/link.h>
#include <wx/log.h>
#include <wx/radiobut.h>

wxIMPLEMENT_DYNAMIC_CLASS(CSampLibStyleTab, CPnlCustomBase);
// The class is reached by name through the run-time registry; this symbol lets another module
// force the linker to keep this object file and its registration.
wxFORCE_LINK_THIS_MODULE(SampLibStyleTab);

namespace
{
// The hidden button of each group (in the order of SampLibStyle::EGroup) that shows "none set".
const char* const UnsetNames[SampLibStyle::GroupCount] = {
    "ID_RADIOBUTTON_AMPL_UNSET",  "ID_RADIOBUTTON_TIMBRE_UNSET", "ID_RADIOBUTTON_VELATK_UNSET",
    "ID_RADIOBUTTON_DECAY_UNSET", "ID_RADIOBUTTON_REL_UNSET",    "ID_RADIO_OCT_UNSET",
};

template <class T> T* Find(wxWindow* page, const char* name, const char* className)
{
    if (T* control = dynamic_cast<T*>(wxWindow::FindWindowById(wxXmlResource::GetXRCID(name), page)))
        return control;
    return dynamic_cast<T*>(AttachUnknownControl(page, className, name));
}
} // namespace

bool CSampLibStyleTab::Create(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&, long)
{
    CreateControls(parent);
    return true;
}

void CSampLibStyleTab::CreateControls(wxWindow* parent)
{
    if (!wxXmlResource::Get()->LoadPanel(this, parent, "ID_BASE_SAMPLIB_STYLE_VIEW"))
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
    m_dynamics = Find<wxCheckBox>(this, SampLibStyle::DynamicsCheckBox, "wxCheckBox");
    if (m_dynamics)
        m_dynamics->Bind(wxEVT_CHECKBOX, &CSampLibStyleTab::OnControlChanged, this);
    for (int g = 0; g < SampLibStyle::GroupCount; ++g)
    {
        const SampLibStyle::SGroup& group = SampLibStyle::Groups()[g];
        std::vector<wxRadioButton*> buttons;
        for (int b = 0; b < group.count; ++b)
        {
            auto* button = Find<wxRadioButton>(this, group.buttons[b].name, "wxRadioButton");
            // Null is stored too, so that position b in the vector stays index b in group.buttons.
            buttons.push_back(button);
            // Only the page's own controls write the record: command events of the top panel
            // (its volume slider, its check box) travel up to the page as well.
            if (button)
                button->Bind(wxEVT_RADIOBUTTON, &CSampLibStyleTab::OnControlChanged, this);
        }
        m_groups[g].Attach(std::move(buttons), Find<wxRadioButton>(this, UnsetNames[g], "wxRadioButton"));
    }
    m_topPanel = Find<CTopPanel>(this, "ID_SAMPLIB_STYLE_TOPPANEL", "CTopPanel");
}

void CSampLibStyleTab::SetSharedState(IKeyboardModel* keyboard, STopPanelState* state)
{
    // Before Create, m_topPanel is null and the state is dropped, so Create must come first.
    if (m_topPanel)
        m_topPanel->SetSharedState(keyboard, state);
}

void CSampLibStyleTab::Synchronize(int)
{
    const CFocus* focus = CFocus::Get();
    const CInstrument* instrument = focus ? focus->GetInstrument() : nullptr;
    if (m_isActive && instrument && instrument->GetSampLibAttrs())
        ShowAttributes(*instrument->GetSampLibAttrs());
}

void CSampLibStyleTab::ShowAttributes(const CSampLibAttrs& attributes)
{
    const SampLibStyle::SChoice choice = SampLibStyle::ChoiceOf(attributes);
    for (int g = 0; g < SampLibStyle::GroupCount; ++g)
        m_groups[g].Show(choice.buttons[g]);
    // SetValue sends no wxEVT_CHECKBOX, so showing a record does not write it back.
    if (m_dynamics)
        m_dynamics->SetValue(choice.isDynamics);
}

SampLibStyle::SChoice CSampLibStyleTab::GetChoice() const
{
    SampLibStyle::SChoice choice;
    for (int g = 0; g < SampLibStyle::GroupCount; ++g)
        choice.buttons[g] = m_groups[g].GetSelection();
    // A missing check box reads as off, so a store then writes 0 for the dynamics.
    choice.isDynamics = m_dynamics && m_dynamics->GetValue();
    return choice;
}

void CSampLibStyleTab::StoreAttributes()
{
    const CFocus* focus = CFocus::Get();
    const CInstrument* instrument = focus ? focus->GetInstrument() : nullptr;
    if (instrument && instrument->GetSampLibAttrs())
        SampLibStyle::Store(*instrument->GetSampLibAttrs(), GetChoice());
}

void CSampLibStyleTab::OnControlChanged(wxCommandEvent& event)
{
    event.Skip();
    StoreAttributes();
}
