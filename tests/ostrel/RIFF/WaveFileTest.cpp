/*
 * Checks the WAVE reader against files assembled in memory, where each byte, size and header field
 * is chosen by the test. A test builds the bytes with the WavBytes helpers, has the fixture write
 * them to its temporary folder, opens the result with CWaveFile and compares frame counts, samples
 * and error codes. Reads advance a position shared by the integer and float calls, so a test seeks
 * back to frame 0 before reading the same frames again. The tests keep two outcomes apart: a file
 * that does not open and carries an error, and one that opens but is not readable because of its
 * encoding.
 */
#include "RIFF/WaveFile.h"

#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace Ostrel::RIFF;
using namespace WavBytes;

namespace
{
// One sample in one format, with the value each of the two read calls must deliver for it.
struct SConversionCase
{
    const char* name;
    SFormat format;
    Bytes sample; // the bytes of one mono sample
    // Integer formats keep their own depth, so 24-bit full scale is 8388607. Float formats are
    // scaled to 32 bits.
    int32_t asInt;
    float asFloat;
};

// Floats read as integers are multiplied by 2^31, saturated and truncated toward zero: 1.0 would
// give 2147483648, which does not fit, so 2147483647 is expected, and -1e-10 gives about -0.21,
// hence 0. Floats read as floats are not clamped, so -3.0 stays -3.0. Integers read as floats are
// divided by half their range, so the highest 16-bit sample is 32767 / 32768 and not 1.0.
const SConversionCase ConversionCases[] = {
    {"u8 silence", {1, 1, 44100, 8}, {0x80}, 0, 0.0f},
    {"u8 lowest", {1, 1, 44100, 8}, {0x00}, -128, -1.0f},
    {"u8 highest", {1, 1, 44100, 8}, {0xFF}, 127, 127.0f / 128},
    {"s16 lowest", {1, 1, 44100, 16}, {0x00, 0x80}, -32768, -1.0f},
    {"s16 highest", {1, 1, 44100, 16}, {0xFF, 0x7F}, 32767, 32767.0f / 32768},
    {"s16 minus one", {1, 1, 44100, 16}, {0xFF, 0xFF}, -1, -1.0f / 32768},
    {"s24 lowest", {1, 1, 44100, 24}, {0x00, 0x00, 0x80}, -8388608, -1.0f},
    {"s24 highest", {1, 1, 44100, 24}, {0xFF, 0xFF, 0x7F}, 8388607, 8388607.0f / 8388608},
    {"s24 minus one", {1, 1, 44100, 24}, {0xFF, 0xFF, 0xFF}, -1, -1.0f / 8388608},
    {"s24 one", {1, 1, 44100, 24}, {0x01, 0x00, 0x00}, 1, 1.0f / 8388608},
    {"s32 lowest", {1, 1, 44100, 32}, {0x00, 0x00, 0x00, 0x80}, std::numeric_limits<int32_t>::min(), -1.0f},
    {"s32 half", {1, 1, 44100, 32}, {0x00, 0x00, 0x00, 0x40}, 0x40000000, 0.5f},
    {"f32 one", {3, 1, 44100, 32}, Float32({1.0f}), 2147483647, 1.0f},
    {"f32 minus one", {3, 1, 44100, 32}, Float32({-1.0f}), std::numeric_limits<int32_t>::min(), -1.0f},
    {"f32 half", {3, 1, 44100, 32}, Float32({0.5f}), 0x40000000, 0.5f},
    {"f32 beyond", {3, 1, 44100, 32}, Float32({-3.0f}), std::numeric_limits<int32_t>::min(), -3.0f},
    {"f32 tiny truncates", {3, 1, 44100, 32}, Float32({-1e-10f}), 0, -1e-10f},
    {"f32 nan", {3, 1, 44100, 32}, Float32({std::numeric_limits<float>::quiet_NaN()}), 0, 0.0f},
    {"f64 quarter", {3, 1, 44100, 64}, Float64({0.25}), 0x20000000, 0.25f},
    {"f64 big", {3, 1, 44100, 64}, Float64({2.0}), 2147483647, 2.0f},
};

// Writes a file and opens it; the test's folder lives as long as the fixture.
class WaveFileTest : public ::testing::Test
{
  protected:
    // A second call with the same name overwrites the first file, so a test that needs another
    // file beside the first passes its own name.
    std::string Write(const Bytes& bytes, const std::string& name = "a.wav")
    {
        const std::string path = m_dir / name;
        WriteFile(path, bytes);
        return path;
    }
    CTempDir m_dir;
};
} // namespace

