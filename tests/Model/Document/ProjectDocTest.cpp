/*
 * Tests the project document as the owner of instruments, audio files, zones and strokes: adding,
 * moving and removing them, the values derived on the way, and the modified state. Edits take
 * effect at once, but zone ids are renumbered only by UpdateStructure(), so ExpectConsistent is
 * called with false after a bare edit and with true once the structure is updated. Most tests
 * share the document and the fake audio of the fixture; the last one builds its own document to
 * watch the strokes being released.
 */
#include "DocumentFixture.h"

#include "Model/ZoneOperations.h"

#include <cmath>
#include <functional>
#include <memory>

TEST_F(CDocumentTest, NewDocumentHasOneInstrumentWithOneMap)
{
    ASSERT_EQ(1, m_doc->GetInstrumentCount());
    const CInstrument* instrument = m_doc->GetInstrument(0);
    EXPECT_EQ("Instrument", instrument->m_name);
    EXPECT_EQ(0, instrument->m_id);
    ASSERT_EQ(1, instrument->GetMapCount());
    // One note for each key from 17 to 108, which makes 92.
    EXPECT_EQ(92, instrument->GetMap(0)->GetNoteCount());
    EXPECT_EQ("Untitled", m_doc->GetPath());
    EXPECT_EQ(CAppConstants::GetProductName(), m_doc->GetCreatedByProdName());
    // Without strokes the minimum stays at the largest int, so the first stroke added can only
    // lower it.
    EXPECT_EQ(2147483647, m_doc->GetMinStrength());
    EXPECT_EQ(0, instrument->GetMap(0)->m_id);

    // Reset(true) leaves the document without an instrument, while Reset(false), used by other
    // tests, gives the usual first one.
    m_doc->Reset(true);
    EXPECT_EQ(0, m_doc->GetInstrumentCount());
    EXPECT_FALSE(m_doc->m_modified);
    EXPECT_GE(m_audio.m_cacheClears, 2);
}

TEST_F(CDocumentTest, FindFreeZoneNo)
{
    struct SCase
    {
        std::vector<int> zones;
        int start;
        int direction;
        int expected;
    };
    // Direction 0 searches upward and 1 downward, and the start is returned if it is free. Any
    // other direction does not search, so a taken 60 with direction 2 gives -1. The search ends at
    // 17 and 108, also with -1.
    const SCase cases[] = {
        {{}, 60, 0, 60},       {{}, 60, 5, 60}, // no zones: the start itself whatever the direction
        {{60, 61}, 60, 0, 62}, {{60, 59}, 60, 1, 58}, {{60}, 59, 0, 59},
        {{108}, 108, 0, -1},   {{17}, 17, 1, -1},     {{60}, 60, 2, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.start);
        // Starts each case with no zones and no files; otherwise the second "a.wav" would be
        // refused as a duplicate.
        m_doc->Reset(false);
        const int id = AddFile("a.wav");
        for (int key : c.zones)
            AddStrokeAt(id, key, 0.5f);
        EXPECT_EQ(c.expected, m_doc->FindFreeZoneNo(c.start, c.direction));
    }
}

