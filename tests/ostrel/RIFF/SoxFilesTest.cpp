// WAV files written by sox, an independent writer: what the reader delivers must equal what sox
// itself decodes from the same file (sox's raw 32-bit float output).
#include "RIFF/WaveFile.h"

#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Ostrel::RIFF;

namespace
{
bool HaveSox()
{
    return std::system("sox --version > /dev/null 2>&1") == 0;
}

bool RunQuietly(const std::string& command)
{
    return std::system((command + " 2> /dev/null").c_str()) == 0;
}

std::vector<float> ReadRawFloats(const std::string& path)
{
    const auto bytes = WavBytes::ReadFile(path);
    std::vector<float> floats(bytes.size() / 4);
    std::memcpy(floats.data(), bytes.data(), floats.size() * 4);
    return floats;
}

struct SSoxCase
{
    const char* name;
    const char* encoding; // sox output options
    int bits;
    int formatTag;
    int channels;
};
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
        // A chord that decays: every sample value differs; -D: no dither, so the file is reproducible.
        ASSERT_TRUE(RunQuietly("sox -D -n -r 44100 -c " + std::to_string(c.channels) + " " + c.encoding +
                               " -t wavpcm " + wav + " synth 0.2 sine 440 sine 661 sine 1234 fade 0 0.2 0.15 vol 0.9"));
        ASSERT_TRUE(RunQuietly("sox -D " + wav + " -t f32 " + raw));
        const auto expected = ReadRawFloats(raw);

        CWaveFile file(wav);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(c.channels, file.GetChannels());
        EXPECT_EQ(c.bits, file.GetBitsPerSample());
        EXPECT_EQ(c.formatTag, file.GetFormatTag());
        EXPECT_EQ(44100 / 5, file.GetFrameCount());
        std::vector<float> floats(static_cast<size_t>(file.GetFrameCount() * c.channels));
        ASSERT_EQ(file.GetFrameCount(), file.ReadFloatFrames(floats.data(), file.GetFrameCount()));
        ASSERT_EQ(expected.size(), floats.size());
        for (size_t i = 0; i < floats.size(); ++i)
            ASSERT_NEAR(expected[i], floats[i], 1e-7) << i;
    }
}

TEST(SoxFiles, ExtensibleFormatOpensButReadsNothing)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed";
    CTempDir dir;
    const std::string wav = dir / "a.wav";
    // sox writes WAVE_FORMAT_EXTENSIBLE for more than 16 bits unless told "wavpcm".
    ASSERT_TRUE(RunQuietly("sox -D -n -r 44100 -c 2 -b 24 " + wav + " synth 0.01 sine 440"));
    CWaveFile file(wav);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(0xFFFE, file.GetFormatTag());
    EXPECT_EQ(441, file.GetFrameCount());
    std::vector<float> floats(2 * 441);
    EXPECT_EQ(0, file.ReadFloatFrames(floats.data(), 441));
}
