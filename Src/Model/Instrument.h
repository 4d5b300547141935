#pragma once

#include "Model/ProjectRecord.h"
#include "Model/RecordList.h"

#include <memory>

#include <wx/string.h>

class CDefaultParams;
class CLumeoStyle;
class CSampLibAttrs;
class CInstrumentZone;
class CInstrumentStroke;
class CMapInfo;
class CMapZone;
class CMapStroke;

// One instrument of the project: its view of the zones and its key maps.
class CInstrument : public CProjectRecord
{
  public:
    using ZoneIterator = CRecordList<CInstrumentZone>::Iterator;
    using MapIterator = CRecordList<CMapInfo>::Iterator;

    explicit CInstrument(int type = 0);
    // Deep copy; the copy ends unmodified.
    CInstrument(const CInstrument& other);
    CInstrument& operator=(const CInstrument&) = delete;
    ~CInstrument() override;

    const wxString& GetName() const { return m_name; }
    void SetName(const wxString& name);
    int GetRevision() const { return m_revision; }
    void SetRevision(int revision) { m_revision = revision; }
    int GetID() const { return m_id; }
    void SetID(int id);
    int GetType() const { return m_type; }
    int GetAllocMode() const { return m_allocMode; }
    void SetAllocMode(int mode);
    CDefaultParams* GetDefaultParams() const { return m_defaultParams.get(); }
    CLumeoStyle* GetLumeoStyle() const { return m_lumeoStyle.get(); }
    CSampLibAttrs* GetSampLibAttrs() const { return m_sampLibAttrs.get(); }

    int GetZoneCount() const { return static_cast<int>(m_zones.size()); }
    CInstrumentZone* GetZone(int index) const;
    CInstrumentZone* FindZone(int no) const;
    ZoneIterator ZonesBegin() const { return m_zones.begin(); }
    ZoneIterator ZonesEnd() const { return m_zones.end(); }
    int GetMapCount() const { return static_cast<int>(m_maps.size()); }
    // Null when index is out of range.
    CMapInfo* GetMap(int index) const;
    MapIterator MapsBegin() const { return m_maps.begin(); }
    MapIterator MapsEnd() const { return m_maps.end(); }

    // Appends a deep copy of the zone, stamps the instrument.
    void AddZone(const CInstrumentZone& zone);
    // Appends a copy of the zone to the instrument and the map zone to every map.
    void AddZone(const CInstrumentZone& zone, const CMapZone& mapZone, bool ranges);
    // Appends the map; stamps the instrument.
    void AddMap(std::unique_ptr<CMapInfo> map);
    // Removes the zone of that note and its map zone in every map; false when absent.
    bool RemoveZone(int no);
    // Adds copies of the strokes to the zone of no and to that zone of every map.
    [[nodiscard]] bool AddStroke(int no, const CInstrumentStroke& stroke, const CMapStroke& mapStroke);
    // Removes (and deletes) the instrument stroke and every map's stroke of that id.
    [[nodiscard]] bool RemoveStroke(int globalID, bool removeEmptyZone);
    // Moves the instrument stroke and every map's stroke of that id between zones.
    [[nodiscard]] bool MoveStroke(int globalID, int fromNo, int toNo);

    wxString m_name = "Instrument";
    int m_revision = 0;
    int m_id = -1; // position in the document
    int m_type = 0;
    std::unique_ptr<CDefaultParams> m_defaultParams;
    std::unique_ptr<CLumeoStyle> m_lumeoStyle;
    std::unique_ptr<CSampLibAttrs> m_sampLibAttrs;
    int m_allocMode = 0; // 0 pitched, 1 unpitched, 2 random
    CRecordList<CInstrumentZone> m_zones;
    CRecordList<CMapInfo> m_maps; // ids are positions
};