TEST_F(CDocumentTest, AddStrokeDerivesLoopAndSecondaryStart)
{
    struct SCase
    {
        const char* name;
        double begin, end, start, stop, loopStart, loopLength;
        double expLoopStart, expLoopLength, expXFade, expSecondary;
    };
    // -1 stands for a value not given. The loop then takes the last quarter of the region, at
    // least 1 sample: 10000 gives length 2500 and start 7500. The crossfade is 15 % of the loop
    // length, 375. The secondary start lies 6615 samples, 0.15 s at 44100 Hz, after the start, but
    // not beyond the loop start: with 4000 samples it stops at 3000. In the last row it is 200 +
    // 6615 = 6815.
    const SCase cases[] = {
        {"derived", 0, 10000, -1, -1, -1, -1, 7500, 2500, 375, 6615},
        {"tiny region", 0, 2, -1, -1, -1, -1, 1, 1, 0.15, 1},
        {"secondary capped at loop start", 0, 4000, -1, -1, -1, -1, 3000, 1000, 150, 3000},
        {"given loop", 100, 50000, 200, 40000, 30000, 5000, 30000, 5000, 750, 6815},
    };
    const int file = AddFile("a.wav");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The key is not exact here, so later cases find 60 taken and move to the next free key.
        // That is why the stroke is fetched by its last global id and not by key.
        ASSERT_EQ(0, m_doc->AddStroke(file, 0.5f, 60, 0, c.begin, c.end, c.start, c.stop, c.loopStart, c.loopLength,
                                      false, 0, false));
        const CCommonStroke* stroke = m_doc->FindStroke(m_doc->GetLastGlobalStrokeID());
        ASSERT_NE(nullptr, stroke);
        EXPECT_DOUBLE_EQ(c.expLoopStart, stroke->m_loopStart);
        EXPECT_DOUBLE_EQ(c.expLoopLength, stroke->m_loopLengthLong);
        EXPECT_DOUBLE_EQ(c.expXFade, stroke->m_loopXFadeLengthLong);
        EXPECT_DOUBLE_EQ(c.expSecondary, stroke->m_startSecondary);
        EXPECT_EQ(20.0f, stroke->m_loopDecay);
        EXPECT_TRUE(stroke->m_loopEnabled);
        EXPECT_EQ(0, stroke->m_loopCycle);
        EXPECT_EQ(44100, stroke->m_fileSampleRate);
        // Strength is in thousandths of a decibel, cut towards zero: 20 * log10(0.5) is -6.0206
        // dB, stored as -6020.
        EXPECT_EQ(-6020, stroke->m_strength);
        EXPECT_EQ(440.0, stroke->m_pitch);
        EXPECT_TRUE(stroke->m_shortLoopUsesPitch);
    }
}

TEST_F(CDocumentTest, AddStrokeResults)
{
    const int file = AddFile("a.wav");
    // The results are 0 for added, 1 for a key off the keyboard, 2 for no usable key and 3 for an
    // unknown audio file. The last three arguments are exact key, search direction, and whether to
    // insist on the asked key.
    EXPECT_EQ(1, m_doc->AddStroke(file, 0.5f, 16, 0, 0, 100, -1, -1, -1, -1, true, 0, false));
    EXPECT_EQ(1, m_doc->AddStroke(file, 0.5f, 109, 0, 0, 100, -1, -1, -1, -1, true, 0, false));
    EXPECT_EQ(3, m_doc->AddStroke(file + 1, 0.5f, 60, 0, 0, 100, -1, -1, -1, -1, true, 0, false));
    EXPECT_EQ(0, m_doc->AddStroke(file, 0.5f, 60, 0, 0, 100, -1, -1, -1, -1, true, 0, false));
    // Taken key, another free key found, but the caller insists on the asked one.
    EXPECT_EQ(2, m_doc->AddStroke(file, 0.5f, 60, 0, 0, 100, -1, -1, -1, -1, false, 0, true));
    // Taken key without insisting: the next free key upward.
    EXPECT_EQ(0, m_doc->AddStroke(file, 0.5f, 60, 0, 0, 100, -1, -1, -1, -1, false, 0, false));
    EXPECT_NE(nullptr, m_doc->FindZone(61));
    // Exact key on a taken key adds a second layer.
    EXPECT_EQ(0, m_doc->AddStroke(file, 0.5f, 60, 0, 0, 100, -1, -1, -1, -1, true, 0, false));
    EXPECT_EQ(2, m_doc->FindZone(60)->GetStrokeCount());
    // Nothing free downward from the lowest key.
    AddStrokeAt(file, 17, 0.5f);
    // Key 17 is taken and the search goes down, where the keyboard ends.
    EXPECT_EQ(2, m_doc->AddStroke(file, 0.5f, 17, 0, 0, 100, -1, -1, -1, -1, false, 1, false));
    ExpectConsistent(*m_doc, false);
}

