#pragma once

#include <cstddef>
#include <vector>

// The pitch estimate's analysis of N samples (the spectrum and voting steps), apart from the stroke
// access so that it can be tested and measured on plain buffers.
namespace PitchSpectrum
{
struct SResult
{
    double frequency = 0.0; // Hz; 0 when no fundamental was found
    float confidence = 0.0f;
    double spectralEstimate = 0.0; // w after the octave correction
};

// A frequency band of the harmonic voting, in Hz.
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

// Sets each candidate's votes to 1 and one for every earlier candidate whose band overlaps its own;
// every band's lower edge lies below its upper edge. Hundreds of candidates cost a few sorted passes.
void CountEarlierOverlaps(std::vector<SCandidate>& candidates);

// The FFT size for a sample rate: 2^(trunc(log2(rate / 10)) + 2) (16,384 at 44,100 Hz).
[[nodiscard]] int TransformSize(int sampleRate);

// samples: N values (N a power of two, at least 64) taken from the sound; rate in Hz.
SResult Analyse(const float* samples, int n, int sampleRate);

// Lags whose autocorrelation sums run side by side.
constexpr int LagsAtOnce = 16;
// sums[u] = the sum over i < k of samples[i] x samples[i + lag + u] for `lags` (1 .. LagsAtOnce)
// lags from `lag` on, each added up in the order of i, one float product and addition at a time, so
// that each is the float a loop over i gives. samples holds at least k + lag + lags - 1 values (the
// reads are not checked by the address sanitizer).
void Autocorrelate(const float* samples, int k, int lag, int lags, float* sums);
} // namespace PitchSpectrum
