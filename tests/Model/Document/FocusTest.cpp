/*
 * Exercises CFocus, which remembers the selected instrument, map, zone, layer and key and passes
 * edits on to the records found there. The fixture builds a document with two audio files, creates
 * the focus with a recording view attached, and each test then compares the reason codes the view
 * received. Zone ids are positions that UpdateStructure() assigns from the highest key down, so
 * tests call it after adding strokes and before selecting by id. Stroke proxies handed out by the
 * focus belong to the caller, who gives them back through m_audio before TearDown checks for
 * leftovers.
 */
#include "DocumentFixture.h"

#include "Model/Focus.h"

namespace
{
// Stands in for a real view and only logs the reason of each notification, in the order received.
// In these tests zone and layer selection arrives as 0 and edits of focused records as 1, while a
// 2 is waiting once SetUp has run.
class CFakeView : public CProjectDoc::CSynchronizationHandler
{
  public:
    void Synchronize(int reason) override { m_reasons.push_back(reason); }
    // Swapping with an empty local hands over the log and clears it in one step, so each call
    // returns just the codes since the previous call. A test that wants to ignore its own
    // preparation calls this and drops the result.
    std::vector<int> Take()
    {
        std::vector<int> reasons;
        reasons.swap(m_reasons);
        return reasons;
    }
    std::vector<int> m_reasons;
};

using Reasons = std::vector<int>;
} // namespace

class CFocusTest : public CDocumentTest
{
  protected:
    // The base fixture has to run first, since AddFile and CFocus::Create both work on its
    // document. Selecting the instrument is part of the setup, and the code 2 left in m_view stays
    // there until a test takes it.
    void SetUp() override
    {
        CDocumentTest::SetUp();
        m_fileA = AddFile("a.wav");
        m_fileB = AddFile("b.wav");
        CFocus::Create(m_doc, &m_view);
        m_focus = CFocus::Get();
        m_focus->SelectInstrument(0, true);
    }
    // The focus keeps a cached stroke proxy of its own, so it is destroyed before the live set is
    // examined. Anything still live then is a copy that a test did not return.
    void TearDown() override
    {
        CFocus::Destroy();
        EXPECT_TRUE(m_audio.m_live.empty()) << "proxies left undeleted";
        CDocumentTest::TearDown();
    }

    CFakeView m_view;
    // Borrowed from CFocus::Get(), not owned; usable from SetUp until CFocus::Destroy() in
    // TearDown.
    CFocus* m_focus = nullptr;
    int m_fileA = 0;
    int m_fileB = 0;
};

TEST_F(CFocusTest, AfterCreationTheFirstInstrumentAndMapAreFocused)
{
    EXPECT_EQ(Reasons({2}), m_view.Take());
    EXPECT_EQ(0, m_focus->GetInstrumentID());
    EXPECT_EQ(0, m_focus->GetMapID());
    // -1 means nothing is selected. The document has no strokes yet and so no zone to pick, and
    // the zone, stroke and note getters below answer null to match.
    EXPECT_EQ(-1, m_focus->GetZoneID());
    EXPECT_EQ(-1, m_focus->GetLayer());
    EXPECT_EQ(-1, m_focus->GetKeyIndex());
    EXPECT_EQ(m_doc->GetInstrument(0), m_focus->GetInstrument());
    EXPECT_EQ(m_doc->GetMap(0, 0), m_focus->GetMap());
    EXPECT_EQ(nullptr, m_focus->GetMapZone());
    EXPECT_EQ(nullptr, m_focus->GetStroke());
    EXPECT_EQ(nullptr, m_focus->GetNoteInfo());
    // The document has one instrument, so index 5 is refused. The empty log afterwards shows that
    // this refusal is silent, unlike that of SelectZoneStroke further down.
    EXPECT_FALSE(m_focus->SelectInstrument(5, true));
    EXPECT_EQ(Reasons(), m_view.Take());
}

