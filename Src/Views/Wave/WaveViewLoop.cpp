/*
 * Edits the loop, crossfade, stop point and fade-out of the focused stroke. A typical handler
 * gives up when the interface is locked, turns text, slider position or arrow step into samples
 * with WaveEdit's arithmetic, writes to the proxy or the stroke, and calls Notify so that
 * Synchronize refills the controls from the stored values. A refused entry is thus replaced by the
 * value still in force. The start of a short loop is searched by RunAutoLoop, while long loop
 * lengths pass through SetLongLoopLength. ApplyAll carries the focused stroke's loop to the
 * strokes of all zones under a CBatchRun.
 */
#include "Views/Wave/WaveViewLoop.h"

#include "Views/AppServices.h"

#include "Model/Analysis/AutoLoop.h"
#include "Model/Analysis/PhaseLock.h"
#include "Model/Analysis/StartDetect.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/GlobalProgress.h"
#include "Views/Wave/LoopBatch.h"
#include "Views/Wave/WaveEdit.h"
#include "Views/WaveGraph/PnlWaveGraph.h"
#include "Views/WaveGraph/PnlWavePlot.h"
#include "Views/Widgets/NumberText.h"
#include "Views/Widgets/SpinCtrl.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/link.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

wxIMPLEMENT_DYNAMIC_CLASS(CWaveViewLoop, WavePage::CWaveView);
// Only the main view's layout names this class.
wxFORCE_LINK_THIS_MODULE(WaveViewLoop);

namespace
{
// Text that is already right is not written again, so a synchronisation does not disturb the caret
// or selection. ChangeValue, unlike SetValue, sends no text event, so filling a field cannot set
// off a handler.
void SetText(wxTextCtrl* text, const wxString& value)
{
    if (text && text->GetValue() != value)
        text->ChangeValue(value);
}

void SetSlider(wxSlider* slider, int value)
{
    if (slider && slider->GetValue() != value)
        slider->SetValue(value);
}

// Selects one radio button of a group (the toolkit clears the others); an index outside the group
// selects the group's hidden member, so that none of the shown ones is selected.
void SelectRadio(std::initializer_list<wxRadioButton*> group, int index, wxRadioButton* none = nullptr)
{
    int i = 0;
    for (wxRadioButton* radio : group)
    {
        if (radio && i == index && !radio->GetValue())
            radio->SetValue(true);
        // Null entries count as well, so an index keeps its meaning when the layout lacks one of
        // the buttons.
        ++i;
    }
    if ((index < 0 || index >= i) && none && !none->GetValue())
        none->SetValue(true);
}

CFocus* Focus()
{
    return CFocus::Get();
}

CCommonStroke* FocusedStroke()
{
    return Focus() ? Focus()->GetStroke() : nullptr;
}

} // namespace

bool CWaveViewLoop::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    // The base stores the parent that LoadLayout needs, so it has to run before CreateControls.
    CWaveView::Create(parent, id, pos, size, style);
    CreateControls();
    BindEvents();
    if (m_variation)
    {
        // ApplyAll hands this percentage to the batch as the spread of loop lengths. By
        // WaveEdit::VariedLength, 25 gives v = 0.5, so a loop of 1000 varies from 750 (r = -50) to
        // 1245 (r = 49). At 99 the shortest result is still about 1% of the length; 100 would
        // allow 0.
        m_variation->SetMin(0);
        m_variation->SetMax(99);
        m_variation->SetUnits("%", true);
        m_variation->SetValue(25);
    }
    return true;
}

