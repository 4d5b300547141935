/*
 * Holds the one project document of the process and answers questions about it, while structural
 * edits such as adding strokes are only called from here. The common zones, the instruments with
 * their maps, and the audio files form three lists that nearly every method walks or indexes.
 * Lookups by id or number scan a list, lookups by position go through range-checked getters, and
 * both give null on a miss, which the callers turn into -1, false or no action. Change flags and
 * dates sit on the individual records, so the modified state is gathered by walking the whole
 * tree.
 */
#include "Model/ProjectDoc.h"

#include "Model/AppConstants.h"
#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Instrument.h"
#include "Model/InstrumentParams.h"
#include "Model/InstrumentZone.h"
#include "Model/KeyRange.h"
#include "Model/MapInfo.h"
#include "Model/ProjectFile/ProjectFileStream.h"

#include <wx/filename.h>

#include <algorithm>

namespace
{
// Null outside the span from Create to Destroy, so code that calls Get at those times must expect
// null.
CProjectDoc* g_document = nullptr;

// Raises newest and never lowers it, so the order in which records are visited does not matter.
void Widen(int64_t& newest, const CProjectRecord& record)
{
    newest = std::max(newest, record.m_modifyDate);
}
} // namespace

// A second call keeps the existing document and its contents. The pointer is assigned only after
// the constructor returns, so Get still gives null while the first instrument is being built.
void CProjectDoc::Create()
{
    if (!g_document)
        g_document = new CProjectDoc();
}

// Calling it without a document is harmless, since deleting null does nothing. Setting the pointer
// to null lets a later Create build a new document.
void CProjectDoc::Destroy()
{
    delete g_document;
    g_document = nullptr;
}

CProjectDoc* CProjectDoc::Get()
{
    return g_document;
}

CProjectDoc::CProjectDoc()
{
    Reset(false);
}

// Fixes the order of release as zones, instruments, audio files. Member destruction alone would
// run in reverse order of declaration and drop the audio files first.
CProjectDoc::~CProjectDoc()
{
    Clear();
}

void CProjectDoc::Reset(bool empty)
{
    // Minimum above maximum stands for an empty range: the first strength compared, say 90,
    // replaces both bounds.
    m_minStrength = 2147483647;
    m_maxStrength = 0;
    m_maxGlobalStrokeID = 0;
    m_maxAudioFileID = 0;
    m_modified = false;
    m_modifyDate = 0;
    m_path = "Untitled";
    m_createdByProdName = CAppConstants::GetProductName();
    m_createdByProdVer = CAppConstants::GetVersionText();
    m_lastError = 0;
    Clear();
    // The stroke cache lives outside the document, so Clear does not reach it and it has to be
    // emptied separately.
    GetAudioAccess().ClearStrokeCache();
    if (!empty)
    {
        // A new document has no instrument yet, so the name is free and the id is the first one.
        static_cast<void>(AddInstrument("Instrument"));
        // Like every structural edit, followed by the update, so that the new map has its id and
        // can be focused at once.
        UpdateStructure();
    }
}

void CProjectDoc::Clear()
{
    m_zones.clear();
    m_instruments.clear();
    m_audioFiles.clear();
}

// Compares the zone's note number, not its list position or its id. The first match wins.
CCommonZone* CProjectDoc::FindZone(int no) const
{
    for (CCommonZone* zone : m_zones)
        if (zone->m_no == no)
            return zone;
    return nullptr;
}

CCommonZone* CProjectDoc::FindZoneByID(int id) const
{
    for (CCommonZone* zone : m_zones)
        if (zone->m_zoneID == id)
            return zone;
    return nullptr;
}

CAudioFile* CProjectDoc::FindAudioFile(int id) const
{
    for (CAudioFile* file : m_audioFiles)
        if (file->m_id == id)
            return file;
    return nullptr;
}

CInstrument* CProjectDoc::FindInstrument(int id) const
{
    for (CInstrument* instrument : m_instruments)
        if (instrument->m_id == id)
            return instrument;
    return nullptr;
}

// Asks each zone in turn, as strokes are held per zone and there is no index by global id.
CCommonStroke* CProjectDoc::FindStroke(int globalID) const
{
    for (const CCommonZone* zone : m_zones)
        if (CCommonStroke* stroke = zone->FindStroke(globalID))
            return stroke;
    return nullptr;
}

CCommonZone* CProjectDoc::FindZoneOfStroke(int globalID) const
{
    for (CCommonZone* zone : m_zones)
        if (zone->FindStroke(globalID))
            return zone;
    return nullptr;
}

// On false, zoneID and layer keep whatever the caller had in them, so check the result before
// using them.
bool CProjectDoc::LocateStroke(int globalID, int& zoneID, int& layer) const
{
    // -1 is what GetStrokeGlobalID returns for no stroke, so passing that result straight on ends
    // here instead of searching.
    if (globalID == -1)
        return false;
    for (const CCommonZone* zone : m_zones)
        if (const CCommonStroke* stroke = zone->FindStroke(globalID))
        {
            zoneID = zone->m_zoneID;
            layer = stroke->m_layer;
            return true;
        }
    return false;
}

