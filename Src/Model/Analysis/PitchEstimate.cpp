#include "Model/Analysis/PitchEstimate.h"

#include "Model/Analysis/detail/PitchSpectrum.h"
#include "Model/Stroke/StrokeProxy.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The end of the sound: the end of the first frame of the first run of 10 quiet frames (5 ms each,
// below -30 dB of the peak) after the sound started; the stroke's end when there is none.
int SoundEnd(const CStrokeProxy& proxy, int rate, int end)
{
    const float threshold = static_cast<float>(std::pow(10.0, -1.5)) * proxy.GetMinMax(0, end);
    const int h = std::max(1, static_cast<int>(rate * 0.005));
    bool started = false;
    int counter = 10;
    int candidate = end;
    for (int k = 0; k < end / h; ++k)
    {
        const float level = proxy.GetMinMax(k * h, (k + 1) * h);
        if (!started)
        {
            started = level > threshold;
            continue;
        }
        if (level >= threshold)
        {
            counter = 10;
            continue;
        }
        if (counter == 10)
            candidate = (k + 1) * h;
        if (--counter == 0)
            return candidate;
    }
    return end;
}
} // namespace

CPitchEstimate::CPitchEstimate(CStrokeProxy& proxy)
{
    proxy.SetRawPositions(1);
    proxy.SetIgnoreLoop(1);
    proxy.SetReadMode(CStrokeProxy::ReadModePlain);
    proxy.SetIgnoreLoopDecay(1);
    proxy.SetIgnoreOffsetRamp(1);
    const int rate = proxy.GetSampleRate();
    if (rate <= 0 || !proxy.IsLoaded())
        return;
    const int end = SoundEnd(proxy, rate, proxy.GetEndPosition());
    const int n = PitchSpectrum::TransformSize(rate);
    int start = static_cast<int>(rate * 0.25);
    if (end < n + start)
        start = end - n;
    start = std::max(start, 0);
    // Prepared so that the options above (file-frame positions) are in the read state.
    std::vector<float> samples(static_cast<size_t>(n));
    proxy.Seek(0, start, true, false);
    proxy.Read(samples.data(), n);
    const auto result = PitchSpectrum::Analyse(samples.data(), n, rate);
    m_frequency = result.frequency;
    m_confidence = result.confidence;
}
