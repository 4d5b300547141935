// Trace computation without a window: the min/max summary answers as the samples do, every column
// of a trace holds its range's minimum and maximum, the single-sample form below two samples per
// column, envelopes, and ranges that reach outside the samples or have no width.
#include "Views/WaveGraph/WaveTrace.h"

#include "Views/WaveGraph/MemoryWaveSource.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// One generator fills the channels in turn, so they differ from each other, while the same seed
// gives the same samples on each run and a failing position can be looked up again. Values lie in
// [-1, 1).
std::vector<std::vector<float>> Noise(int channels, int length, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<std::vector<float>> out(static_cast<size_t>(channels));
    for (auto& channel : out)
    {
        channel.resize(static_cast<size_t>(length));
        for (float& v : channel)
            v = value(random);
    }
    return out;
}

// Room for two points per column in each lane: a minimum and a maximum, or one point per sample
// while a column holds at most two.
SPlotTrace Trace(int lanes, int width)
{
    SPlotTrace trace;
    trace.Allocate(lanes, 2 * width);
    return trace;
}

constexpr double Scale = 1.0;
constexpr int LaneHeight = 1000;
} // namespace

TEST(WaveTraceTest, SummaryAnswersAsTheSamplesDo)
{
    // Positions run from -37 up to the exclusive end 299970, so code that mixes up a position and
    // a vector index gives wrong answers here.
    CMemoryWaveSource source(Noise(2, 300007, 1), -37);
    CWaveSummary summary;
    summary.Build(source);
    ASSERT_TRUE(summary.IsBuilt());
    std::mt19937 random(2);
    // Both bounds can be drawn. GetEnd() is a valid draw because it can serve as the exclusive end
    // of a range.
    std::uniform_int_distribution<int> position(source.GetBegin(), source.GetEnd());
    for (int i = 0; i < 2000; ++i)
    {
        int from = position(random);
        int to = position(random);
        if (from > to)
            std::swap(from, to);
        // Every third range is short, 0 to 297 samples. When i is a multiple of 300 the length is
        // 0, so the empty case is certain to be reached.
        if (i % 3 == 0)
            to = std::min(from + i % 300, source.GetEnd());
        const int channel = i % 2;
        float lo = 0;
        float hi = 0;
        if (from == to)
        {
            // An empty range has no minimum, so MinMax reports false. DirectMinMax must not be
            // asked: it would dereference an element outside the range.
            EXPECT_FALSE(summary.MinMax(source, channel, from, to, lo, hi));
            continue;
        }
        ASSERT_TRUE(summary.MinMax(source, channel, from, to, lo, hi));
        float directLo = 0;
        float directHi = 0;
        source.DirectMinMax(channel, from, to, directLo, directHi);
        ASSERT_EQ(directLo, lo) << from << ".." << to;
        ASSERT_EQ(directHi, hi) << from << ".." << to;
    }
}

TEST(WaveTraceTest, EachColumnHoldsTheMinimumAndMaximumOfItsRange)
{
    CMemoryWaveSource source(Noise(2, 1000003, 3));
    CWaveSummary summary;
    summary.Build(source);
    struct SCase
    {
        const char* name;
        int start;
        int end;
    };
    // Over 1600 columns these give about 625, 332 and 2.5 samples per column. The uneven divisions
    // make column widths vary, and 2.5 stays just above the two samples at which the single-sample
    // form ends.
    const SCase cases[] = {{"whole", 0, 1000003}, {"middle", 123457, 654321}, {"short", 5000, 9000}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SPlotTrace fast = Trace(2, 1600);
        SPlotTrace direct = Trace(2, 1600);
        // Build has already read the source, so the count restarts here; it is saved before the
        // direct trace adds its own reads.
        source.samplesRead = 0;
        CTraceBuilder::Compute(fast, source, &summary, c.start, c.end, Scale, LaneHeight);
        const int64_t fastReads = source.samplesRead;
        CTraceBuilder::Compute(direct, source, nullptr, c.start, c.end, Scale, LaneHeight);
        // The count is per lane: 1600 columns of two points, not doubled for the second lane.
        ASSERT_EQ(2 * 1600, fast.used);
        ASSERT_EQ(direct.used, fast.used);
        for (int lane = 0; lane < 2; ++lane)
            for (int j = 0; j < 1600; ++j)
            {
                float lo = 0;
                float hi = 0;
                // Column j ends where column j + 1 begins, so neighbours neither overlap nor leave
                // a gap. DirectMinMax does not add to samplesRead.
                source.DirectMinMax(lane, CTraceBuilder::ColumnBegin(c.start, c.end, 1600, j),
                                    CTraceBuilder::ColumnBegin(c.start, c.end, 1600, j + 1), lo, hi);
                const auto* points = fast.Lane(lane);
                ASSERT_EQ(j, points[2 * j].x);
                ASSERT_EQ(CTraceBuilder::Row(lo, Scale, LaneHeight), points[2 * j].y) << lane << " " << j;
                ASSERT_EQ(CTraceBuilder::Row(hi, Scale, LaneHeight), points[2 * j + 1].y) << lane << " " << j;
                ASSERT_EQ(points[2 * j].y, direct.Lane(lane)[2 * j].y);
            }
        // The summary reads only the ragged ends of the columns.
        if (c.end - c.start > 100000)
        {
            // The count covers both channels: reading every sample of the whole stroke would take
            // about 2000000, against a limit of 500001 here.
            EXPECT_LT(fastReads, (c.end - c.start) / 2);
        }
    }
}

