/*
 * Works on the zones of a document and its maps: colours, top notes, which zones are enabled,
 * transposing, and moving strokes to other keys. Most operations are classes that do their work in
 * the constructor, so creating the object is the call and its getters report the outcome
 * afterwards. The map operations sort a copied list of zone pointers and leave the map's own order
 * alone. Range updates run on marks: a zone is recomputed only when its mark is set, and the mark
 * is cleared after that.
 */
#include "Model/ZoneOperations.h"

#include "Model/AppConstants.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Instrument.h"
#include "Model/InstrumentZone.h"
#include "Model/KeyRange.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"

#include <algorithm>
#include <vector>

namespace
{
const SZoneColour EvenZoneColour = {170, 179, 207, 255};
const SZoneColour OddZoneColour = {217, 226, 254, 255};

// Enabled zones of a map, in ascending or descending key order.
std::vector<CMapZone*> EnabledZones(const CMapInfo& map, bool ascending)
{
    std::vector<CMapZone*> zones;
    for (CMapZone* zone : map.m_zones)
        if (zone->m_isEnabled)
            zones.push_back(zone);
    // Stable, so zones on the same key keep the map's order. The list holds borrowed pointers; the
    // map still owns the zones.
    std::stable_sort(zones.begin(), zones.end(),
                     [ascending](const CMapZone* a, const CMapZone* b)
                     { return ascending ? a->m_no < b->m_no : a->m_no > b->m_no; });
    return zones;
}

void SetTopNoteIfChanged(CMapZone& zone, int top)
{
    if (zone.m_topNote != top)
        zone.SetTopNote(top);
}
} // namespace

// The clamps run in a fixed order, and the neighbour test comes last so that no earlier step can
// push the top back into the next zone. With enabled zones at 60 and 64, a top of 70 on the first
// ends at 63 if the span allows 3 keys or more.
CZoneColouring::CZoneColouring(CMapInfo& map)
{
    const std::vector<CMapZone*> zones = EnabledZones(map, true);
    const int highest = HighestKey();
    const int span = CAppConstants::GetMaxZoneSpan();
    for (size_t k = 0; k < zones.size(); ++k)
    {
        CMapZone& zone = *zones[k];
        // The colour follows the position among the enabled zones, not the key, so disabling one
        // zone swaps the colours of all enabled zones above it.
        zone.SetColour(k % 2 == 0 ? EvenZoneColour : OddZoneColour);
        int top = zone.m_topNote;
        if (top < zone.m_no)
            top = zone.m_no;
        if (top > highest)
            top = highest;
        if (top > zone.m_no + span)
            top = zone.m_no + span;
        if (k + 1 < zones.size() && top >= zones[k + 1]->m_no)
            top = zones[k + 1]->m_no - 1;
        if (top != zone.m_topNote)
        {
            zone.SetTopNote(top);
            m_changed = true;
        }
    }
}

// The zone reaches halfway to the next one, rounded down: key 60 with the next at 65 gives 5 / 2 =
// 2, so the top is 62, and a span of 1 reduces that to 61. Without a next zone the width starts at
// the highest key and the last test cuts it to what is left of the keyboard.
int ComputeZoneTop(const CMapZone& zone, const CMapZone* next, int span)
{
    const int highest = HighestKey();
    int width = next ? (next->m_no - zone.m_no) / 2 : highest;
    if (span != -1 && span < width)
        width = span;
    if (zone.m_no + width > highest)
        width = highest - zone.m_no;
    return zone.m_no + width;
}

// Descending order puts the next higher enabled zone at j - 1. An unmarked zone is skipped, but it
// still bounds the marked zone below it.
CZoneRanges::CZoneRanges(CMapInfo& map)
{
    const std::vector<CMapZone*> zones = EnabledZones(map, false);
    for (size_t j = 0; j < zones.size(); ++j)
    {
        CMapZone& zone = *zones[j];
        if (!zone.m_rangeMark)
            continue;
        SetTopNoteIfChanged(zone,
                            ComputeZoneTop(zone, j > 0 ? zones[j - 1] : nullptr, CAppConstants::GetMaxZoneSpan()));
        zone.SetRangeMark(false);
    }
}

