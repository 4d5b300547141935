#pragma once

#include "Views/Wave/WaveView.h"

class wxButton;
class wxPnlWaveGraphEvent;
class wxSlider;
class wxSpinEvent;
class wxTextCtrl;

// The page "Sample Start": the focused stroke's start inside its region of the file, on a graph of
// raw file samples that may show the time before the region. GUI thread only.
class CWaveViewStart : public WavePage::CWaveView
{
  public:
    CWaveViewStart() = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;
    void Synchronize(int reason) override;

  private:
    void OnSlider(wxCommandEvent& event);
    void OnTransport(wxSpinEvent& event);
    void OnGraphEvent(wxPnlWaveGraphEvent& event);

    wxTextCtrl* m_startText = nullptr;
    wxSlider* m_startSlider = nullptr;
    wxWindow* m_startTransport = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CWaveViewStart);
};

// The page "Sample Alt Start": the alternate start after the attack and before the loop, and the
// command that gives every stroke of the focused instrument the same offset from its start.
// GUI thread only.
class CWaveViewStartSkipAttack : public WavePage::CWaveView
{
  public:
    CWaveViewStartSkipAttack() = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;
    void Synchronize(int reason) override;
    // "Apply": the focused stroke's alternate-start offset to every stroke of the focused map.
    void ApplyAll();

  private:
    void OnSlider(wxCommandEvent& event);
    void OnTransport(wxSpinEvent& event);
    void OnGraphEvent(wxPnlWaveGraphEvent& event);
    void OnApplyAll(wxCommandEvent& event);

    wxTextCtrl* m_text = nullptr;
    wxSlider* m_slider = nullptr;
    wxWindow* m_transport = nullptr;
    wxButton* m_apply = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CWaveViewStartSkipAttack);
};
