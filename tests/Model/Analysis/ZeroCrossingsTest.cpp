#include "Model/Analysis/ZeroCrossings.h"
#include "Model/Analysis/QuietStart.h"

#include "Model/Stroke/StrokeFixture.h"

#include <limits>

using namespace StrokeTest;

namespace
{
constexpr int Rate = 44100;

// A stroke over a float WAV of the samples, read in file frames (raw positions).
class ZeroCrossingsTest : public CMonoStrokeTest
{
  protected:
    std::unique_ptr<CStrokeProxy> Make(const std::vector<float>& samples, double start = 0)
    {
        auto proxy = MakeMonoProxy(samples, Rate, [start](CCommonStroke& stroke) { stroke.m_start = start; });
        proxy->SetRawPositions(1);
        proxy->SetIgnoreRelease(1);
        return proxy;
    }
};

// Period 100 frames: a crossing every 50 frames.
std::vector<float> Period100(int frames = 44100)
{
    return Signal(frames, 1, [](int f, int) { return 0.5 * std::sin(2 * M_PI * f / 100.0 + 0.3); });
}
} // namespace

TEST_F(ZeroCrossingsTest, SearchesFindTheInterpolatedCrossing)
{
    auto proxy = Make(Period100());
    // Crossings of sin(2 pi f / 100 + 0.3) lie at 50 k - 4.7746.
    const double offset = 0.3 / (2 * M_PI) * 100;
    EXPECT_NEAR(1000 - offset, FindZeroCrossingForward(*proxy, 990, true), 2e-3);
    EXPECT_NEAR(1000 - offset, FindZeroCrossingBackward(*proxy, 1010, true), 2e-3);
    EXPECT_NEAR(1050 - offset, FindNearestZeroCrossing(*proxy, 1040, true), 2e-3);
    EXPECT_NEAR(1000 - offset, FindNearestZeroCrossing(*proxy, 1010, true), 2e-3);
}

TEST_F(ZeroCrossingsTest, StrokeStartingOnAZeroSampleIsItsOwnCrossing)
{
    // Silence up to frame 1015, so every tap around position 0 (frame 1000) reads zero.
    auto proxy = Make(Signal(44100, 1, [](int f, int) { return f <= 1015 ? 0.0 : std::sin(f / 10.0); }), 1000);
    EXPECT_EQ(0.0, FindZeroCrossingForward(*proxy, 0, true));
}

TEST_F(ZeroCrossingsTest, NoCrossingWithinHalfASecondGivesZero)
{
    auto proxy = Make(Signal(44100 * 2, 1, [](int, int) { return 0.25; }));
    EXPECT_EQ(0.0, FindZeroCrossingForward(*proxy, 30000, true));
    EXPECT_EQ(0.0, FindZeroCrossingBackward(*proxy, 60000, true));
}

TEST_F(ZeroCrossingsTest, NearestCrossingPastTheEndIsMinusOne)
{
    auto proxy = Make(Period100(1000));
    EXPECT_EQ(-1.0, FindNearestZeroCrossing(*proxy, 1001, true));
}

TEST_F(ZeroCrossingsTest, PeriodOfASineWorkedExamples)
{
    auto proxy = Make(Period100());
    const double x0 = FindNearestZeroCrossing(*proxy, 1000, true);
    double period = 0;
    EXPECT_EQ(PeriodMeasured, EstimatePeriod(period, *proxy, 100, x0, false));
    EXPECT_NEAR(100.0, period, 0.01);
    // A crossing of either direction counts: 150 is three half periods.
    EXPECT_EQ(PeriodMeasured, EstimatePeriod(period, *proxy, 150, x0, false));
    EXPECT_NEAR(150.0, period, 0.01);
    // From 130 the crossings found lie 150 apart, outside about 122.8 .. 137.7.
    EXPECT_EQ(PeriodNominal, EstimatePeriod(period, *proxy, 130, x0, false));
    EXPECT_EQ(130.0, period);
}

TEST_F(ZeroCrossingsTest, ExpectedPeriodThatIsNoNumberIsReturnedAsItIs)
{
    auto proxy = Make(Period100());
    for (double expected : {0.0, -1.0, std::numeric_limits<double>::infinity()})
    {
        double period = 1;
        EXPECT_EQ(PeriodNominal, EstimatePeriod(period, *proxy, expected, 1000, true));
        EXPECT_EQ(expected, period);
    }
}

TEST_F(ZeroCrossingsTest, QuietStartOfAMonoStrokeSearchesFrom72)
{
    auto proxy = Make(Period100());
    proxy->SetRawPositions(0);
    const CQuietStart quiet(*proxy, 10, true, false);
    // The crossing nearest to position 72, in output positions.
    auto copy = std::make_unique<CStrokeProxy>(*proxy);
    const int expected = static_cast<int>(std::trunc(FindNearestZeroCrossing(*copy, 72, true) + 0.5));
    EXPECT_EQ(expected, quiet.GetFrame());
    EXPECT_GE(quiet.GetFrame(), 72 - 40);
}
