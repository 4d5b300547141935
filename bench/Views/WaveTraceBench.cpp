// The waveform of a 10-minute 24-bit stereo recording (sox's pink noise):
// - its summary, from the file to the built summary (the stroke's audio loaded, then read once),
//   beside the floor: the program's own WAV read of the file into floats and the minimum and
//   maximum of every 16 frames of each channel;
// - redrawing it for a 1,600-pixel plot, the whole recording and 100 s, 10 s and 1 s views, beside a
//   60 Hz frame (16.7 ms). Before timing, each view's trace is checked against the direct minimum
//   and maximum of every column.
#include "Model/CommonStroke.h"
#include "Model/Stroke/StrokeProxy.h"
#include "RIFF/WaveFile.h"
#include "Views/WaveGraph/WaveTrace.h"
#include "common/FloorRatio.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int Rate = 44100;
constexpr int Seconds = 600;
constexpr int PlotWidth = 1600;
constexpr int LaneHeight = 300;
constexpr double FrameMilliseconds = 1000.0 / 60;

// The recording (pink noise made by sox), its stroke over the whole file, a proxy reading raw file
// positions and the summary the graph keeps for it. Made once for all benchmarks.
struct SRecording
{
    std::string path;
    std::shared_ptr<CCommonStroke> stroke;
    std::unique_ptr<CStrokeProxy> proxy;
    std::unique_ptr<CProxyWaveSource> source;
    CWaveSummary summary;
    bool isReady = false;

    SRecording()
    {
        path = (std::filesystem::temp_directory_path() / "velloria-wave-bench.wav").string();
        const std::string command =
            "sox -n -r 44100 -b 24 -c 2 '" + path + "' synth " + std::to_string(Seconds) + " pinknoise vol 0.5";
        if (std::system(command.c_str()) != 0)
            return;
        stroke = std::make_shared<CCommonStroke>();
        stroke->m_begin = 0;
        stroke->m_end = Seconds * Rate;
        stroke->m_start = 0;
        stroke->m_stop = Seconds * Rate;
        stroke->m_fileSampleRate = Rate;
        proxy = std::make_unique<CStrokeProxy>(stroke.get(), path);
        proxy->SetRawPositions(1);
        source = std::make_unique<CProxyWaveSource>(proxy.get());
        summary.Build(*source);
        isReady = proxy->GetLength() == Seconds * Rate;
    }
    ~SRecording() { std::filesystem::remove(path); }
};

SRecording& Recording()
{
    static SRecording recording;
    return recording;
}

SPlotTrace NewTrace()
{
    SPlotTrace trace;
    trace.Allocate(2, 2 * PlotWidth);
    return trace;
}

