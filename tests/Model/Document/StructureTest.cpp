#include "DocumentFixture.h"

#include "Model/ZoneOperations.h"

#include <algorithm>
#include <memory>
#include <numeric>

namespace
{
struct SStrokeShape
{
    int strength;
    int strokeType;
    double length;
};
} // namespace

class CStructureTest : public CDocumentTest
{
  protected:
    // One zone on key 60 holding strokes of the given strengths, types and region lengths.
    void MakeZone(const std::vector<SStrokeShape>& shapes)
    {
        const int file = AddFile("a.wav");
        for (const auto& shape : shapes)
        {
            const int id = AddStrokeAt(file, 60, 0.5f, 0, shape.length);
            CCommonStroke* stroke = m_doc->FindStroke(id);
            stroke->SetStrength(shape.strength);
            stroke->SetStrokeType(shape.strokeType);
        }
        m_doc->UpdateStructure();
    }
    const CMapZone& MapZone() const { return *m_doc->GetMap(0, 0)->FindZone(60); }
};

TEST_F(CStructureTest, RelativeStrengthsOfWorkedExamples)
{
    struct SCase
    {
        const char* name;
        std::vector<SStrokeShape> strokes;
        std::vector<int> relative; // in layer order
        std::vector<int> top;
    };
    const SCase cases[] = {
        {"three strengths",
         {{-6000, 0, 100}, {-3000, 0, 100}, {-9000, 0, 100}},
         {32767, 16384, 1},
         {32767, 24575, 8192}},
        {"equal strengths made distinct", {{-5000, 0, 100}, {-5000, 0, 100}}, {2, 1}, {16384, 1}},
        {"single stroke", {{-5000, 0, 100}}, {1}, {16384}},
        // Each stroke type halves towards the previous stroke of its own type; the order fix then keeps the
        // last band below the stroke above it.
        {"bands per type",
         {{-3000, 0, 100}, {-6000, 1, 100}, {-9000, 0, 100}},
         {32767, 16384, 1},
         {32767, 24575, 16383}},
        {"type 2 starts from the top", {{-3000, 0, 100}, {-6000, 2, 100}}, {32767, 1}, {32767, 16384}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_doc->Reset(false);
        MakeZone(c.strokes);
        const CMapZone& zone = MapZone();
        ASSERT_EQ(c.relative.size(), zone.m_strokes.size());
        for (size_t i = 0; i < c.relative.size(); ++i)
        {
            EXPECT_EQ(c.relative[i], zone.m_strokes[i]->m_relStrength) << i;
            EXPECT_EQ(c.top[i], zone.m_strokes[i]->m_relStrengthTop) << i;
        }
        ExpectConsistent(*m_doc, true);
    }
}

TEST_F(CStructureTest, StrongestFirstAndLongerRegionFirstAmongEqualStrengths)
{
    MakeZone({{-5000, 0, 100}, {-2000, 0, 50}, {-5000, 0, 300}, {-9000, 0, 900}});
    const CCommonZone& zone = *m_doc->FindZone(60);
    ASSERT_EQ(4, zone.GetStrokeCount());
    EXPECT_EQ(-2000, zone.m_strokes[0]->m_strength);
    EXPECT_EQ(300, zone.m_strokes[1]->m_end);
    EXPECT_EQ(100, zone.m_strokes[2]->m_end);
    EXPECT_EQ(-9000, zone.m_strokes[3]->m_strength);
    for (int l = 0; l < 4; ++l)
    {
        EXPECT_EQ(l, zone.m_strokes[l]->m_layer);
        EXPECT_EQ(zone.m_strokes[l]->m_globalID, MapZone().m_strokes[l]->m_globalID);
        EXPECT_EQ(zone.m_strokes[l]->m_globalID, m_doc->GetInstrument(0)->FindZone(60)->m_strokes[l]->m_globalID);
    }
}

TEST_F(CStructureTest, AnUpdateThatChangesNothingStampsNothing)
{
    MakeZone({{-5000, 0, 100}, {-5000, 0, 100}, {-5000, 1, 100}, {-7000, 0, 100}});
    const int64_t date = m_doc->GetLastModifyDate();
    m_doc->ClearModified();
    m_doc->UpdateStructure();
    EXPECT_FALSE(m_doc->IsModified());
    EXPECT_EQ(date, m_doc->GetLastModifyDate());
}

TEST_F(CStructureTest, EditedStrengthsAreKept)
{
    MakeZone({{-3000, 0, 100}, {-9000, 0, 100}});
    CMapStroke* weak = m_doc->GetMap(0, 0)->FindZone(60)->m_strokes[1];
    weak->SetRelStrength(100);
    weak->SetRelStrengthEdited(true);
    weak->SetRelStrengthTop(20000);
    weak->SetRelStrengthTopEdited(true);
    m_doc->UpdateStructure();
    EXPECT_EQ(100, weak->m_relStrength);
    // The edited top still obeys the order below the stronger stroke.
    EXPECT_EQ(20000, weak->m_relStrengthTop);
}

TEST_F(CStructureTest, ManyEqualStrengthsBecomeDistinctLikeTheStepwiseRule)
{
    // The stepwise rule: each stroke in turn climbs by one until no other stroke holds its value.
    const int count = 40;
    std::vector<SStrokeShape> shapes(count, {-5000, 0, 100});
    shapes[7].strength = -4000; // one stronger stroke in the middle of the list
    MakeZone(shapes);
    std::vector<int> reference;
    for (const CMapStroke* stroke : MapZone().m_strokes)
        reference.push_back(stroke->m_relStrength);
    // Recompute by the stepwise rule from the values before the distinct pass.
    std::vector<int> values(count, 1);
    values[0] = 32767;
    for (int a = 0; a < count; ++a)
        for (int b = 0; b < count; ++b)
            if (b != a && values[b] == values[a])
            {
                ++values[a];
                b = -1;
            }
    EXPECT_EQ(values, reference);
}

TEST_F(CStructureTest, ZoneStaysEnabledWhileAnyStrokeIsEnabled)
{
    MakeZone({{-3000, 0, 100}, {-6000, 0, 100}, {-9000, 0, 100}});
    CMapInfo* map = m_doc->GetMap(0, 0);
    CMapZone* zone = map->FindZone(60);
    struct SCase
    {
        std::vector<bool> enabled;
        bool zoneEnabled;
    };
    const SCase cases[] = {
        {{true, true, false}, true}, // only the weakest off
        {{false, true, true}, true},    {{false, false, true}, true},
        {{false, false, false}, false}, {{true, false, false}, true},
    };
    for (const auto& c : cases)
    {
        for (size_t i = 0; i < c.enabled.size(); ++i)
            zone->m_strokes[i]->SetEnabled(c.enabled[i]);
        m_doc->UpdateStructure();
        EXPECT_EQ(c.zoneEnabled, zone->m_isEnabled);
        EXPECT_EQ(c.zoneEnabled ? 60 : -1, m_doc->GetZoneAtKey(0, 0, 60));
    }
}

TEST_F(CStructureTest, InstrumentAndMapIdsAreRenumberedAndStamped)
{
    ASSERT_EQ(1, m_doc->AddInstrument("Second"));
    auto map = std::make_unique<CMapInfo>();
    m_doc->FillMap(*map);
    m_doc->GetInstrument(1)->AddMap(std::move(map));
    EXPECT_EQ(-1, m_doc->GetMap(1, 0)->m_id);
    m_doc->ClearModified();
    m_doc->UpdateStructure();
    EXPECT_EQ(0, m_doc->GetMap(1, 0)->m_id);
    EXPECT_EQ(1, m_doc->GetMap(1, 1)->m_id);
    EXPECT_TRUE(m_doc->GetMap(1, 0)->m_modified);
    EXPECT_FALSE(m_doc->GetInstrument(0)->m_modified);
    m_doc->ClearModified();
    m_doc->UpdateStructure();
    EXPECT_FALSE(m_doc->IsModified()); // a second update changes nothing
}

TEST_F(CStructureTest, ZonesSortedHighestFirstWithRangesAndColours)
{
    const int file = AddFile("a.wav");
    for (int key : {50, 70, 60, 100})
        AddStrokeAt(file, key, 0.5f);
    m_doc->UpdateStructure();
    const int expectedKeys[] = {100, 70, 60, 50};
    const int expectedTops[] = {108, 85, 65, 55};
    const CMapInfo* map = m_doc->GetMap(0, 0);
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_EQ(expectedKeys[n], m_doc->m_zones[n]->m_no);
        EXPECT_EQ(expectedKeys[n], map->m_zones[n]->m_no);
        EXPECT_EQ(expectedTops[n], map->m_zones[n]->m_topNote) << expectedKeys[n];
        EXPECT_EQ(expectedKeys[n] + 2, m_doc->m_zones[n]->m_mapTopNote);
    }
    // Alternating colours from the lowest zone up.
    EXPECT_EQ((SZoneColour{170, 179, 207, 255}), map->FindZone(50)->m_colour);
    EXPECT_EQ((SZoneColour{217, 226, 254, 255}), map->FindZone(60)->m_colour);
    EXPECT_EQ((SZoneColour{170, 179, 207, 255}), map->FindZone(70)->m_colour);
}

