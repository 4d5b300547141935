// The coder's masks of a block and the values of a segment, worked out a whole order at a time, are
// what the value-by-value reference gives, and leave the same history behind, for every block the
// coder hands them and for those they pass on.
#include "Codec/detail/DifferenceOrders.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace Ostrel::Codec;

TEST(DifferenceOrders, MasksOfABlockAreThoseOfTheReference)
{
    std::mt19937 random(7);
    struct SCase
    {
        const char* name;
        int channels;
        int32_t range; // values in [-range, range]
    };
    const SCase cases[] = {{"mono, 24 bits", 1, 8388607},
                           {"stereo, 24 bits", 2, 8388607},
                           {"stereo, the whole int range", 2, 2147483647},
                           {"mono, small", 1, 3}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::uniform_int_distribution<int32_t> value(-c.range, c.range);
        CWaveEncode::SHistory fast;
        CWaveEncode::SHistory reference;
        // A run of blocks as the planner cuts them (24 and 32 frames), then sizes the block form
        // passes on to the reference: beyond its limit, and part frames.
        for (int n : {48, 64, 48, 24, 2, 128, 130, 47, 1, 64})
        {
            SCOPED_TRACE(n);
            std::vector<int32_t> x(static_cast<size_t>(n));
            for (int32_t& v : x)
                v = value(random);
            uint64_t fastMasks[5] = {};
            uint64_t referenceMasks[5] = {};
            detail::MakeOrders(x.data(), n, c.channels, fast, fastMasks, 0, nullptr);
            detail::MakeOrdersPerValue(x.data(), n, c.channels, reference, referenceMasks, 0, nullptr);
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(referenceMasks[k], fastMasks[k]) << "order " << k;
            for (int ch = 0; ch < c.channels; ++ch)
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(reference.m_previous[ch][k], fast.m_previous[ch][k])
                        << "channel " << ch << " order " << k;
        }
    }
}

TEST(DifferenceOrders, ValuesOfASegmentAreThoseOfTheReference)
{
    std::mt19937 random(9);
    for (int channels : {1, 2})
        for (int order = 0; order <= 4; ++order)
        {
            SCOPED_TRACE(testing::Message() << channels << " channels, order " << order);
            std::uniform_int_distribution<int32_t> value(-2147483647, 2147483647);
            CWaveEncode::SHistory fast;
            CWaveEncode::SHistory reference;
            for (int n : {16368, 48, 3, 2})
            {
                std::vector<int32_t> x(static_cast<size_t>(n));
                for (int32_t& v : x)
                    v = value(random);
                std::vector<int32_t> fastValues(x.size(), 7);
                std::vector<int32_t> referenceValues(x.size(), 7);
                detail::MakeOrders(x.data(), n, channels, fast, nullptr, order, fastValues.data());
                detail::MakeOrdersPerValue(x.data(), n, channels, reference, nullptr, order, referenceValues.data());
                ASSERT_EQ(referenceValues, fastValues) << n;
                for (int ch = 0; ch < channels; ++ch)
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ(reference.m_previous[ch][k], fast.m_previous[ch][k]);
            }
        }
}
