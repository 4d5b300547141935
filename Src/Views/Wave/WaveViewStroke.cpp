/*
 * Shows the focused stroke with the gain and detune of its map stroke, and runs two batches over
 * the focused map. Edits to gain and detune go through the focus, while a press on the graph only
 * moves the cursor and records its file position. Both batches take their strokes from
 * FocusedMapStrokes, open a proxy for each, report progress and can be cancelled between strokes.
 * Tuning writes the detune of map strokes; validation changes no stroke and leaves a text report,
 * which is shown in a dialog only when it is not empty.
 */
#include "Views/Wave/WaveViewStroke.h"

#include "Model/Analysis/PitchDeviation.h"
#include "Model/Analysis/PitchEstimate.h"
#include "Model/AppConstants.h"
#include "Model/AudioAccess.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/GlobalProgress.h"
#include "Views/Wave/WaveEdit.h"
#include "Views/WaveGraph/PnlWaveGraph.h"
#include "Views/WaveGraph/PnlWavePlot.h"
#include "Views/Widgets/SpinCtrl.h"
#include "Views/Widgets/SpinCtrldB.h"

#include <wx/link.h>
#include <wx/msgdlg.h>

#include <cmath>
#include <memory>
#include <vector>

// Registers the class by name so that wx can create it from a layout. The macro below gives other
// modules a symbol to refer to, which keeps a linker from dropping this one when it sits in a
// static library.
wxIMPLEMENT_DYNAMIC_CLASS(CWaveViewStroke, WavePage::CWaveView);
wxFORCE_LINK_THIS_MODULE(WaveViewStroke);

namespace
{
using WavePage::ProxyPtr;

// Pairs the audio side of a stroke with its place in the map. Neither pointer is owned, and
// FocusedMapStrokes adds a pair only when the document has the stroke, so the batches use both
// without a null test.
struct SMapStroke
{
    CCommonStroke* stroke;
    CMapStroke* mapStroke;
};

// The focused map's strokes in order, with the document's common strokes; false (and nothing for
// the batch commands to do) when no map stroke is focused.
bool FocusedMapStrokes(std::vector<SMapStroke>& strokes)
{
    CFocus* focus = CFocus::Get();
    const CProjectDoc* doc = CProjectDoc::Get();
    const CMapInfo* map = focus ? focus->GetMap() : nullptr;
    if (!focus || !focus->GetMapStroke() || !map || !doc)
        return false;
    for (int z = 0; z < map->GetZoneCount(); ++z)
        for (int i = 0; i < map->GetZone(z)->GetStrokeCount(); ++i)
        {
            CMapStroke* mapStroke = map->GetZone(z)->GetStroke(i);
            if (CCommonStroke* stroke = doc->FindStroke(mapStroke->m_globalID))
                strokes.push_back({stroke, mapStroke});
        }
    // True does not promise any strokes: a map without zones leaves the list empty, and the
    // batches then run no steps but still set their labels.
    return true;
}
} // namespace

bool CWaveViewStroke::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    CWaveView::Create(parent, id, pos, size, style);
    LoadLayout("ID_WAVEVIEW_STROKE", "ID_STROKE_TOPPANEL");
    m_gain = FindLayoutControl<CSpinCtrldB>(this, "ID_WAVEVIEW_SPINCTRLDB_STROKE_GAIN", "CSpinCtrldB");
    m_detune = FindLayoutControl<CSpinCtrl>(this, "ID_SPINBUTTON_DETUNE", "CSpinCtrlCent");
    if (m_graph)
    {
        m_graph->ShowSkipAttackMarker(true);
        m_graph->ShowStopMarker(true);
    }
    Bind(wxEVT_PNL_WAVEGRAPH, &CWaveViewStroke::OnGraphEvent, this);
    Bind(wxEVT_SPINCTRLDB_VALUE, &CWaveViewStroke::OnGain, this, XRCID("ID_WAVEVIEW_SPINCTRLDB_STROKE_GAIN"));
    Bind(wxEVT_SPINCTRL_VALUE, &CWaveViewStroke::OnDetune, this, XRCID("ID_SPINBUTTON_DETUNE"));
    // Commands that no control of the layout sends.
    Bind(wxEVT_BUTTON, &CWaveViewStroke::OnTuneAll, this, XRCID("ID_BUTTON_TUNE_ALL_STROKES"));
    Bind(wxEVT_BUTTON, &CWaveViewStroke::OnValidateMapping, this, XRCID("ID_BUTTON_VALIDATE_MAPPING"));
    return true;
}

