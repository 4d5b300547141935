#pragma once

#include "Views/Wave/WaveEdit.h"

#include "Views/Wave/WaveView.h"

#include <wx/string.h>

#include <vector>

class CSpinCtrl;
class wxButton;
class wxCheckBox;
class wxPnlWaveGraphEvent;
class wxRadioButton;
class wxScrollBar;
class wxScrollEvent;
class wxSlider;
class wxSpinEvent;
class wxTextCtrl;

// The page "Sample Loop/Stop": how the focused stroke sustains. No loop (it plays to its stop and
// fades out), a long loop (start, length, crossfade and its curve) or a short loop of a few periods
// placed by the automatic fit. The main graph shows the loop band or the stop; the close-up ("View
// trim") lays the loop's beginning over its end. "Apply Loop" copies the settings to every stroke.
// GUI thread only.
class CWaveViewLoop : public WavePage::CWaveView
{
  public:
    // Search modes of the automatic short loop.
    enum ESearch
    {
        SearchNearest = 0,
        SearchBefore = 1,
        SearchAfter = 2,
    };

    CWaveViewLoop() = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;
    void Synchronize(int reason) override;

    // The shortest long loop at the proxy's rate.
    int MinLoopLength(int length) const;
    // Applies the focused stroke's loop settings to every stroke of the project (the "Apply Loop"
    // button); the report text is kept for GetLastReport. Seeded for tests when seed is not 0.
    void ApplyAll(unsigned seed = 0);
    const wxString& GetLastReport() const { return m_lastReport; }
    bool IsViewTrim() const;

  private:
    void CreateControls();
    void BindEvents();
    void EnableGroup(const std::vector<wxWindow*>& group, bool enable);
    void UpdateLoopControls();
    void UpdateStopControls();
    void UpdateOverlays(bool isLoopOn, bool isShort);
    void Notify();
    void RunAutoLoop(int searchMode);
    void RunAutoLoop(int searchMode, int cycles);
    // Sets the long loop's length through the minimum, cutting the crossfade to it.
    void SetLongLoopLength(int length);
    bool IsShortLoop() const;
    bool IsLoopOn() const;
    // A time typed into a box as samples at the proxy's rate; false when it is no time.
    // A typed time of the field; a refused one says why in the status line.
    bool ReadTime(wxTextCtrl* text, const WaveEdit::STimeField& field, int& samples) const;
    // A typed whole number of samples below `limit`; a refused one says why in the status line.
    bool ReadSamples(wxTextCtrl* text, const wxString& name, int limit, const wxString& limitName, int& samples) const;

    void OnGraphEvent(wxPnlWaveGraphEvent& event);
    void OnLoopType(wxCommandEvent& event);
    void OnViewTrim(wxCommandEvent& event);
    void OnLoopStartText(wxCommandEvent& event);
    void OnLoopStartSamplesText(wxCommandEvent& event);
    void OnLoopLengthText(wxCommandEvent& event);
    void OnLoopLengthSamplesText(wxCommandEvent& event);
    void OnCrossfadeText(wxCommandEvent& event);
    void OnStopText(wxCommandEvent& event);
    void OnFadeOutText(wxCommandEvent& event);
    void OnCyclesText(wxCommandEvent& event);
    void OnLengthAdjustText(wxCommandEvent& event);
    void OnSlider(wxCommandEvent& event);
    void OnShortCrossfadeScroll(wxScrollEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnCurve(wxCommandEvent& event);
    void OnShortCrossfade(wxCommandEvent& event);
    void OnPitchSource(wxCommandEvent& event);
    void OnApplyAll(wxCommandEvent& event);
    void OnStartDetect(wxCommandEvent& event);
    void OnPhaseLock(wxCommandEvent& event);
    void ApplyCycles(int cycles);
    void ApplyLengthAdjust(double adjust, bool notifyAlways);

    wxRadioButton* m_typeLong = nullptr;
    wxRadioButton* m_typeShort = nullptr;
    wxRadioButton* m_typeOff = nullptr;
    wxCheckBox* m_viewTrim = nullptr;
    wxTextCtrl* m_startText = nullptr;
    wxTextCtrl* m_startSamples = nullptr;
    wxSlider* m_startSlider = nullptr;
    wxWindow* m_startTransport = nullptr;
    wxWindow* m_startFine = nullptr;
    wxTextCtrl* m_lengthText = nullptr;
    wxTextCtrl* m_lengthSamples = nullptr;
    wxSlider* m_lengthSlider = nullptr;
    wxWindow* m_lengthTransport = nullptr;
    wxTextCtrl* m_xfadeText = nullptr;
    wxWindow* m_xfadeSpin = nullptr;
    wxSlider* m_xfadeSlider = nullptr;
    wxWindow* m_xfadeTransport = nullptr;
    wxWindow* m_phaseCoarse = nullptr;
    wxWindow* m_phaseFine = nullptr;
    wxRadioButton* m_curveLinear = nullptr;
    wxRadioButton* m_curveLog1 = nullptr;
    wxRadioButton* m_curveLog2 = nullptr;
    wxRadioButton* m_pitchEstimate = nullptr;
    wxRadioButton* m_rootKey = nullptr;
    wxRadioButton* m_short25 = nullptr;
    wxRadioButton* m_short10 = nullptr;
    wxRadioButton* m_shortOff = nullptr;
    // Hidden: selected when the percent is none of the three (the toolkit cannot clear a group).
    wxRadioButton* m_shortNone = nullptr;
    wxTextCtrl* m_shortXfadeText = nullptr;
    wxScrollBar* m_shortXfadeScroll = nullptr;
    wxWindow* m_shortXfadeSpin = nullptr;
    wxTextCtrl* m_cyclesText = nullptr;
    wxWindow* m_cyclesSpin = nullptr;
    wxTextCtrl* m_adjustText = nullptr;
    wxWindow* m_adjustSpin = nullptr;
    wxTextCtrl* m_stopText = nullptr;
    wxSlider* m_stopSlider = nullptr;
    wxWindow* m_stopTransport = nullptr;
    wxTextCtrl* m_fadeOutText = nullptr;
    wxWindow* m_fadeOutSpin = nullptr;
    wxSlider* m_fadeOutSlider = nullptr;
    wxWindow* m_fadeOutTransport = nullptr;
    CSpinCtrl* m_variation = nullptr;
    wxButton* m_applyAll = nullptr;

    std::vector<wxWindow*> m_typeGroup;
    std::vector<wxWindow*> m_startGroup;
    std::vector<wxWindow*> m_longGroup;
    std::vector<wxWindow*> m_shortGroup;
    std::vector<wxWindow*> m_stopGroup;
    wxString m_lastReport;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CWaveViewLoop);
};
