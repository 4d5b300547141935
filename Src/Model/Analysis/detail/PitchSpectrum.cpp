#include "Model/Analysis/detail/PitchSpectrum.h"

#include "Model/Analysis/detail/Fftw.h"
#include "Model/Stroke/detail/PlainArithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

std::mutex& FftwPlannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

namespace PitchSpectrum
{
namespace
{
// The transform of the size last used, with its buffers and Hann window: estimates of one rate use
// one size, and planning anew for each estimate (with the planner's memory released after it) cost
// more than the transform itself. Sizes above KeptSizeLimit (rates far above any the instrument
// plays) are released after their run, planner memory and all, so that they hold no memory.
constexpr int KeptSizeLimit = 1 << 16;

struct SKeptTransform
{
    int n = 0;
    FftwDoubles in;
    FftwComplex out;
    FftwPlan plan;
    std::vector<double> window;

    // The planner's cleanup invalidates every plan of the process: the plan goes first.
    void Release()
    {
        plan.reset();
        in.reset();
        out.reset();
        window.clear();
        n = 0;
        fftw_forget_wisdom();
        fftw_cleanup();
    }

    bool Prepare(int size)
    {
        if (n == size)
            return true;
        Release();
        in.reset(static_cast<double*>(fftw_malloc(sizeof(double) * static_cast<size_t>(size))));
        out.reset(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * static_cast<size_t>(size / 2 + 1))));
        if (!in || !out)
            return false;
        plan.reset(fftw_plan_dft_r2c_1d(size, in.get(), out.get(), FFTW_ESTIMATE));
        if (!plan)
            return false;
        window.resize(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i)
            window[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / (size - 1));
        n = size;
        return true;
    }
};

PLAIN_ARITHMETIC void Windowed(const float* samples, const double* window, int n, double* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = window[i] * samples[i];
}

PLAIN_ARITHMETIC void Moduli(const fftw_complex* x, int n, double* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = std::hypot(x[i][0], x[i][1]);
}

// |X(i)| of the Hann-windowed samples for i = 0 .. n/2.
std::vector<double> Magnitudes(const float* samples, int n)
{
    // The lock is held for the whole use of the kept plan: another estimate may replace it.
    std::lock_guard<std::mutex> lock(FftwPlannerMutex());
    static SKeptTransform kept;
    if (!kept.Prepare(n))
    {
        kept.Release();
        return {};
    }
    std::vector<double> magnitudes(static_cast<size_t>(n / 2 + 1));
    Windowed(samples, kept.window.data(), n, kept.in.get());
    fftw_execute(kept.plan.get());
    Moduli(kept.out.get(), n / 2 + 1, magnitudes.data());
    if (n > KeptSizeLimit)
        kept.Release();
    return magnitudes;
}
} // namespace

namespace
{
// The searches and running counts of CountEarlierOverlaps, written out so that they too go without
// coverage probes: their comparisons are of band edges, nothing an input steers toward new paths.

// The first index whose value is not below `value` (std::lower_bound's steps).
PLAIN_ARITHMETIC size_t FirstNotBelow(const std::vector<double>& sorted, double value)
{
    size_t first = 0;
    size_t length = sorted.size();
    while (length > 0)
    {
        const size_t half = length >> 1;
        if (sorted[first + half] < value)
        {
            first += half + 1;
            length -= half + 1;
        }
        else
            length = half;
    }
    return first;
}

// The first index whose value lies above `value` (std::upper_bound's steps).
PLAIN_ARITHMETIC size_t FirstAbove(const std::vector<double>& sorted, double value)
{
    size_t first = 0;
    size_t length = sorted.size();
    while (length > 0)
    {
        const size_t half = length >> 1;
        if (!(value < sorted[first + half]))
        {
            first += half + 1;
            length -= half + 1;
        }
        else
            length = half;
    }
    return first;
}

PLAIN_ARITHMETIC void Count(std::vector<int>& counts, size_t rank)
{
    for (size_t i = rank + 1; i < counts.size(); i += i & (~i + 1))
        ++counts[i];
}

// Of the edges counted so far, those with a rank below `rank`.
PLAIN_ARITHMETIC int CountedBelow(const std::vector<int>& counts, size_t rank)
{
    int sum = 0;
    for (size_t i = rank; i > 0; i -= i & (~i + 1))
        sum += counts[i];
    return sum;
}
} // namespace

