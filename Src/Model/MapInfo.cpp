/*
 * Implements one key map: its zones with their strokes, a note info for each key, and the audio
 * files it uses. Setters write one field and stamp the record, so writing a field directly leaves
 * out the stamp. The gain of a key comes from the macro gains, which UpdateKeyGains spreads over
 * the keyboard, times the gain of its note info. Changes to zones also set range marks, on the
 * zone itself or on the nearest enabled one below.
 */
#include "Model/MapInfo.h"

#include "Model/AppConstants.h"
#include "Model/CommonStroke.h"
#include "Model/KeyRange.h"
#include "Model/ProjectDoc.h"

#include <algorithm>
#include <cassert>
#include <cmath>

void CMapStroke::SetGlobalID(int id)
{
    m_globalID = id;
    MarkModified();
}

// Starts from the defaults and then assigns field by field, so a field added to the class must be
// added here too or copies will silently keep its default.
CMapStroke::CMapStroke(const CMapStroke& other) : CMapStroke()
{
    CProjectRecord::operator=(other);
    m_outputLevel = other.m_outputLevel;
    m_peakLevel = other.m_peakLevel;
    m_layer = other.m_layer;
    m_globalID = other.m_globalID;
    m_isEnabled = other.m_isEnabled;
    m_gain = other.m_gain;
    m_detune = other.m_detune;
    m_relStrengthTop = other.m_relStrengthTop;
    m_relStrength = other.m_relStrength;
    m_relStrengthTopEdited = other.m_relStrengthTopEdited;
    m_relStrengthEdited = other.m_relStrengthEdited;
}

void CMapStroke::SetEnabled(bool enabled)
{
    m_isEnabled = enabled;
    MarkModified();
}

void CMapStroke::SetGain(double gain)
{
    m_gain = gain;
    MarkModified();
}

void CMapStroke::SetDetune(int cents)
{
    m_detune = cents;
    MarkModified();
}

void CMapStroke::SetRelStrength(uint16_t strength)
{
    m_relStrength = strength;
    MarkModified();
}

void CMapStroke::SetRelStrengthTop(uint16_t strength)
{
    m_relStrengthTop = strength;
    MarkModified();
}

void CMapStroke::SetRelStrengthEdited(bool edited)
{
    m_relStrengthEdited = edited;
    MarkModified();
}

void CMapStroke::SetRelStrengthTopEdited(bool edited)
{
    m_relStrengthTopEdited = edited;
    MarkModified();
}

CMapZone::CMapZone(const CMapZone& other)
    : CProjectRecord(other), m_zoneID(other.m_zoneID), m_topNote(other.m_topNote), m_no(other.m_no),
      m_isEnabled(other.m_isEnabled), m_colour(other.m_colour), m_rangeMark(other.m_rangeMark)
{
    m_strokes.reserve(other.m_strokes.size());
    for (const CMapStroke* stroke : other.m_strokes)
        m_strokes.Emplace(*stroke);
}

void CMapZone::SetNo(int no)
{
    m_no = no;
    MarkModified();
}

void CMapZone::SetTopNote(int note)
{
    m_topNote = note;
    MarkModified();
}

void CMapZone::SetEnabled(bool enabled)
{
    m_isEnabled = enabled;
    MarkModified();
}

CMapStroke* CMapZone::FindStroke(int globalID) const
{
    for (CMapStroke* stroke : m_strokes)
        if (stroke->m_globalID == globalID)
            return stroke;
    return nullptr;
}

CMapStroke* CMapZone::GetStroke(int index) const
{
    if (index < 0 || index >= GetStrokeCount())
        return nullptr;
    return m_strokes[index];
}

CMapStroke* CMapZone::FindStrokeByLayer(int layer) const
{
    for (CMapStroke* stroke : m_strokes)
        if (stroke->m_layer == layer)
            return stroke;
    return nullptr;
}

bool CMapZone::HasEnabledStroke() const
{
    return std::any_of(m_strokes.begin(), m_strokes.end(), [](const CMapStroke* s) { return s->m_isEnabled; });
}

void CMapZone::AddStroke(std::unique_ptr<CMapStroke> stroke)
{
    m_strokes.Add(std::move(stroke))->MarkModified();
    MarkModified();
}

