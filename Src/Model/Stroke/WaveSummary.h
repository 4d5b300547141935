#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where a waveform's samples come from: one channel of a range of positions. The positions that hold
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

// Minimum and maximum of every channel over blocks of 16 positions, and again over blocks of 16 of
// those, and so on up to 65,536 positions, so that the minimum and maximum of any range costs a few
// dozen steps whatever its length: the range's ragged ends are read from the source, its middle from
// the largest blocks that fit. What it answers equals the minimum and maximum taken directly over
// the samples. For a 10-minute stereo stroke it holds about 28 MB.
//
// It belongs to the samples it was built from, not to a window: a stroke's proxies keep it with the
// stroke's audio for every graph that reads the same (CStrokeProxy::FindSummary).
class CWaveSummary
{
  public:
    static constexpr int Fanout = 16;
    static constexpr int LevelCount = 4;

    // The last block of source positions read for the ragged ends of ranges, one per channel: the
    // right end of one column and the left end of the next lie in the same block, which is read
    // once. Valid for one source whose samples do not change while it is used.
    class CCursor
    {
      private:
        friend class CWaveSummary;
        const IWaveSource* m_source = nullptr;
        std::vector<int64_t> m_block; // per channel, -1 for none
        std::vector<float> m_values;  // per channel, Fanout values
        std::vector<float> m_scratch; // reads of short ranges
    };

    // Reads the whole source once.
    void Build(IWaveSource& source);
    bool IsBuilt() const { return m_isBuilt; }
    // Minimum and maximum of a channel over [from, to), both inside the source's positions; false
    // for an empty range.
    bool MinMax(IWaveSource& source, int channel, int from, int to, float& lo, float& hi, CCursor& cursor) const;
    bool MinMax(IWaveSource& source, int channel, int from, int to, float& lo, float& hi) const;
    int64_t GetMemorySize() const;

    // The minimum and maximum of a channel over [from, to) read straight from the source, through the
    // cursor's scratch; false for an empty range.
    static bool ReadMinMax(IWaveSource& source, int channel, int from, int to, float& lo, float& hi, CCursor& cursor);

  private:
    // Index of the minimum of a block of a level (the maximum follows it).
    std::size_t At(int64_t block, int channel) const
    {
        return (static_cast<std::size_t>(block) * m_channels + channel) * 2;
    }
    int64_t BlockCount(int level) const
    {
        return static_cast<int64_t>(m_levels[static_cast<std::size_t>(level)].size()) / (2 * m_channels);
    }
    // Blocks [first, last) of a level, through the levels above where whole blocks of them fit.
    void Blocks(int level, int channel, int64_t first, int64_t last, float& lo, float& hi) const;
    void Accumulate(int level, int channel, int64_t first, int64_t last, float& lo, float& hi) const;
    // The minimum and maximum over [from, to), which lie inside one finest block, from the cursor.
    void RaggedEnd(IWaveSource& source, int channel, int from, int to, float& lo, float& hi, CCursor& cursor) const;

    bool m_isBuilt = false;
    int m_begin = 0;
    int m_end = 0;
    int m_channels = 0;
    // Per level: per block, per channel, the minimum and the maximum.
    std::vector<std::vector<float>> m_levels;
};
