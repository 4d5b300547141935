#pragma once

#include <vector>

class CCommonStroke;
class CMapInfo;
class CMapStroke;
class CProjectDoc;

// The loudness arithmetic of the map page: the level scale that puts the loudest enabled sample at
// the map gain, the output level of every map stroke drawn in the strips, and the gains that make
// every sample equally loud. Model records only; GUI thread.
namespace MapLevels
{
// The document's strokes by global id, so that a pass over a map finds each map stroke's sample
// without searching the document.
class CStrokeIndex
{
  public:
    explicit CStrokeIndex(const CProjectDoc& document);
    // Null when no stroke has that id.
    CCommonStroke* Find(int globalID) const;

  private:
    std::vector<CCommonStroke*> m_strokes;
};

// The largest known peak level of the samples behind the map's enabled strokes; 0 when none is
// known or every one is silent.
double LargestEnabledPeak(const CProjectDoc& document, const CMapInfo& map);
double LargestEnabledPeak(const CStrokeIndex& strokes, const CMapInfo& map);
// 1 / the largest enabled peak. Without a peak above 0 there is nothing to scale by: 1, so the
// levels stay finite (they are all 0 then).
double GetLevelScale(const CProjectDoc& document, const CMapInfo& map);
// Gives every map stroke (enabled or not) the peak level of its sample where its cache holds none,
// then its output level: gain x peak x map gain x level scale.
void UpdateOutputLevels(const CProjectDoc& document, CMapInfo& map, double mapGain);

// What Normalize changes: each map stroke whose peak is known gets the mean peak / its own peak
// (within the gain limits), the map gain becomes the loudest enabled peak / the mean. Strokes whose
// peak is not known (-1: audio that could not be read) are left as they are and counted.
struct SNormalisePlan
{
    bool isPossible = false; // a known peak above 0 exists, so the mean and the map gain have a value
    std::vector<std::pair<CMapStroke*, double>> gains;
    double mapGain = 1.0;
    bool setsMapGain = false; // false when no enabled stroke has a peak above 0
    int skipped = 0;
    int total = 0;
};
SNormalisePlan PlanNormalise(const CProjectDoc& document, const CMapInfo& map);
// Stores the plan's gains (the map gain is the caller's, through the focus).
void ApplyGains(const SNormalisePlan& plan);
} // namespace MapLevels
