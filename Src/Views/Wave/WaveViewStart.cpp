/*
 * Lets the user move the focused stroke's start on one page and its alternate start on another.
 * Synchronize copies the focused stroke into the controls and the graph; the slider, arrow and
 * graph handlers write to the stroke or its proxy, followed by a notification through the focus.
 * The handlers change nothing while IsLocked() holds. The stroke stores file positions and the
 * proxy works in positions of its own, so values pass between them through ToPosition. The
 * alternate-start page can also run a cancellable batch that carries the focused stroke's offset
 * over to the strokes of the focused map.
 */
#include "Views/Wave/WaveViewStart.h"

#include "Model/AudioAccess.h"
#include "Model/CommonStroke.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/GlobalProgress.h"
#include "Views/Wave/WaveEdit.h"
#include "Views/WaveGraph/PnlWaveGraph.h"
#include "Views/WaveGraph/PnlWavePlot.h"

#include <wx/button.h>
#include <wx/link.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <memory>
#include <vector>

wxIMPLEMENT_DYNAMIC_CLASS(CWaveViewStart, WavePage::CWaveView);
wxIMPLEMENT_DYNAMIC_CLASS(CWaveViewStartSkipAttack, WavePage::CWaveView);
// Only the main view's layout names these classes.
wxFORCE_LINK_THIS_MODULE(WaveViewStart);

namespace
{
// Asks for the focus on each call instead of keeping a pointer. No focus and a focus without a
// stroke both give null, so callers need a single test.
CCommonStroke* FocusedStroke()
{
    return CFocus::Get() ? CFocus::Get()->GetStroke() : nullptr;
}

void Notify()
{
    if (CFocus* focus = CFocus::Get())
        focus->NotifyDataChanged();
}

using WavePage::ProxyPtr;

// The alternate start at a file position: the proxy finds the quiet start after it, and the stroke
// keeps the exact position (the proxy's position is rounded to its rate).
void SetAltStart(CStrokeProxy* proxy, CCommonStroke& stroke, double position)
{
    // The proxy is set before the stroke so that the exact position is written last; in the
    // reverse order the proxy's rounded result could replace it. Without a proxy only the stroke
    // changes.
    if (proxy)
        proxy->SetStartSecondary(proxy->ToPosition(position));
    if (stroke.m_startSecondary != position)
        stroke.SetStartSecondary(position);
    // Published last, when proxy and stroke both hold their final values.
    if (proxy)
        proxy->PublishSettings();
}
} // namespace

// ---- Start ----

bool CWaveViewStart::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    // The order matters: the layout is loaded into an existing window, and its controls can be
    // looked up only once it is loaded. The results are kept as plain pointers; the windows belong
    // to their wx parent.
    CWaveView::Create(parent, id, pos, size, style);
    LoadLayout("ID_WAVEVIEW_START", "ID_START_TOPPANEL");
    m_startText = FindLayoutControl<wxTextCtrl>(this, "ID_TEXTCTRL_START", "wxTextCtrl");
    ShowAsReadOnly(m_startText);
    m_startSlider = FindLayoutControl<wxSlider>(this, "ID_SCROLLBAR_START", "wxSlider");
    m_startTransport = FindLayoutControl<wxWindow>(this, "ID_SPINBUTTON_START_TRANSPORT", "CSpinArrows");
    if (m_graph)
    {
        m_graph->ShowStartMarker(true);
        m_graph->ShowStopMarker(true);
    }
    // Slider and arrow events are command events that travel up to this page, so binding here with
    // the control's XRCID is enough. Both arrows share one handler, which tells them apart by
    // event type.
    Bind(wxEVT_PNL_WAVEGRAPH, &CWaveViewStart::OnGraphEvent, this);
    Bind(wxEVT_SLIDER, &CWaveViewStart::OnSlider, this, XRCID("ID_SCROLLBAR_START"));
    Bind(wxEVT_SPIN_UP, &CWaveViewStart::OnTransport, this, XRCID("ID_SPINBUTTON_START_TRANSPORT"));
    Bind(wxEVT_SPIN_DOWN, &CWaveViewStart::OnTransport, this, XRCID("ID_SPINBUTTON_START_TRANSPORT"));
    return true;
}