TEST_F(WaveFileTest, ConvertsEveryFormatAsTheTableSays)
{
    for (const auto& c : ConversionCases)
    {
        SCOPED_TRACE(c.name);
        CWaveFile file(Write(Wave(c.format, c.sample)));
        ASSERT_TRUE(file.IsOpen());
        // An 8-bit or 24-bit sample has an odd byte count and is followed by a pad byte. The count
        // must stay 1, so the pad is not taken for sample data.
        ASSERT_EQ(1, file.GetFrameCount());
        // A start value that no row expects exposes a read that reports a frame but writes
        // nothing.
        int32_t asInt = 12345;
        EXPECT_EQ(1, file.ReadIntFrames(&asInt, 1));
        EXPECT_EQ(c.asInt, asInt);
        // The integer read consumed the only frame, so without the seek the float read would
        // return 0.
        file.SeekFrame(0);
        float asFloat = 12345;
        EXPECT_EQ(1, file.ReadFloatFrames(&asFloat, 1));
        // NaN compares unequal to everything, itself included, so this row needs its own check and
        // its float column is not used. The integer read must still turn NaN into 0.
        if (std::string(c.name) == "f32 nan")
            EXPECT_TRUE(std::isnan(asFloat));
        else
            EXPECT_EQ(c.asFloat, asFloat);
    }
}

TEST_F(WaveFileTest, ReportsTheFormatOfTheHeader)
{
    // A frame is 2 channels of 3 bytes, so 6 * 10 zero bytes make 10 frames.
    CWaveFile file(Write(Wave({1, 2, 48000, 24}, Bytes(6 * 10))));
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(EWaveError::None, file.GetError());
    EXPECT_EQ(2, file.GetChannels());
    EXPECT_EQ(48000, file.GetSampleRate());
    EXPECT_EQ(24, file.GetBitsPerSample());
    EXPECT_EQ(10, file.GetFrameCount());
    EXPECT_FALSE(file.IsDataTruncated());
}

TEST_F(WaveFileTest, ExtendedFormatChunksAreReadByTheirFirst16Bytes)
{
    // These give format chunks of 18 and 40 bytes. The added bytes are zero and must not disturb a
    // plain PCM tag.
    for (size_t extra : {2u, 24u})
    {
        SCOPED_TRACE(extra);
        CWaveFile file(Write(Wave({1, 1, 44100, 16, std::nullopt, extra}, Pcm16({-2, 3}))));
        ASSERT_TRUE(file.IsOpen());
        int32_t v[2];
        EXPECT_EQ(2, file.ReadIntFrames(v, 2));
        EXPECT_EQ(-2, v[0]);
        EXPECT_EQ(3, v[1]);
    }
    // The extensible tag (0xFFFE) with a zero cbSize names no sub-format: it opens, reads nothing
    // and says why.
    CWaveFile extensible(Write(Wave({0xFFFE, 1, 44100, 16, std::nullopt, 24}, Pcm16({1, 2})), "b.wav"));
    ASSERT_TRUE(extensible.IsOpen());
    EXPECT_FALSE(extensible.IsReadable());
    EXPECT_EQ("unsupported WAVE encoding (extensible format without its sub-format)", extensible.GetEncodingProblem());
    int32_t v[2];
    EXPECT_EQ(0, extensible.ReadIntFrames(v, 2));
}

