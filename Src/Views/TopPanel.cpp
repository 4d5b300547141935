/*
 * Keeps the top panels of all pages in agreement through one shared STopPanelState. Input on a
 * panel is written to the state, and the state then has each registered panel, including the one
 * that was used, show it through UpdateControls. A slider move thus runs from OnVolumeSlider to
 * SetLevel, over the panels and finally as an event to the state's owner. A panel takes part only
 * after SetState has registered it.
 */
#include "Views/TopPanel.h"

#include "Model/Focus.h"
#include "Views/AudioDialog.h"
#include "Views/TopPanelState.h"
#include "Views/Widgets/Keyboard.h"
#include "Views/Widgets/PnlKeyboard.h"

#include <wx/checkbox.h>
#include <wx/link.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>

wxIMPLEMENT_DYNAMIC_CLASS(CTopPanel, CPnlCustomBase);
// Layouts name this class only by text; the main view pulls this file into the program.
wxFORCE_LINK_THIS_MODULE(TopPanel);

// clang-format off
wxBEGIN_EVENT_TABLE(CTopPanel, CPnlCustomBase)
    EVT_CHECKBOX(XRCID("ID_CHECKBOX_DOWNLOAD"), CTopPanel::OnDownloadClicked)
    EVT_COMMAND_SCROLL(XRCID("ID_SLIDER_AUDIO_VOLUME"), CTopPanel::OnVolumeSlider)
wxEND_EVENT_TABLE()
// clang-format on

void STopPanelState::RefreshPanels() const
{
    // The reference of a destroyed panel yields null and fails both tests, so it is passed over; a
    // window that is not a CTopPanel is merely repainted.
    for (const wxWeakRef<wxWindow>& panel : topPanels)
        if (auto* top = dynamic_cast<CTopPanel*>(panel.get()))
            top->UpdateControls();
        else if (panel)
            panel->Refresh();
}

void STopPanelState::SetLevel(float newLevel, bool notify)
{
    // Stored before the refresh because the panels read the level from the state. The event goes
    // last, so its handler already finds the new level here.
    level = newLevel;
    RefreshPanels();
    if (!notify || !eventTarget)
        return;
    wxCommandEvent event(wxEVT_AUDIO_LEVEL, 0);
    event.SetInt(ToPercent(level));
    eventTarget->ProcessEvent(event);
}

// For example, 0.29f is held as about 0.28999999; times 100 that is just under 29, which rounds to
// 29 where truncation would give 28.
int STopPanelState::ToPercent(float level)
{
    // A float level from a slider position p is p / 100 rounded to float, which may lie just below
    // p / 100; truncating would step the slider back by one.
    return static_cast<int>(std::lround(static_cast<double>(level) * 100.0));
}

bool CTopPanel::Create(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&, long)
{
    CreateControls(parent);
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre();
    return true;
}

void CTopPanel::CreateControls(wxWindow* parent)
{
    if (!wxXmlResource::Get()->LoadPanel(this, parent, "ID_TOP_PANEL"))
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
    // Controls that are not found stay null; later uses test each pointer, so the panel works with
    // a reduced layout.
    m_keyboardPanel = FindLayoutControl<CPnlKeyboard>(this, "ID_CPNLKEYBOARD", "CPnlKeyboard");
    m_play = FindLayoutControl<wxWindow>(this, "ID_BUTTON_PLAY_AUDIO", "wxBitmapButton");
    m_stop = FindLayoutControl<wxWindow>(this, "ID_BUTTON_STOP_AUDIO", "wxBitmapButton");
    m_download = FindLayoutControl<wxCheckBox>(this, "ID_CHECKBOX_DOWNLOAD", "wxCheckBox");
    m_volume = FindLayoutControl<wxSlider>(this, "ID_SLIDER_AUDIO_VOLUME", "wxSlider");
    m_sizeText = FindLayoutControl<wxStaticText>(this, "wxID_STATIC_INSTRUMENT_SIZE", "wxStaticText");
}

void CTopPanel::SetKeyboard(IKeyboardModel* keyboard)
{
    if (m_keyboardPanel)
        m_keyboardPanel->SetKeyboard(dynamic_cast<CKeyboard*>(keyboard));
}

void CTopPanel::SetState(STopPanelState* state)
{
    m_state = state;
    if (m_state)
    {
        auto& panels = m_state->topPanels;
        // The main view can hand over the same state more than once, and a second entry would
        // update this panel twice per refresh.
        if (std::none_of(panels.begin(), panels.end(), [this](const wxWeakRef<wxWindow>& p) { return p == this; }))
            panels.emplace_back(this);
    }
    UpdateControls();
}

void CTopPanel::SetSharedState(IKeyboardModel* keyboard, STopPanelState* state)
{
    SetKeyboard(keyboard);
    SetState(state);
}

void CTopPanel::UpdateControls()
{
    if (!m_state)
        return;
    const bool isReady = m_state->audioReady;
    for (wxWindow* button : {m_play, m_stop})
        if (button)
            button->Enable(isReady);
    if (m_play)
        m_play->SetToolTip(isReady ? "Play selected sample" : "Please select audio device");
    if (m_stop)
        m_stop->SetToolTip(isReady ? "Stop playback" : "Please select audio device");
    if (m_download)
        m_download->SetValue(m_state->download);
    if (m_volume)
    {
        // With a slider maximum of 100, a level of 0.8 puts the slider at 80. SetValue sends no
        // scroll event, so showing the state does not set the level again.
        const int value = static_cast<int>(std::lround(static_cast<double>(m_volume->GetMax()) * m_state->level));
        m_volume->SetValue(value);
        m_volume->SetToolTip(wxString::Format("Audio level: %d%%", m_volume->GetValue()));
    }
    if (m_sizeText && m_sizeText->GetLabel() != m_state->sizeText)
    {
        // The label takes the width its text needs ("12345 KB" as well as "-- KB").
        m_sizeText->SetLabel(m_state->sizeText);
        Layout();
    }
}

void CTopPanel::OnDownloadClicked(wxCommandEvent&)
{
    if (!m_state || !m_download)
        return;
    // The state is changed first, so that the refresh shows the new choice on each panel.
    m_state->download = m_download->GetValue();
    m_state->RefreshPanels();
    if (CFocus* focus = CFocus::Get())
        focus->NotifyDataChanged();
}

void CTopPanel::OnVolumeSlider(wxScrollEvent&)
{
    // A maximum of 0 would make the division below meaningless.
    if (!m_state || !m_volume || m_volume->GetMax() <= 0)
        return;
    // Position 45 of 100 gives 0.45; the refresh rounds it back to 45, so the slider does not jump
    // under the user's hand.
    m_state->SetLevel(static_cast<float>(m_volume->GetValue()) / static_cast<float>(m_volume->GetMax()), true);
}