TEST_F(CFocusTest, SelectionsAndTheirNotifications)
{
    AddStrokeAt(m_fileA, 60, 0.5f);
    AddStrokeAt(m_fileA, 60, 0.25f);
    AddStrokeAt(m_fileB, 64, 0.5f);
    m_doc->UpdateStructure(); // zone 0 = 64, zone 1 = 60
    m_view.Take();

    EXPECT_TRUE(m_focus->SelectZone(1, true));
    EXPECT_EQ(1, m_focus->GetZoneID());
    // Selecting a zone also picks a layer in it, here the stronger of the two strokes on key 60.
    EXPECT_EQ(0, m_focus->GetLayer());
    EXPECT_TRUE(m_focus->SelectLayer(1, true));
    EXPECT_EQ(1, m_focus->GetLayer());
    // Zone 1 has layers 0 and 1, so 2 is one past the end. The refusal leaves the focus on layer
    // 1, which the next check relies on.
    EXPECT_FALSE(m_focus->SelectLayer(2, true));
    EXPECT_TRUE(m_focus->IsStrokeFocused(1, 1));
    // The document's common zones and the map's zones are separate records addressed by the same
    // zone id and layer. Both sides must name the same key and the same global stroke id, or edits
    // would land on another stroke than the one shown.
    EXPECT_EQ(60, m_focus->GetCommonZone()->m_no);
    EXPECT_EQ(60, m_focus->GetMapZone()->m_no);
    EXPECT_EQ(m_focus->GetStroke()->m_globalID, m_focus->GetMapStroke()->m_globalID);
    EXPECT_TRUE(m_focus->SetKey(60, true));
    // The key index counts from the lowest key, 17, so key 60 has index 43. Key 16 would give -1,
    // the value for no key, and is refused.
    EXPECT_EQ(60 - 17, m_focus->GetKeyIndex());
    EXPECT_FALSE(m_focus->SetKey(16, true));
    // A global id is enough to find the position: the only stroke on key 64 sits in zone 0.
    EXPECT_TRUE(m_focus->SelectStroke(m_doc->FindZone(64)->m_strokes[0]->m_globalID));
    EXPECT_EQ(0, m_focus->GetZoneID());
    EXPECT_FALSE(m_focus->SelectStroke(999));
    m_focus->ClearStroke(true);
    EXPECT_EQ(-1, m_focus->GetZoneID());
    // Selects a zone again after ClearStroke, so that Reset() has something to clear.
    m_focus->SelectZone(0, false);
    m_focus->Reset();
    EXPECT_EQ(-1, m_focus->GetZoneID());
    EXPECT_EQ(60 - 17, m_focus->GetKeyIndex()); // the key survives a reset

    // The log is compared as a whole, so both order and number matter: the ten selection calls
    // since Take() leave exactly six codes.
    EXPECT_EQ(Reasons({0, 0, 1, 2, 0, 0}), m_view.Take());
}

// A false result does not mean that nothing was sent. Zone 7 does not exist, the focus stays at
// zone 0, layer 0, and the views still receive one reason 0.
TEST_F(CFocusTest, SelectZoneStrokeOfMissingZoneTellsTheViewsAnyway)
{
    AddStrokeAt(m_fileA, 60, 0.5f);
    m_doc->UpdateStructure();
    m_focus->SelectZoneStroke(0, 0, false);
    m_view.Take();
    EXPECT_FALSE(m_focus->SelectZoneStroke(7, 0, false));
    EXPECT_EQ(0, m_focus->GetZoneID());
    EXPECT_EQ(0, m_focus->GetLayer());
    EXPECT_EQ(Reasons({0}), m_view.Take());
}

// With no enabled stroke in the zone, SelectZone returns false yet still moves the focus, falling
// back to layer 0 and notifying. Callers must not read false as an unchanged focus.
TEST_F(CFocusTest, SelectZoneWithAllStrokesDisabledFocusesLayerZero)
{
    const int strong = AddStrokeAt(m_fileA, 60, 0.5f);
    const int weak = AddStrokeAt(m_fileA, 60, 0.25f);
    m_doc->UpdateStructure();
    m_focus->SetStrokeEnabled(strong, false);
    m_focus->SetStrokeEnabled(weak, false);
    EXPECT_FALSE(m_focus->IsStrokeEnabled(strong));
    m_view.Take();
    EXPECT_FALSE(m_focus->SelectZone(0, false));
    EXPECT_EQ(0, m_focus->GetZoneID());
    EXPECT_EQ(0, m_focus->GetLayer());
    EXPECT_EQ(Reasons({0}), m_view.Take());

    m_focus->SetStrokeEnabled(weak, true);
    EXPECT_TRUE(m_focus->SelectZone(0, true)); // re-enabling the zone enabled both strokes
    EXPECT_EQ(0, m_focus->GetLayer());
}

