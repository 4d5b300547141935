/*
 * Checks the pitch estimate on two levels: the spectral analysis on bare sample buffers, and the
 * full estimate that chooses its window from a stroke through a proxy. Generated tones have a
 * known fundamental, and results are compared in cents so that one tolerance suits low and high
 * notes alike. The block autocorrelation and the vote counting inside the analysis are compared
 * with plain loops that define the right answer. Exact comparisons appear where two computations
 * must agree to the last bit or where there is no estimate.
 */
#include "Model/Analysis/PitchEstimate.h"
#include "Model/Analysis/detail/PitchSpectrum.h"

#include "Model/Stroke/StrokeFixture.h"

#include <cstring>
#include <random>
#include <thread>

using namespace StrokeTest;

namespace
{
constexpr int Rate = 44100;

// Note 28 gives about 41.2 Hz and note 100 about 2,637 Hz, the ends of the range tested below.
double KeyFrequency(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Positive when f lies above the reference; 20 cents are about 1.2%. A missing estimate, frequency
// 0, gives minus infinity and so fails a tolerance check instead of passing unnoticed.
double Cents(double f, double reference)
{
    return 1200 * std::log2(f / reference);
}

// N samples of a tone from a quarter second in, as the estimate reads them.
std::vector<float> Tone(double f, const std::vector<double>& harmonics, int n = 16384)
{
    std::vector<float> samples(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double t = (i + Rate / 4) / double(Rate);
        double v = 0;
        // Entry k is the level of harmonic k + 1, so a leading 0 removes the fundamental.
        // Harmonics at or above 22,050 Hz are left out, since they would fold back to other
        // frequencies. The phase step of 0.4 keeps the harmonics from all starting at zero
        // together.
        for (size_t k = 0; k < harmonics.size(); ++k)
            if ((k + 1) * f < Rate / 2)
                v += harmonics[k] * std::sin(2 * M_PI * (k + 1) * f * t + 0.4 * k);
        samples[static_cast<size_t>(i)] = static_cast<float>(0.4 * v);
    }
    return samples;
}
} // namespace

TEST(PitchSpectrum, TransformSizeFollowsTheRate)
{
    // The sizes are powers of two that keep the window between about a quarter and three eighths
    // of a second: 16,384 / 44,100 is 0.37 s and 8,192 / 32,000 is 0.26 s.
    EXPECT_EQ(16384, PitchSpectrum::TransformSize(44100));
    EXPECT_EQ(16384, PitchSpectrum::TransformSize(48000));
    EXPECT_EQ(8192, PitchSpectrum::TransformSize(22050));
    EXPECT_EQ(8192, PitchSpectrum::TransformSize(32000));
}

TEST(PitchSpectrum, SinesAcrossTheKeyboard)
{
    for (int note = 28; note <= 100; note += 3)
    {
        SCOPED_TRACE(note);
        const double f = KeyFrequency(note);
        const auto result = PitchSpectrum::Analyse(Tone(f, {1.0}).data(), 16384, Rate);
        // Spectrum bins are 44,100 / 16,384 = 2.7 Hz apart, while 20 cents at 41.2 Hz are only
        // about 0.5 Hz. The lowest notes therefore pass only if the estimate is finer than a bin.
        EXPECT_NEAR(0.0, Cents(result.frequency, f), 20.0) << result.frequency;
        EXPECT_GT(result.confidence, 0.9f);
    }
}

TEST(PitchSpectrum, HarmonicRichTonesAcrossTheKeyboard)
{
    // A bright tone (1/k) and a hollow one (odd harmonics, strong third).
    const std::vector<double> bright = {1, 0.5, 0.33, 0.25, 0.2, 0.17, 0.14, 0.12, 0.11, 0.1};
    const std::vector<double> hollow = {1, 0, 0.8, 0, 0.5, 0, 0.3};
    // Stopping at note 96 keeps the tenth harmonic of the bright tone, about 20,930 Hz, below half
    // the sample rate, so every note has its full set of harmonics.
    for (int note = 28; note <= 96; note += 4)
        for (const auto* harmonics : {&bright, &hollow})
        {
            SCOPED_TRACE(testing::Message() << note << (harmonics == &bright ? " bright" : " hollow"));
            const double f = KeyFrequency(note);
            const auto result = PitchSpectrum::Analyse(Tone(f, *harmonics).data(), 16384, Rate);
            // Taking a harmonic for the fundamental would miss by far: the second lies 1,200 cents
            // up and the third about 1,902.
            EXPECT_NEAR(0.0, Cents(result.frequency, f), 20.0) << result.frequency;
            EXPECT_GT(result.confidence, 0.8f);
        }
}

TEST(PitchSpectrum, MissingFundamentalIsFoundByTheVoting)
{
    for (double f : {110.0, 196.0, 330.0})
    {
        SCOPED_TRACE(f);
        // For 110 Hz the tone holds 220, 330, 440, 550 and 660 Hz at equal levels and nothing at
        // 110. The answer can only come from what these have in common.
        const auto result = PitchSpectrum::Analyse(Tone(f, {0, 1, 1, 1, 1, 1}).data(), 16384, Rate);
        EXPECT_NEAR(0.0, Cents(result.frequency, f), 20.0) << result.frequency;
    }
}

TEST(PitchSpectrum, SilenceHasNoEstimate)
{
    const std::vector<float> silence(16384, 0.0f);
    const auto result = PitchSpectrum::Analyse(silence.data(), 16384, Rate);
    // Zero for both values is the sign of no estimate, so the comparison is exact.
    EXPECT_EQ(0.0, result.frequency);
    EXPECT_EQ(0.0f, result.confidence);
}

TEST(PitchSpectrum, LowRatesKeepTheBinRangesInsideTheSpectrum)
{
    // At 8,000 Hz the 8,600 Hz bound lies past the spectrum's end.
    const int rate = 8000;
    const int n = PitchSpectrum::TransformSize(rate);
    std::vector<float> samples(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        samples[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * M_PI * 300 * i / rate));
    // The spectrum ends at 4,000 Hz here, so a bin range computed from the fixed bound has to be
    // cut off to stay inside the buffer.
    const auto result = PitchSpectrum::Analyse(samples.data(), n, rate);
    EXPECT_NEAR(0.0, Cents(result.frequency, 300), 25.0);
}

TEST(PitchSpectrum, ConcurrentEstimatesShareThePlannerSafely)
{
    const auto samples = Tone(440, {1.0, 0.5});
    std::vector<std::thread> threads;
    // The threads only read the shared samples, but they all write this count, so it has to be
    // atomic.
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 5; ++i)
                    if (std::fabs(Cents(PitchSpectrum::Analyse(samples.data(), 16384, Rate).frequency, 440)) < 20)
                        ++good;
            });
    // The threads hold references to the locals above, so they must end before the count is read
    // and before the locals go out of scope.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(20, good.load());
}