TEST_F(CDocumentTest, StrengthFromRegionPeak)
{
    struct SCase
    {
        float peak;
        int expected;
    };
    // A silent region has no finite level in decibels, so it gets the fixed floor of -200000.
    const SCase cases[] = {{0.5f, -6020}, {1.0f, 0}, {0.25f, -12041}, {0.0f, -200000}};
    const int file = AddFile("a.wav");
    int key = 30;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.peak);
        AddStrokeAt(file, key++, c.peak);
        EXPECT_EQ(c.expected, m_doc->FindStroke(m_doc->GetLastGlobalStrokeID())->m_strength);
    }
    // The extremes follow each added stroke without a structure update: 0 comes from the peak of
    // 1.0, the floor from the silent one.
    EXPECT_EQ(0, m_doc->GetMaxStrength());
    EXPECT_EQ(-200000, m_doc->GetMinStrength());
}

TEST_F(CDocumentTest, IdsAreHandedOutInOrder)
{
    const int a = AddFile("a.wav");
    const int b = AddFile("b.wav");
    EXPECT_EQ(1, a);
    EXPECT_EQ(2, b);
    EXPECT_EQ(2, m_doc->GetMaxAudioFileID());
    EXPECT_EQ(-1, AddFile("a.wav")); // same name twice
    // Each audio file's whole-file stroke took a global id.
    EXPECT_EQ(2, m_doc->GetMaxGlobalStrokeID());
    EXPECT_EQ(2, AddStrokeAt(a, 60, 0.5f));
    EXPECT_EQ(3, AddStrokeAt(b, 62, 0.5f));
    int id = 0;
    EXPECT_TRUE(m_doc->FindAudioFileByName("b.wav", id));
    EXPECT_EQ(b, id);
    EXPECT_FALSE(m_doc->FindAudioFileByName("c.wav", id));
    // Each stroke is preloaded once, in order of its id, including the two whole-file strokes.
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3}), m_audio.m_preloaded);
}

TEST_F(CDocumentTest, QueriesOutOfRangeAnswerNone)
{
    const int file = AddFile("a.wav");
    AddStrokeAt(file, 60, 0.5f);
    m_doc->UpdateStructure();
    EXPECT_EQ(1, m_doc->GetStrokeGlobalID(0, 0));
    EXPECT_EQ(-1, m_doc->GetStrokeGlobalID(1, 0)); // zone index equal to the zone count
    EXPECT_EQ(-1, m_doc->GetStrokeGlobalID(0, 1));
    EXPECT_EQ(-1, m_doc->GetStrokeGlobalID(-1, 0));
    EXPECT_EQ(-1, m_doc->GetZoneAtKey(1, 0, 60));
    EXPECT_EQ(-1, m_doc->GetZoneAtKey(0, 1, 60));
    // Starts from values that are no valid answer here, so the zeros checked below must have been
    // written by LocateStroke.
    int zoneID = 5, layer = 5;
    EXPECT_FALSE(m_doc->LocateStroke(-1, zoneID, layer));
    EXPECT_TRUE(m_doc->LocateStroke(1, zoneID, layer));
    EXPECT_EQ(0, zoneID);
    EXPECT_EQ(0, layer);
}

TEST_F(CDocumentTest, ModifiedFlagsAndDates)
{
    const int file = AddFile("a.wav");
    AddStrokeAt(file, 60, 0.5f);
    EXPECT_TRUE(m_doc->IsModified());
    m_doc->ClearModified();
    EXPECT_FALSE(m_doc->IsModified());
    EXPECT_GT(m_doc->GetLastModifyDate(), 0);
    // The document itself is not touched; IsModified() also has to look into the records below it.
    m_doc->GetMap(0, 0)->m_notes[3]->SetGain(2.0);
    EXPECT_TRUE(m_doc->IsModified());
    m_doc->ClearModified();
    m_doc->GetInstrument(0)->m_lumeoStyle->MarkModified();
    EXPECT_TRUE(m_doc->IsModified());
    m_doc->ClearModified();
    EXPECT_FALSE(m_doc->IsModified());
    // Audio files are not consulted.
    m_doc->m_audioFiles[0]->SetID(file);
    EXPECT_FALSE(m_doc->IsModified());
}