std::unique_ptr<CMapStroke> CMapZone::TakeStroke(int globalID)
{
    auto it = std::find_if(m_strokes.begin(), m_strokes.end(),
                           [globalID](const CMapStroke* s) { return s->m_globalID == globalID; });
    if (it == m_strokes.end())
        return nullptr;
    return m_strokes.Take(it);
}

void CNoteInfo::SetGain(double gain)
{
    m_gain = gain;
    MarkModified();
}

void CNoteInfo::SetDetune(int cents)
{
    m_detune = cents;
    MarkModified();
}

void CMapAudioFile::SetID(int id)
{
    m_id = id;
    MarkModified();
}

void CMapAudioFile::SetEnabled(bool enabled)
{
    m_isEnabled = enabled;
    MarkModified();
}

CMapInfo::CMapInfo()
{
    // A factor of 1.0 leaves the level unchanged, so a new map starts neutral without a call to
    // UpdateKeyGains.
    std::fill(std::begin(m_macroSpinCtrlVal), std::end(m_macroSpinCtrlVal), 1.0);
    std::fill(std::begin(m_keyGains), std::end(m_keyGains), 1.0);
    // The notes are made in ascending key order, and GetZoneAtKey depends on that order. In a new
    // map the position of a note is its key minus the lowest key.
    for (int key = LowestKey(); key <= HighestKey(); ++key)
    {
        m_notes.Emplace()->m_no = key;
    }
}

CMapInfo::CMapInfo(const CMapInfo& other)
    : CProjectRecord(other), m_id(other.m_id), m_name(other.m_name), m_gain(other.m_gain), m_detune(other.m_detune),
      m_normalize(other.m_normalize)
{
    std::copy(std::begin(other.m_macroSpinCtrlVal), std::end(other.m_macroSpinCtrlVal), m_macroSpinCtrlVal);
    std::copy(std::begin(other.m_keyGains), std::end(other.m_keyGains), m_keyGains);
    for (const CMapZone* zone : other.m_zones)
        m_zones.Emplace(*zone);
    for (const CNoteInfo* note : other.m_notes)
        m_notes.Emplace(*note);
    for (const CMapAudioFile* file : other.m_files)
        m_files.Emplace(*file);
}

void CMapInfo::SetID(int id)
{
    m_id = id;
    MarkModified();
}

void CMapInfo::SetName(const wxString& name)
{
    m_name = name;
    MarkModified();
}

void CMapInfo::SetGain(double gain)
{
    m_gain = gain;
    MarkModified();
}

void CMapInfo::SetDetune(int cents)
{
    m_detune = cents;
    MarkModified();
}

void CMapInfo::SetNormalize(bool normalize)
{
    m_normalize = normalize;
    MarkModified();
}

// The index must lie in range, which is checked only in builds with assertions. The key gains stay
// as they are until UpdateKeyGains runs.
void CMapInfo::SetMacroGain(int i, double gain)
{
    assert(i >= 0 && i < MacroCount);
    m_macroSpinCtrlVal[i] = gain;
    MarkModified();
}

// Interpolates between neighbouring macro gains in decibels, so the factors change by equal ratios
// and not by equal steps. Macro gains must be above 0, because the logarithm of 0 is minus
// infinity.
void CMapInfo::UpdateKeyGains()
{
    double decibels[KeyCount] = {};
    for (int i = 1; i < MacroCount; ++i)
    {
        const double a = 20.0 * std::log10(m_macroSpinCtrlVal[i - 1]);
        const double b = 20.0 * std::log10(m_macroSpinCtrlVal[i]);
        // Each pair of macros fills 12 keys, the first pair keys 24 to 35, so the macro keys must
        // lie 12 apart from 24 upwards. With factors 1.0 and 2.0 the ends are 0 and about 6.02 dB;
        // key 30 (j = 6) gets 3.01 dB, a factor of about 1.41.
        for (int j = 0; j < 12; ++j)
            decibels[12 * (i + 1) + j] = a * (1.0 - j / 12.0) + b * (j / 12.0);
    }
    // The loop stops one key short of the last macro, so that key is set on its own.
    decibels[MacroKeys[MacroCount - 1]] = 20.0 * std::log10(m_macroSpinCtrlVal[MacroCount - 1]);
    const int highest = std::min(HighestKey(), KeyCount - 1);
    // Beyond the last macro its level is held. The loop must run upwards, since each key copies
    // the one below it.
    for (int key = MacroKeys[MacroCount - 1] + 1; key <= highest; ++key)
        decibels[key] = decibels[key - 1];
    // The same below the first macro, running downwards because each key copies the one above it.
    for (int key = MacroKeys[0] - 1; key >= std::max(LowestKey(), 0); --key)
        decibels[key] = decibels[key + 1];
    // Converts the whole table back to factors; an entry that no loop reached is still 0 dB and
    // becomes 1.0.
    for (int key = 0; key < KeyCount; ++key)
        m_keyGains[key] = std::pow(10.0, decibels[key] / 20.0);
}

