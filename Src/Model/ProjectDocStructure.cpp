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

// Strokes are reached through pointers in an order (strength, layer) that has nothing to do with
// where they lie in memory; on large projects every visit would wait for main memory. Asking for the
// stroke a few places ahead keeps the walk bound by memory bandwidth, so its cost stays linear.
// The fields a pass reads are spread over the record, so every cache line of it is asked for.
constexpr size_t PrefetchDistance = 16;
constexpr size_t CacheLine = 64;
template <typename T> void PrefetchAhead(const std::vector<T*>& items, size_t index)
{
    if (index + PrefetchDistance >= items.size())
        return;
    const char* record = reinterpret_cast<const char*>(items[index + PrefetchDistance]);
    for (size_t offset = 0; offset < sizeof(T); offset += CacheLine)
        __builtin_prefetch(record + offset);
}

template <typename T, typename TLess> bool IsSortedPrefetching(const std::vector<T*>& items, TLess less)
{
    for (size_t i = 1; i < items.size(); ++i)
    {
        PrefetchAhead(items, i);
        if (less(items[i], items[i - 1]))
            return false;
    }
    return true;
}

// The order of the last update almost always still holds, so a check in one pass saves the sort;
// the sort is stable, so skipping it on sorted input gives the same order.
template <typename TVector, typename TLess> void StableSortUnlessSorted(TVector& items, TLess less)
{
    if (!IsSortedPrefetching(items, less))
        std::stable_sort(items.begin(), items.end(), less);
}

bool StrongerFirst(const CCommonStroke* a, const CCommonStroke* b)
{
    // Strongest first; among equal strengths the longer region first.
    if (a->m_strength != b->m_strength)
        return a->m_strength > b->m_strength;
    return a->m_end - a->m_begin > b->m_end - b->m_begin;
}

