#pragma once

#include "Model/ProjectRecord.h"
#include "Model/RecordList.h"

#include <cassert>
#include <cstdint>
#include <memory>

#include <wx/string.h>

class CProjectDoc;

// Display colour of a map zone (the model links no GUI library, so no wxColour here).
struct SZoneColour
{
    unsigned char red = 255;
    unsigned char green = 255;
    unsigned char blue = 255;
    unsigned char alpha = 255;
    bool operator==(const SZoneColour& other) const = default;
};

// A map's use of one stroke.
class CMapStroke : public CProjectRecord
{
  public:
    CMapStroke() = default;
    // Copies every field except the use count, which starts again at 0.
    CMapStroke(const CMapStroke& other);
    CMapStroke& operator=(const CMapStroke&) = delete;

    int GetUseCount() const { return m_useCount; }
    bool IsInUse() const { return m_useCount > 0; }
    void SetUseCount(int count) { m_useCount = count; }
    double GetOutputLevel() const { return m_outputLevel; }
    void SetOutputLevel(double level) { m_outputLevel = level; }
    float GetPeakLevel() const { return m_peakLevel; }
    void SetPeakLevel(float level) { m_peakLevel = level; }
    int GetLayer() const { return m_layer; }
    void SetLayer(int layer) { m_layer = layer; }
    int GetGlobalID() const { return m_globalID; }
    bool IsEnabled() const { return m_isEnabled; }
    double GetGain() const { return m_gain; }
    int GetDetune() const { return m_detune; }
    uint16_t GetRelStrengthTop() const { return m_relStrengthTop; }
    uint16_t GetRelStrength() const { return m_relStrength; }
    bool IsRelStrengthTopEdited() const { return m_relStrengthTopEdited; }
    bool IsRelStrengthEdited() const { return m_relStrengthEdited; }

    // Store and stamp.
    void SetGlobalID(int id);
    void SetEnabled(bool enabled);
    void SetGain(double gain);
    void SetDetune(int cents);
    void SetRelStrength(uint16_t strength);
    void SetRelStrengthTop(uint16_t strength);
    void SetRelStrengthEdited(bool edited);
    void SetRelStrengthTopEdited(bool edited);

    int m_useCount = 0;         // not stored
    double m_outputLevel = 0.5; // not stored
    float m_peakLevel = -1;     // not stored
    int m_layer = -1;
    int m_globalID = -1;
    bool m_isEnabled = true;
    double m_gain = 1.0; // linear
    int m_detune = 0;    // cents
    uint16_t m_relStrengthTop = 0;
    uint16_t m_relStrength = 0; // 1 .. 32767 once computed
    bool m_relStrengthTopEdited = false;
    bool m_relStrengthEdited = false;
};

// A map's view of one common zone.
class CMapZone : public CProjectRecord
{
  public:
    CMapZone() = default;
    CMapZone(const CMapZone& other);
    CMapZone& operator=(const CMapZone&) = delete;

    int GetZoneID() const { return m_zoneID; }
    void SetZoneID(int id) { m_zoneID = id; }
    int GetTopNote() const { return m_topNote; }
    int GetNo() const { return m_no; }
    bool IsEnabled() const { return m_isEnabled; }
    const SZoneColour& GetColour() const { return m_colour; }
    bool GetRangeMark() const { return m_rangeMark; }

    void SetNo(int no);
    void SetTopNote(int note);
    void SetEnabled(bool enabled);
    // Not stamped: display state and a recomputation mark.
    void SetColour(const SZoneColour& colour) { m_colour = colour; }
    void SetRangeMark(bool mark) { m_rangeMark = mark; }

    CMapStroke* FindStroke(int globalID) const;
    // Null when index is out of range.
    CMapStroke* GetStroke(int index) const;
    // The map stroke whose layer is given; null when none.
    CMapStroke* FindStrokeByLayer(int layer) const;
    int GetStrokeCount() const { return static_cast<int>(m_strokes.size()); }
    bool HasEnabledStroke() const;
    // Appends; stamps the stroke and the zone.
    void AddStroke(std::unique_ptr<CMapStroke> stroke);
    // Takes the stroke out and hands it to the caller; null when absent.
    std::unique_ptr<CMapStroke> TakeStroke(int globalID);

    int m_zoneID = -1;
    int m_topNote = -1;
    int m_no = -1;
    bool m_isEnabled = true;
    SZoneColour m_colour;
    bool m_rangeMark = false;
    CRecordList<CMapStroke> m_strokes; // ordered by layer after the structure update
};

