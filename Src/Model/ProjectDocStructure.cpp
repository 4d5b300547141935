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
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <utility>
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

// The order of the last update almost always still holds, so a check in one pass saves the sort;
// the sort is stable, so skipping it on sorted input gives the same order. Used for the short lists
// (zones, instruments, maps); the strokes are sorted on flat copies of their keys below.
template <typename TList, typename TLess> void StableSortUnlessSorted(TList& items, TLess less)
{
    if (!std::is_sorted(items.begin(), items.end(), less))
        items.StableSort(less);
}

// A record of a list and its position in the list.
struct SRecordAt
{
    uintptr_t address;
    uint32_t index;
};

// A list's records in the order in which they lie in memory, page by page. The records of a large
// zone were allocated one by one, and sorting by strength scatters them against the list; a pass that
// touches them in list order waits for main memory, and for a page walk, at nearly every record.
// Visited page by page they stream, so a pass costs in proportion to their number.
class CMemoryOrder
{
  public:
    template <typename TList> void Of(const TList& list, std::vector<SRecordAt>& records)
    {
        records.clear();
        uintptr_t lowest = UINTPTR_MAX;
        uintptr_t highest = 0;
        for (const auto* record : list)
        {
            const auto address = reinterpret_cast<uintptr_t>(record);
            lowest = std::min(lowest, address);
            highest = std::max(highest, address);
            records.push_back({address, static_cast<uint32_t>(records.size())});
        }
        if (records.size() >= SmallList)
            SortByPage(records, lowest, std::bit_width((highest - lowest) / PageSize));
    }

  private:
    // Below this the records fit in the caches whatever their order.
    static constexpr size_t SmallList = 2048;
    static constexpr uintptr_t PageSize = 4096;
    // Pages told apart in one counting pass (records spread over up to 256 MiB).
    static constexpr int MaxDigitBits = 16;

    // Least significant digit first radix sort, in as few counting passes as the span of the pages
    // allows: linear in the number of records.
    void SortByPage(std::vector<SRecordAt>& records, uintptr_t lowest, int bits)
    {
        const int passes = std::max(1, (bits + MaxDigitBits - 1) / MaxDigitBits);
        const int digitBits = std::max(1, (bits + passes - 1) / passes);
        const uintptr_t mask = (uintptr_t(1) << digitBits) - 1;
        auto digit = [lowest, mask](const SRecordAt& record, int shift)
        { return ((record.address - lowest) / PageSize >> shift) & mask; };
        m_scratch.resize(records.size());
        for (int shift = 0; shift < bits; shift += digitBits)
        {
            m_start.assign(size_t(1) << digitBits, 0);
            for (const SRecordAt& record : records)
                ++m_start[digit(record, shift)];
            size_t next = 0;
            for (size_t& bucket : m_start)
                next += std::exchange(bucket, next);
            for (const SRecordAt& record : records)
                m_scratch[m_start[digit(record, shift)]++] = record;
            records.swap(m_scratch);
        }
    }

    std::vector<SRecordAt> m_scratch;
    std::vector<size_t> m_start;
};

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

// What the update reads of a common stroke; newLayer is its position after the sort.
struct SCommonKey
{
    int strength;
    double length; // m_end - m_begin
    int globalID;
    int strokeType;
    int layer;
    int newLayer;
};

bool StrongerFirst(const SCommonKey& a, const SCommonKey& b)
{
    // Strongest first; among equal strengths the longer region first.
    if (a.strength != b.strength)
        return a.strength > b.strength;
    return a.length > b.length;
}

// What the update reads of an instrument stroke; newLayer is the layer of its common stroke.
struct SLayerKey
{
    int layer;
    int newLayer;
};

// What the update reads of a map stroke; newLayer as for the instrument stroke.
struct SMapKey
{
    int layer;
    int newLayer;
    const SStrokeInfo* info; // of its common stroke; null when there is none
    uint16_t relStrength;
    uint16_t relStrengthTop;
    bool isEnabled;
    bool isRelStrengthEdited;
    bool isRelStrengthTopEdited;
};

template <typename TKey> bool LowerLayerFirst(const TKey& a, const TKey& b)
{
    return a.newLayer < b.newLayer;
}

// What the relative-strength passes read of one map stroke.
struct SGatheredStroke
{
    const SStrokeInfo* info;
    bool isRelStrengthEdited;
    bool isRelStrengthTopEdited;
};