// The nearest zone is judged by the distance to its key, and a tie goes to the upper zone. Key 44
// is 4 away from 40 and 6 from 50, giving id 2; key 45 is 5 from both, giving id 1; key 60 is 10
// from both 50 and 70, giving id 0.
TEST_F(CFocusTest, SelectNearestZone)
{
    for (int key : {40, 50, 70})
        AddStrokeAt(m_fileA, key, 0.5f);
    m_doc->UpdateStructure(); // ids: 70 -> 0, 50 -> 1, 40 -> 2
    struct SCase
    {
        int key;
        int zoneID;
    };
    const SCase cases[] = {
        {50, 1}, {45, 1}, // equal distance: the upper zone
        {44, 2}, {60, 0}, // equal distance again
        {61, 0}, {59, 1}, {17, 2}, {108, 0},
    };
    for (const auto& c : cases)
    {
        m_focus->SelectNearestZone(c.key, true);
        EXPECT_EQ(c.zoneID, m_focus->GetZoneID()) << c.key;
    }
    // Disabled zones are no candidates. Key 45 chose zone 1 above, but with all three switched off
    // the result is id 0, although that zone is disabled too.
    m_doc->GetMap(0, 0)->SetZoneEnabled(40, false);
    m_doc->GetMap(0, 0)->SetZoneEnabled(50, false);
    m_doc->GetMap(0, 0)->SetZoneEnabled(70, false);
    m_focus->SelectNearestZone(45, true);
    EXPECT_EQ(0, m_focus->GetZoneID()); // no enabled zone: zone id 0
}

TEST_F(CFocusTest, SelectFile)
{
    AddStrokeAt(m_fileA, 70, 0.5f);
    AddStrokeAt(m_fileB, 60, 0.5f);
    AddStrokeAt(m_fileA, 60, 0.25f);
    AddStrokeAt(m_fileA, 50, 0.5f);
    m_doc->UpdateStructure(); // ids: 70 -> 0, 60 -> 1, 50 -> 2
    // File A has strokes in all three zones. In zone 60 its stroke is the weaker layer, below the
    // one of file B.
    EXPECT_TRUE(m_focus->SelectFile(m_fileA, true));
    EXPECT_EQ(2, m_focus->GetZoneID()); // the last zone in map order with an enabled match
    EXPECT_TRUE(m_focus->SelectFile(m_fileB, true));
    EXPECT_EQ(1, m_focus->GetZoneID());
    EXPECT_EQ(0, m_focus->GetLayer());

    // Zone 60 still has its enabled stroke from file B, but no stroke of file A is enabled any
    // more, which forces the fallback to the first match.
    m_doc->SetMapFileEnabled(0, 0, m_fileA, false);
    m_doc->UpdateStructure();
    EXPECT_TRUE(m_focus->SelectFile(m_fileA, true));
    EXPECT_EQ(0, m_focus->GetZoneID()); // all disabled: the first match
    // An unknown file also returns true, but clears zone and layer to -1. The result therefore
    // does not tell whether the file was found.
    EXPECT_TRUE(m_focus->SelectFile(99, true));
    EXPECT_EQ(-1, m_focus->GetZoneID());
    EXPECT_EQ(-1, m_focus->GetLayer());
    // The leading 2 is left over from SetUp, as this test never emptied the log. Each of the four
    // SelectFile calls adds one 0.
    EXPECT_EQ(Reasons({2, 0, 0, 0, 0}), m_view.Take());
}

TEST_F(CFocusTest, StrokeProxiesAreCopiesOfOneCachedProxy)
{
    EXPECT_EQ(nullptr, m_focus->GetStrokeProxy());
    AddStrokeAt(m_fileA, 60, 0.5f);
    AddStrokeAt(m_fileA, 60, 0.25f);
    m_doc->UpdateStructure();
    m_focus->SelectZoneStroke(0, 0, true);
    // Every call returns a separate copy that the caller must delete, while m_proxiesMade counts
    // only the proxies built from a stroke. Two calls therefore give two pointers but a count of
    // 1.
    CStrokeProxy* first = m_focus->GetStrokeProxy();
    CStrokeProxy* second = m_focus->GetStrokeProxy();
    ASSERT_NE(nullptr, first);
    EXPECT_NE(first, second);
    EXPECT_EQ(1, m_audio.m_proxiesMade);
    m_audio.DeleteStrokeProxy(first);
    // Deleting a copy leaves the cached proxy intact, so a further copy needs no new one.
    CStrokeProxy* third = m_focus->GetStrokeProxy();
    EXPECT_EQ(1, m_audio.m_proxiesMade);
    // Another stroke drops the cached proxy.
    m_focus->SelectLayer(1, false);
    m_audio.DeleteStrokeProxy(m_focus->GetStrokeProxy());
    EXPECT_EQ(2, m_audio.m_proxiesMade);
    // These copies were taken before the layer changed. They outlive the cached proxy they came
    // from and must still be returned one by one.
    m_audio.DeleteStrokeProxy(second);
    m_audio.DeleteStrokeProxy(third);
}

