/*
 * Edits the project's audio files, strokes, zones and instruments, and switches files and strokes
 * on or off in a map. The document's own zones hold the common strokes, while each instrument and
 * its maps keep parallel records, tied to them by zone key and global stroke id. A new stroke
 * therefore goes into a common zone first and is then handed to the instruments under the same id;
 * removals and moves follow the same path. Map strokes are addressed by zone id and layer, which
 * UpdateStructure renumbers from the sorted positions, so those lookups rely on that numbering
 * being current.
 */
#include "Model/ProjectDoc.h"

#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Instrument.h"
#include "Model/InstrumentZone.h"
#include "Model/KeyRange.h"
#include "Model/MapInfo.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace
{
// A silent region has no finite level; it gets the strength of -200 dB, far below any recording.
constexpr int SilentStrength = -200000;

// The result is in thousandths of a decibel relative to a peak of 1.0, cut towards zero: 1.0 gives
// 0, and 0.5 gives -6020.
int StrengthOfPeak(float peak)
{
    const double decibels = 20000.0 * std::log10(static_cast<double>(peak));
    // Written as a negation so that NaN, the logarithm of a negative peak, also ends up here. A
    // peak of 0 gives minus infinity, which must not reach the cast to int.
    if (!(decibels > SilentStrength))
        return SilentStrength;
    return static_cast<int>(decibels);
}

// An enabled zone at `no` that has no strokes yet, with its ranges in every instrument's map.
void AddEmptyZone(CProjectDoc& doc, int no)
{
    CCommonZone zone;
    zone.m_no = no;
    CInstrumentZone instrumentZone;
    instrumentZone.m_no = no;
    CMapZone mapZone;
    mapZone.m_no = no;
    doc.AddZone(zone, instrumentZone, mapZone, true);
}
} // namespace

// Stores the file in the document only; the maps learn of it in AddAudioFile. Returns the id of
// the stored copy, or -1 when a file with the same full name is already there.
int CProjectDoc::InsertAudioFile(const CAudioFile& file, bool newID)
{
    if (HasAudioFile(file))
        return -1;
    CAudioFile* copy = m_audioFiles.Emplace(file);
    // m_maxAudioFileID is the last id used, hence the + 1. It is not raised here: AddAudioFile
    // does that afterwards, and another caller that asks for a new id has to do so before the next
    // one.
    if (newID)
        copy->SetID(m_maxAudioFileID + 1);
    // Unlike the file counter, m_maxGlobalStrokeID is the next free id: it is used first and
    // raised after.
    copy->MakeWholeFileStroke(m_maxGlobalStrokeID);
    SetMaxGlobalStrokeID(m_maxGlobalStrokeID + 1, true);
    return copy->m_id;
}

// Adds the file to every map of every instrument, enabled from the start. A refused duplicate
// returns before any map or counter is touched.
int CProjectDoc::AddAudioFile(const CAudioFile& file, bool newID)
{
    const int id = InsertAudioFile(file, newID);
    if (id == -1)
        return -1;
    CMapAudioFile mapFile;
    mapFile.m_id = id;
    mapFile.m_isEnabled = true;
    for (CInstrument* instrument : m_instruments)
        for (CMapInfo* map : instrument->m_maps)
            map->AddAudioFile(mapFile);
    if (newID)
        SetMaxAudioFileID(id);
    MarkModified();
    return id;
}

// Compares full names exactly, including case. `id` is written only on a match, so a caller must
// check the result before using it.
bool CProjectDoc::FindAudioFileByName(const wxString& name, int& id) const
{
    for (const CAudioFile* file : m_audioFiles)
        if (file->m_fullName == name)
        {
            id = file->m_id;
            return true;
        }
    return false;
}

// Two files count as the same when their full names match; the id in `file` plays no part.
bool CProjectDoc::HasAudioFile(const CAudioFile& file) const
{
    int id = 0;
    return FindAudioFileByName(file.m_fullName, id);
}

