/*
 * Codes strokes with CWaveEncode and checks the bytes, either against a block worked out by hand
 * or by decoding them with SampleBlockReader. A test describes its stroke as an SStroke, MakeInput
 * turns that into scaled input, and EncodeSample writes to a memory sink. Expected then reads the
 * same input again, at the resolution the coder settled on, so it must be called after coding.
 * Further tests cover the strokes that are refused and cancelling through the progress object,
 * before and during writing.
 */
#include "Codec/CBinOutput.h"
#include "Codec/CProgress.h"
#include "Codec/CSmpInputMemory.h"
#include "Codec/CWaveEncode.h"
#include "common/SampleBlockReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace Ostrel::Codec;
namespace Reader = SampleBlockReader;

namespace
{
using Bytes = std::vector<uint8_t>;

// Lengths and starts are in frames here; MakeInput multiplies them by the channel count, because
// the coder's format counts single values.
struct SStroke
{
    const char* name;
    int channels;
    int depth;
    int frames;
    bool loop;
    int loopStartFrame;
    int skipAttackFrame;
    std::function<float(int frame, int channel)> wave;
};

std::unique_ptr<CSmpInputMemory> MakeInput(const SStroke& s)
{
    const int64_t count = static_cast<int64_t>(s.frames) * s.channels;
    auto samples = std::make_unique<float[]>(count);
    for (int f = 0; f < s.frames; ++f)
        for (int c = 0; c < s.channels; ++c)
            samples[f * s.channels + c] = s.wave(f, c);
    SSampleFormat format;
    format.m_sampleRate = 35002;
    format.m_channels = s.channels;
    format.m_sourceDepth = s.depth;
    format.m_skipAttackStart = static_cast<int64_t>(s.skipAttackFrame) * s.channels;
    // Without a loop the start is set 127 frames before the end, and Expected reads on from there
    // for values decoded past the end. For 3000 mono frames that is 2873, so index 3000 is
    // compared with sample 2873.
    format.m_loopStart = static_cast<int64_t>(s.loop ? s.loopStartFrame : s.frames - 127) * s.channels;
    format.m_total = count;
    auto input = std::make_unique<CSmpInputMemory>();
    input->SetData(std::move(samples), count, format);
    return input;
}

SSampleInfo Info(const SStroke& s)
{
    SSampleInfo info;
    info.m_globalID = 5;
    info.m_zoneNo = 60;
    info.m_topNote = 62;
    info.m_loopEnabled = s.loop ? 1 : 0;
    info.m_loopDecayTime = -1.0;
    return info;
}

// The coder must refuse the stroke with exactly `expected`.
void ExpectRefused(CWaveEncode& encoder, const SStroke& s, CSmpInputMemory& input, CBinOutputMemory& out,
                   CWaveEncode::EException expected)
{
    try
    {
        encoder.EncodeSample(Info(s), input, out);
        ADD_FAILURE() << "no exception";
    }
    catch (CWaveEncode::EException e)
    {
        EXPECT_EQ(e, expected);
    }
}

uint32_t Lcg(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state;
}

// The value depends on frame and channel alone, not on the order of calls, so a stroke can be
// produced again exactly. Each pair gets its own seed, the first draw is thrown away, and the
// second is mapped to -0.95..0.95.
float Noise(int frame, int channel)
{
    uint32_t state = static_cast<uint32_t>(frame * 2 + channel) * 2654435761u;
    Lcg(state);
    return static_cast<float>(static_cast<int32_t>(Lcg(state)) / 2147483648.0) * 0.95f;
}

class CRecordingProgress : public CProgress
{
  public:
    void SetPercent(double percent) override
    {
        m_percents.push_back(percent);
        // The report is stored before the test, so m_cancelAt = 3 cancels on the fourth report; a
        // negative value leaves the run alone.
        if (m_cancelAt >= 0 && static_cast<int>(m_percents.size()) > m_cancelAt)
            Cancel();
    }
    void Print(const wxString& text) override { m_log += text; }
    std::vector<double> m_percents;
    int m_cancelAt = -1;
    wxString m_log;
};

// The value the coder was given at decoded stream index t: the scaled input read on through the loop.
int32_t Expected(CSmpInputMemory& input, int64_t t)
{
    const SSampleFormat& f = input.GetFormat();
    const int64_t period = f.m_total - f.m_loopStart;
    // With a loop of 1000..1099, index 1250 folds to 1000 + 250 % 100 = 1050. Indexes up to the
    // loop start, and strokes whose loop is empty, are used as they are.
    const int64_t p = t <= f.m_loopStart || period <= 0 ? t : f.m_loopStart + (t - f.m_loopStart) % period;
    int32_t value = 0;
    // A position outside the input counts as 0.
    if (input.Read(&value, 1, p) != 1)
        return 0;
    return value;
}
} // namespace

