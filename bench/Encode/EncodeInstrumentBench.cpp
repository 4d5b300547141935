// Encoding an instrument of 88 strokes, one per key from A0 to C8, each 1.5 s of 24-bit stereo at
// 44,100 Hz in a WAV file of its own (132 s of notes): the whole run as "Generate" does it, from the
// project with nothing of the audio loaded to the instrument file written, beside `flac -0` coding the
// same 88 files in one run.
#include "Encode/EncodeFileNames.h"
#include "Encode/EncodeProgress.h"
#include "Encode/EncodeVOInstrument.h"
#include "Model/AppConstants.h"
#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeCache.h"

#include "common/FloorRatio.h"
#include "common/RunQuietly.h"
#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int Rate = 44100;
constexpr int FirstKey = 21;
constexpr int Keys = 88;
constexpr int Frames = Rate * 3 / 2;

// A played note: decaying partials of the key's pitch with a little noise.
void WriteNote(const std::string& path, int key)
{
    const double frequency = 440.0 * std::pow(2.0, (key - 69) / 12.0);
    std::vector<int> samples;
    samples.reserve(static_cast<size_t>(Frames) * 2);
    uint32_t noise = 12345u + static_cast<uint32_t>(key);
    for (int f = 0; f < Frames; ++f)
    {
        const double t = static_cast<double>(f) / Rate;
        for (int c = 0; c < 2; ++c)
        {
            double v = 0.0;
            for (int k = 1; k <= 6 && frequency * k < Rate / 2; ++k)
                v += std::sin(2 * M_PI * frequency * k * (1.0 + 0.0005 * c) * t) / (k * 2.2);
            noise = noise * 1664525u + 1013904223u;
            v = 0.5 * (0.3 + 0.7 * std::exp(-2.0 * t)) * v + (static_cast<int32_t>(noise) / 2147483648.0) * 0.002;
            samples.push_back(static_cast<int>(std::lround(v * 8388607.0)));
        }
    }
    WavBytes::WriteFile(path, WavBytes::Wave(WavBytes::SFormat(1, 2, Rate, 24), WavBytes::Pcm24(samples)));
}

class CQuietReport : public IEncodeReport
{
  public:
    bool SetGauge(int) override { return false; }
    void SetLabel(const wxString&) override {}
    void SetInstrumentSize(const wxString&) override {}
    void AppendLog(const wxString&) override {}
};

// flac at its fastest setting over the files; false when it is missing or fails.
bool RunFlac(const std::vector<std::string>& files, const std::string& folder)
{
    std::vector<std::string> args = {"flac", "-0", "-f", "-s", "--output-prefix=" + folder + "/"};
    args.insert(args.end(), files.begin(), files.end());
    return Bench::RunQuietly(args);
}

void EncodeInstrument(benchmark::State& state)
{
    CTempDir dir;
    std::vector<std::string> files;
    for (int key = FirstKey; key < FirstKey + Keys; ++key)
    {
        files.push_back(dir / ("note" + std::to_string(key) + ".wav"));
        WriteNote(files.back(), key);
    }
    const std::string flacFolder = dir / "flac";
    std::filesystem::create_directory(flacFolder);
    bool isFlacDone = true;
    const double peer = Bench::LeastMilliseconds(3, [&] { isFlacDone = isFlacDone && RunFlac(files, flacFolder); });
    if (!isFlacDone)
    {
        state.SkipWithError("flac is missing or failed");
        return;
    }
    CAppConstants::Create();
    SetAudioAccess(nullptr);
    CStrokeCache::Create();
    CProjectDoc::Create();
    CProjectDoc& doc = *CProjectDoc::Get();
    bool isMade = true;
    for (int i = 0; i < Keys; ++i)
    {
        const int file = doc.AddAudioFile(CAudioFile(wxString(files[static_cast<size_t>(i)])), true);
        isMade = isMade && doc.AddStroke(file, 0.5f, FirstKey + i, 0, 0, Frames, -1, -1, -1, -1, true, 0, false) == 0;
    }
    doc.UpdateStructure();
    const CEncodeFileNames names(dir.Path().string(), dir / "bench.voiproj", true);
    CQuietReport report;
    Bench::CRowTimer timer;
    int result = isMade ? 0 : -1;
    for (auto _ : state)
    {
        // Nothing of the audio loaded: the run reads every file, as flac does.
        CStrokeCache::Get()->Clear();
        timer.Time(
            [&]
            {
                CEncodeVOInstrument driver(names, doc, 0, 0);
                driver.SetForce(true);
                Ostrel::Codec::SKeyMap keyMap;
                wxArrayString written;
                CEncodeProgress progress(report);
                if (result == 0)
                    result =
                        driver.Generate(Ostrel::Codec::SHeaderInfo{228, 136, 0}, keyMap, Ostrel::Codec::SParamInfo{},
                                        Ostrel::Codec::SStyleInfo{}, written, progress);
            });
    }
    if (result != 0)
        state.SkipWithError("the encode failed");
    CProjectDoc::Destroy();
    CStrokeCache::Destroy();
    CAppConstants::Destroy();
    Bench::ReportRatio(state, timer.LeastMilliseconds(), peer);
    state.SetLabel("88 strokes, 132 s, peer: flac -0 on the same files");
}
BENCHMARK(EncodeInstrument)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
