#include "Codec/CSmpInputMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ostrel::Codec
{
namespace
{
int g_resolution = 14;
int g_scalingMode = 2;
} // namespace

int GetProcessResolution()
{
    return g_resolution;
}

int GetProcessScalingMode()
{
    return g_scalingMode;
}

void SetProcessCodecSettings(int resolution, int scalingMode)
{
    g_resolution = resolution;
    g_scalingMode = scalingMode;
}

CSmpInputMemory::CSmpInputMemory() : m_resolution(GetProcessResolution()), m_work(WorkBufferValues) {}

CSmpInputMemory::~CSmpInputMemory() = default;

void CSmpInputMemory::SetData(std::unique_ptr<float[]> samples, int64_t count, const SSampleFormat& format)
{
    m_samples = std::move(samples);
    m_count = m_samples ? std::max<int64_t>(count, 0) : 0;
    m_format = format;
    m_format.m_total = std::clamp<int64_t>(m_format.m_total, 0, m_count);
    float peak = 0.0f;
    for (int64_t i = 0; i < m_count; ++i)
        peak = std::max(peak, std::fabs(m_samples[i]));
    m_peak = peak;
    // A power of two times a float is exact, so the product needs no care about precision.
    const double fullSrc = std::ldexp(1.0, m_format.m_sourceDepth - 1);
    const double peakSrc = fullSrc * static_cast<double>(peak);
    m_peakInt = peakSrc >= 2147483647.0 ? 2147483647 : static_cast<int>(peakSrc);
    ComputeScales();
    Rewind(0);
}

int CSmpInputMemory::GetPeak14() const
{
    const int shift = 14 - m_format.m_sourceDepth;
    const int64_t peak = m_peakInt;
    // Depths outside 1..31 come only from broken formats; the result is clamped, never undefined.
    const int64_t scaled = shift >= 0 ? peak << std::min(shift, 31) : peak >> std::min(-shift, 62);
    return static_cast<int>(std::min<int64_t>(scaled, 2147483647));
}

void CSmpInputMemory::SetResolution(int bits)
{
    m_resolution = bits;
    ComputeScales();
}

void CSmpInputMemory::ComputeScales()
{
    const double fullEnc = std::ldexp(1.0, m_resolution - 1);
    const double fullSrc = std::ldexp(1.0, m_format.m_sourceDepth - 1);
    const double peakSrc = m_peakInt;
    const double ratio = fullEnc / fullSrc;
    switch (GetProcessScalingMode())
    {
    case 0:
        m_scale = ratio > 1.0 ? 1.0 : ratio;
        m_secondScale = ratio > 1.0 ? ratio : 1.0;
        break;
    case 1:
        m_scale = fullEnc > peakSrc ? 1.0 : fullEnc / peakSrc;
        m_secondScale = fullEnc > peakSrc ? ratio : peakSrc / fullSrc;
        break;
    default:
        // Digital silence has no peak to scale to full range; its values stay 0 either way.
        m_scale = peakSrc > 0.0 ? fullEnc / peakSrc : 1.0;
        m_secondScale = peakSrc / fullSrc;
        break;
    }
    m_readFactor = static_cast<float>(fullSrc) * static_cast<float>(m_scale);
}

int CSmpInputMemory::Read(int32_t* destination, int count, int64_t position)
{
    if (position < 0 || position >= m_format.m_total || count <= 0)
        return 0;
    const int n = static_cast<int>(std::min<int64_t>(count, m_format.m_total - position));
    const float factor = m_readFactor;
    const float* source = m_samples.get() + position;
    // Single precision on purpose: the coded values must match other coders bit for bit. Out-of-range
    // and NaN products (broken audio) are clamped rather than undefined. Four values at a time in
    // vector registers, each as the one-value form below gives it.
    typedef float Floats __attribute__((vector_size(16)));
    typedef int32_t Ints __attribute__((vector_size(16)));
    const Floats lowest = {-2147483520.0f, -2147483520.0f, -2147483520.0f, -2147483520.0f};
    const Floats highest = {2147483520.0f, 2147483520.0f, 2147483520.0f, 2147483520.0f};
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        Floats v;
        std::memcpy(&v, source + i, sizeof v);
        v = v * factor;
        Floats clamped = v < lowest ? lowest : v;
        clamped = highest < clamped ? highest : clamped;
        const Ints converted = __builtin_convertvector(clamped, Ints);
        const Ints values = v == v ? converted : Ints{};
        std::memcpy(destination + i, &values, sizeof values);
    }
    for (; i < n; ++i)
    {
        const float v = source[i] * factor;
        destination[i] = v == v ? static_cast<int32_t>(std::clamp(v, -2147483520.0f, 2147483520.0f)) : 0;
    }
    return n;
}

void CSmpInputMemory::Rewind(int64_t position)
{
    m_fill = 0;
    m_readIndex = 0;
    m_fetchPosition = position;
}

int64_t CSmpInputMemory::Fold(int64_t position) const
{
    const int64_t loopStart = m_format.m_loopStart;
    const int64_t period = m_format.m_total - loopStart;
    if (position <= loopStart || period <= 0)
        return position;
    return loopStart + (position - loopStart) % period;
}

void CSmpInputMemory::Refill(int count)
{
    const int kept = m_fill - m_readIndex;
    if (kept > 0 && m_readIndex > 0)
        std::memmove(m_work.data(), m_work.data() + m_readIndex, kept * sizeof(int32_t));
    m_fill = kept;
    m_readIndex = 0;
    const int wanted = std::max(count, WorkBufferValues);
    while (m_fill < wanted)
    {
        const int got = Read(m_work.data() + m_fill, wanted - m_fill, Fold(m_fetchPosition));
        if (got <= 0)
        {
            // Past the end with nothing to loop over: the sound is over, silence follows.
            std::fill(m_work.begin() + m_fill, m_work.begin() + wanted, 0);
            m_fetchPosition += wanted - m_fill;
            m_fill = wanted;
            break;
        }
        m_fill += got;
        m_fetchPosition += got;
    }
}

const int32_t* CSmpInputMemory::GetValues(int count)
{
    count = std::clamp(count, 0, WorkBufferValues);
    if (m_fill - m_readIndex < count)
        Refill(count);
    const int32_t* values = m_work.data() + m_readIndex;
    m_readIndex += count;
    return values;
}
} // namespace Ostrel::Codec