void CWaveViewLoop::CreateControls()
{
    // The layout comes first, since every lookup below searches the controls it creates.
    LoadLayout("ID_WAVEVIEW_LOOP", "ID_LOOP_TOPPANEL");
    if (m_closeUp)
        m_closeUp->ShowYGrid(false);
    const auto radio = [this](const char* name)
    { return FindLayoutControl<wxRadioButton>(this, name, "wxRadioButton"); };
    const auto text = [this](const char* name) { return FindLayoutControl<wxTextCtrl>(this, name, "wxTextCtrl"); };
    const auto slider = [this](const char* name) { return FindLayoutControl<wxSlider>(this, name, "wxSlider"); };
    // The arrows are held as plain windows because the page only enables and disables them; their
    // clicks arrive through OnSpin by id.
    const auto arrows = [this](const char* name) { return FindLayoutControl<wxWindow>(this, name, "CSpinArrows"); };
    m_typeLong = radio("ID_RADIOBUTTON_LOOPTYPE_LONG");
    m_typeShort = radio("ID_RADIOBUTTON_LOOPTYPE_SHORT");
    m_typeOff = radio("ID_RADIOBUTTON_LOOPTYPE_OFF");
    m_viewTrim = FindLayoutControl<wxCheckBox>(this, "ID_CHECKBOX_VIEW_TRIM", "wxCheckBox");
    m_startText = text("ID_TEXT_STROKE_LOOP_START");
    m_startSamples = text("ID_TEXT_STROKE_LOOP_START_SAMPLES");
    m_startSlider = slider("ID_STROKE_LOOP_START_SCROLL");
    m_startTransport = arrows("ID_SPINBUTTON_LOOP_START_TRANSPORT");
    m_startFine = arrows("ID_SPINBUTTON_LOOP_START");
    m_lengthText = text("ID_TEXT_STROKE_LOOP_LENGTH");
    m_lengthSamples = text("ID_TEXT_STROKE_LOOP_LENGTH_SAMPLES");
    m_lengthSlider = slider("ID_STROKE_LOOP_LENGTH_SCROLL");
    m_lengthTransport = arrows("ID_SPINBUTTON_LOOP_LENGTH_TRANSPORT");
    m_xfadeText = text("ID_TEXTCTRL_XFADE");
    m_xfadeSpin = arrows("ID_SPINBUTTON_LOOP_XFADE");
    m_xfadeSlider = slider("ID_SCROLLBAR_XFADE");
    m_xfadeTransport = arrows("ID_SPINBUTTON_LOOP_LONG_XFADE_TRANSPORT");
    m_phaseCoarse = arrows("ID_SPINBUTTON_LOOP_LENGTH_TEN");
    m_phaseFine = arrows("ID_SPINBUTTON_LOOP_LENGTH_ONE");
    m_curveLinear = radio("ID_RADIOBUTTON_XFMODE_LINEAR");
    m_curveLog1 = radio("ID_RADIOBUTTON_XFMODE_CURVE1");
    m_curveLog2 = radio("ID_RADIOBUTTON_XFMODE_CURVE2");
    m_pitchEstimate = radio("ID_RADIOBUTTON_PITCH_ESTIMATE");
    m_rootKey = radio("ID_RADIOBUTTON_MAPPING");
    m_short25 = radio("ID_RADIOBUTTON_SHORT_XFADE_25");
    m_short10 = radio("ID_RADIOBUTTON_SHORT_XFADE_10");
    m_shortOff = radio("ID_RADIOBUTTON_SHORT_XFADE_OFF");
    m_shortNone = radio("ID_RADIOBUTTON_SHORT_XFADE_NONE");
    m_shortXfadeText = text("ID_TEXTCTRL_SHORTLOOP_XFADE");
    m_shortXfadeScroll = FindLayoutControl<wxScrollBar>(this, "ID_SCROLLBAR_SHORTLOOP_XFADE", "wxScrollBar");
    m_shortXfadeSpin = arrows("ID_SPINBUTTON_SHORTLOOP_XFADE");
    m_cyclesText = text("ID_TEXTCTRL_SHORTLOOP_CYCLES");
    m_cyclesSpin = arrows("ID_SPINBUTTON_SHORTLOOP_CYCLES");
    m_adjustText = text("ID_TEXTCTRL_LOOPSHORT_ADJUST");
    m_adjustSpin = arrows("ID_SPINBUTTON_LOOPSHORT_ADJUST");
    m_stopText = text("ID_TEXTCTRL_STOP");
    m_stopSlider = slider("ID_SCROLLBAR_STOP");
    m_stopTransport = arrows("ID_SPINBUTTON_STOP_TRANSPORT");
    m_fadeOutText = text("ID_TEXTCTRL_STOP_FADEOUT");
    m_fadeOutSpin = arrows("ID_SPINBUTTON_STOP_FADEOUT");
    m_fadeOutSlider = slider("ID_SCROLLBAR_STOP_FADEOUT");
    m_fadeOutTransport = arrows("ID_SPINBUTTON_FADEOUT_TRANSPORT");
    m_variation = FindLayoutControl<CSpinCtrl>(this, "ID_SPINCTRL_VAR_APPLY_ALL", "CSpinCtrl");
    m_applyAll = FindLayoutControl<wxButton>(this, "ID_BUTTON_APPLY_ALL", "wxButton");

    // The groups follow the loop type: Synchronize enables or disables each as a whole. A control
    // missing from the layout stays in its group as null, which SetEnabled skips.
    m_typeGroup = {m_typeLong, m_typeShort, m_typeOff};
    m_startGroup = {m_startText, m_startSamples, m_startSlider, m_startTransport, m_startFine};
    m_longGroup = {m_lengthText,  m_lengthSamples, m_lengthSlider, m_lengthTransport, m_phaseCoarse,
                   m_phaseFine,   m_xfadeText,     m_xfadeSlider,  m_xfadeSpin,       m_xfadeTransport,
                   m_curveLinear, m_curveLog1,     m_curveLog2};
    m_shortGroup = {m_shortXfadeText, m_shortXfadeScroll, m_shortXfadeSpin, m_adjustText, m_adjustSpin,    m_cyclesText,
                    m_cyclesSpin,     m_short25,          m_short10,        m_shortOff,   m_pitchEstimate, m_rootKey};
    m_stopGroup = {m_stopText, m_stopSlider, m_stopTransport, m_fadeOutText, m_fadeOutSlider, m_fadeOutTransport};
}