// A key outside the table counts as 1.0 and a missing note info changes nothing. The limit applies
// to the product and not to each factor, so 2.0 from the table and 0.5 from the note give exactly
// 1.0 before clamping.
double CMapInfo::GetNoteGain(int key) const
{
    double gain = (key >= 0 && key < KeyCount) ? m_keyGains[key] : 1.0;
    if (const CNoteInfo* note = FindNoteInfo(key))
        gain *= note->m_gain;
    return std::clamp(gain, CAppConstants::GetMinGainFactor(), CAppConstants::GetMaxGainFactor());
}

CMapZone* CMapInfo::FindZone(int no) const
{
    for (CMapZone* zone : m_zones)
        if (zone->m_no == no)
            return zone;
    return nullptr;
}

CMapZone* CMapInfo::FindZoneByID(int id) const
{
    for (CMapZone* zone : m_zones)
        if (zone->m_zoneID == id)
            return zone;
    return nullptr;
}

CNoteInfo* CMapInfo::FindNoteInfo(int no) const
{
    for (CNoteInfo* note : m_notes)
        if (note->m_no == no)
            return note;
    return nullptr;
}

CMapAudioFile* CMapInfo::FindAudioFile(int id) const
{
    for (CMapAudioFile* file : m_files)
        if (file->m_id == id)
            return file;
    return nullptr;
}

int CMapInfo::CountEnabledStrokes() const
{
    int count = 0;
    for (const CMapZone* zone : m_zones)
        for (const CMapStroke* stroke : zone->m_strokes)
            if (stroke->m_isEnabled)
                ++count;
    return count;
}

// Walks the keys upwards and returns the first enabled zone whose top note reaches the key. With
// zones at 48 (top 53) and 60 (top 65), key 50 gives 48 and key 55 gives 60. Lower bounds are not
// tested, so a key under the lowest zone also gets that zone; above all top notes the result is
// -1.
int CMapInfo::GetZoneAtKey(int key) const
{
    for (const CNoteInfo* note : m_notes)
    {
        const CMapZone* zone = FindZone(note->m_no);
        if (zone && zone->m_isEnabled && zone->m_topNote >= key)
            return zone->m_no;
    }
    return -1;
}

// Takes a position in the list, whereas FindZone takes the key and FindZoneByID the zone id.
CMapZone* CMapInfo::GetZone(int index) const
{
    if (index < 0 || index >= GetZoneCount())
        return nullptr;
    return m_zones[index];
}

CNoteInfo* CMapInfo::GetNoteInfo(int index) const
{
    if (index < 0 || index >= GetNoteCount())
        return nullptr;
    return m_notes[index];
}

CMapAudioFile* CMapInfo::GetFile(int index) const
{
    if (index < 0 || index >= GetFileCount())
        return nullptr;
    return m_files[index];
}

void CMapInfo::AddAudioFile(const CMapAudioFile& file)
{
    m_files.Emplace(file);
    MarkModified();
}

bool CMapInfo::RemoveAudioFile(int id)
{
    auto it = std::find_if(m_files.begin(), m_files.end(), [id](const CMapAudioFile* f) { return f->m_id == id; });
    if (it == m_files.end())
        return false;
    m_files.erase(it);
    MarkModified();
    return true;
}

