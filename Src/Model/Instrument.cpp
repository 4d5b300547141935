/*
 * Edits an instrument's zones and its key maps in step, so that a zone or stroke added, moved or
 * removed here is also changed in every map. Each edit changes the instrument's own list first and
 * then passes the same key or global id on to the maps. Zones are matched by key and strokes by
 * global id, never by position. The stroke methods report through their result whether the maps
 * followed.
 */
#include "Model/Instrument.h"

#include "Model/InstrumentParams.h"
#include "Model/InstrumentZone.h"
#include "Model/MapInfo.h"

#include <algorithm>

CInstrument::CInstrument(int type)
    : m_type(type), m_defaultParams(std::make_unique<CDefaultParams>()), m_lumeoStyle(std::make_unique<CLumeoStyle>()),
      m_sampLibAttrs(std::make_unique<CSampLibAttrs>())
{
}

// The parameter records are dereferenced without a check, so the source must still hold all three.
// Zones and maps are copied record by record, so the two instruments share none of them.
CInstrument::CInstrument(const CInstrument& other)
    : CProjectRecord(other), m_name(other.m_name), m_revision(other.m_revision), m_id(other.m_id), m_type(other.m_type),
      m_defaultParams(std::make_unique<CDefaultParams>(*other.m_defaultParams)),
      m_lumeoStyle(std::make_unique<CLumeoStyle>(*other.m_lumeoStyle)),
      m_sampLibAttrs(std::make_unique<CSampLibAttrs>(*other.m_sampLibAttrs)), m_allocMode(other.m_allocMode)
{
    for (const CInstrumentZone* zone : other.m_zones)
        m_zones.Emplace(*zone);
    for (const CMapInfo* map : other.m_maps)
        m_maps.Emplace(*map);
    m_modified = false;
}

// Defined here and not in the header, because the unique pointers need the complete parameter
// types to delete them.
CInstrument::~CInstrument() = default;

void CInstrument::SetName(const wxString& name)
{
    m_name = name;
    MarkModified();
}

void CInstrument::SetID(int id)
{
    m_id = id;
    MarkModified();
}

void CInstrument::SetAllocMode(int mode)
{
    m_allocMode = mode;
    MarkModified();
}

CInstrumentZone* CInstrument::GetZone(int index) const
{
    if (index < 0 || index >= GetZoneCount())
        return nullptr;
    return m_zones[index];
}

CInstrumentZone* CInstrument::FindZone(int no) const
{
    for (CInstrumentZone* zone : m_zones)
        if (zone->m_no == no)
            return zone;
    return nullptr;
}

CMapInfo* CInstrument::GetMap(int index) const
{
    if (index < 0 || index >= GetMapCount())
        return nullptr;
    return m_maps[index];
}

void CInstrument::AddZone(const CInstrumentZone& zone)
{
    m_zones.Emplace(zone);
    MarkModified();
}

// The flag ranges is passed on to the maps, where it decides whether the range marks are set for
// an enabled zone.
void CInstrument::AddZone(const CInstrumentZone& zone, const CMapZone& mapZone, bool ranges)
{
    AddZone(zone);
    for (CMapInfo* map : m_maps)
        map->AddZone(mapZone, ranges);
}

void CInstrument::AddMap(std::unique_ptr<CMapInfo> map)
{
    m_maps.Add(std::move(map));
    MarkModified();
}

bool CInstrument::RemoveZone(int no)
{
    auto it = std::find_if(m_zones.begin(), m_zones.end(), [no](const CInstrumentZone* z) { return z->m_no == no; });
    if (it == m_zones.end())
        return false;
    m_zones.erase(it);
    for (CMapInfo* map : m_maps)
        map->RemoveZone(no);
    MarkModified();
    return true;
}

bool CInstrument::AddStroke(int no, const CInstrumentStroke& stroke, const CMapStroke& mapStroke)
{
    CInstrumentZone* zone = FindZone(no);
    if (!zone)
        return false;
    zone->AddStroke(std::make_unique<CInstrumentStroke>(stroke));
    bool accepted = true;
    // The map is called before accepted is tested, so one refusal does not stop the remaining maps
    // from getting the stroke. The instrument keeps its own copy in either case.
    for (CMapInfo* map : m_maps)
        accepted = map->AddStroke(no, mapStroke) && accepted;
    return accepted;
}

bool CInstrument::RemoveStroke(int globalID, bool removeEmptyZone)
{
    bool found = false;
    for (auto it = m_zones.begin(); it != m_zones.end(); ++it)
    {
        CInstrumentZone* zone = *it;
        if (!zone->TakeStroke(globalID))
            continue;
        zone->MarkModified();
        if (removeEmptyZone && zone->m_strokes.empty())
        {
            // The erase ends the use of both it and zone, so the loop must be left right after it.
            m_zones.erase(it);
            MarkModified();
        }
        found = true;
        break;
    }
    if (!found)
        return false;
    // True requires that every map held the stroke; the first one without it ends the walk.
    for (CMapInfo* map : m_maps)
        if (!map->RemoveStroke(globalID, removeEmptyZone))
            return false;
    return true;
}

bool CInstrument::MoveStroke(int globalID, int fromNo, int toNo)
{
    if (fromNo == toNo)
        return false;
    CInstrumentZone* from = FindZone(fromNo);
    CInstrumentZone* to = FindZone(toNo);
    if (!from || !to)
        return false;
    std::unique_ptr<CInstrumentStroke> stroke = from->TakeStroke(globalID);
    if (!stroke)
        return false;
    from->MarkModified();
    // A zone that loses its last stroke is removed, without the choice that RemoveStroke offers.
    if (from->m_strokes.empty())
    {
        m_zones.erase(std::find(m_zones.begin(), m_zones.end(), from));
        MarkModified();
    }
    // The pointer to is used after the erase above, so records must keep their address when the
    // list shrinks.
    to->AddStroke(std::move(stroke));
    for (CMapInfo* map : m_maps)
        if (!map->MoveStroke(globalID, fromNo, toNo))
            return false;
    return true;
}
