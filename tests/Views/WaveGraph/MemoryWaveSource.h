#pragma once

#include "Views/WaveGraph/WaveTrace.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Samples held in memory, one vector per channel, positions [begin, begin + size). Counts its reads
// so that a test can tell how much a computation read.
class CMemoryWaveSource : public IWaveSource
{
  public:
    CMemoryWaveSource(std::vector<std::vector<float>> channels, int begin = 0, int period = 0)
        : m_channels(std::move(channels)), m_begin(begin), m_period(period)
    {
    }
    int GetChannelCount() const override { return static_cast<int>(m_channels.size()); }
    int GetBegin() const override { return m_begin; }
    int GetEnd() const override { return m_begin + (m_channels.empty() ? 0 : static_cast<int>(m_channels[0].size())); }
    int GetPeriodLength() const override { return m_period; }
    void Read(int channel, int position, int count, float* out) override
    {
        samplesRead += count;
        const auto& samples = m_channels[static_cast<size_t>(channel)];
        std::copy_n(samples.begin() + (position - m_begin), count, out);
    }
    // Direct minimum and maximum of a channel over [from, to) inside the samples.
    void DirectMinMax(int channel, int from, int to, float& lo, float& hi) const
    {
        const auto& samples = m_channels[static_cast<size_t>(channel)];
        const auto [a, b] = std::minmax_element(samples.begin() + (from - m_begin), samples.begin() + (to - m_begin));
        lo = *a;
        hi = *b;
    }

    int64_t samplesRead = 0;

  private:
    std::vector<std::vector<float>> m_channels;
    int m_begin;
    int m_period;
};
