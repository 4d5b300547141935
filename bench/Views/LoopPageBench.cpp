// What the loop page costs on strokes recorded as 24-bit stereo tones at 44,100 Hz.
// - A click on the graph with a short loop: the automatic loop search on the page's proxy (read as
//   the page reads it), on strokes of 1, 2 and 4 seconds; then the same click with what the page's
//   synchronisation does after it on a stroke of that length (the main graph's trace from the
//   summary the stroke's audio keeps, and with "View trim" the close-up read again: the loop's
//   joint traced with its overlay), the cost a user feels per click, beside a 60 Hz frame.
// - "Apply Loop" over 25, 50 and 100 strokes of 0.5 to 2.5 seconds, with a long and a short loop as
//   the reference settings: everything the command does per stroke, without the window's progress.
#include "Model/Analysis/AutoLoop.h"
#include "Model/CommonStroke.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/Wave/LoopBatch.h"
#include "Views/Wave/ToneProject.h"
#include "Views/WaveGraph/WaveTrace.h"
#include "common/FloorRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr int PlotWidth = 1400;
constexpr int LaneHeight = 200;
constexpr int BatchStrokes = 100;
constexpr int Cycles = 4;
const int SearchSeconds[] = {1, 2, 4};

// One project for every benchmark (the document is one per process): the strokes of the search on
// keys from 40, the batch's reference on A3 and its targets two per key from A#3.
struct SProject
{
    CToneProject project;
    CCommonStroke* search[3] = {};
    CCommonStroke* reference = nullptr;
    std::vector<CCommonStroke*> targets;
    bool isReady = true;

    SProject()
    {
        for (int i = 0; i < 3; ++i)
        {
            search[i] = project.AddTone(110.0 * (i + 1), SearchSeconds[i], 40 + i);
            isReady = isReady && search[i];
        }
        reference = project.AddTone(220.0, 2.0, 57);
        isReady = isReady && reference;
        for (int i = 0; i < BatchStrokes; ++i)
        {
            const int key = 58 + i / 2;
            const double frequency = 440.0 * std::pow(2.0, (key - 69) / 12.0);
            // Lengths from 0.5 to 2.5 s: the shortest cannot hold the reference's loop.
            CCommonStroke* stroke = project.AddTone(frequency, 0.5 + 0.02 * i, key);
            isReady = isReady && stroke;
            targets.push_back(stroke);
        }
    }
};

SProject& Project()
{
    static SProject project;
    return project;
}

// The page's proxy of a stroke with the loop page's read options.
CToneProject::ProxyPtr PageProxy(CCommonStroke& stroke)
{
    CToneProject::ProxyPtr proxy = CToneProject::Proxy(stroke);
    if (!proxy)
        return proxy;
    proxy->SetIgnoreLoop(1);
    proxy->SetReadMode(CStrokeProxy::ReadModePlain);
    proxy->SetIgnoreLoopDecay(1);
    proxy->SetIgnoreOffsetRamp(1);
    proxy->SetIgnoreRelease(0);
    proxy->SetRawPositions(0);
    return proxy;
}

SPlotTrace NewTrace(int channels)
{
    SPlotTrace trace;
    trace.Allocate(channels, 2 * PlotWidth);
    return trace;
}

