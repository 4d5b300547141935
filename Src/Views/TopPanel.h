#pragma once

#include "Views/PnlCustomBase.h"

class CKeyboard;
class CPnlKeyboard;
class IKeyboardModel;
struct STopPanelState;
class wxBitmapButton;
class wxCheckBox;
class wxScrollEvent;
class wxSlider;
class wxStaticText;

// The bar at the top of every editor page: the shared keyboard, the "Generate" button with the
// "Download" check box and the instrument size, and the player's play and stop buttons with the
// volume slider. All bars show one shared state, so they look the same on every page. The play,
// stop and "Generate" buttons' command events travel up to the main window. GUI thread only.
class CTopPanel : public CPnlCustomBase
{
  public:
    CTopPanel() = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;

    // The keyboard shown (not owned); a keyboard model that is not the program's keyboard shows
    // nothing.
    void SetKeyboard(IKeyboardModel* keyboard);
    // The shared state (not owned; it outlives the panel); the panel registers with it and shows it.
    void SetState(STopPanelState* state);
    // Both, as the main view hands them to every page.
    void SetSharedState(IKeyboardModel* keyboard, STopPanelState* state);
    // Shows the shared state.
    void UpdateControls();

    CPnlKeyboard* GetKeyboardPanel() const { return m_keyboardPanel; }
    wxSlider* GetVolumeSlider() const { return m_volume; }
    wxCheckBox* GetDownloadCheckBox() const { return m_download; }

  private:
    void CreateControls(wxWindow* parent);
    void OnDownloadClicked(wxCommandEvent& event);
    void OnVolumeSlider(wxScrollEvent& event);

    CPnlKeyboard* m_keyboardPanel = nullptr;
    STopPanelState* m_state = nullptr;
    wxWindow* m_play = nullptr;
    wxWindow* m_stop = nullptr;
    wxCheckBox* m_download = nullptr;
    wxSlider* m_volume = nullptr;
    wxStaticText* m_sizeText = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CTopPanel);
    wxDECLARE_EVENT_TABLE();
};
