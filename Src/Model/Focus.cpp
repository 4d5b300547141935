/*
 * Keeps the shared selection as plain ids and looks the records up again on each getter call, so
 * no record pointer is held across changes of the document. The zone and stroke ids are stored
 * through SetZoneStroke, and the handler is told only after the new ids are in place. The gain and
 * detune setters change the record that the focus leads to and then send DataChanged. Only a
 * stroke proxy is cached, tied to the global id of its stroke. Create must run before Get gives an
 * object, and Destroy may still need the audio access to release the proxy.
 */
#include "Model/Focus.h"

#include "Model/AudioAccess.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Instrument.h"
#include "Model/MapInfo.h"
#include "Model/ZoneOperations.h"

#include <unordered_set>

namespace
{
// The one instance, null before Create and after Destroy, so Get can return null.
CFocus* g_focus = nullptr;

// Distance of a side that has no zone.
constexpr int NoZoneDistance = 255;
} // namespace

// A second call without Destroy in between changes nothing: the first document and handler stay in
// use and the new arguments are ignored.
void CFocus::Create(CProjectDoc* document, CProjectDoc::CSynchronizationHandler* handler)
{
    if (!g_focus)
        g_focus = new CFocus(document, handler);
}

void CFocus::Destroy()
{
    delete g_focus;
    g_focus = nullptr;
}

CFocus* CFocus::Get()
{
    return g_focus;
}

CFocus::CFocus(CProjectDoc* document, CProjectDoc::CSynchronizationHandler* handler)
    : m_document(document), m_handler(handler)
{
}

CFocus::~CFocus()
{
    DropProxy();
}

// A null handler is allowed and simply gets no call. Callers must finish their changes first,
// because the handler can read the focus back during this call.
void CFocus::Tell(int reason)
{
    if (m_handler)
        m_handler->Synchronize(reason);
}

void CFocus::NotifyFocusChanged()
{
    Tell(CProjectDoc::CSynchronizationHandler::FocusChanged);
}

void CFocus::NotifyDataChanged()
{
    Tell(CProjectDoc::CSynchronizationHandler::DataChanged);
}

void CFocus::NotifyStructureChanged()
{
    Tell(CProjectDoc::CSynchronizationHandler::StructureChanged);
}

// The proxy goes back to the audio access that made it. Pointer and id are reset together, so that
// an id of -1 goes with an empty cache.
void CFocus::DropProxy()
{
    if (m_proxy)
        GetAudioAccess().DeleteStrokeProxy(m_proxy);
    m_proxy = nullptr;
    m_proxyStrokeID = -1;
}

void CFocus::SetZoneStroke(int zoneID, int layer)
{
    // The comparison needs the old ids, so it comes before they are overwritten. Selecting the
    // same stroke again keeps the cached proxy.
    if (zoneID != m_zone || layer != m_stroke)
        DropProxy();
    m_zone = zoneID;
    m_stroke = layer;
}

// Goes back to instrument 0 and map 0 with no zone or stroke. The key index is left as it was.
void CFocus::Reset()
{
    m_instrument = 0;
    m_map = 0;
    SetZoneStroke(-1, -1);
    NotifyFocusChanged();
}

bool CFocus::SelectInstrument(int id, bool notify)
{
    const CInstrument* instrument = m_document->FindInstrument(id);
    if (!instrument)
        return false;
    m_instrument = id;
    // The first map of the new instrument becomes the focused one, or -1 if it has no maps. Zone,
    // stroke and key are not touched here.
    const CMapInfo* first = instrument->GetMap(0);
    m_map = first ? first->m_id : -1;
    if (notify)
        NotifyStructureChanged();
    return true;
}

// Looks in the focused map first and takes the first enabled stroke of the zone in list order. The
// result is true only if such a stroke was found.
bool CFocus::SelectZone(int zoneID, bool notify)
{
    const CMapInfo* map = GetMap();
    const CMapZone* zone = map ? map->FindZoneByID(zoneID) : nullptr;
    if (zone)
        for (const CMapStroke* stroke : zone->m_strokes)
            if (stroke->m_isEnabled)
            {
                SetZoneStroke(zoneID, stroke->m_layer);
                if (notify)
                    NotifyFocusChanged();
                return true;
            }
    // Without an enabled stroke, layer 0 of the zone is tried, which needs no map. This path
    // notifies even if the caller passed false.
    SelectZoneStroke(zoneID, 0, true);
    return false;
}

