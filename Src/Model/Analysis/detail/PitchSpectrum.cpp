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
// |X(i)| of the Hann-windowed samples for i = 0 .. n/2.
std::vector<double> Magnitudes(const float* samples, int n)
{
    std::vector<double> magnitudes(static_cast<size_t>(n / 2 + 1));
    // The planner's memory is released after each run (forget wisdom, cleanup); the lock is held from
    // plan to cleanup because cleanup invalidates every plan of the process.
    std::lock_guard<std::mutex> lock(FftwPlannerMutex());
    FftwDoubles in(static_cast<double*>(fftw_malloc(sizeof(double) * static_cast<size_t>(n))));
    FftwComplex out(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * static_cast<size_t>(n / 2 + 1))));
    if (!in || !out)
        return {};
    {
        FftwPlan plan(fftw_plan_dft_r2c_1d(n, in.get(), out.get(), FFTW_ESTIMATE));
        if (!plan)
            return {};
        // The Hann window of the size last used is kept (under the lock): estimates of one rate
        // use one size.
        static std::vector<double> window;
        if (window.size() != static_cast<size_t>(n))
        {
            window.resize(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                window[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
        }
        for (int i = 0; i < n; ++i)
            in[static_cast<size_t>(i)] = window[static_cast<size_t>(i)] * samples[i];
        fftw_execute(plan.get());
        for (int i = 0; i <= n / 2; ++i)
            magnitudes[static_cast<size_t>(i)] =
                std::hypot(out[static_cast<size_t>(i)][0], out[static_cast<size_t>(i)][1]);
    }
    in.reset();
    out.reset();
    fftw_forget_wisdom();
    fftw_cleanup();
    return magnitudes;
}
} // namespace

// An earlier band overlaps when its lower edge lies below this upper edge and its upper edge above
// this lower edge; as every band's lower edge lies below its upper edge, those are the earlier bands
// whose lower edge lies below this upper edge less those that end at or below this lower edge. Both
// counts come from running counts over the sorted edges (Fenwick trees).
void CountEarlierOverlaps(std::vector<SCandidate>& candidates)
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
    auto add = [](std::vector<int>& counts, size_t rank)
    {
        for (size_t i = rank + 1; i < counts.size(); i += i & (~i + 1))
            ++counts[i];
    };
    // Of the edges counted so far, those with a rank below `rank`.
    auto below = [](const std::vector<int>& counts, size_t rank)
    {
        int sum = 0;
        for (size_t i = rank; i > 0; i -= i & (~i + 1))
            sum += counts[i];
        return sum;
    };
    for (SCandidate& c : candidates)
    {
        const size_t lowerThanUpper =
            static_cast<size_t>(std::lower_bound(lowers.begin(), lowers.end(), c.band.upper) - lowers.begin());
        const size_t endingAtOrBelowLower =
            static_cast<size_t>(std::upper_bound(uppers.begin(), uppers.end(), c.band.lower) - uppers.begin());
        c.votes = 1 + below(lowerCounts, lowerThanUpper) - below(upperCounts, endingAtOrBelowLower);
        add(lowerCounts,
            static_cast<size_t>(std::lower_bound(lowers.begin(), lowers.end(), c.band.lower) - lowers.begin()));
        add(upperCounts,
            static_cast<size_t>(std::lower_bound(uppers.begin(), uppers.end(), c.band.upper) - uppers.begin()));
    }
}

// The lags of a block are independent of each other: lanes of vector registers.
PLAIN_ARITHMETIC void Autocorrelate(const float* samples, int k, int lag, int lags, float* sums)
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
    constexpr int Vectors = LagsAtOnce / 4;
    Lanes lanes[Vectors] = {};
    for (int i = 0; i < k; ++i)
        for (int v = 0; v < Vectors; ++v)
        {
            Lanes a;
            std::memcpy(&a, samples + i + lag + 4 * v, sizeof a);
            lanes[v] += a * samples[i];
        }
    std::memcpy(sums, lanes, sizeof lanes);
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
