/*
 * Feeds float strokes to CSmpInputMemory and checks the integers, scales and peaks that come out.
 * Each test hands over a buffer made by Copy together with a Format, may then set a resolution,
 * and reads by position with Read or as a stream with Rewind and GetValues. Scaling depends on
 * settings shared by the whole process, so a test that changes them must put them back. The other
 * tests count on the scaling that brings the stroke's peak to full range.
 */
#include "Codec/CSmpInputMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Ostrel::Codec;

namespace
{
std::unique_ptr<float[]> Copy(const std::vector<float>& values)
{
    auto samples = std::make_unique<float[]>(values.size());
    std::copy(values.begin(), values.end(), samples.get());
    return samples;
}

SSampleFormat Format(int depth, int64_t total, int64_t loopStart, int channels = 1)
{
    SSampleFormat format;
    format.m_sampleRate = 35002;
    format.m_channels = channels;
    format.m_sourceDepth = depth;
    format.m_loopStart = loopStart;
    format.m_total = total;
    return format;
}

// The destructor sets 14 and 2 rather than the values found on entry, so guards do not nest.
struct SettingsGuard
{
    explicit SettingsGuard(int scalingMode) { SetProcessCodecSettings(14, scalingMode); }
    ~SettingsGuard() { SetProcessCodecSettings(14, 2); }
};
} // namespace

TEST(SmpInputMemory, ScalesFollowTheScalingModes)
{
    // In each row the two scales multiply to fullEnc / fullSrc: 0.25 for 16 bits, 64 for 8 bits,
    // 8192 / 8388608 for 24 bits. The modes differ only in how that product is split.
    struct SCase
    {
        int mode;
        int depth;
        float peak;
        double scale;
        double secondScale;
    } cases[] = {
        // fullEnc = 8192; 16 bits: fullSrc = 32768, 8 bits: fullSrc = 128.
        {0, 16, 0.5f, 0.25, 1.0},
        {0, 8, 0.5f, 1.0, 64.0},
        {1, 16, 0.5f, 0.5, 0.5},    // peakSrc 16384 >= fullEnc
        {1, 16, 0.125f, 1.0, 0.25}, // peakSrc 4096 < fullEnc
        {2, 16, 0.5f, 0.5, 0.5},    // 8192 / 16384, 16384 / 32768
        {2, 24, 0.25f, 8192.0 / 2097152.0, 0.25},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " depth " << c.depth);
        // Stands before the input so that the mode is in force when the input is built and filled.
        SettingsGuard guard(c.mode);
        CSmpInputMemory input;
        input.SetData(Copy({0.0f, c.peak, -0.01f}), 3, Format(c.depth, 3, 3));
        EXPECT_DOUBLE_EQ(input.GetScale(), c.scale);
        EXPECT_DOUBLE_EQ(input.GetSecondScale(), c.secondScale);
    }
}

// The peak is the largest magnitude, so -0.75 wins: 0.75 x 32768 = 24576, and two bits fewer give
// 6144. The quiet 24-bit stroke has peak 838, which becomes 0 at 14 bits; 8-bit peaks are shifted
// up instead.
TEST(SmpInputMemory, PeaksAtSourceDepthAndAt14Bits)
{
    CSmpInputMemory input16;
    input16.SetData(Copy({0.1f, -0.75f, 0.5f}), 3, Format(16, 3, 3));
    EXPECT_FLOAT_EQ(input16.GetPeak(), 0.75f);
    EXPECT_EQ(input16.GetPeakAtSourceDepth(), 24576);
    EXPECT_EQ(input16.GetPeak14(), 6144);

    CSmpInputMemory input24;
    input24.SetData(Copy({0.0001f}), 1, Format(24, 1, 1));
    EXPECT_EQ(input24.GetPeakAtSourceDepth(), static_cast<int>(8388608.0 * 0.0001f));
    EXPECT_EQ(input24.GetPeak14(), static_cast<int>(8388608.0 * 0.0001f) >> 10);

    CSmpInputMemory input8;
    input8.SetData(Copy({0.5f}), 1, Format(8, 1, 1));
    EXPECT_EQ(input8.GetPeak14(), 64 << 6);
}