// The strokes that use the file go first, so that no stroke is left pointing at a missing file.
// `removedStrokes` is overwritten only when at least one stroke was removed; otherwise it keeps
// what the caller had in it.
bool CProjectDoc::RemoveAudioFile(int fileID, std::vector<int>& removedStrokes)
{
    auto it = std::find_if(m_audioFiles.begin(), m_audioFiles.end(),
                           [fileID](const CAudioFile* f) { return f->m_id == fileID; });
    if (it == m_audioFiles.end())
        return false;
    std::vector<int> removed;
    RemoveStrokesOfFile(fileID, removed);
    if (!removed.empty())
        removedStrokes = removed;
    // Looked up again so that the erase does not depend on an iterator taken before the strokes
    // were removed.
    it = std::find_if(m_audioFiles.begin(), m_audioFiles.end(),
                      [fileID](const CAudioFile* f) { return f->m_id == fileID; });
    m_audioFiles.erase(it);
    MarkModified();
    for (CInstrument* instrument : m_instruments)
        for (CMapInfo* map : instrument->m_maps)
            map->RemoveAudioFile(fileID);
    return true;
}

// Builds a stroke from the given positions, settles its key, and passes it to AddStrokeToZone. A
// value of -1 for start, stop, loopStart or loopLength asks for a default. The key and the file
// are checked before anything changes, and a taken key is refused before a zone is created.
int CProjectDoc::AddStroke(int fileID, float peak, int key, int strokeType, double begin, double end, double start,
                           double stop, double loopStart, double loopLength, bool exactKey, int direction,
                           bool mustBeFree)
{
    if (!IsKeyInRange(key))
        return AddStrokeKeyOutOfRange;
    CAudioFile* file = FindAudioFile(fileID);
    if (!file)
        return AddStrokeNoAudioFile;

    // Only a template: the zone gets a copy.
    auto stroke = std::make_unique<CCommonStroke>();
    stroke->SetFileID(fileID);
    stroke->SetFileSampleRate(file->GetSampleRate());
    stroke->SetStrokeType(strokeType);
    stroke->SetBegin(begin);
    stroke->SetEnd(end);
    stroke->SetStart(start == -1 ? stroke->m_begin : start);
    stroke->SetStartSecondary(stroke->m_start);
    stroke->SetStop(stop == -1 ? stroke->m_end : stop);

    stroke->SetLoopEnabled(true);
    double length = loopLength;
    // Both loop values must be given; if either is -1, the other is ignored and the default loop
    // is used.
    if (loopStart != -1 && loopLength != -1)
    {
        stroke->SetLoopStart(loopStart);
        stroke->SetLoopLengthLong(loopLength);
    }
    else
    {
        // The last quarter of start..stop, at least one frame, ending at the stop.
        length = std::max(1.0, std::trunc((stroke->m_stop - stroke->m_start) * 0.25));
        // With start 0 and stop 1000 the length is 250 and the loop starts at 750. A region of 3
        // frames would give 0.75, cut to 0, so the minimum of 1 keeps the loop from being empty.
        stroke->SetLoopStart(stroke->m_stop - length);
        stroke->SetLoopLengthLong(length);
    }
    stroke->SetLoopDecay(20);
    stroke->SetLoopXFadeLengthLong(0.15 * length);
    stroke->SetLoopCycle(0);
    // The skip-attack start lies 0.15 s after the start, never past the loop start.
    stroke->SetStartSecondary(std::min(stroke->m_start + 0.15 * stroke->m_fileSampleRate, stroke->m_loopStart));
    stroke->SetRegionPeak(peak);

    // With exactKey the stroke joins whatever zone is at the key, next to the strokes already
    // there. Otherwise the search may settle on another key, which mustBeFree turns into a
    // refusal.
    if (!exactKey)
    {
        const int freeKey = FindFreeZoneNo(key, direction);
        if (freeKey == -1 || (freeKey != key && mustBeFree))
            return AddStrokeKeyTaken;
        key = freeKey;
    }
    // AddStrokeToZone does not create zones and fails without one, so the zone has to exist by
    // now.
    if (!FindZone(key))
        AddEmptyZone(*this, key);
    CMapStroke mapStroke;
    mapStroke.m_isEnabled = true;
    AddStrokeToZone(key, *stroke, CInstrumentStroke(), mapStroke, true);
    return AddStrokeOk;
}

