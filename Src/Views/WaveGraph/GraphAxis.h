#pragma once

#include <algorithm>

#include "Views/PnlCustomBase.h"

#include <wx/panel.h>

class CPnlWaveGraph;
class wxDC;

// The time labels under the plot with the unit at the right end. Labels that would crowd the one
// drawn before them or the unit are skipped.
class pnlXText : public wxPanel
{
  public:
    pnlXText();
    void SetOwner(CPnlWaveGraph* graph) { m_graph = graph; }
    // Paints into a device context of the given size; OnPaint uses it. Returns how many labels were
    // drawn.
    int Paint(wxDC& dc, int width, int height);

    // Whether a label of text width w at column c may be drawn after the last one drawn at column
    // lastDrawn, with the unit text starting at unitX.
    static bool Fits(int w, int c, int lastDrawn, int unitX) { return w + 4 < c - lastDrawn && w / 2 + 4 < unitX - c; }

  private:
    void OnPaint(wxPaintEvent& event);

    CPnlWaveGraph* m_graph = nullptr;
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(pnlXText);
};

// The amplitude labels left of the plot, repeated for every lane.
class pnlYText : public wxPanel
{
  public:
    pnlYText();
    void SetOwner(CPnlWaveGraph* graph) { m_graph = graph; }
    // The plot's vertical position inside the graph.
    void SetPlotTop(int top) { m_plotTop = top; }
    // Paints the labels; returns how many it drew beside each lane.
    int Paint(wxDC& dc, int width, int height);
    // Labels closer than their text height would print over each other on a low lane: only every
    // stride-th one is drawn, counted from the zero line (which keeps its label).
    static int Stride(int spacing, int textHeight)
    {
        return spacing > 0 ? std::max(1, (textHeight + 2 + spacing - 1) / spacing) : 1;
    }

  private:
    void OnPaint(wxPaintEvent& event);

    CPnlWaveGraph* m_graph = nullptr;
    int m_plotTop = 0;
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(pnlYText);
};

// The time zoom buttons, the hidden zoom slider and the scroll bar; the graph it is attached to
// finds the controls by name and handles their events.
class CPnlGraphXAxisManager : public CPnlCustomBase
{
  public:
    CPnlGraphXAxisManager() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;

  private:
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CPnlGraphXAxisManager);
};

// The amplitude zoom slider and buttons.
class CPnlGraphYAxisManager : public CPnlCustomBase
{
  public:
    CPnlGraphYAxisManager() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;

  private:
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CPnlGraphYAxisManager);
};
