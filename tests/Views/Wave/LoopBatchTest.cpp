// "Apply Loop" stroke by stroke, without a window, on strokes recorded as 24-bit tones: long loops
// copied, varied and moved where they do not fit, short loops fitted to each stroke's own tone,
// stops held inside shorter strokes, and the notes the report lists.
#include "Views/Wave/LoopBatch.h"

#include "Views/Wave/ToneProject.h"
#include "Views/Wave/WaveEdit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace
{
class LoopBatchTest : public testing::Test
{
  protected:
    // The reference on A3 (220 Hz, 2 s) and its proxy as the loop page holds it.
    void SetUp() override
    {
        m_reference = m_project.AddTone(220.0, 2.0, 57);
        ASSERT_NE(nullptr, m_reference);
        m_referenceProxy = CToneProject::Proxy(*m_reference);
        ASSERT_NE(nullptr, m_referenceProxy);
        m_rate = m_referenceProxy->GetSampleRate();
        ASSERT_GT(m_rate, 0);
    }
    CCommonStroke* Add(double frequency, double seconds, int key)
    {
        CCommonStroke* stroke = m_project.AddTone(frequency, seconds, key);
        EXPECT_NE(nullptr, stroke);
        return stroke;
    }
    // The batch over every stroke of the document, the reference included, as the page walks them.
    CLoopBatch Run(int variation, unsigned seed)
    {
        CLoopBatch batch(*m_referenceProxy, *m_reference, variation, seed);
        for (CCommonStroke* stroke : CToneProject::Strokes())
            EXPECT_TRUE(batch.Apply(*stroke, CToneProject::Doc()));
        return batch;
    }

    CToneProject m_project;
    CCommonStroke* m_reference = nullptr;
    CToneProject::ProxyPtr m_referenceProxy;
    int m_rate = 0;
};

TEST_F(LoopBatchTest, LongLoopIsCopiedAndMovedInsideShorterStrokes)
{
    CCommonStroke* fits = Add(261.63, 2.0, 60);
    CCommonStroke* shorter = Add(293.66, 0.8, 62);
    // Shorter than the loop itself, on the same key: the note is listed once per stroke.
    CCommonStroke* tiny = Add(293.66, 0.3, 62);
    const int S = m_rate / 2;
    const int L = m_rate * 4 / 10;
    m_reference->SetShortLoopEnabled(false);
    m_reference->SetLoopEnabled(true);
    m_referenceProxy->SetLoopStart(S);
    m_referenceProxy->SetLoopLength(L);
    m_referenceProxy->SetLoopXFadeLength(3000);
    m_reference->SetLoopXFModeLong(2);
    for (CCommonStroke* stroke : {fits, shorter, tiny})
        stroke->SetShortLoopEnabled(true);

    const CLoopBatch batch = Run(0, 1);

    for (CCommonStroke* stroke : {fits, shorter, tiny})
    {
        SCOPED_TRACE(stroke->m_globalID);
        EXPECT_TRUE(stroke->m_loopEnabled);
        EXPECT_FALSE(stroke->m_shortLoopEnabled);
        EXPECT_EQ(2, stroke->m_loopXFModeLong);
        EXPECT_EQ(3000, CToneProject::Proxy(*stroke)->GetLoopXFadeLength());
    }
    const auto fitsProxy = CToneProject::Proxy(*fits);
    EXPECT_EQ(S, fitsProxy->GetLoopStart());
    EXPECT_EQ(L, fitsProxy->GetLoopLength());
    // Moved to end just before the stroke's end, its length kept.
    const auto shorterProxy = CToneProject::Proxy(*shorter);
    EXPECT_EQ(L, shorterProxy->GetLoopLength());
    EXPECT_EQ(shorterProxy->GetEndPosition() - 1, shorterProxy->GetLoopStart() + shorterProxy->GetLoopLength());
    const auto tinyProxy = CToneProject::Proxy(*tiny);
    EXPECT_EQ(1, tinyProxy->GetLoopStart());
    EXPECT_EQ(tinyProxy->GetEndPosition() - 2, tinyProxy->GetLoopLength());
    // The reference keeps its own loop.
    EXPECT_EQ(S, m_referenceProxy->GetLoopStart());
    EXPECT_EQ(L, m_referenceProxy->GetLoopLength());

    const std::vector<wxString> moved = {NoteNumberToName(62), NoteNumberToName(62)};
    EXPECT_EQ(moved, batch.GetMoved());
    EXPECT_TRUE(batch.GetNoCycle().empty());
    EXPECT_EQ(WaveEdit::LoopReport(moved, {}), batch.GetReport());
    EXPECT_NE(wxString::npos, batch.GetReport().find("Could not apply settings for note(s):"));
}

TEST_F(LoopBatchTest, LongLoopLengthsVaryWithinTheVariation)
{
    // Long enough for the longest varied loop (0.25 s + 1.245 x 0.5 s).
    for (int key = 60; key < 66; ++key)
        Add(261.63, 1.0, key);
    const int L = m_rate / 2;
    m_reference->SetShortLoopEnabled(false);
    m_referenceProxy->SetLoopStart(m_rate / 4);
    m_referenceProxy->SetLoopLength(L);
    // A crossfade as long as the loop: shorter varied loops get it cut to their own length.
    m_referenceProxy->SetLoopXFadeLength(L);

    const CLoopBatch batch = Run(25, 5);

    std::set<int> lengths;
    bool isAnyShorter = false;
    for (CCommonStroke* stroke : CToneProject::Strokes())
        if (stroke != m_reference)
        {
            const auto proxy = CToneProject::Proxy(*stroke);
            const int length = proxy->GetLoopLength();
            EXPECT_GE(length, static_cast<int>(0.75 * L));
            EXPECT_LE(length, static_cast<int>(1.245 * L) + 1);
            EXPECT_NEAR(std::min(L, length), proxy->GetLoopXFadeLength(), 1);
            isAnyShorter = isAnyShorter || length < L - 1;
            lengths.insert(length);
        }
    EXPECT_TRUE(isAnyShorter);
    EXPECT_GT(lengths.size(), 1u);
    EXPECT_TRUE(batch.GetMoved().empty());
    EXPECT_TRUE(batch.GetReport().empty());
}

TEST_F(LoopBatchTest, ShortLoopIsFittedToEachStrokesOwnTone)
{
    struct STarget
    {
        double frequency;
        double seconds;
        int key;
        bool isMoved;
    };
    // The reference's span is 6 periods of 220 Hz after its loop start at 0.5 s: the 0.4 s stroke
    // cannot hold it.
    const STarget targets[] = {{261.63, 1.5, 60, false}, {329.63, 1.5, 64, false}, {440.0, 0.4, 69, true}};
    std::vector<CCommonStroke*> strokes;
    for (const STarget& target : targets)
        strokes.push_back(Add(target.frequency, target.seconds, target.key));
    m_reference->SetLoopEnabled(true);
    m_reference->SetShortLoopEnabled(true);
    m_reference->SetShortLoopUsesPitch(true);
    m_reference->SetLoopCyclesShort(4);
    m_referenceProxy->SetLoopStart(m_rate / 2);
    m_referenceProxy->SetShortLoopXFade(25);

    const CLoopBatch batch = Run(25, 9);

    std::vector<wxString> moved;
    for (size_t i = 0; i < strokes.size(); ++i)
    {
        SCOPED_TRACE(targets[i].key);
        CCommonStroke* stroke = strokes[i];
        EXPECT_TRUE(stroke->m_loopEnabled);
        EXPECT_TRUE(stroke->m_shortLoopEnabled);
        EXPECT_EQ(25, stroke->m_loopXFadeShort);
        const auto proxy = CToneProject::Proxy(*stroke);
        // Four whole periods of the stroke's own tone.
        const double periods = proxy->GetLoopLength() * targets[i].frequency / proxy->GetSampleRate();
        EXPECT_NEAR(4.0, periods, 0.1);
        EXPECT_GE(proxy->GetLoopStart(), 0);
        EXPECT_LE(proxy->GetLoopStart() + proxy->GetLoopLength(), proxy->GetEndPosition());
        if (targets[i].isMoved)
            moved.push_back(NoteNumberToName(targets[i].key));
    }
    EXPECT_EQ(moved, batch.GetMoved());
    EXPECT_TRUE(batch.GetNoCycle().empty());
}

TEST_F(LoopBatchTest, ShortLoopWithoutCycleTimeIsReported)
{
    CCommonStroke* tone = Add(261.63, 1.5, 60);
    // A rumble far below its key: no period lies near the length the key expects.
    CCommonStroke* rumble = Add(25.0, 1.5, 62);
    m_reference->SetLoopEnabled(true);
    m_reference->SetShortLoopEnabled(true);
    m_reference->SetShortLoopUsesPitch(false);
    m_reference->SetLoopCyclesShort(4);
    m_referenceProxy->SetLoopStart(m_rate / 2);

    const CLoopBatch batch = Run(0, 1);

    EXPECT_TRUE(tone->m_shortLoopEnabled);
    EXPECT_TRUE(rumble->m_shortLoopEnabled);
    EXPECT_TRUE(batch.GetMoved().empty());
    const std::vector<wxString> noCycle = {NoteNumberToName(62)};
    EXPECT_EQ(noCycle, batch.GetNoCycle());
    EXPECT_EQ(WaveEdit::LoopReport({}, noCycle), batch.GetReport());
    EXPECT_NE(wxString::npos, batch.GetReport().find("Reverted to nominal loop lengths..."));
}

TEST_F(LoopBatchTest, StopIsCopiedAndHeldInsideShorterStrokes)
{
    CCommonStroke* longer = Add(261.63, 2.0, 60);
    CCommonStroke* shorter = Add(293.66, 0.5, 62);
    m_reference->SetLoopEnabled(false);
    m_referenceProxy->SetStop(m_rate);
    m_referenceProxy->SetFadeOutLength(2000);
    const int stop = m_referenceProxy->GetStopPosition();

    const CLoopBatch batch = Run(25, 1);

    const auto longerProxy = CToneProject::Proxy(*longer);
    const auto shorterProxy = CToneProject::Proxy(*shorter);
    EXPECT_FALSE(longer->m_loopEnabled);
    EXPECT_FALSE(shorter->m_loopEnabled);
    EXPECT_EQ(stop, longerProxy->GetStopPosition());
    EXPECT_EQ(shorterProxy->GetEndPosition(), shorterProxy->GetStopPosition());
    EXPECT_EQ(2000, longerProxy->GetFadeOutLength());
    EXPECT_EQ(2000, shorterProxy->GetFadeOutLength());
    EXPECT_EQ(std::vector<wxString>{NoteNumberToName(62)}, batch.GetMoved());
}

TEST_F(LoopBatchTest, ReferenceAloneChangesNothing)
{
    const int start = m_referenceProxy->GetLoopStart();
    const int length = m_referenceProxy->GetLoopLength();
    CLoopBatch batch(*m_referenceProxy, *m_reference, 25, 1);
    EXPECT_TRUE(batch.Apply(*m_reference, CToneProject::Doc()));
    EXPECT_EQ(start, m_referenceProxy->GetLoopStart());
    EXPECT_EQ(length, m_referenceProxy->GetLoopLength());
    EXPECT_TRUE(batch.GetReport().empty());
}
} // namespace
