/*
 * Looks up each enabled map stroke in the document, scans its opening samples for the first one
 * loud enough and adds that position to the stroke's start. Strokes the document cannot locate are
 * passed over. The scan only reads; the change itself goes through the document, addressed by zone
 * and stroke index.
 */
#include "Model/Analysis/StartDetect.h"

#include "Model/Analysis/detail/StrokeLocation.h"
#include "Model/CommonStroke.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeCache.h"
#include "Model/Stroke/StrokeProxy.h"

#include <memory>

namespace
{
constexpr int SearchLength = 4000;
// Compared with the squared sample, so the sign does not matter; the amplitude limit is about
// 0.0316.
constexpr float Threshold = 0.001f;

// The first position whose square exceeds the threshold, or 0. The values are those of
// CStrokeProxy::ReadSample; the state is prepared and reset once instead of for every sample.
int FirstAudible(CCommonStroke& stroke)
{
    std::unique_ptr<CStrokeProxy> proxy(CStrokeCache::Get() ? CStrokeCache::Get()->GetProxy(&stroke) : nullptr);
    if (!proxy)
        proxy = std::make_unique<CStrokeProxy>(&stroke);
    proxy->Seek(0, 0, true, true);
    for (int i = 0; i < SearchLength; ++i)
    {
        float v = 0.0f;
        proxy->SetPosition(i);
        proxy->Read(&v, 1);
        if (v * v > Threshold)
            return i;
    }
    // A silent search range gives the same 0 as a stroke audible at once, so in both cases the
    // start keeps its value.
    return 0;
}
} // namespace

CStartDetect::CStartDetect(CMapInfo& map)
{
    CProjectDoc* document = CProjectDoc::Get();
    if (!document)
        return;
    for (const CMapZone* zone : map.m_zones)
        for (const CMapStroke* mapStroke : zone->m_strokes)
        {
            if (!mapStroke->m_isEnabled)
                continue;
            const SStrokeLocation where = LocateCommonStroke(*document, mapStroke->m_globalID);
            if (!where.stroke)
                continue;
            const int first = FirstAudible(*where.stroke);
            document->SetStrokeStart(where.zoneIndex, where.strokeIndex, where.stroke->m_start + first);
        }
}
