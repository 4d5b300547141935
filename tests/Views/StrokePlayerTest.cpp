// The stroke player without a sound card: a stream that is not open (its OnBuffer is called by the
// test, as the audio thread would) and a source that delivers a known signal.
#include "Views/StrokePlayer.h"

#include "Model/Stroke/DataContainer.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/UnopenedStream.h"

#include <gtest/gtest.h>

#include <portaudio.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <random>
#include <thread>

using Ostrel::Audio::CStreamDuplex;

namespace
{
constexpr int ProxyRate = 35002;
constexpr int Block = 512;

// Delivers two interleaved channels of a signal from its position on; zeros and the playback's
// end code after the signal.
class CSignalSource : public CDataContainer
{
  public:
    CSignalSource(std::vector<float> left, std::vector<float> right, int rate = ProxyRate)
        : m_left(std::move(left)), m_right(std::move(right)), m_rate(rate)
    {
    }
    CDataContainer* Clone() const override { return new CSignalSource(*this); }
    int ReadSample(int, float&, int) override { return 0; }
    void Seek(int, int position, bool, bool) override { m_position = position; }
    int Read(float* out, int count) override
    {
        int code = 0;
        for (int i = 0; i < count; ++i, ++m_position)
        {
            const bool inside = m_position >= 0 && m_position < static_cast<int>(m_left.size());
            out[2 * i] = inside ? m_left[m_position] : 0.0f;
            out[2 * i + 1] = inside ? m_right[m_position] : 0.0f;
            if (!inside)
                code = CStrokeProxy::ReadPlaybackFinished;
        }
        return code;
    }
    int ReadMinMax(float*, double) override { return 0; }
    int GetChannelCount() const override { return 2; }
    int GetLength() const override { return static_cast<int>(m_left.size()); }
    int GetSampleRate() const override { return m_rate; }
    int GetPeriodLength() const override { return 0; }
    int GetBeginPosition() const override { return 0; }
    float GetPeakLevel() const override { return 1.0f; }
    float GetPeak(int, int) override { return 1.0f; }
    int ToPosition(double position) const override { return static_cast<int>(position); }

    int Position() const { return m_position; }
    void SetRate(int rate) { m_rate = rate; }
    float At(int channel, int64_t frame) const
    {
        if (frame < 0 || frame >= static_cast<int64_t>(m_left.size()))
            return 0.0f;
        return channel == 0 ? m_left[frame] : m_right[frame];
    }

  private:
    std::vector<float> m_left, m_right;
    int m_rate;
    int m_position = 0;
};

using PlayerTest::MakeStream;

std::vector<float> Constant(size_t frames, float value)
{
    return std::vector<float>(frames, value);
}

// Runs blocks through the stream (which forwards to its client, the player) and collects them.
std::vector<int16_t> Play(CStreamDuplex& stream, int blocks, int frames = Block, int channels = 2)
{
    std::vector<int16_t> all;
    std::vector<int16_t> buffer(static_cast<size_t>(frames) * channels);
    for (int b = 0; b < blocks; ++b)
    {
        stream.OnBuffer(nullptr, buffer.data(), frames);
        all.insert(all.end(), buffer.begin(), buffer.end());
    }
    return all;
}

int PreRollBlocks(int frames = Block)
{
    const int preRoll = static_cast<int>(ProxyRate * 0.05);
    return (preRoll + frames - 1) / frames;
}

// The 16-bit conversion the player must make: clamped, then truncated.
int16_t Expected(double value)
{
    value = std::clamp(value, -32768.0, 32767.0);
    return static_cast<int16_t>(value);
}
} // namespace

TEST(StrokePlayerTest, KernelTableHoldsTheTellingEntries)
{
    const float* table = CStrokePlayer::GetInterpolationTable();
    const struct
    {
        int entry;
        double value;
    } cases[] = {{0, 0.737136}, {128, 0.541787}, {256, 0.170853}, {512, -0.0394214}, {768, 0.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.entry);
        EXPECT_NEAR(c.value, table[c.entry], 0.004);
    }
    EXPECT_EQ(769, CStrokePlayer::TableSize);
    // The sum of the six taps (three on each side) is 1 at every phase within the window's ripple.
    for (int phase = 0; phase < 256; ++phase)
    {
        double sum = 0;
        for (int k = 0; k < 3; ++k)
            sum += table[256 - phase + 256 * k] + table[phase + 256 * k];
        EXPECT_NEAR(1.0, sum, 0.01) << "phase " << phase;
    }
}

