#include "Views/WaveGraph/WaveTrace.h"

#include "Model/Stroke/DataContainer.h"

#include <algorithm>
#include <limits>

namespace
{
// Positions read from the source at a time while building the summary.
constexpr int BuildChunk = 1 << 16;

bool RawMinMax(IWaveSource& source, int channel, int from, int to, float& lo, float& hi, std::vector<float>& scratch)
{
    if (to <= from)
        return false;
    lo = std::numeric_limits<float>::max();
    hi = std::numeric_limits<float>::lowest();
    for (int position = from; position < to;)
    {
        const int count = std::min(to - position, BuildChunk);
        if (scratch.size() < static_cast<size_t>(count))
            scratch.resize(static_cast<size_t>(count));
        source.Read(channel, position, count, scratch.data());
        const auto [a, b] = std::minmax_element(scratch.begin(), scratch.begin() + count);
        lo = std::min(lo, *a);
        hi = std::max(hi, *b);
        position += count;
    }
    return true;
}

// The part of [from, to) that holds samples.
bool Clip(const IWaveSource& source, int& from, int& to)
{
    from = std::max(from, source.GetBegin());
    to = std::min(to, source.GetEnd());
    return from < to;
}
} // namespace

CProxyWaveSource::CProxyWaveSource(CDataContainer* proxy) : m_proxy(proxy)
{
    if (!proxy)
        return;
    m_begin = std::min(proxy->GetBeginPosition(), 0);
    m_end = std::max(proxy->GetLength(), m_begin);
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
        std::fill(out, out + count, 0.0f);
        return;
    }
    // Consecutive reads of one channel go on from where the last one ended without a new seek.
    if (channel != m_seekChannel || position != m_nextPosition)
    {
        const bool isFirst = channel != m_seekChannel;
        m_proxy->Seek(channel, position, isFirst, isFirst);
        m_seekChannel = channel;
    }
    m_proxy->Read(out, count);
    m_nextPosition = position + count;
}

void CWaveSummary::Build(IWaveSource& source)
{
    m_begin = source.GetBegin();
    m_end = source.GetEnd();
    const int channels = std::max(source.GetChannelCount(), 0);
    const int64_t length = std::max<int64_t>(0, static_cast<int64_t>(m_end) - m_begin);
    m_levels.assign(LevelCount, SLevel());
    std::vector<float> chunk(BuildChunk);
    for (int c = 0; c < channels; ++c)
    {
        // Only whole blocks are kept; a range's tail beyond the last one is read from the source.
        const size_t fineCount = static_cast<size_t>(length / Fanout);
        std::vector<float>& lo = m_levels[0].lo.emplace_back(fineCount);
        std::vector<float>& hi = m_levels[0].hi.emplace_back(fineCount);
        const int64_t wholeLength = static_cast<int64_t>(fineCount) * Fanout;
        for (int64_t done = 0; done < wholeLength; done += BuildChunk)
        {
            const int count = static_cast<int>(std::min<int64_t>(BuildChunk, wholeLength - done));
            source.Read(c, static_cast<int>(m_begin + done), count, chunk.data());
            for (int i = 0; i < count; i += Fanout)
            {
                const auto [a, b] = std::minmax_element(chunk.begin() + i, chunk.begin() + i + Fanout);
                const size_t block = static_cast<size_t>((done + i) / Fanout);
                lo[block] = *a;
                hi[block] = *b;
            }
        }
        for (int level = 1; level < LevelCount; ++level)
        {
            const std::vector<float>& belowLo = m_levels[static_cast<size_t>(level - 1)].lo.back();
            const std::vector<float>& belowHi = m_levels[static_cast<size_t>(level - 1)].hi.back();
            const size_t count = belowLo.size() / Fanout;
            std::vector<float>& levelLo = m_levels[static_cast<size_t>(level)].lo.emplace_back(count);
            std::vector<float>& levelHi = m_levels[static_cast<size_t>(level)].hi.emplace_back(count);
            for (size_t k = 0; k < count; ++k)
            {
                levelLo[k] = *std::min_element(belowLo.begin() + k * Fanout, belowLo.begin() + (k + 1) * Fanout);
                levelHi[k] = *std::max_element(belowHi.begin() + k * Fanout, belowHi.begin() + (k + 1) * Fanout);
            }
        }
    }
    m_isBuilt = true;
}