void Redraw(benchmark::State& state)
{
    SRecording& recording = Recording();
    if (!recording.isReady)
    {
        state.SkipWithError("sox could not make the recording");
        return;
    }
    const int width = state.range(0) == 0 ? Seconds * Rate : static_cast<int>(state.range(0)) * Rate;
    // Views other than the whole one start in the middle of the recording, on no block boundary.
    const int start = state.range(0) == 0 ? 0 : Seconds * Rate / 2 + 12345;
    SPlotTrace fast = NewTrace();
    SPlotTrace direct = NewTrace();
    CTraceBuilder::Compute(fast, *recording.source, &recording.summary, start, start + width, 1.0, LaneHeight);
    CTraceBuilder::Compute(direct, *recording.source, nullptr, start, start + width, 1.0, LaneHeight);
    for (size_t i = 0; i < fast.points.size(); ++i)
        if (fast.used != direct.used || fast.points[i].x != direct.points[i].x ||
            fast.points[i].y != direct.points[i].y)
        {
            state.SkipWithError("trace differs from the direct minimum and maximum");
            return;
        }
    Bench::CRowTimer timer;
    for (auto _ : state)
        timer.Time(
            [&]
            {
                CTraceBuilder::Compute(fast, *recording.source, &recording.summary, start, start + width, 1.0,
                                       LaneHeight);
                benchmark::DoNotOptimize(fast.points.data());
            });
    Bench::ReportRatio(state, timer.LeastMilliseconds(), FrameMilliseconds);
    state.SetLabel((state.range(0) == 0 ? "whole 600 s" : std::to_string(state.range(0)) + " s view") +
                   ", peer: a 60 Hz frame");
}
BENCHMARK(Redraw)->Arg(0)->Arg(100)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor: the file read into floats by the program's WAV reader, then the minimum and maximum
// of every 16 frames of each channel.
double FloorMilliseconds(const std::string& path)
{
    return Bench::LeastMilliseconds(3,
                                    [&]
                                    {
                                        Ostrel::RIFF::CWaveFile file(path);
                                        const int64_t frames = file.GetFrameCount();
                                        std::vector<float> samples(static_cast<size_t>(frames * 2));
                                        file.ReadFloatFrames(samples.data(), frames);
                                        std::vector<float> blocks(static_cast<size_t>(frames / 16 * 4));
                                        for (int64_t b = 0; b < frames / 16; ++b)
                                            for (int c = 0; c < 2; ++c)
                                            {
                                                float lo = std::numeric_limits<float>::max();
                                                float hi = std::numeric_limits<float>::lowest();
                                                for (int64_t f = b * 16; f < b * 16 + 16; ++f)
                                                {
                                                    const float v = samples[static_cast<size_t>(f * 2 + c)];
                                                    lo = v < lo ? v : lo;
                                                    hi = v > hi ? v : hi;
                                                }
                                                blocks[static_cast<size_t>(b * 4 + c * 2)] = lo;
                                                blocks[static_cast<size_t>(b * 4 + c * 2 + 1)] = hi;
                                            }
                                        benchmark::DoNotOptimize(blocks.data());
                                    });
}

// From the file to the summary the graph draws from: the stroke's audio loaded (nothing of the file
// held before), then read once into the summary. range(0) 1: the summary alone, of audio already
// loaded.
void Summary(benchmark::State& state)
{
    SRecording& recording = Recording();
    if (!recording.isReady)
    {
        state.SkipWithError("sox could not make the recording");
        return;
    }
    const bool isLoaded = state.range(0) == 1;
    const double floor = FloorMilliseconds(recording.path);
    // The recording's own proxy would keep the file's pages: the timed loads start from nothing.
    recording.source.reset();
    recording.proxy.reset();
    std::unique_ptr<CStrokeProxy> loaded;
    if (isLoaded)
    {
        loaded = std::make_unique<CStrokeProxy>(recording.stroke.get(), recording.path);
        loaded->SetRawPositions(1);
    }
    Bench::CRowTimer timer;
    for (auto _ : state)
        timer.Time(
            [&]
            {
                std::unique_ptr<CStrokeProxy> proxy;
                if (!isLoaded)
                {
                    proxy = std::make_unique<CStrokeProxy>(recording.stroke.get(), recording.path);
                    proxy->SetRawPositions(1);
                }
                CProxyWaveSource source(isLoaded ? loaded.get() : proxy.get());
                CWaveSummary summary;
                summary.Build(source);
                benchmark::DoNotOptimize(summary.GetMemorySize());
            });
    Bench::ReportRatio(state, timer.LeastMilliseconds(), floor);
    state.SetLabel(isLoaded ? "summary of loaded audio, floor: WAV read + min/max per 16"
                            : "file to summary, floor: WAV read + min/max per 16");
    // Back as the redraws expect it.
    recording.proxy = std::make_unique<CStrokeProxy>(recording.stroke.get(), recording.path);
    recording.proxy->SetRawPositions(1);
    recording.source = std::make_unique<CProxyWaveSource>(recording.proxy.get());
}
BENCHMARK(Summary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
