#pragma once

#include "Model/ProjectRecord.h"
#include "Model/RecordList.h"

#include <memory>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

class CAudioFile;
class CCommonStroke;
class CCommonZone;
class CInstrument;
class CInstrumentZone;
class CInstrumentStroke;
class CMapInfo;
class CMapZone;
class CMapStroke;

// The whole sample project in memory. One object per process (Create/Get/Destroy). Structural edits
// keep every instrument and map mirroring the common zones and strokes but neither sort nor renumber;
// whoever changes the structure calls UpdateStructure before the views are told.
// GUI thread only.
class CProjectDoc : public CProjectRecord
{
  public:
    // Implemented by the views; told why they must re-read the document.
    class CSynchronizationHandler
    {
      public:
        enum EReason
        {
            FocusChanged = 0,
            DataChanged = 1,
            StructureChanged = 2,
        };
        virtual ~CSynchronizationHandler() = default;
        virtual void Synchronize(int reason) = 0;
    };

    // AddStroke results.
    enum EAddStrokeResult
    {
        AddStrokeOk = 0,
        AddStrokeKeyOutOfRange = 1,
        AddStrokeKeyTaken = 2,
        AddStrokeNoAudioFile = 3,
    };

    static void Create();
    static void Destroy();
    // Null before Create and after Destroy.
    static CProjectDoc* Get();

    CProjectDoc();
    CProjectDoc(const CProjectDoc&) = delete;
    CProjectDoc& operator=(const CProjectDoc&) = delete;
    ~CProjectDoc() override;

    // Empties the document and the stroke cache; unless empty, adds the instrument "Instrument".
    void Reset(bool empty);
    // Lets go of every zone, instrument and audio file.
    void Clear();

    // Project file (defined beside the project file reader and writer).
    [[nodiscard]] bool Save(const wxString& path, bool overwrite);
    bool Open(const wxString& path);

    // Queries.
    CCommonZone* FindZone(int no) const;
    CCommonZone* FindZoneByID(int id) const;
    CAudioFile* FindAudioFile(int id) const;
    CInstrument* FindInstrument(int id) const;
    CCommonStroke* FindStroke(int globalID) const;
    CCommonZone* FindZoneOfStroke(int globalID) const;
    bool LocateStroke(int globalID, int& zoneID, int& layer) const;
    int GetStrokeGlobalID(int zoneIndex, int strokeIndex) const;
    float GetLoopDecay(int zoneIndex, int strokeIndex) const;
    // First key from start that no zone uses, upward (direction 0) or downward (1); -1 when none.
    int FindFreeZoneNo(int start, int direction) const;
    bool HasInstrumentNamed(const wxString& name) const;
    int GetLastGlobalStrokeID() const { return m_maxGlobalStrokeID - 1; }
    int GetZoneAtKey(int instrument, int map, int key) const;
    // Appends the folder of every audio file not yet in the list; returns how many were appended.
    int CollectAudioFileFolders(wxArrayString& folders) const;
    const wxString& GetPath() const { return m_path; }
    void SetPath(const wxString& path) { m_path = path; }
    wxString GetLastErrorText() const;
    wxString GetLastErrorAdvice() const;
    bool IsModified() const;
    // Newest change date of what the instrument files are encoded from.
    int64_t GetLastModifyDate() const;
    void ClearModified();

    int GetMaxGlobalStrokeID() const { return m_maxGlobalStrokeID; }
    void SetMaxGlobalStrokeID(int value, bool stamp);
    int GetMaxAudioFileID() const { return m_maxAudioFileID; }
    void SetMaxAudioFileID(int value);
    int GetLastError() const { return m_lastError; }
    void SetLastError(int error) { m_lastError = error; }
    int GetMaxStrength() const { return m_maxStrength; }
    int GetMinStrength() const { return m_minStrength; }
    const wxString& GetCreatedByProdName() const { return m_createdByProdName; }
    const wxString& GetCreatedByProdVer() const { return m_createdByProdVer; }