CZoneIntervalSelect::CZoneIntervalSelect(CMapInfo& map, int start, int interval)
{
    // The loop runs over a copy, so the calls to SetZoneEnabled cannot disturb the iteration.
    std::vector<CMapZone*> zones(map.m_zones.begin(), map.m_zones.end());
    std::stable_sort(zones.begin(), zones.end(),
                     [](const CMapZone* a, const CMapZone* b) { return a->m_no < b->m_no; });
    for (const CMapZone* zone : zones)
    {
        const int no = zone->m_no;
        // Start 60 and interval 12 enable 60, 72, 84 and so on, while 48 stays out because it lies
        // below the start. The zero test must come first, as it guards the remainder against
        // division by zero.
        const bool enable = interval != 0 && no >= start && (no - start) % interval == 0;
        if (zone->m_isEnabled != enable)
            map.SetZoneEnabled(no, enable);
    }
}

CKeyOrderFix::CKeyOrderFix(CMapInfo& map)
{
    for (CMapZone* zone : map.m_zones)
        Fix(*zone);
}

CKeyOrderFix::CKeyOrderFix(CMapZone& zone)
{
    Fix(zone);
}

// Relies on the strokes being stored strongest first. The bound is the previous stroke's own
// strength, not its top: after a stroke of strength 100, a stroke of strength 60 with top 110 gets
// top 99. Disabled strokes are neither adjusted nor used as the bound.
void CKeyOrderFix::Fix(CMapZone& zone)
{
    const CMapStroke* previous = nullptr;
    for (CMapStroke* stroke : zone.m_strokes)
    {
        if (!stroke->m_isEnabled)
            continue;
        uint16_t top = stroke->m_relStrengthTop;
        if (previous && top >= previous->m_relStrength)
        {
            top = static_cast<uint16_t>(previous->m_relStrength - 1);
            m_changed = true;
        }
        if (top < stroke->m_relStrength)
        {
            top = stroke->m_relStrength;
            m_changed = true;
        }
        // Stored (and stamped) only when the end value differs: lowering and raising back is no change.
        if (top != stroke->m_relStrengthTop)
            stroke->SetRelStrengthTop(top);
        previous = stroke;
    }
}

CTranspose::CTranspose(CProjectDoc& document, int direction, int limit) : m_direction(direction), m_limit(limit)
{
    if (document.m_zones.empty() || (direction != Up && direction != Down))
        return;
    // The keyboard check takes in all zones of the document, also those the limit leaves in place,
    // and it runs before the first change so that a refusal leaves everything as it was.
    int highest = document.m_zones.front()->m_no;
    int lowest = highest;
    for (const CCommonZone* zone : document.m_zones)
    {
        highest = std::max(highest, zone->m_no);
        lowest = std::min(lowest, zone->m_no);
    }
    if (direction == Up && highest + 1 > HighestKey())
        return;
    if (direction == Down && lowest - 1 < LowestKey())
        return;
    const int step = direction == Up ? 1 : -1;
    auto affected = [direction, limit](int no) { return limit == -1 || (direction == Up ? no >= limit : no <= limit); };

    // The same zones exist at document, instrument and map level. All three get the same test and
    // step, so their keys keep matching.
    for (CCommonZone* zone : document.m_zones)
        if (affected(zone->m_no))
            zone->SetNo(zone->m_no + step);
    for (CInstrument* instrument : document.m_instruments)
    {
        for (CInstrumentZone* zone : instrument->m_zones)
            if (affected(zone->m_no))
                zone->SetNo(zone->m_no + step);
        for (CMapInfo* map : instrument->m_maps)
        {
            // Downward, the highest enabled zone that moves gets the full span above its new key.
            CMapZone* widened = nullptr;
            // Chosen before the loop below, which changes the very keys compared here.
            if (direction == Down)
                for (CMapZone* zone : map->m_zones)
                    if (zone->m_isEnabled && affected(zone->m_no) && (!widened || zone->m_no > widened->m_no))
                        widened = zone;
            for (CMapZone* zone : map->m_zones)
            {
                if (!affected(zone->m_no))
                    continue;
                // The key moves first, because the widened zone's top is counted from its new key.
                // Other zones keep their width: key 50 with top 55 becomes 49 with top 54.
                zone->SetNo(zone->m_no + step);
                zone->SetTopNote(zone == widened ? zone->m_no + CAppConstants::GetMaxZoneSpan()
                                                 : zone->m_topNote + step);
            }
        }
    }
}