int CProjectDoc::GetStrokeGlobalID(int zoneIndex, int strokeIndex) const
{
    const CCommonZone* zone = GetZone(zoneIndex);
    const CCommonStroke* stroke = zone ? zone->GetStroke(strokeIndex) : nullptr;
    return stroke ? stroke->m_globalID : -1;
}

// A result of -1 means that one of the two indexes is out of range.
float CProjectDoc::GetLoopDecay(int zoneIndex, int strokeIndex) const
{
    const CCommonZone* zone = GetZone(zoneIndex);
    const CCommonStroke* stroke = zone ? zone->GetStroke(strokeIndex) : nullptr;
    return stroke ? stroke->m_loopDecay : -1.0f;
}

// With zones on 60 and 61, start 60 gives 62 upward and 59 downward. A start that is itself free
// is returned unchanged, and any direction other than 0 or 1 gives -1 unless there are no zones.
int CProjectDoc::FindFreeZoneNo(int start, int direction) const
{
    // With no zones every key is free, so start comes back without a check against the keyboard
    // range.
    if (m_zones.empty())
        return start;
    if (direction == 0)
    {
        for (int no = start; no <= HighestKey(); ++no)
            if (!FindZone(no))
                return no;
    }
    else if (direction == 1)
    {
        for (int no = start; no >= LowestKey(); --no)
            if (!FindZone(no))
                return no;
    }
    return -1;
}

// The comparison is exact and case-sensitive: "Piano" does not block "piano".
bool CProjectDoc::HasInstrumentNamed(const wxString& name) const
{
    return std::any_of(m_instruments.begin(), m_instruments.end(),
                       [&name](const CInstrument* instrument) { return instrument->m_name == name; });
}

// -1 covers both a missing map and a key that no zone plays.
int CProjectDoc::GetZoneAtKey(int instrument, int map, int key) const
{
    const CMapInfo* info = GetMap(instrument, map);
    return info ? info->GetZoneAtKey(key) : -1;
}

int CProjectDoc::CollectAudioFileFolders(wxArrayString& folders) const
{
    int appended = 0;
    for (const CAudioFile* file : m_audioFiles)
    {
        // The volume is kept, so equal paths on two drives count as two folders.
        const wxString folder = wxFileName(file->GetFullPath()).GetPath(wxPATH_GET_VOLUME);
        // Case-sensitive search from the front. Folders the caller passed in count as present too:
        // with "a" already listed, files in a, b and b append one folder and return 1.
        if (folders.Index(folder, true, false) != wxNOT_FOUND)
            continue;
        folders.Add(folder);
        ++appended;
    }
    return appended;
}

wxString CProjectDoc::GetLastErrorText() const
{
    return CProjectFileStream::GetErrorText(m_lastError);
}

wxString CProjectDoc::GetLastErrorAdvice() const
{
    return CProjectFileStream::GetErrorAdvice(m_lastError);
}

// Stops at the first flag found. A setter on a stroke or note stamps that record and need not
// reach the document, so the document's own flag alone would miss edits deeper down.
bool CProjectDoc::IsModified() const
{
    if (m_modified)
        return true;
    for (const CCommonZone* zone : m_zones)
    {
        if (zone->m_modified)
            return true;
        for (const CCommonStroke* stroke : zone->m_strokes)
            if (stroke->m_modified)
                return true;
    }
    for (const CInstrument* instrument : m_instruments)
    {
        // Every instrument must have these three parts attached, as they are dereferenced without
        // a null test.
        if (instrument->m_modified || instrument->m_defaultParams->m_modified || instrument->m_lumeoStyle->m_modified ||
            instrument->m_sampLibAttrs->m_modified)
            return true;
        for (const CInstrumentZone* zone : instrument->m_zones)
        {
            if (zone->m_modified)
                return true;
            for (const CInstrumentStroke* stroke : zone->m_strokes)
                if (stroke->m_modified)
                    return true;
        }
        for (const CMapInfo* map : instrument->m_maps)
        {
            if (map->m_modified)
                return true;
            for (const CNoteInfo* note : map->m_notes)
                if (note->m_modified)
                    return true;
            for (const CMapZone* zone : map->m_zones)
            {
                if (zone->m_modified)
                    return true;
                for (const CMapStroke* stroke : zone->m_strokes)
                    if (stroke->m_modified)
                        return true;
            }
        }
    }
    return false;
}

