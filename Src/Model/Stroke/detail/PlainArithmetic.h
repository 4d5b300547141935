#pragma once

// Marks a function of plain arithmetic over samples (sums of products, copies, minima and maxima):
// its loops carry no branch worth a fuzzer's attention, so a fuzzing build (clang's coverage
// instrumentation) leaves it without coverage probes, which would only slow every run down. The
// address and undefined-behaviour checks stay.
#if defined(__clang__)
#define PLAIN_ARITHMETIC __attribute__((no_sanitize("coverage")))
#else
#define PLAIN_ARITHMETIC
#endif

// A PLAIN_ARITHMETIC function whose every access its caller keeps inside the buffers it passes (the
// reason stands beside each use): it also goes without the address checks, which would otherwise
// double the cost of its inner loop.
#if defined(__clang__) || defined(__GNUC__)
#define PLAIN_BOUNDED_ARITHMETIC PLAIN_ARITHMETIC __attribute__((no_sanitize("address")))
#else
#define PLAIN_BOUNDED_ARITHMETIC PLAIN_ARITHMETIC
#endif