// Handlers are bound on the page by resource id, not on the controls. The controls' events are
// command events that travel up to the page, so no pointer is needed here and a missing control
// just never sends anything.
void CWaveViewLoop::BindEvents()
{
    Bind(wxEVT_PNL_WAVEGRAPH, &CWaveViewLoop::OnGraphEvent, this);
    for (const char* name :
         {"ID_RADIOBUTTON_LOOPTYPE_LONG", "ID_RADIOBUTTON_LOOPTYPE_SHORT", "ID_RADIOBUTTON_LOOPTYPE_OFF"})
        Bind(wxEVT_RADIOBUTTON, &CWaveViewLoop::OnLoopType, this, XRCID(name));
    for (const char* name :
         {"ID_RADIOBUTTON_XFMODE_LINEAR", "ID_RADIOBUTTON_XFMODE_CURVE1", "ID_RADIOBUTTON_XFMODE_CURVE2"})
        Bind(wxEVT_RADIOBUTTON, &CWaveViewLoop::OnCurve, this, XRCID(name));
    for (const char* name :
         {"ID_RADIOBUTTON_SHORT_XFADE_25", "ID_RADIOBUTTON_SHORT_XFADE_10", "ID_RADIOBUTTON_SHORT_XFADE_OFF"})
        Bind(wxEVT_RADIOBUTTON, &CWaveViewLoop::OnShortCrossfade, this, XRCID(name));
    for (const char* name : {"ID_RADIOBUTTON_PITCH_ESTIMATE", "ID_RADIOBUTTON_MAPPING"})
        Bind(wxEVT_RADIOBUTTON, &CWaveViewLoop::OnPitchSource, this, XRCID(name));
    Bind(wxEVT_CHECKBOX, &CWaveViewLoop::OnViewTrim, this, XRCID("ID_CHECKBOX_VIEW_TRIM"));
    // Typed values take effect on Enter only. A text control sends this event only with the
    // wxTE_PROCESS_ENTER style, so the layout has to give it to these fields.
    const auto enter = [this](const char* name, void (CWaveViewLoop::*handler)(wxCommandEvent&))
    { Bind(wxEVT_TEXT_ENTER, handler, this, XRCID(name)); };
    enter("ID_TEXT_STROKE_LOOP_START", &CWaveViewLoop::OnLoopStartText);
    enter("ID_TEXT_STROKE_LOOP_START_SAMPLES", &CWaveViewLoop::OnLoopStartSamplesText);
    enter("ID_TEXT_STROKE_LOOP_LENGTH", &CWaveViewLoop::OnLoopLengthText);
    enter("ID_TEXT_STROKE_LOOP_LENGTH_SAMPLES", &CWaveViewLoop::OnLoopLengthSamplesText);
    enter("ID_TEXTCTRL_XFADE", &CWaveViewLoop::OnCrossfadeText);
    enter("ID_TEXTCTRL_STOP", &CWaveViewLoop::OnStopText);
    enter("ID_TEXTCTRL_STOP_FADEOUT", &CWaveViewLoop::OnFadeOutText);
    enter("ID_TEXTCTRL_SHORTLOOP_CYCLES", &CWaveViewLoop::OnCyclesText);
    enter("ID_TEXTCTRL_LOOPSHORT_ADJUST", &CWaveViewLoop::OnLengthAdjustText);
    for (const char* name : {"ID_STROKE_LOOP_START_SCROLL", "ID_STROKE_LOOP_LENGTH_SCROLL", "ID_SCROLLBAR_XFADE",
                             "ID_SCROLLBAR_STOP", "ID_SCROLLBAR_STOP_FADEOUT"})
        Bind(wxEVT_SLIDER, &CWaveViewLoop::OnSlider, this, XRCID(name));
    // A scroll bar sends a different event type for each kind of movement. All go to one handler,
    // which looks only at the position.
    for (wxEventType type :
         {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
          wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
        Bind(wxEventTypeTag<wxScrollEvent>(type), &CWaveViewLoop::OnShortCrossfadeScroll, this,
             XRCID("ID_SCROLLBAR_SHORTLOOP_XFADE"));
    for (const char* name :
         {"ID_SPINBUTTON_LOOP_START_TRANSPORT", "ID_SPINBUTTON_LOOP_START", "ID_SPINBUTTON_LOOP_LENGTH_TRANSPORT",
          "ID_SPINBUTTON_LOOP_XFADE", "ID_SPINBUTTON_LOOP_LONG_XFADE_TRANSPORT", "ID_SPINBUTTON_LOOP_LENGTH_TEN",
          "ID_SPINBUTTON_LOOP_LENGTH_ONE", "ID_SPINBUTTON_SHORTLOOP_CYCLES", "ID_SPINBUTTON_LOOPSHORT_ADJUST",
          "ID_SPINBUTTON_STOP_TRANSPORT", "ID_SPINBUTTON_FADEOUT_TRANSPORT"})
    {
        // Both directions share OnSpin, which tells them apart by the event type.
        Bind(wxEVT_SPIN_UP, &CWaveViewLoop::OnSpin, this, XRCID(name));
        Bind(wxEVT_SPIN_DOWN, &CWaveViewLoop::OnSpin, this, XRCID(name));
    }
    Bind(wxEVT_BUTTON, &CWaveViewLoop::OnApplyAll, this, XRCID("ID_BUTTON_APPLY_ALL"));
    // Analysis commands that no control of the layout sends.
    Bind(wxEVT_BUTTON, &CWaveViewLoop::OnStartDetect, this, XRCID("ID_BUTTON8"));
    Bind(wxEVT_BUTTON, &CWaveViewLoop::OnPhaseLock, this, XRCID("ID_BUTTON3"));
}

int CWaveViewLoop::MinLoopLength(int length) const
{
    // At a rate of 44100 the minimum is 4410 samples, so 3000 or a negative length becomes 4410
    // and 5000 stays.
    return WaveEdit::MinLoopLength(length, m_proxy ? m_proxy->GetSampleRate() : 0);
}

bool CWaveViewLoop::IsViewTrim() const
{
    return m_viewTrim && m_viewTrim->GetValue();
}

bool CWaveViewLoop::IsLoopOn() const
{
    const CCommonStroke* stroke = FocusedStroke();
    return stroke && stroke->m_loopEnabled;
}

bool CWaveViewLoop::IsShortLoop() const
{
    const CCommonStroke* stroke = FocusedStroke();
    // Looks at the short flag alone, so it says nothing about whether the loop is on; Synchronize
    // tests both flags for that reason.
    return stroke && stroke->m_shortLoopEnabled;
}

void CWaveViewLoop::EnableGroup(const std::vector<wxWindow*>& group, bool enable)
{
    for (wxWindow* window : group)
        SetEnabled(window, enable);
}

void CWaveViewLoop::Notify()
{
    // With a focus the change is announced through it; without one there is nobody to announce it,
    // and the page refreshes itself directly.
    if (CFocus* focus = Focus())
        focus->NotifyDataChanged();
    else
        Synchronize(CProjectDoc::CSynchronizationHandler::DataChanged);
}

void CWaveViewLoop::Synchronize(int reason)
{
    if (!BeginSynchronize(reason, ModeLoop, false))
        return;
    const bool isViewTrim = IsViewTrim();
    SetEnabled(m_applyAll, m_proxy != nullptr);
    CFocus* focus = Focus();
    CCommonStroke* stroke = focus ? focus->GetStroke() : nullptr;
    // A focused stroke is not enough: the common zone and the map stroke must be there too,
    // otherwise the page shows its empty state.
    if (m_proxy && stroke && focus->GetCommonZone() && focus->GetMapStroke())
    {
        ShowFileLabel();
        EnableGroup(m_typeGroup, true);
        const bool isLoopOn = stroke->m_loopEnabled;
        const bool isShort = stroke->m_shortLoopEnabled;
        // Start goes with a loop that is on, stop with one that is off, and the short and long
        // groups exclude each other. This must come before UpdateLoopControls and
        // UpdateStopControls, which skip several fields while they are disabled.
        EnableGroup(m_startGroup, isLoopOn);
        EnableGroup(m_stopGroup, !isLoopOn);
        EnableGroup(m_shortGroup, isLoopOn && isShort);
        EnableGroup(m_longGroup, isLoopOn && !isShort);
        // Set before ShowLoopBand runs below, since that method shows or hides the band by this
        // member.
        m_isLoopShown = isLoopOn;
        if (m_graph)
            m_graph->MoveCursor(ProxyPosition(s_cursorFilePosition));
        if (m_isLoopShown)
        {
            const int loopStart = m_proxy->GetLoopStart();
            const int loopLength = m_proxy->GetLoopLength();
            UpdateLoopControls();
            for (CPnlWaveGraph* graph : {m_graph, m_closeUp})
                if (graph)
                    graph->SetLoop(loopStart, loopStart + loopLength);
        }
        for (CPnlWaveGraph* graph : {m_graph, m_closeUp})
        {
            ShowLoopBand(graph);
            if (!graph)
                continue;
            if (!isLoopOn)
                graph->SetStopPosition(m_proxy->GetStopPosition());
            // The stop marker and the loop band exclude each other: a stroke shows where it loops
            // or where it stops.
            graph->ShowStopMarker(!isLoopOn);
        }
        UpdateStopControls();
        // May clear the main graph and read the stroke again, so the overlays are added after it.
        ShowStroke();
        if (m_graphMode == ModeLoop)
            UpdateOverlays(isLoopOn, isShort);
        // Comes last because it places the close-up on the joint, and UpdateOverlays has just
        // given the close-up its stroke.
        ApplyReadOptions();
    }
    else
    {
        ShowNoFile();
        m_isLoopShown = false;
        ClearGraphs();
        for (const auto* group : {&m_typeGroup, &m_startGroup, &m_longGroup, &m_shortGroup, &m_stopGroup})
            EnableGroup(*group, false);
        for (CPnlWaveGraph* graph : {m_graph, m_closeUp})
            if (graph)
                graph->ShowLoop(false);
    }
    // Entering the loop mode shows the close-up whatever the check box says; this brings its
    // visibility back in line with the box.
    if (m_closeUp && m_closeUp->IsShown() != isViewTrim)
    {
        m_closeUp->Show(isViewTrim);
        m_closeUp->ShowYAxisText(false);
    }
    // A hidden window takes no room in a sizer, so the layout is run again to give the main graph
    // the space or take it back.
    if (m_graph && m_graph->GetContainingSizer())
        m_graph->GetContainingSizer()->Layout();
    const bool isShortShown = stroke && stroke->m_shortLoopEnabled;
    // With no usable stroke m_isLoopShown is false, so Off is the button selected.
    SelectRadio({m_typeLong, m_typeShort, m_typeOff}, !m_isLoopShown ? 2 : isShortShown ? 1 : 0);
}

void CWaveViewLoop::UpdateOverlays(bool isLoopOn, bool isShort)
{
    for (CPnlWaveGraph* graph : {m_graph, m_closeUp})
        if (graph)
            graph->ClearOverlayStrokes();
    // A short loop that is on gets no overlay in the main graph; a long loop and a stroke without
    // loop do.
    if (m_graph && !(isLoopOn && isShort))
    {
        // The overlay needs other read options than the page's proxy, so they are set on a copy.
        // The copy dies at the end of this block, so the graph must not hold on to the pointer
        // after the call.
        CStrokeProxy copy(*m_proxy);
        copy.SetRawPositions(0);
        if (isLoopOn)
        {
            copy.SetIgnoreLoop(0);
            copy.SetReadMode(CStrokeProxy::ReadModeCrossfade);
        }
        else
        {
            copy.SetReadMode(CStrokeProxy::ReadModeCrossfade);
            copy.SetIgnoreRelease(1);
        }
        m_graph->AddOverlayStroke(&copy, 1, 1, true, 0);
    }
    if (!m_closeUp)
        return;
    // The close-up is drawn only while it shows: its stroke is read again at every change.
    if (isLoopOn && IsViewTrim())
    {
        // The joint is shown as two curves: the stroke up to the loop's end, and over it the
        // stroke from the loop's start, shifted by one loop length. How well the curves meet shows
        // how smooth the loop will be.
        CStrokeProxy joint(*m_proxy);
        joint.SetRawPositions(0);
        joint.SetIgnoreLoop(1);
        joint.SetReadMode(CStrokeProxy::ReadModeUntilLoopEnd);
        m_closeUp->ClearStroke();
        m_closeUp->SetStroke(&joint);
        // The same proxy object is switched to the other read mode after SetStroke. That works
        // because the graph keeps its own copy of the proxy it was given.
        joint.SetReadMode(CStrokeProxy::ReadModeFromLoop);
        m_closeUp->AddOverlayStroke(&joint, 2, 0, false, -m_proxy->GetLoopLength());
        m_closeUp->SetNormalise(true);
    }
    else
        m_closeUp->ClearStroke();
}

void CWaveViewLoop::UpdateLoopControls()
{
    const CCommonStroke* stroke = FocusedStroke();
    if (!m_proxy || !stroke)
        return;
    const int rate = m_proxy->GetSampleRate();
    const int strokeLength = m_proxy->GetLength();
    const int loopLength = m_proxy->GetLoopLength();
    const int loopStart = m_proxy->GetLoopStart();
    // Disabled fields keep their last text. With a short loop the length fields are disabled, with
    // a long loop the adjustment field is.
    if (m_lengthText && m_lengthText->IsEnabled())
    {
        SetText(m_lengthText, FormatTime(WaveEdit::SamplesToSeconds(loopLength, rate)));
        // The slider shows a share of the whole stroke in thousandths: a loop of 22050 samples in
        // a stroke of 88200 sits at 250. At a rate of 44100 the text beside it reads 500.00ms.
        SetSlider(m_lengthSlider, WaveEdit::SliderOf(loopLength, strokeLength));
        SetText(m_lengthSamples, wxString::Format("%d", loopLength));
    }
    if (m_startText && m_startText->IsEnabled())
    {
        SetText(m_startText, FormatTime(WaveEdit::SamplesToSeconds(loopStart, rate)));
        SetSlider(m_startSlider, WaveEdit::SliderOf(loopStart, strokeLength));
        SetText(m_startSamples, wxString::Format("%d", loopStart));
    }
    // The adjustment is stored in cents but shown in samples: about 17.2 cents on a loop of 100
    // samples read as 1.00.
    if (m_adjustText && m_adjustText->IsEnabled())
        SetText(m_adjustText,
                NumberText::FormatFixed(WaveEdit::LengthAdjustOf(loopLength, stroke->m_loopLengthAdjustShort), 2));
    SetText(m_cyclesText, wxString::Format("%d", stroke->m_loopCyclesShort));
    const int crossfade = m_proxy->GetLoopXFadeLength();
    SetText(m_xfadeText, FormatTime(WaveEdit::SamplesToSeconds(crossfade, rate)));
    // The crossfade is measured against the loop, not the stroke, and OnSlider reads it back with
    // the same range: 500 samples in a loop of 2000 put the slider at 250.
    SetSlider(m_xfadeSlider, WaveEdit::SliderOf(crossfade, loopLength));
    // The stored mode serves directly as the index, so the order of the buttons here must match
    // the numbers that OnCurve stores.
    SelectRadio({m_curveLinear, m_curveLog1, m_curveLog2}, stroke->m_loopXFModeLong);
    const int percent = stroke->m_loopXFadeShort;
    SetText(m_shortXfadeText, wxString::Format("%d%%", percent));
    // The bar runs the other way round, with 100% at position 0, so 25% sits at 75.
    // OnShortCrossfadeScroll turns it back with the same subtraction.
    if (m_shortXfadeScroll)
        m_shortXfadeScroll->SetThumbPosition(100 - percent);
    // A percentage without a button of its own, such as 30, gives -1, which selects the hidden
    // m_shortNone and so leaves the three visible buttons clear.
    SelectRadio({m_short25, m_short10, m_shortOff},
                percent == 25   ? 0
                : percent == 10 ? 1
                : percent == 0  ? 2
                                : -1,
                m_shortNone);
    SelectRadio({m_pitchEstimate, m_rootKey}, stroke->m_shortLoopUsesPitch ? 0 : 1);
}

void CWaveViewLoop::UpdateStopControls()
{
    if (!m_proxy)
        return;
    const int rate = m_proxy->GetSampleRate();
    const int strokeLength = m_proxy->GetLength();
    if (m_fadeOutText && m_fadeOutText->IsEnabled())
    {
        const int fadeOut = m_proxy->GetFadeOutLength();
        // The fade-out slider spans one second whatever the stroke's length: 4410 samples at a
        // rate of 44100 sit at 100.
        SetSlider(m_fadeOutSlider, WaveEdit::SliderOf(fadeOut, rate));
        SetText(m_fadeOutText, FormatTime(WaveEdit::SamplesToSeconds(fadeOut, rate)));
    }
    if (m_stopText && m_stopText->IsEnabled())
    {
        const int stop = m_proxy->GetStopPosition();
        SetSlider(m_stopSlider, WaveEdit::SliderOf(stop, strokeLength));
        SetText(m_stopText, FormatTime(WaveEdit::SamplesToSeconds(stop, rate)));
    }
}

void CWaveViewLoop::RunAutoLoop(int searchMode)
{
    const CCommonStroke* stroke = FocusedStroke();
    if (stroke)
        RunAutoLoop(searchMode, stroke->m_loopCyclesShort);
}

void CWaveViewLoop::RunAutoLoop(int searchMode, int cycles)
{
    const CCommonStroke* stroke = FocusedStroke();
    // Constructing the object runs the search; the temporary is not needed afterwards. The cycle
    // count is a parameter so that ApplyCycles can search with a count that the stroke does not
    // hold yet.
    if (m_proxy && stroke)
        CAutoLoop(*m_proxy, stroke->m_shortLoopUsesPitch, cycles, searchMode);
}

void CWaveViewLoop::SetLongLoopLength(int length)
{
    // Keeps two rules for long loops: never under 100 ms, and no crossfade longer than the loop.
    // At a rate of 44100 a length of 3000 becomes 4410, and a crossfade of 5000 is then cut to
    // 4410. Callers have already checked m_proxy.
    const int n = MinLoopLength(length);
    m_proxy->SetLoopLength(n);
    if (m_proxy->GetLoopXFadeLength() > n)
        m_proxy->SetLoopXFadeLength(WaveEdit::CutCrossfade(m_proxy->GetLoopXFadeLength(), n));
}

bool CWaveViewLoop::ReadTime(wxTextCtrl* text, const WaveEdit::STimeField& field, int& samples) const
{
    if (!text || !m_proxy)
        return false;
    // On failure the reason goes to the status line and the caller must not use samples. The field
    // gets its old value back from the caller's Notify.
    wxString why;
    if (WaveEdit::ReadTypedTime(field, text->GetValue(), m_proxy->GetSampleRate(), samples, why))
        return true;
    GetAppServices().ShowStatus(why);
    return false;
}

bool CWaveViewLoop::ReadNumber(wxTextCtrl* text, const WaveEdit::SNumberField& field, double& value) const
{
    if (!text)
        return false;
    wxString why;
    if (WaveEdit::ReadTypedNumber(field, text->GetValue(), value, why))
        return true;
    GetAppServices().ShowStatus(why);
    return false;
}

bool CWaveViewLoop::ReadSamples(wxTextCtrl* text, const wxString& name, int limit, const wxString& limitName,
                                int& samples) const
{
    if (!text)
        return false;
    const wxString typed = NumberText::RemoveBlanks(text->GetValue());
    wxString why;
    // Parsing comes first because the range tests read the number it stores. The limit itself is
    // excluded: a limit of 1000 accepts 0 to 999. After a range error samples holds the refused
    // number, so only the result tells whether it may be used.
    if (!NumberText::ParseWholeNumber(typed, samples))
        why = wxString::Format("%s: \"%s\" is not a whole number of samples", name, typed);
    else if (samples < 0)
        why = wxString::Format("%s: %d samples lies below 0", name, samples);
    else if (samples >= limit)
        why = wxString::Format("%s: %d samples lies past %s (%d samples)", name, samples, limitName, limit);
    else
        return true;
    GetAppServices().ShowStatus(why);
    return false;
}

// ---- Text boxes ----

void CWaveViewLoop::OnLoopStartText(wxCommandEvent&)
{
    // The focus goes back to the main view before any test, so the keyboard leaves the field even
    // when the entry is refused.
    FocusView();
    if (!m_proxy || IsLocked())
        return;
    int p = 0;
    if (ReadTime(m_startText, {"Loop Start", m_proxy->GetEndPosition(), "the end of the sample"}, p))
    {
        m_proxy->SetLoopStart(p);
        // For a short loop the typed start is only where the search begins; the nearest match
        // found from there counts.
        if (IsShortLoop())
            RunAutoLoop(SearchNearest);
    }
    // Called after a refusal too, which puts the start still in force back into the field.
    Notify();
}

void CWaveViewLoop::OnLoopStartSamplesText(wxCommandEvent&)
{
    FocusView();
    if (!m_proxy || IsLocked() || !m_startSamples)
        return;
    int p = 0;
    if (ReadSamples(m_startSamples, "Loop Start", m_proxy->GetEndPosition(), "the end of the sample", p))
    {
        m_proxy->SetLoopStart(p);
        if (IsShortLoop())
            RunAutoLoop(SearchNearest);
    }
    Notify();
}

void CWaveViewLoop::OnLoopLengthText(wxCommandEvent&)
{
    FocusView();
    if (!m_proxy || IsLocked())
        return;
    int n = 0;
    // The limit is the stroke's length; the minimum is applied later by SetLongLoopLength. An
    // entry of 0 is therefore accepted and becomes 4410 samples at a rate of 44100.
    if (ReadTime(m_lengthText, {"Loop Length", m_proxy->GetLength(), "the length of the sample"}, n))
        SetLongLoopLength(n);
    Notify();
}

void CWaveViewLoop::OnLoopLengthSamplesText(wxCommandEvent&)
{
    FocusView();
    if (!m_proxy || IsLocked() || !m_lengthSamples)
        return;
    int n = 0;
    if (ReadSamples(m_lengthSamples, "Loop Length", m_proxy->GetLength(), "the length of the sample", n))
        SetLongLoopLength(n);
    Notify();
}

void CWaveViewLoop::OnCrossfadeText(wxCommandEvent&)
{
    FocusView();
    if (!m_proxy || IsLocked())
        return;
    int n = 0;
    if (ReadTime(m_xfadeText, {"XFade", m_proxy->GetLength(), "the length of the sample"}, n))
        m_proxy->SetLoopXFadeLength(n);
    Synchronize(CProjectDoc::CSynchronizationHandler::DataChanged);
}

void CWaveViewLoop::OnStopText(wxCommandEvent&)
{
    FocusView();
    if (!m_proxy || IsLocked())
        return;
    int p = 0;
    // The final true lets a negative time through, which the other time fields of this page
    // refuse.
    if (ReadTime(m_stopText, {"Stop", m_proxy->GetLength(), "the length of the sample", true}, p))
        m_proxy->SetStop(p);
    Notify();
}

void CWaveViewLoop::OnFadeOutText(wxCommandEvent&)
{
    FocusView();
    if (!m_proxy || IsLocked())
        return;
    int n = 0;
    // The rate serves as the limit because that many samples make one second, the same span that
    // the slider covers.
    if (ReadTime(m_fadeOutText, {"Fade Out", m_proxy->GetSampleRate(), "one second"}, n))
        m_proxy->SetFadeOutLength(n);
    Notify();
}

void CWaveViewLoop::OnCyclesText(wxCommandEvent&)
{
    FocusView();
    if (!FocusedStroke() || IsLocked() || !m_cyclesText)
        return;
    double n = 0;
    if (ReadNumber(m_cyclesText, {"Cycles", 0, WaveEdit::MaxShortLoopCycles, "cycles", true}, n))
        ApplyCycles(static_cast<int>(n));
    Notify();
}

void CWaveViewLoop::ApplyCycles(int cycles)
{
    CCommonStroke* stroke = FocusedStroke();
    if (!stroke)
        return;
    // A short loop is searched again with the new count at once. Otherwise the count is only
    // stored, and OnLoopType uses it when the loop becomes short.
    if (stroke->m_shortLoopEnabled && m_proxy)
        RunAutoLoop(SearchNearest, cycles);
    stroke->SetLoopCyclesShort(cycles);
}

void CWaveViewLoop::OnLengthAdjustText(wxCommandEvent&)
{
    FocusView();
    if (!FocusedStroke() || IsLocked() || !m_adjustText)
        return;
    double d = 0;
    // The message below appears only when the number was readable and in range but the loop has no
    // length; ReadNumber reports its own refusals.
    if (ReadNumber(m_adjustText, {"Length Adjust", -WaveEdit::MaxLengthAdjust, WaveEdit::MaxLengthAdjust, "samples"},
                   d) &&
        m_proxy && !ApplyLengthAdjust(d, true))
        GetAppServices().ShowStatus("Length Adjust: the loop has no length to adjust");
    Notify();
}

// With notifyAlways true the notification is left to the caller, as OnLengthAdjustText does; with
// false it is sent from here, whether or not a value was stored. An adjustment out of range or a
// missing proxy returns before either.
bool CWaveViewLoop::ApplyLengthAdjust(double adjust, bool notifyAlways)
{
    if (!m_proxy || adjust < -WaveEdit::MaxLengthAdjust || adjust > WaveEdit::MaxLengthAdjust)
        return false;
    const int length = m_proxy->GetLoopLength();
    double cents = 0;
    // A loop of length 0 gives no tuning: nothing is stored.
    const bool isStored = WaveEdit::LengthAdjustCents(length, adjust, cents);
    if (isStored)
    {
        // A loop has a whole number of samples, so a fraction can only be carried as tuning: 0.5
        // samples on a loop of 100 are about 8.6 cents. The loop length itself is written back
        // unchanged.
        m_proxy->SetTuneCorrection(cents);
        m_proxy->SetLoopLength(length);
    }
    if (!notifyAlways)
        Notify();
    return isStored;
}

// ---- Sliders ----

void CWaveViewLoop::OnSlider(wxCommandEvent& event)
{
    if (!m_proxy || IsLocked())
        return;
    const int id = event.GetId();
    // One step is a thousandth of the range, so on a stroke of 441000 samples the slider moves in
    // steps of 441; the arrows and text fields reach the samples between.
    const int position = event.GetInt();
    const int strokeLength = m_proxy->GetLength();
    if (id == XRCID("ID_SCROLLBAR_XFADE"))
    {
        // The crossfade is handled apart because its range is the loop: position 250 on a loop of
        // 2000 samples is 500.
        const int n = WaveEdit::SliderValue(position, m_proxy->GetLoopLength());
        if (n != m_proxy->GetLoopXFadeLength())
            m_proxy->SetLoopXFadeLength(n);
        Notify();
        return;
    }
    int current = 0;
    int value = 0;
    if (id == XRCID("ID_STROKE_LOOP_START_SCROLL"))
    {
        current = m_proxy->GetLoopStart();
        value = WaveEdit::SliderValue(position, strokeLength);
    }
    else if (id == XRCID("ID_STROKE_LOOP_LENGTH_SCROLL"))
    {
        current = m_proxy->GetLoopLength();
        value = WaveEdit::SliderValue(position, strokeLength);
    }
    else if (id == XRCID("ID_SCROLLBAR_STOP"))
    {
        current = m_proxy->GetStopPosition();
        value = WaveEdit::SliderValue(position, strokeLength);
    }
    else if (id == XRCID("ID_SCROLLBAR_STOP_FADEOUT"))
    {
        current = m_proxy->GetFadeOutLength();
        value = WaveEdit::SliderValue(position, m_proxy->GetSampleRate());
    }
    else
        return;
    // An unchanged value is not written, which for the start of a short loop also saves another
    // search. The page is still refreshed, so the slider settles on the stored value.
    if (value == current)
    {
        Synchronize(CProjectDoc::CSynchronizationHandler::DataChanged);
        return;
    }
    // Other ids have returned above, so the last branch here can only be the fade-out slider.
    if (id == XRCID("ID_STROKE_LOOP_START_SCROLL"))
    {
        m_proxy->SetLoopStart(value);
        if (IsShortLoop())
            RunAutoLoop(SearchNearest);
    }
    else if (id == XRCID("ID_STROKE_LOOP_LENGTH_SCROLL"))
        SetLongLoopLength(value);
    else if (id == XRCID("ID_SCROLLBAR_STOP"))
        m_proxy->SetStop(value);
    else
        m_proxy->SetFadeOutLength(value);
    Notify();
}

void CWaveViewLoop::OnShortCrossfadeScroll(wxScrollEvent& event)
{
    if (!m_proxy || IsLocked())
        return;
    const int percent = 100 - event.GetPosition();
    if (percent != m_proxy->GetShortLoopXFade())
        m_proxy->SetShortLoopXFade(percent);
    Notify();
}

// ---- Spin buttons ----

void CWaveViewLoop::OnSpin(wxSpinEvent& event)
{
    if (IsLocked())
        return;
    const int id = event.GetId();
    const bool isUp = event.GetEventType() == wxEVT_SPIN_UP;
    const int sign = isUp ? 1 : -1;
    if (id == XRCID("ID_SPINBUTTON_SHORTLOOP_CYCLES"))
    {
        // The cycle count belongs to the stroke and not to the proxy, so this branch comes before
        // the test for a proxy.
        const CCommonStroke* stroke = FocusedStroke();
        if (!stroke)
            return;
        const int n = stroke->m_loopCyclesShort + sign;
        // The arrows move between 1 and 9: up from 9 would give 10 and down from 1 would give 0,
        // and both are refused without a change.
        if (isUp ? n < WaveEdit::MaxShortLoopCycles : n > 0)
            ApplyCycles(n);
        Notify();
        return;
    }
    if (id == XRCID("ID_SPINBUTTON_LOOPSHORT_ADJUST"))
    {
        double d = 0;
        // The step starts from the number shown, not from the stored cents, so 0.95 goes to 1.00
        // even when the stored tuning differs in later decimals. Text that is not a number stops
        // the step.
        if (!FocusedStroke() || !m_adjustText || !NumberText::ParseDecimal(m_adjustText->GetValue(), d))
            return;
        d += sign * WaveEdit::LengthAdjustStep;
        if (d >= -WaveEdit::MaxLengthAdjust && d <= WaveEdit::MaxLengthAdjust)
            ApplyLengthAdjust(d, false);
        return;
    }
    if (!m_proxy)
        return;
    const int rate = m_proxy->GetSampleRate();
    if (id == XRCID("ID_SPINBUTTON_LOOP_START_TRANSPORT") || id == XRCID("ID_SPINBUTTON_LOOP_START"))
    {
        // A short loop is not moved by a number of samples: either pair of arrows asks for the
        // next match after or before the present one.
        if (IsShortLoop())
            RunAutoLoop(isUp ? SearchAfter : SearchBefore);
        else
        {
            const int step =
                id == XRCID("ID_SPINBUTTON_LOOP_START") ? WaveEdit::LoopStartFineStep : WaveEdit::LoopStartStep;
            // The loop starts inside the stroke.
            const int start = std::max(0, m_proxy->GetLoopStart() + sign * step);
            m_proxy->SetLoopStart(start);
        }
    }
    else if (id == XRCID("ID_SPINBUTTON_LOOP_LENGTH_TRANSPORT") || id == XRCID("ID_SPINBUTTON_LOOP_LENGTH_TEN") ||
             id == XRCID("ID_SPINBUTTON_LOOP_LENGTH_ONE"))
    {
        int delta = sign * WaveEdit::LoopLengthStep;
        // Phase adjust counts the other way: up shortens the loop.
        if (id == XRCID("ID_SPINBUTTON_LOOP_LENGTH_TEN"))
            delta = -sign * WaveEdit::PhaseCoarseStep;
        else if (id == XRCID("ID_SPINBUTTON_LOOP_LENGTH_ONE"))
            delta = -sign * WaveEdit::PhaseFineStep;
        int length = 0;
        // At a rate of 44100 a loop of 5000 less 1000 gives 4000, which is raised to 4410, while
        // 200 less 1000 is negative and refused. SetLongLoopLength then also cuts the crossfade if
        // the loop became shorter than it.
        if (WaveEdit::StepLoopLength(m_proxy->GetLoopLength(), delta, rate, length))
            SetLongLoopLength(length);
    }
    else if (id == XRCID("ID_SPINBUTTON_LOOP_XFADE") || id == XRCID("ID_SPINBUTTON_LOOP_LONG_XFADE_TRANSPORT"))
        m_proxy->SetLoopXFadeLength(
            WaveEdit::StepCrossfade(m_proxy->GetLoopXFadeLength(), sign * WaveEdit::CrossfadeStep));
    else if (id == XRCID("ID_SPINBUTTON_STOP_TRANSPORT"))
    {
        int stop = 0;
        // Past the end the stop is held at the stroke's length, but below 0 the step is refused:
        // from 600, a step down of 1000 leaves 600.
        if (WaveEdit::StepStop(m_proxy->GetStopPosition(), sign * WaveEdit::StopStep, m_proxy->GetLength(), stop))
            m_proxy->SetStop(stop);
    }
    else if (id == XRCID("ID_SPINBUTTON_FADEOUT_TRANSPORT"))
        m_proxy->SetFadeOutLength(
            WaveEdit::StepFadeOut(m_proxy->GetFadeOutLength(), sign * WaveEdit::FadeOutStep, rate));
    else
        return;
    Notify();
}

// ---- Radio buttons and check box ----

void CWaveViewLoop::OnLoopType(wxCommandEvent& event)
{
    CCommonStroke* stroke = FocusedStroke();
    if (!stroke || IsLocked())
        return;
    const int id = event.GetId();
    if (id == XRCID("ID_RADIOBUTTON_LOOPTYPE_OFF"))
    {
        m_isLoopShown = false;
        stroke->SetLoopEnabled(false);
        // The flag was written to the stroke directly and not through the proxy, so the proxy has
        // to publish the settings in a step of its own.
        if (m_proxy)
            m_proxy->PublishSettings();
        // Switching the loop off announces a change of focus and ends here; the other two types go
        // through Notify.
        if (CFocus* focus = Focus())
            focus->NotifyFocusChanged();
        return;
    }
    if (!stroke->m_loopEnabled)
        stroke->SetLoopEnabled(true);
    if (id == XRCID("ID_RADIOBUTTON_LOOPTYPE_LONG"))
    {
        if (stroke->m_shortLoopEnabled)
            stroke->SetShortLoopEnabled(false);
    }
    else
    {
        if (!stroke->m_shortLoopEnabled)
            stroke->SetShortLoopEnabled(true);
        // Runs after both flags are set, and also when the loop was short already, so choosing
        // Short always settles the loop on the match nearest to its present start.
        RunAutoLoop(SearchNearest);
    }
    if (m_proxy)
        m_proxy->PublishSettings();
    Notify();
}

void CWaveViewLoop::OnCurve(wxCommandEvent& event)
{
    CCommonStroke* stroke = FocusedStroke();
    if (!stroke || IsLocked())
        return;
    const int id = event.GetId();
    // Linear is 0 and the two curves are 1 and 2, the same numbers that UpdateLoopControls uses as
    // button indices.
    stroke->SetLoopXFModeLong(id == XRCID("ID_RADIOBUTTON_XFMODE_CURVE1")   ? 1
                              : id == XRCID("ID_RADIOBUTTON_XFMODE_CURVE2") ? 2
                                                                            : 0);
    if (m_proxy)
        m_proxy->PublishSettings();
    Notify();
}

void CWaveViewLoop::OnShortCrossfade(wxCommandEvent& event)
{
    if (IsLocked())
        return;
    const int id = event.GetId();
    const int percent = id == XRCID("ID_RADIOBUTTON_SHORT_XFADE_25")   ? 25
                        : id == XRCID("ID_RADIOBUTTON_SHORT_XFADE_10") ? 10
                                                                       : 0;
    SelectRadio({m_short25, m_short10, m_shortOff}, percent == 25 ? 0 : percent == 10 ? 1 : 2);
    if (m_proxy)
        m_proxy->SetShortLoopXFade(percent);
    Notify();
}

void CWaveViewLoop::OnPitchSource(wxCommandEvent& event)
{
    if (IsLocked())
        return;
    const bool usesPitch = event.GetId() == XRCID("ID_RADIOBUTTON_PITCH_ESTIMATE");
    SelectRadio({m_pitchEstimate, m_rootKey}, usesPitch ? 0 : 1);
    CCommonStroke* stroke = FocusedStroke();
    if (m_proxy && stroke)
    {
        // Stored before the search, because RunAutoLoop reads the choice between pitch estimate
        // and root key from the stroke.
        stroke->SetShortLoopUsesPitch(usesPitch);
        if (stroke->m_shortLoopEnabled)
            RunAutoLoop(SearchNearest);
    }
    Notify();
}

void CWaveViewLoop::OnViewTrim(wxCommandEvent&)
{
    // Nothing is stored: Synchronize reads the check box itself, shows or hides the close-up and
    // reads its stroke if it is to be drawn.
    Notify();
}

// ---- Graph ----

void CWaveViewLoop::OnGraphEvent(wxPnlWaveGraphEvent& event)
{
    // Only the main graph has id 0; the close-up got id 1 in LoadLayout, so clicks on it change
    // nothing.
    if (event.m_graphId != 0 || m_graphMode != ModeLoop || !m_proxy || IsLocked())
        return;
    const CCommonStroke* stroke = FocusedStroke();
    if (!stroke)
        return;
    const int p = event.m_position;
    // A left click places the loop start when the stroke loops and the stop point when it does
    // not. For a short loop the click is only where the search begins.
    if (event.m_kind == wxPnlWavePlotEvent::LeftDown)
    {
        if (stroke->m_loopEnabled)
        {
            // The main graph can report a position before the stroke, and the loop may not start
            // there.
            m_proxy->SetLoopStart(std::max(0, p));
            if (stroke->m_shortLoopEnabled)
                RunAutoLoop(SearchNearest);
        }
        else
            m_proxy->SetStop(p);
        Notify();
    }
    else if (event.m_kind == wxPnlWavePlotEvent::RightDown && stroke->m_loopEnabled)
    {
        if (!stroke->m_shortLoopEnabled)
        {
            // A right click sets the end of a long loop. With start 1000 and a click at 3000, the
            // 2000 samples are raised to 4410 at a rate of 44100, so the end becomes 5410; a click
            // left of the start gives the minimum as well.
            const int n = MinLoopLength(p - m_proxy->GetLoopStart());
            m_proxy->SetLoopEnd(m_proxy->GetLoopStart() + n);
            if (m_proxy->GetLoopXFadeLength() > n)
                m_proxy->SetLoopXFadeLength(n);
        }
        Notify();
    }
}

// ---- Analysis commands ----

void CWaveViewLoop::OnStartDetect(wxCommandEvent&)
{
    CFocus* focus = Focus();
    if (CMapInfo* map = focus ? focus->GetMap() : nullptr)
    {
        // The constructor does the detection over the whole map; the notification follows once the
        // map holds the results.
        CStartDetect detect(*map);
        focus->NotifyDataChanged();
    }
}

void CWaveViewLoop::OnPhaseLock(wxCommandEvent&)
{
    // The dialog is a local object, so it closes when the handler returns, with or without a
    // focused map.
    wxProgressDialog dialog("Phase locking", "Preparing...", 100, this,
                            wxPD_CAN_ABORT | wxPD_AUTO_HIDE | wxPD_REMAINING_TIME);
    CFocus* focus = Focus();
    if (CMapInfo* map = focus ? focus->GetMap() : nullptr)
    {
        CPhaseLock lock(*map);
        focus->NotifyDataChanged();
    }
}

// ---- Apply Loop ----

void CWaveViewLoop::OnApplyAll(wxCommandEvent&)
{
    if (IsLocked())
        return;
    // When this returns, its CBatchRun has ended and the interface is enabled again, so the report
    // can be shown in a modal dialog. The early returns leave the report empty and no dialog
    // appears.
    ApplyAll();
    if (!m_lastReport.empty())
    {
        wxMessageDialog report(this, m_lastReport, "Message", wxOK | wxCENTRE);
        report.ShowModal();
    }
}

void CWaveViewLoop::ApplyAll(unsigned seed)
{
    // Cleared before any check, so that an early return cannot leave the report of the previous
    // run behind.
    m_lastReport.clear();
    CFocus* focus = Focus();
    CProjectDoc* doc = CProjectDoc::Get();
    CCommonStroke* reference = focus ? focus->GetStroke() : nullptr;
    if (!m_proxy || !focus || !focus->GetMapStroke() || !doc || !reference)
        return;
    // The total is needed before the first step to give a percentage: three strokes show 33, 66
    // and 100.
    int count = 0;
    for (int z = 0; z < doc->GetZoneCount(); ++z)
        count += doc->GetZone(z)->GetStrokeCount();

    if (m_progress)
        m_progress->SetLabel("Applying loop settings to all samples...");
    bool isCancelled = false;
    // The focused stroke and its proxy are the source of the settings for the whole run. Without
    // the variation control the variation is 0, so lengths are not varied.
    CLoopBatch batch(*m_proxy, *reference, m_variation ? m_variation->GetValue() : 0, seed);
    {
        // The inner block limits the lock: run is destroyed at its closing brace, so the label,
        // the notification and the report below happen with the interface enabled.
        CBatchRun run(m_progress);
        int done = 0;
        // Strokes are collected first: the document does not change shape while this runs, but the
        // list keeps the walk independent of anything a yield may touch.
        std::vector<CCommonStroke*> strokes;
        for (int z = 0; z < doc->GetZoneCount(); ++z)
            for (int i = 0; i < doc->GetZone(z)->GetStrokeCount(); ++i)
                strokes.push_back(doc->GetZone(z)->GetStroke(i));
        for (CCommonStroke* target : strokes)
        {
            ++done;
            batch.Apply(*target, *doc);
            // Stopping between strokes leaves every stroke either done or untouched.
            if (run.Step(WaveEdit::Percent(done, count)))
            {
                // Strokes already done keep their new loop; cancelling only leaves out the rest.
                isCancelled = true;
                break;
            }
        }
    }
    if (m_progress)
        m_progress->SetLabel(isCancelled ? "Apply all cancelled." : "Apply all completed.");
    // The focus is fetched again, since the one read at the start may have changed while the
    // progress panel yielded.
    if (CFocus* now = Focus())
        now->NotifyDataChanged();
    // Taken after a cancelled run too, when it covers the strokes handled up to then.
    m_lastReport = batch.GetReport();
}
