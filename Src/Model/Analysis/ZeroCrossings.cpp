/*
 * Single crossings are found by stepping through neighbouring sample pairs and interpolating
 * between them; the nearest crossing combines a forward and a backward search. The period estimate
 * chains such searches, each aimed one expected period past the last crossing, and averages the
 * plausible distances. All of them move the proxy's position, and the inner searches pass
 * seekFirst as false to keep the state the outer call prepared.
 */
#include "Model/Analysis/ZeroCrossings.h"

#include "Model/Stroke/StrokeProxy.h"

#include <cmath>
#include <vector>

namespace
{
// The values at e and e + 1 of the channel the proxy reads (the first channel when it reads all).
void ReadPair(CStrokeProxy& proxy, int e, float& y, float& z)
{
    // Room for two frames of two channels, as reading all channels interleaves them.
    float values[4] = {0, 0, 0, 0};
    proxy.SetPosition(e);
    proxy.Read(values, 2);
    const int stride = proxy.GetChannel() == -1 ? proxy.GetChannelCount() : 1;
    y = values[0];
    // With interleaved channels the next sample of the first channel lies one whole frame further
    // on.
    z = values[stride > 0 ? stride : 1];
}

int SearchRange(const CStrokeProxy& proxy)
{
    return static_cast<int>(proxy.GetSampleRate() * 0.5);
}

double Interpolated(int e, float y, float z)
{
    // For e = 100, y = 0.25 and z = -0.75 the crossing is at 100.25. Testing y = 0 first avoids 0
    // / 0 when both samples are zero.
    return y == 0.0f ? e : e - static_cast<double>(y) / (static_cast<double>(z) - y);
}

double Nearer(double forward, double backward, double p)
{
    return std::fabs(forward - p) > std::fabs(backward - p) ? backward : forward;
}
} // namespace

double FindZeroCrossingBackward(CStrokeProxy& proxy, int p, bool seekFirst)
{
    if (seekFirst)
        proxy.Seek(0, p, true, true);
    const int h = SearchRange(proxy);
    // The pair p, p + 1 is tested first, so the result can lie a fraction past p.
    for (int e = p; e > p - h; --e)
    {
        float y, z;
        ReadPair(proxy, e, y, z);
        if (y * z < 0 || y == 0.0f)
            return Interpolated(e, y, z);
    }
    return 0.0;
}

double FindZeroCrossingForward(CStrokeProxy& proxy, int p, bool seekFirst)
{
    if (seekFirst)
        proxy.Seek(0, p, true, true);
    const int h = SearchRange(proxy);
    for (int e = p; e < p + h; ++e)
    {
        float y, z;
        ReadPair(proxy, e, y, z);
        if (y * z < 0)
            return Interpolated(e, y, z);
        if (y == 0.0f)
            return e;
    }
    return 0.0;
}

double FindNearestZeroCrossing(CStrokeProxy& proxy, int p, bool seekFirst)
{
    if (proxy.GetEndPosition() < p)
        return -1.0;
    if (seekFirst)
        proxy.Seek(0, p, true, true);
    // Starting 3 positions beyond p on either side makes the two searches overlap, so a crossing
    // close to p is not missed.
    const double forward = FindZeroCrossingForward(proxy, p - 3, false);
    const double backward = FindZeroCrossingBackward(proxy, p + 3, false);
    return Nearer(forward, backward, p);
}

int EstimatePeriod(double& period, CStrokeProxy& proxy, double expected, double start, bool seekFirst)
{
    period = expected;
    if (!(expected > 0) || !std::isfinite(expected) || !std::isfinite(start))
        return PeriodNominal;
    if (seekFirst)
        proxy.Seek(0, static_cast<int>(start), true, true);
    std::vector<double> crossings;
    double previous = start;
    const int end = proxy.GetEndPosition();
    for (int i = 1; i < 150; ++i)
    {
        // Aiming from the crossing actually found, not from a multiple of the expected period,
        // keeps a small pitch error from adding up over the walk.
        const double target = std::trunc(expected + previous);
        if (target > end)
            break;
        const int t = static_cast<int>(target);
        const double x =
            Nearer(FindZeroCrossingForward(proxy, t - 3, false), FindZeroCrossingBackward(proxy, t + 3, false), t);
        if (x == -1.0)
            break;
        crossings.push_back(x);
        previous = x;
    }
    // For an expected period of 100 the accepted distances run from about 94.4 to 105.9, which
    // drops skipped or extra crossings.
    const double low = std::pow(2.0, -0.0825) * expected;
    const double high = std::pow(2.0, 0.0825) * expected;
    double sum = 0.0;
    int accepted = 0;
    // Distances are taken between found crossings only, so the step from the start position does
    // not count and a single crossing leaves the period nominal.
    for (size_t k = 1; k < crossings.size(); ++k)
    {
        const double distance = crossings[k] - crossings[k - 1];
        if (distance >= low && distance <= high)
        {
            sum += distance;
            ++accepted;
        }
    }
    if (accepted == 0)
        return PeriodNominal;
    period = sum / accepted;
    return PeriodMeasured;
}