TEST(WaveTraceTest, ColumnsOutsideTheSamplesAreLeftOut)
{
    CMemoryWaveSource source(Noise(1, 1000, 4));
    SPlotTrace trace = Trace(1, 100);
    // 2000 positions over 100 columns make 20 per column, so columns 0 to 49 lie before the first
    // sample. The other 50 give two points each and keep their own x.
    CTraceBuilder::Compute(trace, source, nullptr, -1000, 1000, Scale, LaneHeight);
    ASSERT_EQ(100, trace.used);
    EXPECT_EQ(50, trace.Lane(0)[0].x);
    EXPECT_EQ(99, trace.Lane(0)[trace.used - 1].x);
}

TEST(WaveTraceTest, AtTwoSamplesPerColumnAndFewerEachSampleIsAPoint)
{
    CMemoryWaveSource source(Noise(1, 1000, 5));
    SPlotTrace trace = Trace(1, 50);
    // 100 samples over 50 columns is exactly two per column, the upper limit of this form; sample
    // k falls in column k / 2.
    CTraceBuilder::Compute(trace, source, nullptr, 10, 110, Scale, LaneHeight);
    ASSERT_EQ(100, trace.used);
    std::vector<float> samples(100);
    source.Read(0, 10, 100, samples.data());
    for (int k = 0; k < 100; ++k)
    {
        EXPECT_EQ(k / 2, trace.Lane(0)[k].x);
        EXPECT_EQ(CTraceBuilder::Row(samples[static_cast<size_t>(k)], Scale, LaneHeight), trace.Lane(0)[k].y);
    }
    // Just above two samples per column the min/max form takes over.
    SPlotTrace wider = Trace(1, 50);
    // 101 samples would need one point more than the 100 allocated; two points per column still
    // fit.
    CTraceBuilder::Compute(wider, source, nullptr, 10, 111, Scale, LaneHeight);
    EXPECT_EQ(100, wider.used);
    EXPECT_EQ(wider.Lane(0)[0].x, wider.Lane(0)[1].x);
}

TEST(WaveTraceTest, EnvelopeGivesAMinimumAndAMaximumCurve)
{
    // A period of 1 would step by nothing; the walk still ends.
    for (int period : {0, 1, 40})
    {
        SCOPED_TRACE(period);
        CMemoryWaveSource source(Noise(1, 4000, 6), 0, period);
        SPlotTrace trace = Trace(1, 100);
        trace.isEnvelope = true;
        // isEnvelope has to be set before this call, which picks the form of the trace.
        CTraceBuilder::Compute(trace, source, nullptr, 0, 4000, Scale, LaneHeight);
        ASSERT_GT(trace.used, 0);
        ASSERT_EQ(0, trace.used % 2);
        const int half = trace.used / 2;
        // The maximum curve starts at index 100, the plot's width, however many points are used;
        // used counts both curves together.
        for (int i = 0; i < half; ++i)
            EXPECT_GE(trace.Lane(0)[i].y, trace.Lane(0)[100 + i].y); // rows grow downwards
    }
}

// A stroke of length 0, a plot of width 0, a range of no width: no points and no endless loop.
TEST(WaveTraceTest, NothingToShowGivesNoPoints)
{
    // Two channels without samples, which is not the same as no channels: the trace still has
    // lanes to go through.
    CMemoryWaveSource empty(std::vector<std::vector<float>>(2));
    CMemoryWaveSource some(Noise(2, 100, 7));
    CWaveSummary summary;
    summary.Build(empty);
    SPlotTrace trace = Trace(2, 100);
    CTraceBuilder::Compute(trace, empty, &summary, 0, 1000000, Scale, LaneHeight);
    EXPECT_EQ(0, trace.used);
    CTraceBuilder::Compute(trace, some, nullptr, 50, 50, Scale, LaneHeight);
    EXPECT_EQ(0, trace.used);
    SPlotTrace noWidth = Trace(2, 0);
    EXPECT_FALSE(noWidth.HasPoints());
    CTraceBuilder::Compute(noWidth, some, nullptr, 0, 100, Scale, LaneHeight);
    EXPECT_EQ(0, noWidth.used);
    // With no columns the division is skipped and the answer is 0.
    EXPECT_DOUBLE_EQ(0.0, CTraceBuilder::SamplesPerColumn(noWidth, 0, 100));
}
