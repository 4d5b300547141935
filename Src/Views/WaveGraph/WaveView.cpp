/*
 * Turns an anchor, a fraction and a wanted width into the shown sample range, then derives
 * columns, tick labels and overlay columns from that range. ScrollTo moves the anchor and ends in
 * ComputeView, while ShowRange sets the range and the anchor state directly. The zoom methods only
 * return a range and leave the view as it is. Ticks and overlays go through PositionToX, so their
 * columns hold only for the view and plot width at the time of the call.
 */
#include "Views/WaveGraph/WaveView.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// Seconds of the presets 1 .. 12.
constexpr double PresetSeconds[] = {50, 20, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01};
// Y ranges of the presets 2 .. 5 ("All" is the peak's).
constexpr double PresetRanges[] = {2.2, 1.1, 0.3, 0.1};

struct SXStep
{
    double seconds;
    int unit;
};
// Ordered from coarse to fine, because ComputeXTicks takes the first step that fits the view more
// than five times.
constexpr SXStep XSteps[] = {
    {5, CWaveView::UnitSeconds},        {2, CWaveView::UnitSeconds},
    {1, CWaveView::UnitSeconds},        {0.5, CWaveView::UnitSecondsDecimal},
    {0.2, CWaveView::UnitMs},           {0.1, CWaveView::UnitMs},
    {0.05, CWaveView::UnitMs},          {0.02, CWaveView::UnitMs},
    {0.01, CWaveView::UnitMs},          {0.005, CWaveView::UnitMs},
    {0.002, CWaveView::UnitMs},         {0.001, CWaveView::UnitMs},
    {0.0005, CWaveView::UnitMsDecimal}, {0.0002, CWaveView::UnitMsDecimal},
};
constexpr int SampleSteps[] = {20, 10, 5, 2, 1};
constexpr double YSteps[] = {0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001};

// Saturates instead of casting blindly, since converting an out-of-range double to int is
// undefined. The negated comparisons also catch NaN, which ends up as INT_MIN.
int Truncate(double value)
{
    if (!(value > INT_MIN))
        return INT_MIN;
    if (!(value < INT_MAX))
        return INT_MAX;
    return static_cast<int>(value);
}

int RoundHalfAway(double value)
{
    return Truncate(std::round(value));
}
} // namespace

int CWaveView::PresetWidth(int preset, int rate, int strokeLength)
{
    if (preset == 0)
        return strokeLength;
    if (preset < 1 || preset > 12)
        return -1;
    return Truncate(rate * PresetSeconds[preset - 1]);
}

double CWaveView::PresetYRange(int preset, double peakLevel)
{
    // The factor 2.1 leaves a small margin around both half-waves: a peak of 0.8 gives 1.68, which
    // shows -0.84 to 0.84.
    if (preset == 1)
        return peakLevel * 2.1;
    if (preset < 2 || preset > 5)
        return 0.0;
    return PresetRanges[preset - 2];
}

int CWaveView::YPresetOf(double range, double peakLevel)
{
    // Exact comparison works because a range set from a preset comes from the same expression. The
    // lowest preset wins when the peak's range equals a fixed one.
    for (int preset = 1; preset <= 5; ++preset)
        if (range == PresetYRange(preset, peakLevel))
            return preset;
    return YPresetOther;
}

int CWaveView::XSliderOf(int viewWidth)
{
    if (viewWidth < 20)
        return 0;
    // Goes back through the cube of XSliderWidth, one step up: width 80000 gives the cube root of
    // 79980, about 43.08, so 44, and XSliderWidth(44) is 85204.
    return Truncate(std::pow(static_cast<double>(viewWidth - 20), 0.333333333)) + 1;
}

int CWaveView::YSliderOf(double range)
{
    // Truncation loses the part between two slider steps: range 2.0 gives 90, and YSliderRange(90)
    // is 1.981.
    return Truncate((range - 0.01) / 0.0219);
}

int CWaveView::PositionToX(int position) const
{
    const double width = static_cast<double>(m_viewEnd) - m_viewStart;
    if (width == 0.0)
        return 0;
    // With view 0 to 80000 on 800 columns, position 8820 lands at 88.2 and so in column 88.
    // Positions outside the view are not clamped and give columns outside the plot.
    return Truncate((position - static_cast<double>(m_viewStart)) / width * m_plotWidth);
}

int CWaveView::XToPosition(int column, double& fraction) const
{
    fraction = m_plotWidth > 0 ? static_cast<double>(column) / m_plotWidth : 0.0;
    // Adding 0.5 before truncating picks the nearest sample when columns are finer than samples:
    // 100 samples on 800 columns put column 3 (0.375) at offset 0 and column 5 (0.625) at offset
    // 1.
    return Truncate(m_viewStart + std::trunc(fraction * (static_cast<double>(m_viewEnd) - m_viewStart) + 0.5));
}