void CWaveViewStroke::Synchronize(int reason)
{
    if (!BeginSynchronize(reason, ModeStroke, false))
        return;
    CFocus* focus = CFocus::Get();
    const CCommonStroke* stroke = focus ? focus->GetStroke() : nullptr;
    const CMapStroke* mapStroke = focus ? focus->GetMapStroke() : nullptr;
    const std::vector<wxWindow*> group = {m_gain, m_detune};
    // The map stroke is required as well, because gain and detune are read from it and not from
    // the common stroke.
    if (m_proxy && stroke && mapStroke)
    {
        ShowFocusedStroke(*stroke, group);
        if (m_detune)
            m_detune->ShowValue(mapStroke->m_detune);
        if (m_gain)
            m_gain->SetGain(mapStroke->m_gain);
        if (m_graph)
        {
            m_graph->SetStopPosition(m_proxy->GetStopPosition());
            m_graph->SetSkipAttackPosition(m_proxy->GetSkipAttackStart());
            ShowStroke();
        }
        ApplyReadOptions();
    }
    else
        ShowNoStroke(group);
}

void CWaveViewStroke::OnGain(wxCommandEvent&)
{
    // The value is read from the control, not from the event, and stored through the focus, which
    // knows the map stroke concerned.
    if (CFocus* focus = CFocus::Get(); focus && m_gain && !IsLocked())
        focus->SetStrokeGain(m_gain->GetGain());
}

void CWaveViewStroke::OnDetune(wxCommandEvent&)
{
    if (CFocus* focus = CFocus::Get(); focus && m_detune && !IsLocked())
        focus->SetStrokeDetune(m_detune->GetValue());
}

void CWaveViewStroke::OnGraphEvent(wxPnlWaveGraphEvent& event)
{
    // There is no lock test, unlike in the other handlers, since this changes only the cursor and
    // no stroke data.
    if (event.m_graphId != 0 || event.m_kind != wxPnlWavePlotEvent::LeftDown || m_graphMode != ModeStroke || !m_proxy ||
        !m_graph)
        return;
    m_graph->ShowCursorAt(event.m_position);
    // Graph and proxy share the same positions, but the remembered cursor is converted to a file
    // position so that it does not depend on this proxy.
    s_cursorFilePosition = m_proxy->ToFilePosition(event.m_position);
}

void CWaveViewStroke::OnTuneAll(wxCommandEvent&)
{
    if (!IsLocked())
        TuneAll();
}

// Measures how far each stroke is from its key in cents and stores the rounded result as the map
// stroke's detune. The way of measuring depends on the loop settings, and strokes without a proxy
// are passed over.
void CWaveViewStroke::TuneAll()
{
    std::vector<SMapStroke> strokes;
    if (!m_proxy || !FocusedMapStrokes(strokes))
        return;
    if (m_progress)
        m_progress->SetLabel("Tuning all samples..");
    bool isCancelled = false;
    {
        CBatchRun run(m_progress);
        int done = 0;
        for (const auto& [stroke, mapStroke] : strokes)
        {
            ++done;
            ProxyPtr proxy(GetAudioAccess().GetStrokeProxy(*stroke));
            if (proxy)
            {
                proxy->SetRawPositions(0);
                double cents = 0;
                bool isMeasured = false;
                // With a short loop the pitch follows from the loop's length and the sample rate,
                // so no audio is analysed. Both flags must be set: m_shortLoopEnabled without
                // m_loopEnabled takes the other branch.
                if (stroke->m_loopEnabled && stroke->m_shortLoopEnabled)
                    isMeasured = WaveEdit::ShortLoopDetune(proxy->GetKeyFrequency(), proxy->GetLoopLength(),
                                                           proxy->GetSampleRate(), cents);
                else
                {
                    // Analysis stops at the loop's end, so a loop start of 4000 and a length of
                    // 2000 give 6000. Without a loop it stops at 90% of the stop position, for
                    // example 9000 of 10000, leaving out the tail of the sound.
                    const int end = stroke->m_loopEnabled ? proxy->GetLoopStart() + proxy->GetLoopLength()
                                                          : static_cast<int>(0.9 * proxy->GetStopPosition());
                    cents = CPitchDeviation(*proxy, end).GetCents();
                    // An analysis without a usable pitch shows up as NaN or infinity, which must
                    // not reach the rounding.
                    isMeasured = std::isfinite(cents);
                }
                // A loop of length 0 or no measured pitch gives no tuning: the detune stays.
                if (isMeasured)
                    mapStroke->SetDetune(WaveEdit::RoundHalfAway(cents));
            }
            // Runs for strokes without a proxy or a measurement too, so the percentage still
            // reaches the total. After a cancel, detunes already set remain.
            if (run.Step(WaveEdit::Percent(done, static_cast<int>(strokes.size()))))
            {
                isCancelled = true;
                break;
            }
        }
    }
    if (m_progress)
        m_progress->SetLabel(isCancelled ? "Tune cancelled." : "Tune completed.");
    if (CFocus* now = CFocus::Get())
        now->NotifyDataChanged();
}

