#pragma once

#include <wx/string.h>

class CProjectDoc;
class CMapInfo;
class CMapZone;

// Colours the enabled zones of a map alternately in key order and clamps their top notes:
// not below the zone's key, not above the highest key, at most the zone span above the key and
// below the next enabled zone.
class CZoneColouring
{
  public:
    explicit CZoneColouring(CMapInfo& map);
    // True when a top note had to be clamped.
    bool IsChanged() const { return m_changed; }

  private:
    bool m_changed = false;
};

// Recomputes the top note of every enabled zone whose range mark is set, and clears the marks.
class CZoneRanges
{
  public:
    explicit CZoneRanges(CMapInfo& map);
};

// Enables exactly the zones at start + k x interval (k >= 0); interval 0 disables every zone.
class CZoneIntervalSelect
{
  public:
    CZoneIntervalSelect(CMapInfo& map, int start, int interval);
};

// Keeps each enabled stroke's upper strength limit below the strength of the enabled stroke before it
// (the next stronger one) and not below its own strength.
class CKeyOrderFix
{
  public:
    explicit CKeyOrderFix(CMapInfo& map);
    explicit CKeyOrderFix(CMapZone& zone);
    bool IsChanged() const { return m_changed; }

  private:
    void Fix(CMapZone& zone);
    bool m_changed = false;
};

// Moves zones one semitone: up (direction 0) every zone at or above the limit note, down (1) every
// zone at or below it; limit -1 moves all. Nothing moves when a zone would leave the keyboard.
class CTranspose
{
  public:
    enum EDirection
    {
        Up = 0,
        Down = 1,
    };
    CTranspose(CProjectDoc& document, int direction, int limit);

  private:
    int m_direction;
    int m_limit;
};

// Moves the strokes of one audio file, in order of their start, onto start, start + interval, ...
// Refuses (moving nothing) when a target lies off the keyboard or on a zone holding another file's stroke.
class CZoneRemap
{
  public:
    CZoneRemap(CProjectDoc& document, int fileID, int start, int interval);
    bool IsSuccess() const { return m_success; }
    const wxString& GetMessage() const { return m_message; }

  private:
    bool m_success = false;
    wxString m_message;
};

void ColourAllZones(CProjectDoc& document);
// Marks every zone of the map, then recomputes their ranges.
void ResetZoneRanges(CMapInfo& map);
void UpdateAllZoneRanges(CProjectDoc& document);
// Top note of a zone below the zone `next` (null for the highest zone), limited to span keys above
// the zone's key (span -1: no limit) and to the highest key.
int ComputeZoneTop(const CMapZone& zone, const CMapZone* next, int span);
