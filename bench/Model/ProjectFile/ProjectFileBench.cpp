#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/InstrumentZone.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"

#include "common/NoAudioAccess.h"
#include "common/TempDir.h"

#include <benchmark/benchmark.h>

namespace
{

// `strokes` strokes spread over the keyboard, one audio file, the default instrument and map.
void Build(CProjectDoc& doc, int strokes)
{
    doc.Reset(false);
    CAudioFile* file = doc.m_audioFiles.Emplace("/recordings/take.wav", 44100);
    file->m_id = 1;
    doc.m_maxAudioFileID = 1;
    const int keys = 92;
    int id = 0;
    for (int k = 0; k < keys && id < strokes; ++k)
    {
        CCommonZone zone;
        zone.m_no = 17 + k;
        CInstrumentZone instrumentZone;
        instrumentZone.m_no = zone.m_no;
        CMapZone mapZone;
        mapZone.m_no = zone.m_no;
        mapZone.m_topNote = zone.m_no;
        const int perKey = strokes / keys + (k < strokes % keys ? 1 : 0);
        for (int j = 0; j < perKey; ++j, ++id)
        {
            CCommonStroke* stroke = zone.m_strokes.Emplace();
            stroke->m_globalID = id;
            stroke->m_fileID = 1;
            stroke->m_begin = id * 1000.0;
            stroke->m_end = stroke->m_begin + 900.0;
            CInstrumentStroke* instrumentStroke = instrumentZone.m_strokes.Emplace();
            instrumentStroke->m_globalID = id;
            CMapStroke* mapStroke = mapZone.m_strokes.Emplace();
            mapStroke->m_globalID = id;
        }
        doc.AddZone(zone, instrumentZone, mapZone, false);
    }
    doc.m_maxGlobalStrokeID = id;
    CMapAudioFile mapFile;
    mapFile.m_id = 1;
    doc.GetMap(0, 0)->AddAudioFile(mapFile);
}

void BM_SaveProject(benchmark::State& state)
{
    static CNoAudioAccess audio;
    SetAudioAccess(&audio);
    CTempDir dir;
    CProjectDoc doc;
    Build(doc, static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.Save(dir / "p.voiproj", true));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    SetAudioAccess(nullptr);
}

void BM_OpenProject(benchmark::State& state)
{
    static CNoAudioAccess audio;
    SetAudioAccess(&audio);
    CTempDir dir;
    CProjectDoc doc;
    Build(doc, static_cast<int>(state.range(0)));
    doc.Save(dir / "p.voiproj", true);
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.Open(dir / "p.voiproj"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    SetAudioAccess(nullptr);
}
} // namespace

BENCHMARK(BM_SaveProject)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenProject)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