// Works on copies of all three records, so the caller's templates stay unchanged. A missing zone
// returns false before an id is used up.
bool CProjectDoc::AddStrokeToZone(int no, const CCommonStroke& stroke, const CInstrumentStroke& instrumentStroke,
                                  const CMapStroke& mapStroke, bool newID)
{
    CCommonZone* zone = FindZone(no);
    if (!zone)
        return false;
    auto copy = std::make_shared<CCommonStroke>(stroke);
    CInstrumentStroke instrumentCopy(instrumentStroke);
    CMapStroke mapCopy(mapStroke);
    if (newID)
    {
        // One id goes into all three records, since it is the only link between a common stroke
        // and its instrument and map strokes. The counter moves on only after the last of them has
        // it.
        copy->SetGlobalID(m_maxGlobalStrokeID);
        instrumentCopy.SetGlobalID(m_maxGlobalStrokeID);
        mapCopy.SetGlobalID(m_maxGlobalStrokeID);
        SetMaxGlobalStrokeID(m_maxGlobalStrokeID + 1, true);
    }
    // A strength of -1 means not set yet and is worked out from the peak; any other value is kept.
    if (copy->m_strength == -1)
        copy->SetStrength(StrengthOfPeak(copy->m_regionPeak));
    // The document's strength range only widens here, and it must use the strength settled just
    // above, not the -1 marker.
    m_maxStrength = std::max(m_maxStrength, copy->m_strength);
    m_minStrength = std::min(m_minStrength, copy->m_strength);
    zone->AddStroke(copy);

    IAudioAccess& audio = GetAudioAccess();
    audio.PreloadStroke(*copy);
    copy->SetPitch(audio.EstimatePitch(*copy));
    copy->SetShortLoopUsesPitch(true);

    bool accepted = true;
    for (CInstrument* instrument : m_instruments)
        accepted = instrument->AddStroke(no, instrumentCopy, mapCopy) && accepted;
    return accepted;
}

// Takes the stroke out of the first common zone that holds it and gives it to the caller, so it
// outlives the zone if that is erased. Instruments are left alone; RemoveStroke and MoveStroke
// update them. Null means that no zone has the id.
std::shared_ptr<CCommonStroke> CProjectDoc::TakeStrokeFromZones(int globalID, bool removeEmptyZone)
{
    auto it = std::find_if(m_zones.begin(), m_zones.end(),
                           [globalID](const CCommonZone* z) { return z->FindStroke(globalID) != nullptr; });
    if (it == m_zones.end())
        return nullptr;
    CCommonZone* zone = *it;
    std::shared_ptr<CCommonStroke> stroke = zone->TakeStroke(globalID);
    MarkModified();
    // The emptied zone itself goes, not whichever zone carries its possibly stale id.
    if (removeEmptyZone && zone->m_strokes.empty())
        m_zones.erase(it);
    return stroke;
}

bool CProjectDoc::RemoveStrokeFromZones(int globalID, bool removeEmptyZone)
{
    return TakeStrokeFromZones(globalID, removeEmptyZone) != nullptr;
}

// The common zones decide: an id they do not hold returns false before any instrument is touched.
bool CProjectDoc::RemoveStroke(int globalID, bool removeEmptyZones)
{
    if (!RemoveStrokeFromZones(globalID, removeEmptyZones))
        return false;
    for (CInstrument* instrument : m_instruments)
        if (!instrument->RemoveStroke(globalID, removeEmptyZones))
            return false;
    return true;
}

void CProjectDoc::RemoveStrokesOfFile(int fileID, std::vector<int>& removedStrokes)
{
    // The ids are gathered first because RemoveStroke changes the very lists walked here, and may
    // erase a whole zone once it is empty.
    std::vector<int> ids;
    for (const CCommonZone* zone : m_zones)
        for (const CCommonStroke* stroke : zone->m_strokes)
            if (stroke->m_fileID == fileID)
                ids.push_back(stroke->m_globalID);
    removedStrokes.clear();
    for (int id : ids)
        if (RemoveStroke(id, true))
            removedStrokes.push_back(id);
}

// The stroke object itself moves, keeping its id and settings. The source zone is erased if this
// empties it, so `from` must not be used after the take.
bool CProjectDoc::MoveStroke(int globalID, int fromNo, int toNo)
{
    // A stroke never leaves the keyboard, and a move onto its own zone is no move.
    if (fromNo == toNo || !IsKeyInRange(toNo))
        return false;
    CCommonZone* from = FindZone(fromNo);
    if (!from)
        return false;
    if (!from->FindStroke(globalID))
        return false;
    std::shared_ptr<CCommonStroke> stroke = TakeStrokeFromZones(globalID, true);
    if (!stroke)
        return false;
    // AddEmptyZone also gives the instruments a zone at the target key, so it has to run before
    // they are asked to move their strokes there.
    if (!FindZone(toNo))
        AddEmptyZone(*this, toNo);
    FindZone(toNo)->AddStroke(std::move(stroke));
    for (CInstrument* instrument : m_instruments)
        if (!instrument->MoveStroke(globalID, fromNo, toNo))
            return false;
    return true;
}

