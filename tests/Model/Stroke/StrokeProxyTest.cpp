/*
 * Checks how a stroke proxy turns a stroke and its WAV file into output samples, against values
 * computed from the signal the test wrote. A test typically writes a file, makes a proxy over it,
 * edits the shared stroke's fields, sets the proxy's options and then positions it with Seek or
 * StartPlayback before calling Read. Stroke and proxy stay connected, so a field changed after the
 * proxy is made still shapes what it reads. Later tests hold Read against ReadPerPosition, look
 * into the page buffer, and follow playback through a recording cursor, a second proxy that edits,
 * and a document that drops its stroke.
 */
#include "Model/Stroke/PlayCursor.h"
#include "Model/Stroke/StrokeBuffer.h"
#include "Model/Stroke/detail/InterpolationKernel.h"

#include "Model/Stroke/StrokeFixture.h"

#include <atomic>
#include <cstring>
#include <random>
#include <thread>

using namespace StrokeTest;

namespace
{
// The rate of the files. By default the proxy's positions run at 35002 per second instead, so one
// position spans about 1.26 file frames; with raw positions set, one position is one file frame.
constexpr int Rate = 44100;

// Files are numbered s0.wav, s1.wav and so on, and stay in the folder for the whole test. Tests
// use this to open further proxies over samples that Make has already written, so the naming
// scheme must not change without them.
class StrokeProxyTest : public ::testing::Test
{
  protected:
    // A proxy over a float WAV file of the samples; the stroke covers the whole file.
    std::unique_ptr<CStrokeProxy> Make(const std::vector<float>& samples, int channels, StrokePtr& stroke,
                                       int rate = Rate)
    {
        const std::string path = m_dir / ("s" + std::to_string(m_files++) + ".wav");
        WriteFloatWav(path, samples, channels, rate);
        const int frames = static_cast<int>(samples.size()) / channels;
        // A stroke passed in is kept as it is; an empty pointer is filled with one over the whole
        // file. The caller gets it back through the reference and edits the very object the proxy
        // reads. Samples are interleaved, so 8000 stereo samples make 4000 frames.
        if (!stroke)
            stroke = MakeStroke(frames, rate);
        return std::make_unique<CStrokeProxy>(stroke.get(), path);
    }
    CTempDir m_dir;
    int m_files = 0;
};

// Channel -1 reads all output channels interleaved, so the result holds count times the channel
// count; any other channel gives count values. The count is in positions, not floats. The Seek
// makes each call independent of where the last one stopped.
std::vector<float> ReadAll(CStrokeProxy& proxy, int channel, int from, int count, int* code = nullptr)
{
    const int per = channel == -1 ? proxy.GetChannelCount() : 1;
    std::vector<float> out(static_cast<size_t>(count) * per);
    proxy.Seek(channel, from, true, false);
    const int c = proxy.Read(out.data(), count);
    if (code)
        *code = c;
    return out;
}
} // namespace

TEST(StrokeKernel, ReproducesTheTellingEntries)
{
    // The entries fix the curve at a few places: positive at the start, below zero at 1024 and
    // 2048, and down to zero by 7680.
    const float* table = StrokeKernel::Table();
    const struct
    {
        int index;
        double value;
    } entries[] = {{0, 0.827748}, {256, 0.610952}, {512, 0.161347}, {1024, -0.131508}, {2048, -0.0502868}, {7680, 0.0}};
    for (const auto& e : entries)
        EXPECT_NEAR(e.value, table[e.index], 1e-4) << e.index;
}

TEST_F(StrokeProxyTest, MissingFileReadsZerosAndMinusOneWhileLengthsFollowTheStroke)
{
    // The stroke lasts one second of file time and stops halfway. Lengths are converted from the
    // stroke alone: 44100 frames become 35002 positions, and the stop at 22050 becomes 22050 *
    // 35002 / 44100 = 17501.
    StrokePtr stroke = MakeStroke(44100, Rate);
    stroke->m_stop = 22050;
    CStrokeProxy proxy(stroke.get(), m_dir / "missing.wav");
    EXPECT_FALSE(proxy.IsLoaded());
    EXPECT_EQ(0, proxy.GetMemorySize());
    // Filled with ones so that the zeros found later must have been written by Read, which clears
    // the output even when it has nothing to deliver.
    float values[4] = {1, 1, 1, 1};
    proxy.Seek(0, 0, true, true);
    EXPECT_EQ(CStrokeProxy::ReadNothing, proxy.Read(values, 4));
    EXPECT_EQ(0.0f, values[0]);
    EXPECT_EQ(0.0f, values[3]);
    EXPECT_EQ(35002, proxy.GetLength());
    EXPECT_EQ(17501, proxy.GetStopPosition());
}