TEST_F(WaveFileTest, ExtensibleHeadersReadAsTheirSubFormat)
{
    struct SCase
    {
        const char* name;
        Bytes fmt;
        Bytes sample; // one mono sample
        int formatTag;
        int32_t asInt;       // when readable
        const char* problem; // empty when readable
    };
    const Bytes pcm = SubFormatGuid(1);
    const Bytes adpcm = SubFormatGuid(2);
    // Only the last GUID byte changes, while the leading tag still says PCM. The reader must
    // therefore match the whole GUID and not just its first field.
    Bytes foreign = SubFormatGuid(1);
    foreign[15] = 0x72;
    // A recognised GUID makes GetFormatTag report the plain tag; otherwise it stays 0xFFFE.
    // Resolving the tag is not enough to be readable: the 12-bit row reports 1 but is refused for
    // its depth. A cbSize of 10 cuts the payload to 28 bytes, which ends inside the GUID, so it
    // counts as missing.
    const SCase cases[] = {
        {"pcm 16", ExtensibleFmtPayload(1, 16, 16, pcm), Pcm16({-300}), 1, -300, ""},
        {"pcm 24", ExtensibleFmtPayload(1, 24, 24, pcm), Pcm24({-8388608}), 1, -8388608, ""},
        // Valid bits below the container are read as the container: the low bits are zero.
        {"pcm 20 in 24", ExtensibleFmtPayload(1, 24, 20, pcm), Pcm24({0x123450}), 1, 0x123450, ""},
        {"float 32", ExtensibleFmtPayload(1, 32, 32, SubFormatGuid(3)), Float32({0.5f}), 3, 0x40000000, ""},
        {"longer extension", ExtensibleFmtPayload(1, 16, 16, pcm) + Bytes{0, 0}, Pcm16({7}), 1, 7, ""},
        {"cbSize 0", ExtensibleFmtPayload(1, 16, 16, pcm, 0), Pcm16({7}), 0xFFFE, 0,
         "unsupported WAVE encoding (extensible format without its sub-format)"},
        {"cbSize 10", ExtensibleFmtPayload(1, 16, 16, pcm, 10), Pcm16({7}), 0xFFFE, 0,
         "unsupported WAVE encoding (extensible format without its sub-format)"},
        {"adpcm sub-format", ExtensibleFmtPayload(1, 16, 16, adpcm), Pcm16({7}), 0xFFFE, 0,
         "unsupported WAVE encoding (extensible format, sub-format 00000002-0000-0010-8000-00aa00389b71)"},
        {"unknown GUID", ExtensibleFmtPayload(1, 16, 16, foreign), Pcm16({7}), 0xFFFE, 0,
         "unsupported WAVE encoding (extensible format, sub-format 00000001-0000-0010-8000-00aa00389b72)"},
        {"pcm 12 bits", ExtensibleFmtPayload(1, 12, 12, pcm), Pcm16({7}), 1, 0,
         "unsupported WAVE encoding (12-bit integer)"},
        {"plain a-law", FmtPayload({6, 1, 44100, 8}), Bytes{0xD5}, 6, 0,
         "unsupported WAVE encoding (format tag 0x0006)"},
        {"plain 4-bit adpcm", FmtPayload({2, 1, 44100, 4, 1, 2}), Bytes{0}, 2, 0,
         "unsupported WAVE encoding (format tag 0x0002)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The file is assembled from chunks because Wave builds its format payload from an SFormat
        // and cannot carry these finished payloads.
        CWaveFile file(Write(Form("RIFF", "WAVE", Chunk("fmt ", c.fmt) + Chunk("data", c.sample))));
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(c.formatTag, file.GetFormatTag());
        EXPECT_EQ(c.problem, file.GetEncodingProblem());
        // An empty problem text doubles as the table's mark for a readable row.
        EXPECT_EQ(*c.problem == 0, file.IsReadable());
        int32_t asInt = 12345;
        // A file that is open but unreadable delivers 0 frames and no error value.
        EXPECT_EQ(*c.problem == 0 ? 1 : 0, file.ReadIntFrames(&asInt, 1));
        if (*c.problem == 0)
        {
            EXPECT_EQ(c.asInt, asInt);
        }
    }
}

TEST_F(WaveFileTest, OnlyTheFirstDataChunkIsUsed)
{
    // The chunk sizes tell the outcomes apart: 1 frame if the first data chunk is used, 2 if the
    // last one wins, 3 if they are joined. The LIST chunk between format and data must be skipped.
    const Bytes bytes = Form("RIFF", "WAVE",
                             Chunk("fmt ", FmtPayload({1, 1, 44100, 16})) + Chunk("LIST", Bytes{'I', 'N', 'F', 'O'}) +
                                 Chunk("data", Pcm16({7})) + Chunk("data", Pcm16({8, 9})));
    CWaveFile file(Write(bytes));
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(1, file.GetFrameCount());
    int32_t v = 0;
    EXPECT_EQ(1, file.ReadIntFrames(&v, 1));
    EXPECT_EQ(7, v);
}

TEST_F(WaveFileTest, DataBeforeFormatIsFound)
{
    // The frame size comes from the format chunk, so the 4 data bytes can be counted as 2 frames
    // only once the later chunk has been read.
    const Bytes bytes =
        Form("RIFF", "WAVE", Chunk("data", Pcm16({5, 6})) + Chunk("fmt ", FmtPayload({1, 1, 8000, 16})));
    CWaveFile file(Write(bytes));
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(8000, file.GetSampleRate());
    EXPECT_EQ(2, file.GetFrameCount());
}

TEST_F(WaveFileTest, ReadsStopAtTheEndOfTheData)
{
    // Six values in two channels are 3 frames, so after a read of 2 just one is left.
    CWaveFile file(Write(Wave({1, 2, 44100, 16}, Pcm16({1, 2, 3, 4, 5, 6}))));
    std::vector<int32_t> v(20, 99);
    EXPECT_EQ(2, file.ReadIntFrames(v.data(), 2));
    // Refilling with 99 shows how far the next read writes: one frame fills two slots and must
    // leave the third alone.
    std::fill(v.begin(), v.end(), 99);
    EXPECT_EQ(1, file.ReadIntFrames(v.data(), 10));
    EXPECT_EQ(5, v[0]);
    EXPECT_EQ(6, v[1]);
    EXPECT_EQ(99, v[2]);
    EXPECT_EQ(0, file.ReadIntFrames(v.data(), 10));
    // Seeking works after the end was reached. Frame 1 begins at the third value, so the next read
    // starts with 3.
    EXPECT_TRUE(file.SeekFrame(1));
    EXPECT_EQ(2, file.GetFramesLeft());
    EXPECT_EQ(2, file.ReadIntFrames(v.data(), 10));
    EXPECT_EQ(3, v[0]);
}

TEST_F(WaveFileTest, MinMaxStartsFromZero)
{
    // Left always positive, right always negative.
    CWaveFile file(Write(Wave({1, 2, 44100, 16}, Pcm16({100, -100, 16384, -200, 50, -16384}))));
    // The result holds the minimum of each channel, then the maximum of each, so it needs two
    // floats per channel. Both start from 0: the left channel never goes below 50, yet its minimum
    // is 0. The extreme -16384 / 32768 gives -0.5.
    float out[4];
    EXPECT_EQ(3, file.ReadMinMax(out, 10));
    EXPECT_EQ(0.0f, out[0]);  // left minimum
    EXPECT_EQ(-0.5f, out[1]); // right minimum
    EXPECT_EQ(0.5f, out[2]);  // left maximum
    EXPECT_EQ(0.0f, out[3]);  // right maximum
    // At the end of the data the call returns 0 frames but still writes the buffer: the -0.5 of
    // the first call is replaced by 0.
    EXPECT_EQ(0, file.ReadMinMax(out, 10));
    EXPECT_EQ(0.0f, out[1]);
}

TEST_F(WaveFileTest, LongReadsMatchTheReferenceAcrossBlocks)
{
    // 300,000 stereo frames cross the reader's block size several times and end on a partial block.
    constexpr int Frames = 300001;
    // Each depth has its own frame size (2, 4, 6 or 8 bytes), so the block boundaries fall on
    // different frames.
    for (int bits : {8, 16, 24, 32})
    {
        SCOPED_TRACE(bits);
        Bytes samples(static_cast<size_t>(Frames) * 2 * (bits / 8));
        // A fixed seed makes the noise the same on each run. Unsigned arithmetic wraps by
        // definition, and the byte is taken from bit 16 up because the low bits of such a
        // generator repeat quickly.
        uint32_t x = 12345;
        for (auto& b : samples)
            b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
        CWaveFile file(Write(Wave({1, 2, 44100, static_cast<uint16_t>(bits)}, samples)));
        ASSERT_EQ(Frames, file.GetFrameCount());
        std::vector<float> floats(Frames * 2);
        // Asking for 5 frames more than exist must not write past the buffer, which has room for
        // exactly the frames in the file.
        ASSERT_EQ(Frames, file.ReadFloatFrames(floats.data(), Frames + 5));
        file.SeekFrame(0);
        std::vector<int32_t> ints(Frames * 2);
        ASSERT_EQ(Frames, file.ReadIntFrames(ints.data(), Frames));
        const size_t bytes = static_cast<size_t>(bits / 8);
        // The odd step alternates between even and odd indices, so both channels are sampled
        // without checking every value.
        for (size_t i = 0; i < floats.size(); i += 997)
        {
            const uint8_t* p = samples.data() + i * bytes;
            // The expected value is decoded here independently of the reader. For 24 bits the
            // three bytes go to the top of the word and are shifted down by 8, which copies the
            // sign: 0xFFFFFF becomes -1.
            int32_t expected = 0;
            if (bits == 8)
                expected = p[0] - 128;
            else if (bits == 16)
                expected = static_cast<int16_t>(p[0] | (p[1] << 8));
            else if (bits == 24)
                expected =
                    static_cast<int32_t>((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24)) >> 8;
            else
                expected = static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                                (uint32_t(p[3]) << 24));
            ASSERT_EQ(expected, ints[i]) << i;
            // Scaling by 2^-(bits - 1) divides 16-bit values by 32768. Working in double leaves a
            // single rounding, at the cast, so exact equality can be asked even for 32 bits.
            ASSERT_EQ(static_cast<float>(std::ldexp(double(expected), -(bits - 1))), floats[i]) << i;
        }
        // The last sample, converted apart from the block loop.
        const size_t last = floats.size() - 1;
        // The stride stops at index 599197 and never reaches the last one, 600001, so that sample
        // is checked separately.
        EXPECT_EQ(static_cast<float>(std::ldexp(double(ints[last]), -(bits - 1))), floats[last]);
    }
}