TEST(SmpInputMemory, ReadScalesInSinglePrecisionAndTruncates)
{
    std::vector<float> samples;
    for (int i = 0; i < 1000; ++i)
        samples.push_back(std::sin(i * 0.0123f) * 0.8137f - (i % 7) * 1.0e-4f);
    for (int depth : {16, 24})
        for (int resolution : {14, 13, 12})
        {
            SCOPED_TRACE(testing::Message() << depth << " bits at " << resolution);
            CSmpInputMemory input;
            input.SetData(Copy(samples), 1000, Format(depth, 1000, 1000));
            input.SetResolution(resolution);
            // Reference: fullEnc / integer peak, then 2^(depth - 1) x scale in float, truncated.
            const int peakInt = static_cast<int>(std::ldexp(1.0, depth - 1) * input.GetPeak());
            const double scale = std::ldexp(1.0, resolution - 1) / peakInt;
            // The product is formed from two floats on purpose: a factor worked out in double
            // could truncate some values to a neighbouring integer.
            const float factor = static_cast<float>(std::ldexp(1.0, depth - 1)) * static_cast<float>(scale);
            std::vector<int32_t> values(1000);
            ASSERT_EQ(input.Read(values.data(), 1000, 0), 1000);
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ(values[i], static_cast<int32_t>(samples[i] * factor)) << i;
            // peakInt is cut down to an integer, so the loudest sample may scale to slightly over
            // full range. With a peak above 26000 the excess stays below one and truncation
            // removes it.
            EXPECT_LE(*std::max_element(values.begin(), values.end()), 1 << (resolution - 1));
        }
}

TEST(SmpInputMemory, ValuesThatAreNoNumberReadAsZeroInEveryPosition)
{
    // Four values go through the vector body, the last three through the tail.
    const float nan = std::nanf("");
    const std::vector<float> samples = {0.5f, nan, -0.25f, nan, 0.125f, -0.5f, nan};
    CSmpInputMemory input;
    input.SetData(Copy(samples), 7, Format(16, 7, 7));
    // Filled with 99 so that a position left unwritten cannot pass for a zero.
    std::vector<int32_t> values(7, 99);
    ASSERT_EQ(input.Read(values.data(), 7, 0), 7);
    for (size_t i : {1u, 3u, 6u})
        EXPECT_EQ(0, values[i]) << i;
    // Values 0 and 5 come from the vector body and the tail, so equal magnitudes show that both
    // use the same factor.
    EXPECT_EQ(-values[0], values[5]);
    EXPECT_EQ(values[0], -2 * values[2]);
    EXPECT_GT(values[0], 0);
}

TEST(SmpInputMemory, ReadStopsAtTheEnd)
{
    CSmpInputMemory input;
    input.SetData(Copy({0.5f, 0.25f, -0.5f, 1.0f}), 4, Format(16, 4, 4));
    int32_t values[8] = {};
    EXPECT_EQ(input.Read(values, 8, 2), 2);
    EXPECT_EQ(input.Read(values, 8, 4), 0);
    EXPECT_EQ(input.Read(values, 8, -1), 0);
}

TEST(SmpInputMemory, LoopedReadingRunsOnThroughTheLoop)
{
    std::vector<float> samples;
    for (int i = 0; i < 10; ++i)
        samples.push_back(i / 16.0f);
    CSmpInputMemory input;
    // The loop is 6..9, a period of 4: position 10 reads sample 6 and position 15 reads sample 7.
    input.SetData(Copy(samples), 10, Format(16, 10, 6));
    std::vector<int32_t> direct(10);
    static_cast<void>(input.Read(direct.data(), 10, 0)); // the values are compared below
    input.Rewind(0);
    // Positions 0..9, then the loop 6..9 over and over, across many buffer refills.
    const int chunks[] = {3, 7, 5, 16384, 11, 4000};
    int64_t position = 0;
    for (int chunk : chunks)
    {
        const int32_t* values = input.GetValues(chunk);
        for (int i = 0; i < chunk; ++i, ++position)
        {
            const int64_t folded = position < 6 ? position : 6 + (position - 6) % 4;
            ASSERT_EQ(values[i], direct[folded]) << position;
        }
    }
    input.Rewind(8);
    EXPECT_EQ(input.GetValues(1)[0], direct[8]);
    // The stream goes on after position 8, so these three values are samples 9, 6 and 7.
    EXPECT_EQ(input.GetValues(3)[2], direct[7]);
}