// Works in two passes: all targets are checked first, and only then are strokes moved. Three
// strokes with start 60 and interval 2 go to 60, 62 and 64. Interval 0 returns at once, without
// success and without a message.
CZoneRemap::CZoneRemap(CProjectDoc& document, int fileID, int start, int interval)
{
    if (interval == 0)
        return;
    struct SEntry
    {
        int globalID;
        int note;
        double start;
    };
    std::vector<SEntry> entries;
    for (const CCommonZone* zone : document.m_zones)
        for (const CCommonStroke* stroke : zone->m_strokes)
            if (stroke->m_fileID == fileID)
                entries.push_back({stroke->m_globalID, zone->m_no, stroke->m_start});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SEntry& a, const SEntry& b) { return a.start < b.start; });

    std::vector<int> targets;
    for (size_t k = 0; k < entries.size(); ++k)
    {
        // Computed in 64 bits, so a large interval cannot overflow before the range test.
        const long long target = start + static_cast<long long>(k) * interval;
        // Both ends of the keyboard bound the targets, also for a downward interval.
        if (target > HighestKey() || target < LowestKey())
        {
            m_message = "Mapping will not fit, decrease interval or start note.";
            return;
        }
        // A key without a zone, or with a zone holding only strokes of this file, does not block.
        const CCommonZone* zone = document.FindZone(static_cast<int>(target));
        if (zone && std::any_of(zone->m_strokes.begin(), zone->m_strokes.end(),
                                [fileID](const CCommonStroke* s) { return s->m_fileID != fileID; }))
        {
            m_message = wxString::Format("Zone %s blocks reassign for this file.", NoteNumberToName(zone->m_no));
            return;
        }
        targets.push_back(static_cast<int>(target));
    }

    m_success = true;
    for (size_t k = 0; k < entries.size(); ++k)
    {
        const SEntry& entry = entries[k];
        if (entry.note == targets[k])
            continue;
        // A failed move ends the loop; the moves made before it are not taken back.
        if (!document.MoveStroke(entry.globalID, entry.note, targets[k]))
        {
            m_success = false;
            m_message = wxString::Format("Moving of sample %d from %s to %s failed", entry.globalID,
                                         NoteNumberToName(entry.note), NoteNumberToName(targets[k]));
            return;
        }
    }
    m_message = "Success";
}

// The temporary object exists only for its constructor's work; whether tops were clamped is not
// passed on.
void ColourAllZones(CProjectDoc& document)
{
    for (CInstrument* instrument : document.m_instruments)
        for (CMapInfo* map : instrument->m_maps)
            CZoneColouring colouring(*map);
}

// Disabled zones are marked too, but CZoneRanges visits enabled ones only, so their marks stay set
// for a later update.
void ResetZoneRanges(CMapInfo& map)
{
    for (CMapZone* zone : map.m_zones)
        zone->SetRangeMark(true);
    CZoneRanges ranges(map);
}

void UpdateAllZoneRanges(CProjectDoc& document)
{
    for (CInstrument* instrument : document.m_instruments)
        for (CMapInfo* map : instrument->m_maps)
            CZoneRanges ranges(*map);
}
