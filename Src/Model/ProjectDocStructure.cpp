#include "Model/ProjectDoc.h"

#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Instrument.h"
#include "Model/InstrumentZone.h"
#include "Model/MapInfo.h"
#include "Model/ZoneOperations.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int StrengthScanMin = 16777215;
constexpr int StrengthScanMax = -16777215;
// A stroke's band starts at the strongest value when nothing of its type came before.
constexpr int FirstPreviousStrength = 32767;

template <typename TZone> bool HigherKeyFirst(const TZone* a, const TZone* b)
{
    return a->m_no > b->m_no;
}

// The set of 16-bit relative strengths taken in one zone, with multiplicity, answering "first free value
// at or after v" (wrapping past 65535) in a few word steps instead of stepping value by value.
class CStrengthSet
{
  public:
    CStrengthSet() : m_count(65536, 0) {}

    void Add(uint16_t value)
    {
        if (m_count[value]++ == 0)
            SetBit(value, true);
        m_touched.push_back(value);
    }
    void Remove(uint16_t value)
    {
        if (--m_count[value] == 0)
            SetBit(value, false);
    }
    bool Contains(uint16_t value) const { return m_count[value] > 0; }
    // First value at or after `value` that nobody holds; false when all 65536 are held.
    bool FirstFree(uint16_t value, uint16_t& result) const
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            const int from = pass == 0 ? value : 0;
            int word = from >> 6;
            uint64_t free = ~m_bits[word] & (~uint64_t(0) << (from & 63));
            while (true)
            {
                if (free)
                {
                    result = static_cast<uint16_t>((word << 6) + std::countr_zero(free));
                    return true;
                }
                word = NextNotFullWord(word + 1);
                if (word < 0)
                    break;
                free = ~m_bits[word];
            }
        }
        return false;
    }
    void Reset()
    {
        for (uint16_t value : m_touched)
        {
            m_count[value] = 0;
            SetBit(value, false);
        }
        m_touched.clear();
    }

  private:
    static constexpr int WordCount = 65536 / 64;

    void SetBit(uint16_t value, bool on)
    {
        const int word = value >> 6;
        if (on)
            m_bits[word] |= uint64_t(1) << (value & 63);
        else
            m_bits[word] &= ~(uint64_t(1) << (value & 63));
        const uint64_t fullBit = uint64_t(1) << (word & 63);
        if (m_bits[word] == ~uint64_t(0))
            m_full[word >> 6] |= fullBit;
        else
            m_full[word >> 6] &= ~fullBit;
    }
    // First word at or after `word` with a free value; -1 when none.
    int NextNotFullWord(int word) const
    {
        while (word < WordCount)
        {
            const uint64_t open = ~m_full[word >> 6] & (~uint64_t(0) << (word & 63));
            if (open)
                return ((word >> 6) << 6) + std::countr_zero(open);
            word = ((word >> 6) + 1) << 6;
        }
        return -1;
    }

    std::vector<int> m_count;
    std::array<uint64_t, WordCount> m_bits{};
    std::array<uint64_t, WordCount / 64> m_full{};
    std::vector<uint16_t> m_touched;
};

struct SStrokeInfo
{
    int layer;
    int strength;
    int strokeType;
};

// Layer, strength and type of every common stroke by global id. Ids below the document's counter
// (all of them in a sound document) sit in a flat table; any other id, as a damaged file may carry,
// in a hash map.
class CStrokeTable
{
  public:
    void Reset(int denseLimit)
    {
        m_dense.assign(static_cast<size_t>(std::clamp(denseLimit, 0, MaxDense)), SStrokeInfo{-1, 0, 0});
        m_sparse.clear();
    }
    void Set(int globalID, const SStrokeInfo& info)
    {
        if (globalID >= 0 && static_cast<size_t>(globalID) < m_dense.size())
            m_dense[globalID] = info;
        else
            m_sparse[globalID] = info;
    }
    const SStrokeInfo* Find(int globalID) const
    {
        if (globalID >= 0 && static_cast<size_t>(globalID) < m_dense.size())
            return m_dense[globalID].layer == -1 ? nullptr : &m_dense[globalID];
        auto it = m_sparse.find(globalID);
        return it == m_sparse.end() ? nullptr : &it->second;
    }

  private:
    static constexpr int MaxDense = 1 << 24;
    std::vector<SStrokeInfo> m_dense;
    std::unordered_map<int, SStrokeInfo> m_sparse;
};

class CStructureUpdate
{
  public:
    explicit CStructureUpdate(CProjectDoc& document) : m_document(document) {}
    void Run();

