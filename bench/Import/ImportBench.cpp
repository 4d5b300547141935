// Importing a recording into strokes as the program does (its stroke cache and audio access in
// place): ten minutes of 24-bit stereo with a 4 s tone every 10 s, 60 strokes, beside a float read
// of the same file by the program's WAV reader.
#include "Import/Importer.h"
#include "Model/AppConstants.h"
#include "Model/AudioAccess.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeCache.h"
#include "RIFF/WaveFile.h"

#include "common/FloorRatio.h"
#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int Rate = 44100;

// `seconds` of 24-bit stereo: one 4 s tone every 10 s, so 60 strokes in ten minutes.
std::string MakeRecording(const CTempDir& dir, int seconds)
{
    const int64_t frames = static_cast<int64_t>(seconds) * Rate;
    WavBytes::Bytes data;
    data.reserve(static_cast<size_t>(frames * 6));
    for (int64_t f = 0; f < frames; ++f)
    {
        const bool sounding = (f % (10 * Rate)) < 4 * Rate;
        const int v =
            sounding ? static_cast<int>(3000000 * std::sin(2 * M_PI * 330.0 * static_cast<double>(f) / Rate)) : 0;
        for (int c = 0; c < 2; ++c)
        {
            const auto u = static_cast<uint32_t>(v);
            data.push_back(static_cast<uint8_t>(u));
            data.push_back(static_cast<uint8_t>(u >> 8));
            data.push_back(static_cast<uint8_t>(u >> 16));
        }
    }
    const std::string path = dir / "take.wav";
    WavBytes::WriteFile(path, WavBytes::Wave(WavBytes::SFormat(1, 2, Rate, 24), data));
    return path;
}

// The floor: the whole file read into floats.
double FloatReadMilliseconds(const std::string& path)
{
    return Bench::LeastMilliseconds(3,
                                    [&]
                                    {
                                        Ostrel::RIFF::CWaveFile file(path);
                                        std::vector<float> samples(static_cast<size_t>(file.GetFrameCount() * 2));
                                        file.ReadFloatFrames(samples.data(), file.GetFrameCount());
                                        benchmark::DoNotOptimize(samples.data());
                                    });
}

void BM_ImportRecording(benchmark::State& state)
{
    CTempDir dir;
    const std::string path = MakeRecording(dir, static_cast<int>(state.range(0)));
    const double floor = FloatReadMilliseconds(path);
    SImportOptions options;
    options.m_assignMode = 2;
    options.m_multiVelocity = 1;
    options.m_interval = 0;
    CAppConstants::Create();
    SetAudioAccess(nullptr);
    CStrokeCache::Create();
    CProjectDoc::Create();
    Bench::CRowTimer timer;
    int result = 0;
    for (auto _ : state)
    {
        // Each import starts from an empty project with nothing of the file held.
        CProjectDoc::Get()->Reset(false);
        CStrokeCache::Get()->Clear();
        timer.Time(
            [&]
            {
                CImporterWAV importer;
                importer.SetOptions(options);
                result = importer.Import(path, *CProjectDoc::Get());
            });
    }
    if (result != CImporter::ResultDone)
        state.SkipWithError("the import failed");
    CProjectDoc::Destroy();
    CStrokeCache::Destroy();
    CAppConstants::Destroy();
    state.SetBytesProcessed(state.iterations() * state.range(0) * Rate * 6);
    Bench::ReportRatio(state, timer.LeastMilliseconds(), floor);
    state.SetLabel("floor: a float read of the file");
}
} // namespace

BENCHMARK(BM_ImportRecording)->Arg(60)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(3);
