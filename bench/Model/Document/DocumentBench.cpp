#include "Model/AppConstants.h"
#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// No audio: the benchmarks measure the bookkeeping only.
class CSilentAudio : public IAudioAccess
{
  public:
    bool ReadWaveHeader(const wxString&, int& sampleRate, int& frameCount) override
    {
        sampleRate = 44100;
        frameCount = 1 << 24;
        return true;
    }
    void PreloadStroke(CCommonStroke&) override {}
    void ClearStrokeCache() override {}
    double EstimatePitch(CCommonStroke&) override { return 0.0; }
    CStrokeProxy* GetStrokeProxy(CCommonStroke&) override { return nullptr; }
    CStrokeProxy* CopyStrokeProxy(const CStrokeProxy&) override { return nullptr; }
    void DeleteStrokeProxy(CStrokeProxy*) override {}
};

CSilentAudio g_audio;

// A project of `strokes` strokes from 8 audio files, spread over `keys` keys from the lowest one
// (all on one key when keys is 1), with strengths that repeat so that equal strengths occur.
std::unique_ptr<CProjectDoc> MakeProject(int strokes, int keys)
{
    CAppConstants::Create();
    SetAudioAccess(&g_audio);
    auto doc = std::make_unique<CProjectDoc>();
    for (int f = 0; f < 8; ++f)
        doc->AddAudioFile(CAudioFile(wxString::Format("file%d.wav", f), 44100), true);
    for (int s = 0; s < strokes; ++s)
    {
        const double begin = 1000.0 * s;
        const float peak = 0.05f + 0.9f * static_cast<float>((s * 7919) % 97) / 97.0f;
        doc->AddStroke(1 + s % 8, peak, 17 + s % keys, s % 3, begin, begin + 500 + s % 13, -1, -1, -1, -1, true, 0,
                       false);
    }
    doc->UpdateStructure();
    return doc;
}

void UpdateStructure(benchmark::State& state, int keys)
{
    const auto doc = MakeProject(static_cast<int>(state.range(0)), keys);
    for (auto _ : state)
    {
        doc->UpdateStructure();
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(state.range(0));
}

void BM_UpdateStructure(benchmark::State& state)
{
    UpdateStructure(state, 92);
}

// The worst case for the per-zone work: every stroke in one zone.
void BM_UpdateStructureOneZone(benchmark::State& state)
{
    UpdateStructure(state, 1);
}

// Building a fresh key map over the whole project and bringing it in line with the zones.
void BM_KeyMapRebuild(benchmark::State& state)
{
    const auto doc = MakeProject(static_cast<int>(state.range(0)), 92);
    for (auto _ : state)
    {
        CMapInfo map;
        doc->FillMap(map);
        map.UpdateKeyGains();
        benchmark::DoNotOptimize(map.CountEnabledStrokes());
    }
    state.SetComplexityN(state.range(0));
}
} // namespace

BENCHMARK(BM_UpdateStructure)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Complexity();
BENCHMARK(BM_UpdateStructureOneZone)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Complexity();
BENCHMARK(BM_KeyMapRebuild)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Complexity();
BENCHMARK_MAIN();
