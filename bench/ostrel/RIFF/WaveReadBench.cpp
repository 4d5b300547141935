// WAV reading throughput on 100 MB stereo files of 16 and 24 bits, generated into a temporary folder
// when the program starts, beside sox decoding the same files and a plain memory copy of the same
// size (the bound that reading from the page cache approaches).
#include "RIFF/WaveFile.h"

#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int64_t FileBytes = 100 * 1000 * 1000;
constexpr int64_t BlockFrames = 1 << 20;

struct SFiles
{
    CTempDir dir;
    std::string wav16 = dir / "stereo16.wav";
    std::string wav24 = dir / "stereo24.wav";
};

void WriteNoiseWav(const std::string& path, int bits)
{
    const int64_t frames = FileBytes / (2 * bits / 8);
    WavBytes::Bytes header = WavBytes::Form(
        "RIFF", "WAVE", WavBytes::Chunk("fmt ", WavBytes::FmtPayload({1, 2, 44100, static_cast<uint16_t>(bits)})));
    // The data chunk follows, written in blocks; the RIFF size covers it.
    const uint32_t dataBytes = static_cast<uint32_t>(frames * 2 * bits / 8);
    WavBytes::Bytes riffSize;
    WavBytes::PutU32(riffSize, static_cast<uint32_t>(header.size() - 8 + 8 + dataBytes));
    std::copy(riffSize.begin(), riffSize.end(), header.begin() + 4);
    WavBytes::PutId(header, "data");
    WavBytes::PutU32(header, dataBytes);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    std::vector<uint8_t> block(1 << 20);
    uint32_t x = 1;
    for (int64_t written = 0; written < dataBytes; written += static_cast<int64_t>(block.size()))
    {
        for (auto& b : block)
            b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
        out.write(
            reinterpret_cast<const char*>(block.data()),
            static_cast<std::streamsize>(std::min<int64_t>(static_cast<int64_t>(block.size()), dataBytes - written)));
    }
}

SFiles& Files()
{
    static SFiles* files = []
    {
        auto* f = new SFiles();
        WriteNoiseWav(f->wav16, 16);
        WriteNoiseWav(f->wav24, 24);
        return f;
    }();
    return *files;
}

const std::string& PathOf(int bits)
{
    return bits == 16 ? Files().wav16 : Files().wav24;
}

template <class T> void ReadWhole(benchmark::State& state)
{
    const std::string& path = PathOf(static_cast<int>(state.range(0)));
    std::vector<T> buffer(static_cast<size_t>(BlockFrames * 2));
    int64_t bytes = 0;
    for (auto _ : state)
    {
        Ostrel::RIFF::CWaveFile file(path);
        int64_t got = 0;
        while (true)
        {
            int64_t n = 0;
            if constexpr (std::is_same_v<T, float>)
                n = file.ReadFloatFrames(buffer.data(), BlockFrames);
            else
                n = file.ReadIntFrames(buffer.data(), BlockFrames);
            got += n;
            if (n < BlockFrames)
                break;
        }
        benchmark::DoNotOptimize(buffer.data());
        bytes += got * file.GetBlockAlign();
    }
    state.SetBytesProcessed(bytes);
}

void BM_WaveReadFloat(benchmark::State& state)
{
    ReadWhole<float>(state);
}

void BM_WaveReadInt(benchmark::State& state)
{
    ReadWhole<int32_t>(state);
}

void BM_WaveReadMinMax(benchmark::State& state)
{
    const std::string& path = PathOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        Ostrel::RIFF::CWaveFile file(path);
        float out[4];
        benchmark::DoNotOptimize(file.ReadMinMax(out, file.GetFrameCount()));
    }
    state.SetBytesProcessed(state.iterations() * FileBytes);
}

// sox decoding the same file to 32-bit float raw samples (discarded); wall time, as the work is
// done by the child process.
void BM_SoxToRaw(benchmark::State& state)
{
    const std::string command = "sox " + PathOf(static_cast<int>(state.range(0))) + " -t f32 /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("sox failed or is not installed");
            break;
        }
    state.SetBytesProcessed(state.iterations() * FileBytes);
}

// A copy of 100 MB from one buffer to another: the memory bandwidth bound.
void BM_MemoryCopy(benchmark::State& state)
{
    std::vector<uint8_t> from(FileBytes, 1);
    std::vector<uint8_t> to(FileBytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * FileBytes);
}
} // namespace

BENCHMARK(BM_WaveReadFloat)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveReadInt)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveReadMinMax)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoxToRaw)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MemoryCopy)->Unit(benchmark::kMillisecond);
