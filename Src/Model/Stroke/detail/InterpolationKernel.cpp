/*
 * Builds one side of a symmetric low-pass interpolation kernel, a sinc under a Kaiser window, and
 * hands out the same table to every caller.
 */
#include "Model/Stroke/detail/InterpolationKernel.h"

#include <cmath>
#include <vector>

namespace StrokeKernel
{
namespace
{
// Modified Bessel function of the first kind, order 0 (power series; converges fast for x <= 8).
double BesselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        // Each term follows from the one before, which avoids large powers and factorials: for x =
        // 2 they run 1, 1, 0.25.
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

std::vector<float> Build()
{
    constexpr double Cutoff = 0.827748;
    constexpr double Beta = 8.0;
    constexpr double Half = 15.0;
    std::vector<float> table(Entries);
    const double norm = BesselI0(Beta);
    for (int j = 0; j < Entries; ++j)
    {
        const double t = static_cast<double>(j) / Phases;
        const double x = M_PI * Cutoff * t;
        // At j = 0 the quotient would be 0 / 0; its limit is 1.
        const double sinc = j == 0 ? 1.0 : std::sin(x) / x;
        const double r = t / Half;
        const double window = r >= 1.0 ? 0.0 : BesselI0(Beta * std::sqrt(1.0 - r * r)) / norm;
        table[static_cast<size_t>(j)] = static_cast<float>(Cutoff * sinc * window);
    }
    return table;
}
} // namespace

const float* Table()
{
    // Built on the first call and kept until the program ends, so callers may hold the pointer.
    static const std::vector<float> table = Build();
    return table.data();
}
} // namespace StrokeKernel
