/*
 * Collects what the map page shows from the document and the focus in one pass. Parts with nothing
 * focused keep the defaults of the struct.
 */
#include "Views/Map/MapPageState.h"

#include "Model/Focus.h"
#include "Model/Instrument.h"
#include "Model/ProjectDoc.h"

SMapPageState ReadMapPageState(const CProjectDoc& document, const CFocus& focus)
{
    SMapPageState state;
    state.hasZones = document.GetZoneCount() > 0;
    state.globalGain = focus.GetMapGain();
    state.globalDetune = focus.GetMapDetune();
    if (const CMapStroke* stroke = focus.GetMapStroke())
    {
        // A focused map stroke is taken to imply a focused map zone, so the zone is used without a
        // test.
        const CMapZone* zone = focus.GetMapZone();
        state.hasMapStroke = true;
        state.isStrokeEnabled = stroke->m_isEnabled;
        state.areStrokeControlsEnabled = stroke->m_isEnabled;
        state.rootKey = zone->m_no;
        state.upperKey = zone->m_topNote;
        state.strokeGain = stroke->m_gain;
        state.strokeDetune = stroke->m_detune;
    }
    const CInstrument* instrument = focus.GetInstrument();
    // Without an instrument the mode is 0, which shows as pitched.
    state.playMode = instrument ? instrument->m_allocMode : 0;
    if (const CMapInfo* map = focus.GetMap())
    {
        state.hasMap = true;
        state.canNormalise = map->CountEnabledStrokes() > 0;
        for (int i = 0; i < CMapInfo::MacroCount; ++i)
            state.octaveGains[i] = map->GetMacroGain(i);
    }
    return state;
}
