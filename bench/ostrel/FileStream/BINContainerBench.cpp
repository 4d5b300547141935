// BIN container write and read of a 64 MiB payload: the encoder's 64 KiB writes, the checksum pass
// at Close, then the factory's checksum verification and a full read.
#include "FileStream/BINFileStream.h"
#include "FileStream/StreamFactory.h"
#include "Protocol/FileTransfer/File.h"

#include "common/TempDir.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using namespace Ostrel::FileStream;
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::FourCCFromString;

// Must stay a multiple of WriteBlockBytes, because WritePayload hands over whole blocks only: here
// 1024 of them.
constexpr size_t PayloadBytes = size_t(64) << 20;
constexpr size_t WriteBlockBytes = 65536;

std::vector<uint8_t> MakePayload()
{
    std::vector<uint8_t> payload(PayloadBytes);
    uint32_t state = 1;
    for (auto& b : payload)
    {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat quickly; the lowest
        // byte would cycle every 256 steps.
        b = uint8_t(state >> 24);
    }
    return payload;
}

void WritePayload(const std::string& path, const std::vector<uint8_t>& payload)
{
    // Declared before the stream that gets its address, so it is destroyed after it.
    CFile item;
    item.SetType(FourCCFromString("vsmp"));
    item.SetVersion(8);
    CBINFileOutputStream out(path, &item);
    for (size_t offset = 0; offset < payload.size(); offset += WriteBlockBytes)
        out.Write(payload.data() + offset, WriteBlockBytes);
    // Close is part of what is timed, since it makes the checksum pass. A failure ends the
    // process, so no figure comes from a broken container.
    if (!out.Close())
        std::abort();
}

void BM_BINWrite(benchmark::State& state)
{
    // Outlives the loop: the rounds write the same path again, and the folder goes when the
    // benchmark returns.
    CTempDir dir;
    const std::string path = dir / "bench.vsmp";
    const std::vector<uint8_t> payload = MakePayload();
    for (auto _ : state)
        WritePayload(path, payload);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PayloadBytes));
}

void BM_BINOpenVerifyAndRead(benchmark::State& state)
{
    CTempDir dir;
    const std::string path = dir / "bench.vsmp";
    // Written once, before the clock starts; the rounds only open, verify and read it.
    WritePayload(path, MakePayload());
    std::vector<uint8_t> buffer(WriteBlockBytes);
    for (auto _ : state)
    {
        CFile item;
        CVokraFileInputStream* raw = nullptr;
        if (OpenInputStream(path, raw, item, nullptr, false) != ErrorNone)
            std::abort();
        // Takes over the stream that OpenInputStream returned through raw, so it is deleted at the
        // end of the round, before the next one opens the file.
        std::unique_ptr<CVokraFileInputStream> stream(raw);
        size_t total = 0;
        // The end shows only as a read that delivers nothing, so the loop reads first and tests
        // after. Adding LastRead rather than the buffer size keeps the total right for a short
        // last block.
        do
        {
            stream->Read(buffer.data(), buffer.size());
            total += stream->LastRead();
        } while (stream->LastRead() > 0);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PayloadBytes));
}

// Uses a freshly written container in each round, where the benchmark above reads the same one
// again and again.
void BM_BINWriteThenRead(benchmark::State& state)
{
    CTempDir dir;
    const std::string path = dir / "bench.vsmp";
    const std::vector<uint8_t> payload = MakePayload();
    std::vector<uint8_t> buffer(WriteBlockBytes);
    for (auto _ : state)
    {
        WritePayload(path, payload);
        CFile item;
        CVokraFileInputStream* raw = nullptr;
        if (OpenInputStream(path, raw, item, nullptr, false) != ErrorNone)
            std::abort();
        std::unique_ptr<CVokraFileInputStream> stream(raw);
        do
            stream->Read(buffer.data(), buffer.size());
        while (stream->LastRead() > 0);
    }
    // The payload counts once per round although it is written and read, so the rate is that of
    // the whole round trip.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PayloadBytes));
}
} // namespace

BENCHMARK(BM_BINWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BINOpenVerifyAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BINWriteThenRead)->Unit(benchmark::kMillisecond);
