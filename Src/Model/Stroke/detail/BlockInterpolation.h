#pragma once

// Kernel sums over one channel's samples held contiguously, for many outputs at once. Each output is
// summed tap by tap in the order of the per-position interpolation (frames n, n-1 .. n-14 with the
// entries phase + 512k, then n+1 .. n+15 with 512 - phase + 512k), one float product and one float
// addition at a time from 0, so that every output is the very float that the per-position sum gives.
// Outputs are independent, which is what lets them run side by side in vector registers.
namespace StrokeKernel
{
// Taps before and after the centre frame, in the window x[centre - 14 .. centre + 15].
constexpr int WindowBefore = 14;
constexpr int WindowAfter = 15;

// out[j] = the sum for the window centred on x[WindowBefore + j], all at one phase (0 .. 511): a
// stroke read at whole positions and rate 1. x holds count + 29 samples and is readable up to
// PaddedLength(count) (the last outputs are summed eight at a time).
constexpr int PaddedLength(int count)
{
    return (count + 7) / 8 * 8 + WindowBefore + WindowAfter;
}
void SumConstantPhase(const float* x, int count, int phase, float* out);

// out[j] = the sum for the window centred on x[centre[j]] at phase[j]: a resampled read.
void SumPhases(const float* x, const int* centre, const int* phase, int count, float* out);
} // namespace StrokeKernel
