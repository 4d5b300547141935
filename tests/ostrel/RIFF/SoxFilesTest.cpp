// WAV files written by sox, an independent writer: what the reader delivers must equal what sox
// itself decodes from the same file (sox's raw 32-bit float output).
#include "RIFF/WaveFile.h"

#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Ostrel::RIFF;

namespace
{
// Zero exit status from the shell means sox was found and ran. Both output streams are discarded,
// and the tests skip instead of failing when this returns false.
bool HaveSox()
{
    return std::system("sox --version > /dev/null 2>&1") == 0;
}

// The redirect is appended last, so it applies to the command passed in. Only a zero exit status
// counts as success.
bool RunQuietly(const std::string& command)
{
    return std::system((command + " 2> /dev/null").c_str()) == 0;
}

std::vector<float> ReadRawFloats(const std::string& path)
{
    const auto bytes = WavBytes::ReadFile(path);
    // The division drops trailing bytes that do not make a whole float. An unreadable path gives
    // an empty vector, because ReadFile then returns no bytes; the size check in the test catches
    // that.
    std::vector<float> floats(bytes.size() / 4);
    std::memcpy(floats.data(), bytes.data(), floats.size() * 4);
    return floats;
}

// The file with its "fmt " chunk replaced by the extensible header of the same float format; the
// other chunks are copied as they are.
WavBytes::Bytes WithExtensibleFormat(const WavBytes::Bytes& file, int channels, int bits)
{
    using namespace WavBytes;
    Bytes children;
    // Chunks start at byte 12, after "RIFF", the form size and "WAVE". The loop needs 8 bytes for
    // a chunk header, so a shorter tail is ignored.
    for (size_t at = 12; at + 8 <= file.size();)
    {
        const char id[5] = {char(file[at]), char(file[at + 1]), char(file[at + 2]), char(file[at + 3]), 0};
        // Sizes are little-endian. The top byte is widened to size_t first, since shifting a byte
        // of 0x80 or more by 24 as an int would reach the sign bit.
        const size_t size = file[at + 4] | (file[at + 5] << 8) | (file[at + 6] << 16) | (size_t(file[at + 7]) << 24);
        // The end is clamped to the file, so a stated size that runs past it yields a shorter
        // payload and no out-of-range iterator.
        const Bytes payload(file.begin() + static_cast<long>(at + 8),
                            file.begin() + static_cast<long>(std::min(file.size(), at + 8 + size)));
        if (std::string(id) == "fmt ")
            children = children +
                       Chunk("fmt ", ExtensibleFmtPayload(static_cast<uint16_t>(channels), static_cast<uint16_t>(bits),
                                                          static_cast<uint16_t>(bits), SubFormatGuid(3)));
        else
            children = children + Chunk(id, payload);
        // Chunks are padded to even length without counting the pad byte: a 5-byte payload
        // advances 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    // Form recomputes the outer size from the children, which keeps it right after the format
    // chunk has changed length to 40 bytes.
    return Form("RIFF", "WAVE", children);
}

// One file for sox to write, with the header values the reader must report for it.
struct SSoxCase
{
    const char* name;
    const char* encoding; // sox output options
    int bits;
    // The tag GetFormatTag must return: 1 for integer samples, 3 for float. With an extensible
    // header this is the resolved tag, not the stored one.
    int formatTag;
    int channels;
};

// Has sox write 0.2 s of the tones at 44100 Hz in the case's channels and encoding to target (the
// path, with the options before it), fading out; -D: no dither, so the file is reproducible.
bool SoxSynth(const SSoxCase& c, const std::string& target, const std::string& tones)
{
    // Sox applies options to the file name that follows them, so the encoding must stand before
    // the target and the effects after it. The volume of 0.9 keeps the peaks below full scale.
    return RunQuietly("sox -D -n -r 44100 -c " + std::to_string(c.channels) + " " + c.encoding + " " + target +
                      " synth 0.2 " + tones + " fade 0 0.2 0.15 vol 0.9");
}
} // namespace

TEST(SoxFiles, EveryFormatDecodesAsSoxDecodesIt)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed";
    const SSoxCase cases[] = {
        {"u8 mono", "-e unsigned-integer -b 8", 8, 1, 1},
        {"s16 stereo", "-e signed-integer -b 16", 16, 1, 2},
        {"s24 stereo", "-e signed-integer -b 24", 24, 1, 2},
        {"s32 mono", "-e signed-integer -b 32", 32, 1, 1},
        {"f32 stereo", "-e floating-point -b 32", 32, 3, 2},
        {"f64 mono", "-e floating-point -b 64", 64, 3, 1},
        {"s16 three channels", "-e signed-integer -b 16", 16, 1, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const std::string wav = dir / "a.wav";
        const std::string raw = dir / "a.f32";
        // A chord that decays: every sample value differs.
        ASSERT_TRUE(SoxSynth(c, "-t wavpcm " + wav, "sine 440 sine 661 sine 1234"));
        // Sox decodes its own file to headerless floats, again without dither, since added noise
        // would make the comparison inexact.
        ASSERT_TRUE(RunQuietly("sox -D " + wav + " -t f32 " + raw));
        const auto expected = ReadRawFloats(raw);

        CWaveFile file(wav);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(c.channels, file.GetChannels());
        EXPECT_EQ(c.bits, file.GetBitsPerSample());
        EXPECT_EQ(c.formatTag, file.GetFormatTag());
        // 0.2 s at 44100 Hz is 8820 frames, whatever the channel count.
        EXPECT_EQ(44100 / 5, file.GetFrameCount());
        std::vector<float> floats(static_cast<size_t>(file.GetFrameCount() * c.channels));
        ASSERT_EQ(file.GetFrameCount(), file.ReadFloatFrames(floats.data(), file.GetFrameCount()));
        // This has to stop the test on a mismatch, because the loop below indexes both vectors by
        // the length of one.
        ASSERT_EQ(expected.size(), floats.size());
        // The tolerance is smaller than one 24-bit step (1 / 8388608, about 1.19e-7), so an
        // integer sample of up to 24 bits that is off by one fails.
        for (size_t i = 0; i < floats.size(); ++i)
            ASSERT_NEAR(expected[i], floats[i], 1e-7) << i;
    }
}

TEST(SoxFiles, ExtensibleFilesReadAsTheirPlainCopies)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed";
    const SSoxCase cases[] = {
        {"s16 four channels", "-e signed-integer -b 16", 16, 1, 4},
        {"s24 mono", "-e signed-integer -b 24", 24, 1, 1},
        {"s24 stereo", "-e signed-integer -b 24", 24, 1, 2},
        {"s24 four channels", "-e signed-integer -b 24", 24, 1, 4},
        {"s32 mono", "-e signed-integer -b 32", 32, 1, 1},
        {"s32 stereo", "-e signed-integer -b 32", 32, 1, 2},
        // sox never states float with the extensible format: these get their header rewritten.
        {"f32 mono", "-e floating-point -b 32", 32, 3, 1},
        {"f32 four channels", "-e floating-point -b 32", 32, 3, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const std::string extensible = dir / "x.wav";
        const std::string plain = dir / "p.wav";
        // sox writes the extensible format for these unless told "wavpcm".
        ASSERT_TRUE(SoxSynth(c, extensible, "sawtooth 220 sine 661"));
        // The plain copy is made from the extensible file, so both hold the same samples and
        // differ in their headers.
        ASSERT_TRUE(RunQuietly("sox -D " + extensible + " -t wavpcm " + plain));
        // The rewrite takes its samples from the plain copy, so it must come after sox has written
        // that copy.
        if (c.formatTag == 3)
            WavBytes::WriteFile(extensible, WithExtensibleFormat(WavBytes::ReadFile(plain), c.channels, c.bits));

        CWaveFile file(extensible);
        CWaveFile copy(plain);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(copy.IsOpen());
        // The stored tag is checked apart from the resolved one. Without this, a plain header
        // would let the test pass without touching the extensible path.
        ASSERT_EQ(0xFFFE, file.GetWave()->GetFormat()->GetStoredFormatTag()) << "sox wrote a plain header";
        EXPECT_EQ(c.formatTag, file.GetFormatTag());
        EXPECT_EQ(c.formatTag, copy.GetFormatTag());
        EXPECT_EQ(c.channels, file.GetChannels());
        EXPECT_EQ(c.bits, file.GetBitsPerSample());
        EXPECT_EQ(copy.GetFrameCount(), file.GetFrameCount());
        const int64_t frames = file.GetFrameCount();
        const size_t samples = static_cast<size_t>(frames * c.channels);
        std::vector<int32_t> ints(samples), plainInts(samples);
        std::vector<float> floats(samples), plainFloats(samples);
        ASSERT_EQ(frames, file.ReadIntFrames(ints.data(), frames));
        ASSERT_EQ(frames, copy.ReadIntFrames(plainInts.data(), frames));
        // The integer reads left both files at their end, so each is rewound before the float
        // reads.
        file.SeekFrame(0);
        copy.SeekFrame(0);
        ASSERT_EQ(frames, file.ReadFloatFrames(floats.data(), frames));
        ASSERT_EQ(frames, copy.ReadFloatFrames(plainFloats.data(), frames));
        // Exact equality is right here, unlike against sox: the same reader converts the same
        // sample bytes on both sides.
        EXPECT_EQ(plainInts, ints);
        EXPECT_EQ(plainFloats, floats);
        // Two buffers of zeros would also compare equal, so at least one positive sample is
        // required.
        EXPECT_GT(*std::max_element(ints.begin(), ints.end()), 0) << "sound, not silence";
    }
}