// The transform of a size is kept between estimates: an estimate gives the same values whatever
// sizes came before it, a size past the kept ones included.
TEST(PitchSpectrum, EstimatesDoNotDependOnTheSizesBefore)
{
    struct SCase
    {
        int rate;
        std::vector<float> samples;
    };
    std::vector<SCase> cases;
    for (int rate : {44100, 8000, 400000})
    {
        const int n = PitchSpectrum::TransformSize(rate);
        std::vector<float> samples(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            samples[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * M_PI * 300 * i / rate) +
                                                                 0.2 * std::sin(2 * M_PI * 900 * i / rate));
        cases.push_back({rate, std::move(samples)});
    }
    std::vector<PitchSpectrum::SResult> first;
    for (const SCase& c : cases)
        first.push_back(PitchSpectrum::Analyse(c.samples.data(), static_cast<int>(c.samples.size()), c.rate));
    // The first pass went 0, 1, 2. Together with it, this order contains each of the six changes
    // from one case to another, and it also runs cases 0 and 2 twice in a row.
    for (size_t order : {0u, 2u, 1u, 0u, 0u, 2u, 2u, 1u})
    {
        SCOPED_TRACE(cases[order].rate);
        const SCase& c = cases[order];
        const auto again = PitchSpectrum::Analyse(c.samples.data(), static_cast<int>(c.samples.size()), c.rate);
        EXPECT_NEAR(0.0, Cents(again.frequency, 300), 25.0);
        // Equal input through an equal transform must repeat every bit, so a tolerance would only
        // hide leftovers from another size.
        EXPECT_EQ(first[order].frequency, again.frequency);
        EXPECT_EQ(first[order].confidence, again.confidence);
        EXPECT_EQ(first[order].spectralEstimate, again.spectralEstimate);
    }
}

namespace
{
class PitchEstimateTest : public CMonoStrokeTest
{
  protected:
    std::unique_ptr<CStrokeProxy> Make(const std::vector<float>& samples) { return MakeMonoProxy(samples, Rate); }
};
} // namespace

TEST_F(PitchEstimateTest, SineOf440HzThroughTheStroke)
{
    auto proxy = Make(Sine(Rate, 440, Rate));
    const CPitchEstimate estimate(*proxy);
    EXPECT_NEAR(440.0, estimate.GetFrequency(), 2.0);
    EXPECT_GT(estimate.GetConfidence(), 0.95f);
    // The estimate switched the proxy to file-frame positions.
    EXPECT_EQ(1, proxy->GetRawPositions());
}

