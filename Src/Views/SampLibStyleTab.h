#pragma once

#include "Views/Map/RadioChoice.h"
#include "Views/PnlCustomBase.h"
#include "Views/SampLibStyleTabGroups.h"
#include "Views/ViewPages.h"

#include <array>

class CSampLibAttrs;
class CTopPanel;
class wxCheckBox;

// The "Samp Preset" page: the sample-library attributes of the focused instrument (velocity
// dynamics, decay and release, octave shift) as radio groups and a check box. A change of one of
// the page's own controls writes the whole record at once; while the page is shown every
// synchronisation shows the focused instrument's record. GUI thread only.
class CSampLibStyleTab : public CPnlCustomBase, public IViewPage
{
  public:
    CSampLibStyleTab() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;

    // IViewPage
    void SetActive(bool active) override { m_isActive = active; }
    void SetSharedState(IKeyboardModel* keyboard, STopPanelState* state) override;
    void Synchronize(int reason) override;

    bool IsActive() const { return m_isActive; }
    void ShowAttributes(const CSampLibAttrs& attributes);
    // Writes the controls' state into the focused instrument's record; nothing without one.
    void StoreAttributes();
    // What the controls show.
    SampLibStyle::SChoice GetChoice() const;
    CTopPanel* GetTopPanel() const { return m_topPanel; }

  private:
    void CreateControls(wxWindow* parent);
    void OnControlChanged(wxCommandEvent& event);

    wxCheckBox* m_dynamics = nullptr;
    std::array<CRadioChoice, SampLibStyle::GroupCount> m_groups;
    CTopPanel* m_topPanel = nullptr;
    bool m_isActive = false;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CSampLibStyleTab);
};
