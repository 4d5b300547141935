#pragma once

#include <memory>
#include <vector>

class CImportView;
class CKeyboard;
class CPnlWaveGraph;
class wxBrush;
class wxCommandEvent;
class wxMenu;
class wxPen;
class wxPnlWaveGraphEvent;
class wxStaticText;

// The import page's graph of the open file: its label, the waveform with the strokes cut from it as
// coloured regions, the selection made in it (whose start is also the cursor), its context menus
// with zooming and splitting a stroke at the cursor. Its controls come from the page's layout; the
// page holds the open file and its proxy. GUI thread only.
class CImportGraphPanel
{
  public:
    // Commands of the graph's context menus.
    enum EMenu
    {
        MenuAssign = 30510,
        MenuDeassign = 30511,
        MenuSplit = 30512,
        MenuDisable = 30514,
        MenuEnable = 30515,
        MenuZoomOut = 30520,
        MenuZoomOutFull = 30521,
        MenuZoomSelection = 30522,
        MenuZoomIn = 30523,
        MenuZoomSample = 30524,
        MenuPlay = 30530,
        MenuPlayNoLoop = 30531,
        MenuNothing = 30610,
    };

    // Finds the graph and its label in the page, attaches the axis managers, starts on the whole
    // file and binds the graph's events and the menu commands; `page` outlives the panel.
    explicit CImportGraphPanel(CImportView& page);
    CImportGraphPanel(const CImportGraphPanel&) = delete;
    CImportGraphPanel& operator=(const CImportGraphPanel&) = delete;

    CPnlWaveGraph* GetGraph() const { return m_graph; }
    // The main view's keyboard (not owned): its key colours paint the stroke regions.
    void SetKeyboard(CKeyboard* keyboard) { m_keyboard = keyboard; }

    // Frame positions in the open file; -1 when there is no selection.
    int GetSelectionStart() const { return m_selectionStart; }
    int GetSelectionEnd() const { return m_selectionEnd; }
    // A selection of at least one frame within the open file.
    bool HasSelection() const;
    // Takes the selection as it is, without notifying anyone.
    void SetSelectionRange(int start, int end);
    // The user's edits of either end: held to the file and to the other end, then the views are
    // told the data changed.
    void SetSelectionStart(int position);
    void SetSelectionEnd(int position);

    // The focused stroke's region, drawn on top; -1 none.
    void SetFocusedRegion(int globalID) { m_focusedRegion = globalID; }
    // A deassigned stroke: its region goes, and it is neither under the menu nor focused any more.
    void ForgetStroke(int globalID);
    void RemoveRegion(int globalID);
    void ClearStroke();
    // After a project was opened: no stroke shown, the whole file and the middle level zoom.
    void ResetZoom();
    // Shows the page's newly opened file from the start when the old view lies beyond it.
    void ShowOpenFile();
    // The axis controls act only on an open file.
    void EnableAxisControls(bool enable);
    // The label, the regions and the selection of the page's open file; the plot is redrawn.
    void Redraw();

    // The menu a right click at a position offers (built, not shown).
    std::unique_ptr<wxMenu> MakeContextMenu(int position);
    // Runs a context-menu command as if chosen.
    void RunMenuCommand(int id);
    // Splits the focused stroke under the cursor (the selection start) into two that overlap by 0.1 s
    // on each side of it; the second goes one key higher, moving the zones above up a key.
    void SplitAtCursor();

  private:
    void DrawRegions();
    // The colours of a stroke region on a key, as the keyboard shows the key.
    void RegionStyle(int key, int focusedKey, wxBrush& brush, wxPen& pen) const;
    // The stroke of the open file whose region holds the position (the focused one first); -1 none.
    int FindRegionAt(int position) const;
    void Zoom(int id);
    void PostParentClick(const char* buttonName);
    void OnWaveGraphEvent(wxPnlWaveGraphEvent& event);
    void OnMenu(wxCommandEvent& event);

    CImportView& m_page;
    CPnlWaveGraph* m_graph = nullptr;
    wxStaticText* m_fileLabel = nullptr;
    CKeyboard* m_keyboard = nullptr;
    // The start is also the cursor.
    int m_selectionStart = -1;
    int m_selectionEnd = -1;
    int m_rightClickPosition = 0;
    // The stroke under the last right click (or the one being deassigned); -1 none.
    int m_contextStroke = -1;
    int m_focusedRegion = -1;
};