bool CFocus::SelectZoneStroke(int zoneID, int layer, bool notify)
{
    // The check uses the document's common zone and not the map, so a stroke that is disabled in
    // the map can still be selected.
    const CCommonZone* zone = m_document->FindZoneByID(zoneID);
    bool found = false;
    if (zone)
        for (const CCommonStroke* stroke : zone->m_strokes)
            if (stroke->m_layer == layer)
                found = true;
    if (!found)
    {
        // The views still re-read the focus, so that a refused selection shows the old one again.
        NotifyFocusChanged();
        return false;
    }
    SetZoneStroke(zoneID, layer);
    if (notify)
        NotifyFocusChanged();
    return true;
}

bool CFocus::SelectLayer(int layer, bool notify)
{
    const CCommonZone* zone = GetCommonZone();
    if (!zone)
        return false;
    for (const CCommonStroke* stroke : zone->m_strokes)
        if (stroke->m_layer == layer)
        {
            SetZoneStroke(m_zone, layer);
            if (notify)
                NotifyFocusChanged();
            return true;
        }
    return false;
}

// Searches the zones of the whole document by global id, whichever zone is focused, and sends
// StructureChanged where the other zone and stroke selections send FocusChanged.
bool CFocus::SelectStroke(int globalID)
{
    for (const CCommonZone* zone : m_document->m_zones)
        if (const CCommonStroke* stroke = zone->FindStroke(globalID))
        {
            SetZoneStroke(zone->m_zoneID, stroke->m_layer);
            NotifyStructureChanged();
            return true;
        }
    return false;
}

bool CFocus::SelectFile(int fileID, bool notify)
{
    // The file id is known to the common strokes and the enabled state to the map strokes, so the
    // global ids of the file's strokes are collected first to join the two.
    std::unordered_set<int> fromFile;
    for (const CCommonZone* zone : m_document->m_zones)
        for (const CCommonStroke* stroke : zone->m_strokes)
            if (stroke->m_fileID == fileID)
                fromFile.insert(stroke->m_globalID);
    int zoneID = -1;
    int layer = -1;
    if (const CMapInfo* map = GetMap())
        for (const CMapZone* zone : map->m_zones)
            for (const CMapStroke* stroke : zone->m_strokes)
            {
                if (!fromFile.count(stroke->m_globalID))
                    continue;
                if (stroke->m_isEnabled)
                {
                    // The last zone with an enabled match wins, with its first enabled match.
                    zoneID = zone->m_zoneID;
                    layer = stroke->m_layer;
                    // This leaves only the stroke loop, so a later zone can still replace the
                    // choice. With enabled matches in zones 3 and 7, the result is zone 7.
                    break;
                }
                // A disabled match is kept only while nothing else was found. If layer 0 is
                // disabled and layer 1 of the same zone is enabled, layer 1 replaces it.
                if (zoneID == -1)
                {
                    zoneID = zone->m_zoneID;
                    layer = stroke->m_layer;
                }
            }
    // With no match both values are still -1, which clears the zone and stroke focus.
    SetZoneStroke(zoneID, layer);
    if (notify)
        NotifyFocusChanged();
    return true;
}

