/*
 * Pins down the exact bytes the wave encoder writes for its blocks, and the output buffer below
 * it. The encoder tests fill a plain structure, let one Write method put it into a memory output
 * and compare the whole result with bytes assembled by Concat and Repeat. In these blocks a
 * nine-byte head ends in a big-endian length that counts only what follows the head. The last
 * tests drive the output class directly, with a four-byte buffer so that flushing happens early.
 */
#include "Codec/BlockFormat.h"
#include "Codec/CBinOutput.h"
#include "Codec/CProgress.h"
#include "Codec/CWaveEncode.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Ostrel::Codec;

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes Repeat(const Bytes& unit, int times)
{
    Bytes out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

class CRecordingProgress : public CProgress
{
  public:
    void Print(const wxString& text) override { m_log += text; }
    wxString m_log;
};
} // namespace

TEST(BlockFormat, CodedValuesFollowTheirFormulas)
{
    // A gain of 0 is a factor of 1, stored as 2^20 = 0x100000. Detune is scaled by 2.56 and
    // truncated towards zero, so 10 gives 25.6 and then 25. An envelope time of zero or less gives
    // -2^23, which is 0x800000 in 24 bits.
    EXPECT_EQ(BlockFormat::GainCode(0.0), 0x100000u);
    EXPECT_EQ(BlockFormat::GainCode(6.0), 2092184u);   // 10^(6/20) x 2^20 = 2,092,184.18
    EXPECT_EQ(BlockFormat::DetuneCode(-1), 0xFFFFFEu); // -2.56 truncated to -2
    EXPECT_EQ(BlockFormat::DetuneCode(-50), 0xFFFF80u);
    EXPECT_EQ(BlockFormat::DetuneCode(10), 25u);
    EXPECT_EQ(BlockFormat::EnvelopeCode(0.0, 35002), 0x800000u);
    EXPECT_EQ(BlockFormat::EnvelopeCode(-1.0, 35002), 0x800000u);
    // -2^23 x 0.01^(1/100) = -8,011,058.6, truncated, in 24-bit two's complement.
    EXPECT_EQ(BlockFormat::EnvelopeCode(1.0, 100), 0x85C2CEu);
}

TEST(BlockFormat, FileTagAndHeaderBytes)
{
    CRecordingProgress progress;
    CWaveEncode encoder(SEncodeSettings{}, &progress);
    const Bytes expectedTag = {0x56, 0x4F, 0x53, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00};
    // Modes 0 to 2 are stored as they are; values outside that range, such as 3 and -1, are stored
    // as 0.
    struct SCase
    {
        int allocMode;
        uint8_t stored;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.allocMode);
        CBinOutputMemory out;
        SHeaderInfo header{228, 136, c.allocMode};
        encoder.WriteHeader(header, out);
        const Bytes expected = Concat({expectedTag,
                                       {0x68, 0x64, 0x72, 0x00, 0x08, 0x00, 0x00, 0x00, 0x12},
                                       {0x00, 0x00, 0xE4, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00, c.stored},
                                       Bytes(8, 0)});
        EXPECT_EQ(out.GetBytes(), expected);
        // The tag takes 9 bytes, the block head 9 and the body 18 = 0x12, together 36. The
        // progress object is shared by the cases, so the position must not add up from one to the
        // next.
        EXPECT_EQ(progress.GetPosition(), 36);
    }
    EXPECT_TRUE(progress.m_log.Contains("Build VOI Header\n"));
}

TEST(BlockFormat, MapWithoutSamplesHasLength786)
{
    CWaveEncode encoder(SEncodeSettings{}, nullptr);
    CBinOutputMemory out;
    encoder.WriteMap(SKeyMap{}, out);
    // The length is 6 + 9 + 128 x 6 + 3 = 786 = 0x312. The 128 keys are written even when nothing
    // was set for them, with gain 0x100000 and detune 0.
    const Bytes expected = Concat({{0x6D, 0x61, 0x70, 0x00, 0x09, 0x00, 0x00, 0x03, 0x12},
                                   {0x10, 0x00, 0x00, 0x00, 0x00, 0x00},
                                   Bytes(9, 0),
                                   Repeat({0x10, 0x00, 0x00, 0x00, 0x00, 0x00}, 128),
                                   {0x00, 0x00, 0x00}});
    EXPECT_EQ(out.GetBytes(), expected);
}

TEST(BlockFormat, MapWithKeysAndSampleEntries)
{
    CWaveEncode encoder(SEncodeSettings{}, nullptr);
    SKeyMap map;
    map.m_gain = 6.0;
    map.m_detune = -50;
    map.m_keyGains[60] = 6.0;
    map.m_keyDetunes[61] = -1;
    // A zone becomes 12 bytes: three each for the number, gain and detune, one for the key and two
    // for the last value. Detune 10 appears as 0x19 and key 62 as 0x3E.
    map.AddZone(3, 0.0, 10, 62, 0x7FFF);
    map.AddZone(0x123456, 6.0, -1, 127, 0x0102);
    CBinOutputMemory out;
    encoder.WriteMap(map, out);
    Bytes keys = Repeat({0x10, 0x00, 0x00, 0x00, 0x00, 0x00}, 128);
    const Bytes key60 = {0x1F, 0xEC, 0x98, 0x00, 0x00, 0x00};
    const Bytes key61 = {0x10, 0x00, 0x00, 0xFF, 0xFF, 0xFE};
    // A key takes six bytes, three of gain and three of detune, so key 60 starts at byte 360.
    std::copy(key60.begin(), key60.end(), keys.begin() + 60 * 6);
    std::copy(key61.begin(), key61.end(), keys.begin() + 61 * 6);
    // Length 786 + 2 x 12 = 810 = 0x32A.
    const Bytes expected = Concat({{0x6D, 0x61, 0x70, 0x00, 0x09, 0x00, 0x00, 0x03, 0x2A},
                                   {0x1F, 0xEC, 0x98, 0xFF, 0xFF, 0x80},
                                   Bytes(9, 0),
                                   keys,
                                   {0x00, 0x00, 0x02},
                                   {0x00, 0x00, 0x03, 0x10, 0x00, 0x00, 0x00, 0x00, 0x19, 0x3E, 0x7F, 0xFF},
                                   {0x12, 0x34, 0x56, 0x1F, 0xEC, 0x98, 0xFF, 0xFF, 0xFE, 0x7F, 0x01, 0x02}});
    EXPECT_EQ(out.GetBytes(), expected);
}