void CWaveSummary::Accumulate(const SLevel& level, int channel, int64_t first, int64_t last, float& lo, float& hi) const
{
    if (first >= last)
        return;
    const auto& los = level.lo[static_cast<size_t>(channel)];
    const auto& his = level.hi[static_cast<size_t>(channel)];
    lo = std::min(lo, *std::min_element(los.begin() + first, los.begin() + last));
    hi = std::max(hi, *std::max_element(his.begin() + first, his.begin() + last));
}

void CWaveSummary::Blocks(int level, int channel, int64_t first, int64_t last, float& lo, float& hi) const
{
    const SLevel& here = m_levels[static_cast<size_t>(level)];
    if (level + 1 < LevelCount)
    {
        const SLevel& above = m_levels[static_cast<size_t>(level + 1)];
        const int64_t aboveFirst = (first + Fanout - 1) / Fanout;
        const int64_t aboveLast =
            std::min<int64_t>(last / Fanout, static_cast<int64_t>(above.lo[static_cast<size_t>(channel)].size()));
        if (aboveFirst < aboveLast)
        {
            Accumulate(here, channel, first, aboveFirst * Fanout, lo, hi);
            Blocks(level + 1, channel, aboveFirst, aboveLast, lo, hi);
            Accumulate(here, channel, aboveLast * Fanout, last, lo, hi);
            return;
        }
    }
    Accumulate(here, channel, first, last, lo, hi);
}

bool CWaveSummary::MinMax(IWaveSource& source, int channel, int from, int to, float& lo, float& hi) const
{
    if (to <= from)
        return false;
    if (!m_isBuilt || channel < 0 || static_cast<size_t>(channel) >= m_levels[0].lo.size() || to - from < 2 * Fanout)
        return RawMinMax(source, channel, from, to, lo, hi, m_scratch);
    // Fine blocks that lie wholly inside [from, to).
    const int64_t first = (static_cast<int64_t>(from) - m_begin + Fanout - 1) / Fanout;
    const int64_t last = std::min<int64_t>((static_cast<int64_t>(to) - m_begin) / Fanout,
                                           static_cast<int64_t>(m_levels[0].lo[static_cast<size_t>(channel)].size()));
    if (last <= first)
        return RawMinMax(source, channel, from, to, lo, hi, m_scratch);
    lo = std::numeric_limits<float>::max();
    hi = std::numeric_limits<float>::lowest();
    float a = 0.0f;
    float b = 0.0f;
    if (RawMinMax(source, channel, from, static_cast<int>(m_begin + first * Fanout), a, b, m_scratch))
        lo = std::min(lo, a), hi = std::max(hi, b);
    Blocks(0, channel, first, last, lo, hi);
    if (RawMinMax(source, channel, static_cast<int>(m_begin + last * Fanout), to, a, b, m_scratch))
        lo = std::min(lo, a), hi = std::max(hi, b);
    return true;
}

int64_t CWaveSummary::GetMemorySize() const
{
    int64_t bytes = 0;
    for (const SLevel& level : m_levels)
        for (const auto& values : level.lo)
            bytes += static_cast<int64_t>(values.size()) * 2 * sizeof(float);
    return bytes;
}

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
    return (static_cast<double>(end) - start) / columns;
}

