#include "Model/Analysis/detail/PitchSpectrum.h"

#include "Model/Analysis/detail/Fftw.h"

#include <algorithm>
#include <cmath>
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
struct SBand
{
    double lower;
    double upper;
    double Centre() const { return (lower + upper) / 2; }
    bool Overlaps(const SBand& o) const { return lower < o.upper && o.lower < upper; }
};

struct SCandidate
{
    SBand band;
    int votes;
};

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
        for (int i = 0; i < n; ++i)
            in[static_cast<size_t>(i)] = (0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1))) * samples[i];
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
            if (band.upper < 20.0)
                continue;
            int votes = 1;
            for (const SCandidate& earlier : candidates)
                if (earlier.band.Overlaps(band))
                    ++votes;
            candidates.push_back({band, votes});
        }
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
    for (int lag = firstLag; lag <= lastLag; ++lag)
    {
        float r = 0.0f;
        for (int i = 0; i < k; ++i)
            r += samples[i] * samples[i + lag];
        if (r > bestValue)
        {
            bestValue = r;
            bestLag = lag;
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
