/*
 * Checks when a change marks a document record as modified and stamps its date, and what a copy
 * duplicates, shares or resets. The date tests install a clock that reads a global millisecond
 * value, so each sets that value before the call that stamps and removes the clock at the end. The
 * audio file tests use the document fixture, which is told through m_audio which files are
 * missing.
 */
#include "DocumentFixture.h"

#include "common/TempDir.h"

#include <fstream>
#include <memory>

namespace
{
int64_t g_nowMs = 0;
int64_t FixedClock()
{
    return g_nowMs;
}
} // namespace

TEST(ProjectRecord, DateIsWholeSecondsOrMinusOneOutsideThe32BitRange)
{
    struct SCase
    {
        int64_t milliseconds;
        int64_t expected;
    };
    // Milliseconds are cut, not rounded, to whole seconds: 999 gives 0 and 2147483646999 gives
    // 2147483646, the largest date still accepted.
    const SCase cases[] = {
        {0, 0},
        {999, 0},
        {1700000000123, 1700000000},
        {2147483646999, 2147483646},
        {2147483647000, -1}, // 2147483647 s is no longer a valid date
        {-1, -1},
    };
    CProjectRecord::SetClock(&FixedClock);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.milliseconds);
        g_nowMs = c.milliseconds;
        CProjectRecord record;
        record.MarkModified();
        EXPECT_TRUE(record.m_modified);
        EXPECT_EQ(c.expected, record.m_modifyDate);
    }
    // The clock belongs to the class, not to one record, so it would stay in force for later
    // tests.
    CProjectRecord::SetClock(nullptr);
}

TEST(ProjectRecord, SetModifiedStampsOnlyWhenSet)
{
    CProjectRecord::SetClock(&FixedClock);
    g_nowMs = 5000;
    CProjectRecord record;
    record.SetModified(false);
    EXPECT_FALSE(record.m_modified);
    EXPECT_EQ(0, record.m_modifyDate);
    record.SetModified(true);
    EXPECT_EQ(5, record.m_modifyDate);
    // The clock moves on so that a wrong stamp would show as 9; clearing the flag must keep the 5.
    g_nowMs = 9000;
    record.SetModified(false);
    EXPECT_FALSE(record.m_modified);
    EXPECT_EQ(5, record.m_modifyDate);
    CProjectRecord::SetClock(nullptr);
}

TEST(CommonStroke, CopyIsANewStrokeAndTheLastHolderDeletesIt)
{
    auto stroke = std::make_shared<CCommonStroke>();
    stroke->SetBegin(10);
    std::shared_ptr<CCommonStroke> share = stroke->shared_from_this();
    EXPECT_EQ(2, stroke.use_count());
    // Copying the object rather than the pointer starts a separate owner count, so this one is 1
    // while the original stays at 2.
    const auto copy = std::make_shared<CCommonStroke>(*stroke);
    EXPECT_EQ(1, copy.use_count());
    EXPECT_EQ(10, copy->m_begin);
    EXPECT_TRUE(copy->m_modified);
    const std::weak_ptr<CCommonStroke> watch = stroke;
    stroke.reset();
    EXPECT_FALSE(watch.expired());
    share.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(CommonStroke, FadeLengthsAreGivenAsWholeNumbers)
{
    CCommonStroke stroke;
    EXPECT_EQ(1000.0f, stroke.m_fadeInLength);
    stroke.SetFadeInLength(3);
    stroke.SetFadeOutLength(441);
    EXPECT_EQ(3.0f, stroke.m_fadeInLength);
    EXPECT_EQ(441.0f, stroke.m_fadeOutLength);
}

TEST(MapInfo, NewMapHasOneNoteInfoPerKeyOfTheKeyboard)
{
    CAppConstants::Create();
    CMapInfo map;
    // Keys 17 to 108 inclusive make 108 - 17 + 1 = 92.
    ASSERT_EQ(92, map.GetNoteCount());
    EXPECT_EQ(17, map.m_notes.front()->m_no);
    EXPECT_EQ(108, map.m_notes.back()->m_no);
    EXPECT_EQ("Map", map.m_name);
    EXPECT_EQ(-1, map.m_id);
}

TEST(InstrumentRecord, CopyIsDeepAndUnmodified)
{
    CAppConstants::Create();
    CInstrument instrument(0);
    instrument.SetName("Piano");
    instrument.m_defaultParams->SetBufferSize(3);
    instrument.m_defaultParams->m_buffer[1] = 0x7f;
    CInstrumentZone zone;
    zone.m_no = 60;
    instrument.AddZone(zone);
    instrument.AddMap(std::make_unique<CMapInfo>());
    ASSERT_TRUE(instrument.m_modified);

    CInstrument copy(instrument);
    EXPECT_FALSE(copy.m_modified);
    EXPECT_EQ("Piano", copy.m_name);
    EXPECT_NE(instrument.m_zones[0], copy.m_zones[0]);
    EXPECT_NE(instrument.m_maps[0], copy.m_maps[0]);
    EXPECT_NE(instrument.m_defaultParams->GetBuffer(), copy.m_defaultParams->GetBuffer());
    EXPECT_EQ(0x7f, copy.m_defaultParams->m_buffer[1]);
    EXPECT_EQ(3, copy.m_defaultParams->m_bufferSize);
}

TEST_F(CDocumentTest, CopyingAnAudioFileSharesItsWholeFileStroke)
{
    CTempDir dir;
    // These four bytes hold no format or length, so the rate and the end expected below cannot
    // come from them.
    std::ofstream(dir / "a.wav") << "RIFF";
    CAudioFile file(wxString(dir / "a.wav"));
    EXPECT_EQ(44100, file.m_sampleRate);
    ASSERT_TRUE(file.MakeWholeFileStroke(7));
    CCommonStroke* whole = file.GetWholeFileStroke();
    EXPECT_EQ(7, whole->m_globalID);
    EXPECT_EQ(100000, whole->m_end);
    EXPECT_EQ(100000, whole->m_stop);
    {
        CAudioFile copy(file);
        EXPECT_EQ(whole, copy.GetWholeFileStroke());
        EXPECT_EQ(2, file.m_wholeFileStroke.use_count());
    }
    EXPECT_EQ(1, file.m_wholeFileStroke.use_count());
}

TEST_F(CDocumentTest, AudioFileThatDoesNotOpenKeepsUnknownRate)
{
    // The missing set takes full paths, so a temporary object turns the relative name into the
    // path that the next one will have.
    m_audio.m_missing.insert(CAudioFile(wxString("gone.wav")).GetFullPath().ToStdString());
    CAudioFile file(wxString("gone.wav"));
    EXPECT_EQ(-1, file.GetSampleRate());
    EXPECT_FALSE(file.MakeWholeFileStroke(0));
    EXPECT_EQ(nullptr, file.m_wholeFileStroke);
    EXPECT_EQ("0 KB", file.GetSizeText());
    EXPECT_EQ("NULL", CAudioFile(wxString("")).GetFullPath());
}