// Gives 0 when there are no zones and no instruments. The document's own date takes no part.
int64_t CProjectDoc::GetLastModifyDate() const
{
    int64_t newest = 0;
    for (const CCommonZone* zone : m_zones)
    {
        Widen(newest, *zone);
        for (const CCommonStroke* stroke : zone->m_strokes)
            Widen(newest, *stroke);
    }
    for (const CInstrument* instrument : m_instruments)
    {
        Widen(newest, *instrument);
        Widen(newest, *instrument->m_defaultParams);
        // The sample-library attributes are encoded into the instrument file too.
        Widen(newest, *instrument->m_sampLibAttrs);
        for (const CInstrumentZone* zone : instrument->m_zones)
        {
            Widen(newest, *zone);
            for (const CInstrumentStroke* stroke : zone->m_strokes)
                Widen(newest, *stroke);
        }
        for (const CMapInfo* map : instrument->m_maps)
        {
            Widen(newest, *map);
            for (const CNoteInfo* note : map->m_notes)
                Widen(newest, *note);
            for (const CMapZone* zone : map->m_zones)
            {
                Widen(newest, *zone);
                for (const CMapStroke* stroke : zone->m_strokes)
                    Widen(newest, *stroke);
            }
        }
    }
    return newest;
}

// Has to reach every flag that IsModified reads; one left set would keep the document reported as
// modified. A new kind of record belongs in both walks. Dates stay as they are, so
// GetLastModifyDate gives the same answer before and after.
void CProjectDoc::ClearModified()
{
    m_modified = false;
    for (CCommonZone* zone : m_zones)
    {
        zone->m_modified = false;
        for (CCommonStroke* stroke : zone->m_strokes)
            stroke->m_modified = false;
    }
    for (CInstrument* instrument : m_instruments)
    {
        instrument->m_modified = false;
        instrument->m_defaultParams->m_modified = false;
        instrument->m_sampLibAttrs->m_modified = false;
        // Consulted by IsModified, so cleared with the rest.
        instrument->m_lumeoStyle->m_modified = false;
        for (CInstrumentZone* zone : instrument->m_zones)
        {
            zone->m_modified = false;
            for (CInstrumentStroke* stroke : zone->m_strokes)
                stroke->m_modified = false;
        }
        for (CMapInfo* map : instrument->m_maps)
        {
            map->m_modified = false;
            for (CNoteInfo* note : map->m_notes)
                note->m_modified = false;
            for (CMapZone* zone : map->m_zones)
            {
                zone->m_modified = false;
                for (CMapStroke* stroke : zone->m_strokes)
                    stroke->m_modified = false;
            }
        }
    }
}

// The value is the next id to hand out: after setting 5, GetLastGlobalStrokeID gives 4. With stamp
// false the counter moves without marking the document as changed.
void CProjectDoc::SetMaxGlobalStrokeID(int value, bool stamp)
{
    m_maxGlobalStrokeID = value;
    if (stamp)
        MarkModified();
}

// Unlike the stroke counter, this one holds the highest id already used, and setting it always
// marks the document.
void CProjectDoc::SetMaxAudioFileID(int value)
{
    m_maxAudioFileID = value;
    MarkModified();
}

// A bad index gives null instead of reading past the list, which lets callers chain lookups and
// test once at the end.
CCommonZone* CProjectDoc::GetZone(int index) const
{
    if (index < 0 || index >= GetZoneCount())
        return nullptr;
    return m_zones[index];
}

CInstrument* CProjectDoc::GetInstrument(int index) const
{
    if (index < 0 || index >= GetInstrumentCount())
        return nullptr;
    return m_instruments[index];
}

CAudioFile* CProjectDoc::GetAudioFile(int index) const
{
    if (index < 0 || index >= GetAudioFileCount())
        return nullptr;
    return m_audioFiles[index];
}

// Both arguments are list positions, not ids, so a map reached this way may differ after
// UpdateStructure has sorted.
CMapInfo* CProjectDoc::GetMap(int instrument, int map) const
{
    const CInstrument* info = GetInstrument(instrument);
    return info ? info->GetMap(map) : nullptr;
}

// Does nothing when either index is out of range, and the caller is not told.
void CProjectDoc::SetStrokeStart(int zoneIndex, int strokeIndex, double start)
{
    const CCommonZone* zone = GetZone(zoneIndex);
    if (CCommonStroke* stroke = zone ? zone->GetStroke(strokeIndex) : nullptr)
        stroke->SetStart(start);
}

// zoneIndex and strokeIndex count within the map's own lists, not the document's common zones.
// Each step passes null on, so one bad index leaves everything unchanged.
void CProjectDoc::SetMapStrokeGain(int instrument, int map, int zoneIndex, int strokeIndex, double gain)
{
    const CMapInfo* info = GetMap(instrument, map);
    const CMapZone* zone = info ? info->GetZone(zoneIndex) : nullptr;
    if (CMapStroke* stroke = zone ? zone->GetStroke(strokeIndex) : nullptr)
        stroke->SetGain(gain);
}

void CProjectDoc::SetMapStrokeDetune(int instrument, int map, int zoneIndex, int strokeIndex, int cents)
{
    const CMapInfo* info = GetMap(instrument, map);
    const CMapZone* zone = info ? info->GetZone(zoneIndex) : nullptr;
    if (CMapStroke* stroke = zone ? zone->GetStroke(strokeIndex) : nullptr)
        stroke->SetDetune(cents);
}

void CProjectDoc::SetMapGain(int instrument, int map, double gain)
{
    if (CMapInfo* info = GetMap(instrument, map))
        info->SetGain(gain);
}
