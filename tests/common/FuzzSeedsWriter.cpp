// Under libFuzzer: with VELLORIA_FUZZ_WRITE_SEEDS naming a folder, the target's built-in seeds are
// written there before fuzzing starts, so that the folder can be given as the corpus.
#include "common/FuzzSeeds.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* folder = std::getenv("VELLORIA_FUZZ_WRITE_SEEDS");
    if (!folder || !*folder)
        return 0;
    std::filesystem::create_directories(folder);
    int n = 0;
    for (const FuzzInput& seed : BuiltInFuzzSeeds())
    {
        char name[32];
        std::snprintf(name, sizeof name, "seed-%03d", n++);
        std::ofstream out(std::filesystem::path(folder) / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
    return 0;
}
