#pragma once

// The stroke access's resampling kernel: 7,681 entries, entry j the kernel at a distance of j / 512
// frames: 0.827748 sinc(0.827748 t) under a Kaiser window (beta 8) that reaches 0 at t = 15.
namespace StrokeKernel
{
constexpr int Phases = 512;   // table entries per frame of distance
constexpr int Entries = 7681; // 15 frames x 512 + 1
constexpr int TapsPerSide = 15;
// The table, built once (thread-safe static initialisation).
const float* Table();
} // namespace StrokeKernel
