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
