/*
 * Splits a sample-file payload into tagged blocks and rebuilds the sample values of a "stk" block,
 * so that a test can compare them with what was coded. SplitBlocks walks the 9-byte block heads
 * and yields for each block the offset of its tag, which is the offset DecodeSample takes.
 * DecodeSample reads the fixed header, then the chain of bit-packed segments, and last checks the
 * second-part and loop positions against the segments it found. A broken rule becomes a message
 * instead of an exception; some of them end the work early, and the result then holds what was
 * read so far.
 */
#pragma once

// Reader of the instrument's tagged sample-file blocks, written from the format description alone
// (not from the coder) so that a misreading on either side shows up as a failing test. It splits a
// payload into blocks, decodes "stk" blocks back into sample values and lists every broken rule.

#include <cstdint>
#include <string>
#include <vector>

namespace SampleBlockReader
{
struct SBlock
{
    std::string m_tag;
    uint8_t m_version = 0;
    // Counts the bytes behind the 9-byte head, so the next block begins at m_offset + 9 +
    // m_length.
    uint32_t m_length = 0;
    size_t m_offset = 0; // payload offset of the tag
};

// Reads big-endian, so the bytes 01 02 03 give 0x010203. The result has room for 4 bytes at most.
inline uint32_t Be(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Bit 23 is the sign: when it is set, 2^24 is taken off, so 0xFFFFFF becomes -1 and 0x800000
// becomes -8388608. Bits above 23 must be zero.
inline int32_t Signed24(uint32_t v)
{
    return (v & 0x800000) ? static_cast<int32_t>(v) - 0x1000000 : static_cast<int32_t>(v);
}

// Splits a payload into its blocks; appends a message to `errors` for a broken head or length.
inline std::vector<SBlock> SplitBlocks(const std::vector<uint8_t>& payload, std::vector<std::string>& errors)
{
    std::vector<SBlock> blocks;
    if (payload.size() % 3 != 0)
        errors.push_back("payload is not a whole number of 24-bit words");
    size_t at = 0;
    while (at < payload.size())
    {
        // Tag (3 bytes), NUL, version and length (4 bytes) make up the head; without all 9 the way
        // to the next block is unknown.
        if (payload.size() - at < 9)
        {
            errors.push_back("truncated block head at " + std::to_string(at));
            break;
        }
        SBlock block;
        block.m_tag.assign(reinterpret_cast<const char*>(&payload[at]), 3);
        if (payload[at + 3] != 0)
            errors.push_back("no NUL after tag at " + std::to_string(at));
        block.m_version = payload[at + 4];
        block.m_length = Be(&payload[at + 5], 4);
        block.m_offset = at;
        // Compares with the bytes left instead of adding to `at`, so a huge length cannot wrap
        // around. The block is left out of the result.
        if (payload.size() - at - 9 < block.m_length)
        {
            errors.push_back("block " + block.m_tag + " runs past the end");
            break;
        }
        // Reported only: the block is kept, because its length still tells where the next one
        // starts.
        if ((block.m_length + 9) % 3 != 0)
            errors.push_back("block " + block.m_tag + " is not a whole number of words");
        blocks.push_back(block);
        at += 9 + block.m_length;
    }
    return blocks;
}

// A run of values that share one bit width and one difference order, packed behind a control word.
struct SSegment
{
    bool m_restart = false;
    // Bits per value, 1 to 16.
    int m_width = 0;
    // 0 means the values are stored as they are, k that their k-th differences are.
    int m_order = 0;
    int m_count = 0;
    uint32_t m_word = 0;      // payload word position of the control word
    int64_t m_firstValue = 0; // index of its first value in the decoded stream
};

struct SSample
{
    uint32_t m_globalID = 0;
    int m_strokeType = 0;
    int m_zone = 0;
    int m_rate = 0;
    int m_channels = 0;
    uint32_t m_gainMantissa = 0;
    int m_gainExponent = 0;
    uint32_t m_peak = 0;
    uint32_t m_dataStart = 0, m_part1Word = 0, m_loopWord = 0, m_endWord = 0;
    uint32_t m_envelope1 = 0, m_envelope2 = 0, m_envelope3 = 0;
    int m_topNote = 0;
    int m_relStrength = 0;
    std::vector<SSegment> m_segments;
    std::vector<int32_t> m_values; // interleaved as coded
    int64_t m_part1Value = -1;     // value index where the part from the skip-attack start begins
    int64_t m_loopValue = -1;      // value index where the loop part begins
    std::vector<std::string> m_errors;
};

// Each division is exact, because after step i the product is itself the binomial C(n - k + i, i).
// For C(4, 2) r goes 1, 3, 6.
inline int64_t Binomial(int n, int k)
{
    int64_t r = 1;
    for (int i = 1; i <= k; ++i)
        r = r * (n - k + i) / i;
    return r;
}

// Decodes the "stk" block that starts at payload offset `offset`. Sample values are rebuilt from
// the k-th difference d(t) = sum over i of (-1)^i C(k, i) x(t - i), samples before the start 0.
inline SSample DecodeSample(const std::vector<uint8_t>& payload, size_t offset)
{
    SSample s;
    auto fail = [&](const std::string& m) { s.m_errors.push_back(m); };
    // The fixed header is 96 bytes long, the 9-byte block head included.
    if (offset + 96 > payload.size())
    {
        fail("stk header truncated");
        return s;
    }
    const uint8_t* h = &payload[offset];
    if (std::string(reinterpret_cast<const char*>(h), 3) != "stk" || h[3] != 0 || h[4] != 8)
        fail("stk head wrong");
    const uint32_t length = Be(h + 5, 4);
    const size_t blockEnd = offset + 9 + length;
    if (blockEnd > payload.size())
    {
        fail("stk runs past the payload");
        return s;
    }
    s.m_globalID = Be(h + 9, 4);
    s.m_strokeType = h[13];
    s.m_zone = h[14];
    s.m_rate = static_cast<int>(Be(h + 15, 2));
    s.m_channels = h[17];
    s.m_gainMantissa = Be(h + 18, 3);
    s.m_gainExponent = h[21];
    s.m_peak = Be(h + 22, 3);
    s.m_dataStart = Be(h + 27, 4);
    s.m_envelope1 = Be(h + 31, 3);
    s.m_part1Word = Be(h + 36, 4);
    s.m_envelope2 = Be(h + 40, 3);
    s.m_loopWord = Be(h + 45, 4);
    s.m_envelope3 = Be(h + 49, 3);
    s.m_endWord = Be(h + 54, 4);
    s.m_topNote = h[60];
    s.m_relStrength = static_cast<int>(Be(h + 61, 2));
    // Pairs of header offset and byte count; the last one, 63 + 33, reaches the end of the 96-byte
    // header.
    const int zeroRanges[][2] = {{25, 2}, {34, 2}, {43, 2}, {52, 2}, {58, 2}, {63, 33}};
    for (const auto& r : zeroRanges)
        for (int i = 0; i < r[1]; ++i)
            if (h[r[0] + i] != 0)
                fail("reserved byte " + std::to_string(r[0] + i) + " not zero");
    if (s.m_channels != 1 && s.m_channels != 2)
    {
        fail("channels not 1 or 2");
        return s;
    }

    const size_t fillStart = offset + 96;
    // Word positions in the header count 3-byte words from the start of the payload, not of the
    // block: word 127 is byte 381.
    const size_t dataByte = static_cast<size_t>(s.m_dataStart) * 3;
    // This also stops a block shorter than its own header, since blockEnd then lies at or before
    // fillStart and no position passes both tests.
    if (dataByte < fillStart || dataByte >= blockEnd)
    {
        fail("data start outside the block");
        return s;
    }
    // 381 bytes are one page of 127 words, so a valid fill is always shorter than a page.
    const size_t fill = dataByte - fillStart;
    if (fill % 3 != 0 || fill >= 381)
        fail("zero fill not a multiple of 3 below 381");
    for (size_t i = fillStart; i < dataByte; ++i)
        if (payload[i] != 0)
        {
            fail("zero fill holds data");
            break;
        }
    // The end word closes the block right behind the last segment: 0x800018 for one channel,
    // 0x800030 for two.
    if (static_cast<size_t>(s.m_endWord) * 3 + 3 != blockEnd)
        fail("end word is not the last word of the block");
    else if (Be(&payload[blockEnd - 3], 3) != 0x800000u + 24u * s.m_channels)
        fail("end word value wrong");

    const int ch = s.m_channels;
    // Earlier values of each channel, apart, since a difference is taken within one channel. They
    // carry over from segment to segment.
    std::vector<std::vector<int64_t>> history(ch);
    uint32_t word = s.m_dataStart;
    while (word < s.m_endWord)
    {
        // From the top: 1 bit restart, 4 bits width less one, 5 bits order, 14 bits count. So
        // 0x980008 is a restart segment of order 0 with 8 values of 4 bits.
        const uint32_t control = Be(&payload[word * 3], 3);
        SSegment seg;
        seg.m_word = word;
        seg.m_restart = (control >> 23) & 1;
        seg.m_width = static_cast<int>((control >> 19) & 0xF) + 1;
        seg.m_order = static_cast<int>((control >> 14) & 0x1F);
        seg.m_count = static_cast<int>(control & 0x3FFF);
        seg.m_firstValue = static_cast<int64_t>(s.m_values.size());
        if (seg.m_order > 4)
            fail("order above 4 at word " + std::to_string(word));
        if (seg.m_restart && seg.m_order != 0)
            fail("restart segment not of order 0 at word " + std::to_string(word));
        if (seg.m_count == 0)
            fail("empty segment at word " + std::to_string(word));
        // Rounds up to whole words: 8 values of 4 bits are 32 bits and take 2 words.
        const uint32_t dataWords = static_cast<uint32_t>((seg.m_count * seg.m_width + 23) / 24);
        if (word + 1 + dataWords > s.m_endWord)
        {
            fail("segment runs into the end word at word " + std::to_string(word));
            break;
        }
        // The control word counts as a cost: 24 values of 14 bits fill 14 words, and with the
        // control word 24 / 15 = 1.6 just passes.
        if (static_cast<double>(seg.m_count) / (seg.m_count * seg.m_width / 24.0 + 1.0) < 1.6)
            fail("segment packs fewer than 1.6 values per word at word " + std::to_string(word));
        // Bit reader over the data words, most significant bit first.
        const uint8_t* data = &payload[(word + 1) * 3];
        int64_t bitPos = 0;
        for (int i = 0; i < seg.m_count; ++i)
        {
            uint32_t raw = 0;
            for (int b = 0; b < seg.m_width; ++b, ++bitPos)
                raw = (raw << 1) | ((data[bitPos / 8] >> (7 - bitPos % 8)) & 1);
            // Two's complement in m_width bits: with 4 bits, raw 14 has its top bit set and
            // becomes 14 - 16 = -2.
            int64_t d = raw;
            if (raw & (1u << (seg.m_width - 1)))
                d -= int64_t{1} << seg.m_width;
            // Values alternate between the channels, so the running count picks the channel, also
            // across segment borders.
            std::vector<int64_t>& past = history[static_cast<size_t>(s.m_values.size() % ch)];
            int64_t x = d;
            const int k = seg.m_order;
            // Solves the difference formula for x(t), which turns the signs round. For order 2, x
            // = d + 2 x(t-1) - x(t-2): after 10 and 13, d = 1 gives 1 + 26 - 10 = 17.
            for (int j = 1; j <= k; ++j)
            {
                const int64_t older = j <= static_cast<int>(past.size()) ? past[past.size() - j] : 0;
                x -= ((j % 2) ? -1 : 1) * Binomial(k, j) * older;
            }
            past.push_back(x);
            s.m_values.push_back(static_cast<int32_t>(x));
        }
        for (int64_t b = bitPos; b < dataWords * 24; ++b)
            if ((data[b / 8] >> (7 - b % 8)) & 1)
            {
                fail("padding bits of the last data word not zero at word " + std::to_string(word));
                break;
            }
        s.m_segments.push_back(seg);
        word += 1 + dataWords;
    }
    if (word != s.m_endWord)
        fail("segments do not end at the end word");

    // Finds the segment whose control word is at this word position. The pointer leads into
    // m_segments, so it may be used only while that vector stays unchanged.
    auto segmentAt = [&](uint32_t w) -> const SSegment*
    {
        for (const SSegment& seg : s.m_segments)
            if (seg.m_word == w)
                return &seg;
        return nullptr;
    };
    if (!s.m_segments.empty() && !s.m_segments.front().m_restart)
        fail("first segment is not a restart segment");
    // Word 0 means that there is no second part; m_part1Value then stays -1.
    if (s.m_part1Word != 0)
    {
        const SSegment* seg = segmentAt(s.m_part1Word);
        if (!seg)
            fail("second-part word is no segment start");
        else
        {
            s.m_part1Value = seg->m_firstValue;
            if (!seg->m_restart)
                fail("second part does not start with a restart segment");
        }
    }
    // A loop word equal to the end word means that there is no loop part; m_loopValue then stays
    // -1.
    if (s.m_loopWord != s.m_endWord)
    {
        const SSegment* seg = segmentAt(s.m_loopWord);
        if (!seg)
            fail("loop word is no segment start");
        else
        {
            s.m_loopValue = seg->m_firstValue;
            if (!seg->m_restart)
                fail("loop part does not start with a restart segment");
        }
        // Pages count from the start of the payload, as the word positions do.
        if (s.m_loopWord % 127 != 0)
            fail("loop part does not start on a 127-word page");
    }
    return s;
}
} // namespace SampleBlockReader
