// What the map page computes after one edit on a large project: the focus tells the page, which
// re-reads its controls' state, gives every map stroke its output level, lays out the strips under
// the keyboard and stacks the bars of every strip. The window work on top of it is bounded by the
// number of keys, not strokes.
#include "Model/AppConstants.h"
#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/ZoneOperations.h"
#include "Views/Map/MapGeometry.h"
#include "Views/Map/MapLevels.h"
#include "Views/Map/MapPageState.h"
#include "Views/Widgets/KeyboardLayout.h"
#include "common/NoAudioAccess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
// No audio: every recording answers a long header, so the bench measures the bookkeeping only.
CNoAudioAccess g_audio(true, 44100, 1 << 24);

// The page's part of a synchronisation, without its windows.
class CPageArithmetic : public CProjectDoc::CSynchronizationHandler
{
  public:
    void Synchronize(int) override
    {
        CProjectDoc& doc = *CProjectDoc::Get();
        CFocus& focus = *CFocus::Get();
        const SMapPageState state = ReadMapPageState(doc, focus);
        benchmark::DoNotOptimize(state);
        CMapInfo* map = focus.GetMap();
        MapLevels::UpdateOutputLevels(doc, *map, focus.GetMapGain());
        std::vector<MapGeometry::SZoneRange> zones;
        for (const CMapZone* zone : map->m_zones)
            if (zone->m_isEnabled)
                zones.push_back({zone->m_no, zone->m_topNote});
        std::sort(zones.begin(), zones.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(MapGeometry::LayoutStrips(m_keys, zones, MapGeometry::DefaultNoteOffset));
        for (const CMapZone* zone : map->m_zones)
        {
            if (!zone->m_isEnabled)
                continue;
            m_bars.clear();
            for (const CMapStroke* stroke : zone->m_strokes)
                if (stroke->m_isEnabled)
                    m_bars.push_back(
                        {stroke->IsInUse(), stroke->m_relStrengthTop, 0, stroke->m_layer, stroke->GetOutputLevel(), 0});
            MapGeometry::LayoutBars(m_bars, 400);
            benchmark::DoNotOptimize(m_bars.data());
        }
    }

  private:
    CKeyboardLayout m_keys{17, 108};
    std::vector<MapGeometry::SZoneBar> m_bars;
};

CPageArithmetic g_page;

// A process project of `strokes` strokes over `keys` keys, the first zone's strongest stroke focused.
void MakeProject(int strokes, int keys)
{
    CAppConstants::Create();
    SetAudioAccess(&g_audio);
    CFocus::Destroy();
    CProjectDoc::Destroy();
    CProjectDoc::Create();
    CProjectDoc& doc = *CProjectDoc::Get();
    for (int f = 0; f < 8; ++f)
        doc.AddAudioFile(CAudioFile(wxString::Format("file%d.wav", f), 44100), true);
    for (int s = 0; s < strokes; ++s)
    {
        const double begin = 1000.0 * s;
        const float peak = 0.05f + 0.9f * static_cast<float>((s * 7919) % 97) / 97.0f;
        doc.AddStroke(1 + s % 8, peak, 40 + s % keys, s % 3, begin, begin + 500 + s % 13, -1, -1, -1, -1, true, 0,
                      false);
    }
    doc.UpdateStructure();
    for (CCommonZone* zone : doc.m_zones)
        for (CCommonStroke* stroke : zone->m_strokes)
            stroke->SetPeakLevel(stroke->GetRegionPeak());
    CFocus::Create(&doc, &g_page);
    CFocus::Get()->SelectInstrument(0, false);
    CFocus::Get()->SelectZoneStroke(doc.m_zones.front()->m_zoneID, 0, false);
}

// A value edit: the focused sample's gain.
void BM_MapPageGainEdit(benchmark::State& state)
{
    MakeProject(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    double gain = 1.0;
    for (auto _ : state)
    {
        gain = gain > 1.5 ? 0.8 : gain * 1.01;
        CFocus::Get()->SetStrokeGain(gain);
    }
    state.SetComplexityN(state.range(0));
}

// A structure edit: one semitone up, as the page's transpose button does (and back, so the project
// keeps its shape).
void BM_MapPageTranspose(benchmark::State& state)
{
    MakeProject(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    CProjectDoc& doc = *CProjectDoc::Get();
    int direction = CTranspose::Up;
    for (auto _ : state)
    {
        CTranspose transpose(doc, direction, -1);
        doc.UpdateStructure();
        CFocus::Get()->NotifyStructureChanged();
        direction = direction == CTranspose::Up ? CTranspose::Down : CTranspose::Up;
    }
    state.SetComplexityN(state.range(0));
}
} // namespace

// Strokes over 60 keys, and every stroke in one zone.
BENCHMARK(BM_MapPageGainEdit)->ArgsProduct({{1000, 10000, 30000}, {60, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapPageTranspose)->ArgsProduct({{1000, 10000, 30000}, {60, 1}})->Unit(benchmark::kMillisecond);