void CProjectDoc::AddZone(const CCommonZone& zone, const CInstrumentZone& instrumentZone, const CMapZone& mapZone,
                          bool ranges)
{
    CCommonZone* copy = m_zones.Emplace(zone);
    CAppConstants::Create();
    copy->m_mapTopNote = copy->m_no + CAppConstants::Get()->GetZoneTopNoteOffset();
    MarkModified();
    for (CInstrument* instrument : m_instruments)
        instrument->AddZone(instrumentZone, mapZone, ranges);
}

// An unknown key returns false before the instruments are touched.
bool CProjectDoc::RemoveZone(int no)
{
    auto it = std::find_if(m_zones.begin(), m_zones.end(), [no](const CCommonZone* z) { return z->m_no == no; });
    if (it == m_zones.end())
        return false;
    for (CInstrument* instrument : m_instruments)
        instrument->RemoveZone(no);
    m_zones.erase(it);
    MarkModified();
    return true;
}

// Works on the common zones alone, whereas RemoveZone also drops the instruments' zones. Ids are
// positions as of the last UpdateStructure, so after zones have been added or removed they may no
// longer match the list.
bool CProjectDoc::RemoveZoneByID(int zoneID)
{
    auto it =
        std::find_if(m_zones.begin(), m_zones.end(), [zoneID](const CCommonZone* z) { return z->m_zoneID == zoneID; });
    if (it == m_zones.end())
        return false;
    m_zones.erase(it);
    MarkModified();
    return true;
}

// Mirrors every common zone and stroke into a new instrument with one map. The name is checked
// only at the end, in AddInstrumentCopy, so an empty or taken name returns -1 and the instrument
// built here is discarded.
int CProjectDoc::AddInstrument(const wxString& name)
{
    CInstrument instrument(0);
    instrument.SetName(name);
    for (const CCommonZone* zone : m_zones)
    {
        CInstrumentZone* instrumentZone = instrument.m_zones.Emplace();
        instrumentZone->m_no = zone->m_no;
        instrumentZone->m_zoneID = zone->m_zoneID;
        for (const CCommonStroke* stroke : zone->m_strokes)
        {
            auto instrumentStroke = std::make_unique<CInstrumentStroke>();
            instrumentStroke->SetGlobalID(stroke->m_globalID);
            instrumentStroke->m_layer = stroke->m_layer;
            instrumentZone->AddStroke(std::move(instrumentStroke));
        }
    }
    auto map = std::make_unique<CMapInfo>();
    FillMap(*map);
    instrument.AddMap(std::move(map));
    return AddInstrumentCopy(instrument);
}

// Enters all files, zones and strokes of the document into the map, each enabled. The result is
// always true.
bool CProjectDoc::FillMap(CMapInfo& map) const
{
    map.SetID(-1);
    for (const CAudioFile* file : m_audioFiles)
    {
        CMapAudioFile mapFile;
        mapFile.m_id = file->m_id;
        mapFile.m_isEnabled = true;
        map.AddAudioFile(mapFile);
    }
    for (const CCommonZone* zone : m_zones)
    {
        CMapZone mapZone;
        mapZone.m_zoneID = zone->m_zoneID;
        mapZone.m_no = zone->m_no;
        mapZone.SetEnabled(true);
        for (const CCommonStroke* stroke : zone->m_strokes)
        {
            CMapStroke* mapStroke = mapZone.m_strokes.Emplace();
            mapStroke->m_globalID = stroke->m_globalID;
            mapStroke->m_layer = stroke->m_layer;
            mapStroke->SetEnabled(true);
        }
        map.AddZone(mapZone, true);
    }
    return true;
}

// Names are compared without outer spaces, so " Piano " clashes with "Piano". Once the name is
// accepted, the caller's own instrument also receives the trimmed name and the new id.
int CProjectDoc::AddInstrumentCopy(CInstrument& instrument)
{
    const wxString name = wxString(instrument.m_name).Strip(wxString::both);
    if (name.empty() || HasInstrumentNamed(name))
        return -1;
    if (name != instrument.m_name)
        instrument.SetName(name);
    // The count before the insertion is the index the new instrument gets: with two present, the
    // id is 2, and the count of 3 less 1 returns the same 2.
    instrument.SetID(GetInstrumentCount());
    m_instruments.Emplace(instrument);
    MarkModified();
    return GetInstrumentCount() - 1;
}

