// A list of 1,024 sounds rebuilt, sorted and filtered as the librarian list does on every change of
// its partition, search text or sort column. Target: well under 20 ms for the whole round.
#include "LibrarianCtrl/ListModel.h"

#include <benchmark/benchmark.h>

using namespace Ostrel::LibrarianCtrl;
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::CFileMap;

namespace
{
CFileMap Sounds()
{
    static const char* const names[] = {"Strings", "Choir", "Brass", "Flute", "Organ", "Bell", "Harp", "Pad"};
    CFileMap files;
    for (int i = 0; i < 1024; ++i)
        files.Insert(std::make_unique<CFile>(3, i / 256, i % 256, wxString::Format("%s %d", names[i % 8], i),
                                             10000 + 37 * i, 0, 1700000000000LL + i * 1000LL, 100 + i % 5, 14 + i % 4,
                                             0, 0));
    return files;
}

SViewOptions Options()
{
    SViewOptions options;
    options.m_flags[SViewOptions::FlagShowCategory] = true;
    options.m_categories = {{14, "Strings"}, {15, "Choirs"}, {16, "Brass"}, {17, "Winds"}};
    return options;
}

// One round: rows of every bank with their empty slots, then a sort by each of name, size and date.
void RebuildSortAndFilter(benchmark::State& state)
{
    const CFileMap files = Sounds();
    const SViewOptions options = Options();
    SRowRequest all;
    all.m_partition = 3;
    all.m_allBanks = true;
    all.m_withEmpty = true;
    for (int bank = 0; bank < 4; ++bank)
        all.m_banks.emplace_back(bank, 256);
    SRowRequest search = all;
    search.m_withEmpty = false;
    search.m_lowerNeedle = state.range(0) ? "brass" : "";
    auto note = [](const CFile&) { return wxString(); };
    for (auto _ : state)
    {
        size_t matches = 0;
        CItems rows = BuildRows(files, all, options, note, matches);
        std::vector<CItem*> order;
        for (const auto& row : rows)
            order.push_back(row.get());
        SSortState sort;
        for (int key : {ColumnName, ColumnSize, ColumnDate})
        {
            sort.SelectKey(key);
            SortRows(order, sort, nullptr);
        }
        CItems found = BuildRows(files, search, options, note, matches);
        benchmark::DoNotOptimize(found.data());
        benchmark::DoNotOptimize(order.data());
    }
}
} // namespace

BENCHMARK(RebuildSortAndFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
