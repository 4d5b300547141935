// One pitch estimate and one loop search, on strokes written to a temporary folder when the program
// starts. The loop search runs on strokes of 1 to 5 seconds to show how its cost grows with length.
#include "Model/Analysis/AutoLoop.h"
#include "Model/Analysis/PitchEstimate.h"
#include "Model/Analysis/detail/PitchSpectrum.h"
#include "Model/CommonStroke.h"
#include "Model/Stroke/StrokeProxy.h"

#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int Rate = 44100;
constexpr double Frequency = 220.0;

std::vector<float> Tone(int frames)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
    {
        const double t = double(i) / Rate;
        double v = 0;
        for (int k = 1; k <= 8; ++k)
            v += std::sin(2 * M_PI * k * Frequency * t + 0.3 * k) / k;
        samples[static_cast<size_t>(i)] = static_cast<float>(0.3 * v * std::exp(-t));
    }
    return samples;
}

// A stroke over `seconds` of the tone, its loop at 0.8 of its length.
struct SStroke
{
    explicit SStroke(int seconds)
    {
        const int frames = seconds * Rate;
        path = dir / "tone.wav";
        WavBytes::WriteFile(path, WavBytes::Wave({3, 1, Rate, 32}, WavBytes::Float32(Tone(frames))));
        stroke = std::make_shared<CCommonStroke>();
        stroke->m_end = frames;
        stroke->m_stop = frames;
        stroke->m_fileSampleRate = Rate;
        stroke->m_loopEnabled = true;
        stroke->m_shortLoopEnabled = true;
        stroke->m_loopStart = 0.8 * frames;
        stroke->m_loopLengthShort = 1000;
        stroke->m_pitch = Frequency;
        proxy = std::make_unique<CStrokeProxy>(stroke.get(), path);
    }
    CTempDir dir;
    std::string path;
    std::shared_ptr<CCommonStroke> stroke;
    std::unique_ptr<CStrokeProxy> proxy;
};

void BM_PitchEstimate(benchmark::State& state)
{
    SStroke s(1);
    for (auto _ : state)
    {
        const CPitchEstimate estimate(*s.proxy);
        benchmark::DoNotOptimize(estimate.GetFrequency());
    }
}

void BM_PitchSpectrum(benchmark::State& state)
{
    const auto samples = Tone(16384);
    for (auto _ : state)
        benchmark::DoNotOptimize(PitchSpectrum::Analyse(samples.data(), 16384, Rate).frequency);
}

void BM_AutoLoop(benchmark::State& state)
{
    SStroke s(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        s.stroke->m_loopLengthAdjustShort = 0;
        const CAutoLoop loop(*s.proxy, true, 8, 0);
        benchmark::DoNotOptimize(loop.GetStatus());
    }
    state.SetComplexityN(state.range(0));
}

// Loading the stroke's buffer (decoding its region to floats), the part that grows with its length.
void BM_StrokeLoad(benchmark::State& state)
{
    SStroke s(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        CStrokeProxy proxy(s.stroke.get(), s.path);
        benchmark::DoNotOptimize(proxy.GetPeakLevel());
    }
    state.SetComplexityN(state.range(0));
}
} // namespace

BENCHMARK(BM_PitchEstimate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PitchSpectrum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoLoop)->Arg(1)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_StrokeLoad)->Arg(1)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