// A left press in the middle of the stroke with a short loop: the loop start moves there and the
// search places the loop. range(0): the stroke's seconds; range(1): 0 the search alone, 1 with the
// main graph's trace, 2 with the close-up ("View trim") as well.
void LoopSearchClick(benchmark::State& state)
{
    SProject& p = Project();
    const int index = static_cast<int>(std::find(std::begin(SearchSeconds), std::end(SearchSeconds), state.range(0)) -
                                       std::begin(SearchSeconds));
    if (!p.isReady || index >= 3)
    {
        state.SkipWithError("the project could not be made");
        return;
    }
    CCommonStroke& stroke = *p.search[index];
    stroke.SetLoopEnabled(true);
    stroke.SetShortLoopEnabled(true);
    stroke.SetShortLoopUsesPitch(true);
    stroke.SetLoopCyclesShort(Cycles);
    CToneProject::ProxyPtr proxy = PageProxy(stroke);
    const int click = proxy->GetLength() / 2;
    proxy->SetLoopStart(click);
    if (CAutoLoop(*proxy, true, Cycles, 0).GetStatus() != CAutoLoop::Measured)
    {
        state.SkipWithError("the search measured no period on the tone");
        return;
    }
    // The stroke's audio keeps the summary of what the main graph reads: a loop that moved, which
    // the graph does not play, finds it again.
    CProxyWaveSource source(proxy.get());
    BuildSharedSummary(*proxy, source);
    const int channels = proxy->GetChannelCount();
    SPlotTrace mainTrace = NewTrace(channels);
    SPlotTrace closeUpTrace = NewTrace(channels);
    SPlotTrace overlayTrace = NewTrace(channels);
    const int mode = static_cast<int>(state.range(1));
    Bench::CRowTimer timer;
    for (auto _ : state)
        timer.Time(
            [&]
            {
                proxy->SetLoopStart(click);
                const CAutoLoop search(*proxy, stroke.m_shortLoopUsesPitch, stroke.m_loopCyclesShort, 0);
                benchmark::DoNotOptimize(search.GetStatus());
                if (mode >= 1)
                {
                    // As the graph recomputes: the source prepared from the stroke, the kept summary found.
                    std::shared_ptr<const CWaveSummary> summary = FindSharedSummary(*proxy, source);
                    if (!summary)
                        summary = BuildSharedSummary(*proxy, source);
                    CTraceBuilder::Compute(mainTrace, source, summary.get(), 0, proxy->GetLength(), 1.0, LaneHeight);
                }
                if (mode >= 2)
                {
                    // The close-up's stroke is a new copy at every change; a view of a few periods reads its
                    // samples directly, with no summary of the whole stroke.
                    CStrokeProxy joint(*proxy);
                    joint.SetRawPositions(0);
                    joint.SetIgnoreLoop(1);
                    joint.SetReadMode(CStrokeProxy::ReadModeUntilLoopEnd);
                    CProxyWaveSource jointSource(&joint);
                    const int loopStart = proxy->GetLoopStart();
                    const int loopLength = proxy->GetLoopLength();
                    const int x = proxy->GetShortLoopXFadeLength() + loopLength;
                    const int width = std::max(3 * x, 1);
                    const int from = loopStart - x / 2 + loopLength - width / 2;
                    CTraceBuilder::Compute(closeUpTrace, jointSource, nullptr, from, from + width, 1.0, LaneHeight);
                    CStrokeProxy fromLoop(joint);
                    fromLoop.SetReadMode(CStrokeProxy::ReadModeFromLoop);
                    CProxyWaveSource overlaySource(&fromLoop);
                    CTraceBuilder::Compute(overlayTrace, overlaySource, nullptr, from - loopLength,
                                           from + width - loopLength, 1.0, LaneHeight);
                    benchmark::DoNotOptimize(overlayTrace.points.data());
                }
                benchmark::DoNotOptimize(mainTrace.points.data());
            });
    Bench::ReportRatio(state, timer.LeastMilliseconds(), 1000.0 / 60);
    static const char* const Labels[] = {"search", "search + main graph", "search + main graph + View trim"};
    state.SetLabel(std::to_string(state.range(0)) + " s stroke, " + Labels[mode] + ", peer: a 60 Hz frame");
}
BENCHMARK(LoopSearchClick)->ArgsProduct({{1, 2, 4}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

// "Apply Loop" over the first range(0) targets; range(1): 0 a long loop (0.5 s from 0.6 s, 25 %
// variation), 1 a short loop of 4 periods from 0.6 s.
void ApplyLoop(benchmark::State& state)
{
    SProject& p = Project();
    if (!p.isReady)
    {
        state.SkipWithError("the project could not be made");
        return;
    }
    const bool isShort = state.range(1) == 1;
    CCommonStroke& reference = *p.reference;
    reference.SetLoopEnabled(true);
    reference.SetShortLoopEnabled(isShort);
    reference.SetShortLoopUsesPitch(true);
    reference.SetLoopCyclesShort(Cycles);
    CToneProject::ProxyPtr proxy = PageProxy(reference);
    const int rate = proxy->GetSampleRate();
    proxy->SetLoopStart(rate * 6 / 10);
    if (!isShort)
    {
        proxy->SetLoopLength(rate / 2);
        proxy->SetLoopXFadeLength(rate / 20);
    }
    const auto count = static_cast<size_t>(state.range(0));
    size_t reported = 0;
    for (auto _ : state)
    {
        CLoopBatch batch(*proxy, reference, 25, 1);
        for (size_t i = 0; i < count; ++i)
            batch.Apply(*p.targets[i], p.project.Doc());
        reported = batch.GetMoved().size() + batch.GetNoCycle().size();
        benchmark::DoNotOptimize(reported);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel(std::to_string(state.range(0)) + (isShort ? " strokes, short loop, " : " strokes, long loop, ") +
                   std::to_string(reported) + " reported");
}
BENCHMARK(ApplyLoop)->ArgsProduct({{25, 50, 100}, {0, 1}})->Unit(benchmark::kMillisecond);
} // namespace
