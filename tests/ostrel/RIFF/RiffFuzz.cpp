// Fuzz target of the RIFF chunk walk and the WAVE reader: any bytes, read as a file, must give a
// result or the reader's error, never a crash, a hang or a read out of bounds.
#include "RIFF/File.h"
#include "RIFF/WaveFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Ostrel::RIFF;

namespace
{
const std::string& InputPath()
{
    static const std::string path = []
    {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/velloria-riff-fuzz-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd >= 0)
            ::close(fd);
        std::atexit([] { std::remove(InputPath().c_str()); });
        return pattern;
    }();
    return path;
}

// Walks a form and the forms inside it, to a bounded depth and count.
void Walk(CForm& form, int depth, int& budget)
{
    const auto end = form.End();
    for (auto it = form.Begin(); it != end && --budget > 0; ++it)
    {
        if (auto* child = dynamic_cast<CForm*>(it.Current()); child && depth < 4)
        {
            CForm inner(&*it);
            Walk(inner, depth + 1, budget);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = InputPath();
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    {
        TplFile<CForm> file(path);
        int budget = 1000;
        if (file.GetForm())
            Walk(*file.GetForm(), 0, budget);
    }
    CWaveFile wave(path);
    if (!wave.IsOpen())
        return 0;
    const int channels = wave.GetChannels();
    constexpr int64_t Frames = 64;
    std::vector<int32_t> ints(static_cast<size_t>(Frames * channels));
    std::vector<float> floats(static_cast<size_t>(Frames * channels));
    std::vector<float> minMax(static_cast<size_t>(2 * channels));
    int64_t total = 0;
    for (int round = 0; round < 1000; ++round)
    {
        const int64_t got = wave.ReadIntFrames(ints.data(), Frames);
        if (got > Frames)
            std::abort();
        total += got;
        if (got < Frames)
            break;
    }
    if (total > wave.GetFrameCount())
        std::abort();
    wave.SeekFrame(0);
    wave.ReadFloatFrames(floats.data(), Frames);
    wave.SeekFrame(wave.GetFrameCount() / 2);
    wave.ReadMinMax(minMax.data(), Frames);
    return 0;
}