TEST_F(PitchEstimateTest, ShortStrokeIsAnalysedFromItsStart)
{
    // 0.3 s: shorter than N + R / 4.
    auto proxy = Make(Sine(Rate * 3 / 10, 261.63, Rate));
    // The stroke has 13,230 frames. A window of 16,384 starting at frame 11,025 would need 27,409,
    // and even from frame 0 the window is longer than the sound.
    const CPitchEstimate estimate(*proxy);
    EXPECT_NEAR(0.0, Cents(estimate.GetFrequency(), 261.63), 20.0);
}

TEST_F(PitchEstimateTest, ToneThatStopsIsAnalysedBeforeItsEnd)
{
    // 0.6 s of tone, then 1.4 s of silence: the window is moved back into the sound.
    auto proxy = Make(Signal(
        2 * Rate, 1, [](int i, int) { return i < Rate * 6 / 10 ? 0.5 * std::sin(2 * M_PI * 330 * i / Rate) : 0.0; }));
    // The tone ends at frame 26,460, but a window starting a quarter second in would reach to
    // 27,409 and take in some 950 frames of silence.
    const CPitchEstimate estimate(*proxy);
    EXPECT_NEAR(0.0, Cents(estimate.GetFrequency(), 330), 20.0);
    EXPECT_GT(estimate.GetConfidence(), 0.8f);
}

TEST_F(PitchEstimateTest, SilentStrokeHasNoEstimate)
{
    auto proxy = Make(std::vector<float>(Rate, 0.0f));
    const CPitchEstimate estimate(*proxy);
    EXPECT_EQ(0.0, estimate.GetFrequency());
    EXPECT_EQ(0.0f, estimate.GetConfidence());
}

// The autocorrelation of the pitch estimate sums a block of lags side by side; each sum is the float
// a plain loop over the samples gives.
TEST(PitchSpectrum, AutocorrelationOfABlockOfLagsIsThatOfEachLag)
{
    // The highest index read below is 999 + 37 + u, so the buffer must stay longer than 1,036 plus
    // the number of lags.
    std::vector<float> samples(3000);
    uint32_t state = 5;
    for (float& v : samples)
    {
        // Unsigned arithmetic wraps at 32 bits by definition, so the fixed start value gives the
        // same noise in every run.
        state = state * 1664525u + 1013904223u;
        // Reading the 32 bits as signed and dividing by 2^31 spreads the values from -1 to 1.
        v = static_cast<float>(static_cast<int32_t>(state)) / 2147483648.0f;
    }
    // Every block width up to the full one is tried, so partly filled blocks are covered as well
    // as full ones.
    for (int lags = 1; lags <= PitchSpectrum::LagsAtOnce; ++lags)
        for (int k : {1, 7, 1000})
        {
            float sums[PitchSpectrum::LagsAtOnce] = {};
            PitchSpectrum::Autocorrelate(samples.data(), k, 37, lags, sums);
            for (int u = 0; u < lags; ++u)
            {
                // Float addition depends on its order. This loop adds by rising i in single
                // precision, and the block version must add each lag in that same order to match.
                float r = 0.0f;
                for (int i = 0; i < k; ++i)
                    r += samples[static_cast<size_t>(i)] * samples[static_cast<size_t>(i + 37 + u)];
                // Comparing the bytes is stricter than ==, which would take 0.0 and -0.0 for
                // equal.
                EXPECT_EQ(0, std::memcmp(&r, &sums[u], sizeof r)) << lags << " " << k << " " << u;
            }
        }
}

// The votes of the harmonic voting count, for each candidate, the earlier candidates whose band
// overlaps its own, as comparing every pair does; edges that touch do not overlap.
TEST(PitchSpectrum, VotesCountTheEarlierOverlappingBands)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> edge(0, 60);
    for (int round = 0; round < 50; ++round)
    {
        std::vector<PitchSpectrum::SCandidate> candidates;
        for (int i = 0; i < 200; ++i)
        {
            // Whole-numbered edges so that equal and touching edges are common.
            const double lower = edge(random);
            // The width is 1 to 7, so no band is empty, and 200 bands over so short a range
            // overlap often.
            candidates.push_back({{lower, lower + 1 + edge(random) % 7}, 0});
        }
        PitchSpectrum::CountEarlierOverlaps(candidates);
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            // A candidate votes for itself, so the count starts at 1. Bands 10..13, 13..15 and
            // 12..14 in this order get 1, 1 and 3 votes: the second only touches the first, while
            // the third overlaps both.
            int votes = 1;
            for (size_t j = 0; j < i; ++j)
                if (candidates[j].band.Overlaps(candidates[i].band))
                    ++votes;
            ASSERT_EQ(votes, candidates[i].votes) << round << " " << i;
        }
    }
}