namespace
{
// Time is a global because SetClock is given a plain function, which cannot carry state of its
// own.
int64_t g_clockMs = 0;
int64_t TestClock()
{
    return g_clockMs;
}
} // namespace

TEST_F(CDocumentTest, LastModifyDateFollowsWhatTheInstrumentFileIsEncodedFrom)
{
    CProjectRecord::SetClock(&TestClock);
    g_clockMs = 1000000;
    // Builds the document again after the clock is replaced, so its records carry the test time:
    // 1000000 ms is reported as 1000 seconds.
    m_doc->Reset(false);
    const int file = AddFile("a.wav");
    AddStrokeAt(file, 60, 0.5f);
    EXPECT_EQ(1000, m_doc->GetLastModifyDate());
    CInstrument* instrument = m_doc->GetInstrument(0);

    struct SCase
    {
        const char* name;
        std::function<void()> change;
        bool counts;
    };
    // The rows that count come first and run from 2001 to 2005. The remaining four must leave the
    // date at 2005, although the clock moves on.
    const SCase cases[] = {
        {"sample-library attributes", [&] { instrument->m_sampLibAttrs->SetDecay(3); }, true},
        {"default parameters", [&] { instrument->m_defaultParams->MarkModified(); }, true},
        {"note info", [&] { instrument->GetMap(0)->m_notes[0]->SetGain(2.0); }, true},
        {"map stroke", [&] { instrument->GetMap(0)->m_zones[0]->m_strokes[0]->SetGain(2.0); }, true},
        {"common stroke", [&] { m_doc->m_zones[0]->m_strokes[0]->SetStart(5); }, true},
        {"document itself", [&] { m_doc->MarkModified(); }, false},
        {"audio file", [&] { m_doc->m_audioFiles[0]->SetID(1); }, false},
        {"map audio file", [&] { instrument->GetMap(0)->m_files[0]->SetEnabled(true); }, false},
        {"style block", [&] { instrument->m_lumeoStyle->MarkModified(); }, false},
    };
    int64_t seconds = 2000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int64_t before = m_doc->GetLastModifyDate();
        // Every case gets a second of its own, later than all before, so a change that counts
        // cannot be confused with an earlier one.
        g_clockMs = ++seconds * 1000;
        c.change();
        EXPECT_EQ(c.counts ? seconds : before, m_doc->GetLastModifyDate());
    }
}

TEST_F(CDocumentTest, EmptyDocumentHasNoModifyDate)
{
    m_doc->Reset(true);
    // With no instrument there is nothing to take a date from, and the answer is 0.
    EXPECT_EQ(0, m_doc->GetLastModifyDate());
}

TEST_F(CDocumentTest, RemoveAudioFileRemovesItsStrokesAndMapFilesEverywhere)
{
    const int a = AddFile("a.wav");
    const int b = AddFile("b.wav");
    const int s1 = AddStrokeAt(a, 60, 0.5f);
    AddStrokeAt(b, 60, 0.4f);
    const int s3 = AddStrokeAt(a, 64, 0.5f);
    // The second instrument gives the document another map, so the removal has to reach more than
    // the first one.
    ASSERT_EQ(1, m_doc->AddInstrument("Second"));
    m_doc->UpdateStructure();

    std::vector<int> removed;
    EXPECT_FALSE(m_doc->RemoveAudioFile(99, removed));
    ASSERT_TRUE(m_doc->RemoveAudioFile(a, removed));
    // Sorted before comparing, because the order in which the ids are collected is not part of
    // what is tested.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(std::vector<int>({s1, s3}), removed);
    EXPECT_EQ(nullptr, m_doc->FindZone(64)); // emptied zone went with its stroke
    ASSERT_NE(nullptr, m_doc->FindZone(60));
    for (const CInstrument* instrument : m_doc->m_instruments)
        for (const CMapInfo* map : instrument->m_maps)
        {
            EXPECT_EQ(nullptr, map->FindAudioFile(a));
            EXPECT_NE(nullptr, map->FindAudioFile(b));
        }
    ExpectConsistent(*m_doc, false);
    m_doc->UpdateStructure();
    ExpectConsistent(*m_doc, true);
}