  private:
    void SortAndNumber();
    void UpdateZone(CCommonZone& zone, int position);
    void UpdateMapZone(const CCommonZone& zone, int position, CMapZone& mapZone);
    void UpdateRelativeStrengths(CMapZone& mapZone, int minStrength, int maxStrength);
    void MakeStrengthsDistinct();
    // The same rule as CKeyOrderFix, on the values being computed.
    bool FixBandOrder(const CMapZone& mapZone);
    const SStrokeInfo* Info(int globalID) const { return m_strokes.Find(globalID); }

    CProjectDoc& m_document;
    CStrokeTable m_strokes;
    CStrengthSet m_strengthSet;
    std::vector<uint16_t> m_relative; // of the zone being updated, in layer order
    std::vector<uint16_t> m_top;
};

// Instrument zones and map zones are sorted like the common zones, so the one at the same position
// normally has the same key; the search is only the fallback.
template <typename TZone> TZone* ZoneAt(const std::vector<TZone*>& zones, size_t position, int no)
{
    if (position < zones.size() && zones[position]->m_no == no)
        return zones[position];
    for (TZone* zone : zones)
        if (zone->m_no == no)
            return zone;
    return nullptr;
}

void CStructureUpdate::Run()
{
    SortAndNumber();
    m_strokes.Reset(m_document.m_maxGlobalStrokeID);
    for (size_t n = 0; n < m_document.m_zones.size(); ++n)
        UpdateZone(*m_document.m_zones[n], static_cast<int>(n));
    for (CInstrument* instrument : m_document.m_instruments)
        for (CMapInfo* map : instrument->m_maps)
        {
            CZoneRanges ranges(*map);
            CZoneColouring colouring(*map);
            CKeyOrderFix fix(*map);
            if (fix.IsChanged())
                CKeyOrderFix again(*map);
        }
}

void CStructureUpdate::SortAndNumber()
{
    std::stable_sort(m_document.m_zones.begin(), m_document.m_zones.end(), HigherKeyFirst<CCommonZone>);
    for (size_t n = 0; n < m_document.m_instruments.size(); ++n)
    {
        CInstrument& instrument = *m_document.m_instruments[n];
        if (instrument.m_id != static_cast<int>(n))
            instrument.SetID(static_cast<int>(n));
        std::stable_sort(instrument.m_zones.begin(), instrument.m_zones.end(), HigherKeyFirst<CInstrumentZone>);
        for (size_t k = 0; k < instrument.m_maps.size(); ++k)
        {
            CMapInfo& map = *instrument.m_maps[k];
            if (map.m_id != static_cast<int>(k))
                map.SetID(static_cast<int>(k));
            std::stable_sort(map.m_zones.begin(), map.m_zones.end(), HigherKeyFirst<CMapZone>);
        }
    }
}

void CStructureUpdate::UpdateZone(CCommonZone& zone, int position)
{
    zone.m_zoneID = position;
    // Strongest first; among equal strengths the longer region first.
    std::stable_sort(zone.m_strokes.begin(), zone.m_strokes.end(),
                     [](const CCommonStroke* a, const CCommonStroke* b)
                     {
                         if (a->m_strength != b->m_strength)
                             return a->m_strength > b->m_strength;
                         return a->m_end - a->m_begin > b->m_end - b->m_begin;
                     });
    for (size_t layer = 0; layer < zone.m_strokes.size(); ++layer)
    {
        CCommonStroke& stroke = *zone.m_strokes[layer];
        stroke.m_layer = static_cast<int>(layer);
        m_strokes.Set(stroke.m_globalID, {stroke.m_layer, stroke.m_strength, stroke.m_strokeType});
    }

    for (CInstrument* instrument : m_document.m_instruments)
    {
        if (CInstrumentZone* instrumentZone = ZoneAt(instrument->m_zones, position, zone.m_no))
        {
            instrumentZone->m_zoneID = position;
            for (CInstrumentStroke* stroke : instrumentZone->m_strokes)
                if (const SStrokeInfo* info = Info(stroke->m_globalID))
                    stroke->m_layer = info->layer;
            std::stable_sort(instrumentZone->m_strokes.begin(), instrumentZone->m_strokes.end(),
                             [](const CInstrumentStroke* a, const CInstrumentStroke* b)
                             { return a->m_layer < b->m_layer; });
        }
        for (CMapInfo* map : instrument->m_maps)
            if (CMapZone* mapZone = ZoneAt(map->m_zones, position, zone.m_no))
                UpdateMapZone(zone, position, *mapZone);
    }
}