// An earlier band overlaps when its lower edge lies below this upper edge and its upper edge above
// this lower edge; as every band's lower edge lies below its upper edge, those are the earlier bands
// whose lower edge lies below this upper edge less those that end at or below this lower edge. Both
// counts come from running counts over the sorted edges (Fenwick trees).
PLAIN_ARITHMETIC void CountEarlierOverlaps(std::vector<SCandidate>& candidates)
{
    std::vector<double> lowers;
    std::vector<double> uppers;
    for (const SCandidate& c : candidates)
    {
        lowers.push_back(c.band.lower);
        uppers.push_back(c.band.upper);
    }
    std::sort(lowers.begin(), lowers.end());
    std::sort(uppers.begin(), uppers.end());
    std::vector<int> lowerCounts(lowers.size() + 1, 0);
    std::vector<int> upperCounts(uppers.size() + 1, 0);
    for (SCandidate& c : candidates)
    {
        c.votes = 1 + CountedBelow(lowerCounts, FirstNotBelow(lowers, c.band.upper)) -
                  CountedBelow(upperCounts, FirstAbove(uppers, c.band.lower));
        Count(lowerCounts, FirstNotBelow(lowers, c.band.lower));
        Count(upperCounts, FirstNotBelow(uppers, c.band.upper));
    }
}

// The lags of a block are independent of each other: lanes of vector registers. Its reads end at
// samples[k - 1 + lag + lags - 1]; Analyse keeps lag + lags - 1 below k and k at most n / 2, so
// they stay inside the n samples.
PLAIN_BOUNDED_ARITHMETIC void Autocorrelate(const float* samples, int k, int lag, int lags, float* sums)
{
    typedef float Lanes __attribute__((vector_size(16)));
    if (lags < LagsAtOnce)
    {
        for (int u = 0; u < lags; ++u)
        {
            float r = 0.0f;
            for (int i = 0; i < k; ++i)
                r += samples[i] * samples[i + lag + u];
            sums[u] = r;
        }
        return;
    }
    // Four named accumulators rather than an array, so that they stay in registers whatever the
    // build adds to memory accesses.
    static_assert(LagsAtOnce == 16);
    Lanes l0 = {}, l1 = {}, l2 = {}, l3 = {};
    for (int i = 0; i < k; ++i)
    {
        const float* x = samples + i + lag;
        Lanes a0, a1, a2, a3;
        std::memcpy(&a0, x, sizeof a0);
        std::memcpy(&a1, x + 4, sizeof a1);
        std::memcpy(&a2, x + 8, sizeof a2);
        std::memcpy(&a3, x + 12, sizeof a3);
        const float s = samples[i];
        l0 += a0 * s;
        l1 += a1 * s;
        l2 += a2 * s;
        l3 += a3 * s;
    }
    std::memcpy(sums, &l0, sizeof l0);
    std::memcpy(sums + 4, &l1, sizeof l1);
    std::memcpy(sums + 8, &l2, sizeof l2);
    std::memcpy(sums + 12, &l3, sizeof l3);
}

int TransformSize(int sampleRate)
{
    const double octaves = std::trunc(std::log2(std::max(1.0, sampleRate / 10.0)));
    return 1 << std::clamp(static_cast<int>(octaves) + 2, 6, 24);
}

