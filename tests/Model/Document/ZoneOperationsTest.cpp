/*
 * Checks the operations that rework zones and strokes: top notes and colours, ranges, enabling at
 * an interval, band order, transposing and remapping. The operation classes do their work in the
 * constructor, so building one changes the map, zone or document passed in, and its accessors only
 * report the outcome. The early tests use hand-built maps and zones. The later ones go through the
 * document and call UpdateStructure before they compare its zone list, which is then sorted
 * highest first.
 */
#include "DocumentFixture.h"

#include "Model/ZoneOperations.h"

namespace
{
// A map holding enabled zones on the given keys with the given top notes.
void AddMapZones(CMapInfo& map, const std::vector<std::pair<int, int>>& zones)
{
    for (const auto& [no, top] : zones)
    {
        CMapZone zone;
        zone.m_no = no;
        zone.m_topNote = top;
        map.AddZone(zone, false);
    }
}

std::vector<int> DocumentKeys(const CProjectDoc& doc)
{
    std::vector<int> keys;
    for (const CCommonZone* zone : doc.m_zones)
        keys.push_back(zone->m_no);
    return keys;
}
} // namespace

TEST(ZoneColouring, ClampsTopNotesAndAlternatesColours)
{
    CAppConstants::Create();
    struct SCase
    {
        const char* name;
        std::vector<std::pair<int, int>> zones;
        std::vector<int> tops;
        bool changed;
    };
    // A top note ends at least one key below the next higher zone, so in the worked example 60
    // gets 64 - 1 = 63 and 64 gets 66. It is also kept at or above its own key, at or below key
    // 108, and within 24 keys of its own: 40 + 24 = 64. Tops are listed in the order the zones
    // were added, not by key.
    const SCase cases[] = {
        {"worked example", {{67, 70}, {60, 70}, {64, 70}}, {70, 63, 66}, true},
        {"already in order", {{60, 62}, {64, 70}}, {62, 70}, false},
        {"below its key", {{60, 50}}, {60}, true},
        {"past the highest key", {{100, 115}}, {108}, true},
        {"wider than the span", {{40, 80}}, {64}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMapInfo map;
        AddMapZones(map, c.zones);
        const CZoneColouring colouring(map);
        EXPECT_EQ(c.changed, colouring.IsChanged());
        for (size_t i = 0; i < c.zones.size(); ++i)
            EXPECT_EQ(c.tops[i], map.m_zones[i]->m_topNote) << c.zones[i].first;
    }
    CMapInfo map;
    AddMapZones(map, {{67, 70}, {60, 70}, {64, 70}});
    CZoneColouring colouring(map);
    const SZoneColour dark{170, 179, 207, 255};
    const SZoneColour light{217, 226, 254, 255};
    // Colours alternate by key from the lowest zone, although 67 was added first.
    EXPECT_EQ(dark, map.FindZone(60)->m_colour);
    EXPECT_EQ(light, map.FindZone(64)->m_colour);
    EXPECT_EQ(dark, map.FindZone(67)->m_colour);
}

TEST(ZoneRanges, ComputeZoneTop)
{
    CAppConstants::Create();
    CMapZone high;
    high.m_no = 100;
    CMapZone low;
    low.m_no = 60;
    CMapZone next;
    next.m_no = 64;
    // With a next zone the top lies halfway, (60 + 64) / 2 = 62, unless the last argument caps it
    // sooner, as 60 + 1 = 61 does. Without one a cap of 24 gives 84, while 100 + 24 is cut to the
    // highest key, 108.
    EXPECT_EQ(108, ComputeZoneTop(high, nullptr, -1));
    EXPECT_EQ(108, ComputeZoneTop(high, nullptr, 24));
    EXPECT_EQ(62, ComputeZoneTop(low, &next, -1));
    EXPECT_EQ(84, ComputeZoneTop(low, nullptr, 24));
    EXPECT_EQ(61, ComputeZoneTop(low, &next, 1));
}

TEST(ZoneRanges, OnlyMarkedEnabledZonesChange)
{
    CAppConstants::Create();
    CMapInfo map;
    AddMapZones(map, {{40, 41}, {50, 51}, {60, 61}});
    map.FindZone(50)->SetRangeMark(true);
    // Only 50 carries the mark, so it alone gets its midpoint to 60, and the mark is used up. The
    // reset below needs no marks: 40 gets its midpoint 45, and 60, with nothing above it, gets 60
    // + 24.
    CZoneRanges ranges(map);
    EXPECT_EQ(41, map.FindZone(40)->m_topNote);
    EXPECT_EQ(55, map.FindZone(50)->m_topNote);
    EXPECT_FALSE(map.FindZone(50)->m_rangeMark);
    ResetZoneRanges(map);
    EXPECT_EQ(45, map.FindZone(40)->m_topNote);
    EXPECT_EQ(84, map.FindZone(60)->m_topNote);
}

TEST(ZoneIntervalSelect, EnablesZonesAtTheInterval)
{
    CAppConstants::Create();
    CMapInfo map;
    for (int no = 36; no <= 48; ++no)
        AddMapZones(map, {{no, no}});
    CZoneIntervalSelect select(map, 36, 3);
    for (int no = 36; no <= 48; ++no)
        EXPECT_EQ((no - 36) % 3 == 0, map.FindZone(no)->m_isEnabled) << no;
    // Starts from the five zones the first selection left enabled; an interval of 0 switches off
    // even the start key.
    CZoneIntervalSelect none(map, 36, 0);
    for (int no = 36; no <= 48; ++no)
        EXPECT_FALSE(map.FindZone(no)->m_isEnabled) << no;
}

TEST(KeyOrderFix, KeepsBandsBelowTheStrongerStroke)
{
    CMapZone zone;
    struct SStroke
    {
        int relative;
        int top;
        bool enabled;
        int expectedTop;
    };
    // Strokes stand strongest first. An enabled stroke's top must stay below the relative strength
    // of the enabled stroke before it, hence 30000 - 1 = 29999, but not below its own strength,
    // hence 10000 in place of 5000.
    const SStroke strokes[] = {
        {30000, 32767, true, 32767},  {20000, 31000, true, 29999}, // reaches into the stroke above
        {15000, 25000, false, 25000},                              // disabled strokes are skipped
        {10000, 5000, true, 10000},                                // below its own strength
        {5000, 7000, true, 7000},
    };
    for (const auto& s : strokes)
    {
        CMapStroke* stroke = zone.m_strokes.Emplace();
        stroke->m_relStrength = static_cast<uint16_t>(s.relative);
        stroke->m_relStrengthTop = static_cast<uint16_t>(s.top);
        stroke->m_isEnabled = s.enabled;
    }
    CKeyOrderFix fix(zone);
    EXPECT_TRUE(fix.IsChanged());
    for (size_t i = 0; i < std::size(strokes); ++i)
        EXPECT_EQ(strokes[i].expectedTop, zone.m_strokes[i]->m_relStrengthTop) << i;
    // A second pass over the corrected zone must find nothing left to change.
    EXPECT_FALSE(CKeyOrderFix(zone).IsChanged());
}

TEST_F(CDocumentTest, TransposeMovesZonesOneSemitone)
{
    const int file = AddFile("a.wav");
    for (int key : {40, 50, 60})
        AddStrokeAt(file, key, 0.5f);
    m_doc->UpdateStructure();
    struct SCase
    {
        const char* name;
        int direction;
        int limit;
        std::vector<int> keys;
    };
    // The cases build on each other, starting from 60, 50 and 40. The limit includes its own key:
    // down moves the zones at or below it, up those at or above it, and -1 moves them all.
    const SCase cases[] = {
        {"all up", CTranspose::Up, -1, {61, 51, 41}},
        {"down from 51", CTranspose::Down, 51, {61, 50, 40}},
        {"up from 61", CTranspose::Up, 61, {62, 50, 40}},
        {"all down", CTranspose::Down, -1, {61, 49, 39}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTranspose(*m_doc, c.direction, c.limit);
        m_doc->UpdateStructure();
        EXPECT_EQ(c.keys, DocumentKeys(*m_doc));
        ExpectConsistent(*m_doc, true);
    }
}

TEST_F(CDocumentTest, TransposeDownGivesTheHighestMovedZoneTheFullSpan)
{
    const int file = AddFile("a.wav");
    for (int key : {40, 50})
        AddStrokeAt(file, key, 0.5f);
    m_doc->UpdateStructure();
    // The tops are read without an update in between, so they are the ones the transpose itself
    // left.
    CTranspose(*m_doc, CTranspose::Down, -1);
    const CMapInfo* map = m_doc->GetMap(0, 0);
    EXPECT_EQ(49 + 24, map->FindZone(49)->m_topNote);
    EXPECT_EQ(45 - 1, map->FindZone(39)->m_topNote);
}

TEST_F(CDocumentTest, TransposeStopsAtTheKeyboardEnds)
{
    const int file = AddFile("a.wav");
    AddStrokeAt(file, 17, 0.5f);
    AddStrokeAt(file, 60, 0.5f);
    // Key 17 is the lowest, so its zone cannot move down, and 60 then stays put as well: a
    // transpose moves all the chosen zones or none. The zone on 108 blocks the upward move of 60
    // in the same way.
    CTranspose(*m_doc, CTranspose::Down, -1);
    m_doc->UpdateStructure();
    EXPECT_EQ(std::vector<int>({60, 17}), DocumentKeys(*m_doc));
    AddStrokeAt(file, 108, 0.5f);
    CTranspose(*m_doc, CTranspose::Up, 50);
    m_doc->UpdateStructure();
    EXPECT_EQ(std::vector<int>({108, 60, 17}), DocumentKeys(*m_doc));
}

class CZoneRemapTest : public CDocumentTest
{
  protected:
    // Strokes of one file on consecutive keys from `first`, started in key order.
    std::vector<int> AddStrokes(int file, int first, int count)
    {
        std::vector<int> ids;
        for (int k = 0; k < count; ++k)
            ids.push_back(AddStrokeAt(file, first + k, 0.5f, 1000.0 * k, 1000.0 * k + 900));
        m_doc->UpdateStructure();
        return ids;
    }
};

TEST_F(CZoneRemapTest, RefusalsMoveNothing)
{
    const int a = AddFile("a.wav");
    const int b = AddFile("b.wav");
    AddStrokes(a, 100, 4);
    AddStrokeAt(b, 40, 0.5f);
    m_doc->UpdateStructure();
    const std::vector<int> before = DocumentKeys(*m_doc);
    struct SCase
    {
        const char* name;
        int start;
        int interval;
        const char* message;
    };
    // Four strokes need start + 3 * interval to stay within 17 to 108: 100 + 9 = 109 is too high
    // and 30 - 15 = 15 too low. From 37 the fourth lands on 40, which the other file holds. A zero
    // interval is refused without a message.
    const SCase cases[] = {
        {"past the top", 100, 3, "Mapping will not fit, decrease interval or start note."},
        {"below the bottom", 30, -5, "Mapping will not fit, decrease interval or start note."},
        {"start below the bottom", 10, 1, "Mapping will not fit, decrease interval or start note."},
        {"blocked by another file", 37, 1, "Zone E2 blocks reassign for this file."},
        {"nothing to do", 50, 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CZoneRemap remap(*m_doc, a, c.start, c.interval);
        EXPECT_FALSE(remap.IsSuccess());
        EXPECT_EQ(c.message, remap.GetMessage());
        EXPECT_EQ(before, DocumentKeys(*m_doc));
    }
}

TEST_F(CZoneRemapTest, MovesStrokesInOrderOfTheirStart)
{
    const int a = AddFile("a.wav");
    const std::vector<int> ids = AddStrokes(a, 60, 4);
    struct SCase
    {
        int start;
        int interval;
        std::vector<int> keys; // of the strokes in order of their start
    };
    // Each case starts where the one before ended. The second reverses the strokes over the same
    // four keys, so zones of the file's own strokes do not block it. The last ends exactly on the
    // lowest key: 20 - 3 = 17.
    const SCase cases[] = {
        {40, 3, {40, 43, 46, 49}},
        {49, -3, {49, 46, 43, 40}}, // a downward interval within the keyboard is fine
        {49, -3, {49, 46, 43, 40}}, // nothing left to move
        {20, -1, {20, 19, 18, 17}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.start);
        const CZoneRemap remap(*m_doc, a, c.start, c.interval);
        EXPECT_TRUE(remap.IsSuccess());
        EXPECT_EQ("Success", remap.GetMessage());
        m_doc->UpdateStructure();
        for (size_t k = 0; k < ids.size(); ++k)
            EXPECT_EQ(c.keys[k], m_doc->FindZoneOfStroke(ids[k])->m_no) << k;
        ExpectConsistent(*m_doc, true);
    }
}
