#pragma once

#include "Model/Stroke/detail/PlainArithmetic.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Passes over float samples that keep eight lanes side by side in two four-float vectors (the
// registers every x86-64 processor has), so that they run in vector registers: the largest
// magnitude, and the minimum and maximum of interleaved channels. Each lane compares as std::max and
// std::min do (a sample that is not a number never wins), and the lanes are merged at the end, so
// the results are those of the plain loops (up to the sign of a zero).
namespace SampleScan
{
typedef float Lanes __attribute__((vector_size(16)));

__attribute__((always_inline)) inline void LoadLanes(Lanes& lanes, const float* x)
{
    std::memcpy(&lanes, x, sizeof lanes);
}

// The largest of `start` and the magnitudes of n samples.
PLAIN_ARITHMETIC inline float MaxMagnitude(const float* x, int64_t n, float start = 0.0f)
{
    const Lanes zero = {};
    Lanes a = zero + start;
    Lanes b = a;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        Lanes u;
        Lanes v;
        LoadLanes(u, x + i);
        LoadLanes(v, x + i + 4);
        u = u < zero ? -u : u;
        v = v < zero ? -v : v;
        a = u > a ? u : a;
        b = v > b ? v : b;
    }
    float result = start;
    for (int lane = 0; lane < 4; ++lane)
        result = std::max({result, a[lane], b[lane]});
    for (; i < n; ++i)
        result = std::max(result, x[i] < 0 ? -x[i] : x[i]);
    return result;
}

// Widens lo[c] and hi[c] by the samples of `frames` frames of `channels` interleaved channels.
PLAIN_ARITHMETIC inline void WidenMinMax(const float* x, int64_t frames, int channels, float* lo, float* hi)
{
    int64_t i = 0;
    const int64_t samples = frames * channels;
    // Four lanes hold whole frames when the channels divide four: lane k takes channel k % channels.
    if (channels > 0 && 4 % channels == 0)
    {
        Lanes low;
        Lanes high;
        for (int lane = 0; lane < 4; ++lane)
        {
            low[lane] = lo[lane % channels];
            high[lane] = hi[lane % channels];
        }
        Lanes low2 = low;
        Lanes high2 = high;
        for (; i + 8 <= samples; i += 8)
        {
            Lanes u;
            Lanes v;
            LoadLanes(u, x + i);
            LoadLanes(v, x + i + 4);
            low = u < low ? u : low;
            high = u > high ? u : high;
            low2 = v < low2 ? v : low2;
            high2 = v > high2 ? v : high2;
        }
        for (int lane = 0; lane < 4; ++lane)
        {
            lo[lane % channels] = std::min({lo[lane % channels], low[lane], low2[lane]});
            hi[lane % channels] = std::max({hi[lane % channels], high[lane], high2[lane]});
        }
    }
    for (; i < samples; ++i)
    {
        const int c = static_cast<int>(i % channels);
        lo[c] = std::min(lo[c], x[i]);
        hi[c] = std::max(hi[c], x[i]);
    }
}
} // namespace SampleScan
