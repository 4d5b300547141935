#pragma once

// A benchmark beside its peer or floor measured in the same run: the row's own time per iteration,
// the peer's time and their ratio go into the benchmark's counters (shown as row_ms, peer_ms and
// ratio), so that each line says how far the row is from what it is measured against.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace Bench
{
// The least wall time of `runs` calls of fn, in milliseconds (the least is the one least disturbed
// by the rest of a shared machine).
template <class F> double LeastMilliseconds(int runs, F&& fn)
{
    double least = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        fn();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        least = std::min(least, took.count());
    }
    return least;
}

// Times the iterations of a benchmark's loop: wrap each iteration's body in Time.
class CRowTimer
{
  public:
    template <class F> void Time(F&& fn)
    {
        const auto start = std::chrono::steady_clock::now();
        fn();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        m_least = std::min(m_least, took.count());
    }
    double LeastMilliseconds() const { return m_least; }

  private:
    double m_least = std::numeric_limits<double>::max();
};

// row_ms: the least time of the row's iterations; peer_ms: the peer's or floor's; ratio: row / peer.
inline void ReportRatio(benchmark::State& state, double rowMilliseconds, double peerMilliseconds)
{
    state.counters["row_ms"] = rowMilliseconds;
    state.counters["peer_ms"] = peerMilliseconds;
    state.counters["ratio"] = peerMilliseconds > 0 ? rowMilliseconds / peerMilliseconds : 0.0;
}
} // namespace Bench