TEST(StrokePlayerTest, StepFollowsRatesAndTransposition)
{
    const struct
    {
        int proxyRate;
        double streamRate;
        double cents;
        double step;
    } cases[] = {
        {35002, 44100.0, 0.0, 0.79369}, {35002, 44100.0, 1200.0, 1.58739}, {35002, 44100.0, -1200.0, 0.396846},
        {44100, 44100.0, 0.0, 1.0},     {17501, 44100.0, 0.0, 0.396846},   {35002, 48000.0, 100.0, 0.772569},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.proxyRate << " -> " << c.streamRate << ", " << c.cents << " cents");
        auto stream = MakeStream(2, paInt16, c.streamRate);
        CSignalSource source(Constant(10, 0), Constant(10, 0), c.proxyRate);
        CStrokePlayer player(stream.get(), &source, c.cents, 1.0, 1.0f);
        EXPECT_NEAR(c.step, player.GetStep(), 1e-5);
    }
    // A transposition during playback doubles the step at once.
    auto stream = MakeStream();
    CSignalSource source(Constant(10, 0), Constant(10, 0));
    CStrokePlayer player(stream.get(), &source, 0.0, 1.0, 1.0f);
    const double step = player.GetStep();
    player.SetTranspose(1200.0);
    EXPECT_NEAR(2.0 * step, player.GetStep(), 1e-12);
}

TEST(StrokePlayerTest, ScaleIsQuarterOfTheSampleRangeTimesLevelAndGain)
{
    const struct
    {
        double gain;
        float level;
        float scale;
    } cases[] = {{1.0, 1.0f, 16384.0f}, {2.0, 0.5f, 16384.0f}, {1.0, 0.8f, 13107.2f}, {0.5, 0.25f, 2048.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "gain " << c.gain << ", level " << c.level);
        auto stream = MakeStream();
        CSignalSource source(Constant(10, 0), Constant(10, 0));
        CStrokePlayer player(stream.get(), &source, 0.0, c.gain, c.level);
        EXPECT_NEAR(c.scale, player.GetScale(), 0.01);
        player.SetLevel(1.0f);
        player.SetGain(1.0);
        EXPECT_FLOAT_EQ(16384.0f, player.GetScale());
    }
}

TEST(StrokePlayerTest, PreRollSendsSilenceInWholeBlocks)
{
    auto stream = MakeStream();
    CSignalSource source(Constant(100000, 0.5f), Constant(100000, 0.5f));
    CStrokePlayer player(stream.get(), &source, 0.0, 1.0, 1.0f);
    EXPECT_EQ(1750, player.GetPreRoll());
    ASSERT_EQ(4, PreRollBlocks());
    const std::vector<int16_t> out = Play(*stream, 5);
    for (size_t i = 0; i < 4u * Block * 2; ++i)
        ASSERT_EQ(0, out[i]) << "sample " << i;
    EXPECT_EQ(0, player.GetPreRoll());
    // The fifth block plays: a constant 0.5 at scale 16384 settles at 8192 (within the kernel's
    // ripple) once past the first frames, whose taps still reach the silence before the start.
    EXPECT_NEAR(8192, out[4u * Block * 2 + 200], 0.005 * 8192);
}