TEST(BlockFormat, ParametersArePaddedToWholeWords)
{
    CWaveEncode encoder(SEncodeSettings{}, nullptr);
    SParamInfo parameters;
    const uint8_t data[] = {0xDE, 0xAD, 0xBE, 0xEF};
    parameters.SetData(data, 4);
    CBinOutputMemory out;
    encoder.WriteParameters(parameters, out);
    Bytes name = {'u', 'n', 'n', 'a', 'm', 'e', 'd'};
    // The name field is always 33 bytes here, filled up with zeros. The count before the data
    // stays 4; only the block length includes the two padding bytes that complete a three-byte
    // word.
    name.resize(33, 0);
    // Length 54 + 4 + 2 = 60.
    const Bytes expected = Concat({{0x70, 0x61, 0x72, 0x00, 0x09, 0x00, 0x00, 0x00, 0x3C},
                                   name,
                                   {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF},
                                   {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                                   {0x00, 0x00, 0x04},
                                   {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x00}});
    EXPECT_EQ(out.GetBytes(), expected);
}

TEST(BlockFormat, StyleKeepsTheLowByteOfEachAttribute)
{
    CWaveEncode encoder(SEncodeSettings{}, nullptr);
    SStyleInfo style;
    // 300 is 0x12C and keeps 0x2C, and -1 keeps 0xFF; values outside a byte are cut, not limited.
    style.m_values = {1, 2, 3, 127, 128, 255, 300, -1, 0};
    CBinOutputMemory out;
    encoder.WriteStyle(style, out);
    const Bytes expected = {0x73, 0x74, 0x79, 0x00, 0x05, 0x00, 0x00, 0x00, 0x09,
                            0x01, 0x02, 0x03, 0x7F, 0x80, 0xFF, 0x2C, 0xFF, 0x00};
    EXPECT_EQ(out.GetBytes(), expected);
}

TEST(BlockFormat, PackValuesFillsWordsMostSignificantBitFirst)
{
    CBinOutputMemory out;
    // In 13 bits, 1 is twelve zeros and a one, and -1 is thirteen ones. The 26 bits need two
    // 24-bit words, whose unused low bits are zero. PackValues returns that number of words.
    const int32_t pair[] = {1, -1};
    EXPECT_EQ(CWaveEncode::PackValues(out, 13, pair, 2), 2);
    EXPECT_EQ(out.GetBytes(), (Bytes{0x00, 0x0F, 0xFF, 0xC0, 0x00, 0x00}));

    CBinOutputMemory out25;
    const std::vector<int32_t> values(25, -4096);
    EXPECT_EQ(CWaveEncode::PackValues(out25, 13, values.data(), 25), 14); // 325 bits
    EXPECT_EQ(CWaveEncode::PackValues(out25, 13, values.data(), 0), 0);
}

TEST(BinOutput, SeekHandsOverTheBufferAndTellCountsUnflushedBytes)
{
    CBinOutputMemory out(4);
    out.Put24(0x010203);
    EXPECT_EQ(out.Tell(), 3);
    out.Put32(0x04050607); // crosses the 4-byte buffer
    EXPECT_EQ(out.Tell(), 7);
    // Bytes still in the buffer must go out at their old position before the move, or 05 to 07
    // would be lost or misplaced. The write at 1 then replaces just 02.
    out.Seek(1);
    out.Put8(0xAA);
    out.Seek(7);
    out.Put8(0x08);
    EXPECT_EQ(out.GetBytes(), (Bytes{0x01, 0xAA, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));
    EXPECT_FALSE(out.HasFailed());
}

namespace
{
class CFailingOutput : public CBinOutput
{
  public:
    CFailingOutput() : CBinOutput(4) {}
    int m_calls = 0;

  protected:
    bool WriteBlock(const uint8_t*, int, int64_t) override
    {
        ++m_calls;
        return false;
    }
};
} // namespace

TEST(BinOutput, RefusedBufferLeavesTheOutputFailed)
{
    CFailingOutput out;
    // Four bytes fill the buffer exactly, so WriteBlock is called and refuses at once. Later puts
    // and Flush must not call it again, which is why the count stays at 1.
    out.Put32(1);
    EXPECT_TRUE(out.HasFailed());
    out.Put32(2);
    out.Flush();
    EXPECT_TRUE(out.HasFailed());
    EXPECT_EQ(out.m_calls, 1);
}