void CWaveViewStart::Synchronize(int reason)
{
    if (!BeginSynchronize(reason, ModeStart, true))
        return;
    const CCommonStroke* stroke = FocusedStroke();
    const std::vector<wxWindow*> group = {m_startText, m_startSlider, m_startTransport};
    if (m_proxy && stroke)
    {
        ShowFocusedStroke(*stroke, group);
        // Tested after ShowFocusedStroke has had the group: the slider and the time are filled in
        // only if the text field is enabled by then.
        if (m_startText && m_startText->IsEnabled())
        {
            if (m_startSlider)
                m_startSlider->SetValue(WaveEdit::SliderOfStart(stroke->m_start, stroke->m_begin, stroke->m_end));
            // The time counts from the beginning of the region, not of the file: m_begin 1000 and
            // m_start 5410 at 44100 samples per second give 4410 samples, or 0.1 s. ChangeValue
            // sets the text without sending a text event.
            m_startText->ChangeValue(
                FormatTime(WaveEdit::SamplesToSeconds(stroke->m_start - stroke->m_begin, stroke->m_fileSampleRate)));
        }
        if (m_graph)
        {
            m_graph->SetStopPosition(m_proxy->GetStopPosition());
            ShowStroke();
            m_graph->SetAnchor(0, 0.3);
        }
        ApplyReadOptions();
    }
    else
        ShowNoStroke(group);
}

void CWaveViewStart::OnSlider(wxCommandEvent& event)
{
    CCommonStroke* stroke = FocusedStroke();
    if (!stroke || IsLocked())
        return;
    const int s = WaveEdit::StartOfSlider(event.GetInt(), stroke->m_begin, stroke->m_end);
    // The slider can land on a position that maps to the start already stored. Nothing is written
    // or published then; the refresh just puts the slider back where that start belongs.
    if (s == stroke->m_start)
    {
        Synchronize(CProjectDoc::CSynchronizationHandler::DataChanged);
        return;
    }
    stroke->SetStart(s);
    if (m_proxy)
        m_proxy->PublishSettings();
    Notify();
}

void CWaveViewStart::OnTransport(wxSpinEvent& event)
{
    CCommonStroke* stroke = FocusedStroke();
    if (!stroke || IsLocked())
        return;
    const int delta = event.GetEventType() == wxEVT_SPIN_UP ? WaveEdit::StartStep : -WaveEdit::StartStep;
    // The region's bounds go into StepStart together with the signed step, and SetStart takes the
    // result as it is.
    stroke->SetStart(WaveEdit::StepStart(stroke->m_start, delta, stroke->m_begin, stroke->m_end));
    if (m_proxy)
        m_proxy->PublishSettings();
    Notify();
}

void CWaveViewStart::OnGraphEvent(wxPnlWaveGraphEvent& event)
{
    // The press must be on graph 0 while the graph is in this page's mode. The event's position is
    // handed to the proxy without conversion, so no edit is possible without a proxy.
    if (event.m_graphId != 0 || event.m_kind != wxPnlWavePlotEvent::LeftDown || m_graphMode != ModeStart || !m_proxy ||
        !FocusedStroke() || IsLocked())
        return;
    m_proxy->SetStart(event.m_position);
    Notify();
}

// ---- Alternate start ----