SResult Analyse(const float* samples, int n, int rate)
{
    SResult result;
    if (n < 64 || rate <= 0)
        return result;
    const std::vector<double> m = Magnitudes(samples, n);
    if (m.empty())
        return result;
    const double binWidth = static_cast<double>(rate) / n;
    const int half = n / 2;
    // Bin ranges, each held inside the spectrum (a low rate puts 8,600 Hz past its end).
    const int i0 = std::min(half, static_cast<int>(std::trunc(n * 20.0 / rate + 0.5)));
    const int i5 = std::min(half, static_cast<int>(static_cast<int64_t>(n) * 5000 / rate + 1));
    const int i86 = std::min(half, static_cast<int>(std::trunc(n * 8600.0 / rate + 1)));

    double maximum = 0.0;
    double maximumFrequency = 0.0;
    for (int i = i0; i <= i5; ++i)
        if (m[static_cast<size_t>(i)] > maximum)
        {
            maximum = m[static_cast<size_t>(i)];
            maximumFrequency = i * binWidth;
        }

    // Peak picking: a strict maximum within a quarter tone.
    std::vector<SBand> strong;
    const double strongLevel = std::pow(10.0, -0.9) * maximum;
    double previous = 0.0;
    bool rising = false;
    for (int i = i0; i < i86 && strong.size() <= 50; ++i)
    {
        const double value = m[static_cast<size_t>(i)];
        if (value >= previous)
            rising = true;
        else if (rising)
        {
            const int p = i - 1;
            const int low = std::max(i0, static_cast<int>(std::trunc(std::pow(2.0, -1.0 / 24) * p)));
            const int high = std::min(i86, static_cast<int>(std::trunc(std::pow(2.0, 1.0 / 24) * p)));
            bool isPeak = true;
            for (int k = low; k <= high && isPeak; ++k)
                if (k != p && m[static_cast<size_t>(k)] >= m[static_cast<size_t>(p)])
                    isPeak = false;
            if (isPeak && m[static_cast<size_t>(p)] > strongLevel)
                strong.push_back({std::pow(2.0, -1.0 / 120) * (p - 0.5) * binWidth,
                                  std::pow(2.0, 1.0 / 120) * (p + 0.5) * binWidth});
            rising = false;
        }
        previous = value;
    }

    // Harmonic voting: each strong peak read as harmonic h of a candidate fundamental.
    std::vector<SCandidate> candidates;
    for (int h = 1; h <= 24; ++h)
        for (const SBand& peak : strong)
        {
            const SBand band{peak.lower / h, peak.upper / h};
            if (band.upper >= 20.0)
                candidates.push_back({band, 1});
        }
    CountEarlierOverlaps(candidates);
    const SCandidate* best = nullptr;
    for (const SCandidate& c : candidates)
        if (!best || c.votes > best->votes || (c.votes == best->votes && c.band.Centre() > best->band.Centre()))
            best = &c;
    double w = 0.0;
    if (best)
        w = best->votes == 1 ? maximumFrequency : best->band.Centre();
    for (const SBand& peak : strong)
        if (w / 2 > peak.lower && w / 2 < peak.upper)
        {
            w /= 2;
            break;
        }
    result.spectralEstimate = w;
    if (!(w > 0))
        return result;

    // Autocorrelation of the unwindowed samples over about five periods, on lags near R / w.
    const int k = std::min(half, static_cast<int>(std::trunc(5.0 * rate / w)));
    float r0 = 0.0f;
    for (int i = 0; i < k; ++i)
        r0 += samples[i] * samples[i];
    const int firstLag = std::max(1, static_cast<int>(std::trunc(rate / std::max(w + binWidth, 1.3 * w))));
    const double nearest = std::min(w - binWidth, 0.8 * w);
    // Lags at or beyond K are not evaluated (nor any lag when w - B is not positive beyond K).
    const int lastLag = nearest > 0 ? static_cast<int>(std::min<double>(k - 1, std::trunc(rate / nearest))) : k - 1;
    float bestValue = -r0;
    int bestLag = 0;
    float sums[LagsAtOnce];
    for (int lag = firstLag; lag <= lastLag; lag += LagsAtOnce)
    {
        const int lags = std::min(LagsAtOnce, lastLag - lag + 1);
        Autocorrelate(samples, k, lag, lags, sums);
        for (int u = 0; u < lags; ++u)
            if (sums[u] > bestValue)
            {
                bestValue = sums[u];
                bestLag = lag + u;
            }
    }
    if (bestLag == 0 || !(r0 > 0))
    {
        result.frequency = w;
        return result;
    }
    result.frequency = static_cast<double>(rate) / bestLag;
    result.confidence = std::max(0.0f, bestValue / r0);
    if (w - binWidth > 0 && std::trunc(rate / (w - binWidth)) == std::trunc(rate / (w + binWidth)))
        result.frequency = w;
    return result;
}
} // namespace PitchSpectrum
