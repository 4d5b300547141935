// The analysis operations that need the project: key frequencies, maps, the stroke cache.
#include "Model/Analysis/PhaseLock.h"
#include "Model/Analysis/PitchDeviation.h"
#include "Model/Analysis/QuietStart.h"
#include "Model/Analysis/StartDetect.h"
#include "Model/MapInfo.h"

#include "Model/Stroke/StrokeFixture.h"

using namespace StrokeTest;

namespace
{
// Equal temperament with note 69 at 440 Hz: twelve notes lower, note 57, gives 220 Hz.
double KeyFrequency(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

class AnalysisDocumentTest : public CAudioDocumentTest
{
  protected:
    // Returns the first map's own record of a stroke, which holds the relative strength. The
    // lookups are chained without null checks, so the map must already have a zone at m_key.
    CMapStroke* MapStroke(int globalID) { return m_doc->GetMap(0, 0)->FindZone(m_key)->FindStroke(globalID); }
    int m_key = 69;
};
} // namespace

TEST_F(AnalysisDocumentTest, AddingAStrokeEstimatesItsPitch)
{
    const int file = AddFile("a.wav", Sine(44100, KeyFrequency(57), 44100), 1, 44100);
    CCommonStroke* stroke = AddStroke(file, 57, 0, 44100);
    ASSERT_NE(nullptr, stroke);
    // 1.5 Hz at 220 Hz is about 12 cents, far less than the distance to the next key.
    EXPECT_NEAR(KeyFrequency(57), stroke->m_pitch, 1.5);
}

TEST_F(AnalysisDocumentTest, PitchDeviationOfAStrokeAtItsKeyIsZero)
{
    for (double detune : {0.0, 20.0, -35.0})
    {
        SCOPED_TRACE(detune);
        // The detuning is in cents, 1,200 to the octave: -35 turns 440 Hz into about 431.2 Hz.
        const double f = KeyFrequency(m_key) * std::pow(2.0, detune / 1200);
        const int file = AddFile("d" + std::to_string(int(detune)) + ".wav", Sine(2 * 44100, f, 44100), 1, 44100);
        CCommonStroke* stroke = AddStroke(file, m_key, 0, 2 * 44100);
        std::unique_ptr<CStrokeProxy> proxy(CStrokeCache::Get()->GetProxy(stroke));
        const CPitchDeviation deviation(*proxy, proxy->GetEndPosition() - 1000);
        // A higher pitch has a shorter period: negative cents.
        EXPECT_NEAR(-detune, deviation.GetCents(), 0.5);
        // Each round removes its stroke so that the next one is again alone on the key.
        m_doc->RemoveStroke(stroke->m_globalID, true);
    }
}

// The right channel is the left one inverted, so their sum is zero at every frame and could not
// reveal the dip; only the levels of the channels show it.
TEST_F(AnalysisDocumentTest, QuietStartOfAStereoStrokeIsTheQuietestFrame)
{
    // Loud everywhere except a dip of 0.01 at file frame 20,000.
    const int file = AddFile(
        "s.wav",
        Signal(60000, 2, [](int f, int c) { return (c ? -0.5 : 0.5) * (std::abs(f - 20000) < 40 ? 0.01 : 1.0); }), 2,
        44100);
    CCommonStroke* stroke = AddStroke(file, m_key, 0, 60000);
    std::unique_ptr<CStrokeProxy> proxy(CStrokeCache::Get()->GetProxy(stroke));
    // Positions count output samples at 35,002 per second, not file frames at 44,100. The dip's
    // centre therefore lies near position 15,874 and its half width of 40 frames shrinks to about
    // 32, which the tolerance of 35 covers.
    const int dip = proxy->ToPosition(20000);
    const CQuietStart quiet(*proxy, dip, true, false);
    EXPECT_NEAR(dip, quiet.GetFrame(), 35);
    // The level is 0.005 in the dip and 0.5 elsewhere, so 0.05 separates the two clearly.
    EXPECT_LT(std::fabs(proxy->Interpolate(0, quiet.GetFrame())), 0.05);
}

TEST_F(AnalysisDocumentTest, StartDetectMovesTheStartToTheFirstAudibleSample)
{
    // 35,002 Hz files: output positions are file frames.
    const int rate = 35002;
    const int loud = AddFile("loud.wav", Signal(rate, 1, [](int f, int) { return f < 700 ? 0.0 : 0.5; }), 1, rate);
    // The square of 0.01 is 0.0001, which never exceeds 0.001, so no audible sample is found in
    // this file.
    const int quiet = AddFile("quiet.wav", Signal(rate, 1, [](int, int) { return 0.01; }), 1, rate);
    CCommonStroke* moved = AddStroke(loud, 60, 0, rate);
    CCommonStroke* kept = AddStroke(quiet, 61, 0, rate);
    m_doc->UpdateStructure();
    // Cleared after the setup, so that a flag seen below can only come from the detection, which
    // runs in the constructor.
    m_doc->ClearModified();
    const CStartDetect detect(*m_doc->GetMap(0, 0));
    // The first position whose square exceeds 0.001 lies where the step rises through 0.0316, a few
    // frames before 700 (the resampling kernel spreads the step).
    EXPECT_NEAR(700, moved->m_start, 8);
    EXPECT_EQ(0.0, kept->m_start);
    // The stroke counts as modified even though its start stayed at 0.
    EXPECT_TRUE(kept->m_modified);
}

TEST_F(AnalysisDocumentTest, PhaseLockAlignsStrokesToTheStrongest)
{
    const int rate = 35002;
    // The three periods, about 44, 19.5 and 10.7 frames, do not fit into each other, so a wrong
    // shift does not match the whole waveform.
    auto tone = [](int f) { return 0.3 * std::sin(f / 7.0) + 0.2 * std::sin(f / 3.1 + 1) + 0.1 * std::sin(f / 1.7); };
    const int a = AddFile("a.wav", Signal(20000, 1, [&](int f, int) { return tone(f); }), 1, rate);
    // The same waveform 37 frames later: its start has to move forward by 37 to line up with the
    // first file.
    const int b = AddFile("b.wav", Signal(20000, 1, [&](int f, int) { return tone(f - 37); }), 1, rate);
    CCommonStroke* reference = AddStroke(a, m_key, 0, 20000);
    CCommonStroke* late = AddStroke(b, m_key, 0, 20000);
    m_doc->UpdateStructure();
    // The strengths in the map, not the order of adding, make the first stroke the reference that
    // keeps its start.
    MapStroke(reference->m_globalID)->m_relStrength = 30000;
    MapStroke(late->m_globalID)->m_relStrength = 1000;
    const CPhaseLock lock(*m_doc->GetMap(0, 0));
    EXPECT_EQ(0.0, reference->m_start);
    EXPECT_EQ(37.0, late->m_start);
}

TEST_F(AnalysisDocumentTest, PhaseLockOfASingleStrokeChangesNothing)
{
    const int a = AddFile("a.wav", Sine(20000, 440, 44100), 1, 44100);
    CCommonStroke* only = AddStroke(a, m_key, 0, 20000);
    m_doc->UpdateStructure();
    m_doc->ClearModified();
    const CPhaseLock lock(*m_doc->GetMap(0, 0));
    EXPECT_EQ(0.0, only->m_start);
    // With nothing to align to, the stroke is not even flagged, unlike a stroke that start
    // detection leaves in place.
    EXPECT_FALSE(only->m_modified);
}