TEST(WaveEncodeSample, ConstantStrokeMatchesHandCodedBlock)
{
    // 72 frames of DC at half scale, 16 bits, no loop. At 14 bits the value 8192 needs 15 bits
    // (24 / 16 words fails the 1.6 ratio); at 13 bits 4096 needs 14 bits, exactly 1.6, and passes.
    CRecordingProgress progress;
    CWaveEncode encoder(SEncodeSettings{}, &progress);
    CSmpInputMemory input;
    auto samples = std::make_unique<float[]>(72);
    std::fill(samples.get(), samples.get() + 72, 0.5f);
    SSampleFormat format{35002, 1, 16, 0, 72, 72};
    input.SetData(std::move(samples), 72, format);
    encoder.AddInput(input);
    SSampleInfo info;
    info.m_globalID = 7;
    info.m_zoneNo = 60;
    info.m_topNote = 62;
    info.m_loopDecayTime = -1.0;
    CBinOutputMemory out;
    encoder.EncodeSample(info, input, out);
    // At 14 bits, 24 values of 15 bits fill 15 words and the segment header makes 16, a ratio of
    // 1.5. At 13 bits they take 14 + 1 = 15 words, and 24 / 15 is 1.6.
    EXPECT_EQ(input.GetResolution(), 13);

    Bytes expected = {
        0x73, 0x74, 0x6B, 0x00, 0x08, 0x00, 0x00, 0x01, 0x77, // "stk", version 8, length 375
        0x00, 0x00, 0x00, 0x07, 0x00, 0x3C, 0x88, 0xBA, 0x01, // id 7, type 0, zone 60, rate 35002, mono
        0x08, 0x00, 0x00, 0x0C, 0x00, 0x10, 0x00, 0x00, 0x00, // gain 0x100000 x 0.5, exponent 1-13+24, peak 4096
        0x00, 0x00, 0x00, 0x6B, 0x80, 0x00, 0x00, 0x00, 0x00, // data at word 107, envelope 1
        0x00, 0x00, 0x00, 0x6B, 0x80, 0x00, 0x00, 0x00, 0x00, // second part at 107, envelope 2
        0x00, 0x00, 0x00, 0x7F, 0x80, 0x00, 0x00, 0x00, 0x00, // no loop: end word 127, loop decay
        0x00, 0x00, 0x00, 0x7F, 0x00, 0x00, 0x3E, 0x7F, 0xFF, // end word, top note 62, strength
    };
    expected.resize(96, 0);
    // The 20 data words are header 1, values 14, header 1 and values 4. They end exactly at word
    // 127, where the end word stands.
    expected.resize(96 + 75 * 3, 0);           // 32 + 75 + 20 words = 127
    const Bytes segment1 = {0xE8, 0x00, 0x18}; // restart, width 14, order 0, 24 values
    // 4096 is 01 followed by twelve zeros in 14 bits. Four values fill 7 bytes, so these 14 bytes
    // hold eight values and three copies hold 24.
    const Bytes packed = {0x40, 0x01, 0x00, 0x04, 0x00, 0x10, 0x00, 0x40, 0x01, 0x00, 0x04, 0x00, 0x10, 0x00};
    // First-order differences of a constant are all 0, yet they are still stored with 2 bits each:
    // 48 x 2 bits = 12 bytes.
    const Bytes segment2 = {0x08, 0x40, 0x30}; // width 2, order 1, 48 values of 0
    expected.insert(expected.end(), segment1.begin(), segment1.end());
    for (int i = 0; i < 3; ++i) // 24 values of 14 bits: 14 words
        expected.insert(expected.end(), packed.begin(), packed.end());
    expected.insert(expected.end(), segment2.begin(), segment2.end());
    expected.insert(expected.end(), 12, 0);
    const Bytes endWord = {0x80, 0x00, 0x18};
    expected.insert(expected.end(), endWord.begin(), endWord.end());
    const Bytes& bytes = out.GetBytes();
    // Must stop the test on a mismatch, because the loop below indexes both arrays by one size.
    ASSERT_EQ(bytes.size(), expected.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
    // 128 words of 3 bytes. The length field in the header holds 375, which is this total less the
    // 9 bytes up to the end of that field.
    EXPECT_EQ(progress.GetPosition(), 384);
    // Counts the source's bytes, 16 bits for each of 72 frames, not the coded ones.
    EXPECT_EQ(progress.GetByteTotal(), 16 * 72 / 8);
    ASSERT_FALSE(progress.m_percents.empty());
    EXPECT_EQ(progress.m_percents.back(), 100.0);
}

TEST(WaveEncodeSample, DecodesBackToTheScaledInput)
{
    // The inner lambda captures by value because it outlives this call, and with it freq and amp.
    const auto sine = [](double freq, float amp)
    { return [=](int f, int) { return static_cast<float>(amp * std::sin(2 * M_PI * freq * f / 35002.0)); }; };
    const SStroke strokes[] = {
        {"digital silence", 1, 16, 3000, false, 0, 0, [](int, int) { return 0.0f; }},
        {"near silence 24 bit", 2, 24, 4000, true, 2000, 0, sine(441.0, 9.0e-5f)},
        {"sine", 1, 16, 20000, false, 0, 0, sine(440.0, 0.8f)},
        {"sine with skip-attack at 80", 1, 16, 20000, true, 15000, 80, sine(220.0, 0.6f)},
        {"skip-attack at 72", 1, 24, 9000, false, 0, 72, sine(1000.0, 0.5f)},
        {"noise", 1, 16, 12000, false, 0, 0, Noise},
        {"noise loop", 2, 24, 12000, true, 7000, 300, Noise},
        {"stereo", 2, 16, 30000, true, 20001, 0,
         [](int f, int c)
         { return static_cast<float>((c ? 0.3 : 0.7) * std::sin(2 * M_PI * (c ? 330.0 : 440.0) * f / 35002.0)); }},
        {"100-frame loop", 1, 16, 1100, true, 1000, 0,
         [](int f, int) { return static_cast<float>(0.5 * std::sin(2 * M_PI * f / 100.0)); }},
        {"100-frame stereo loop with a tail", 2, 16, 5100, true, 5000, 2000, sine(350.02, 0.4f)},
        {"short stroke", 1, 16, 130, false, 0, 0, sine(700.0, 0.9f)},
    };
    for (const SStroke& s : strokes)
    {
        SCOPED_TRACE(s.name);
        CRecordingProgress progress;
        CWaveEncode encoder(SEncodeSettings{}, &progress);
        auto input = MakeInput(s);
        encoder.AddInput(*input);
        CBinOutputMemory out;
        out.PutZeros(3 * 40); // blocks before this one: word positions count from the payload start
        ASSERT_NO_THROW(encoder.EncodeSample(Info(s), *input, out));
        const Bytes& payload = out.GetBytes();
        Reader::SSample sample = Reader::DecodeSample(payload, 120);
        EXPECT_TRUE(sample.m_errors.empty()) << ::testing::PrintToString(sample.m_errors);
        EXPECT_EQ(sample.m_channels, s.channels);
        EXPECT_EQ(sample.m_rate, 35002);
        EXPECT_EQ(sample.m_peak, static_cast<uint32_t>(input->GetPeak14()));
        EXPECT_EQ(sample.m_zone, 60);
        EXPECT_EQ(sample.m_topNote, 62);
        EXPECT_EQ(sample.m_relStrength, 0x7FFF);
        EXPECT_EQ(sample.m_envelope1, 0x800000u);

        // Every decoded value equals the value the coder read after its scaling.
        bool allMatch = true;
        // Stops at the first mismatch; a decoder working from differences would otherwise report
        // nearly every value after it.
        for (size_t t = 0; t < sample.m_values.size() && allMatch; ++t)
            if (sample.m_values[t] != Expected(*input, static_cast<int64_t>(t)))
            {
                ADD_FAILURE() << "value " << t << " decodes as " << sample.m_values[t] << ", coded "
                              << Expected(*input, static_cast<int64_t>(t));
                allMatch = false;
            }

        // A part holds at least 72 frames, three blocks of 24.
        const int64_t minPart = 72 * s.channels;
        const int64_t decoded = static_cast<int64_t>(sample.m_values.size());
        EXPECT_GE(decoded, static_cast<int64_t>(s.frames) * s.channels);
        // A negative start is taken as the end of the decoded values, so the first part then
        // covers all of them.
        const int64_t part1 = sample.m_part1Value < 0 ? decoded : sample.m_part1Value;
        // The strokes above use either 0 or a start of at least 72 frames. At 300 frames in stereo
        // the second part must begin at value 600.
        if (s.skipAttackFrame >= 72)
            EXPECT_EQ(part1, static_cast<int64_t>(s.skipAttackFrame) * s.channels);
        else
            EXPECT_EQ(part1, 0);
        if (s.loop)
        {
            ASSERT_GE(sample.m_loopValue, 0);
            const int64_t loopLength = (s.frames - s.loopStartFrame) * s.channels;
            const int64_t loopValues = decoded - sample.m_loopValue;
            // The loop part starts at least five frames after the stroke's own loop start: for the
            // 100-frame loop at 1000, at value 1005 or later. This loses nothing, since a part
            // made of whole loops joins up with its own beginning wherever it starts.
            EXPECT_GE(sample.m_loopValue, (s.loopStartFrame + 5) * s.channels);
            EXPECT_GE(loopValues, minPart);
            // A loop shorter than a part has to be repeated: 100 frames meet the 72-frame minimum,
            // but the part must also fill whole pages of 127 words, so several turns may be
            // written out.
            EXPECT_EQ(loopValues % loopLength, 0) << "the loop part holds whole loops";
            EXPECT_EQ((sample.m_endWord - sample.m_loopWord) % 127, 0u) << "the loop fills whole pages";
            // When the loop lies behind the skip-attack start, the stretch between them is a part
            // of its own and must reach the minimum as well.
            if (sample.m_loopValue > part1)
            {
                EXPECT_GE(sample.m_loopValue - part1, minPart);
            }
        }
        else
        {
            // Without a loop the loop word points at the end word, and the reader finds no value
            // there.
            EXPECT_EQ(sample.m_loopWord, sample.m_endWord);
            EXPECT_EQ(sample.m_loopValue, -1);
        }
        // Segments: every block is 24 frames, plus up to 8 frames while a part's remainder lasts;
        // a block longer than 24 frames and the first block of a part form restart segments.
        for (const Reader::SSegment& seg : sample.m_segments)
        {
            EXPECT_LE(seg.m_width, 14);
            // In stereo a restarting segment holds 48 to 64 values, while the others hold a
            // multiple of 48.
            if (seg.m_restart)
                EXPECT_TRUE(seg.m_count >= 24 * s.channels && seg.m_count <= 32 * s.channels) << seg.m_count;
            else
                EXPECT_EQ(seg.m_count % (24 * s.channels), 0) << seg.m_count;
        }
        // The position counts from the start of the sink, so it includes the 120 bytes put there
        // first.
        EXPECT_EQ(progress.GetPosition(), static_cast<int>(payload.size()));
    }
}

TEST(WaveEncodeSample, LoudNoiseDropsTheResolution)
{
    // Frame 7 is at full scale, which is 8192 at 14 bits. A signed 14-bit value ends at 8191, so
    // that sample needs 15 bits until the resolution drops.
    SStroke s{"noise", 1, 16, 5000, false, 0, 0, [](int f, int c) { return f == 7 ? 1.0f : Noise(f, c); }};
    CRecordingProgress progress;
    CWaveEncode encoder(SEncodeSettings{}, &progress);
    auto input = MakeInput(s);
    encoder.AddInput(*input);
    CBinOutputMemory out;
    encoder.EncodeSample(Info(s), *input, out);
    EXPECT_LT(input->GetResolution(), 14);
    Reader::SSample sample = Reader::DecodeSample(out.GetBytes(), 0);
    EXPECT_TRUE(sample.m_errors.empty());
    // The exponent field follows the resolution that was used.
    EXPECT_EQ(sample.m_gainExponent, 1 - input->GetResolution() + 24);
    EXPECT_TRUE(progress.m_log.Contains("Expand Analyze -> "));
}

// Frame 50 would leave a first part shorter than 72 frames. A start at exactly 72 is accepted, as
// the round-trip strokes show.
TEST(WaveEncodeSample, SkipAttackTooCloseToTheStartIsRefused)
{
    SStroke s{"skip-attack 50", 1, 16, 5000, true, 3000, 50, [](int f, int) { return 0.3f * std::sin(f * 0.1f); }};
    CWaveEncode encoder(SEncodeSettings{}, nullptr);
    auto input = MakeInput(s);
    CBinOutputMemory out;
    ExpectRefused(encoder, s, *input, out, CWaveEncode::InvalidLoopSettings);
}

TEST(WaveEncodeSample, EmptyLoopIsRefused)
{
    // The loop starts at the last frame's end, so its period is 0 and there is nothing to repeat.
    SStroke s{"empty loop", 1, 16, 5000, true, 5000, 0, [](int f, int) { return 0.3f * std::sin(f * 0.1f); }};
    CWaveEncode encoder(SEncodeSettings{}, nullptr);
    auto input = MakeInput(s);
    CBinOutputMemory out;
    EXPECT_THROW(encoder.EncodeSample(Info(s), *input, out), CWaveEncode::EException);
}

TEST(WaveEncodeSample, SixteenBitWidthNeverPasses)
{
    SEncodeSettings settings;
    settings.m_force16Bit = 1;
    SStroke s{"sine", 1, 16, 3000, false, 0, 0, [](int f, int) { return 0.3f * std::sin(f * 0.1f); }};
    CWaveEncode encoder(settings, nullptr);
    auto input = MakeInput(s);
    CBinOutputMemory out;
    // At a width of 16, 24 values take 16 words and a header: 24 / 17 is about 1.41, below 1.6 at
    // every resolution. Lowering the resolution cannot help, and the coder gives up at 12.
    ExpectRefused(encoder, s, *input, out, CWaveEncode::BandwidthTooLow);
    EXPECT_EQ(input->GetResolution(), 12);
}

TEST(WaveEncodeSample, CancelDuringPlanningThrowsCancelled)
{
    SStroke s{"sine", 1, 16, 40000, false, 0, 0, [](int f, int) { return 0.3f * std::sin(f * 0.1f); }};
    CRecordingProgress progress;
    // The fourth report falls within planning, which is finished before the first byte is written.
    // That is why the sink keeps just its 9 bytes.
    progress.m_cancelAt = 3;
    CWaveEncode encoder(SEncodeSettings{}, &progress);
    auto input = MakeInput(s);
    CBinOutputMemory out;
    out.PutZeros(9);
    ExpectRefused(encoder, s, *input, out, CWaveEncode::Cancelled);
    EXPECT_EQ(out.GetBytes().size(), 9u) << "nothing of the sample was written";
}

TEST(WaveEncodeSample, CancelWhileWritingLeavesTheSinkCancelled)
{
    SStroke s{"sine", 1, 16, 40000, false, 0, 0, [](int f, int) { return 0.3f * std::sin(f * 0.1f); }};
    CRecordingProgress progress;
    CWaveEncode encoder(SEncodeSettings{}, &progress);
    auto input = MakeInput(s);
    CBinOutputMemory out;
    // Planning reports 0..49 percent; cancel once writing has reported 60.
    struct CCancelLate : CRecordingProgress
    {
        void SetPercent(double percent) override
        {
            if (percent >= 60.0)
                Cancel();
        }
    } late;
    CWaveEncode lateEncoder(SEncodeSettings{}, &late);
    // Unlike a cancel during planning, one during writing does not throw. A caller has to ask
    // IsCancelled before using the output, which may be cut short.
    EXPECT_NO_THROW(lateEncoder.EncodeSample(Info(s), *input, out));
    EXPECT_TRUE(late.IsCancelled());
    Reader::SSample sample = Reader::DecodeSample(out.GetBytes(), 0);
    EXPECT_FALSE(sample.m_errors.empty()) << "the block is incomplete";
}

TEST(WaveEncodeSample, RandomStrokesDecodeBack)
{
    // Lengths around block and page multiples, loops from 1 frame up, skip-attack starts anywhere:
    // every block that the coder accepts decodes to what it read, and follows every layout rule.
    uint32_t state = 20261217;
    int coded = 0;
    for (int i = 0; i < 150; ++i)
    {
        SStroke s;
        s.name = "random";
        s.channels = 1 + static_cast<int>(Lcg(state) % 2);
        s.depth = Lcg(state) % 2 ? 16 : 24;
        s.frames = 80 + static_cast<int>(Lcg(state) % 3000);
        s.loop = Lcg(state) % 3 != 0;
        // Always below the frame count, so a random loop holds at least one frame.
        s.loopStartFrame = static_cast<int>(Lcg(state) % static_cast<uint32_t>(s.frames));
        // The second draw is made only if the first is a multiple of 3; otherwise there is no
        // skip-attack.
        s.skipAttackFrame = Lcg(state) % 3 ? 0 : static_cast<int>(Lcg(state) % static_cast<uint32_t>(s.frames));
        const float amplitude = static_cast<float>(Lcg(state) % 1000) / 1000.0f;
        const double step = (Lcg(state) % 1000) / 3000.0;
        const int noisy = static_cast<int>(Lcg(state) % 4);
        // Captures the drawn numbers and not the generator, so the wave gives the same value
        // however often it is asked.
        s.wave = [=](int f, int c)
        { return amplitude * static_cast<float>(std::sin(f * step + c)) + (noisy == 0 ? 0.05f * Noise(f, c) : 0.0f); };
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << s.channels << " ch, " << s.frames << " frames, loop "
                                        << s.loop << " at " << s.loopStartFrame << ", skip " << s.skipAttackFrame);
        CWaveEncode encoder(SEncodeSettings{}, nullptr);
        auto input = MakeInput(s);
        encoder.AddInput(*input);
        CBinOutputMemory out;
        out.PutZeros(6);
        try
        {
            encoder.EncodeSample(Info(s), *input, out);
        }
        catch (CWaveEncode::EException e)
        {
            // Only a skip-attack start within the first 72 frames (not at the loop) is refused.
            EXPECT_EQ(e, CWaveEncode::InvalidLoopSettings);
            EXPECT_TRUE(s.skipAttackFrame > 0 && s.skipAttackFrame < 72);
            continue;
        }
        ++coded;
        const Bytes& payload = out.GetBytes();
        const Reader::SSample sample = Reader::DecodeSample(payload, 6);
        ASSERT_TRUE(sample.m_errors.empty()) << ::testing::PrintToString(sample.m_errors);
        for (size_t t = 0; t < sample.m_values.size(); ++t)
            ASSERT_EQ(sample.m_values[t], Expected(*input, static_cast<int64_t>(t))) << "value " << t;
        if (s.loop)
        {
            const int64_t loopValues = static_cast<int64_t>(sample.m_values.size()) - sample.m_loopValue;
            EXPECT_EQ(loopValues % ((s.frames - s.loopStartFrame) * s.channels), 0);
            EXPECT_EQ((sample.m_endWord - sample.m_loopWord) % 127, 0u);
        }
    }
    // Refused strokes skip the checks, so this keeps the test from passing when the coder refuses
    // nearly everything.
    EXPECT_GT(coded, 100);
}
