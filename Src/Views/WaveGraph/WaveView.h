#pragma once

#include <wx/string.h>

#include <vector>

// The arithmetic of the waveform graph, without a window: which sample range is shown at which
// amplitude range, the zoom presets and steps, the scroll bar's numbers, the axis ticks, and the
// pixel columns of the marks the pages set. Positions are proxy sample positions; a column is a pixel
// column of the plot. Every operation copes with a view of no width (a stroke of length 0, a plot of
// width 0, a rate of 0 or below): it divides by nothing and its loops are bounded.
class CWaveView
{
  public:
    static constexpr int XPresetCount = 13; // 0 all, 1 .. 12 the fixed widths
    static constexpr int YPresetOther = 6;  // a Y range that no button shows
    // X label units: 0 samples, 1 and 2 milliseconds, 3 and 4 seconds.
    enum EUnit
    {
        UnitSamples = 0,
        UnitMsDecimal = 1,
        UnitMs = 2,
        UnitSecondsDecimal = 3,
        UnitSeconds = 4,
    };
    // Marker kinds of the plot.
    enum EMarker
    {
        MarkerCursor = 0,
        MarkerStart = 2,
        MarkerSkipAttack = 3,
        MarkerStop = 4,
    };
    // A tick never goes further than this many per axis, whatever the numbers say.
    static constexpr int MaxTicks = 4096;

    struct SRange
    {
        int start = 0;
        int end = 0;
    };
    struct STick
    {
        int pixel = 0; // column (X) or row inside a lane (Y)
        wxString text;
    };
    struct SXTicks
    {
        double step = 0.0; // samples
        int unit = UnitSamples;
        std::vector<STick> ticks;
    };
    struct SYTicks
    {
        double step = 0.0;
        std::vector<STick> ticks;
    };
    struct SMarker
    {
        int kind = 0;
        int column = 0;
    };
    struct SLoopColumns
    {
        int loopStart = 0;
        int loopEnd = 0;
        int xfadeStart = 0;
        int xfadeEnd = 0;
    };
    struct SRegionColumns
    {
        int index = 0; // into the region list handed in
        int column1 = 0;
        int column2 = 0;
    };
    // The marks the pages set, in positions.
    struct SMarks
    {
        bool isStartShown = false;
        bool isSkipAttackShown = false;
        int skipAttack = -1;
        bool isStopShown = false;
        int stop = -1;
        bool isCursorShown = false;
        int cursor = 0;
        bool isLoopShown = false;
        int loopStart = 0;
        int loopEnd = 0;
        int xfadeLength = 0;
        int selectionStart = 0;
        int selectionEnd = 0;
        std::vector<SRange> regions;
    };
    // What the plot draws for those marks, in columns.
    struct SOverlays
    {
        std::vector<SMarker> markers;
        std::vector<SLoopColumns> loops;
        std::vector<SRegionColumns> regions;
        bool hasSelection = false;
        int selection1 = -1;
        int selection2 = -1;
    };

    // The view width of an X preset: 0 the stroke length, 1 .. 12 the fixed widths from 50 s down to
    // 10 ms (truncated to whole samples); -1 for other presets.
    static int PresetWidth(int preset, int rate, int strokeLength);
    // The Y range of a Y preset 1 .. 5 ("All" = the peak x 2.1); 0 for other presets.
    static double PresetYRange(int preset, double peakLevel);
    // The Y preset that a range shows, compared exactly: 1 .. 5, else YPresetOther.
    static int YPresetOf(double range, double peakLevel);
    // The hidden X slider for a view width (nothing below 20 samples: 0).
    static int XSliderOf(int viewWidth);
    static int XSliderWidth(int value) { return value * value * value + 20; }
    static int YSliderOf(double range);
    static double YSliderRange(int value) { return value * 0.0219 + 0.01; }

    // Column of a position: (position - view start) / view width x plot width, truncated toward zero;
    // 0 for a view of no width.
    int PositionToX(int position) const;
    // Position under a column: view start + truncate(column / plot width x view width + 0.5), the
    // fraction going out through fraction (0 for a plot of no width).
    int XToPosition(int column, double& fraction) const;

    // The view from the anchor, its fraction and the wanted width.
    void ComputeView();
    // Shows exactly start .. end, anchored at its start.
    void ShowRange(int start, int end);
    // The range that zooming in by a factor around a centre, or out by a factor, shows.
    SRange ZoomInRange(int factor, int centre) const;
    SRange ZoomOutRange(int factor) const;
    // The scroll position that a line step to eventPosition gives.
    int ScrollLinePosition(int eventPosition) const;
    // The view moved by the scroll bar to p.
    void ScrollTo(int position);

    SXTicks ComputeXTicks() const;
    SYTicks ComputeYTicks(int laneHeight) const;
    // The columns of the marks inside the view.
    SOverlays ComputeOverlays(const SMarks& marks) const;
    // Trace scale: 2 / (full-scale reference x Y range), or 0.9 / peak when normalising a range whose
    // peak is above 0.
    double TraceScale(bool isNormalising, double peak) const;

    bool IsInside(int position) const { return m_viewStart < position && position < m_viewEnd; }

    // State; the graph reads and writes it directly, as the view is its data.
    int m_rate = 44100;
    int m_strokeLength = 1;
    int m_viewStart = 0;
    int m_viewEnd = 80000;
    int m_viewWidth = 80000;
    int m_plotWidth = 800;
    int m_anchor = 0;
    double m_anchorFraction = 0.0;
    int m_savedAnchor = 0;
    double m_savedAnchorFraction = 0.0;
    bool m_isNegativeViewAllowed = true;
    int m_minPosition = 0;
    int m_maxPosition = 0;
    double m_yRange = 2.0;
    double m_fullScale = 1.0;
    int m_scrollPosition = 0;
};
