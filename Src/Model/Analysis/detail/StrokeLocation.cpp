/*
 * Searches zone by zone, stroke by stroke, so the first match wins if an id occurs twice; null
 * zones and strokes are skipped, and nothing is cached.
 */
#include "Model/Analysis/detail/StrokeLocation.h"

#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/ProjectDoc.h"

SStrokeLocation LocateCommonStroke(const CProjectDoc& document, int globalID)
{
    for (int z = 0; z < document.GetZoneCount(); ++z)
    {
        const CCommonZone* zone = document.GetZone(z);
        for (int s = 0; zone && s < zone->GetStrokeCount(); ++s)
            if (CCommonStroke* stroke = zone->GetStroke(s); stroke && stroke->m_globalID == globalID)
                return {stroke, z, s};
    }
    return {};
}