    int GetZoneCount() const { return static_cast<int>(m_zones.size()); }
    CCommonZone* GetZone(int index) const;
    int GetInstrumentCount() const { return static_cast<int>(m_instruments.size()); }
    CInstrument* GetInstrument(int index) const;
    int GetAudioFileCount() const { return static_cast<int>(m_audioFiles.size()); }
    CAudioFile* GetAudioFile(int index) const;
    // Map j of instrument i; null when either is out of range.
    CMapInfo* GetMap(int instrument, int map) const;

    // Direct setters used by the views.
    void SetStrokeStart(int zoneIndex, int strokeIndex, double start);
    void SetMapStrokeGain(int instrument, int map, int zoneIndex, int strokeIndex, double gain);
    void SetMapStrokeDetune(int instrument, int map, int zoneIndex, int strokeIndex, int cents);
    void SetMapGain(int instrument, int map, double gain);

    // Audio files.
    [[nodiscard]] int InsertAudioFile(const CAudioFile& file, bool newID);
    int AddAudioFile(const CAudioFile& file, bool newID);
    bool FindAudioFileByName(const wxString& name, int& id) const;
    bool HasAudioFile(const CAudioFile& file) const;
    bool RemoveAudioFile(int fileID, std::vector<int>& removedStrokes);

    // Strokes. Positions are in file frames, -1 meaning derived. Returns an EAddStrokeResult.
    [[nodiscard]] int AddStroke(int fileID, float peak, int key, int strokeType, double begin, double end, double start,
                                double stop, double loopStart, double loopLength, bool exactKey, int direction,
                                bool mustBeFree);
    bool AddStrokeToZone(int no, const CCommonStroke& stroke, const CInstrumentStroke& instrumentStroke,
                         const CMapStroke& mapStroke, bool newID);
    // Takes the stroke out of its common zone (and lets go of it); instruments untouched.
    [[nodiscard]] bool RemoveStrokeFromZones(int globalID, bool removeEmptyZone);
    // The same, handing the zone's share of the stroke to the caller; null when absent.
    std::shared_ptr<CCommonStroke> TakeStrokeFromZones(int globalID, bool removeEmptyZone);
    bool RemoveStroke(int globalID, bool removeEmptyZones);
    void RemoveStrokesOfFile(int fileID, std::vector<int>& removedStrokes);
    bool MoveStroke(int globalID, int fromNo, int toNo);

    // Zones.
    void AddZone(const CCommonZone& zone, const CInstrumentZone& instrumentZone, const CMapZone& mapZone, bool ranges);
    bool RemoveZone(int no);
    bool RemoveZoneByID(int zoneID);

    // Instruments.
    [[nodiscard]] int AddInstrument(const wxString& name);
    bool FillMap(CMapInfo& map) const;
    [[nodiscard]] int AddInstrumentCopy(CInstrument& instrument);

    // Key-map enabling (instrument index i, map index j).
    void SetMapFileEnabled(int i, int j, int fileID, bool enable);
    void SetMapStrokeEnabled(int i, int j, int globalID, bool enable);
    bool IsMapStrokeEnabled(int i, int j, int globalID) const;

    // Sorts and renumbers zones, strokes, instruments and maps and recomputes layers, relative
    // strengths, zone ranges and colours.
    void UpdateStructure();

    int m_maxGlobalStrokeID = 0; // next id to hand out
    int m_maxAudioFileID = 0;    // highest id handed out
    int m_lastError = 0;
    int m_maxStrength = 0;
    int m_minStrength = 2147483647;
    wxString m_path = "Untitled";
    wxString m_createdByProdName;
    wxString m_createdByProdVer;
    CRecordList<CCommonZone> m_zones;
    CRecordList<CInstrument> m_instruments;
    CRecordList<CAudioFile> m_audioFiles;
};
