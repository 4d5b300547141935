// Runs a libFuzzer entry point without libFuzzer: every file of the corpus folders given on the
// command line, then a bounded number of deterministic mutations of them (bit flips, truncations,
// byte runs, splices), so that CI replays the regressions and explores a little around them.
#include "common/FuzzSeeds.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// The target linked with this driver defines this function, and main feeds it from one corpus held
// in memory. Each corpus input first goes in unchanged. Each later round copies a randomly picked
// input, mutates the copy and passes that on, so the corpus stays as loaded and changes never pile
// up across rounds. The target's return value is ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{
// The result is never empty, which main relies on when it takes random numbers modulo the corpus
// size.
std::vector<std::vector<uint8_t>> LoadCorpus(int argc, char** argv)
{
    std::vector<std::vector<uint8_t>> corpus;
    for (int i = 1; i < argc; ++i)
    {
        // With an error code, a path that does not exist tests false instead of throwing, so that
        // argument is skipped.
        std::error_code ec;
        std::vector<std::filesystem::path> paths;
        if (std::filesystem::is_directory(argv[i], ec))
            for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
                if (entry.is_regular_file())
                    paths.push_back(entry.path());
        if (std::filesystem::is_regular_file(argv[i], ec))
            paths.emplace_back(argv[i]);
        // Directory iteration has no specified order; sorting keeps each corpus index on the same
        // file, so the seeded picks repeat.
        std::sort(paths.begin(), paths.end());
        for (const auto& path : paths)
        {
            std::ifstream in(path, std::ios::binary);
            corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    for (auto& seed : BuiltInFuzzSeeds())
        corpus.push_back(std::move(seed));
    if (corpus.empty())
        corpus.emplace_back();
    return corpus;
}

std::vector<uint8_t> Mutate(std::vector<uint8_t> input, const std::vector<uint8_t>& other, std::mt19937& rng)
{
    const int kind = static_cast<int>(rng() % 6);
    // An index from 0 to n - 1, or 0 when n is 0, which avoids a modulo by zero.
    auto pos = [&](size_t n) { return n ? rng() % n : 0; };
    switch (kind)
    {
    case 0:
        if (!input.empty())
            input[pos(input.size())] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
    case 1:
        // For 10 bytes the new length is 0 to 10, so this never grows the input.
        input.resize(pos(input.size() + 1));
        break;
    case 2:
        if (!input.empty())
            input[pos(input.size())] = static_cast<uint8_t>(rng());
        break;
    case 3:
    {
        // Values that break length fields: 0, all ones, near the top of 32 bits.
        static const uint8_t patterns[][4] = {{0, 0, 0, 0},
                                              {0xFF, 0xFF, 0xFF, 0xFF},
                                              {0xFE, 0xFF, 0xFF, 0xFF},
                                              {0xFF, 0xFF, 0xFF, 0x7F},
                                              {0, 0, 0, 0x80}};
        const auto& p = patterns[rng() % 5];
        if (input.size() >= 4)
        {
            // The pattern must fit whole: with 10 bytes it starts at 0 to 6.
            const size_t at = pos(input.size() - 3);
            std::copy(p, p + 4, input.begin() + static_cast<long>(at));
        }
        break;
    }
    case 4:
        // Inserts 0 to 63 copies of one byte; the + 1 also allows the very end.
        input.insert(input.begin() + static_cast<long>(pos(input.size() + 1)), rng() % 64, static_cast<uint8_t>(rng()));
        break;
    default:
        if (!other.empty())
        {
            const size_t at = pos(other.size());
            input.insert(input.end(), other.begin() + static_cast<long>(at), other.end());
        }
        break;
    }
    return input;
}
} // namespace

int main(int argc, char** argv)
{
    const auto corpus = LoadCorpus(argc, argv);
    for (const auto& input : corpus)
        LLVMFuzzerTestOneInput(input.data(), input.size());
    // The fixed seed makes a failing run repeatable.
    std::mt19937 rng(12345);
    const char* rounds = std::getenv("VELLORIA_FUZZ_ROUNDS");
    // Text that is not a number gives 0, so only the corpus runs.
    const int Rounds = rounds ? std::atoi(rounds) : 20000;
    for (int i = 0; i < Rounds; ++i)
    {
        auto input = corpus[rng() % corpus.size()];
        const int steps = 1 + static_cast<int>(rng() % 4);
        for (int s = 0; s < steps; ++s)
            input = Mutate(std::move(input), corpus[rng() % corpus.size()], rng);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%zu corpus inputs and %d mutations ran\n", corpus.size(), Rounds);
    return 0;
}
