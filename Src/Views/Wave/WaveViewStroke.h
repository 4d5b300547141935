#pragma once

#include "Views/Wave/WaveView.h"

#include <wx/string.h>

class CSpinCtrl;
class CSpinCtrldB;
class wxPnlWaveGraphEvent;

// The stroke page: the whole focused stroke with its markers, the focused map stroke's gain and
// detune, a cursor whose file position the other pages share, and two commands over the focused
// map: tune every stroke from its measured pitch, and check the mapping against a pitch estimate.
// The main view keeps it out of the notebook. GUI thread only.
class CWaveViewStroke : public WavePage::CWaveView
{
  public:
    static constexpr double MinConfidence = 0.8;

    CWaveViewStroke() = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;
    void Synchronize(int reason) override;

    void TuneAll();
    // Checks the mapping; the report (empty when all is well) is kept for GetLastReport.
    void ValidateMapping();
    const wxString& GetLastReport() const { return m_lastReport; }

  private:
    void OnGain(wxCommandEvent& event);
    void OnDetune(wxCommandEvent& event);
    void OnTuneAll(wxCommandEvent& event);
    void OnValidateMapping(wxCommandEvent& event);
    void OnGraphEvent(wxPnlWaveGraphEvent& event);
    void ShowReport();

    CSpinCtrldB* m_gain = nullptr;
    CSpinCtrl* m_detune = nullptr;
    wxString m_lastReport;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CWaveViewStroke);
};