TEST(StrokePlayerTest, InterpolationMatchesDirectComputationOverRandomBlocksAndRatioChanges)
{
    constexpr size_t Frames = 200000;
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::vector<float> left(Frames), right(Frames);
    for (size_t i = 0; i < Frames; ++i)
    {
        left[i] = sample(random);
        right[i] = sample(random);
    }
    CSignalSource source(left, right);
    CSignalSource reference(left, right);
    auto stream = MakeStream();
    const double gain = 0.7;
    CStrokePlayer player(stream.get(), &source, 0.0, gain, 1.0f);
    const float scale = player.GetScale();
    const float* table = CStrokePlayer::GetInterpolationTable();

    std::uniform_int_distribution<int> blockSize(1, 1100);
    std::uniform_real_distribution<double> cents(-1500.0, 1500.0);
    std::vector<int16_t> buffer;
    double position = 0.0;
    int preRoll = player.GetPreRoll();
    size_t compared = 0;
    for (int block = 0; position < Frames - 4000; ++block)
    {
        if (block % 7 == 3)
            player.SetTranspose(cents(random));
        const int frames = blockSize(random);
        buffer.assign(static_cast<size_t>(frames) * 2, 12345);
        const double step = player.GetStep();
        stream->OnBuffer(nullptr, buffer.data(), frames);
        if (preRoll >= 1)
        {
            preRoll -= frames;
            continue;
        }
        for (int i = 0; i < frames; ++i)
        {
            const int64_t base = static_cast<int64_t>(position);
            const int phase = static_cast<int>((position - base) * 256);
            for (int c = 0; c < 2; ++c)
            {
                double value = 0.0;
                for (int k = 0; k < 3; ++k)
                    value += reference.At(c, base + 1 + k) * table[256 - phase + 256 * k] +
                             reference.At(c, base - k) * table[phase + 256 * k];
                const int expected = Expected(scale * value);
                ASSERT_NEAR(expected, buffer[2 * i + c], 1) << "block " << block << " frame " << i;
                ++compared;
            }
            position += step;
        }
    }
    EXPECT_GT(compared, 300000u);
    EXPECT_FALSE(player.IsFinished());
}

TEST(StrokePlayerTest, SineIsReproducedAtTheOutputRate)
{
    // An independent check of the kernel: a 1 kHz sine at the proxy rate comes out as the same sine
    // sampled at the stream rate.
    constexpr size_t Frames = 40000;
    constexpr double Frequency = 1000.0;
    std::vector<float> sine(Frames);
    for (size_t i = 0; i < Frames; ++i)
        sine[i] = static_cast<float>(0.9 * std::sin(2 * std::numbers::pi * Frequency * i / ProxyRate));
    CSignalSource source(sine, sine);
    auto stream = MakeStream();
    CStrokePlayer player(stream.get(), &source, 0.0, 1.0, 1.0f);
    const std::vector<int16_t> out = Play(*stream, PreRollBlocks() + 40);
    const size_t first = static_cast<size_t>(PreRollBlocks()) * Block;
    double worst = 0;
    for (size_t i = 100; i < 40u * Block; ++i)
    {
        const double t = i * player.GetStep() / ProxyRate;
        const double expected = 16384.0 * 0.9 * std::sin(2 * std::numbers::pi * Frequency * t);
        worst = std::max(worst, std::fabs(expected - out[2 * (first + i)]));
    }
    // Under 0.5 % of full scale.
    EXPECT_LT(worst, 0.005 * 16384.0);
}

TEST(StrokePlayerTest, LoudSamplesAreClampedNotWrapped)
{
    auto stream = MakeStream();
    std::vector<float> left(20000, 1.0f), right(20000, -1.0f);
    CSignalSource source(left, right);
    // 16384 x 2.8 is far beyond the 16-bit range.
    CStrokePlayer player(stream.get(), &source, 0.0, 2.8, 1.0f);
    const std::vector<int16_t> out = Play(*stream, PreRollBlocks() + 4);
    const size_t first = static_cast<size_t>(PreRollBlocks()) * Block * 2;
    for (size_t i = first + 400; i < out.size(); i += 2)
    {
        ASSERT_EQ(32767, out[i]) << i;
        ASSERT_EQ(-32768, out[i + 1]) << i;
    }
}