void CWaveViewStroke::OnValidateMapping(wxCommandEvent&)
{
    if (IsLocked())
        return;
    // Checking and showing are separate steps, so the check can run without a dialog and be read
    // through GetLastReport.
    ValidateMapping();
    ShowReport();
}

void CWaveViewStroke::ValidateMapping()
{
    // Cleared before the early return, so a run that cannot start leaves an empty report instead
    // of the previous one.
    m_lastReport.clear();
    std::vector<SMapStroke> strokes;
    if (!m_proxy || !FocusedMapStrokes(strokes))
        return;
    if (m_progress)
        m_progress->SetLabel("Validating mapping..");
    std::vector<wxString> mismatches;
    std::vector<wxString> lowQuality;
    bool isCancelled = false;
    {
        CBatchRun run(m_progress);
        int done = 0;
        for (const SMapStroke& entry : strokes)
        {
            ++done;
            CCommonStroke* stroke = entry.stroke;
            ProxyPtr proxy(GetAudioAccess().GetStrokeProxy(*stroke));
            const CCommonZone* zone = CProjectDoc::Get()->FindZoneOfStroke(stroke->m_globalID);
            // The zone supplies the key to compare with. A stroke missing either its proxy or its
            // zone appears in neither list.
            if (proxy && zone)
            {
                proxy->SetRawPositions(0);
                const CPitchEstimate estimate(*proxy);
                const double f = estimate.GetFrequency();
                const int key = zone->m_no;
                int note = 0;
                // An estimate of 0 Hz names no note: it is reported as a mismatch without one.
                if (WaveEdit::IsMismatch(f, key))
                    mismatches.push_back(NoteNumberToName(key) + "(->" +
                                         (WaveEdit::NoteOfFrequency(f, note) ? NoteNumberToName(note) : wxString("?")) +
                                         ")");
                // Independent of the mismatch test, so one stroke can be in both lists. The limit
                // is exclusive: a confidence of 0.75 is listed and exactly 0.8 is not.
                if (estimate.GetConfidence() < MinConfidence)
                    lowQuality.push_back(NoteNumberToName(key) + wxString::Format("(%f)", estimate.GetConfidence()));
            }
            if (run.Step(WaveEdit::Percent(done, static_cast<int>(strokes.size()))))
            {
                isCancelled = true;
                break;
            }
        }
    }
    if (m_progress)
        m_progress->SetLabel(isCancelled ? "Validation cancelled." : "Validation completed.");
    // Built after a cancel too, and then covers the strokes checked up to that point. The blank
    // lines go in only when both sections are present.
    wxString text;
    if (!mismatches.empty())
        text << "Mapping missmatch for note(s):\n\n" << WaveEdit::JoinNames(mismatches);
    if (!lowQuality.empty())
    {
        if (!text.empty())
            text << "\n\n";
        // The 80% here is fixed text and does not follow MinConfidence, so the two have to be
        // changed together.
        text << "Quality of estimates below 80% for note(s):\n\n" << WaveEdit::JoinNames(lowQuality);
    }
    m_lastReport = text;
}

void CWaveViewStroke::ShowReport()
{
    if (m_lastReport.empty())
        return;
    wxMessageDialog report(this, m_lastReport, "Message", wxOK | wxCENTRE);
    report.ShowModal();
}