// Asks for the cache lines of a record that the update reads (only its address is taken; nothing is
// read yet). The rest of a large record stays out of the caches.
void PrefetchRead(const CCommonStroke& stroke)
{
    __builtin_prefetch(&stroke.m_begin);
    __builtin_prefetch(&stroke.m_strokeType);
    __builtin_prefetch(&stroke.m_globalID);
}
void PrefetchRead(const CInstrumentStroke& stroke)
{
    __builtin_prefetch(&stroke.m_globalID);
    __builtin_prefetch(&stroke.m_layer);
}
void PrefetchRead(const CMapStroke& stroke)
{
    __builtin_prefetch(&stroke.m_layer);
    __builtin_prefetch(&stroke.m_relStrengthTopEdited);
}

// The strokes of one zone while the update works on them. The records are read once, in memory order,
// into flat keys kept in that order; they are written in that order too, and only where a value
// changed. List positions count before the sort.
template <typename TStroke, typename TKey> struct SStrokeWork
{
    static constexpr size_t ReadAhead = 16;

    std::vector<SRecordAt> inMemory; // the records in memory order
    std::vector<TKey> keys;          // in memory order
    std::vector<uint32_t> slot;      // list position -> memory order
    std::vector<uint32_t> sorted;    // position after the sort -> list position
    std::vector<uint32_t> position;  // list position -> position after the sort

    template <typename TList, typename TRead> void Read(const TList& list, CMemoryOrder& order, TRead read)
    {
        order.Of(list, inMemory);
        const size_t count = inMemory.size();
        keys.resize(count);
        slot.resize(count);
        for (size_t j = 0; j < count; ++j)
        {
            // The walk is linear, but asking for the record a little ahead still hides the wait.
            if (j + ReadAhead < count)
                PrefetchRead(*reinterpret_cast<const TStroke*>(inMemory[j + ReadAhead].address));
            keys[j] = read(Record(j));
            slot[inMemory[j].index] = static_cast<uint32_t>(j);
        }
    }
    TStroke& Record(size_t j) const { return *reinterpret_cast<TStroke*>(inMemory[j].address); }
    const TKey& KeyOf(size_t listPosition) const { return keys[slot[listPosition]]; }
    const TKey& KeyAt(size_t sortedPosition) const { return KeyOf(sorted[sortedPosition]); }
    uint32_t PositionOf(size_t j) const { return position[inMemory[j].index]; }

    // Stable sort of the list by the keys: the order that a stable sort of the records by the same
    // comparison gives.
    template <typename TList, typename TLess> void Sort(TList& list, TLess less)
    {
        const size_t count = keys.size();
        sorted.resize(count);
        std::iota(sorted.begin(), sorted.end(), 0u);
        bool isSorted = true;
        for (size_t i = 1; i < count && isSorted; ++i)
            isSorted = !less(KeyOf(i), KeyOf(i - 1));
        if (!isSorted)
        {
            std::stable_sort(sorted.begin(), sorted.end(),
                             [this, &less](uint32_t a, uint32_t b) { return less(KeyOf(a), KeyOf(b)); });
            list.Permute(sorted);
        }
        position.resize(count);
        for (size_t p = 0; p < count; ++p)
            position[sorted[p]] = static_cast<uint32_t>(p);
    }
    // Stores each record's new layer where it differs from the one read (not stamped).
    void WriteLayers()
    {
        for (size_t j = 0; j < keys.size(); ++j)
            if (keys[j].layer != keys[j].newLayer)
                Record(j).m_layer = keys[j].newLayer;
    }
};

class CStructureUpdate
{
  public:
    void Run(CProjectDoc& document);

  private:
    void SortAndNumber();
    void UpdateZone(CCommonZone& zone, int position);
    void UpdateInstrumentZone(int position, CInstrumentZone& instrumentZone);
    void UpdateMapZone(int position, CMapZone& mapZone);
    void UpdateRelativeStrengths(int minStrength, int maxStrength);
    void MakeStrengthsDistinct();
    // The same rule as CKeyOrderFix, on the values being computed.
    void FixBandOrder();
    // CKeyOrderFix on the zones of the map that the update did not reach (a map zone that matches no
    // common zone); true when it changed anything.
    bool FixKeyOrder(CMapInfo& map) const;
    const SStrokeInfo* Info(int globalID) const { return m_strokes.Find(globalID); }

