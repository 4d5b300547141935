/*
 * Works zone by zone in two passes: the first picks a reference stroke, the second correlates the
 * other eligible strokes with it and shifts their starts by the best lag. Both strokes of a
 * comparison are read through proxies set up alike, and the two channels add into one correlation
 * per lag, so a single shift serves both. The reference itself is never moved, so the zone's
 * strokes are compared with the same samples throughout.
 */
#include "Model/Analysis/PhaseLock.h"

#include "Model/Analysis/detail/StrokeLocation.h"
#include "Model/CommonStroke.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeCache.h"
#include "Model/Stroke/StrokeProxy.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int FirstLag = -1500;
constexpr int LagCount = 3000;
constexpr int WindowLength = 2000;

// The samples of both channels at proxy positions trunc(m_start - m_begin + k) for k = first ..
// first + count - 1, read as CStrokeProxy::ReadSample reads them: the state is prepared and reset
// once (what ReadSample repeats for every sample gives the same values each time).
std::vector<float> ReadWindow(CStrokeProxy& proxy, int channel, int first, int count)
{
    std::vector<float> values(static_cast<size_t>(count), 0.0f);
    // A channel the stroke lacks reads as zeros, so for a mono stroke the second channel adds
    // nothing to the sums.
    if (channel >= proxy.GetChannelCount())
        return values;
    const CCommonStroke& stroke = *proxy.GetStroke();
    const double offset = stroke.m_start - stroke.m_begin;
    proxy.Seek(channel, static_cast<int>(std::trunc(offset + first)), true, true);
    for (int k = 0; k < count; ++k)
    {
        // The position is set for each sample because truncation goes toward zero: with an offset
        // of 0.5, k = -1 and k = 0 both give position 0, which a plain run of reads would not
        // reproduce.
        proxy.SetPosition(static_cast<int>(std::trunc(offset + first + k)));
        proxy.Read(&values[static_cast<size_t>(k)], 1);
    }
    return values;
}

std::unique_ptr<CStrokeProxy> LockProxy(CCommonStroke& stroke)
{
    std::unique_ptr<CStrokeProxy> proxy(CStrokeCache::Get() ? CStrokeCache::Get()->GetProxy(&stroke) : nullptr);
    if (!proxy)
        proxy = std::make_unique<CStrokeProxy>(&stroke);
    proxy->SetIgnoreLoop(0);
    proxy->SetReadMode(CStrokeProxy::ReadModeCrossfade);
    proxy->SetIgnoreLoopDecay(1);
    proxy->SetIgnoreOffsetRamp(1);
    return proxy;
}

int BestLag(CCommonStroke& reference, CCommonStroke& stroke)
{
    auto refProxy = LockProxy(reference);
    auto proxy = LockProxy(stroke);
    std::vector<double> correlation(LagCount, 0.0);
    for (int c = 0; c < 2; ++c)
    {
        const auto r = ReadWindow(*refProxy, c, 0, WindowLength);
        // The last lag and last sample need index 2999 + 1999 = 4998, hence 4,999 values, covering
        // k = -1500 .. 3498.
        const auto s = ReadWindow(*proxy, c, FirstLag, WindowLength + LagCount - 1);
        for (int d = 0; d < LagCount; ++d)
        {
            double sum = 0.0;
            // Index d stands for lag FirstLag + d, so d = 1540 compares the reference with the
            // stroke read 40 positions after its start.
            for (int j = 0; j < WindowLength; ++j)
                sum += static_cast<double>(s[static_cast<size_t>(d + j)]) * r[static_cast<size_t>(j)];
            correlation[static_cast<size_t>(d)] += sum;
        }
    }
    // The best value is kept truncated to an integer and starts at 0: lag 0 stays unless some
    // correlation reaches 1 or more.
    int bestLag = 0;
    int bestValue = 0;
    for (int d = 0; d < LagCount; ++d)
        if (correlation[static_cast<size_t>(d)] > bestValue)
        {
            bestLag = FirstLag + d;
            bestValue = static_cast<int>(correlation[static_cast<size_t>(d)]);
        }
    return bestLag;
}
} // namespace

CPhaseLock::CPhaseLock(CMapInfo& map)
{
    CProjectDoc* document = CProjectDoc::Get();
    if (!document)
        return;
    for (const CMapZone* zone : map.m_zones)
    {
        const CMapStroke* reference = nullptr;
        CCommonStroke* referenceStroke = nullptr;
        for (const CMapStroke* mapStroke : zone->m_strokes)
        {
            CCommonStroke* stroke = document->FindStroke(mapStroke->m_globalID);
            if (!mapStroke->m_isEnabled || !stroke || stroke->m_strokeType != 0)
                continue;
            // The initial bound of 0 keeps strokes without a positive strength from becoming the
            // reference; on equal strength the earlier one stays.
            if (mapStroke->m_relStrength > (reference ? reference->m_relStrength : 0))
            {
                reference = mapStroke;
                referenceStroke = stroke;
            }
        }
        if (!reference)
            continue;
        for (const CMapStroke* mapStroke : zone->m_strokes)
        {
            const SStrokeLocation where = LocateCommonStroke(*document, mapStroke->m_globalID);
            // Wider than the reference test: here only type 2 is left out, while a reference must
            // be type 0. Another entry with the reference's id is skipped too, as it names the
            // same stroke.
            if (!mapStroke->m_isEnabled || !where.stroke || where.stroke->m_strokeType == 2 ||
                mapStroke->m_globalID == reference->m_globalID)
                continue;
            const int lag = BestLag(*referenceStroke, *where.stroke);
            // A positive lag means the matching sound comes later in this stroke, so its start
            // moves later by that amount.
            document->SetStrokeStart(where.zoneIndex, where.strokeIndex, where.stroke->m_start + lag);
        }
    }
}