TEST_F(CDocumentTest, AddInstrumentCopyRefusesEmptyAndDuplicateNames)
{
    EXPECT_EQ(-1, m_doc->AddInstrument("Instrument"));
    // Names are trimmed before they are checked, so blanks alone count as empty and "  Strings \t"
    // is stored as "Strings". Refusal is -1; otherwise the new instrument's index is returned. The
    // comparison respects case.
    EXPECT_EQ(-1, m_doc->AddInstrument("   "));
    EXPECT_EQ(1, m_doc->AddInstrument("  Strings \t"));
    EXPECT_EQ("Strings", m_doc->GetInstrument(1)->m_name);
    EXPECT_EQ(1, m_doc->GetInstrument(1)->m_id);
    EXPECT_TRUE(m_doc->HasInstrumentNamed("Strings"));
    EXPECT_FALSE(m_doc->HasInstrumentNamed("strings"));
}

TEST_F(CDocumentTest, StructureStaysConsistentAfterEveryKindOfEdit)
{
    const int a = AddFile("a.wav");
    const int b = AddFile("b.wav");
    struct SStep
    {
        const char* name;
        std::function<void()> edit;
    };
    // Set by the layer step and used by the two move steps. The steps run on one document and
    // build on each other, so their order cannot be changed freely.
    int moved = -1;
    const SStep steps[] = {
        {"strokes on several keys",
         [&]
         {
             for (int k = 0; k < 6; ++k)
                 AddStrokeAt(k % 2 ? a : b, 40 + 3 * k, 0.1f + 0.1f * k);
         }},
        {"layers on one key",
         [&]
         {
             AddStrokeAt(a, 43, 0.9f);
             moved = AddStrokeAt(b, 43, 0.05f);
         }},
        {"second instrument", [&] { ASSERT_EQ(1, m_doc->AddInstrument("Second")); }},
        {"second map",
         [&]
         {
             // The new map is filled from the document before the instrument takes ownership; an
             // empty map would not match the document's zones.
             auto map = std::make_unique<CMapInfo>();
             m_doc->FillMap(*map);
             m_doc->GetInstrument(1)->AddMap(std::move(map));
         }},
        {"move to a new key", [&] { ASSERT_TRUE(m_doc->MoveStroke(moved, 43, 100)); }},
        {"move to an existing key", [&] { ASSERT_TRUE(m_doc->MoveStroke(moved, 100, 40)); }},
        {"remove a stroke",
         [&] { ASSERT_TRUE(m_doc->RemoveStroke(m_doc->m_zones[0]->m_strokes[0]->m_globalID, true)); }},
        {"remove a zone", [&] { ASSERT_TRUE(m_doc->RemoveZone(46)); }},
        {"transpose up", [&] { CTranspose(*m_doc, CTranspose::Up, -1); }},
        {"transpose down from a key", [&] { CTranspose(*m_doc, CTranspose::Down, 50); }},
        {"remap a file", [&] { ASSERT_TRUE(CZoneRemap(*m_doc, a, 70, 2).IsSuccess()); }},
        {"disable a file", [&] { m_doc->SetMapFileEnabled(0, 0, b, false); }},
        {"remove a file",
         [&]
         {
             std::vector<int> removed;
             ASSERT_TRUE(m_doc->RemoveAudioFile(b, removed));
         }},
    };
    // Each step is checked twice: right after the edit, when ids may be out of date, and again
    // once the structure is updated. A failed ASSERT inside a step leaves only its lambda, so the
    // loop goes on, and the trace names the step.
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.edit();
        ExpectConsistent(*m_doc, false);
        m_doc->UpdateStructure();
        ExpectConsistent(*m_doc, true);
    }
}