void CStructureUpdate::UpdateMapZone(const CCommonZone& zone, int position, CMapZone& mapZone)
{
    mapZone.m_zoneID = position;
    for (CMapStroke* stroke : mapZone.m_strokes)
        if (const SStrokeInfo* info = Info(stroke->m_globalID))
            stroke->m_layer = info->layer;
    std::stable_sort(mapZone.m_strokes.begin(), mapZone.m_strokes.end(),
                     [](const CMapStroke* a, const CMapStroke* b) { return a->m_layer < b->m_layer; });
    // A zone plays while any of its strokes does.
    if (!mapZone.m_strokes.empty() && mapZone.m_isEnabled != mapZone.HasEnabledStroke())
        mapZone.SetEnabled(!mapZone.m_isEnabled);

    int minStrength = StrengthScanMin;
    int maxStrength = StrengthScanMax;
    for (const CCommonStroke* stroke : zone.m_strokes)
    {
        minStrength = std::min(minStrength, stroke->m_strength);
        maxStrength = std::max(maxStrength, stroke->m_strength);
    }
    UpdateRelativeStrengths(mapZone, minStrength, maxStrength);
}

void CStructureUpdate::UpdateRelativeStrengths(CMapZone& mapZone, int minStrength, int maxStrength)
{
    // Computed on copies and stored only where the final value differs, so that an update which
    // changes nothing stamps nothing (the distinct pass below would otherwise undo the first pass's
    // reset on every run).
    m_relative.clear();
    m_top.clear();
    for (const CMapStroke* stroke : mapZone.m_strokes)
    {
        m_relative.push_back(stroke->m_relStrength);
        m_top.push_back(stroke->m_relStrengthTop);
    }
    int previous[3] = {FirstPreviousStrength, FirstPreviousStrength, FirstPreviousStrength};
    for (size_t i = 0; i < mapZone.m_strokes.size(); ++i)
    {
        const CMapStroke& stroke = *mapZone.m_strokes[i];
        const SStrokeInfo* info = Info(stroke.m_globalID);
        if (!info)
            continue;
        const int64_t s = info->strength;
        uint16_t relative;
        if (s < minStrength)
            relative = 0;
        else if (s > maxStrength)
            relative = 32768;
        else if (maxStrength == minStrength)
            relative = 1;
        else
            relative = static_cast<uint16_t>((s - minStrength) * 32766 / (int64_t(maxStrength) - minStrength) + 1);
        if (!stroke.m_relStrengthEdited)
            m_relative[i] = relative;

        // Types outside 0..2 share the band of type 0.
        int& before = previous[(info->strokeType >= 0 && info->strokeType <= 2) ? info->strokeType : 0];
        const int own = m_relative[i];
        if (!stroke.m_relStrengthTopEdited)
            m_top[i] = static_cast<uint16_t>(own + (before - own) / 2);
        before = own;
    }
    MakeStrengthsDistinct();
    // The map-wide band order fix that follows the update changes nothing once the zone has it.
    if (FixBandOrder(mapZone))
        FixBandOrder(mapZone);
    for (size_t i = 0; i < mapZone.m_strokes.size(); ++i)
    {
        CMapStroke& stroke = *mapZone.m_strokes[i];
        if (stroke.m_relStrength != m_relative[i])
            stroke.SetRelStrength(m_relative[i]);
        if (stroke.m_relStrengthTop != m_top[i])
            stroke.SetRelStrengthTop(m_top[i]);
    }
}

bool CStructureUpdate::FixBandOrder(const CMapZone& mapZone)
{
    bool changed = false;
    int previous = -1;
    for (size_t i = 0; i < mapZone.m_strokes.size(); ++i)
    {
        if (!mapZone.m_strokes[i]->m_isEnabled)
            continue;
        if (previous != -1 && m_top[i] >= m_relative[previous])
        {
            m_top[i] = static_cast<uint16_t>(m_relative[previous] - 1);
            changed = true;
        }
        if (m_top[i] < m_relative[i])
        {
            m_top[i] = m_relative[i];
            changed = true;
        }
        previous = static_cast<int>(i);
    }
    return changed;
}

void CStructureUpdate::MakeStrengthsDistinct()
{
    // Each stroke in turn climbs to the first value that no other stroke of the zone holds.
    m_strengthSet.Reset();
    for (uint16_t value : m_relative)
        m_strengthSet.Add(value);
    for (uint16_t& own : m_relative)
    {
        m_strengthSet.Remove(own);
        uint16_t value = own;
        if (m_strengthSet.Contains(own) && m_strengthSet.FirstFree(own, value))
            own = value;
        m_strengthSet.Add(own);
    }
}
} // namespace

void CProjectDoc::UpdateStructure()
{
    CStructureUpdate(*this).Run();
}