void CTraceBuilder::Compute(SPlotTrace& trace, IWaveSource& source, const CWaveSummary* summary, int start, int end,
                            double scale, int laneHeight)
{
    trace.used = 0;
    const double spc = SamplesPerColumn(trace, start, end);
    if (!trace.HasPoints() || spc <= 0.0)
        return;
    const int lanes = std::min(trace.laneCount, source.GetChannelCount());
    int used = 0;
    for (int lane = 0; lane < lanes; ++lane)
    {
        used = 0;
        if (trace.isEnvelope)
            ComputeEnvelope(trace, source, summary, lane, start, end, spc, scale, laneHeight, used);
        else if (spc > 2.0)
            ComputeMinMax(trace, source, summary, lane, start, end, scale, laneHeight, used);
        else
            ComputeSamples(trace, source, lane, start, end, spc, scale, laneHeight, used);
    }
    trace.used = used;
}

void CTraceBuilder::ComputeMinMax(SPlotTrace& trace, IWaveSource& source, const CWaveSummary* summary, int lane,
                                  int start, int end, double scale, int laneHeight, int& used)
{
    SPlotTrace::SPoint* points = trace.Lane(lane);
    const int columns = trace.pointsPerLane / 2;
    std::vector<float> scratch;
    // Short columns come from one read of the whole span: one call to the source per lane.
    int spanFrom = start;
    int spanTo = end;
    const bool isSpanRead =
        (static_cast<int64_t>(end) - start) < 2LL * CWaveSummary::Fanout * columns && Clip(source, spanFrom, spanTo);
    std::vector<float> span;
    if (isSpanRead)
    {
        span.resize(static_cast<size_t>(spanTo - spanFrom));
        source.Read(lane, spanFrom, spanTo - spanFrom, span.data());
    }
    for (int j = 0; j < columns; ++j)
    {
        int from = ColumnBegin(start, end, columns, j);
        int to = ColumnBegin(start, end, columns, j + 1);
        if (!Clip(source, from, to))
            continue;
        float lo = 0.0f;
        float hi = 0.0f;
        bool isRead = true;
        if (isSpanRead)
        {
            const auto [a, b] = std::minmax_element(span.begin() + (from - spanFrom), span.begin() + (to - spanFrom));
            lo = *a;
            hi = *b;
        }
        else
            isRead = summary ? summary->MinMax(source, lane, from, to, lo, hi)
                             : RawMinMax(source, lane, from, to, lo, hi, scratch);
        if (!isRead)
            continue;
        points[used++] = {j, Row(lo, scale, laneHeight)};
        points[used++] = {j, Row(hi, scale, laneHeight)};
    }
}

void CTraceBuilder::ComputeSamples(SPlotTrace& trace, IWaveSource& source, int lane, int start, int end, double spc,
                                   double scale, int laneHeight, int& used)
{
    SPlotTrace::SPoint* points = trace.Lane(lane);
    // Positions start .. end inclusive, at most two points per column.
    int from = start;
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
    std::vector<float> scratch;
    int i = 0;
    auto add = [&](int x, int from, int to)
    {
        float lo = 0.0f;
        float hi = 0.0f;
        if (!Clip(source, from, to))
            return;
        if (!(summary ? summary->MinMax(source, lane, from, to, lo, hi)
                      : RawMinMax(source, lane, from, to, lo, hi, scratch)))
            return;
        points[i] = {x, Row(lo, scale, laneHeight)};
        points[columns + i] = {x, Row(hi, scale, laneHeight)};
        ++i;
    };
    if (period < spc)
    {
        for (int j = 0; j < columns; ++j)
            add(j, ColumnBegin(start, end, columns, j), ColumnBegin(start, end, columns, j + 1));
    }
    else
    {
        // Whole periods around each step; an even step of at least 2 keeps the walk moving.
        const int step = std::max(2, period & ~1);
        const int64_t last = static_cast<int64_t>(end) + step;
        for (int64_t p = start; p <= last && i < columns; p += step)
        {
            const int from = static_cast<int>(p - period / 2);
            add(static_cast<int>((p - start) / spc), from, from + step);
        }
    }
    used = 2 * i;
}