TEST_F(CStructureTest, DamagedMirrorsDoNotStopTheUpdate)
{
    // As a hand-edited project file may leave them: a map without one of the zones, a map stroke of
    // an id that no stroke has, a stroke type outside 0..2 and an instrument zone of a key without zone.
    MakeZone({{-3000, 5, 100}, {-6000, 0, 100}});
    const int file = m_doc->m_audioFiles[0]->m_id;
    AddStrokeAt(file, 50, 0.5f);
    CMapInfo* map = m_doc->GetMap(0, 0);
    ASSERT_TRUE(map->RemoveZone(50));
    CMapStroke stray;
    stray.m_globalID = 4711;
    ASSERT_TRUE(map->AddStroke(60, stray));
    CInstrumentZone lost;
    lost.m_no = 90;
    m_doc->GetInstrument(0)->AddZone(lost);

    m_doc->UpdateStructure();
    EXPECT_EQ(60, m_doc->m_zones[0]->m_no);
    EXPECT_EQ(3, map->FindZone(60)->GetStrokeCount());
    EXPECT_EQ(32767, map->FindZone(60)->FindStrokeByLayer(0)->m_relStrength);
}

TEST_F(CStructureTest, DistinctStrengthsWrapLikeSixteenBitCounters)
{
    MakeZone({{-3000, 0, 100}, {-3000, 0, 100}, {-3000, 0, 100}});
    CMapZone* zone = m_doc->GetMap(0, 0)->FindZone(60);
    // Edited values at the top of the 16-bit range: the first stroke steps past 65535 to 0 and on.
    const int edited[] = {65535, 65535, 0};
    for (int i = 0; i < 3; ++i)
    {
        zone->m_strokes[i]->SetRelStrength(static_cast<uint16_t>(edited[i]));
        zone->m_strokes[i]->SetRelStrengthEdited(true);
    }
    m_doc->UpdateStructure();
    EXPECT_EQ(1, zone->m_strokes[0]->m_relStrength);
    EXPECT_EQ(65535, zone->m_strokes[1]->m_relStrength);
    EXPECT_EQ(0, zone->m_strokes[2]->m_relStrength);
}

