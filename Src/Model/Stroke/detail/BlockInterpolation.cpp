#include "Model/Stroke/detail/BlockInterpolation.h"

#include "Model/Stroke/detail/InterpolationKernel.h"
#include "Model/Stroke/detail/PlainArithmetic.h"

#include <cstring>
#include <vector>

namespace StrokeKernel
{
namespace
{
constexpr int Taps = TapsPerSide;
static_assert(WindowBefore == TapsPerSide - 1 && WindowAfter == TapsPerSide);
// Every phase uses 15 entries on each side: phase + 512 x 14 <= 7679 and 512 - phase + 512 x 14 <= 7680.
static_assert(Phases - 1 + Phases * (TapsPerSide - 1) < Entries && Phases + Phases * (TapsPerSide - 1) < Entries);

// The taps of every phase in summing order (the 15 of frames n .. n-14, then the 15 of n+1 ..
// n+15), one row of 32 floats per phase so that a resampled output reads one short row.
constexpr int RowLength = 32;

std::vector<float> BuildRows()
{
    const float* table = Table();
    std::vector<float> rows(static_cast<size_t>(Phases) * RowLength, 0.0f);
    for (int d = 0; d < Phases; ++d)
        for (int k = 0; k < Taps; ++k)
        {
            rows[static_cast<size_t>(d * RowLength + k)] = table[d + Phases * k];
            rows[static_cast<size_t>(d * RowLength + Taps + k)] = table[Phases - d + Phases * k];
        }
    return rows;
}

const float* Rows()
{
    static const std::vector<float> rows = BuildRows();
    return rows.data();
}

// Eight lanes; where the target has no 256-bit registers the compiler splits them in two.
typedef float V8 __attribute__((vector_size(32)));

// Vectors travel by reference: by value they would change the calling convention between targets.
__attribute__((always_inline)) inline void AddProduct(V8& sum, const float* p, float c)
{
    V8 v;
    std::memcpy(&v, p, sizeof v);
    sum += v * c;
}

__attribute__((always_inline)) inline void Store8(float* p, const V8& v)
{
    std::memcpy(p, &v, sizeof v);
}

// One output, exactly as the per-position sum adds it up.
inline float SumOne(const float* centre, const float* row)
{
    float sum = 0.0f;
    for (int k = 0; k < Taps; ++k)
        sum += centre[-k] * row[k];
    for (int k = 0; k < Taps; ++k)
        sum += centre[1 + k] * row[Taps + k];
    return sum;
}

// Vectors x 8 outputs per step, each lane one output's own chain of additions; the chains of a step
// run side by side, so that the additions' latency is hidden. Then eight at a time over the padding.
template <int Vectors>
__attribute__((always_inline)) inline void ConstantPhaseBody(const float* x, int count, const float* row, float* out)
{
    const float* centre = x + WindowBefore;
    int j = 0;
    for (; j + 8 * Vectors <= count; j += 8 * Vectors)
    {
        V8 sums[Vectors] = {};
        for (int k = 0; k < Taps; ++k)
            for (int v = 0; v < Vectors; ++v)
                AddProduct(sums[v], centre + j + 8 * v - k, row[k]);
        for (int k = 0; k < Taps; ++k)
            for (int v = 0; v < Vectors; ++v)
                AddProduct(sums[v], centre + j + 8 * v + 1 + k, row[Taps + k]);
        for (int v = 0; v < Vectors; ++v)
            Store8(out + j + 8 * v, sums[v]);
    }
    for (; j < count; j += 8)
    {
        V8 sum = {};
        for (int k = 0; k < Taps; ++k)
            AddProduct(sum, centre + j - k, row[k]);
        for (int k = 0; k < Taps; ++k)
            AddProduct(sum, centre + j + 1 + k, row[Taps + k]);
        float lanes[8];
        Store8(lanes, sum);
        for (int u = 0; u < 8 && j + u < count; ++u)
            out[j + u] = lanes[u];
    }
}

// Without 256-bit registers each vector takes two of the sixteen 128-bit ones.
PLAIN_ARITHMETIC void ConstantPhasePlain(const float* x, int count, const float* row, float* out)
{
    ConstantPhaseBody<3>(x, count, row, out);
}

#if defined(__x86_64__) || defined(__i386__)
// The same additions in 256-bit registers: AVX adds no fused multiply-add, so each lane still rounds
// the product and the sum apart.
PLAIN_ARITHMETIC __attribute__((target("avx"))) void ConstantPhaseAvx(const float* x, int count, const float* row,
                                                                      float* out)
{
    ConstantPhaseBody<8>(x, count, row, out);
}

bool HaveAvx()
{
    static const bool have = __builtin_cpu_supports("avx");
    return have;
}

#endif
} // namespace

void SumConstantPhase(const float* x, int count, int phase, float* out)
{
    const float* row = Rows() + static_cast<size_t>(phase) * RowLength;
#if defined(__x86_64__) || defined(__i386__)
    if (HaveAvx())
    {
        ConstantPhaseAvx(x, count, row, out);
        return;
    }
#endif
    ConstantPhasePlain(x, count, row, out);
}

// Four outputs side by side keep four independent chains of additions in flight, one load of a
// sample and one of a tap each; the compiler is kept from packing the chains into vectors, whose
// lanes it would have to gather one by one.
#if defined(__GNUC__) && !defined(__clang__)
#define NO_AUTO_VECTORS __attribute__((optimize("no-tree-slp-vectorize", "no-tree-vectorize")))
#else
#define NO_AUTO_VECTORS
#endif
PLAIN_ARITHMETIC NO_AUTO_VECTORS void SumPhases(const float* x, const int* centre, const int* phase, int count,
                                                float* out)
{
    const float* rows = Rows();
    int j = 0;
    for (; j + 4 <= count; j += 4)
    {
        const float* w0 = x + centre[j];
        const float* w1 = x + centre[j + 1];
        const float* w2 = x + centre[j + 2];
        const float* w3 = x + centre[j + 3];
        const float* r0 = rows + static_cast<size_t>(phase[j]) * RowLength;
        const float* r1 = rows + static_cast<size_t>(phase[j + 1]) * RowLength;
        const float* r2 = rows + static_cast<size_t>(phase[j + 2]) * RowLength;
        const float* r3 = rows + static_cast<size_t>(phase[j + 3]) * RowLength;
        float s0 = 0.0f;
        float s1 = 0.0f;
        float s2 = 0.0f;
        float s3 = 0.0f;
        for (int k = 0; k < Taps; ++k)
        {
            s0 += w0[-k] * r0[k];
            s1 += w1[-k] * r1[k];
            s2 += w2[-k] * r2[k];
            s3 += w3[-k] * r3[k];
        }
        for (int k = 0; k < Taps; ++k)
        {
            s0 += w0[1 + k] * r0[Taps + k];
            s1 += w1[1 + k] * r1[Taps + k];
            s2 += w2[1 + k] * r2[Taps + k];
            s3 += w3[1 + k] * r3[Taps + k];
        }
        out[j] = s0;
        out[j + 1] = s1;
        out[j + 2] = s2;
        out[j + 3] = s3;
    }
    for (; j < count; ++j)
        out[j] = SumOne(x + centre[j], rows + static_cast<size_t>(phase[j]) * RowLength);
}
} // namespace StrokeKernel