// Switches the file in one map, then each of its strokes there, and the zones where that matters.
// Does nothing when the map or the file is not found.
void CProjectDoc::SetMapFileEnabled(int i, int j, int fileID, bool enable)
{
    CMapInfo* map = GetMap(i, j);
    CMapAudioFile* mapFile = map ? map->FindAudioFile(fileID) : nullptr;
    if (!mapFile)
        return;
    mapFile->SetEnabled(enable);

    // A map stroke carries only the global id, so its file has to come from the common stroke. The
    // table saves a search through all zones for each map stroke.
    std::unordered_map<int, int> fileOfStroke;
    for (const CCommonZone* zone : m_zones)
        for (const CCommonStroke* stroke : zone->m_strokes)
            fileOfStroke.emplace(stroke->m_globalID, stroke->m_fileID);
    auto isFromFile = [&](const CMapStroke* stroke)
    {
        auto it = fileOfStroke.find(stroke->m_globalID);
        return it != fileOfStroke.end() && it->second == fileID;
    };

    for (CMapZone* zone : map->m_zones)
        for (CMapStroke* stroke : zone->m_strokes)
        {
            if (!isFromFile(stroke))
                continue;
            // Example for switching file 1 off: a zone that also has an enabled stroke of file 2
            // stays on; if that stroke is disabled, the zone goes off. Switching on needs no such
            // test, as one enabled stroke is enough.
            if (zone->m_isEnabled != enable)
            {
                // A zone goes off only when nothing else keeps it playing.
                const bool onlyThisFile =
                    std::all_of(zone->m_strokes.begin(), zone->m_strokes.end(),
                                [&](const CMapStroke* other) { return !other->m_isEnabled || isFromFile(other); });
                if (enable || onlyThisFile)
                {
                    zone->SetEnabled(enable);
                    if (enable)
                        zone->SetRangeMark(true);
                    map->MarkRangeBelow(zone->m_no);
                }
            }
            stroke->SetEnabled(enable);
        }
}

namespace
{
// The map stroke addressed by the stroke's zone id and layer, as the views count them.
CMapStroke* AddressMapStroke(CMapInfo* map, int zoneID, int layer, CMapZone*& zone)
{
    zone = map ? map->GetZone(zoneID) : nullptr;
    return zone ? zone->GetStroke(layer) : nullptr;
}
} // namespace

// Keeps the zone in step with its strokes: enabling one switches on its zone and its file, and
// disabling the last one switches the zone off. The file stays enabled even when none of its
// strokes is left on.
void CProjectDoc::SetMapStrokeEnabled(int i, int j, int globalID, bool enable)
{
    int zoneID = -1;
    int layer = -1;
    if (!LocateStroke(globalID, zoneID, layer))
        return;
    CMapInfo* map = GetMap(i, j);
    CMapZone* zone = nullptr;
    CMapStroke* stroke = AddressMapStroke(map, zoneID, layer, zone);
    if (!stroke)
        return;
    // Has to come before the HasEnabledStroke test below, which would otherwise still count this
    // stroke.
    stroke->SetEnabled(enable);
    if (enable)
    {
        if (!zone->m_isEnabled)
            map->SetZoneEnabled(zone->m_no, true, this);
        const CCommonStroke* common = FindStroke(globalID);
        if (CMapAudioFile* file = common ? map->FindAudioFile(common->m_fileID) : nullptr)
            file->SetEnabled(true);
    }
    else if (!zone->HasEnabledStroke())
        map->SetZoneEnabled(zone->m_no, false, this);
}

// Reads the stroke's own flag, not those of its zone or file. A stroke that cannot be located
// counts as disabled.
bool CProjectDoc::IsMapStrokeEnabled(int i, int j, int globalID) const
{
    int zoneID = -1;
    int layer = -1;
    if (!LocateStroke(globalID, zoneID, layer))
        return false;
    CMapZone* zone = nullptr;
    const CMapStroke* stroke = AddressMapStroke(GetMap(i, j), zoneID, layer, zone);
    return stroke && stroke->m_isEnabled;
}
