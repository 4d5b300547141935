/*
 * Answers minimum and maximum queries over a range of samples from a pyramid of precomputed
 * blocks, so that long ranges need few reads. Build fills level 0 from the source and each further
 * level from the one below. MinMax splits a range into ragged ends, read from the source through
 * the cursor, and a middle that Blocks takes from the levels. The partial results all widen the
 * same lo and hi, so their order does not matter. Without a Build the answer is the same, but the
 * whole range is read.
 */
#include "Model/Stroke/WaveSummary.h"

#include "Model/Stroke/SampleScan.h"

#include <algorithm>
#include <limits>

namespace
{
// Positions read from the source at a time while building the summary.
constexpr int BuildChunk = 1 << 14;

void Widen(const float* values, int64_t count, float& lo, float& hi)
{
    SampleScan::WidenMinMax(values, count, 1, &lo, &hi);
}
} // namespace

bool CWaveSummary::ReadMinMax(IWaveSource& source, int channel, int from, int to, float& lo, float& hi, CCursor& cursor)
{
    if (to <= from)
        return false;
    // The inverted extremes let the first sample replace both; Widen only ever extends what it is
    // given.
    lo = std::numeric_limits<float>::max();
    hi = std::numeric_limits<float>::lowest();
    for (int position = from; position < to;)
    {
        const int count = std::min(to - position, BuildChunk);
        // The scratch grows but never shrinks, so a cursor reused over many ranges soon stops
        // allocating.
        if (cursor.m_scratch.size() < static_cast<size_t>(count))
            cursor.m_scratch.resize(static_cast<size_t>(count));
        source.Read(channel, position, count, cursor.m_scratch.data());
        Widen(cursor.m_scratch.data(), count, lo, hi);
        position += count;
    }
    return true;
}

void CWaveSummary::Build(IWaveSource& source)
{
    // At and BlockCount depend on the channel count, and block numbers count from m_begin, so
    // these are set before any level is filled.
    m_begin = source.GetBegin();
    m_end = source.GetEnd();
    m_channels = std::max(source.GetChannelCount(), 0);
    const int64_t length = std::max<int64_t>(0, static_cast<int64_t>(m_end) - m_begin);
    m_levels.assign(LevelCount, {});
    // Only whole blocks are kept; a range's tail beyond the last one is read from the source.
    int64_t blocks = length / Fanout;
    m_levels[0].resize(static_cast<size_t>(blocks * m_channels * 2));
    std::vector<float> chunk(BuildChunk);
    const int64_t wholeLength = blocks * Fanout;
    // Chunk by chunk, every channel of a chunk in turn: the channels' samples lie side by side, so the
    // second finds them in the cache.
    for (int64_t done = 0; done < wholeLength; done += BuildChunk)
        for (int c = 0; c < m_channels; ++c)
        {
            // BuildChunk and wholeLength are both multiples of Fanout, so count is too and no
            // block straddles two chunks.
            const int count = static_cast<int>(std::min<int64_t>(BuildChunk, wholeLength - done));
            source.Read(c, static_cast<int>(m_begin + done), count, chunk.data());
            for (int i = 0; i < count; i += Fanout)
            {
                float lo = std::numeric_limits<float>::max();
                float hi = std::numeric_limits<float>::lowest();
                Widen(chunk.data() + i, Fanout, lo, hi);
                const size_t at = At((done + i) / Fanout, c);
                m_levels[0][at] = lo;
                m_levels[0][at + 1] = hi;
            }
        }
    for (int level = 1; level < LevelCount; ++level)
    {
        const std::vector<float>& below = m_levels[static_cast<size_t>(level - 1)];
        // Rounding down drops an incomplete group at each level: 1000 positions give 62, 3, 0 and
        // 0 blocks. Blocks picks up what is dropped here from the level below.
        blocks /= Fanout;
        std::vector<float>& here = m_levels[static_cast<size_t>(level)];
        here.resize(static_cast<size_t>(blocks * m_channels * 2));
        for (int64_t k = 0; k < blocks; ++k)
            for (int c = 0; c < m_channels; ++c)
            {
                float lo = std::numeric_limits<float>::max();
                float hi = std::numeric_limits<float>::lowest();
                for (int64_t b = k * Fanout; b < (k + 1) * Fanout; ++b)
                {
                    const size_t at = At(b, c);
                    lo = below[at] < lo ? below[at] : lo;
                    hi = below[at + 1] > hi ? below[at + 1] : hi;
                }
                here[At(k, c)] = lo;
                here[At(k, c) + 1] = hi;
            }
    }
    m_isBuilt = true;
}