TEST_F(CFocusTest, StrokeProxyFollowsTheFocusedStrokeWhenPositionsAreRenumbered)
{
    // A new zone above the focused one takes its zone id: the focus names the same position, but
    // another stroke.
    const int first = AddStrokeAt(m_fileA, 60, 0.5f);
    m_doc->UpdateStructure();
    m_focus->SelectZoneStroke(0, 0, false);
    CStrokeProxy* before = m_focus->GetStrokeProxy();
    EXPECT_EQ(first, m_audio.StrokeOf(before));
    const int second = AddStrokeAt(m_fileB, 72, 0.5f);
    m_doc->UpdateStructure(); // 72 -> zone 0, 60 -> zone 1
    // The position is again zone 0, layer 0, as before the second stroke was added. A cache that
    // compared only these two numbers would hand out the proxy of the old stroke, so the stroke
    // itself has to be compared.
    ASSERT_TRUE(m_focus->SelectZoneStroke(0, 0, false));
    ASSERT_EQ(second, m_focus->GetStroke()->m_globalID);
    CStrokeProxy* after = m_focus->GetStrokeProxy();
    EXPECT_EQ(second, m_audio.StrokeOf(after));
    EXPECT_EQ(2, m_audio.m_proxiesMade);
    m_audio.DeleteStrokeProxy(before);
    m_audio.DeleteStrokeProxy(after);
}

TEST_F(CFocusTest, EditsOfFocusedRecords)
{
    AddStrokeAt(m_fileA, 60, 0.5f);
    AddStrokeAt(m_fileA, 60, 0.25f);
    AddStrokeAt(m_fileA, 70, 0.5f);
    m_doc->UpdateStructure(); // 70 -> 0, 60 -> 1
    m_view.Take();

    // Without a focused key or stroke: map edits apply, key edits tell anyway, stroke edits neither.
    m_focus->SetMapGain(1.5);
    m_focus->SetMapDetune(-7);
    m_focus->SetNoteGain(2.0);
    m_focus->SetNoteDetune(3);
    m_focus->SetStrokeGain(0.5);
    m_focus->SetStrokeDetune(4);
    EXPECT_FALSE(m_focus->SetZoneTopNote(65));
    EXPECT_FALSE(m_focus->SetStrokeTopStrength(100, true));
    // Two map edits and two note edits make four codes. The stroke edits and the two refused
    // limits add none.
    EXPECT_EQ(Reasons({1, 1, 1, 1}), m_view.Take());
    EXPECT_EQ(1.5, m_focus->GetMapGain());
    EXPECT_EQ(-7, m_focus->GetMapDetune());

    // The focused key and the focused stroke are independent: note edits go to key 62 while stroke
    // edits go to layer 1 of the zone on key 60.
    m_focus->SetKey(62, false);
    m_focus->SelectZoneStroke(1, 1, false);
    m_view.Take();
    m_focus->SetNoteGain(2.0);
    m_focus->SetStrokeGain(0.5);
    m_focus->SetStrokeDetune(4);
    EXPECT_EQ(2.0, m_focus->GetNoteInfo()->m_gain);
    EXPECT_EQ(62, m_focus->GetNoteInfo()->m_no);
    EXPECT_EQ(0.5, m_focus->GetMapStroke()->m_gain);
    EXPECT_EQ(4, m_focus->GetMapStroke()->m_detune);
    // Reads the same stroke through the document, which shows that the focus changed the map's own
    // record.
    EXPECT_EQ(0.5, m_doc->GetMap(0, 0)->FindZone(60)->m_strokes[1]->m_gain);

    // Zone 60 may reach up to 69 (zone 70 above); a note beyond is clamped there.
    EXPECT_TRUE(m_focus->SetZoneTopNote(66));
    EXPECT_EQ(66, m_focus->GetMapZone()->m_topNote);
    // False here means the value was adjusted, not ignored: the top note becomes 69.
    EXPECT_FALSE(m_focus->SetZoneTopNote(75));
    EXPECT_EQ(69, m_focus->GetMapZone()->m_topNote);

    // The weaker stroke's band must stay below the stronger stroke's strength.
    const int strongStrength = m_focus->GetMapZone()->m_strokes[0]->m_relStrength;
    EXPECT_FALSE(m_focus->SetStrokeTopStrength(strongStrength + 5, true));
    // The limit is one below the stronger stroke's strength, so the two bands cannot overlap. A
    // clamped value still counts as an edit and sets the edited flag.
    EXPECT_EQ(strongStrength - 1, m_focus->GetMapStroke()->m_relStrengthTop);
    EXPECT_TRUE(m_focus->GetMapStroke()->m_relStrengthTopEdited);
    EXPECT_TRUE(m_focus->SetStrokeTopStrength(strongStrength - 10, true));
    EXPECT_EQ(strongStrength - 10, m_focus->GetMapStroke()->m_relStrengthTop);
    // Three gain and detune edits plus four limit edits make seven codes; the two clamped calls
    // notify like the others.
    EXPECT_EQ(Reasons({1, 1, 1, 1, 1, 1, 1}), m_view.Take());
}

