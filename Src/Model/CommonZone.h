#pragma once

#include "Model/ProjectRecord.h"

#include <vector>

class CCommonStroke;

// One key zone of the document with the strokes played on its key.
class CCommonZone : public CProjectRecord
{
  public:
    CCommonZone() = default;
    // Deep copy: every stroke is copied (each copy with its own single reference).
    CCommonZone(const CCommonZone& other);
    CCommonZone& operator=(const CCommonZone&) = delete;
    // Releases the zone's reference on each stroke.
    ~CCommonZone() override;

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
    // Appends the stroke, taking over the caller's reference; stamps the stroke and the zone.
    void AddStroke(CCommonStroke* stroke);
    // Takes the stroke out (releasing the zone's reference when asked); false when absent.
    bool RemoveStroke(int globalID, bool release);

    int m_zoneID = -1; // position in the document after the last structure update
    int m_no = -1;     // MIDI note of the key
    int m_mapTopNote = -1;
    std::vector<CCommonStroke*> m_strokes; // one reference each; strongest first after the update
};