void CWaveSummary::Accumulate(int level, int channel, int64_t first, int64_t last, float& lo, float& hi) const
{
    const std::vector<float>& values = m_levels[static_cast<size_t>(level)];
    for (int64_t b = first; b < last; ++b)
    {
        const size_t at = At(b, channel);
        lo = values[at] < lo ? values[at] : lo;
        hi = values[at + 1] > hi ? values[at + 1] : hi;
    }
}

// Rounds first up and last down to whole blocks of the level above, hands those upward and adds
// the leftovers on both sides here. Blocks 1 to 40 of level 0 become 1 to 16 here, block 1 of
// level 1, and 32 to 40 here. At most 15 blocks remain on each side once a level above is used.
void CWaveSummary::Blocks(int level, int channel, int64_t first, int64_t last, float& lo, float& hi) const
{
    if (level + 1 < LevelCount)
    {
        const int64_t aboveFirst = (first + Fanout - 1) / Fanout;
        const int64_t aboveLast = std::min<int64_t>(last / Fanout, BlockCount(level + 1));
        if (aboveFirst < aboveLast)
        {
            Accumulate(level, channel, first, aboveFirst * Fanout, lo, hi);
            Blocks(level + 1, channel, aboveFirst, aboveLast, lo, hi);
            Accumulate(level, channel, aboveLast * Fanout, last, lo, hi);
            return;
        }
    }
    Accumulate(level, channel, first, last, lo, hi);
}

void CWaveSummary::RaggedEnd(IWaveSource& source, int channel, int from, int to, float& lo, float& hi,
                             CCursor& cursor) const
{
    if (to <= from)
        return;
    // A cursor is tied to its source by address; another source or channel count discards every
    // block it holds, since the values would belong to other samples.
    if (cursor.m_source != &source || cursor.m_block.size() != static_cast<size_t>(m_channels))
    {
        cursor.m_source = &source;
        cursor.m_block.assign(static_cast<size_t>(m_channels), -1);
        cursor.m_values.assign(static_cast<size_t>(m_channels) * Fanout, 0.0f);
    }
    const int64_t block = (static_cast<int64_t>(from) - m_begin) / Fanout;
    const int blockStart = static_cast<int>(m_begin + block * Fanout);
    float* values = cursor.m_values.data() + static_cast<size_t>(channel) * Fanout;
    if (cursor.m_block[static_cast<size_t>(channel)] != block)
    {
        // The last block of the source may be shorter than Fanout, and reading past m_end is not
        // allowed. The values behind it stay stale but are not used, as to does not exceed m_end.
        const int blockEnd = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(blockStart) + Fanout, m_end));
        source.Read(channel, blockStart, blockEnd - blockStart, values);
        cursor.m_block[static_cast<size_t>(channel)] = block;
    }
    Widen(values + (from - blockStart), to - from, lo, hi);
}

bool CWaveSummary::MinMax(IWaveSource& source, int channel, int from, int to, float& lo, float& hi,
                          CCursor& cursor) const
{
    if (to <= from)
        return false;
    // Short ranges gain nothing from the levels. The channel test also keeps BlockCount from
    // dividing by zero when the source has no channels.
    if (!m_isBuilt || channel < 0 || channel >= m_channels || to - from < 2 * Fanout)
        return ReadMinMax(source, channel, from, to, lo, hi, cursor);
    // Finest blocks that lie wholly inside [from, to).
    const int64_t first = (static_cast<int64_t>(from) - m_begin + Fanout - 1) / Fanout;
    // With m_begin 0, the range 10 to 100 gives first 1 and last 6: the ends 10 to 16 and 96 to
    // 100 are read from the source, and blocks 1 to 5 come from the levels.
    const int64_t last = std::min<int64_t>((static_cast<int64_t>(to) - m_begin) / Fanout, BlockCount(0));
    if (last <= first)
        return ReadMinMax(source, channel, from, to, lo, hi, cursor);
    lo = std::numeric_limits<float>::max();
    hi = std::numeric_limits<float>::lowest();
    RaggedEnd(source, channel, from, static_cast<int>(m_begin + first * Fanout), lo, hi, cursor);
    Blocks(0, channel, first, last, lo, hi);
    RaggedEnd(source, channel, static_cast<int>(m_begin + last * Fanout), to, lo, hi, cursor);
    return true;
}

bool CWaveSummary::MinMax(IWaveSource& source, int channel, int from, int to, float& lo, float& hi) const
{
    CCursor cursor;
    return MinMax(source, channel, from, to, lo, hi, cursor);
}

int64_t CWaveSummary::GetMemorySize() const
{
    int64_t bytes = 0;
    for (const std::vector<float>& level : m_levels)
        bytes += static_cast<int64_t>(level.size() * sizeof(float));
    return bytes;
}