bool CWaveViewStartSkipAttack::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                      long style)
{
    CWaveView::Create(parent, id, pos, size, style);
    LoadLayout("ID_WAVEVIEW_START_SKIP_ATTACK", "ID_SKIPATTACK_TOPPANEL");
    m_text = FindLayoutControl<wxTextCtrl>(this, "ID_TEXTCTRL_START_SECONDARY", "wxTextCtrl");
    ShowAsReadOnly(m_text);
    m_slider = FindLayoutControl<wxSlider>(this, "ID_SCROLLBAR_START_SECONDARY", "wxSlider");
    m_transport = FindLayoutControl<wxWindow>(this, "ID_SPINBUTTON_SKIPATTACK_TRANSPORT", "CSpinArrows");
    m_apply = FindLayoutControl<wxButton>(this, "ID_BUTTON_APPLY_ALL_START_SECONDARY", "wxButton");
    if (m_graph)
    {
        m_graph->ShowSkipAttackMarker(true);
        m_graph->ShowStopMarker(true);
    }
    Bind(wxEVT_PNL_WAVEGRAPH, &CWaveViewStartSkipAttack::OnGraphEvent, this);
    Bind(wxEVT_SLIDER, &CWaveViewStartSkipAttack::OnSlider, this, XRCID("ID_SCROLLBAR_START_SECONDARY"));
    Bind(wxEVT_SPIN_UP, &CWaveViewStartSkipAttack::OnTransport, this, XRCID("ID_SPINBUTTON_SKIPATTACK_TRANSPORT"));
    Bind(wxEVT_SPIN_DOWN, &CWaveViewStartSkipAttack::OnTransport, this, XRCID("ID_SPINBUTTON_SKIPATTACK_TRANSPORT"));
    Bind(wxEVT_BUTTON, &CWaveViewStartSkipAttack::OnApplyAll, this, XRCID("ID_BUTTON_APPLY_ALL_START_SECONDARY"));
    return true;
}

void CWaveViewStartSkipAttack::Synchronize(int reason)
{
    if (!BeginSynchronize(reason, ModeAltStart, false))
        return;
    const CCommonStroke* stroke = FocusedStroke();
    const std::vector<wxWindow*> group = {m_text, m_slider, m_transport, m_apply};
    if (m_proxy && stroke)
    {
        ShowFocusedStroke(*stroke, group);
        if (m_text && m_text->IsEnabled())
        {
            // Slider and text measure from different points. The slider's position is worked out
            // from m_begin and m_loopStart, while the text shows the distance from the start:
            // m_startSecondary 5800 and m_start 1000 at 48000 samples per second give 0.1 s.
            if (m_slider)
                m_slider->SetValue(
                    WaveEdit::SliderOfAltStart(stroke->m_startSecondary, stroke->m_begin, stroke->m_loopStart));
            m_text->ChangeValue(FormatTime(
                WaveEdit::SamplesToSeconds(stroke->m_startSecondary - stroke->m_start, stroke->m_fileSampleRate)));
        }
        if (m_graph)
        {
            m_graph->SetStopPosition(m_proxy->GetStopPosition());
            // The marker stands where the field's value is: the alternate start itself, not the quiet
            // frame after it from which playback begins.
            m_graph->SetSkipAttackPosition(m_proxy->ToPosition(stroke->m_startSecondary));
            ShowStroke();
        }
        ApplyReadOptions();
    }
    else
        ShowNoStroke(group);
}

void CWaveViewStartSkipAttack::OnSlider(wxCommandEvent& event)
{
    CCommonStroke* stroke = FocusedStroke();
    if (!stroke || IsLocked())
        return;
    const int s = WaveEdit::AltStartOfSlider(event.GetInt(), stroke->m_begin, stroke->m_start, stroke->m_loopStart);
    // An unchanged value is neither written nor published, but the notification below is still
    // sent.
    if (s != stroke->m_startSecondary)
        SetAltStart(m_proxy, *stroke, s);
    Notify();
}

void CWaveViewStartSkipAttack::OnTransport(wxSpinEvent& event)
{
    CCommonStroke* stroke = FocusedStroke();
    if (!stroke || IsLocked())
        return;
    const int delta = event.GetEventType() == wxEVT_SPIN_UP ? WaveEdit::AltStartStep : -WaveEdit::AltStartStep;
    // Stepping is bounded by the start and the loop start; the region's beginning plays no part
    // here, unlike in OnSlider.
    const int s = WaveEdit::StepAltStart(stroke->m_startSecondary, delta, stroke->m_start, stroke->m_loopStart);
    SetAltStart(m_proxy, *stroke, s);
    Notify();
}