void CWaveView::ComputeView()
{
    m_viewStart = Truncate(m_anchor - m_anchorFraction * m_viewWidth);
    m_viewEnd = Truncate(m_anchor + (1.0 - m_anchorFraction) * m_viewWidth);
    // Shifts the view right without changing its width: anchor 1000, fraction 0.5 and width 4000
    // give -1000 to 3000, which becomes 0 to 4000. The end must move first, while the start still
    // holds the overshoot.
    if (!m_isNegativeViewAllowed && m_viewStart < 0)
    {
        m_viewEnd -= m_viewStart;
        m_viewStart = 0;
    }
    m_scrollPosition = m_viewStart;
    // After such a shift an anchor that was outside the view can lie inside it, and its fraction
    // is then derived anew. Anchor 1000 with fraction 1.5 and width 4000 gives -5000 to -1000,
    // shifted to 0 to 4000, so the fraction becomes 0.25.
    if (m_viewStart < m_anchor && m_anchor < m_viewEnd && (m_anchorFraction < 0.0 || m_anchorFraction > 1.0) &&
        m_viewWidth > 0)
        m_anchorFraction = static_cast<double>(m_anchor - m_viewStart) / m_viewWidth;
}

void CWaveView::ShowRange(int start, int end)
{
    m_viewStart = start;
    m_viewEnd = end;
    m_viewWidth = end - start;
    m_anchor = start;
    m_anchorFraction = 0.0;
    m_scrollPosition = start;
}

CWaveView::SRange CWaveView::ZoomInRange(int factor, int centre) const
{
    const int width = m_viewEnd - m_viewStart;
    // A factor of 0 keeps the width instead of dividing by it. View 0 to 80000 with factor 2
    // around 40000 gives half = 20000, so 20000 to 60000.
    const double half = (factor != 0 ? width / factor : width) * 0.5;
    int s = Truncate(centre - half);
    const int e = Truncate(centre + half);
    if (s >= e)
        s = e - 1;
    return {std::max(s, m_minPosition), std::min(e, m_maxPosition)};
}

CWaveView::SRange CWaveView::ZoomOutRange(int factor) const
{
    // Half of the added width goes to each side. What would pass one limit is moved to the other
    // side, so the width survives until both limits are reached: 10000 to 50000 with factor 2 and
    // minimum 0 gives -10000 to 70000, then 0 to 80000.
    const double c = (factor - 1) * static_cast<double>(m_viewWidth) * 0.5;
    int s = Truncate(m_viewStart - c);
    double e = c + m_viewEnd;
    if (s < m_minPosition)
    {
        e = std::trunc(e) + (m_minPosition - s);
        s = m_minPosition;
    }
    else
        e = std::trunc(e);
    if (e > m_maxPosition)
    {
        s = Truncate(s + (m_maxPosition - e));
        e = m_maxPosition;
    }
    return {std::max(s, m_minPosition), Truncate(e)};
}

int CWaveView::ScrollLinePosition(int eventPosition) const
{
    // One unit of the scroll event counts as a hundredth of the view width, 800 samples for a
    // width of 80000. The product is formed in 64 bits and clamped before it is narrowed.
    const long long p =
        m_scrollPosition + static_cast<long long>(eventPosition - m_scrollPosition) * (m_viewWidth / 100);
    return static_cast<int>(std::clamp<long long>(p, 0, std::max(m_strokeLength, 0)));
}

void CWaveView::ScrollTo(int position)
{
    // Solves ComputeView's start formula for the anchor, so that the view begins at position while
    // the fraction stays.
    m_anchor = Truncate(m_viewWidth * m_anchorFraction + position);
    ComputeView();
}

CWaveView::SXTicks CWaveView::ComputeXTicks() const
{
    SXTicks out;
    const double width = static_cast<double>(m_viewEnd) - m_viewStart;
    // Time steps need a rate; without one the sample steps serve.
    for (const SXStep& candidate : XSteps)
        if (m_rate > 0 && m_rate * candidate.seconds * 5 < width)
        {
            out.step = m_rate * candidate.seconds;
            out.unit = candidate.unit;
            break;
        }
    if (out.step <= 0.0)
    {
        // Reached when even the finest time step is too coarse. At 44100 a width of 40 is below
        // 0.0002 x 44100 x 5 = 44.1, so step 5 is taken, as 25 < 40.
        out.step = 1;
        out.unit = UnitSamples;
        for (int step : SampleSteps)
            if (step * 5 < width)
            {
                out.step = step;
                break;
            }
    }
    // A rate of 0 or below has no time labels; sample labels take its place.
    const double rate = m_rate > 0 ? m_rate : 1.0;
    // Truncation goes toward zero, so a start at or above 0 needs one more step to get past the
    // left edge, while a negative start is already rounded into the view.
    const bool isPositiveStart = m_viewStart >= 0;
    // Each tick is its index times the step, so that rounding rests do not add up along the axis.
    const double first = std::trunc(m_viewStart / out.step) + (isPositiveStart ? 1 : 0);
    for (size_t i = 0; (first + i) * out.step < m_viewEnd && out.ticks.size() < MaxTicks; ++i)
    {
        const int g = RoundHalfAway((first + i) * out.step);
        wxString text;
        switch (out.unit)
        {
        case UnitSamples:
            text = wxString::Format("%d", g);
            break;
        case UnitMsDecimal:
            text = wxString::FromCDouble(g * 1000.0 / rate, 1);
            break;
        case UnitMs:
            text = wxString::Format("%d", RoundHalfAway(g * 1000.0 / rate));
            break;
        case UnitSecondsDecimal:
            text = wxString::FromCDouble(g / rate, 1);
            break;
        default:
            text = wxString::Format("%d", RoundHalfAway(g / rate));
            break;
        }
        // The column comes from the rounded sample g, the same one that the label shows.
        out.ticks.push_back({PositionToX(g), text});
    }
    return out;
}