// The focus holds indices and looks the records up on each call. Once the only zone is gone, index
// 0 is past the end, and the getters answer null instead of a pointer to a removed record.
TEST_F(CFocusTest, StaleIndicesAnswerNull)
{
    AddStrokeAt(m_fileA, 60, 0.5f);
    m_doc->UpdateStructure();
    m_focus->SelectZoneStroke(0, 0, false);
    ASSERT_NE(nullptr, m_focus->GetStroke());
    m_doc->RemoveZone(60);
    m_doc->UpdateStructure();
    EXPECT_EQ(nullptr, m_focus->GetStroke());
    EXPECT_EQ(nullptr, m_focus->GetMapZone());
    EXPECT_EQ(nullptr, m_focus->GetMapStroke());
    EXPECT_EQ(nullptr, m_focus->GetStrokeProxy());
}

TEST_F(CFocusTest, ZoneTopNoteIsClampedIntoTheRoomTheZoneHas)
{
    AddStrokeAt(m_fileA, 40, 0.5f);
    AddStrokeAt(m_fileA, 60, 0.5f);
    AddStrokeAt(m_fileA, 70, 0.5f);
    AddStrokeAt(m_fileA, 100, 0.5f);
    m_doc->UpdateStructure(); // zone ids: 100 -> 0, 70 -> 1, 60 -> 2, 40 -> 3
    // The zone below the edited ones must keep its top note; its value is remembered here and
    // compared after all cases.
    const int lowTop = m_doc->GetMap(0, 0)->FindZone(40)->m_topNote;
    struct SCase
    {
        const char* name;
        int key;
        int note;
        int top;
        // True if the asked note was taken as it is, false if it was clamped. The clamped note is
        // stored either way.
        bool isTaken;
    };
    // The upper limit is the smallest of three: one below the next zone's key, 24 above the zone's
    // own key, and 108. Zone 70 could reach 99 below zone 100, but 70 + 24 = 94 is less, so 97
    // becomes 94. For zone 100 the span would allow 124, so 108 decides. The lower limit is the
    // zone's own key.
    const SCase cases[] = {
        {"inside the room up to the next zone", 60, 69, 69, true},
        {"onto the next zone's key stops below it", 60, 70, 69, false},
        {"far past the next zone stops below it", 60, 75, 69, false},
        {"below the zone's own key stops at the key", 60, 59, 60, false},
        {"the zone's own key", 60, 60, 60, true},
        {"more than the zone span above the key", 70, 97, 94, false},
        {"the highest zone off the keyboard stops at its top", 100, 120, 108, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_focus->SelectZone(m_doc->GetMap(0, 0)->FindZone(c.key)->m_zoneID, false));
        CMapZone* zone = m_focus->GetMapZone();
        ASSERT_EQ(c.key, zone->m_no);
        // Clears the traces of the selection and of earlier cases, so the flag and the single code
        // 1 checked below can come only from this SetZoneTopNote call.
        zone->ClearModifiedFlag();
        m_view.Take();
        EXPECT_EQ(c.isTaken, m_focus->SetZoneTopNote(c.note));
        EXPECT_EQ(c.top, zone->m_topNote);
        EXPECT_TRUE(zone->IsModifiedFlag());
        EXPECT_EQ(Reasons({1}), m_view.Take());
    }
    EXPECT_EQ(lowTop, m_doc->GetMap(0, 0)->FindZone(40)->m_topNote) << "only the focused zone moves";
}
