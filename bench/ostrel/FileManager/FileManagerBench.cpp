// Planning and listing with up to 10,000 files: a download plan into an empty partition (free-location
// search, space check, merging into brackets, queued items in the cache), the deletes of every file,
// and reading a partition's file list into its cache. Each must grow as n or n log n.
#include "ostrel/FileManager/FileManagerFakes.h"

#include "common/TempDir.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

#include <wx/arrstr.h>

namespace
{
using namespace FileManagerTest;

// 128 * 128 = 16,384 places, enough for the 10,000 files of the largest run.
constexpr int Banks = 128;
constexpr int Slots = 128;

// Local files made once and shared by every run.
const wxArrayString& LocalFiles(int count)
{
    // Static, so the folder and its files stay until the process ends.
    static CTempDir dir;
    static wxArrayString paths;
    // Makes only the files still lacking: going from 1250 to 2048 adds 798.
    while (int(paths.size()) < count)
    {
        const std::string path = dir / ("F" + std::to_string(paths.size()) + ".vsmp");
        // The temporary stream is closed at the end of this statement, so the 100 bytes are
        // written out before the path is listed.
        std::ofstream(path, std::ios::binary) << std::string(100, 'x');
        paths.Add(path);
    }
    // The one array is refilled on each call, so a reference from an earlier call then shows the
    // new list.
    static wxArrayString slice;
    slice.clear();
    for (int i = 0; i < count; ++i)
        slice.Add(paths[size_t(i)]);
    return slice;
}

std::unique_ptr<CConnected> Connect()
{
    return std::make_unique<CConnected>(
        std::vector<SPartitionRecord>{MakeRecord(0, "Samp Lib", Banks, Slots, 1u << 30)});
}

void BM_PlanDownloads(benchmark::State& state)
{
    const int count = int(state.range(0));
    const wxArrayString& paths = LocalFiles(count);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto link = Connect();
        link->m_fm.BeginQueue();
        state.ResumeTiming();
        // Only partition 0 is named; -1 for bank and slot leaves the plan to search for free
        // places.
        if (link->m_fm.Download({0, -1, -1}, paths, 2) != 0)
            state.SkipWithError("download refused");
        state.PauseTiming();
        link.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
}

void BM_DeleteEveryFile(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<CFile> files;
    Ostrel::FileManager::CFileLocations locations;
    for (int i = 0; i < count; ++i)
    {
        // Fills bank after bank: file 1000 goes to bank 7, slot 104. The location list must use
        // the same formula, so that each delete meets a file.
        files.push_back(MakeItem(0, i / Slots, i % Slots, ("F" + std::to_string(i)).c_str(), 100));
        locations.push_back({0, i / Slots, i % Slots});
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        auto link = Connect();
        // Deleting changes the partition, so each round starts from a new connection with the full
        // list, set up off the clock.
        link->SetFiles(0, files);
        link->m_fm.BeginQueue();
        state.ResumeTiming();
        link->m_fm.Delete(locations);
        state.PauseTiming();
        link.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
}

void BM_ListPartition(benchmark::State& state)
{
    const int count = int(state.range(0));
    // Listing leaves the client's files as they are, so one connection serves all rounds.
    auto link = Connect();
    for (int i = 0; i < count; ++i)
        link->m_client->m_files[0].push_back(MakeItem(0, i / Slots, i % Slots, ("F" + std::to_string(i)).c_str(), 100));
    for (auto _ : state)
    {
        // The request alone does not fill the cache; Pump delivers the client's answers, and both
        // are timed.
        link->m_fm.GetPartitionStateAndFileList(0);
        link->m_client->Pump();
    }
    // Checked once after the loop, so that an incomplete list is reported as an error rather than
    // as a fast time.
    if (link->m_fm.GetPartitionConst(0).GetFileCount() != size_t(count))
        state.SkipWithError("list incomplete");
    state.SetComplexityN(count);
}

// Runs at 1250, 2048, 4096, 8192 and 10,000: the two ends and the powers of two between them.
// Complexity() fits the growth curve to these counts.
BENCHMARK(BM_PlanDownloads)->RangeMultiplier(2)->Range(1250, 10000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteEveryFile)->RangeMultiplier(2)->Range(1250, 10000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPartition)->RangeMultiplier(2)->Range(1250, 10000)->Complexity()->Unit(benchmark::kMillisecond);
} // namespace