void CWaveViewStartSkipAttack::OnGraphEvent(wxPnlWaveGraphEvent& event)
{
    if (event.m_graphId != 0 || event.m_kind != wxPnlWavePlotEvent::LeftDown || m_graphMode != ModeAltStart ||
        !m_proxy || !FocusedStroke() || IsLocked())
        return;
    // Both values are proxy positions, so they compare directly. With a loop start of 5000, a
    // press at 4999 moves the alternate start and one at 5000 leaves it alone.
    if (event.m_position < m_proxy->GetLoopStart())
        m_proxy->SetStartSecondary(event.m_position);
    Notify();
}

void CWaveViewStartSkipAttack::OnApplyAll(wxCommandEvent&)
{
    if (!IsLocked())
        ApplyAll();
}

// Reads one offset from the focused stroke, writes it through a separate proxy for each target,
// then corrects results that fall outside the target's own limits. Returns without touching the
// progress display if the focus, map, document or proxy is absent.
void CWaveViewStartSkipAttack::ApplyAll()
{
    CFocus* focus = CFocus::Get();
    CProjectDoc* doc = CProjectDoc::Get();
    CMapInfo* map = focus ? focus->GetMap() : nullptr;
    const CCommonStroke* reference = focus ? focus->GetStroke() : nullptr;
    if (!m_proxy || !focus || !focus->GetMapStroke() || !map || !doc || !reference)
        return;
    std::vector<CCommonStroke*> strokes;
    // Collecting first gives the total for the percentage. A stroke the document does not find
    // stays in the list as null: the loop skips it but still counts it as a step.
    for (int z = 0; z < map->GetZoneCount(); ++z)
        for (int i = 0; i < map->GetZone(z)->GetStrokeCount(); ++i)
            strokes.push_back(doc->FindStroke(map->GetZone(z)->GetStroke(i)->m_globalID));
    if (m_progress)
        m_progress->SetLabel("Applying alternate starts...");
    // Read once before the loop, because the map can contain the focused stroke itself, whose
    // alternate start the loop then rewrites.
    const int offset = m_proxy->ToPosition(reference->m_startSecondary);
    bool isCancelled = false;
    {
        // The inner block ends the CBatchRun before the closing label is set and the notification
        // goes out.
        CBatchRun run(m_progress);
        int done = 0;
        for (CCommonStroke* target : strokes)
        {
            ++done;
            ProxyPtr proxy(target ? GetAudioAccess().GetStrokeProxy(*target) : nullptr);
            if (proxy)
            {
                proxy->SetRawPositions(0);
                proxy->SetStartSecondary(offset);
                // The alternate start lies after the start and before the loop.
                const double held = WaveEdit::HoldAltStart(target->m_startSecondary, target->m_start,
                                                           target->m_loopStart, target->m_end);
                // The limits are checked against the stroke after the proxy call, so they apply to
                // the position the proxy settled on. A corrected value goes through SetAltStart,
                // which also publishes it.
                if (held != target->m_startSecondary)
                    SetAltStart(proxy.get(), *target, held);
            }
            // done already includes this stroke, so the last of 8 reports 8 of 8. A cancel ends
            // the loop here, and strokes already handled keep their new values.
            if (run.Step(WaveEdit::Percent(done, static_cast<int>(strokes.size()))))
            {
                isCancelled = true;
                break;
            }
        }
    }
    if (m_progress)
        m_progress->SetLabel(isCancelled ? "Applying alternate starts cancelled." : "Alternate starts applied.");
    // The focus is fetched again after the batch instead of reusing the earlier pointer. One
    // notification covers the whole run, cancelled or not.
    if (CFocus* now = CFocus::Get())
        now->NotifyDataChanged();
}