// Gain and detune of one key of a map.
class CNoteInfo : public CProjectRecord
{
  public:
    int GetNo() const { return m_no; }
    double GetGain() const { return m_gain; }
    int GetDetune() const { return m_detune; }
    void SetNo(int no) { m_no = no; }
    void SetGain(double gain);
    void SetDetune(int cents);

    int m_no = -1;
    double m_gain = 1.0; // linear
    int m_detune = 0;    // cents
};

// A map's switch for one audio file.
class CMapAudioFile : public CProjectRecord
{
  public:
    int GetID() const { return m_id; }
    bool IsEnabled() const { return m_isEnabled; }
    void SetID(int id);
    void SetEnabled(bool enabled);

    int m_id = -1;
    bool m_isEnabled = true;
};

// A key map of an instrument: which zones and strokes play, with gains and detunes per map,
// key and stroke, and a gain curve over the keyboard set by eight macro points.
class CMapInfo : public CProjectRecord
{
  public:
    static constexpr int MacroCount = 8;
    static constexpr int KeyCount = 128;
    // The keys of the macro points, one per octave.
    static constexpr int MacroKeys[MacroCount] = {24, 36, 48, 60, 72, 84, 96, 108};

    // A new map: one note info per key of the keyboard range, no zones, no files.
    CMapInfo();
    CMapInfo(const CMapInfo& other);
    CMapInfo& operator=(const CMapInfo&) = delete;

    int GetID() const { return m_id; }
    void SetID(int id);
    const wxString& GetName() const { return m_name; }
    void SetName(const wxString& name);
    double GetGain() const { return m_gain; }
    void SetGain(double gain);
    int GetDetune() const { return m_detune; }
    void SetDetune(int cents);
    bool GetNormalize() const { return m_normalize; }
    void SetNormalize(bool normalize);
    // i 0 .. 7, the caller's part (asserted in debug builds).
    double GetMacroGain(int i) const
    {
        assert(i >= 0 && i < MacroCount);
        return m_macroSpinCtrlVal[i];
    }
    void SetMacroGain(int i, double gain);
    // key 0 .. 127, the caller's part (asserted in debug builds).
    double GetKeyGain(int key) const
    {
        assert(key >= 0 && key < KeyCount);
        return m_keyGains[key];
    }
    // Recomputes the per-key gains from the macro points, linearly in decibels between them.
    void UpdateKeyGains();
    // Key gain times the key's own gain, clamped to the gain limits (+-9 dB).
    double GetNoteGain(int key) const;

    CMapZone* FindZone(int no) const;
    CMapZone* FindZoneByID(int id) const;
    CNoteInfo* FindNoteInfo(int no) const;
    CMapAudioFile* FindAudioFile(int id) const;
    int CountEnabledStrokes() const;
    // Note of the zone that plays the key (-1 when none).
    int GetZoneAtKey(int key) const;

    int GetZoneCount() const { return static_cast<int>(m_zones.size()); }
    CMapZone* GetZone(int index) const;
    int GetNoteCount() const { return static_cast<int>(m_notes.size()); }
    CNoteInfo* GetNoteInfo(int index) const;
    int GetFileCount() const { return static_cast<int>(m_files.size()); }
    CMapAudioFile* GetFile(int index) const;

    void AddAudioFile(const CMapAudioFile& file);
    // Removes the map audio file of that id; false when none.
    bool RemoveAudioFile(int id);
    void AddZone(const CMapZone& zone, bool ranges);
    bool RemoveZone(int no);
    bool AddStroke(int no, const CMapStroke& stroke);
    // Takes the stroke of that id out of its zone and deletes it. The map itself is not stamped.
    [[nodiscard]] bool RemoveStroke(int globalID, bool removeEmptyZone);
    bool MoveStroke(int globalID, int fromNo, int toNo);
    // Switches the zone and all its strokes; on enabling also the strokes' audio files in this map,
    // found through the document (the process's document when none is given).
    void SetZoneEnabled(int no, bool enable, const CProjectDoc* document = nullptr);
    void MarkRangeBelow(int no);
    // Lets go of every note info, zone and map audio file.
    void Clear();

    int m_id = -1;
    wxString m_name = "Map";
    double m_gain = 1.0; // linear
    int m_detune = 0;    // cents
    double m_macroSpinCtrlVal[MacroCount];
    double m_keyGains[KeyCount]; // not stored
    bool m_normalize = false;
    CRecordList<CMapZone> m_zones; // highest key first after the structure update
    CRecordList<CNoteInfo> m_notes;
    CRecordList<CMapAudioFile> m_files;
};
