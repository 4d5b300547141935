/*
 * Checks the table-driven CRC-16 against known results and against a slow bit-by-bit version, then
 * the plain byte sum and the range of supported transfer versions. Both checksums take a running
 * value and return the new one, so a caller can pass data in pieces by handing each result to the
 * next call.
 */
#include "Common/Crc16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Bit-by-bit CRC-16 (polynomial 0x1021, MSB first), independent of the table.
uint16_t BitwiseCrc(const uint8_t* data, size_t length, uint16_t crc)
{
    for (size_t i = 0; i < length; ++i)
    {
        // The byte enters at the top because the most significant bit goes first; eight shifts
        // then move it out.
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

uint16_t CrcOf(const std::string& text, uint16_t start)
{
    return Crc16Update(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), start);
}
} // namespace

TEST(Crc16, PublishedCheckValues)
{
    struct SCase
    {
        const char* input;
        uint16_t start;
        uint16_t expected;
    };
    // Empty input must give back the start value unchanged, whatever it is.
    const SCase cases[] = {
        {"123456789", 0xFFFF, 0x29B1},                                // CRC-16/IBM-3740
        {"abc", 0xFFFF, 0x514A},       {"123456789", 0x0000, 0x31C3}, // XMODEM
        {"", 0xFFFF, 0xFFFF},          {"", 0x1234, 0x1234},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(c.expected, CrcOf(c.input, c.start));
    }
}

// From a start of 0, a single byte gives exactly the table entry with that index, here entries 1
// and 255.
TEST(Crc16, TableEntries)
{
    const uint8_t one = 1;
    const uint8_t top = 255;
    EXPECT_EQ(0x1021, Crc16Update(&one, 1, 0));
    EXPECT_EQ(0x1EF0, Crc16Update(&top, 1, 0));
}

TEST(Crc16, FastPathMatchesBitwiseForEveryLengthAndAlignment)
{
    std::mt19937 rng(7);
    // The 16 spare bytes leave room for the longest run at the largest offset, 7 + 4096.
    std::vector<uint8_t> buffer(4096 + 16);
    for (auto& b : buffer)
        b = static_cast<uint8_t>(rng());
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 64u, 65u, 1000u, 4096u})
        {
            const uint16_t start = static_cast<uint16_t>(rng());
            EXPECT_EQ(BitwiseCrc(buffer.data() + offset, length, start),
                      Crc16Update(buffer.data() + offset, static_cast<uint32_t>(length), start))
                << "offset " << offset << " length " << length;
        }
}

TEST(Crc16, ChainedBlocksEqualOneCall)
{
    std::vector<uint8_t> data(10000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31 + 7);
    const uint16_t whole = Crc16Update(data.data(), static_cast<uint32_t>(data.size()), 0xFFFF);
    for (size_t block : {1u, 3u, 8u, 511u, 4096u})
    {
        uint16_t crc = 0xFFFF;
        for (size_t at = 0; at < data.size(); at += block)
        {
            // The last block may be short: with blocks of 4096, 1808 bytes remain.
            const size_t n = std::min(block, data.size() - at);
            crc = Crc16Update(data.data() + at, static_cast<uint32_t>(n), crc);
        }
        EXPECT_EQ(whole, crc) << "block " << block;
    }
}

TEST(ByteSum, AddsUnsignedBytesModulo2To32)
{
    const std::string abc = "abc";
    EXPECT_EQ(294u, ByteSum(reinterpret_cast<const uint8_t*>(abc.data()), 3, 0));
    // A null pointer is allowed with length 0 and returns the start value.
    EXPECT_EQ(10u, ByteSum(nullptr, 0, 10));
    // 16843010 x 255 = 4294967550, which is 2^32 + 254, so the sum wraps to 254. One byte fewer
    // gives exactly 2^32 - 1, the largest sum that does not wrap.
    std::vector<uint8_t> ones(16843010, 0xFF);
    EXPECT_EQ(254u, ByteSum(ones.data(), static_cast<uint32_t>(ones.size()), 0));
    EXPECT_EQ(4294967295u, ByteSum(ones.data(), static_cast<uint32_t>(ones.size() - 1), 0));
}

TEST(FileTransferVersion, ThreeToTenAreSupported)
{
    // Covers both edges: 2 and 11 are refused, 3 and 10 accepted.
    for (uint32_t v = 0; v < 20; ++v)
        EXPECT_EQ(v >= 3 && v <= 10, IsSupportedFileTransferVersion(v)) << v;
    EXPECT_FALSE(IsSupportedFileTransferVersion(0xFFFFFFFFu));
}