    CProjectDoc* m_document = nullptr; // during Run
    CStrokeTable m_strokes;
    CStrengthSet m_strengthSet;
    CMemoryOrder m_memoryOrder;
    SStrokeWork<CCommonStroke, SCommonKey> m_common; // of the common zone being updated
    SStrokeWork<CInstrumentStroke, SLayerKey> m_instrumentStrokes;
    SStrokeWork<CMapStroke, SMapKey> m_mapStrokes;
    std::vector<uint16_t> m_relative; // of the map zone being updated, in layer order
    std::vector<uint16_t> m_top;
    std::vector<char> m_enabled;
    std::vector<SGatheredStroke> m_gathered;
    // Map zones that the update left in key order.
    std::unordered_set<const CMapZone*> m_inKeyOrder;
};

// Instrument zones and map zones are sorted like the common zones, so the one at the same position
// normally has the same key; the search is only the fallback.
template <typename TZone> TZone* ZoneAt(const CRecordList<TZone>& zones, size_t position, int no)
{
    if (position < zones.size() && zones[position]->m_no == no)
        return zones[position];
    for (TZone* zone : zones)
        if (zone->m_no == no)
            return zone;
    return nullptr;
}

void CStructureUpdate::Run(CProjectDoc& document)
{
    m_document = &document;
    m_inKeyOrder.clear();
    SortAndNumber();
    m_strokes.Reset(m_document->m_maxGlobalStrokeID);
    for (size_t n = 0; n < m_document->m_zones.size(); ++n)
        UpdateZone(*m_document->m_zones[n], static_cast<int>(n));
    for (CInstrument* instrument : m_document->m_instruments)
        for (CMapInfo* map : instrument->m_maps)
        {
            CZoneRanges ranges(*map);
            CZoneColouring colouring(*map);
            if (FixKeyOrder(*map))
                FixKeyOrder(*map);
        }
}

bool CStructureUpdate::FixKeyOrder(CMapInfo& map) const
{
    bool changed = false;
    for (CMapZone* zone : map.m_zones)
        if (!m_inKeyOrder.contains(zone))
            changed = CKeyOrderFix(*zone).IsChanged() || changed;
    return changed;
}