template <typename TStroke> bool LowerLayerFirst(const TStroke* a, const TStroke* b)
{
    return a->m_layer < b->m_layer;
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

// What the relative-strength passes read of one map stroke.
struct SGatheredStroke
{
    const SStrokeInfo* info;
    bool isRelStrengthEdited;
    bool isRelStrengthTopEdited;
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
    void GatherMapStrokes(const CMapZone& mapZone);
    void UpdateRelativeStrengths(CMapZone& mapZone, int minStrength, int maxStrength);
    void MakeStrengthsDistinct();
    // The same rule as CKeyOrderFix, on the values being computed.
    bool FixBandOrder();
    const SStrokeInfo* Info(int globalID) const { return m_strokes.Find(globalID); }

    CProjectDoc& m_document;
    CStrokeTable m_strokes;
    CStrengthSet m_strengthSet;
    std::vector<uint16_t> m_relative; // of the zone being updated, in layer order
    std::vector<uint16_t> m_top;
    std::vector<char> m_enabled;
    std::vector<SGatheredStroke> m_gathered;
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
    StableSortUnlessSorted(m_document.m_zones, HigherKeyFirst<CCommonZone>);
    for (size_t n = 0; n < m_document.m_instruments.size(); ++n)
    {
        CInstrument& instrument = *m_document.m_instruments[n];
        if (instrument.m_id != static_cast<int>(n))
            instrument.SetID(static_cast<int>(n));
        StableSortUnlessSorted(instrument.m_zones, HigherKeyFirst<CInstrumentZone>);
        for (size_t k = 0; k < instrument.m_maps.size(); ++k)
        {
            CMapInfo& map = *instrument.m_maps[k];
            if (map.m_id != static_cast<int>(k))
                map.SetID(static_cast<int>(k));
            StableSortUnlessSorted(map.m_zones, HigherKeyFirst<CMapZone>);
        }
    }
}

void CStructureUpdate::UpdateZone(CCommonZone& zone, int position)
{
    zone.m_zoneID = position;
    StableSortUnlessSorted(zone.m_strokes, StrongerFirst);
    for (size_t layer = 0; layer < zone.m_strokes.size(); ++layer)
    {
        PrefetchAhead(zone.m_strokes, layer);
        CCommonStroke& stroke = *zone.m_strokes[layer];
        stroke.m_layer = static_cast<int>(layer);
        m_strokes.Set(stroke.m_globalID, {stroke.m_layer, stroke.m_strength, stroke.m_strokeType});
    }

    for (CInstrument* instrument : m_document.m_instruments)
    {
        if (CInstrumentZone* instrumentZone = ZoneAt(instrument->m_zones, position, zone.m_no))
        {
            instrumentZone->m_zoneID = position;
            const auto& strokes = instrumentZone->m_strokes;
            for (size_t i = 0; i < strokes.size(); ++i)
            {
                PrefetchAhead(strokes, i);
                if (const SStrokeInfo* info = Info(strokes[i]->m_globalID))
                    strokes[i]->m_layer = info->layer;
            }
            StableSortUnlessSorted(instrumentZone->m_strokes, LowerLayerFirst<CInstrumentStroke>);
        }
        for (CMapInfo* map : instrument->m_maps)
            if (CMapZone* mapZone = ZoneAt(map->m_zones, position, zone.m_no))
                UpdateMapZone(zone, position, *mapZone);
    }
}

void CStructureUpdate::UpdateMapZone(const CCommonZone& zone, int position, CMapZone& mapZone)
{
    mapZone.m_zoneID = position;
    const auto& strokes = mapZone.m_strokes;
    for (size_t i = 0; i < strokes.size(); ++i)
    {
        PrefetchAhead(strokes, i);
        if (const SStrokeInfo* info = Info(strokes[i]->m_globalID))
            strokes[i]->m_layer = info->layer;
    }
    StableSortUnlessSorted(mapZone.m_strokes, LowerLayerFirst<CMapStroke>);
    GatherMapStrokes(mapZone);
    // A zone plays while any of its strokes does.
    const bool hasEnabledStroke = std::find(m_enabled.begin(), m_enabled.end(), 1) != m_enabled.end();
    if (!mapZone.m_strokes.empty() && mapZone.m_isEnabled != hasEnabledStroke)
        mapZone.SetEnabled(!mapZone.m_isEnabled);

    // The common zone is sorted strongest first, so its ends hold the extremes.
    int minStrength = StrengthScanMin;
    int maxStrength = StrengthScanMax;
    if (!zone.m_strokes.empty())
    {
        minStrength = zone.m_strokes.back()->m_strength;
        maxStrength = zone.m_strokes.front()->m_strength;
    }
    UpdateRelativeStrengths(mapZone, minStrength, maxStrength);
}

void CStructureUpdate::GatherMapStrokes(const CMapZone& mapZone)
{
    // One walk over the map strokes copies what the passes below read, so they run on flat arrays.
    m_relative.clear();
    m_top.clear();
    m_enabled.clear();
    m_gathered.clear();
    const auto& strokes = mapZone.m_strokes;
    for (size_t i = 0; i < strokes.size(); ++i)
    {
        PrefetchAhead(strokes, i);
        const CMapStroke& stroke = *strokes[i];
        m_relative.push_back(stroke.m_relStrength);
        m_top.push_back(stroke.m_relStrengthTop);
        m_enabled.push_back(stroke.m_isEnabled ? 1 : 0);
        m_gathered.push_back({Info(stroke.m_globalID), stroke.m_relStrengthEdited, stroke.m_relStrengthTopEdited});
    }
}

void CStructureUpdate::UpdateRelativeStrengths(CMapZone& mapZone, int minStrength, int maxStrength)
{
    // Computed on copies and stored only where the final value differs, so that an update which
    // changes nothing stamps nothing (the distinct pass below would otherwise undo the first pass's
    // reset on every run).
    int previous[3] = {FirstPreviousStrength, FirstPreviousStrength, FirstPreviousStrength};
    for (size_t i = 0; i < m_gathered.size(); ++i)
    {
        const SGatheredStroke& stroke = m_gathered[i];
        const SStrokeInfo* info = stroke.info;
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
        if (!stroke.isRelStrengthEdited)
            m_relative[i] = relative;

        // Types outside 0..2 share the band of type 0.
        int& before = previous[(info->strokeType >= 0 && info->strokeType <= 2) ? info->strokeType : 0];
        const int own = m_relative[i];
        if (!stroke.isRelStrengthTopEdited)
            m_top[i] = static_cast<uint16_t>(own + (before - own) / 2);
        before = own;
    }
    MakeStrengthsDistinct();
    // The map-wide band order fix that follows the update changes nothing once the zone has it.
    if (FixBandOrder())
        FixBandOrder();
    for (size_t i = 0; i < mapZone.m_strokes.size(); ++i)
    {
        PrefetchAhead(mapZone.m_strokes, i);
        CMapStroke& stroke = *mapZone.m_strokes[i];
        if (stroke.m_relStrength != m_relative[i])
            stroke.SetRelStrength(m_relative[i]);
        if (stroke.m_relStrengthTop != m_top[i])
            stroke.SetRelStrengthTop(m_top[i]);
    }
}

bool CStructureUpdate::FixBandOrder()
{
    bool changed = false;
    int previous = -1;
    for (size_t i = 0; i < m_enabled.size(); ++i)
    {
        if (!m_enabled[i])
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
