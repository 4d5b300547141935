#pragma once

#include <cstddef>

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

// The FFT size for a sample rate: 2^(trunc(log2(rate / 10)) + 2) (16,384 at 44,100 Hz).
[[nodiscard]] int TransformSize(int sampleRate);

// samples: N values (N a power of two, at least 64) taken from the sound; rate in Hz.
SResult Analyse(const float* samples, int n, int sampleRate);
} // namespace PitchSpectrum
