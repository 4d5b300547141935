/*
 * Runs the automatic loop search on synthetic tones of known frequency and compares the loop with
 * the period that frequency implies. The fixture builds a proxy over the samples and presets its
 * stroke with a pitch and an enabled short loop. Constructing the search object does all the work;
 * the results are then read from its status, from the stroke and from the proxy. Because the tones
 * come from formulas, the same formula can be evaluated beside the loop start to prove that a
 * crossing is there.
 */
#include "Model/Analysis/AutoLoop.h"
#include "Model/Analysis/ZeroCrossings.h"

#include "Model/Stroke/StrokeFixture.h"

using namespace StrokeTest;

namespace
{
constexpr int Rate = 44100;
// Three seconds are 132,300 frames, which leaves ample sound on both sides of the preset loop
// start at 50,000.
constexpr int Frames = 3 * Rate;

struct SSignal
{
    const char* name;
    std::function<double(double t, double f)> value; // t in seconds
};

// Band-limited saw (harmonics below 15 kHz) and a decaying tone with harmonics of falling level.
const SSignal Signals[] = {
    {"sine", [](double t, double f) { return 0.5 * std::sin(2 * M_PI * f * t); }},
    {"saw",
     [](double t, double f)
     {
         double v = 0;
         // At 987.77 Hz the sum ends with k = 15, about 14,817 Hz. Staying below half the sample
         // rate keeps harmonics from folding back as false tones.
         for (int k = 1; k * f < 15000; ++k)
             v += (k % 2 ? 1.0 : -1.0) * std::sin(2 * M_PI * k * f * t) / k;
         return 0.3 * v;
     }},
    {"decaying harmonics",
     [](double t, double f)
     {
         double v = 0;
         for (int k = 1; k <= 6; ++k)
             v += std::sin(2 * M_PI * k * f * t + 0.7 * k) / (k * k);
         // At the preset loop start, 1.13 s in, the decay has left about 47% of the level, so the
         // periods the search compares differ in height.
         return 0.5 * v * std::exp(-t / 1.5);
     }},
};

class AutoLoopTest : public CMonoStrokeTest
{
  protected:
    // The pitch is stored as given and need not match the samples, which lets a test pass 0 or -1.
    // The preset start of 50,000 and length of 1,000 also serve as known values to tell whether a
    // search changed the stroke.
    std::unique_ptr<CStrokeProxy> Make(const std::vector<float>& samples, double pitch)
    {
        return MakeMonoProxy(samples, Rate,
                             [pitch](CCommonStroke& stroke)
                             {
                                 stroke.m_loopEnabled = true;
                                 stroke.m_shortLoopEnabled = true;
                                 stroke.m_loopStart = 50000;
                                 stroke.m_loopLengthShort = 1000;
                                 stroke.m_pitch = pitch;
                             });
    }
};
} // namespace

TEST_F(AutoLoopTest, LoopIsAWholeNumberOfPeriodsAtAZeroCrossing)
{
    for (const auto& signal : Signals)
        for (double f : {65.41, 110.0, 261.63, 440.0, 987.77})
            for (int periods : {1, 4})
            {
                SCOPED_TRACE(testing::Message() << signal.name << " " << f << " Hz, " << periods << " periods");
                auto proxy = Make(Signal(Frames, 1, [&](int i, int) { return signal.value(double(i) / Rate, f); }), f);
                const CAutoLoop loop(*proxy, true, periods, 0);
                EXPECT_EQ(CAutoLoop::Measured, loop.GetStatus());
                // The loop of n output samples at the tuned rate spans the periods in file frames.
                const double fileLength = proxy->GetLoopLength() * (double(Rate) / proxy->GetSampleRate());
                // The tolerance grows with the number of periods: four periods at 440 Hz are
                // 400.91 frames, give or take 0.08.
                EXPECT_NEAR(periods * Rate / f, fileLength, 0.02 * periods);
                EXPECT_NEAR(periods * Rate / f, m_stroke->m_loopLengthShort, 0.02 * periods);
                // The loop start lies on a crossing: the signal changes sign within a frame of it.
                const double start = m_stroke->m_loopStart;
                const double before = signal.value((start - 1) / Rate, f);
                const double after = signal.value((start + 1) / Rate, f);
                // The product is negative only when the two values have opposite signs, so the
                // waveform must cross zero between them.
                EXPECT_LT(before * after, 0) << start;
                // Rounding to whole samples needs at most half a sample of retuning.
                const int n = proxy->GetLoopLength();
                // For n = 100 the bound is about 8.6 cents. The 1e-9 only absorbs floating-point
                // error.
                EXPECT_LE(std::fabs(proxy->GetTuneCorrection()), 1200 * std::log2(1 + 0.5 / n) + 1e-9);
            }
}

TEST_F(AutoLoopTest, MeasuredLengthOf100Point4GivesLength100AndAbout7Cents)
{
    // A period of 100.4 output samples (35,002 per second).
    const double f = 35002.0 / 100.4;
    auto proxy = Make(Sine(Frames, f, Rate), f);
    const CAutoLoop loop(*proxy, true, 1, 0);
    EXPECT_EQ(CAutoLoop::Measured, loop.GetStatus());
    EXPECT_EQ(100, proxy->GetLoopLength());
    // 100.4 rounds to 100, and the ratio 100.4 / 100 = 1.004 is about 6.91 cents.
    EXPECT_NEAR(1200 * std::log2(1.004), proxy->GetTuneCorrection(), 0.05);
}

TEST_F(AutoLoopTest, NoPitchEstimateFindsNoLoopAndChangesNothing)
{
    for (double pitch : {0.0, -1.0})
    {
        SCOPED_TRACE(pitch);
        auto proxy = Make(Sine(Frames, 440, Rate), pitch);
        // A value other than zero, so that a reset of the adjustment would show as well.
        m_stroke->m_loopLengthAdjustShort = 3.0;
        const CAutoLoop loop(*proxy, true, 4, 0);
        EXPECT_EQ(CAutoLoop::NoLoop, loop.GetStatus());
        EXPECT_EQ(1000.0, m_stroke->m_loopLengthShort);
        EXPECT_EQ(50000.0, m_stroke->m_loopStart);
        EXPECT_EQ(3.0, m_stroke->m_loopLengthAdjustShort);
    }
}

TEST_F(AutoLoopTest, SearchModesPickTheCrossingBeforeOrAfter)
{
    const double f = 441.0; // a crossing every 50 frames
    for (int mode : {CAutoLoop::CrossingBefore, CAutoLoop::CrossingAfter})
    {
        SCOPED_TRACE(mode);
        auto proxy = Make(Sine(Frames, f, Rate), f);
        // Frame 50,000 is exactly 500 periods in and so a crossing. Adding 25 puts the start
        // midway between the crossings at 50,000 and 50,050, so neither is nearer and the mode
        // alone decides.
        const double oldStart = m_stroke->m_loopStart + 25;
        m_stroke->m_loopStart = oldStart;
        const CAutoLoop loop(*proxy, true, 2, mode);
        EXPECT_EQ(CAutoLoop::Measured, loop.GetStatus());
        if (mode == CAutoLoop::CrossingBefore)
            EXPECT_NEAR(oldStart - 25, m_stroke->m_loopStart, 2.0);
        else
            EXPECT_NEAR(oldStart + 25, m_stroke->m_loopStart, 2.0);
    }
}
