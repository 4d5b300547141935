#pragma once

#include "Codec/CSmpInput.h"
#include "Codec/CodecRecords.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ostrel::Codec
{
// Coder input over float samples in memory (-1.0 to 1.0 full scale at the source depth). Scales
// them to the coded resolution on reading and reads on through the loop endlessly.
class CSmpInputMemory : public CSmpInput
{
  public:
    CSmpInputMemory();
    ~CSmpInputMemory() override;
    CSmpInputMemory(const CSmpInputMemory&) = delete;
    CSmpInputMemory& operator=(const CSmpInputMemory&) = delete;

    // Takes the interleaved samples (owned from now on), measures the peak, stores the format and
    // computes the scales. `count` is the number of values in `samples`.
    void SetData(std::unique_ptr<float[]> samples, int64_t count, const SSampleFormat& format);

    // Each value is the sample times (2^(depth - 1) x scale) in single precision, truncated.
    [[nodiscard]] int Read(int32_t* destination, int count, int64_t position) override;

    void SetResolution(int bits);
    int GetResolution() const { return m_resolution; }
    double GetScale() const { return m_scale; }
    double GetSecondScale() const { return m_secondScale; }

    const SSampleFormat& GetFormat() const { return m_format; }
    int GetSourceDepth() const { return m_format.m_sourceDepth; }
    int GetChannels() const { return m_format.m_channels; }
    float GetPeak() const { return m_peak; }
    // Peak as an integer at the source depth, and the same at the 14-bit scale.
    int GetPeakAtSourceDepth() const { return m_peakInt; }
    int GetPeak14() const;

    // Looped reading: the fetch position runs on without end; a position p past the loop start
    // reads loop start + (p - loop start) mod (total - loop start).
    void Rewind(int64_t position);
    int64_t GetFetchPosition() const { return m_fetchPosition - (m_fill - m_readIndex); }
    // Pointer to the next `count` values (count <= WorkBufferValues), valid until the next call.
    const int32_t* GetValues(int count);

    static constexpr int WorkBufferValues = 16384;

  private:
    void ComputeScales();
    void Refill(int count);
    int64_t Fold(int64_t position) const;

    SSampleFormat m_format;
    std::unique_ptr<float[]> m_samples;
    int64_t m_count = 0;
    float m_peak = 0.0f;
    int m_peakInt = 0;
    int m_resolution;
    double m_scale = 1.0;
    double m_secondScale = 1.0;
    float m_readFactor = 1.0f;
    std::vector<int32_t> m_work;
    int m_fill = 0;
    int m_readIndex = 0;
    int64_t m_fetchPosition = 0;
};
} // namespace Ostrel::Codec