namespace
{
// A damaged file and the single error code it must produce.
struct SBrokenCase
{
    const char* name;
    Bytes bytes;
    EWaveError error;
};

// The layout the offsets below rely on: 12 bytes of form header, 24 of format chunk, 8 of data
// header, then two 4-byte frames from byte 44, 52 bytes in all.
Bytes GoodFile()
{
    return Wave({1, 2, 44100, 16}, Pcm16({1, 2, 3, 4}));
}

// Chunk states the shortened size too, so the header is consistent and merely too small. At 14
// bytes the bits-per-sample field is gone.
Bytes ShortFmt(size_t size)
{
    Bytes b = FmtPayload({});
    b.resize(size);
    return b;
}

// The sizes in the headers stay those of the whole file, so they promise more than is left.
Bytes Truncated(size_t size)
{
    Bytes b = GoodFile();
    b.resize(size);
    return b;
}
} // namespace

TEST_F(WaveFileTest, CraftedFilesGiveTheReadersErrorAndNothingElse)
{
    // The error tells how far the search for chunks got. A huge chunk before the format hides it,
    // giving NoFormat; a huge format chunk is itself read but hides the data, giving NoData. The
    // cut at 12 + 8 + 10 leaves 10 of the 16 format bytes, and the one at 12 + 24 + 6 leaves 6 of
    // the 8 data header bytes.
    const SBrokenCase cases[] = {
        {"block align 0", Wave({1, 2, 44100, 16, 0}, Pcm16({1, 2, 3, 4})), EWaveError::BadFormat},
        {"no channels", Wave({1, 0, 44100, 16}, Pcm16({1, 2, 3, 4})), EWaveError::BadFormat},
        {"huge chunk before fmt",
         Form("RIFF", "WAVE", Chunk("junk", {1, 2}, 0xFFFFFFFF) + Chunk("fmt ", FmtPayload({})) + Chunk("data", {})),
         EWaveError::NoFormat},
        {"huge fmt", Form("RIFF", "WAVE", Chunk("fmt ", FmtPayload({}), 0xFFFFFFF8) + Chunk("data", {})),
         EWaveError::NoData},
        {"fmt of 14 bytes", Form("RIFF", "WAVE", Chunk("fmt ", ShortFmt(14)) + Chunk("data", Pcm16({1}))),
         EWaveError::ShortFormat},
        {"fmt cut by the end of file", Truncated(12 + 8 + 10), EWaveError::ShortFormat},
        {"header only", Truncated(12), EWaveError::NoFormat},
        {"empty file", Bytes{}, EWaveError::NoFormat},
        {"no data", Form("RIFF", "WAVE", Chunk("fmt ", FmtPayload({}))), EWaveError::NoData},
        {"data header cut", Truncated(12 + 24 + 6), EWaveError::NoData},
        {"not riff", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'}, EWaveError::NoFormat},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CWaveFile file(Write(c.bytes));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(c.error, file.GetError());
        EXPECT_EQ(0, file.GetFrameCount());
        int32_t ints[8];
        float floats[8];
        // Reading from a file that failed to open is allowed and returns 0, so callers need not
        // check first.
        EXPECT_EQ(0, file.ReadIntFrames(ints, 2));
        EXPECT_EQ(0, file.ReadFloatFrames(floats, 2));
        EXPECT_EQ(0, file.ReadMinMax(floats, 2));
    }
}

TEST_F(WaveFileTest, EveryTruncationOfAValidFileIsHandled)
{
    const Bytes good = GoodFile();
    // The full size is left out because an uncut file must not report truncation.
    for (size_t size = 0; size < good.size(); ++size)
    {
        SCOPED_TRACE(size);
        CWaveFile file(Write(Truncated(size)));
        if (!file.IsOpen())
            continue;
        // A file cut inside its samples keeps the whole frames it holds.
        EXPECT_TRUE(file.IsDataTruncated());
        // Samples start at byte 44 and a partial frame is dropped: a 49-byte file holds 5 sample
        // bytes, which is 1 frame.
        EXPECT_EQ(static_cast<int64_t>(size - 44) / 4, file.GetFrameCount());
        int32_t v[4];
        EXPECT_EQ(file.GetFrameCount(), file.ReadIntFrames(v, 2));
    }
}

TEST_F(WaveFileTest, DataLongerThanTheFileIsCutToTheFile)
{
    // The first size is merely too long. The other two would wrap or turn negative if added to the
    // chunk's position in 32 bits.
    for (uint32_t stated : {100u, 0xFFFFFFFFu, 0x7FFFFFFFu})
    {
        SCOPED_TRACE(stated);
        const Bytes bytes = Form(
            "RIFF", "WAVE", Chunk("fmt ", FmtPayload({1, 1, 44100, 16})) + Chunk("data", Pcm16({1, 2, 3}), stated));
        CWaveFile file(Write(bytes));
        ASSERT_TRUE(file.IsOpen());
        EXPECT_TRUE(file.IsDataTruncated());
        // 6 sample bytes and the pad byte: 3 whole frames.
        EXPECT_EQ(3, file.GetFrameCount());
        std::vector<int32_t> v(10);
        EXPECT_EQ(3, file.ReadIntFrames(v.data(), 10));
        EXPECT_EQ(3, v[2]);
        EXPECT_EQ(0, file.ReadIntFrames(v.data(), 10));
    }
}

TEST_F(WaveFileTest, InconsistentBlockAlignReadsNothing)
{
    // The stated block align of 1 contradicts 2 channels of 2 bytes. The count follows the header
    // (8 bytes / 1 = 8 frames), but no samples are delivered.
    CWaveFile file(Write(Wave({1, 2, 44100, 16, 1}, Pcm16({1, 2, 3, 4}))));
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(8, file.GetFrameCount());
    EXPECT_FALSE(file.IsReadable());
    int32_t v[16];
    EXPECT_EQ(0, file.ReadIntFrames(v, 8));
}

TEST_F(WaveFileTest, MissingFileDoesNotOpen)
{
    // A path that cannot be opened has its own code, distinct from the NoFormat of an existing
    // empty file.
    CWaveFile file(m_dir / "missing.wav");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(EWaveError::OpenFailed, file.GetError());
}

TEST(WaveError, EveryCodeHasANameAndASentence)
{
    // The loop runs from 0 up to BadFormat, so a code added after that one is not covered until
    // the bound is moved.
    for (int e = 0; e <= static_cast<int>(EWaveError::BadFormat); ++e)
    {
        const auto error = static_cast<EWaveError>(e);
        EXPECT_FALSE(WaveErrorName(error).StartsWith("Unknown")) << e;
        EXPECT_FALSE(WaveErrorText(error).StartsWith("Unknown")) << e;
    }
}