TEST(StrokePlayerTest, RefusesToWriteIntoStreamsThatAreNot16Bit)
{
    const struct
    {
        unsigned long format;
        int bytes;
    } cases[] = {{paInt8, 1}, {paUInt8, 1}, {paInt24, 3}, {paFloat32, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        auto stream = MakeStream(2, c.format);
        CSignalSource source(Constant(100000, 0.5f), Constant(100000, 0.5f));
        CStrokePlayer player(stream.get(), &source, 0.0, 1.0, 1.0f);
        EXPECT_FALSE(player.CanWrite());
        // Exactly the bytes the stream's format needs, with guards after them: the player must
        // write silence in place and nothing beyond.
        const size_t bytes = static_cast<size_t>(Block) * 2 * c.bytes;
        std::vector<unsigned char> buffer(bytes + 64, 0xAB);
        for (int b = 0; b < PreRollBlocks() + 3; ++b)
        {
            std::fill(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bytes), 0x55);
            stream->OnBuffer(nullptr, buffer.data(), Block);
            for (size_t i = 0; i < bytes; ++i)
                ASSERT_EQ(0, buffer[i]) << "byte " << i;
            for (size_t i = bytes; i < buffer.size(); ++i)
                ASSERT_EQ(0xAB, buffer[i]) << "guard byte " << i;
        }
        // Nothing was played, so Stop has nothing to wait for.
        player.Stop();
    }
}

TEST(StrokePlayerTest, ChannelCountsOtherThanTwo)
{
    const struct
    {
        int channels;
        std::vector<int16_t> frame;
    } cases[] = {{1, {6144}}, {4, {8192, 4096, 0, 0}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.channels);
        auto stream = MakeStream(c.channels);
        CSignalSource source(Constant(100000, 0.5f), Constant(100000, 0.25f));
        CStrokePlayer player(stream.get(), &source, 0.0, 1.0, 1.0f);
        const std::vector<int16_t> out = Play(*stream, PreRollBlocks() + 1, Block, c.channels);
        const size_t frame = static_cast<size_t>(PreRollBlocks()) * Block + 300;
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_NEAR(c.frame[ch], out[frame * c.channels + ch], 0.005 * c.frame[ch] + 1) << "channel " << ch;
    }
}

TEST(StrokePlayerTest, EndOfTheSourceFinishesAndThenPlaysSilence)
{
    auto stream = MakeStream();
    CSignalSource source(Constant(3000, 0.5f), Constant(3000, 0.5f));
    CStrokePlayer player(stream.get(), &source, 0.0, 1.0, 1.0f);
    // 3000 source frames last about 3780 output frames.
    Play(*stream, PreRollBlocks() + 5);
    EXPECT_FALSE(player.IsFinished());
    int blocks = 0;
    while (!player.IsFinished() && blocks < 10)
    {
        Play(*stream, 1);
        ++blocks;
    }
    EXPECT_TRUE(player.IsFinished());
    EXPECT_LE(blocks, 3);
    // The next block still holds the last frames within the kernel's reach; then silence.
    Play(*stream, 1);
    const std::vector<int16_t> out = Play(*stream, 2);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
    // A finished player has nothing to fade.
    player.Stop();
    EXPECT_EQ(0, player.GetFadeLength());
}

