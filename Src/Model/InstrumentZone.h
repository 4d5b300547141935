#pragma once

#include "Model/ProjectRecord.h"
#include "Model/RecordList.h"

#include <memory>

// An instrument's reference to one common stroke.
class CInstrumentStroke : public CProjectRecord
{
  public:
    int GetGlobalID() const { return m_globalID; }
    void SetGlobalID(int id);
    int GetLayer() const { return m_layer; }
    void SetLayer(int layer) { m_layer = layer; }

    int m_globalID = -1;
    int m_layer = -1;
};

// An instrument's view of one common zone (same key).
class CInstrumentZone : public CProjectRecord
{
  public:
    CInstrumentZone() = default;
    CInstrumentZone(const CInstrumentZone& other);
    CInstrumentZone& operator=(const CInstrumentZone&) = delete;

    int GetNo() const { return m_no; }
    void SetNo(int no);
    int GetZoneID() const { return m_zoneID; }
    void SetZoneID(int id) { m_zoneID = id; }
    int GetStrokeCount() const { return static_cast<int>(m_strokes.size()); }
    CInstrumentStroke* FindStroke(int globalID) const;
    // Appends the stroke; stamps the stroke and the zone.
    void AddStroke(std::unique_ptr<CInstrumentStroke> stroke);
    // Takes the stroke out and hands it to the caller; null when absent.
    std::unique_ptr<CInstrumentStroke> TakeStroke(int globalID);

    int m_no = -1;
    int m_zoneID = -1;
    CRecordList<CInstrumentStroke> m_strokes; // ordered by layer after the structure update
};
