/*
 * Gives the waveform pages their common ground: it wires the layout's controls, shows the focused
 * stroke on a main graph and a close-up, and sets how the borrowed stroke proxy reads. A page
 * synchronises through BeginSynchronize, which runs the base's Synchronize, enters the page's
 * graph mode if none is set, then sets the read options; the page afterwards fills its controls
 * and calls ShowStroke. SetGraphMode sets zoom and anchors before it ends in ApplyReadOptions,
 * which recomputes the views from them. The cursor position and the batch flag are static, so the
 * pages share both.
 */
#include "Views/Wave/WaveView.h"

#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/Focus.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/AppServices.h"
#include "Views/GlobalProgress.h"
#include "Views/TopPanel.h"
#include "Views/Wave/WaveEdit.h"
#include "Views/WaveGraph/PnlWaveGraph.h"

#include <wx/log.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace WavePage
{
wxIMPLEMENT_DYNAMIC_CLASS(CWaveView, CPnlCustomBase);

double CWaveView::s_cursorFilePosition = 0.0;
bool CWaveView::s_isBatchRunning = false;

CWaveView::CBatchRun::CBatchRun(CGlobalProgress* progress) : m_progress(progress)
{
    // The flag goes up before the interface is disabled and the panel starts to yield, so a
    // handler reached during a yield already finds IsLocked() true.
    s_isBatchRunning = true;
    GetAppServices().EnableUI(false);
    if (m_progress)
    {
        m_progress->SetYield(true);
        m_progress->EnableCancel(true);
        m_progress->SetPercent(0);
    }
}

CWaveView::CBatchRun::~CBatchRun()
{
    // Undoes the constructor's steps when the run leaves its scope, also on an early exit. The
    // flag drops last, so handlers reached while the interface comes back still do nothing.
    GetAppServices().EnableUI(true);
    if (m_progress)
    {
        m_progress->EnableCancel(false);
        m_progress->SetYield(false);
    }
    s_isBatchRunning = false;
}

bool CWaveView::CBatchRun::Step(int percent)
{
    // Without a progress panel this is false at every step: the batch cannot be cancelled and runs
    // to its end.
    return m_progress && m_progress->SetPercent(percent);
}

namespace
{
// One row per mode, looked up by SetGraphMode. A mode without a row, such as ModeNone, leaves
// zoom, cursor and anchor as they are.
struct SSavedView
{
    int mode;
    int xPreset;
    double yZoom;
    int anchor;
    double fraction;
};
// The view each mode starts with.
const SSavedView SavedViews[] = {
    {CWaveView::ModeStart, 9, 0.3, 0, 0.3},
    {CWaveView::ModeAltStart, 7, 2.2, 0, 0.0},
    {CWaveView::ModeStroke, 0, 2.2, 0, 1.0},
    {CWaveView::ModeLoop, 0, 2.2, 0, 0.0},
};
} // namespace

// Only remembers the parent; the window itself comes from LoadLayout, which passes m_parent to
// LoadPanel. A page must therefore call this before it loads its layout.
bool CWaveView::Create(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&, long)
{
    m_graphMode = ModeNone;
    m_proxy = nullptr;
    m_isActive = false;
    m_parent = parent;
    return true;
}

bool CWaveView::LoadLayout(const char* root, const char* topPanel)
{
    const bool isLoaded = wxXmlResource::Get()->LoadPanel(this, m_parent, root);
    // A missing layout is logged and the lookups still run; the result tells the caller, and the
    // pointers are tested before they are used.
    if (!isLoaded)
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
    m_topPanel = FindLayoutControl<CTopPanel>(this, topPanel, "CTopPanel");
    m_fileLabel = FindLayoutControl<wxStaticText>(this, "wxID_STATIC_CURRENT_FILE", "wxStaticText");
    m_graph = FindLayoutControl<CPnlWaveGraph>(this, "ID_PANEL_WAVEGRAPH", "CPnlWaveGraph");
    m_closeUp = FindLayoutControl<CPnlWaveGraph>(this, "ID_PANEL_WAVEGRAPH2", "CPnlWaveGraph");
    m_xManager = FindLayoutControl<wxWindow>(this, "ID_PANEL_XAXISMANAGER", "CPnlGraphXAxisManager");
    m_yManager = FindLayoutControl<wxWindow>(this, "ID_PANEL_YAXISMANAGER", "CPnlGraphYAxisManager");
    if (m_graph)
    {
        m_graph->AttachXAxisManager(m_xManager);
        m_graph->AttachYAxisManager(m_yManager);
        m_graph->SetGraphId(0);
    }
    if (m_closeUp)
        m_closeUp->SetGraphId(1);
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    return isLoaded;
}

void CWaveView::SetSharedState(IKeyboardModel* keyboard, STopPanelState* state)
{
    if (m_topPanel)
        m_topPanel->SetSharedState(keyboard, state);
}

IPlayCursor* CWaveView::GetPlayCursorGraph()
{
    return m_graph;
}

void CWaveView::ClearGraphs()
{
    for (CPnlWaveGraph* graph : {m_graph, m_closeUp})
        if (graph)
            graph->ClearStroke();
    // The proxy is forgotten too, so the page shows nothing until SetStrokeProxy hands it one
    // again. Resetting m_shown makes the next ShowStroke read the stroke afresh.
    m_proxy = nullptr;
    m_shown = SShown();
}

void CWaveView::ShowStroke()
{
    if (!m_graph || !m_proxy || !m_proxy->GetStroke())
        return;
    const CCommonStroke& stroke = *m_proxy->GetStroke();
    // The positions are plain copies of the stroke's fields, not results of a calculation, so
    // comparing these doubles exactly is enough to find a change.
    const SShown now{m_proxy,        stroke.m_globalID, stroke.m_start,
                     stroke.m_begin, stroke.m_end,      m_proxy->GetRawPositions()};
    // The graph keeps a copy of the proxy, so it cannot tell a proxy it was given before: it is
    // handed the stroke only when what it shows changed (reading a stroke again costs a full pass).
    if (m_graph->HasStroke() && now.proxy == m_shown.proxy && now.globalID == m_shown.globalID &&
        now.start == m_shown.start && now.begin == m_shown.begin && now.end == m_shown.end && now.raw == m_shown.raw)
        return;
    m_graph->ClearStroke();
    m_shown = now;
    m_graph->SetStroke(m_proxy);
}

void CWaveView::ShowFileLabel()
{
    if (!m_fileLabel)
        return;
    const CFocus* focus = CFocus::Get();
    const CCommonStroke* stroke = focus ? focus->GetStroke() : nullptr;
    const CProjectDoc* doc = CProjectDoc::Get();
    const CAudioFile* file = stroke && doc ? doc->FindAudioFile(stroke->m_fileID) : nullptr;
    m_fileLabel->SetLabel(file ? AbbreviatePath(file->GetFullPath()) : wxString("No file opened"));
}

void CWaveView::ShowNoFile()
{
    if (m_fileLabel)
        m_fileLabel->SetLabel("No file opened");
}

bool CWaveView::BeginSynchronize(int reason, int mode, bool rawPositions)
{
    // The qualified name keeps this from being a virtual call: a derived Synchronize calls
    // BeginSynchronize, and a virtual call would come back here without end.
    CWaveView::Synchronize(reason);
    if (!m_isActive)
        return false;
    // Synchronize may just have dropped the proxy. The result is still true then, so that an
    // active page goes on to show its empty state.
    if (m_proxy)
    {
        if (m_graphMode == ModeNone)
            SetGraphMode(mode);
        // This comes after SetGraphMode, which sets the raw-position option from the mode; the
        // page's own choice has to be the last one written.
        SetSyncReadOptions(rawPositions);
    }
    return true;
}

void CWaveView::ShowFocusedStroke(const CCommonStroke& stroke, const std::vector<wxWindow*>& controls)
{
    for (wxWindow* window : controls)
        SetEnabled(window, true);
    // Set before ShowLoopBand, which decides by this member and does not look at the stroke's flag
    // itself.
    m_isLoopShown = stroke.m_loopEnabled;
    if (m_graph)
        m_graph->MoveCursor(ProxyPosition(s_cursorFilePosition));
    ShowLoopBand(m_graph);
}

void CWaveView::ShowNoStroke(const std::vector<wxWindow*>& controls)
{
    ShowNoFile();
    ClearGraphs();
    for (wxWindow* window : controls)
        SetEnabled(window, false);
    m_isLoopShown = false;
    if (m_graph)
        m_graph->ShowLoop(false);
}

void CWaveView::SetEnabled(wxWindow* window, bool enable)
{
    if (window)
        window->Enable(enable);
}

void CWaveView::Synchronize(int)
{
    const CFocus* focus = CFocus::Get();
    const bool hasStroke = focus && focus->GetStroke();
    // Cleared even on a page that is not active, so that no hidden page holds on to the proxy of a
    // stroke that lost the focus.
    if (!hasStroke)
        ClearGraphs();
    if (!m_isActive)
        return;
    if (hasStroke)
    {
        ShowFileLabel();
        if (m_graph)
        {
            m_graph->EnableXAxisControls(true);
            m_graph->EnableYAxisControls(true);
        }
    }
    else
    {
        if (m_fileLabel)
            m_fileLabel->SetLabel("No file opened");
        ClearGraphs();
        if (m_graph)
        {
            m_graph->EnableXAxisControls(false);
            m_graph->EnableYAxisControls(false);
        }
    }
}

void CWaveView::SetSyncReadOptions(bool rawPositions)
{
    if (!m_proxy)
        return;
    m_proxy->SetIgnoreLoop(1);
    m_proxy->SetReadMode(CStrokeProxy::ReadModePlain);
    m_proxy->SetIgnoreLoopDecay(1);
    m_proxy->SetIgnoreOffsetRamp(1);
    m_proxy->SetRawPositions(rawPositions ? 1 : 0);
}

void CWaveView::SetGraphMode(int mode)
{
    // Stored before anything else: the notification at the end may lead back to BeginSynchronize,
    // which must then find the mode set and not enter it again.
    m_graphMode = mode;
    if (!m_graph)
        return;
    // Every mode first gets the ordinary settings and ModeStart then overrides them, so nothing of
    // ModeStart is left over when another mode follows it.
    m_graph->ForbidNegativeView();
    m_graph->EnableScrolling();
    m_graph->EnableAllButton();
    m_graph->ClearLoopHighlight();
    if (m_proxy)
        m_proxy->SetRawPositions(0);
    if (mode == ModeStart)
    {
        if (m_proxy)
            m_proxy->SetRawPositions(1);
        m_graph->AllowNegativeView();
        m_graph->DisableScrolling();
        m_graph->DisableAllButton();
    }
    for (const SSavedView& saved : SavedViews)
        if (saved.mode == mode)
        {
            m_graph->SetXZoomPreset(saved.xPreset);
            m_graph->SetYZoom(saved.yZoom, true);
            m_graph->HideCursor();
            if (mode == ModeStart)
                m_graph->SetAnchor(0, saved.fraction);
            else
            {
                m_graph->SetAnchor(0, saved.fraction);
                m_graph->MoveAnchor(saved.anchor, saved.fraction);
            }
        }
    switch (mode)
    {
    case ModeStart:
    case ModeAltStart:
        m_graph->EnableHoverLine(true);
        break;
    case ModeStroke:
        m_graph->EnableHoverLine(false);
        break;
    case ModeLoop:
        m_graph->SetLoopHighlight();
        m_graph->EnableHoverLine(false);
        if (m_closeUp)
        {
            m_closeUp->Show();
            if (m_closeUp->GetContainingSizer())
                m_closeUp->GetContainingSizer()->Layout();
            m_closeUp->SetYZoomPreset(1);
            // The close-up keeps the joint's width through every re-read of its stroke and every
            // resize; "All" would show the whole stroke again after the first one.
            m_closeUp->SetXZoomPreset(CPnlWaveGraph::XPresetHeldWidth);
            m_closeUp->ShowYAxisText(false);
            m_closeUp->AllowNegativeView();
            m_closeUp->DisableScrolling();
            m_closeUp->DisableAllButton();
            m_closeUp->HideCursor();
            m_closeUp->EnableXAxisControls(false);
            m_closeUp->EnableHoverLine(false);
        }
        break;
    default:
        break;
    }
    // Last of the graph steps, because it recomputes the views from the zoom and anchors set
    // above.
    ApplyReadOptions();
    if (CFocus* focus = CFocus::Get())
        focus->NotifyDataChanged();
}

void CWaveView::ApplyReadOptions()
{
    if (!m_proxy || !m_graph)
        return;
    m_proxy->SetIgnoreOffsetRamp(1);
    m_proxy->SetIgnoreRelease(0);
    m_proxy->SetRawPositions(m_graphMode == ModeStart ? 1 : 0);
    switch (m_graphMode)
    {
    case ModeStart:
    case ModeAltStart:
        m_graph->RecomputeViewAndSlider();
        m_graph->RecomputeView();
        break;
    case ModeStroke:
        m_graph->RecomputeViewAndSlider();
        break;
    case ModeLoop:
        if (m_closeUp && m_proxy->IsLoopEnabled())
        {
            const int loopStart = m_proxy->GetLoopStart();
            const int loopLength = m_proxy->GetLoopLength();
            if (m_proxy->IsShortLoopEnabled())
            {
                // Centres the close-up on the joint. With loop start 1000, length 200 and
                // crossfade 50, x is 250, the centre 1000 - 125 + 200 = 1075 and the width 750.
                const int x = m_proxy->GetShortLoopXFadeLength() + loopLength;
                m_closeUp->MoveAnchor(loopStart - x / 2 + loopLength, 0.5);
                m_closeUp->SetViewWidth(std::max(3 * x, 1));
            }
            else
            {
                const int fade = m_proxy->GetLoopXFadeLength();
                // The middle of the crossfade that ends at the loop's end: start 10000, length
                // 5000 and fade 1000 give 14500. The width is three periods of the key, so 441 Hz
                // at a rate of 44100 shows 300 samples.
                m_closeUp->MoveAnchor(loopStart - fade / 2 + loopLength, 0.5);
                const double frequency = m_proxy->GetKeyFrequency();
                const int width = frequency > 0 ? static_cast<int>(3.0 * m_proxy->GetSampleRate() / frequency) : 0;
                // A key frequency of 0 gives width 0 above; the view keeps at least one sample.
                m_closeUp->SetViewWidth(std::max(width, 1));
            }
        }
        m_graph->RecomputeViewAndSlider();
        if (m_closeUp)
            m_closeUp->RecomputeViewAndSlider();
        break;
    default:
        break;
    }
}

wxString CWaveView::FormatTime(double seconds)
{
    return WaveEdit::FormatTime(seconds);
}

bool CWaveView::ParseTime(const wxString& text, double& seconds)
{
    return WaveEdit::ParseTime(text, seconds);
}

bool CWaveView::ParseSeconds(const wxString& text, double& seconds)
{
    return WaveEdit::ParseSeconds(text, seconds);
}

bool CWaveView::ParseMilliseconds(const wxString& text, double& seconds)
{
    return WaveEdit::ParseMilliseconds(text, seconds);
}

void CWaveView::ShowLoopBand(CPnlWaveGraph* graph)
{
    if (!graph || !m_proxy)
        return;
    if (m_isLoopShown)
    {
        const int loopStart = m_proxy->GetLoopStart();
        const int loopLength = m_proxy->GetLoopLength();
        graph->SetLoop(loopStart, loopStart + loopLength);
        // A short loop stores its crossfade as a percentage of the loop, so 25 on a loop of 200
        // samples is 50 samples; a long loop stores samples already.
        const int fade = m_proxy->IsShortLoopEnabled()
                             ? static_cast<int>(m_proxy->GetShortLoopXFade() * static_cast<double>(loopLength) / 100.0)
                             : m_proxy->GetLoopXFadeLength();
        graph->SetCrossfadeLength(fade);
        graph->ShowLoop(true);
    }
    else
    {
        graph->ShowLoop(false);
        graph->SetCrossfadeLength(0);
    }
}

void CWaveView::FocusView()
{
    GetAppServices().FocusView();
}

void CWaveView::ShowAsReadOnly(wxTextCtrl* field)
{
    if (!field)
        return;
    field->SetEditable(false);
    field->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    field->SetCanFocus(false);
}

bool CWaveView::IsLocked()
{
    return s_isBatchRunning;
}

int CWaveView::ProxyPosition(double filePosition) const
{
    // Without a proxy every file position maps to 0.
    return m_proxy ? m_proxy->ToPosition(filePosition) : 0;
}
} // namespace WavePage