TEST_F(CStructureTest, LargeZoneIsOrderedAsAStableSortOfItsStrokes)
{
    // Large enough for the update to walk the strokes in memory order rather than in list order.
    const int count = 3000;
    std::vector<SStrokeShape> shapes;
    for (int i = 0; i < count; ++i)
        shapes.push_back({-100 * ((i * 7919) % 97), i % 3, 100.0 + (i * 31) % 17});
    MakeZone(shapes);
    CCommonZone& zone = *m_doc->FindZone(60);
    ASSERT_EQ(count, zone.GetStrokeCount());
    int firstID = zone.m_strokes[0]->m_globalID;
    for (const CCommonStroke* stroke : zone.m_strokes)
        firstID = std::min(firstID, stroke->m_globalID);

    // The reference: a stable sort of the list as it was, strongest first, then the longer region.
    std::vector<int> expected(count);
    std::iota(expected.begin(), expected.end(), 0);
    auto expectOrder = [&]
    {
        std::stable_sort(expected.begin(), expected.end(),
                         [&](int a, int b)
                         {
                             if (shapes[a].strength != shapes[b].strength)
                                 return shapes[a].strength > shapes[b].strength;
                             return shapes[a].length > shapes[b].length;
                         });
        std::vector<int> common, layers, instrument, map;
        for (const CCommonStroke* stroke : zone.m_strokes)
        {
            common.push_back(stroke->m_globalID - firstID);
            layers.push_back(stroke->m_layer);
        }
        for (const CInstrumentStroke* stroke : m_doc->GetInstrument(0)->FindZone(60)->m_strokes)
            instrument.push_back(stroke->m_globalID - firstID);
        for (const CMapStroke* stroke : MapZone().m_strokes)
            map.push_back(stroke->m_globalID - firstID);
        std::vector<int> positions(count);
        std::iota(positions.begin(), positions.end(), 0);
        EXPECT_EQ(expected, common);
        EXPECT_EQ(positions, layers);
        EXPECT_EQ(expected, instrument);
        EXPECT_EQ(expected, map);
        // The key order the update leaves needs no further fix.
        CMapZone& mapZone = *m_doc->GetMap(0, 0)->FindZone(60);
        std::vector<int> tops;
        for (const CMapStroke* stroke : mapZone.m_strokes)
            tops.push_back(stroke->m_relStrengthTop);
        CKeyOrderFix fix(mapZone);
        for (int l = 0; l < count; ++l)
            ASSERT_EQ(tops[l], mapZone.m_strokes[l]->m_relStrengthTop) << l;
    };
    expectOrder();

    // New strengths in another order are sorted in again.
    for (int i = 0; i < count; i += 5)
    {
        shapes[i].strength = -50 * (i % 101);
        m_doc->FindStroke(firstID + i)->SetStrength(shapes[i].strength);
    }
    m_doc->UpdateStructure();
    expectOrder();
    ExpectConsistent(*m_doc, true);
}
