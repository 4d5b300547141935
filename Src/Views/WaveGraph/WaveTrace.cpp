/*
 * Turns a range of samples into plot points, lane by lane, for the painting code to draw.
 * CProxyWaveSource supplies the samples and avoids a seek when reads follow on from each other.
 * CTraceBuilder::Compute then picks one of three forms by trace kind and zoom: lowest and highest
 * per column, single samples, or an envelope. SPlotTrace::Allocate has to run first, because its
 * buffer size decides the number of columns. A summary, when given, takes the place of reading the
 * samples directly for the lows and highs.
 */
#include "Views/WaveGraph/WaveTrace.h"

#include "Model/Stroke/DataContainer.h"
#include "Model/Stroke/StrokeProxy.h"

#include <algorithm>
#include <limits>

namespace
{
// The part of [from, to) that holds samples.
bool Clip(const IWaveSource& source, int& from, int& to)
{
    // Both bounds are changed in place, also when the result is false and nothing is left between
    // them.
    from = std::max(from, source.GetBegin());
    to = std::min(to, source.GetEnd());
    return from < to;
}
} // namespace

CProxyWaveSource::CProxyWaveSource(CDataContainer* proxy) : m_proxy(proxy)
{
    if (!proxy)
        return;
    // The range includes position 0 even if the data begins later, and it never ends before it
    // begins: a begin position of 50 becomes 0, one of -100 stays.
    m_begin = std::min(proxy->GetBeginPosition(), 0);
    m_end = std::max(proxy->GetLength(), m_begin);
}

void CProxyWaveSource::Prepare()
{
    if (!m_proxy)
        return;
    // Rewinds to channel 0, position 0 and notes that place below, so a first Read from there
    // needs no further seek. The range is taken again after the seek.
    m_proxy->Seek(0, 0, true, true);
    m_begin = std::min(m_proxy->GetBeginPosition(), 0);
    m_end = std::max(m_proxy->GetLength(), m_begin);
    m_seekChannel = 0;
    m_nextPosition = 0;
    m_isPrepared = true;
}

int CProxyWaveSource::GetChannelCount() const
{
    return m_proxy ? m_proxy->GetChannelCount() : 0;
}

int CProxyWaveSource::GetPeriodLength() const
{
    return m_proxy ? m_proxy->GetPeriodLength() : 0;
}

void CProxyWaveSource::Read(int channel, int position, int count, float* out)
{
    if (!m_proxy)
    {
        // Without a proxy the caller gets silence and not an unfilled buffer.
        std::fill(out, out + count, 0.0f);
        return;
    }
    // Consecutive reads of one channel go on from where the last one ended without a new seek.
    if (!m_isPrepared)
        Prepare();
    // After Read(0, 100, 50), a Read(0, 150, 50) goes straight on. This relies on nobody else
    // moving the proxy's read position in between.
    if (channel != m_seekChannel || position != m_nextPosition)
    {
        m_proxy->Seek(channel, position, false, false);
        m_seekChannel = channel;
    }
    m_proxy->Read(out, count);
    m_nextPosition = position + count;
}

std::shared_ptr<const CWaveSummary> FindSharedSummary(CStrokeProxy& proxy, CProxyWaveSource& source)
{
    // Brings the range up to date before it serves as the key of the lookup.
    source.Prepare();
    return proxy.FindSummary(source.GetBegin(), source.GetEnd());
}

std::shared_ptr<const CWaveSummary> BuildSharedSummary(CStrokeProxy& proxy, CProxyWaveSource& source)
{
    auto built = std::make_shared<CWaveSummary>();
    built->Build(source);
    // Kept under the same begin and end that FindSharedSummary looks up, and handed over once it
    // is fully built.
    proxy.KeepSummary(source.GetBegin(), source.GetEnd(), built);
    return built;
}

