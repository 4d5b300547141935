#pragma once

#include "Model/AudioAccess.h"
#include "Views/PnlCustomBase.h"
#include "Views/ViewPages.h"

#include <memory>
#include <vector>

class CGlobalProgress;
class CPnlWaveGraph;
class CStrokeProxy;
class CTopPanel;
class wxStaticText;
class wxTextCtrl;

// The page base lives in a namespace of its own: the waveform graph's view arithmetic already holds
// the plain name in this library.
namespace WavePage
{
// A proxy of a stroke made for a batch command, deleted through the stroke access.
struct SProxyDeleter
{
    void operator()(CStrokeProxy* proxy) const { GetAudioAccess().DeleteStrokeProxy(proxy); }
};
using ProxyPtr = std::unique_ptr<CStrokeProxy, SProxyDeleter>;

// The base of the pages that edit the focused stroke on its waveform: a main graph and a close-up
// graph with their axis managers, the file label, the top panel, the focused stroke's proxy (owned
// by the main view), whether the page is the notebook's current page, and the graph mode that fixes
// how the graph is zoomed and how the proxy reads the stroke. GUI thread only.
class CWaveView : public CPnlCustomBase, public IWavePage
{
  public:
    enum EGraphMode
    {
        ModeNone = 0,
        ModeStart = 2,
        ModeAltStart = 3,
        ModeStroke = 4,
        ModeLoop = 5,
    };

    CWaveView() = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;
    // The part of every page's synchronisation that the base does.
    void Synchronize(int reason) override;

    // IViewPage / IWavePage.
    void SetActive(bool active) override { m_isActive = active; }
    bool IsActive() const { return m_isActive; }
    void SetSharedState(IKeyboardModel* keyboard, STopPanelState* state) override;
    void SetProgress(CGlobalProgress* progress) override { m_progress = progress; }
    void SetStrokeProxy(CStrokeProxy* proxy) override { m_proxy = proxy; }
    void ReloadPage() override { ResetGraphMode(); }
    void ResetPage() override
    {
        ClearGraphs();
        ResetGraphMode();
    }
    IPlayCursor* GetPlayCursorGraph() override;

    void ClearGraphs();
    void ResetGraphMode() { m_graphMode = ModeNone; }
    void SetGraphMode(int mode);
    void ApplyReadOptions();
    int GetGraphMode() const { return m_graphMode; }

    // Times in the pages' text boxes.
    static wxString FormatTime(double seconds);
    static bool ParseTime(const wxString& text, double& seconds);
    static bool ParseSeconds(const wxString& text, double& seconds);
    static bool ParseMilliseconds(const wxString& text, double& seconds);

    CPnlWaveGraph* GetGraph() const { return m_graph; }
    CPnlWaveGraph* GetCloseUpGraph() const { return m_closeUp; }
    CStrokeProxy* GetProxy() const { return m_proxy; }
    wxStaticText* GetFileLabel() const { return m_fileLabel; }
    CTopPanel* GetTopPanel() const { return m_topPanel; }
    // The file position the stroke page's cursor marks; shared by every page.
    static double GetCursorFilePosition() { return s_cursorFilePosition; }
    // Whether a batch command runs (handlers reached while it yields do nothing).
    static bool IsBatchRunning() { return s_isBatchRunning; }

  protected:
    // Loads the page's layout into the page and wires the common controls; false when it is missing.
    bool LoadLayout(const char* root, const char* topPanel);
    // The file label from the focused stroke (or "No file opened").
    void ShowFileLabel();
    void ShowNoFile();
    // The steps every page's synchronisation begins with: the base's, then, with a proxy, the page's
    // graph mode (entered the first time) and the read options. False when the page is not active.
    bool BeginSynchronize(int reason, int mode, bool rawPositions);
    // What every page shows of a focused stroke alike: its controls enabled, the loop band when the
    // stroke loops, and the cursor that the pages share.
    void ShowFocusedStroke(const CCommonStroke& stroke, const std::vector<wxWindow*>& controls);
    // No focused stroke: "No file opened", empty graphs, the page's controls disabled, no loop band.
    void ShowNoStroke(const std::vector<wxWindow*>& controls);
    static void SetEnabled(wxWindow* window, bool enable);
    // The loop band and its crossfade on a graph from the stroke (as the start and stroke pages show it).
    void ShowLoopBand(CPnlWaveGraph* graph);
    // Hands the proxy to the main graph. The graph keeps a summary of what it read; a start or region
    // that moved shifts every position, so the stroke is then read again.
    void ShowStroke();
    // Sets the proxy's read options for the page's synchronisation.
    void SetSyncReadOptions(bool rawPositions);
    // Hands the keyboard focus back to the main view (after a text entry).
    static void FocusView();
    // A field that only shows a value looks so: the background of the page around it instead of an
    // entry's, and no caret, since it never takes the keyboard focus (GTK draws a read-only entry like
    // an editable one otherwise).
    static void ShowAsReadOnly(wxTextCtrl* field);
    // Whether the interface is locked by a long operation (handlers then do nothing).
    static bool IsLocked();
    // The proxy position of a file position, through the page's proxy.
    int ProxyPosition(double filePosition) const;

    // A batch command over many strokes: the interface is locked (hourglass, shortcuts off, only the
    // progress panel's Cancel reacts) and the progress panel repaints while it runs.
    class CBatchRun
    {
      public:
        explicit CBatchRun(CGlobalProgress* progress);
        ~CBatchRun();
        CBatchRun(const CBatchRun&) = delete;
        CBatchRun& operator=(const CBatchRun&) = delete;
        // Shows the percent; true when the user pressed Cancel.
        bool Step(int percent);

      private:
        CGlobalProgress* m_progress;
    };

    static double s_cursorFilePosition;
    static bool s_isBatchRunning;

    CGlobalProgress* m_progress = nullptr;
    CPnlWaveGraph* m_graph = nullptr;
    CPnlWaveGraph* m_closeUp = nullptr;
    wxWindow* m_xManager = nullptr;
    wxWindow* m_yManager = nullptr;
    wxStaticText* m_fileLabel = nullptr;
    CTopPanel* m_topPanel = nullptr;
    CStrokeProxy* m_proxy = nullptr;
    wxWindow* m_parent = nullptr;
    bool m_isActive = false;
    bool m_isLoopShown = false;
    int m_graphMode = ModeNone;
    // What the main graph's summary was read from.
    struct SShown
    {
        const CStrokeProxy* proxy = nullptr;
        int globalID = -1;
        double start = 0;
        double begin = 0;
        double end = 0;
        int raw = 0;
    } m_shown;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CWaveView);
};
} // namespace WavePage
