// Zipping and unzipping instrument files of 25 to 200 MB beside a plain copy of the same bytes
// (the reference): stored entries should cost about what the copy costs, growing linearly.
#include "Zip/CZipArchive.h"
#include "Zip/IZip.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/init.h>

namespace
{
namespace fs = std::filesystem;

constexpr int64_t MiB = 1024 * 1024;
constexpr size_t CopyChunkBytes = 65536;

// The archive class needs a progress receiver; this one gives the same answer to each call and
// does no work, so it adds next to nothing to the measured time.
class CNoProgress : public Ostrel::Zip::IZip
{
  public:
    bool Progress(double) override { return false; }
};

// A private folder holding one instrument file of the benchmark's size, removed at the end.
class CSource
{
  public:
    explicit CSource(int64_t bytes)
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string, and the folder name is read back from it afterwards.
        std::string pattern = (fs::temp_directory_path() / "velloria-zipbench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_folder = pattern;
        fs::create_directories(fs::path(File()).parent_path());
        std::vector<char> chunk(CopyChunkBytes);
        // The fixed seed gives the same bytes in every run, so timings of different runs compare
        // like with like.
        std::mt19937 random(7);
        for (char& c : chunk)
            c = static_cast<char>(random());
        std::ofstream out(File(), std::ios::binary);
        // Whole chunks are written, which hits the size exactly because a MiB is 16 chunks: 25 MiB
        // takes 400 of them.
        for (int64_t written = 0; written < bytes; written += static_cast<int64_t>(chunk.size()))
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    ~CSource()
    {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    // A copy would name the same folder, and the first of the two destroyed would remove it under
    // the other.
    CSource(const CSource&) = delete;
    CSource& operator=(const CSource&) = delete;
    std::string Folder() const { return m_folder.string(); }
    std::string File() const { return (m_folder / "Samp Lib/Bank 1/Strings.vsmp").string(); }

  private:
    fs::path m_folder;
};

void CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    std::vector<char> buffer(CopyChunkBytes);
    // The last short read sets the fail state but still delivers bytes, so gcount decides whether
    // they are written; the following read yields zero and ends the loop.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        out.write(buffer.data(), in.gcount());
}

// The size argument is in MiB.
void CountBytes(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * state.range(0) * MiB);
    state.SetComplexityN(state.range(0));
}

void BM_PlainCopy(benchmark::State& state)
{
    const CSource source(state.range(0) * MiB);
    const std::string file = source.File();
    for (auto _ : state)
        CopyFile(file, source.Folder() + "/copy.bin");
    CountBytes(state);
}

void BM_Zip(benchmark::State& state)
{
    // Being static, wxWidgets is initialised once, before the timed loop, and stays up until the
    // program exits.
    static wxInitializer initializer;
    const CSource source(state.range(0) * MiB);
    const std::string file = source.File();
    CNoProgress progress;
    for (auto _ : state)
    {
        Ostrel::Zip::CZipArchive zip(source.Folder() + "/Backup.vlb", progress);
        if (zip.Zip(wxArrayString(1, wxString(file)), source.Folder()) != 0)
            state.SkipWithError("zip failed");
    }
    CountBytes(state);
}

void BM_Unzip(benchmark::State& state)
{
    static wxInitializer initializer;
    const CSource source(state.range(0) * MiB);
    const std::string file = source.File();
    CNoProgress progress;
    const std::string archive = source.Folder() + "/Backup.vlb";
    // The archive is built once, outside the timed loop, and the same object then unpacks it in
    // each iteration.
    Ostrel::Zip::CZipArchive zip(archive, progress);
    if (zip.Zip(wxArrayString(1, wxString(file)), source.Folder()) != 0)
        state.SkipWithError("zip failed");
    for (auto _ : state)
    {
        // Removing the previous output is kept out of the timing, and each iteration unpacks into
        // a folder that does not exist yet.
        state.PauseTiming();
        fs::remove_all(source.Folder() + "/out");
        state.ResumeTiming();
        if (zip.Unzip(source.Folder() + "/out") != 0)
            state.SkipWithError("unzip failed");
    }
    CountBytes(state);
}
} // namespace

// The range runs 25, 32, 64, 128 and 200 MiB: both ends plus the powers of two between them. The
// complexity fit needs these several sizes to judge linear growth.
BENCHMARK(BM_PlainCopy)->RangeMultiplier(2)->Range(25, 200)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_Zip)->RangeMultiplier(2)->Range(25, 200)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_Unzip)->RangeMultiplier(2)->Range(25, 200)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
