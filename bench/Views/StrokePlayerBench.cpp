// The audio callback's cost: one 512-frame block of the stroke player (11.6 ms of sound at
// 44,100 Hz), resampling from 35,002 Hz with and without transposition, into 16-bit stereo.
#include "Views/StrokePlayer.h"

#include "Model/Stroke/DataContainer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// An endless two-channel source (a cheap sine), so the benchmark measures the player.
class CEndlessSource : public CDataContainer
{
  public:
    CDataContainer* Clone() const override { return new CEndlessSource(*this); }
    int ReadSample(int, float&, int) override { return 0; }
    void Seek(int, int, bool, bool) override {}
    int Read(float* out, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            m_phase += 0.05;
            const float value = static_cast<float>(0.5 * std::sin(m_phase));
            out[2 * i] = value;
            out[2 * i + 1] = -value;
        }
        return 0;
    }
    int ReadMinMax(float*, double) override { return 0; }
    int GetChannelCount() const override { return 2; }
    int GetLength() const override { return 0; }
    int GetSampleRate() const override { return 35002; }
    int GetPeriodLength() const override { return 0; }
    int GetBeginPosition() const override { return 0; }
    float GetPeakLevel() const override { return 1.0f; }
    float GetPeak(int, int) override { return 1.0f; }
    int ToPosition(double position) const override { return static_cast<int>(position); }

  private:
    double m_phase = 0.0;
};

void BM_PlayerBlock(benchmark::State& state)
{
    Ostrel::Audio::CStreamDuplexSpec streamSpec;
    streamSpec.m_sampleRate = 44100.0;
    streamSpec.m_output.channels = 2;
    streamSpec.m_input.channels = 0;
    // Not opened: the benchmark calls the callback itself, as PortAudio's thread would.
    Ostrel::Audio::CStreamDuplex stream(streamSpec, nullptr, -1);
    CEndlessSource source;
    CStrokePlayer player(&stream, &source, static_cast<double>(state.range(0)), 1.0, 0.8f);
    constexpr unsigned long Frames = 512;
    std::vector<int16_t> out(Frames * 2);
    for (int i = 0; i < 8; ++i) // past the pre-roll
        stream.OnBuffer(nullptr, out.data(), Frames);
    for (auto _ : state)
    {
        stream.OnBuffer(nullptr, out.data(), Frames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Frames));
    // Seconds of sound rendered per second: a block costs 1 / this of its 11.6 ms.
    state.counters["times_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (Frames / 44100.0), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayerBlock)->Arg(0)->Arg(700)->Arg(-1200);
} // namespace
