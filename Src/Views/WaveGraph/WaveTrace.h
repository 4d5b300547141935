#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

class CDataContainer;

// Where a trace reads its samples: one channel of a range of positions. The positions that hold
// samples are [GetBegin, GetEnd); reads outside give nothing.
class IWaveSource
{
  public:
    virtual ~IWaveSource() = default;
    virtual int GetChannelCount() const = 0;
    virtual int GetBegin() const = 0;
    virtual int GetEnd() const = 0;
    virtual int GetPeriodLength() const = 0;
    // Fills out with count samples of the channel from position on; the caller keeps the range
    // inside [GetBegin, GetEnd).
    virtual void Read(int channel, int position, int count, float* out) = 0;
};

// A stroke proxy as a wave source: its positions from min(begin position, 0) up to its length. The
// proxy is not owned; reading moves its read position (GUI thread, never while it plays).
class CProxyWaveSource : public IWaveSource
{
  public:
    explicit CProxyWaveSource(CDataContainer* proxy);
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
};

// Minimum and maximum of every channel over blocks of 16 positions, and again over blocks of 16 of
// those, and so on up to 65,536 positions, so that the minimum and maximum of any range costs a few
// dozen steps whatever its length: the range's ragged ends are read from the source, its middle from
// the largest blocks that fit. What it answers equals the minimum and maximum taken directly over
// the samples. For a 10-minute stereo stroke it holds about 28 MB.
class CWaveSummary
{
  public:
    static constexpr int Fanout = 16;
    static constexpr int LevelCount = 4;

    // Reads the whole source once.
    void Build(IWaveSource& source);
    bool IsBuilt() const { return m_isBuilt; }
    // Minimum and maximum of a channel over [from, to), both inside the source's positions; false
    // for an empty range.
    bool MinMax(IWaveSource& source, int channel, int from, int to, float& lo, float& hi) const;
    int64_t GetMemorySize() const;

  private:
    struct SLevel
    {
        // Per channel: lo, hi of each whole block.
        std::vector<std::vector<float>> lo;
        std::vector<std::vector<float>> hi;
    };
    // Blocks [first, last) of a level, through the levels above where whole blocks of them fit.
    void Blocks(int level, int channel, int64_t first, int64_t last, float& lo, float& hi) const;
    void Accumulate(const SLevel& level, int channel, int64_t first, int64_t last, float& lo, float& hi) const;

    bool m_isBuilt = false;
    int m_begin = 0;
    int m_end = 0;
    std::vector<SLevel> m_levels;
    mutable std::vector<float> m_scratch;
};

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
    static void ComputeMinMax(SPlotTrace& trace, IWaveSource& source, const CWaveSummary* summary, int lane, int start,
                              int end, double scale, int laneHeight, int& used);
    static void ComputeSamples(SPlotTrace& trace, IWaveSource& source, int lane, int start, int end, double spc,
                               double scale, int laneHeight, int& used);
    static void ComputeEnvelope(SPlotTrace& trace, IWaveSource& source, const CWaveSummary* summary, int lane,
                                int start, int end, double spc, double scale, int laneHeight, int& used);
};
