// Redrawing the waveform of a 10-minute 24-bit stereo recording for a 1,600-pixel plot: the whole
// recording and 100 s, 10 s and 1 s views. A redraw must fit in a 60 Hz frame (16 ms). Before
// timing, each view's trace is checked against the direct minimum and maximum of every column.
#include "Model/CommonStroke.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/WaveGraph/WaveTrace.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
constexpr int Rate = 44100;
constexpr int Seconds = 600;
constexpr int PlotWidth = 1600;
constexpr int LaneHeight = 300;

struct SReleaseStroke
{
    void operator()(CCommonStroke* stroke) const { stroke->Release(); }
};

// The recording (pink noise made by sox), its stroke over the whole file, a proxy reading raw file
// positions and the summary the graph keeps for it. Made once for all benchmarks.
struct SRecording
{
    std::string path;
    std::unique_ptr<CCommonStroke, SReleaseStroke> stroke;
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
        stroke.reset(new CCommonStroke());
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
    for (auto _ : state)
    {
        CTraceBuilder::Compute(fast, *recording.source, &recording.summary, start, start + width, 1.0, LaneHeight);
        benchmark::DoNotOptimize(fast.points.data());
    }
    state.SetLabel(state.range(0) == 0 ? "whole 600 s" : std::to_string(state.range(0)) + " s view");
}
BENCHMARK(Redraw)->Arg(0)->Arg(100)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond);

// Reading the recording once into the summary, as the graph does when it gets a new stroke.
void BuildSummary(benchmark::State& state)
{
    SRecording& recording = Recording();
    if (!recording.isReady)
    {
        state.SkipWithError("sox could not make the recording");
        return;
    }
    for (auto _ : state)
    {
        CWaveSummary summary;
        summary.Build(*recording.source);
        benchmark::DoNotOptimize(summary.GetMemorySize());
    }
}
BENCHMARK(BuildSummary)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