// Disabled zones are passed over, and an enabled zone exactly on the key wins at once. Otherwise
// the closest enabled zone on either side is taken, and the upper one on a tie: for key 60 with
// zones at 58 and 62 both distances are 2, so 62 is selected. With no enabled zone at all, zone id
// 0 is asked for.
void CFocus::SelectNearestZone(int key, bool notify)
{
    const CMapZone* above = nullptr;
    const CMapZone* below = nullptr;
    if (const CMapInfo* map = GetMap())
        for (const CMapZone* zone : map->m_zones)
        {
            if (!zone->m_isEnabled)
                continue;
            if (zone->m_no == key)
            {
                SelectZone(zone->m_zoneID, notify);
                return;
            }
            if (zone->m_no > key && (!above || zone->m_no - key < above->m_no - key))
                above = zone;
            if (zone->m_no < key && (!below || key - zone->m_no < key - below->m_no))
                below = zone;
        }
    // A missing side counts as 255 keys away, so real distances must stay below that for the
    // existing side to win.
    const int distanceAbove = above ? above->m_no - key : NoZoneDistance;
    const int distanceBelow = below ? key - below->m_no : NoZoneDistance;
    if (below && distanceBelow < distanceAbove)
        SelectZone(below->m_zoneID, notify);
    else if (above)
        SelectZone(above->m_zoneID, notify);
    else
        SelectZone(0, notify);
}

bool CFocus::SetKey(int key, bool notify)
{
    const CMapInfo* map = GetMap();
    if (!map)
        return false;
    // The focus stores the position of the note info and not the key number, since GetNoteInfo
    // looks it up by index. An unknown key leaves the old index in place.
    for (int i = 0; i < map->GetNoteCount(); ++i)
        if (map->m_notes[i]->m_no == key)
        {
            m_key = i;
            if (notify)
                NotifyDataChanged();
            return true;
        }
    return false;
}

void CFocus::ClearStroke(bool notify)
{
    SetZoneStroke(-1, -1);
    if (notify)
        NotifyFocusChanged();
}

bool CFocus::IsStrokeFocused(int zoneID, int layer) const
{
    return zoneID == m_zone && layer == m_stroke;
}

CInstrument* CFocus::GetInstrument() const
{
    return m_instrument == -1 ? nullptr : m_document->FindInstrument(m_instrument);
}

CMapInfo* CFocus::GetMap() const
{
    const CInstrument* instrument = GetInstrument();
    return instrument && m_map != -1 ? instrument->GetMap(m_map) : nullptr;
}

CMapZone* CFocus::GetMapZone() const
{
    const CMapInfo* map = GetMap();
    return map && m_zone != -1 ? map->GetZone(m_zone) : nullptr;
}

CMapStroke* CFocus::GetMapStroke() const
{
    const CMapZone* zone = GetMapZone();
    return zone && m_stroke != -1 ? zone->FindStrokeByLayer(m_stroke) : nullptr;
}

CNoteInfo* CFocus::GetNoteInfo() const
{
    const CMapInfo* map = GetMap();
    return map && m_key != -1 ? map->GetNoteInfo(m_key) : nullptr;
}

CCommonZone* CFocus::GetCommonZone() const
{
    return m_zone == -1 ? nullptr : m_document->FindZoneByID(m_zone);
}

// The layer is matched by value and not used as an index, so the result does not depend on the
// order of the strokes.
CCommonStroke* CFocus::GetStroke() const
{
    const CCommonZone* zone = GetCommonZone();
    if (!zone || m_stroke == -1)
        return nullptr;
    for (CCommonStroke* stroke : zone->m_strokes)
        if (stroke->m_layer == m_stroke)
            return stroke;
    return nullptr;
}

CMapZone* CFocus::FindMapZone(int no) const
{
    const CMapInfo* map = GetMap();
    return map ? map->FindZone(no) : nullptr;
}

CMapStroke* CFocus::FindMapStroke(int globalID) const
{
    if (const CMapInfo* map = GetMap())
        for (const CMapZone* zone : map->m_zones)
            if (CMapStroke* stroke = zone->FindStroke(globalID))
                return stroke;
    return nullptr;
}

double CFocus::GetMapGain() const
{
    const CMapInfo* map = GetMap();
    return map ? map->m_gain : 0.0;
}

int CFocus::GetMapDetune() const
{
    const CMapInfo* map = GetMap();
    return map ? map->m_detune : 0;
}

int CFocus::GetZoneAtKey(int key) const
{
    return GetMap() ? m_document->GetZoneAtKey(m_instrument, m_map, key) : 0;
}

bool CFocus::IsStrokeEnabled(int globalID) const
{
    const CMapStroke* stroke = FindMapStroke(globalID);
    return stroke && stroke->m_isEnabled;
}