CWaveView::SYTicks CWaveView::ComputeYTicks(int laneHeight) const
{
    SYTicks out;
    out.step = 0.001;
    // Range 0.1 skips 0.05, since 0.2 is not below 0.1, and takes 0.02, since 0.08 is.
    for (double step : YSteps)
        if (step * 4 < m_yRange)
        {
            out.step = step;
            break;
        }
    const double top = m_yRange * 0.5;
    const double bottom = -top;
    if (!(top > bottom))
        return out;
    // One decimal reads right for steps of a tenth and more; finer steps need as many decimals as
    // the step has, or neighbouring lines get the same label.
    const int decimals = std::max(1, static_cast<int>(std::ceil(-std::log10(out.step) - 1e-9)));
    const double first = std::trunc(bottom / out.step);
    for (size_t i = 0; out.step * (first + i) < top && out.ticks.size() < MaxTicks; ++i)
    {
        const double v = out.step * (first + i);
        // Row 0 is the top of the lane: with range 2.2 and height 200, value 0 falls on row 100
        // and value 1.0 on row 9.
        const int row = Truncate((1.0 - (v - bottom) / (top - bottom)) * laneHeight);
        out.ticks.push_back({row, wxString::FromCDouble(v, decimals)});
    }
    return out;
}

CWaveView::SOverlays CWaveView::ComputeOverlays(const SMarks& marks) const
{
    SOverlays out;
    if (marks.isStartShown && IsInside(0))
        out.markers.push_back({MarkerStart, PositionToX(0)});
    if (marks.isSkipAttackShown && IsInside(marks.skipAttack))
        out.markers.push_back({MarkerSkipAttack, PositionToX(marks.skipAttack)});
    if (marks.isStopShown && IsInside(marks.stop))
        out.markers.push_back({MarkerStop, PositionToX(marks.stop)});
    if (marks.isCursorShown && IsInside(marks.cursor))
        out.markers.push_back({MarkerCursor, PositionToX(marks.cursor)});
    const int s = m_viewStart;
    const int e = m_viewEnd;
    // The test reaches back by the crossfade length, so a loop whose start is right of the view
    // still shows its fade.
    if (marks.isLoopShown && s < marks.loopEnd && marks.loopStart - marks.xfadeLength < e)
    {
        const int a = std::min(e, std::max(marks.loopStart, s));
        const int b = std::min(e, marks.loopEnd);
        const int c = std::min(e, std::max(marks.loopStart - marks.xfadeLength, s));
        const int d = std::min(e, std::max(marks.loopEnd - marks.xfadeLength, s));
        // The last two columns are where the fades before the loop start and before the loop end
        // begin. In view 0 to 80000 on 800 columns, loop 10000 to 90000 with fade 2000 gives
        // columns 100, 800, 80 and 800.
        out.loops.push_back({PositionToX(a), PositionToX(b), PositionToX(c), PositionToX(d)});
    }
    // The index is the one in marks.regions, so regions left out do not renumber the rest.
    for (size_t i = 0; i < marks.regions.size(); ++i)
    {
        const int lo = std::max(marks.regions[i].start, s);
        const int hi = std::min(marks.regions[i].end, e);
        if (lo < e && s < hi)
            out.regions.push_back({static_cast<int>(i), PositionToX(lo), PositionToX(hi)});
    }
    if (marks.selectionStart < marks.selectionEnd)
    {
        const int lo = std::max(marks.selectionStart, s);
        const int hi = std::min(marks.selectionEnd, e);
        if (lo < e && s < hi)
        {
            out.hasSelection = true;
            out.selection1 = PositionToX(lo);
            out.selection2 = PositionToX(hi);
        }
    }
    return out;
}

double CWaveView::TraceScale(bool isNormalising, double peak) const
{
    if (isNormalising && peak > 0.0)
        return 0.9 / peak;
    // The scale suits CTraceBuilder::Row: full scale 1 and range 2 give 1, which puts value 1 half
    // a lane above the middle.
    const double divisor = m_fullScale * m_yRange;
    return divisor > 0.0 ? 2.0 / divisor : 0.0;
}
