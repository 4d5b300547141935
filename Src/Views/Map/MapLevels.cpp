/*
 * Works out how loud each map stroke is relative to the loudest enabled sample, and plans gains
 * that level the strokes out. CStrokeIndex links a map stroke to its sample by global id.
 * UpdateOutputLevels fills missing cached peaks that way; PlanNormalise takes its mean and gains
 * from those caches alone, so strokes not yet filled count as skipped. A plan changes nothing
 * until ApplyGains stores it.
 */
#include "Views/Map/MapLevels.h"

#include "Model/AppConstants.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"

#include <algorithm>
#include <cmath>

namespace MapLevels
{
namespace
{
constexpr float UnknownPeak = -1;
} // namespace

CStrokeIndex::CStrokeIndex(const CProjectDoc& document)
{
    for (const CCommonZone* zone : document.m_zones)
        for (CCommonStroke* stroke : zone->m_strokes)
            if (stroke->m_globalID >= 0)
            {
                // Grows at least twofold, so rising ids do not copy the table each time: id 10 in
                // a table of 8 makes it 16. Ids without a stroke stay null, and of two strokes
                // with one id the later wins.
                if (static_cast<size_t>(stroke->m_globalID) >= m_strokes.size())
                    m_strokes.resize(std::max<size_t>(stroke->m_globalID + 1, 2 * m_strokes.size()), nullptr);
                m_strokes[stroke->m_globalID] = stroke;
            }
}

CCommonStroke* CStrokeIndex::Find(int globalID) const
{
    return globalID >= 0 && static_cast<size_t>(globalID) < m_strokes.size() ? m_strokes[globalID] : nullptr;
}

double LargestEnabledPeak(const CStrokeIndex& strokes, const CMapInfo& map)
{
    // Starting at 0 keeps an unknown peak of -1 out of the result.
    double largest = 0;
    for (const CMapZone* zone : map.m_zones)
        for (const CMapStroke* stroke : zone->m_strokes)
            if (stroke->m_isEnabled)
                if (const CCommonStroke* common = strokes.Find(stroke->m_globalID))
                    largest = std::max(largest, static_cast<double>(common->m_peakLevel));
    return largest;
}

double LargestEnabledPeak(const CProjectDoc& document, const CMapInfo& map)
{
    return LargestEnabledPeak(CStrokeIndex(document), map);
}

double GetLevelScale(const CProjectDoc& document, const CMapInfo& map)
{
    const double largest = LargestEnabledPeak(document, map);
    return largest > 0 ? 1.0 / largest : 1.0;
}

void UpdateOutputLevels(const CProjectDoc& document, CMapInfo& map, double mapGain)
{
    const CStrokeIndex strokes(document);
    const double largest = LargestEnabledPeak(strokes, map);
    const double scale = largest > 0 ? 1.0 / largest : 1.0;
    for (CMapZone* zone : map.m_zones)
        for (CMapStroke* stroke : zone->m_strokes)
        {
            if (stroke->m_peakLevel == UnknownPeak)
                if (const CCommonStroke* common = strokes.Find(stroke->m_globalID))
                    stroke->SetPeakLevel(common->m_peakLevel);
            // A peak that is still unknown counts as 0, so the output level cannot turn negative
            // through it.
            const double peak = std::max(0.0f, stroke->m_peakLevel);
            stroke->SetOutputLevel(stroke->m_gain * peak * mapGain * scale);
        }
}

SNormalisePlan PlanNormalise(const CProjectDoc& document, const CMapInfo& map)
{
    SNormalisePlan plan;
    float sum = 0;
    int known = 0;
    for (const CMapZone* zone : map.m_zones)
        for (CMapStroke* stroke : zone->m_strokes)
        {
            ++plan.total;
            if (stroke->m_peakLevel < 0)
                ++plan.skipped;
            else
            {
                sum += stroke->m_peakLevel;
                ++known;
            }
        }
    // The counts are complete by now, so total and skipped hold even when no plan is possible.
    if (known == 0 || !(sum > 0))
        return plan;
    const float mean = sum / known;
    plan.isPossible = true;
    const double low = CAppConstants::GetMinGainFactor();
    const double high = CAppConstants::GetMaxGainFactor();
    for (const CMapZone* zone : map.m_zones)
        for (CMapStroke* stroke : zone->m_strokes)
            if (stroke->m_peakLevel >= 0)
            {
                // A silent sample would need an infinite gain: it gets the largest.
                const double gain = stroke->m_peakLevel > 0 ? mean / stroke->m_peakLevel : high;
                plan.gains.emplace_back(stroke, std::clamp(gain, low, high));
            }
    const double largest = LargestEnabledPeak(document, map);
    if (largest > 0)
    {
        plan.setsMapGain = true;
        // Peaks 0.2 and 0.8, both enabled, have the mean 0.5: gains 2.5 and 0.625, before the
        // limits, and map gain 1.6. Each output level then becomes 0.5 x 1.6 / 0.8 = 1.
        plan.mapGain = largest / mean;
    }
    return plan;
}

void ApplyGains(const SNormalisePlan& plan)
{
    // The plan points at the map's own strokes, so it must be applied while they still exist.
    for (const auto& [stroke, gain] : plan.gains)
        stroke->SetGain(gain);
}
} // namespace MapLevels