TEST_F(CDocumentTest, MoveStrokeRefusesSameZoneMissingZoneAndKeysOffTheKeyboard)
{
    const int file = AddFile("a.wav");
    const int id = AddStrokeAt(file, 60, 0.5f);
    // Refused in turn: the same key as target, a source key without a zone, and targets just above
    // and just below the keyboard. The stroke must still be in its zone afterwards.
    EXPECT_FALSE(m_doc->MoveStroke(id, 60, 60));
    EXPECT_FALSE(m_doc->MoveStroke(id, 61, 62));
    EXPECT_FALSE(m_doc->MoveStroke(id, 60, 109));
    EXPECT_FALSE(m_doc->MoveStroke(id, 60, 16));
    EXPECT_NE(nullptr, m_doc->FindZone(60)->FindStroke(id));
    ExpectConsistent(*m_doc, false);
}

TEST_F(CDocumentTest, RemovingAStrokeFromANewZoneRemovesThatZoneNotAnotherWithTheSameStaleID)
{
    const int file = AddFile("a.wav");
    AddStrokeAt(file, 60, 0.5f);
    const int second = AddStrokeAt(file, 62, 0.5f);
    // No structure update yet: both zones still carry the id -1.
    ASSERT_TRUE(m_doc->RemoveStroke(second, true));
    ASSERT_EQ(1, m_doc->GetZoneCount());
    EXPECT_EQ(60, m_doc->m_zones[0]->m_no);
    ExpectConsistent(*m_doc, false);
}

TEST_F(CDocumentTest, DocumentGoesWithEveryStrokeItHolds)
{
    // Each record has one owner, so the sanitizer's leak check covers the records; the strokes are
    // watched here as well, because others may share them.
    std::vector<std::weak_ptr<const CCommonStroke>> strokes;
    {
        CProjectDoc doc;
        const int files[] = {doc.AddAudioFile(CAudioFile(wxString("a.wav"), 44100), true),
                             doc.AddAudioFile(CAudioFile(wxString("b.wav"), 44100), true)};
        ASSERT_EQ(1, doc.AddInstrument("Second"));
        // 3000 strokes on 92 keys pile up to 33 layers on a key, with repeated peaks among them.
        // The exact key flag makes a taken key gain a layer instead of sending the stroke
        // elsewhere.
        for (int s = 0; s < 3000; ++s)
            ASSERT_EQ(0, doc.AddStroke(files[s % 2], 0.1f + 0.1f * static_cast<float>(s % 9), 17 + s % 92, s % 3,
                                       100.0 * s, 100.0 * s + 90, -1, -1, -1, -1, true, 0, false));
        // Moves one stroke between zones, so that a reference left behind by a move would show up
        // in the count below.
        ASSERT_TRUE(doc.MoveStroke(doc.GetStrokeGlobalID(1, 0), doc.GetZone(1)->m_no, 17));
        doc.UpdateStructure();
        for (const CCommonZone* zone : doc.m_zones)
            for (const CCommonStroke* stroke : zone->m_strokes)
                strokes.push_back(stroke->weak_from_this());
        for (const CAudioFile* file : doc.m_audioFiles)
            strokes.push_back(file->m_wholeFileStroke);
        // The 3000 added strokes plus one whole-file stroke for each of the two files; the move
        // neither lost nor doubled one.
        ASSERT_EQ(3002u, strokes.size());
        for (const auto& stroke : strokes)
            EXPECT_EQ(1, stroke.use_count()) << "a stroke the document alone holds";
    }
    for (const auto& stroke : strokes)
        EXPECT_TRUE(stroke.expired());
}