// Leaves the trace empty first, so a count of 0 or less simply frees it. Old points are dropped,
// which means a Compute has to follow.
void SPlotTrace::Allocate(int lanes, int perLane)
{
    points.clear();
    points.shrink_to_fit();
    used = 0;
    laneCount = 0;
    pointsPerLane = 0;
    if (lanes <= 0 || perLane <= 0)
        return;
    points.assign(static_cast<size_t>(lanes) * perLane, SPoint{});
    laneCount = lanes;
    pointsPerLane = perLane;
}

double CTraceBuilder::SamplesPerColumn(const SPlotTrace& trace, int start, int end)
{
    const int columns = trace.pointsPerLane / 2;
    if (columns <= 0 || end <= start)
        return 0.0;
    // One bound is converted before the subtraction, so a very wide range cannot overflow an int.
    return (static_cast<double>(end) - start) / columns;
}

void CTraceBuilder::Compute(SPlotTrace& trace, IWaveSource& source, const CWaveSummary* summary, int start, int end,
                            double scale, int laneHeight)
{
    // Set before the early return, so a failed or empty view leaves no points of the previous one.
    trace.used = 0;
    const double spc = SamplesPerColumn(trace, start, end);
    if (!trace.HasPoints() || spc <= 0.0)
        return;
    const int lanes = std::min(trace.laneCount, source.GetChannelCount());
    int used = 0;
    // Up to 2 samples per column, every sample fits into the two points a column has; beyond that
    // a column is reduced to its lowest and highest sample.
    if (!trace.isEnvelope && spc > 2.0)
        ComputeMinMax(trace, source, summary, lanes, start, end, scale, laneHeight, used);
    else
        for (int lane = 0; lane < lanes; ++lane)
        {
            // Each lane starts from 0 again, and the count of the last one is stored for the whole
            // trace.
            used = 0;
            if (trace.isEnvelope)
                ComputeEnvelope(trace, source, summary, lane, start, end, spc, scale, laneHeight, used);
            else
                ComputeSamples(trace, source, lane, start, end, spc, scale, laneHeight, used);
        }
    trace.used = used;
}

void CTraceBuilder::ComputeMinMax(SPlotTrace& trace, IWaveSource& source, const CWaveSummary* summary, int lanes,
                                  int start, int end, double scale, int laneHeight, int& used)
{
    const int columns = trace.pointsPerLane / 2;
    CWaveSummary::CCursor cursor;
    // Short columns come from one read of the whole span: one call to the source per lane.
    int spanFrom = start;
    int spanTo = end;
    // Clip runs when the first condition holds, and without samples in the span the loop below
    // finds no column to fill either.
    const bool isSpanRead =
        (static_cast<int64_t>(end) - start) < 2LL * CWaveSummary::Fanout * columns && Clip(source, spanFrom, spanTo);
    std::vector<float> spans;
    if (isSpanRead)
    {
        spans.resize(static_cast<size_t>(spanTo - spanFrom) * lanes);
        for (int lane = 0; lane < lanes; ++lane)
            source.Read(lane, spanFrom, spanTo - spanFrom,
                        spans.data() + static_cast<size_t>(lane) * (spanTo - spanFrom));
    }
    // Column by column, every lane of a column in turn: the lanes' samples and summary blocks lie
    // side by side, so the second lane finds them in the cache.
    for (int j = 0; j < columns; ++j)
    {
        int from = ColumnBegin(start, end, columns, j);
        // The end of one column is the begin of the next, so no sample is lost or counted twice.
        int to = ColumnBegin(start, end, columns, j + 1);
        if (!Clip(source, from, to))
            continue;
        bool isRead = true;
        for (int lane = 0; lane < lanes && isRead; ++lane)
        {
            float lo = 0.0f;
            float hi = 0.0f;
            if (isSpanRead)
            {
                const auto span = spans.begin() + static_cast<ptrdiff_t>(lane) * (spanTo - spanFrom);
                // Clip has made sure the range is not empty, so both iterators can be read.
                const auto [a, b] = std::minmax_element(span + (from - spanFrom), span + (to - spanFrom));
                lo = *a;
                hi = *b;
            }
            else
                isRead = summary ? summary->MinMax(source, lane, from, to, lo, hi, cursor)
                                 : CWaveSummary::ReadMinMax(source, lane, from, to, lo, hi, cursor);
            SPlotTrace::SPoint* points = trace.Lane(lane);
            points[used] = {j, Row(lo, scale, laneHeight)};
            points[used + 1] = {j, Row(hi, scale, laneHeight)};
        }
        // If a lane fails, used stays put and the next column overwrites the points already
        // written for this one.
        if (isRead)
            used += 2;
    }
}

