/*
 * Checks the converters that turn blocks of raw samples into floats and integers against reference
 * functions that convert one sample at a time. The same repeatable pseudo-random bytes go to both,
 * and the results must agree for each format, length and starting offset tried. A smaller test
 * covers the choice of a format from a tag and a bit count.
 */
#include "RIFF/detail/SampleConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Ostrel::RIFF::detail;

namespace
{
const ESampleFormat AllFormats[] = {ESampleFormat::Int8,  ESampleFormat::Int16,   ESampleFormat::Int24,
                                    ESampleFormat::Int32, ESampleFormat::Float32, ESampleFormat::Float64};

// The same seed always gives the same bytes, so a failing case can be repeated.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    return b;
}

bool SameFloat(float a, float b)
{
    // Random bytes can form a NaN, which never equals itself, so two NaNs count as the same. Other
    // values are compared bit by bit, which also tells 0 from -0.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

TEST(SampleConvert, FormatsByTagAndBits)
{
    EXPECT_EQ(ESampleFormat::Int8, SampleFormatOf(1, 8));
    EXPECT_EQ(ESampleFormat::Int24, SampleFormatOf(1, 24));
    EXPECT_EQ(ESampleFormat::Float64, SampleFormatOf(3, 64));
    EXPECT_EQ(ESampleFormat::Unsupported, SampleFormatOf(3, 16));
    EXPECT_EQ(ESampleFormat::Unsupported, SampleFormatOf(1, 12));
    EXPECT_EQ(ESampleFormat::Unsupported, SampleFormatOf(0xFFFE, 16));
    EXPECT_EQ(0u, BytesPerSample(ESampleFormat::Unsupported));
}

TEST(SampleConvert, BlockConversionMatchesTheReferenceForEveryLengthAndAlignment)
{
    for (ESampleFormat format : AllFormats)
    {
        const size_t bytes = BytesPerSample(format);
        for (size_t samples : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 31u, 1000u})
            for (size_t offset : {0u, 1u, 3u})
            {
                SCOPED_TRACE(testing::Message() << int(format) << " " << samples << " " << offset);
                // The buffer ends exactly with the last sample, and the offsets 1 and 3 shift the
                // samples away from the buffer's start.
                const auto raw = RandomBytes(samples * bytes + offset, static_cast<uint32_t>(samples * 7 + offset));
                // The extra slot holds 42 and shows whether a converter wrote one sample too many,
                // even when asked for none.
                std::vector<float> floats(samples + 1, 42.0f);
                std::vector<int32_t> ints(samples + 1, 42);
                ConvertToFloat(format, raw.data() + offset, floats.data(), samples);
                ConvertToInt(format, raw.data() + offset, ints.data(), samples);
                for (size_t i = 0; i < samples; ++i)
                {
                    const uint8_t* p = raw.data() + offset + i * bytes;
                    ASSERT_TRUE(SameFloat(ConvertSampleToFloatReference(format, p), floats[i])) << i;
                    ASSERT_EQ(ConvertSampleToIntReference(format, p), ints[i]) << i;
                }
                // Nothing is written past the samples asked for.
                EXPECT_EQ(42.0f, floats[samples]);
                EXPECT_EQ(42, ints[samples]);
            }
    }
}