TEST(StrokePlayerTest, StopFadesOverTenthOfASecondThenWaitsForFourSilentBlocks)
{
    auto stream = MakeStream();
    CSignalSource source(Constant(2000000, 0.5f), Constant(2000000, 0.5f));
    CStrokePlayer player(stream.get(), &source, 0.0, 1.0, 1.0f);
    std::vector<int16_t> played = Play(*stream, PreRollBlocks() + 2);

    // The GUI thread stops; this thread plays the audio thread's part until Stop has returned.
    std::atomic<bool> stopped{false};
    std::atomic<size_t> framesWhenStopped{0};
    std::thread gui(
        [&]
        {
            player.Stop();
            stopped = true;
        });
    std::vector<int16_t> buffer(Block * 2);
    while (!stopped)
    {
        stream->OnBuffer(nullptr, buffer.data(), Block);
        played.insert(played.end(), buffer.begin(), buffer.end());
        framesWhenStopped = played.size() / 2;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    gui.join();
    EXPECT_EQ(4410, player.GetFadeLength());

    // The level without fade at output frame i (after the pre-roll) of the constant 0.5: the sum
    // of the six taps at that frame's phase.
    const float* table = CStrokePlayer::GetInterpolationTable();
    const double step = player.GetStep();
    const size_t rendered = static_cast<size_t>(PreRollBlocks()) * Block;
    auto steady = [&](size_t frame)
    {
        double position = 0.0;
        for (size_t i = rendered; i < frame; ++i)
            position += step;
        const int phase = static_cast<int>((position - std::floor(position)) * 256);
        double sum = 0.0;
        for (int k = 0; k < 3; ++k)
            sum += table[256 - phase + 256 * k] + table[phase + 256 * k];
        return 16384.0 * 0.5 * sum;
    };
    // The fade: from the first frame below the steady level, (1 - p)^3 with p = n / 4410.
    const size_t total = played.size() / 2;
    size_t fadeStart = rendered + 100;
    while (fadeStart < total && std::fabs(played[2 * fadeStart] - steady(fadeStart)) <= 1.5)
        ++fadeStart;
    ASSERT_LT(fadeStart, total);
    for (int n = 1; n <= 4410; ++n)
    {
        const double q = 1.0 - static_cast<double>(n) / 4410.0;
        const size_t frame = fadeStart + n - 1;
        ASSERT_NEAR(steady(frame) * q * q * q, played[2 * frame], 1.5) << "fade frame " << n;
    }
    // Four whole blocks of silence after the fade before Stop returned.
    const size_t silentFrom = fadeStart + 4410;
    EXPECT_GE(total - silentFrom, 4u * Block);
    for (size_t i = silentFrom; i < total; ++i)
        ASSERT_EQ(0, played[2 * i]) << "frame " << i;
    // A second Stop has nothing to do.
    player.Stop();
}

TEST(StrokePlayerTest, StopDoesNotHangWithoutCallbacks)
{
    auto stream = MakeStream();
    CSignalSource source(Constant(100000, 0.5f), Constant(100000, 0.5f));
    {
        // A stream that never called back (its start failed) is not waited for.
        CStrokePlayer player(stream.get(), &source, 0.0, 1.0, 1.0f);
        player.Stop();
    }
    {
        // A stream that stops calling back in the middle of the fade is given up on.
        CStrokePlayer player(stream.get(), &source, 0.0, 1.0, 1.0f);
        Play(*stream, PreRollBlocks() + 2);
        player.Stop();
        EXPECT_FALSE(player.IsFinished());
    }
}

TEST(StrokePlayerTest, InstallsAndRemovesItselfAsTheStreamsClient)
{
    auto stream = MakeStream();
    CSignalSource source(Constant(10, 0), Constant(10, 0));
    auto player = std::make_unique<CStrokePlayer>(stream.get(), &source, 0.0, 1.0, 1.0f);
    EXPECT_EQ(player.get(), stream->SetCallback(player.get()));
    player.reset();
    EXPECT_EQ(nullptr, stream->SetCallback(nullptr));
}

TEST(StrokePlayerTest, NoSourcePlaysSilence)
{
    auto stream = MakeStream();
    CStrokePlayer player(stream.get(), static_cast<CDataContainer*>(nullptr), 0.0, 1.0, 1.0f);
    const std::vector<int16_t> out = Play(*stream, 3);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
    player.Stop();
}

TEST(StrokePlayerTest, ADeviceThatTakesEveryFrameAtOnceIsPlayedOutOnlyOnceTheSoundWasHeard)
{
    auto stream = MakeStream();
    // One second of sound, rendered at once as a device that plays faster than real time asks.
    CSignalSource source(Constant(35002, 0.5f), Constant(35002, 0.5f));
    ASSERT_EQ(35002, source.GetSampleRate());
    CStrokePlayer player(stream.get(), &source, 0.0, 1.0, 1.0f);
    const auto start = std::chrono::steady_clock::now();
    for (int blocks = 0; blocks < 200 && !player.IsFinished(); ++blocks)
        Play(*stream, 1);
    ASSERT_TRUE(player.IsFinished());
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500))
    {
        EXPECT_FALSE(player.IsPlayedOut()) << "rendered, not yet heard";
        EXPECT_LT(player.GetHeardFrame(), 44100);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1300) - (std::chrono::steady_clock::now() - start));
    EXPECT_TRUE(player.IsPlayedOut()) << player.GetHeardFrame();
    EXPECT_LE(player.GetHeardFrame(), 200 * Block) << "never past the frames written";
}