void CTraceBuilder::ComputeSamples(SPlotTrace& trace, IWaveSource& source, int lane, int start, int end, double spc,
                                   double scale, int laneHeight, int& used)
{
    SPlotTrace::SPoint* points = trace.Lane(lane);
    // Positions start .. end inclusive, at most two points per column.
    int from = start;
    // One position past the end lets the line reach the right edge: 100 samples over 800 columns
    // are 0.125 per column, so sample 100 lands at column 800, just beyond the last. The sum is
    // 64-bit to avoid overflow and is capped by the buffer.
    int to = static_cast<int>(
        std::min<int64_t>(static_cast<int64_t>(end) + 1, static_cast<int64_t>(start) + trace.pointsPerLane));
    if (!Clip(source, from, to))
        return;
    std::vector<float> values(static_cast<size_t>(to - from));
    source.Read(lane, from, to - from, values.data());
    for (int p = from; p < to && used < trace.pointsPerLane; ++p)
        points[used++] = {static_cast<int>((p - start) / spc),
                          Row(values[static_cast<size_t>(p - from)], scale, laneHeight)};
}

void CTraceBuilder::ComputeEnvelope(SPlotTrace& trace, IWaveSource& source, const CWaveSummary* summary, int lane,
                                    int start, int end, double spc, double scale, int laneHeight, int& used)
{
    SPlotTrace::SPoint* points = trace.Lane(lane);
    const int columns = trace.pointsPerLane / 2;
    const int period = source.GetPeriodLength();
    CWaveSummary::CCursor cursor;
    int i = 0;
    // Lows fill the first half of the lane and highs the second at the same index. A range without
    // samples adds no point, so i can lag behind the column.
    auto add = [&](int x, int from, int to)
    {
        float lo = 0.0f;
        float hi = 0.0f;
        if (!Clip(source, from, to))
            return;
        if (!(summary ? summary->MinMax(source, lane, from, to, lo, hi, cursor)
                      : CWaveSummary::ReadMinMax(source, lane, from, to, lo, hi, cursor)))
            return;
        points[i] = {x, Row(lo, scale, laneHeight)};
        points[columns + i] = {x, Row(hi, scale, laneHeight)};
        ++i;
    };
    // A column longer than a period already spans a full swing, so plain columns do. A period of 0
    // also ends up here.
    if (period < spc)
    {
        for (int j = 0; j < columns; ++j)
            add(j, ColumnBegin(start, end, columns, j), ColumnBegin(start, end, columns, j + 1));
    }
    else
    {
        // Whole periods around each step; an even step of at least 2 keeps the walk moving.
        const int step = std::max(2, period & ~1);
        // Going one step past the end carries the line to the right edge. For a period of 441 the
        // step is 440, and the window around p runs from p - 220 to p + 220.
        const int64_t last = static_cast<int64_t>(end) + step;
        // The limit on i keeps the lows from running into the half that holds the highs.
        for (int64_t p = start; p <= last && i < columns; p += step)
        {
            const int from = static_cast<int>(p - period / 2);
            add(static_cast<int>((p - start) / spc), from, from + step);
        }
    }
    // Counts lows and highs together; PaintTrace halves it again.
    used = 2 * i;
}
