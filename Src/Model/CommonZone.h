#pragma once

#include "Model/ProjectRecord.h"
#include "Model/RecordList.h"

#include <memory>

class CCommonStroke;

// One key zone of the document with the strokes played on its key.
class CCommonZone : public CProjectRecord
{
  public:
    using StrokeList = CRecordList<CCommonStroke, std::shared_ptr<CCommonStroke>>;

    CCommonZone() = default;
    // Deep copy: every stroke is copied.
    CCommonZone(const CCommonZone& other);
    CCommonZone& operator=(const CCommonZone&) = delete;

    int GetZoneID() const { return m_zoneID; }
    void SetZoneID(int id) { m_zoneID = id; }
    int GetNo() const { return m_no; }
    void SetNo(int no);
    int GetMapTopNote() const { return m_mapTopNote; }
    void SetMapTopNote(int note) { m_mapTopNote = note; }
    int GetStrokeCount() const { return static_cast<int>(m_strokes.size()); }
    // Null when index is out of range.
    CCommonStroke* GetStroke(int index) const;
    CCommonStroke* FindStroke(int globalID) const;
    // Appends the stroke; stamps the stroke and the zone.
    void AddStroke(std::shared_ptr<CCommonStroke> stroke);
    // Takes the stroke out and hands the zone's share to the caller; null when absent.
    std::shared_ptr<CCommonStroke> TakeStroke(int globalID);

    int m_zoneID = -1; // position in the document after the last structure update
    int m_no = -1;     // MIDI note of the key
    int m_mapTopNote = -1;
    StrokeList m_strokes; // strongest first after the update
};
