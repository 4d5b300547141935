/*
 * Mono strokes are searched for a zero crossing, others for the frame whose loudest channel is
 * smallest, since channels seldom cross zero together. Either way the proxy is sought once, with
 * the caller's flags, and the later reads rely on that state.
 */
#include "Model/Analysis/QuietStart.h"

#include "Model/Analysis/ZeroCrossings.h"
#include "Model/Stroke/StrokeProxy.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int LowestPosition = 72;
}

CQuietStart::CQuietStart(CStrokeProxy& proxy, int p, bool prepare, bool reset)
{
    if (proxy.GetChannelCount() == 1)
    {
        p = std::max(p, LowestPosition);
        proxy.Seek(0, p, prepare, reset);
        m_frame = static_cast<int>(std::trunc(FindNearestZeroCrossing(proxy, p, false) + 0.5));
        // Also taken when the nearest search returns -1 for a position past the end.
        if (m_frame < LowestPosition)
            m_frame = static_cast<int>(std::trunc(FindZeroCrossingForward(proxy, p, false) + 0.5));
        return;
    }
    const int period = std::max(1, proxy.GetPeriodLength());
    p -= 5 * period;
    // With a period of 100, p = 1000 scans 500 .. 1500, but p = 300 would begin at -200 and begins
    // at 172 instead.
    if (p < LowestPosition)
        p = period + LowestPosition;
    proxy.Seek(-1, p, prepare, reset);
    const int frames = 10 * period + 1;
    const int channels = std::max(1, proxy.GetChannelCount());
    std::vector<float> values(static_cast<size_t>(frames) * channels);
    proxy.Read(values.data(), frames);
    float bound = 2.0f;
    for (int f = 0; f < frames; ++f)
    {
        float loudest = 0.0f;
        for (int c = 0; c < channels; ++c)
            loudest = std::max(loudest, std::fabs(values[static_cast<size_t>(f) * channels + c]));
        // The strict test keeps the earliest of equally quiet frames.
        if (loudest < bound)
        {
            bound = loudest;
            m_frame = p + f;
        }
    }
}