// The cached proxy serves as a master for repeated calls: the first call for a stroke obtains it
// and each call returns a fresh copy. The cache check comes before the null check, so losing the
// stroke also releases the old proxy.
CStrokeProxy* CFocus::GetStrokeProxy()
{
    IAudioAccess& audio = GetAudioAccess();
    CCommonStroke* stroke = GetStroke();
    // A structure update renumbers zones, so the same zone id and layer may name another stroke:
    // the cached proxy belongs to the stroke itself.
    if (!stroke || stroke->m_globalID != m_proxyStrokeID)
        DropProxy();
    if (!stroke)
        return nullptr;
    if (!m_proxy)
    {
        m_proxy = audio.GetStrokeProxy(*stroke);
        // A failed request stores no id, so the next call tries again.
        if (!m_proxy)
            return nullptr;
        m_proxyStrokeID = stroke->m_globalID;
    }
    return audio.CopyStrokeProxy(*m_proxy);
}

bool CFocus::HasStrokeFocus() const
{
    return m_instrument != -1 && m_map != -1 && m_zone != -1 && m_stroke != -1;
}

// The notification goes out even without a map, so the views re-read the value. SetStrokeGain and
// SetStrokeDetune instead return silently without a full focus.
void CFocus::SetMapGain(double gain)
{
    if (m_instrument != -1 && m_map != -1)
        m_document->SetMapGain(m_instrument, m_map, gain);
    NotifyDataChanged();
}

void CFocus::SetMapDetune(int cents)
{
    if (CMapInfo* map = GetMap())
        map->SetDetune(cents);
    NotifyDataChanged();
}

void CFocus::SetNoteGain(double gain)
{
    if (CNoteInfo* note = GetNoteInfo())
        note->SetGain(gain);
    NotifyDataChanged();
}

void CFocus::SetNoteDetune(int cents)
{
    if (CNoteInfo* note = GetNoteInfo())
        note->SetDetune(cents);
    NotifyDataChanged();
}

void CFocus::SetStrokeGain(double gain)
{
    if (!HasStrokeFocus())
        return;
    m_document->SetMapStrokeGain(m_instrument, m_map, m_zone, m_stroke, gain);
    NotifyDataChanged();
}

void CFocus::SetStrokeDetune(int cents)
{
    if (!HasStrokeFocus())
        return;
    m_document->SetMapStrokeDetune(m_instrument, m_map, m_zone, m_stroke, cents);
    NotifyDataChanged();
}

bool CFocus::SetZoneTopNote(int note)
{
    CMapZone* zone = HasStrokeFocus() ? GetMapZone() : nullptr;
    if (!zone)
        return false;
    // A note beyond what the zone may reach (its own key, the zone span, the next zone, the top of
    // the keyboard) is clamped by the colouring, so that a dragged edge stops at its neighbour.
    zone->SetTopNote(note);
    const CZoneColouring colouring(*GetMap());
    // Told only after the colouring has run, so the handler reads the clamped top note and not the
    // requested one.
    NotifyDataChanged();
    return !colouring.IsChanged();
}

bool CFocus::SetStrokeTopStrength(int strength, bool edited)
{
    CMapStroke* stroke = HasStrokeFocus() ? GetMapStroke() : nullptr;
    if (!stroke)
        return false;
    // The cast keeps the low 16 bits, so callers must pass 0 to 65535; -1 would be stored as
    // 65535.
    stroke->SetRelStrengthTop(static_cast<uint16_t>(strength));
    stroke->SetRelStrengthTopEdited(edited);
    // Works on the whole zone, because the strength bands of its strokes depend on each other. It
    // must follow both setters to see the new values.
    const CKeyOrderFix fix(*GetMapZone());
    NotifyDataChanged();
    return !fix.IsChanged();
}

// Takes any stroke of the focused map by global id, not just the focused one, and leaves the
// notification to the caller.
void CFocus::SetStrokeEnabled(int globalID, bool enabled)
{
    if (m_instrument != -1 && m_map != -1)
        m_document->SetMapStrokeEnabled(m_instrument, m_map, globalID, enabled);
}
