#pragma once

#include "Model/Stroke/WaveSummary.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

class CDataContainer;

// A stroke proxy as a wave source: its positions from min(begin position, 0) up to its length. The
// proxy is not owned; reading moves its read position (GUI thread, never while it plays). Reads go
// on from the reading that Prepare made from the stroke's settings (the first read prepares when
// nothing did): call it before each computation that should see the stroke's latest settings.
class CProxyWaveSource : public IWaveSource
{
  public:
    explicit CProxyWaveSource(CDataContainer* proxy);
    // Prepares the proxy's reading from the stroke's current settings (a seek with prepare and reset)
    // and takes its positions anew.
    void Prepare();
    int GetChannelCount() const override;
    int GetBegin() const override { return m_begin; }
    int GetEnd() const override { return m_end; }
    int GetPeriodLength() const override;
    void Read(int channel, int position, int count, float* out) override;

  private:
    CDataContainer* m_proxy;
    int m_begin = 0;
    int m_end = 0;
    int m_seekChannel = -1;
    int m_nextPosition = 0;
    bool m_isPrepared = false;
};

class CStrokeProxy;

// The summary that the stroke's audio keeps for what a source reads from a proxy (whose proxy it
// must be), after preparing the source from the stroke's current settings; null when none is kept.
std::shared_ptr<const CWaveSummary> FindSharedSummary(CStrokeProxy& proxy, CProxyWaveSource& source);
// Builds the summary of what the prepared source reads and keeps it with the stroke's audio for
// every proxy that reads the same: one pass over the whole source.
std::shared_ptr<const CWaveSummary> BuildSharedSummary(CStrokeProxy& proxy, CProxyWaveSource& source);

// One trace of the plot: per lane a block of points, the same count drawn in every lane.
struct SPlotTrace
{
    struct SPoint
    {
        int x = 0;
        int y = 0;
    };
    std::vector<SPoint> points; // lanes x points per lane
    int used = 0;
    int laneCount = 0;
    int pointsPerLane = 0;
    int colourIndex = 0; // 0 red, 1 dark grey, 2 green
    int layer = 0;       // overlays: 0 behind the main trace, 1 in front
    bool isEnvelope = false;
    int start = 0;
    int end = 0;
    int offset = 0;

    // Frees the old points; with both sizes positive, lanes x points per lane zeroed points.
    void Allocate(int lanes, int perLane);
    bool HasPoints() const { return !points.empty(); }
    const SPoint* Lane(int lane) const { return points.data() + static_cast<size_t>(lane) * pointsPerLane; }
    SPoint* Lane(int lane) { return points.data() + static_cast<size_t>(lane) * pointsPerLane; }
};

// Turns a source's range into trace points for a plot of a given width: two points per column.
// Plain traces zigzag between each column's minimum and maximum (or, at 2 samples per column and
// fewer, give one point per sample); envelope traces give a minimum and a maximum curve.
class CTraceBuilder
{
  public:
    // Positions per column over [start, end) for the trace's width (points per lane / 2); 0 for a
    // trace without points or a range of no width.
    static double SamplesPerColumn(const SPlotTrace& trace, int start, int end);
    // Row offset from the lane's middle of a sample value.
    static int Row(float value, double scale, int laneHeight)
    {
        return static_cast<int>(value * scale * laneHeight * -0.5);
    }
    // Of columns over [start, end), column j covers [ColumnBegin(j), ColumnBegin(j + 1)): start +
    // floor(j x (end - start) / columns), in exact integers.
    static int ColumnBegin(int start, int end, int columns, int column)
    {
        return static_cast<int>(start + static_cast<int64_t>(column) * (static_cast<int64_t>(end) - start) / columns);
    }

    // Fills the trace from the source over [start, end); the summary, when given and built, stands
    // in for the samples of long columns. Lanes beyond the source's channels stay empty.
    static void Compute(SPlotTrace& trace, IWaveSource& source, const CWaveSummary* summary, int start, int end,
                        double scale, int laneHeight);

  private:
    static void ComputeMinMax(SPlotTrace& trace, IWaveSource& source, const CWaveSummary* summary, int lanes, int start,
                              int end, double scale, int laneHeight, int& used);
    static void ComputeSamples(SPlotTrace& trace, IWaveSource& source, int lane, int start, int end, double spc,
                               double scale, int laneHeight, int& used);
    static void ComputeEnvelope(SPlotTrace& trace, IWaveSource& source, const CWaveSummary* summary, int lane,
                                int start, int end, double spc, double scale, int laneHeight, int& used);
};