void CMapInfo::AddZone(const CMapZone& zone, bool ranges)
{
    CMapZone* copy = m_zones.Emplace(zone);
    if (ranges && copy->m_isEnabled)
    {
        // A new enabled zone also affects the room of its lower neighbour, so both are marked.
        copy->SetRangeMark(true);
        MarkRangeBelow(copy->m_no);
    }
    MarkModified();
}

bool CMapInfo::RemoveZone(int no)
{
    auto it = std::find_if(m_zones.begin(), m_zones.end(), [no](const CMapZone* z) { return z->m_no == no; });
    if (it == m_zones.end())
        return false;
    // The search takes only zones strictly below no, so it cannot pick the zone that is about to
    // go.
    MarkRangeBelow(no);
    m_zones.erase(it);
    MarkModified();
    return true;
}

bool CMapInfo::AddStroke(int no, const CMapStroke& stroke)
{
    CMapZone* zone = FindZone(no);
    if (!zone)
        return false;
    zone->AddStroke(std::make_unique<CMapStroke>(stroke));
    MarkModified();
    return true;
}

bool CMapInfo::RemoveStroke(int globalID, bool removeEmptyZone)
{
    for (CMapZone* zone : m_zones)
    {
        if (!zone->TakeStroke(globalID))
            continue;
        if (removeEmptyZone && zone->m_strokes.empty())
            RemoveZone(zone->m_no);
        return true;
    }
    return false;
}

bool CMapInfo::MoveStroke(int globalID, int fromNo, int toNo)
{
    // The same zone on both sides would remove the zone it is about to append to.
    if (fromNo == toNo)
        return false;
    CMapZone* from = FindZone(fromNo);
    CMapZone* to = FindZone(toNo);
    if (!from || !to)
        return false;
    std::unique_ptr<CMapStroke> stroke = from->TakeStroke(globalID);
    if (!stroke)
        return false;
    from->MarkModified();
    // This deletes from, which must not be used afterwards.
    if (from->m_strokes.empty())
        RemoveZone(fromNo);
    // Read before the move, which leaves stroke empty. The target zone then takes over this state,
    // whatever it was before.
    const bool isEnabled = stroke->m_isEnabled;
    to->AddStroke(std::move(stroke));
    to->SetEnabled(isEnabled);
    return true;
}

// Sets all strokes of the zone to the same state, so individual stroke settings are overwritten.
// An unknown key changes nothing.
void CMapInfo::SetZoneEnabled(int no, bool enable, const CProjectDoc* document)
{
    CMapZone* zone = FindZone(no);
    if (!zone)
        return;
    zone->SetEnabled(enable);
    if (enable)
        zone->SetRangeMark(true);
    // The lower neighbour is marked both on enabling and on disabling, since either one changes
    // which enabled zone comes next above it.
    MarkRangeBelow(no);
    if (!document)
        document = CProjectDoc::Get();
    for (CMapStroke* stroke : zone->m_strokes)
    {
        stroke->SetEnabled(enable);
        if (!enable || !document)
            continue;
        // The map stroke has no file id here, so the way to the audio file leads through the
        // common stroke. Enabling a zone also enables its files, while disabling it leaves them
        // alone; without a document the files are skipped.
        const CCommonStroke* common = document->FindStroke(stroke->m_globalID);
        CMapAudioFile* file = common ? FindAudioFile(common->m_fileID) : nullptr;
        if (file && !file->m_isEnabled)
            file->SetEnabled(true);
    }
}

// Finds the closest enabled zone under the key, whatever the order of the list. With enabled zones
// at 48 and 55 and a disabled one at 57, key 60 marks 55 and key 55 marks 48.
void CMapInfo::MarkRangeBelow(int no)
{
    CMapZone* below = nullptr;
    for (CMapZone* zone : m_zones)
        if (zone->m_isEnabled && zone->m_no < no && (!below || zone->m_no > below->m_no))
            below = zone;
    if (below)
        below->SetRangeMark(true);
}

// The note infos go too, so GetZoneAtKey returns -1 until notes are added again. Name, gains and
// detune are kept.
void CMapInfo::Clear()
{
    m_notes.clear();
    m_zones.clear();
    m_files.clear();
}
