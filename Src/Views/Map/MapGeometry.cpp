/*
 * Turns gains, strengths and key ranges into pixel positions for the map page's graphs, and mouse
 * motion into key steps. LayoutBars prepares a strip's bars; BarBottom and FindLayerAtY then rely
 * on the order and the tops it leaves. All y values grow downwards, so a larger gain or strength
 * gives a smaller y. CEdgeDrag alone keeps state between calls: Start first, then Step, with
 * Refuse undoing the latest step only.
 */
#include "Views/Map/MapGeometry.h"

#include "Model/MapInfo.h"
#include "Views/Widgets/KeyboardLayout.h"

#include <algorithm>
#include <cmath>

namespace MapGeometry
{
namespace
{
constexpr double TopDb = 14.0;
constexpr double BottomDb = -20.0;
// Full scale of a strength value in pixels of the strip height.
constexpr double StrengthScale = 32768.0;
// Smallest distance between the tops of neighbouring bars.
constexpr int MinBarGap = 6;
} // namespace

const char* const LineLabels[LineCount] = {"+12 dB", "+6 dB", "0 dB", "-6 dB", "-12 dB", "-18 dB"};

int GainToY(double gain, int height)
{
    const double d = 20.0 * std::log10(gain);
    if (d > TopDb)
        return 0;
    // The negated test also catches the NaN that log10 gives for a negative gain; a gain of 0
    // gives minus infinity and ends here too.
    if (!(d >= BottomDb))
        return height;
    // With height 340, a gain of 1 is 0 dB: 20 of the 34 dB lie below it, so y = 340 - 200 = 140.
    return height - static_cast<int>((d - BottomDb) * height / (TopDb - BottomDb) + 0.5);
}

std::array<int, LineCount> LineYs(int height)
{
    const double exponents[LineCount] = {0.6, 0.3, 0.0, -0.3, -0.6, -0.9};
    std::array<int, LineCount> ys{};
    for (int i = 0; i < LineCount; ++i)
        ys[i] = GainToY(std::pow(10.0, exponents[i]), height);
    return ys;
}

std::vector<SStripSpan> LayoutStrips(const CKeyboardLayout& keyboard, const std::vector<SZoneRange>& zones, int offset)
{
    std::vector<SStripSpan> spans;
    spans.reserve(zones.size());
    int left = keyboard.GetLowNote();
    for (const SZoneRange& zone : zones)
    {
        const int x = keyboard.NoteToX(left);
        const int width = std::max(0, keyboard.NoteToXEnd(zone.top) - x);
        spans.push_back({zone.key, x + offset, width});
        left = zone.top + 1;
    }
    return spans;
}

void LayoutBars(std::vector<SZoneBar>& bars, int height)
{
    if (height <= 0 || bars.empty())
        return;
    std::sort(bars.begin(), bars.end(),
              [](const SZoneBar& a, const SZoneBar& b) { return a.strengthTop < b.strengthTop; });
    int previous = height - 3;
    for (SZoneBar& bar : bars)
    {
        // Strengths above 32768 give a negative top until the stretch below. At height 100,
        // strengths 32768 and 65535 give tops 0 and -99; the stretch of 100 / 199 turns them into
        // 51 and 1.
        bar.top = static_cast<int>(height - height * bar.strengthTop / StrengthScale);
        bar.levelY = GainToY(bar.outputLevel, height);
        if (bar.top > previous - MinBarGap)
            bar.top = previous - MinBarGap;
        previous = bar.top;
    }
    const int t = bars.back().top;
    // The first bar was pushed to height - 9 or higher and the others lie above it, so the divisor
    // is at least 9.
    const double stretch = static_cast<double>(height) / (height - t);
    for (SZoneBar& bar : bars)
        bar.top = static_cast<int>(stretch * (bar.top - t) + 1 + 0.5);
}

int BarBottom(const std::vector<SZoneBar>& bars, size_t i, int height)
{
    return i == 0 ? height - 2 : bars[i - 1].top;
}

int ClampLevelY(int levelY, int top, int bottom)
{
    if (levelY <= top)
        levelY = top + 1;
    if (levelY >= bottom)
        levelY = bottom - 1;
    return levelY;
}

int FindLayerAtY(const std::vector<SZoneBar>& bars, int y)
{
    // Bars run from the bottom up, so the first match is the right one. With tops 51 and 1, y = 60
    // finds the first bar and y = 51 the second.
    for (const SZoneBar& bar : bars)
        if (bar.top < y)
            return bar.layer;
    return -1;
}

bool IsOnEdge(int x, int width)
{
    return width - x < EdgeGrip;
}

bool HasRoomToGrow(int key, const CMapZone* nextZone)
{
    return !(nextZone && nextZone->m_isEnabled && nextZone->m_no <= key + 1);
}

void CEdgeDrag::Start(int x, int y)
{
    m_lastX = m_previousX = x;
    m_lastY = m_previousY = y;
    m_remainder = m_previousRemainder = 0;
}

int CEdgeDrag::Step(int x, int y)
{
    const double steps = (x - m_lastX) / PixelsPerKey;
    const int n = static_cast<int>(steps);
    if (n == 0)
        return 0;
    m_previousX = m_lastX;
    m_previousY = m_lastY;
    m_previousRemainder = m_remainder;
    // From 0, x = 15 is 1.91 keys: 1 is returned and 0.91 kept. Going on to 24 adds 1.15, so the
    // remainder passes 1 and 2 are returned: 3 keys for 24 pixels.
    m_remainder += steps - n;
    const int k = static_cast<int>(m_remainder);
    m_remainder -= k;
    m_lastX = x;
    m_lastY = y;
    return n + k;
}

void CEdgeDrag::Refuse()
{
    m_lastX = m_previousX;
    m_lastY = m_previousY;
    m_remainder = m_previousRemainder;
}

int NoteGainToY(double gain, int height, int range)
{
    // The key gains are clamped to the range; a gain of no value is drawn at the bottom.
    const float level = gain > 0 ? std::log10(static_cast<float>(gain)) : -range / 20.0f;
    return static_cast<int>((height / 2) - (20 * level / range) * (height * 0.5));
}

std::array<int, 3> NoteLabelYs(int height)
{
    return {1, height / 2 - 4, height - 9};
}

SColumn NoteColumn(const CKeyboardLayout& keyboard, int note, int offset)
{
    return {keyboard.NoteToX(note) + offset, keyboard.NoteToXEnd(note) + offset};
}

int NoteAtX(const CKeyboardLayout& keyboard, int x, int low, int high, int offset)
{
    for (int note = low; note <= high; ++note)
    {
        const SColumn column = NoteColumn(keyboard, note, offset);
        if (column.x1 <= x && x <= column.x2)
            return note;
    }
    return -1;
}
} // namespace MapGeometry