void CStructureUpdate::SortAndNumber()
{
    StableSortUnlessSorted(m_document->m_zones, HigherKeyFirst<CCommonZone>);
    for (size_t n = 0; n < m_document->m_instruments.size(); ++n)
    {
        CInstrument& instrument = *m_document->m_instruments[n];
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
    m_common.Read(zone.m_strokes, m_memoryOrder,
                  [](const CCommonStroke& stroke)
                  {
                      return SCommonKey{stroke.m_strength, stroke.m_end - stroke.m_begin,
                                        stroke.m_globalID, stroke.m_strokeType,
                                        stroke.m_layer,    -1};
                  });
    m_common.Sort(zone.m_strokes, StrongerFirst);
    // A stroke's layer is its position in the zone.
    for (size_t j = 0; j < m_common.keys.size(); ++j)
    {
        SCommonKey& key = m_common.keys[j];
        key.newLayer = static_cast<int>(m_common.PositionOf(j));
        m_strokes.Set(key.globalID, {key.newLayer, key.strength, key.strokeType});
    }
    m_common.WriteLayers();

    for (CInstrument* instrument : m_document->m_instruments)
    {
        if (CInstrumentZone* instrumentZone = ZoneAt(instrument->m_zones, position, zone.m_no))
            UpdateInstrumentZone(position, *instrumentZone);
        for (CMapInfo* map : instrument->m_maps)
            if (CMapZone* mapZone = ZoneAt(map->m_zones, position, zone.m_no))
                UpdateMapZone(position, *mapZone);
    }
}

void CStructureUpdate::UpdateInstrumentZone(int position, CInstrumentZone& instrumentZone)
{
    instrumentZone.m_zoneID = position;
    // Each instrument stroke takes the layer of its common stroke, then the zone is ordered by layer.
    m_instrumentStrokes.Read(instrumentZone.m_strokes, m_memoryOrder,
                             [this](const CInstrumentStroke& stroke)
                             {
                                 const SStrokeInfo* info = Info(stroke.m_globalID);
                                 return SLayerKey{stroke.m_layer, info ? info->layer : stroke.m_layer};
                             });
    m_instrumentStrokes.WriteLayers();
    m_instrumentStrokes.Sort(instrumentZone.m_strokes, LowerLayerFirst<SLayerKey>);
}

void CStructureUpdate::UpdateMapZone(int position, CMapZone& mapZone)
{
    mapZone.m_zoneID = position;
    m_mapStrokes.Read(mapZone.m_strokes, m_memoryOrder,
                      [this](const CMapStroke& stroke)
                      {
                          const SStrokeInfo* info = Info(stroke.m_globalID);
                          return SMapKey{stroke.m_layer,
                                         info ? info->layer : stroke.m_layer,
                                         info,
                                         stroke.m_relStrength,
                                         stroke.m_relStrengthTop,
                                         stroke.m_isEnabled,
                                         stroke.m_relStrengthEdited,
                                         stroke.m_relStrengthTopEdited};
                      });
    m_mapStrokes.WriteLayers();
    m_mapStrokes.Sort(mapZone.m_strokes, LowerLayerFirst<SMapKey>);

    // The passes below run on copies in layer order.
    const size_t count = m_mapStrokes.keys.size();
    m_relative.resize(count);
    m_top.resize(count);
    m_enabled.resize(count);
    m_gathered.resize(count);
    for (size_t p = 0; p < count; ++p)
    {
        const SMapKey& key = m_mapStrokes.KeyAt(p);
        m_relative[p] = key.relStrength;
        m_top[p] = key.relStrengthTop;
        m_enabled[p] = key.isEnabled ? 1 : 0;
        m_gathered[p] = {key.info, key.isRelStrengthEdited, key.isRelStrengthTopEdited};
    }
    // A zone plays while any of its strokes does.
    const bool hasEnabledStroke = std::find(m_enabled.begin(), m_enabled.end(), 1) != m_enabled.end();
    if (count > 0 && mapZone.m_isEnabled != hasEnabledStroke)
        mapZone.SetEnabled(!mapZone.m_isEnabled);

    // The common zone is sorted strongest first, so its ends hold the extremes.
    int minStrength = StrengthScanMin;
    int maxStrength = StrengthScanMax;
    if (!m_common.keys.empty())
    {
        minStrength = m_common.KeyAt(m_common.keys.size() - 1).strength;
        maxStrength = m_common.KeyAt(0).strength;
    }
    UpdateRelativeStrengths(minStrength, maxStrength);
    // One pass leaves the tops where every further pass of the same rule leaves them (a pass changes
    // only tops, and each top's bounds, its own and the previous stroke's strength, stay), so the
    // map-wide key order fix after the update has nothing left to change in this zone.
    FixBandOrder();
    m_inKeyOrder.insert(&mapZone);

    // Stored only where the final value differs, so that an update which changes nothing stamps
    // nothing.
    for (size_t j = 0; j < m_mapStrokes.keys.size(); ++j)
    {
        const SMapKey& key = m_mapStrokes.keys[j];
        const size_t p = m_mapStrokes.PositionOf(j);
        CMapStroke& stroke = m_mapStrokes.Record(j);
        if (key.relStrength != m_relative[p])
            stroke.SetRelStrength(m_relative[p]);
        if (key.relStrengthTop != m_top[p])
            stroke.SetRelStrengthTop(m_top[p]);
    }
}

void CStructureUpdate::UpdateRelativeStrengths(int minStrength, int maxStrength)
{
    // Computed on copies (the distinct pass below would otherwise undo the first pass's reset on
    // every run).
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
}

void CStructureUpdate::FixBandOrder()
{
    int previous = -1;
    for (size_t i = 0; i < m_enabled.size(); ++i)
    {
        if (!m_enabled[i])
            continue;
        if (previous != -1 && m_top[i] >= m_relative[previous])
            m_top[i] = static_cast<uint16_t>(m_relative[previous] - 1);
        if (m_top[i] < m_relative[i])
            m_top[i] = m_relative[i];
        previous = static_cast<int>(i);
    }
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
    // The update keeps its working arrays from one run to the next: a large project is updated after
    // every edit, and arrays made afresh would cost page faults for every record on every run. GUI
    // thread only, like the document.
    static CStructureUpdate update;
    update.Run(*this);
}