TEST_F(StrokeProxyTest, MonoFileGivesTheSameValuesOnBothOutputChannels)
{
    StrokePtr stroke;
    auto proxy = Make(Sine(4000, 440, Rate), 1, stroke);
    EXPECT_EQ(1, proxy->GetChannelCount());
    proxy->SetOutputChannels(2);
    EXPECT_EQ(2, proxy->GetChannelCount());
    const auto frames = ReadAll(*proxy, -1, 0, 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(frames[2 * i], frames[2 * i + 1]) << i;
    // Three output channels are not accepted: the count stays at the two set before.
    proxy->SetOutputChannels(3);
    EXPECT_EQ(2, proxy->GetChannelCount());
}

TEST_F(StrokeProxyTest, ResamplesToTheOutputRate)
{
    StrokePtr stroke;
    auto proxy = Make(Sine(44100, 440, Rate), 1, stroke);
    EXPECT_EQ(35002, proxy->GetSampleRate());
    const auto values = ReadAll(*proxy, 0, 0, 30000);
    // One output position advances 44100 / 35002, about 1.26 file frames, so position 100 falls at
    // frame 126 or so. The 30000 positions end near frame 37798, still inside the 44100 frames of
    // the file.
    const double factor = 44100.0 / 35002.0;
    for (int p = 100; p < 30000; p += 37)
        ASSERT_NEAR(0.5 * std::sin(2 * M_PI * 440 * p * factor / Rate), values[static_cast<size_t>(p)], 2e-3) << p;
    // Raw positions count file frames: the samples themselves come back.
    proxy->SetRawPositions(1);
    EXPECT_EQ(Rate, proxy->GetSampleRate());
    const auto raw = ReadAll(*proxy, 0, 0, 2000);
    for (int p = 100; p < 2000; p += 13)
        ASSERT_NEAR(0.5 * std::sin(2 * M_PI * 440 * p / Rate), raw[static_cast<size_t>(p)], 1e-3) << p;
}

TEST_F(StrokeProxyTest, ReadBeforeTheBeginGivesZerosThenValues)
{
    StrokePtr stroke;
    auto proxy = Make(Signal(2000, 1, [](int, int) { return 0.25; }), 1, stroke);
    // Positions count from the stroke's start, not from its begin. Moving the start to 1000 leaves
    // the begin at 0, so the begin's position becomes 0 - 1000 = -1000, and the material before
    // the start is reached with negative positions.
    stroke->m_start = 1000;
    proxy->SetRawPositions(1);
    const int begin = proxy->GetBeginPosition();
    EXPECT_EQ(-1000, begin);
    int code = 0;
    // Positions -1010 to -1007 all lie before the begin, which has its own code. The next read
    // runs from -1010 to -991 and crosses the begin at its eleventh value; a read that reaches any
    // of the stroke counts as ok, with zeros in front.
    auto four = ReadAll(*proxy, 0, begin - 10, 4, &code);
    EXPECT_EQ(CStrokeProxy::ReadBeforeBegin, code);
    EXPECT_EQ(std::vector<float>(4, 0.0f), four);
    auto twenty = ReadAll(*proxy, 0, begin - 10, 20, &code);
    EXPECT_EQ(CStrokeProxy::ReadOk, code);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(0.0f, twenty[static_cast<size_t>(i)]);
    for (int i = 10; i < 20; ++i)
        EXPECT_NE(0.0f, twenty[static_cast<size_t>(i)]);
}

TEST_F(StrokeProxyTest, CrossfadeWeighsBothSamplesByItsShape)
{
    // The weight that both samples get at the midpoint, by crossfade shape. Shape 0 keeps the sum
    // of the weights at 1; the other two lift it, to 1.14 and about 1.33.
    const double weights[] = {0.5, 0.5700, 0.6656};
    for (int shape = 0; shape < 3; ++shape)
    {
        SCOPED_TRACE(shape);
        StrokePtr stroke;
        auto proxy = Make(Sine(20000, 97, Rate), 1, stroke);
        stroke->m_loopEnabled = true;
        stroke->m_loopStart = 5000;
        stroke->m_loopLengthLong = 4000;
        stroke->m_loopXFadeLengthLong = 1000;
        stroke->m_loopXFModeLong = shape;
        proxy->SetRawPositions(1);
        proxy->SetIgnoreLoop(0);
        // C = 0.5 halfway through the crossfade that ends at the loop end (9000).
        const int p = 9000 - 500;
        // Read mode 0 returns the samples without the crossfade, which gives the two inputs of the
        // blend: position 8500 and, one loop length earlier, 4500. Mode 1 then reads 8500 again
        // with the crossfade, which spans 8000 to 9000.
        proxy->SetReadMode(0);
        const float now = ReadAll(*proxy, 0, p, 1)[0];
        const float earlier = ReadAll(*proxy, 0, p - 4000, 1)[0];
        proxy->SetReadMode(1);
        const float blended = ReadAll(*proxy, 0, p, 1)[0];
        EXPECT_NEAR(weights[shape] * (now + earlier), blended, 2e-4);
    }
}

TEST_F(StrokeProxyTest, LoopNeverEndsAndPlaybackWithoutItFinishesAfterTheStop)
{
    StrokePtr stroke;
    auto proxy = Make(Sine(8000, 440, Rate), 1, stroke);
    stroke->m_stop = 4000;
    stroke->m_loopEnabled = true;
    stroke->m_loopStart = 2000;
    stroke->m_loopLengthLong = 1000;
    proxy->SetRawPositions(1);
    proxy->SetIgnoreLoop(0);
    // The third argument of -1 sets no play end of its own. With the loop on, 100 blocks cover
    // 51200 positions, far beyond the stop at 4000, and none may report the end.
    proxy->StartPlayback(0, 0, -1, true, nullptr);
    std::vector<float> block(512);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(CStrokeProxy::ReadOk, proxy->Read(block.data(), 512)) << i;

    proxy->SetIgnoreLoop(1);
    proxy->StartPlayback(0, 0, -1, true, nullptr);
    int code = 0;
    int reads = 0;
    // The limit of 100 keeps a proxy that never finishes from hanging the test. Blocks beginning
    // at 0, 512 and so on up to 3584 still start before the stop at 4000, which makes 7 + 1 = 8
    // reads; the ninth begins at 4096, returns the finished code and leaves the block silent.
    while ((code = proxy->Read(block.data(), 512)) != CStrokeProxy::ReadPlaybackFinished && reads < 100)
        ++reads;
    EXPECT_EQ(CStrokeProxy::ReadPlaybackFinished, code);
    EXPECT_EQ(4000 / 512 + 1, reads);
    EXPECT_EQ(std::vector<float>(512, 0.0f), block);
}

TEST_F(StrokeProxyTest, ShortLoopTunedAnOctaveUpHalvesTheOutputRate)
{
    StrokePtr stroke;
    auto proxy = Make(Sine(8000, 440, Rate), 1, stroke);
    stroke->m_loopEnabled = true;
    stroke->m_shortLoopEnabled = true;
    // The correction is in cents, so 1200 is a factor of 2 and 35002 becomes 17501. Setting it
    // back to 0 must restore the rate exactly, with nothing left over from the first change.
    proxy->SetTuneCorrection(1200);
    EXPECT_EQ(17501, proxy->GetSampleRate());
    proxy->SetTuneCorrection(0);
    EXPECT_EQ(35002, proxy->GetSampleRate());
}

TEST_F(StrokeProxyTest, ReadMinMaxCarriesTheFractionalStep)
{
    StrokePtr stroke;
    auto proxy = Make(Sine(8000, 440, Rate), 1, stroke);
    proxy->Seek(0, 0, true, false);
    float minMax[2];
    // Steps of 2.5 reach 2.5, 5, 7.5, 10 and 12.5, and GetPosition shows the whole part. If the
    // fraction were dropped after each step, the positions would be 2, 4, 6, 8 and 10.
    const int expected[] = {2, 5, 7, 10, 12};
    for (int position : expected)
    {
        proxy->ReadMinMax(minMax, 2.5);
        EXPECT_EQ(position, proxy->GetPosition());
    }
    // A mono file has no channel 5. Seek takes it without complaint and the following read reports
    // it, clearing the output as well.
    proxy->Seek(5, 0, true, false);
    EXPECT_EQ(CStrokeProxy::ReadBadChannel, proxy->ReadMinMax(minMax, 3));
    EXPECT_EQ(0.0f, minMax[0]);
}

TEST_F(StrokeProxyTest, PeakLevelIsTheLargestMagnitudeOfTheRegion)
{
    StrokePtr stroke;
    auto samples = Sine(4000, 440, Rate, 0.25, 2);
    // Index 3001 of the interleaved stereo samples is frame 1500 of the second channel. That peak
    // is negative and so checks the magnitude; it lies in the range 1000 to 2000 but not in 0 to
    // 1000, where the sine's 0.25 remains the largest.
    samples[3001] = -0.75f;
    auto proxy = Make(samples, 2, stroke);
    EXPECT_FLOAT_EQ(0.75f, proxy->GetPeakLevel());
    proxy->SetRawPositions(1);
    EXPECT_FLOAT_EQ(0.75f, proxy->GetMinMax(1000, 2000));
    EXPECT_NEAR(0.25f, proxy->GetMinMax(0, 1000), 1e-3);
}

TEST_F(StrokeProxyTest, RegionBeyondTheFileIsSilenceAndReportsTheReadError)
{
    StrokePtr stroke;
    auto proxy = Make(Signal(1000, 2, [](int, int c) { return c ? -0.5 : 0.5; }), 2, stroke);
    EXPECT_EQ(0, proxy->GetLoadStatus());
    // The same file, the region reaching 500 frames past its end.
    StrokePtr longer = MakeStroke(1500, Rate);
    // Opens the file that Make wrote first. A region that is partly missing leaves the proxy
    // usable: the load status keeps the error, while Read judges each range by itself, ok at 100
    // to 199 and nothing at 1100 to 1199.
    CStrokeProxy cut(longer.get(), m_dir / "s0.wav");
    EXPECT_EQ(CStrokeProxy::ReadNothing, cut.GetLoadStatus());
    cut.SetRawPositions(1);
    int code = 0;
    const auto inside = ReadAll(cut, 0, 100, 100, &code);
    EXPECT_EQ(CStrokeProxy::ReadOk, code);
    EXPECT_NEAR(0.5f, inside[50], 1e-3);
    const auto beyond = ReadAll(cut, 0, 1100, 100, &code);
    EXPECT_EQ(CStrokeProxy::ReadNothing, code);
    EXPECT_EQ(std::vector<float>(100, 0.0f), beyond);
    // A region that starts before the file's first frame: the frames before it are silence.
    StrokePtr early = MakeStroke(1000, Rate);
    // With begin and start both at -100, position 0 is file frame -100. The first 50 positions end
    // at frame -51, all before the file, while position 300 is frame 200 and holds real samples.
    early->m_begin = -100;
    early->m_start = -100;
    CStrokeProxy before(early.get(), m_dir / "s0.wav");
    before.SetRawPositions(1);
    before.SetIgnoreRelease(1);
    const auto lead = ReadAll(before, 0, 0, 50, &code);
    EXPECT_EQ(CStrokeProxy::ReadNothing, code);
    EXPECT_EQ(std::vector<float>(50, 0.0f), lead);
    EXPECT_NEAR(0.5f, ReadAll(before, 0, 300, 1)[0], 1e-3);
}

namespace
{
// The same floats, bit for bit (a -0 is not a +0), and the same code.
void ExpectSameReading(CStrokeProxy& proxy, int channel, int position, int count)
{
    const int per = channel == -1 ? proxy.GetChannelCount() : 1;
    // Both buffers start with the same odd value, so a position that one reading writes and the
    // other leaves alone shows up as a difference instead of passing by chance.
    std::vector<float> block(static_cast<size_t>(count) * per, 7.0f);
    std::vector<float> reference(block.size(), 7.0f);
    proxy.Seek(channel, position, false, false);
    const int blockCode = proxy.Read(block.data(), count);
    // Read has moved the position on, so the second reading must seek again to cover the same
    // range. The ASSERTs below leave just this helper; a calling loop carries on with its next
    // range.
    proxy.Seek(channel, position, false, false);
    const int referenceCode = proxy.ReadPerPosition(reference.data(), count);
    ASSERT_EQ(referenceCode, blockCode) << position << " " << count;
    ASSERT_EQ(0, std::memcmp(reference.data(), block.data(), block.size() * sizeof(float)))
        << "channel " << channel << ", positions " << position << " .. " << position + count;
}
} // namespace

// Read works in blocks: runs of positions through the vectorised kernel sums, the plain stretches
// without corrections copied, the rest planned position by position. Whatever the stroke, the options
// and the range, it gives what the rendering gives one position at a time.
TEST_F(StrokeProxyTest, BlockReadingGivesTheFloatsOfThePerPositionReading)
{
    // The fixed seed repeats the same strokes in each run, so a failing round can be run again.
    // All values come from this one generator in sequence: adding, removing or reordering a draw
    // changes every stroke after it.
    std::mt19937 random(11);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    constexpr int Frames = 13000;
    for (int channels : {1, 2})
    {
        const std::vector<float> samples = Signal(Frames, channels, [&](int, int) { return uniform(-0.9, 0.9); });
        StrokePtr whole;
        // The proxy is dropped at once; the call is made for the file it writes and the stroke it
        // fills in. The path below names that file by the counter's last value.
        Make(samples, channels, whole);
        const std::string path = m_dir / ("s" + std::to_string(m_files - 1) + ".wav");
        {
            // Where the start offset's ramp ends.
            CStrokeProxy ramped(whole.get(), path);
            ramped.SetRawPositions(1);
            ramped.SetIgnoreOffsetRamp(0);
            ramped.Seek(0, 0, true, true);
            ExpectSameReading(ramped, -1, 10900, 200);
        }
        for (int round = 0; round < 30; ++round)
        {
            SCOPED_TRACE(std::to_string(channels) + " channels, round " + std::to_string(round));
            StrokePtr stroke = MakeStroke(Frames, Rate);
            // Regions inside the file and reaching beyond it at either end, at whole and fractional
            // frames.
            stroke->m_begin = pick(3) == 0 ? -uniform(0, 300) : std::floor(uniform(0, 500)) + (pick(2) ? 0.37 : 0.0);
            // The region is at least 1500 frames long and the start lies at most 400 into it, so
            // at least 1100 frames remain for the stop. That keeps the upper bound of the stop's
            // draw above its lower bound of 500, as the distribution requires.
            stroke->m_end = stroke->m_begin + uniform(1500, Frames + 400);
            stroke->m_start = stroke->m_begin + (pick(2) ? std::floor(uniform(0, 400)) : uniform(0, 400));
            stroke->m_stop = stroke->m_start + uniform(500, stroke->m_end - stroke->m_start);
            stroke->m_fadeOutLength = pick(2) ? static_cast<float>(uniform(0, 400)) : 0.0f;
            stroke->m_loopEnabled = pick(3) != 0;
            stroke->m_shortLoopEnabled = pick(2) != 0;
            // The loop is placed from the start alone, without regard to the stop, so some rounds
            // have a loop that reaches or lies beyond it. The crossfade, up to 100 frames, may
            // likewise be longer than a loop of as little as 10.
            stroke->m_loopStart = stroke->m_start + uniform(200, 1200);
            stroke->m_loopLengthLong = uniform(10, 600);
            stroke->m_loopLengthShort = uniform(10, 300);
            stroke->m_loopXFadeLengthLong = uniform(0, 100);
            stroke->m_loopXFadeShort = pick(60);
            stroke->m_loopXFModeLong = pick(4);
            stroke->m_loopDecay = static_cast<float>(uniform(0.1, 3));
            stroke->m_loopLengthAdjustShort = pick(2) ? uniform(-200, 200) : 0.0;
            stroke->m_strokeType = pick(3) == 0 ? 2 : 0;
            stroke->m_fadeInLength = static_cast<float>(uniform(0, 0.02));
            CStrokeProxy proxy(stroke.get(), path);
            proxy.SetOutputChannels(1 + pick(2));
            proxy.SetRawPositions(pick(2));
            proxy.SetIgnoreLoop(pick(2));
            proxy.SetReadMode(pick(4));
            proxy.SetIgnoreLoopDecay(pick(2));
            proxy.SetIgnoreOffsetRamp(pick(2));
            proxy.SetIgnoreRelease(pick(2));
            proxy.Seek(-1, 0, true, true);
            // Asked for after the options are set, because raw positions change the scale in which
            // begin and end are given.
            const int begin = proxy.GetBeginPosition();
            const int end = proxy.GetEndPosition();
            for (int read = 0; read < 6; ++read)
            {
                // Gives -1 for all channels or one valid channel. The position runs from 40 before
                // the begin to 39 past the end, so ranges cross both edges; odd rounds read at
                // most 40 positions, even ones up to 2500.
                const int channel = pick(proxy.GetChannelCount() + 1) - 1;
                const int position = begin - 40 + pick(end - begin + 80);
                const int count = 1 + pick(read % 2 ? 40 : 2500);
                ExpectSameReading(proxy, channel, position, count);
            }
            // Far into the loop, where positions fold and the crossfade repeats.
            ExpectSameReading(proxy, -1, 16000 + pick(5000), 3000);
        }
    }
}

TEST_F(StrokeProxyTest, PagesHoldEveryChannelCountAcrossPageBoundaries)
{
    // Three channels, and a region that starts inside the file's first page and spans two more.
    constexpr int Channels = 3;
    constexpr int Frames = static_cast<int>(2 * CAudioPages::PageFrames) + 1000;
    std::vector<int> ints(static_cast<size_t>(Frames) * Channels);
    // The values stay between -30000 and 29999, inside 16 bits, and repeat only after 20000
    // frames, so a sample taken from a neighbouring frame or channel is noticed.
    for (size_t i = 0; i < ints.size(); ++i)
        ints[i] = static_cast<int>(i % 60000) - 30000;
    const std::string path = m_dir / "three.wav";
    WavBytes::WriteFile(path, WavBytes::Wave({1, Channels, Rate, 16}, WavBytes::Pcm16(ints)));
    constexpr int Begin = 500;
    StrokePtr stroke = MakeStroke(Frames, Rate);
    stroke->m_begin = stroke->m_start = Begin;
    CStrokeBuffer buffer(*stroke, path);
    ASSERT_TRUE(buffer.IsComplete());
    // The buffer holds the stroke's region, not the whole file, as 4-byte floats: the 500 frames
    // before the begin are not counted, though the file's samples have 16 bits.
    EXPECT_EQ(int64_t(Frames - Begin) * Channels * 4, buffer.GetMemorySize());
    for (const int64_t boundary : {CAudioPages::PageFrames, 2 * CAudioPages::PageFrames})
        for (int64_t f = boundary - 3; f < boundary + 3; ++f)
            for (int c = 0; c < Channels; ++c)
            {
                // The boundary is counted in file frames, the buffer's frames from the region's
                // begin, hence the subtraction of 500. Dividing a 16-bit value by 32768 is exact
                // in a float, so the comparison needs no tolerance.
                const size_t i = static_cast<size_t>(f * Channels + c);
                ASSERT_EQ(ints[i] / 32768.0f, buffer.Sample(f - Begin, c)) << f << " " << c;
            }
    EXPECT_EQ(ints.back() / 32768.0f, buffer.Sample(Frames - Begin - 1, 2));
    // Block reads that copy a channel across the boundary.
    CStrokeProxy proxy(stroke.get(), path);
    proxy.SetRawPositions(1);
    // Position 0 is file frame 500, so the range covers 700 file frames on either side of the page
    // boundary, for all channels, the first and the last.
    for (int channel : {-1, 0, 2})
        ExpectSameReading(proxy, channel, static_cast<int>(CAudioPages::PageFrames) - Begin - 700, 1400);
}

namespace
{
// Keeps the latest report for the test to inspect. The position fields are atomic, so a playing
// thread may write them while another reads; m_shown is a plain bool and belongs to one thread.
class CRecordingCursor : public IPlayCursor
{
  public:
    void SetPlayPosition(double filePosition, bool playing) override
    {
        m_last = filePosition;
        m_playing = playing;
        ++m_calls;
    }
    void ShowPlayCursor(bool show) override { m_shown = show; }
    std::atomic<double> m_last{-1};
    std::atomic<bool> m_playing{false};
    std::atomic<int> m_calls{0};
    bool m_shown = false;
};
} // namespace

TEST_F(StrokeProxyTest, PlayCursorFollowsTheLoopAndHidesAtTheEnd)
{
    StrokePtr stroke;
    auto proxy = Make(Sine(8000, 440, Rate), 1, stroke);
    stroke->m_loopEnabled = true;
    stroke->m_loopStart = 2000;
    stroke->m_loopLengthLong = 1000;
    proxy->SetRawPositions(1);
    proxy->SetIgnoreLoop(0);
    CRecordingCursor cursor;
    // Here the fourth argument's neighbour, 4000, is the play end. It counts played positions and
    // not file frames: the loop keeps the cursor below 3000, yet playback still ends once 4000
    // positions have gone by.
    proxy->StartPlayback(0, 0, 4000, true, &cursor);
    proxy->NotifyPlayStart();
    EXPECT_TRUE(cursor.m_shown);
    std::vector<float> block(500);
    for (int i = 0; i < 7; ++i)
        proxy->Read(block.data(), 500);
    // The last block began at 3000: folded into the loop 2000 .. 3000.
    EXPECT_EQ(2000.0, cursor.m_last.load());
    EXPECT_EQ(2000, proxy->GetPlayCursorFrame());
    // The play end (4000) is passed by the block that begins at 4500.
    proxy->Read(block.data(), 500);
    proxy->Read(block.data(), 500);
    // These two blocks began at 3500 and 4000, and a block that begins exactly at the play end
    // still plays. The next one reports the end: the cursor gets 0 and not playing, and the frame
    // becomes -1. NotifyPlayStop then hides the cursor.
    EXPECT_TRUE(cursor.m_playing.load());
    EXPECT_EQ(CStrokeProxy::ReadPlaybackFinished, proxy->Read(block.data(), 500));
    EXPECT_FALSE(cursor.m_playing.load());
    EXPECT_EQ(0.0, cursor.m_last.load());
    EXPECT_EQ(-1, proxy->GetPlayCursorFrame());
    proxy->NotifyPlayStop();
    EXPECT_FALSE(cursor.m_shown);
}

TEST_F(StrokeProxyTest, EditsReachPlaybackAtTheNextRefreshWithABlend)
{
    StrokePtr stroke;
    // A ramp: the value tells the file frame, so a moved start shows at once.
    auto proxy = Make(Signal(40000, 1, [](int f, int) { return f / 40000.0; }), 1, stroke);
    proxy->SetRawPositions(1);
    proxy->SetIgnoreRelease(1);
    // The copy works on the same stroke as the playing proxy, so an edit made through it reaches
    // playback without a call on the playing proxy itself.
    CStrokeProxy editor(*proxy);
    proxy->StartPlayback(0, 0, -1, true, nullptr);
    std::vector<float> block(4096 * 3);
    proxy->Read(block.data(), 100);
    // The GUI moves the start by 1000 frames while the stroke plays.
    editor.SetStart(1000);
    proxy->Read(block.data(), 4096 * 3 - 100);
    // The second read overwrote the block from its first element, which now holds position 100.
    // The refresh happens inside that one Read, at 4096. Position 5596 is 1500 further on, where
    // half of the 1000 frames of shift has arrived: (5596 + 500) / 40000 = 0.1524.
    auto at = [&](int p) { return block[static_cast<size_t>(p - 100)]; };
    EXPECT_NEAR(2000 / 40000.0, at(2000), 1e-4);          // old start until the refresh at 4096
    EXPECT_NEAR(4096 / 40000.0, at(4096), 1e-4);          // the refresh position reads the old state
    EXPECT_NEAR((5596 + 500) / 40000.0, at(5596), 1e-4);  // halfway through the blend
    EXPECT_NEAR((8000 + 1000) / 40000.0, at(8000), 1e-4); // the new start after the blend
}

TEST_F(StrokeProxyTest, AudioThreadPlaysWhileTheGuiThreadEdits)
{
    StrokePtr stroke;
    auto proxy = Make(Sine(44100, 440, Rate, 0.5, 2), 2, stroke);
    stroke->m_loopEnabled = true;
    stroke->m_loopStart = 10000;
    stroke->m_loopLengthLong = 20000;
    proxy->SetIgnoreLoop(0);
    proxy->SetReadMode(1);
    CStrokeProxy editor(*proxy);
    proxy->StartPlayback(-1, 0, -1, true, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    // The thread records a bad value in a flag and leaves the checking to the test's own thread
    // after the join. It sets stop after its last block, so the edits go on for as long as it
    // reads.
    std::thread audio(
        [&]
        {
            std::vector<float> block(2 * 512);
            for (int i = 0; i < 400; ++i)
            {
                proxy->Read(block.data(), 512);
                for (float v : block)
                    if (!std::isfinite(v))
                        finite = false;
            }
            stop = true;
        });
    for (int i = 0; !stop; ++i)
    {
        // The edits keep the loop valid while they change: the start moves between 8000 and 8990,
        // the crossfade between 100 and 599 frames, and the tuning between -3 and 3.
        editor.SetLoopStart(8000 + (i % 100) * 10);
        editor.SetLoopXFadeLength(100 + i % 500);
        editor.SetTuneCorrection((i % 7) - 3);
    }
    audio.join();
    EXPECT_TRUE(finite.load());
    // The position counts all that was played, 400 * 512 = 204800, without folding it back into
    // the loop. It is read after the join, when no other thread moves it.
    EXPECT_EQ(400 * 512, proxy->GetPosition());
}

TEST_F(CAudioDocumentTest, ProxyKeepsItsStrokeAfterTheDocumentLetsGoOfIt)
{
    // A page playing or showing a stroke holds it through its proxy while the user removes it or
    // starts a new project.
    const int file = AddFile("held.wav", Sine(4000, 440, 44100), 1, 44100);
    CCommonStroke* stroke = AddStroke(file, 60, 0, 4000);
    ASSERT_NE(nullptr, stroke);
    const int globalID = stroke->m_globalID;
    // A weak pointer observes the stroke's lifetime without extending it, so the checks below show
    // whether the proxy alone keeps the stroke alive.
    const std::weak_ptr<CCommonStroke> watch = stroke->weak_from_this();
    std::unique_ptr<CStrokeProxy> proxy(GetAudioAccess().GetStrokeProxy(*stroke));
    ASSERT_NE(nullptr, proxy);
    proxy->SetRawPositions(1);
    std::vector<float> before(64);
    proxy->Seek(0, 1000, true, false);
    ASSERT_EQ(0, proxy->Read(before.data(), 64));

    // The removal and the reset both take the stroke away from the document. The raw pointer stays
    // usable after them just because the proxy shares the ownership.
    ASSERT_TRUE(m_doc->RemoveStroke(globalID, true));
    m_doc->Reset(false);
    EXPECT_EQ(nullptr, m_doc->FindStroke(globalID));
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(globalID, proxy->GetStroke()->m_globalID);
    std::vector<float> after(64);
    proxy->Seek(0, 1000, true, false);
    ASSERT_EQ(0, proxy->Read(after.data(), 64));
    EXPECT_EQ(before, after);
    // Rules out that two silent blocks were compared as equal.
    EXPECT_NE(0.0f, after[10]);

    // The proxy was the last owner, so releasing it must free the stroke; a stroke still alive
    // here would mean that something else holds on to it.
    proxy.reset();
    EXPECT_TRUE(watch.expired());
}
