#pragma once

#include "Views/Map/RadioChoice.h"
#include "Views/PnlCustomBase.h"
#include "Views/ViewPages.h"

class CGlobalProgress;
class CKeyboard;
class CMapInfo;
class CPnlMapView;
class CPnlNoteAttrGraph;
class CSpinCtrl;
class CSpinCtrlCent;
class CSpinCtrldB;
class CSpinCtrlNote;
class CTopPanel;
class wxButton;
class wxCheckBox;

// The "Instrument" page: the focused key map of the focused instrument. The zone strips with their
// gains, the key-gain curve with its eight octave points, the map's gain and detune, the focused
// sample's gain, detune, root and upper key and whether it plays, transposing the project, enabling
// zones at an interval, and the instrument's play mode. Every edit goes to the document or through
// the focus and ends in a synchronisation that rewrites the controls. GUI thread only.
class CMapView : public CPnlCustomBase, public IMapPage
{
  public:
    static constexpr int DefaultInterval = 1;
    static constexpr int MaxInterval = 48;

    CMapView() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;

    // IViewPage
    void SetActive(bool active) override;
    void SetSharedState(IKeyboardModel* keyboard, STopPanelState* state) override;
    void SetProgress(CGlobalProgress* progress) override { m_progress = progress; }
    void ResetPage() override;
    void Synchronize(int reason) override { Update(reason); }
    // IMapPage
    void StepNoteDetune(int cents) override;

    bool IsActive() const { return m_isActive; }
    // The page's part of a synchronisation.
    void Update(int reason);
    CPnlMapView* GetGrid() const { return m_grid; }
    CPnlNoteAttrGraph* GetGainGraph() const { return m_gainGraph; }
    CTopPanel* GetTopPanel() const { return m_topPanel; }

  private:
    void CreateControls(wxWindow* parent);
    void BindEvents();
    // Keeps the strips and the key-gain columns under the keys of the top panel's keyboard.
    void AlignToKeyboard();
    void ShowState();

    void OnGainSpin(wxCommandEvent& event);
    void OnTranspose(int direction);
    void OnGlobalDetune(wxCommandEvent& event);
    void OnStrokeDetune(wxCommandEvent& event);
    void OnRootKey(wxCommandEvent& event);
    void OnUpperKey(wxCommandEvent& event);
    void OnStrokeEnabled(wxCommandEvent& event);
    void OnResetDetune(wxCommandEvent& event);
    void OnResetKeyboardGain(wxCommandEvent& event);
    void OnNormalize(wxCommandEvent& event);
    void OnResetGain(wxCommandEvent& event);
    void OnPlayMode(int mode);
    void OnZoneMap(wxCommandEvent& event);

    void ResetOctaveGains();
    void ResetNoteGains();
    void ResetStrokeDetunes();
    // Reads the peak of every sample of the map whose peak is not known yet.
    void LoadMissingPeaks(const CMapInfo& map);
    void SetStatus(const wxString& text);

    bool m_isActive = false;
    CRadioChoice m_playMode;
    wxButton* m_transposeUp = nullptr;
    wxButton* m_transposeDown = nullptr;
    wxButton* m_mapButton = nullptr;
    CSpinCtrl* m_interval = nullptr;
    CSpinCtrlNote* m_upperKey = nullptr;
    CSpinCtrlNote* m_rootKey = nullptr;
    wxCheckBox* m_enabled = nullptr;
    wxButton* m_resetDetune = nullptr;
    CPnlMapView* m_grid = nullptr;
    CPnlNoteAttrGraph* m_gainGraph = nullptr;
    CSpinCtrldB* m_globalGain = nullptr;
    CSpinCtrlCent* m_globalDetune = nullptr;
    CSpinCtrldB* m_octaveGains[8] = {};
    CSpinCtrldB* m_strokeGain = nullptr;
    CSpinCtrlCent* m_strokeDetune = nullptr;
    wxButton* m_resetKeyboardGain = nullptr;
    wxButton* m_normalize = nullptr;
    wxButton* m_resetGain = nullptr;
    CTopPanel* m_topPanel = nullptr;
    CKeyboard* m_keyboard = nullptr;
    CGlobalProgress* m_progress = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CMapView);
};
