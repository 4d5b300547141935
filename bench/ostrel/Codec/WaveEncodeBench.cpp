// The sample coder on 24-bit stereo music-like audio, beside the FLAC encoder at its fastest
// setting on the same audio (written once as a WAV file and coded by the `flac` program).
#include "Codec/CBinOutput.h"
#include "Codec/CProgress.h"
#include "Codec/CSmpInputMemory.h"
#include "Codec/CWaveEncode.h"
#include "common/RunQuietly.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Ostrel::Codec;

namespace
{
// MakeAudio, MakeInput and WriteWave share these two constants, so the rate and channel count in
// the sample format and the WAV header match the generated audio.
constexpr int SampleRate = 44100;
constexpr int Channels = 2;

// Two voices of decaying partials with a little noise: something like a played note.
std::vector<float> MakeAudio(int seconds)
{
    const int64_t frames = static_cast<int64_t>(seconds) * SampleRate;
    // Left and right samples alternate, so 60 s give 60 * 44100 * 2 = 5,292,000 floats. The fixed
    // seed below makes the result the same on each call, so both coders get identical samples for
    // the same length.
    std::vector<float> audio(static_cast<size_t>(frames * Channels));
    uint32_t state = 12345;
    for (int64_t f = 0; f < frames; ++f)
    {
        const double t = static_cast<double>(f) / SampleRate;
        // The exponent is the time within the current 4 s period: the level starts at 0.9, falls
        // to about 0.31 and jumps back up, like a note struck again.
        const double envelope = 0.3 + 0.6 * std::exp(-(t - std::floor(t / 4.0) * 4.0));
        for (int c = 0; c < Channels; ++c)
        {
            // Advanced once per channel of a frame, so left and right carry different noise.
            state = state * 1664525u + 1013904223u;
            const double noise = (static_cast<int32_t>(state) / 2147483648.0) * 0.002;
            double v = 0.0;
            // The weights add up to about 1.11, so the peak after the envelope and the factor 0.5
            // stays near 0.5 and nothing clips.
            for (int k = 1; k <= 6; ++k)
                v += std::sin(2 * M_PI * (c ? 220.5 : 220.0) * k * t) / (k * 2.2);
            audio[static_cast<size_t>(f * Channels + c)] = static_cast<float>(envelope * v * 0.5 + noise);
        }
    }
    return audio;
}

// Copies the audio because SetData takes the array over; the vector stays intact for the next
// round.
std::unique_ptr<CSmpInputMemory> MakeInput(const std::vector<float>& audio)
{
    auto samples = std::make_unique<float[]>(audio.size());
    std::copy(audio.begin(), audio.end(), samples.get());
    SSampleFormat format;
    format.m_sampleRate = SampleRate;
    format.m_channels = Channels;
    format.m_sourceDepth = 24;
    // Counts samples over both channels, not frames; the loop start is in the same unit, 254
    // samples or 127 whole frames before the end.
    format.m_total = static_cast<int64_t>(audio.size());
    format.m_loopStart = format.m_total - 127 * Channels;
    auto input = std::make_unique<CSmpInputMemory>();
    input->SetData(std::move(samples), format.m_total, format);
    return input;
}

void BM_WaveEncode(benchmark::State& state)
{
    const auto audio = MakeAudio(static_cast<int>(state.range(0)));
    int64_t bytes = 0;
    for (auto _ : state)
    {
        // Copying the audio and making the output buffer stay off the clock; constructing the
        // encoder is timed.
        state.PauseTiming();
        auto input = MakeInput(audio);
        CBinOutputMemory out(65536);
        state.ResumeTiming();
        CWaveEncode encoder(SEncodeSettings{}, nullptr);
        encoder.AddInput(*input);
        SSampleInfo info;
        encoder.EncodeSample(info, *input, out);
        out.Flush();
        // Overwritten rather than summed, since each round codes the same audio.
        bytes = out.Tell();
    }
    state.counters["coded_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(audio.size()));
}
BENCHMARK(BM_WaveEncode)->Arg(15)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);

// Low byte first, as WAV wants it: 44100 (0xAC44) in 4 bytes becomes 44 AC 00 00.
void WriteLE(FILE* f, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), f);
}

// Returns the path of the file written, or an empty string when it cannot be opened.
std::string WriteWave(const std::vector<float>& audio, const std::filesystem::path& folder)
{
    const std::string path = (folder / "bench.wav").string();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return {};
    const uint32_t dataBytes = static_cast<uint32_t>(audio.size() * 3);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data chunk's header make 36, plus the samples.
    WriteLE(f, 36 + dataBytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, f);
    WriteLE(f, 16, 4);
    WriteLE(f, 1, 2);
    WriteLE(f, Channels, 2);
    WriteLE(f, SampleRate, 4);
    WriteLE(f, SampleRate * Channels * 3, 4);
    WriteLE(f, Channels * 3, 2);
    WriteLE(f, 24, 2);
    std::fwrite("data", 1, 4, f);
    WriteLE(f, dataBytes, 4);
    std::vector<uint8_t> bytes(audio.size() * 3);
    for (size_t i = 0; i < audio.size(); ++i)
    {
        // The upper limit scales to 8388607, the largest 24-bit value; a full 1.0 would give
        // 8388608, whose low three bytes read back as -8388608.
        const int32_t v = static_cast<int32_t>(std::lround(std::clamp(audio[i], -1.0f, 0.9999999f) * 8388608.0));
        bytes[i * 3] = static_cast<uint8_t>(v);
        bytes[i * 3 + 1] = static_cast<uint8_t>(v >> 8);
        bytes[i * 3 + 2] = static_cast<uint8_t>(v >> 16);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

void BM_FlacFastest(benchmark::State& state)
{
    const auto audio = MakeAudio(static_cast<int>(state.range(0)));
    std::string pattern = (std::filesystem::temp_directory_path() / "codec-bench-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so the folder path is taken from pattern
    // only afterwards.
    if (!::mkdtemp(pattern.data()))
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = pattern;
    const std::string wave = WriteWave(audio, folder);
    // The rounds share one output name; -f lets flac overwrite the file left by the round before.
    const std::string flac = (folder / "bench.flac").string();
    // flac warns about a plain PCM header for 24-bit data; its messages are not wanted here.
    for (auto _ : state)
        if (!Bench::RunQuietly({"flac", "-0", "-f", "-s", "-o", flac, wave}))
        {
            state.SkipWithError("flac is missing or failed");
            break;
        }
    // With an error_code these calls do not throw, so the folder is removed even when flac left no
    // output.
    std::error_code ec;
    state.counters["coded_bytes"] = static_cast<double>(std::filesystem::file_size(flac, ec));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(audio.size()));
    std::filesystem::remove_all(folder, ec);
}
// Wall time, because the coding runs in a child process whose CPU time is not counted as this
// thread's.
BENCHMARK(BM_FlacFastest)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
