/*
 * Measures the throughput of Crc16Update, Crc16UpdateReference and ByteSum over the same generated
 * bytes, at 1 MiB and 64 MiB. MakeBuffer runs before the timed loop, so filling the memory is not
 * measured. DoNotOptimize keeps the compiler from dropping a result that nothing else reads.
 */
#include "Common/Crc16.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
std::vector<uint8_t> MakeBuffer(size_t size)
{
    std::vector<uint8_t> buffer(size);
    // The step 131 is odd, so 256 bytes in a row take all 256 values before the pattern repeats:
    // 17, 148, 23 and so on.
    for (size_t i = 0; i < size; ++i)
        buffer[i] = static_cast<uint8_t>(i * 131 + 17);
    return buffer;
}

void BM_Crc16(benchmark::State& state)
{
    const auto buffer = MakeBuffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc16Update(buffer.data(), static_cast<uint32_t>(buffer.size()), 0xFFFF));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Crc16Reference(benchmark::State& state)
{
    const auto buffer = MakeBuffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc16UpdateReference(buffer.data(), static_cast<uint32_t>(buffer.size()), 0xFFFF));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ByteSum(benchmark::State& state)
{
    const auto buffer = MakeBuffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ByteSum(buffer.data(), static_cast<uint32_t>(buffer.size()), 0));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
} // namespace

BENCHMARK(BM_Crc16)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK(BM_Crc16Reference)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK(BM_ByteSum)->Arg(1 << 20)->Arg(64 << 20);
