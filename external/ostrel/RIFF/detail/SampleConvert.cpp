/*
 * Maps a WAVE format tag and bit depth to a sample format, then turns a buffer of raw samples into
 * float or int32 values. The bulk converters choose the format once per call and run one tight
 * loop for it; 24-bit data takes a vector loop first when the CPU has SSSE3, and a scalar loop
 * finishes from the count that loop returns. The reference functions convert a single sample with
 * plain byte arithmetic and must give the same values as the bulk ones. Integer output keeps the
 * scale of stored integers, while floating-point input is stretched to the full 32-bit range.
 */
#include "RIFF/detail/SampleConvert.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define OSTREL_RIFF_HAVE_SSSE3 1
#endif

namespace Ostrel::RIFF::detail
{
namespace
{
// Loads through memcpy so that unaligned reads are defined and still compile to single moves.
template <class T> T Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Reads exactly three bytes, so it may be used on the last sample of a buffer, where a 4-byte load
// would run past the end.
int32_t Int24At(const uint8_t* p)
{
    const uint32_t u =
        static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    // Moving the sample to the top puts its sign bit at bit 31, and the signed shift back copies
    // it down: FF FF FF becomes 0xFFFFFF00, which is -256, then -1.
    return static_cast<int32_t>(u << 8) >> 8;
}

// Takes a double so that float input widens exactly and both widths share one set of limits. For
// example, 0.5 gives 1073741824.
int32_t FloatToInt(double v)
{
    // 1.0 x 2^31 is 2147483648, one more than int32_t holds, so 1.0 itself is clamped; -1.0 gives
    // -2147483648, which fits, so the lower test is strict.
    if (v >= 1.0)
        return 2147483647;
    if (v < -1.0)
        return -2147483647 - 1;
    // NaN fails both comparisons above and would reach the cast, where its conversion to an
    // integer is undefined.
    if (std::isnan(v))
        return 0;
    return static_cast<int32_t>(v * 2147483648.0);
}

// The byte order of the file is little-endian, as is every machine this program builds for.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "sample loads assume a little-endian host");

#ifdef OSTREL_RIFF_HAVE_SSSE3
// Four 24-bit samples per 12 bytes: a byte shuffle puts each sample in the top three bytes of a
// 32-bit lane, an arithmetic shift sign-extends it. A 16-byte load reads 4 bytes past the 12 used, so
// the vector loop stops while 16 bytes remain; the rest goes sample by sample. Returns the samples done.
__attribute__((target("ssse3"))) size_t Int24ToInt32Ssse3(const uint8_t* raw, int32_t* out, size_t samples)
{
    // An index of -1 makes the shuffle write a zero byte, so each lane is a zero followed by the
    // three bytes of one sample, lowest first.
    const __m128i shuffle = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    size_t i = 0;
    // With 6 samples (18 bytes) one round runs and 2 samples remain; with 5 (15 bytes) none runs.
    // Adding 16 on the left, rather than subtracting it on the right, keeps the unsigned
    // arithmetic from wrapping for short buffers.
    for (; 3 * i + 16 <= 3 * samples; i += 4)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_srai_epi32(_mm_shuffle_epi8(bytes, shuffle), 8));
    }
    return i;
}

__attribute__((target("ssse3"))) size_t Int24ToFloatSsse3(const uint8_t* raw, float* out, size_t samples)
{
    const __m128i shuffle = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    // The scale is 2^-23. A 24-bit integer fits a float's significand and a power of two changes
    // just the exponent, so the results equal those of the scalar loop bit for bit.
    const __m128 scale = _mm_set1_ps(1.0f / 8388608.0f);
    size_t i = 0;
    for (; 3 * i + 16 <= 3 * samples; i += 4)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + 3 * i));
        const __m128i ints = _mm_srai_epi32(_mm_shuffle_epi8(bytes, shuffle), 8);
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(ints), scale));
    }
    return i;
}

// The functions marked with the ssse3 target may hold instructions an older CPU cannot execute, so
// they must be called only after this answers true. The static keeps the first answer for later
// calls.
bool HaveSsse3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

// The 24-bit samples from done on, one at a time, each converted from its value. A 4-byte load at
// 3i reads one byte of the next sample, so the last sample is done apart.
template <class TOut, class TConvert>
void Int24From(const uint8_t* raw, TOut* out, size_t done, size_t samples, TConvert convert)
{
    size_t i = done;
    // The left shift pushes the borrowed fourth byte out of the word before the sign is extended.
    // Comparing i + 1 with samples, not i with samples - 1, stays correct when samples is 0.
    for (; i + 1 < samples; ++i)
        out[i] = convert(static_cast<int32_t>(Load<uint32_t>(raw + 3 * i) << 8) >> 8);
    for (; i < samples; ++i)
        out[i] = convert(Int24At(raw + 3 * i));
}

void Int24ToFloat(const uint8_t* raw, float* out, size_t samples)
{
    // Stays 0 without SSSE3, and the scalar loop then converts the whole buffer.
    size_t done = 0;
#ifdef OSTREL_RIFF_HAVE_SSSE3
    if (HaveSsse3())
        done = Int24ToFloatSsse3(raw, out, samples);
#endif
    Int24From(raw, out, done, samples, [](int32_t v) { return static_cast<float>(v) * (1.0f / 8388608.0f); });
}

// Values keep their 24-bit range, -8388608 to 8388607; they are not scaled up to 32 bits.
void Int24ToInt(const uint8_t* raw, int32_t* out, size_t samples)
{
    size_t done = 0;
#ifdef OSTREL_RIFF_HAVE_SSSE3
    if (HaveSsse3())
        done = Int24ToInt32Ssse3(raw, out, samples);
#endif
    Int24From(raw, out, done, samples, [](int32_t v) { return v; });
}

// Every stored sample of type TStored, converted: one loop for each format, inlined at its call
// with the conversion, so that it compiles as a loop written out for the format would.
template <class TStored, class TOut, class TConvert>
void ConvertEach(const uint8_t* __restrict raw, TOut* __restrict out, size_t samples, TConvert convert)
{
    for (size_t i = 0; i < samples; ++i)
        out[i] = convert(Load<TStored>(raw + sizeof(TStored) * i));
}
} // namespace

// Both values must fit together: tag 3 with 16 bits is Unsupported, as is any tag other than 1 and
// 3. BytesPerSample answers 0 for that result, so a caller must rule it out before dividing by the
// size.
ESampleFormat SampleFormatOf(uint16_t formatTag, uint16_t bitsPerSample)
{
    if (formatTag == FormatTagPcm)
    {
        switch (bitsPerSample)
        {
        case 8:
            return ESampleFormat::Int8;
        case 16:
            return ESampleFormat::Int16;
        case 24:
            return ESampleFormat::Int24;
        case 32:
            return ESampleFormat::Int32;
        default:
            return ESampleFormat::Unsupported;
        }
    }
    if (formatTag == FormatTagFloat)
    {
        if (bitsPerSample == 32)
            return ESampleFormat::Float32;
        if (bitsPerSample == 64)
            return ESampleFormat::Float64;
    }
    return ESampleFormat::Unsupported;
}

size_t BytesPerSample(ESampleFormat format)
{
    switch (format)
    {
    case ESampleFormat::Int8:
        return 1;
    case ESampleFormat::Int16:
        return 2;
    case ESampleFormat::Int24:
        return 3;
    case ESampleFormat::Int32:
    case ESampleFormat::Float32:
        return 4;
    case ESampleFormat::Float64:
        return 8;
    case ESampleFormat::Unsupported:
        break;
    }
    return 0;
}

void ConvertToFloat(ESampleFormat format, const uint8_t* __restrict raw, float* __restrict out, size_t samples)
{
    // Returns before either pointer is used, since memcpy requires valid pointers even for a
    // length of zero.
    if (samples == 0)
        return;
    switch (format)
    {
    case ESampleFormat::Int8:
        // Eight-bit samples are unsigned around 128: 0 gives -1.0, 128 gives 0.0 and 255 gives
        // 0.9921875.
        ConvertEach<uint8_t>(raw, out, samples,
                             [](uint8_t v) { return static_cast<float>(static_cast<int>(v) - 128) * (1.0f / 128.0f); });
        break;
    case ESampleFormat::Int16:
        ConvertEach<int16_t>(raw, out, samples, [](int16_t v) { return static_cast<float>(v) * (1.0f / 32768.0f); });
        break;
    case ESampleFormat::Int24:
        Int24ToFloat(raw, out, samples);
        break;
    case ESampleFormat::Int32:
        // A float holds 24 significant bits, so large values round: 2147483647 becomes
        // 2147483648.0f and the result is exactly 1.0.
        ConvertEach<int32_t>(raw, out, samples,
                             [](int32_t v) { return static_cast<float>(v) * (1.0f / 2147483648.0f); });
        break;
    case ESampleFormat::Float32:
        // Stored floats are copied bit for bit, so values outside -1 to 1 and NaN come through
        // unchanged.
        std::memcpy(out, raw, samples * sizeof(float));
        break;
    case ESampleFormat::Float64:
        ConvertEach<double>(raw, out, samples, [](double v) { return static_cast<float>(v); });
        break;
    // Nothing is written to out here, so its former content stays.
    case ESampleFormat::Unsupported:
        break;
    }
}

// The scale of the result depends on the format: a full-scale Int16 sample stays 32767, while a
// Float32 sample of 1.0 becomes 2147483647. The caller needs the format to interpret the values.
void ConvertToInt(ESampleFormat format, const uint8_t* __restrict raw, int32_t* __restrict out, size_t samples)
{
    if (samples == 0)
        return;
    switch (format)
    {
    case ESampleFormat::Int8:
        ConvertEach<uint8_t>(raw, out, samples, [](uint8_t v) { return static_cast<int32_t>(v) - 128; });
        break;
    case ESampleFormat::Int16:
        ConvertEach<int16_t>(raw, out, samples, [](int16_t v) { return static_cast<int32_t>(v); });
        break;
    case ESampleFormat::Int24:
        Int24ToInt(raw, out, samples);
        break;
    case ESampleFormat::Int32:
        std::memcpy(out, raw, samples * sizeof(int32_t));
        break;
    case ESampleFormat::Float32:
        ConvertEach<float>(raw, out, samples, [](float v) { return FloatToInt(v); });
        break;
    case ESampleFormat::Float64:
        ConvertEach<double>(raw, out, samples, [](double v) { return FloatToInt(v); });
        break;
    case ESampleFormat::Unsupported:
        break;
    }
}

// Works in double, where each stored integer is exact, and rounds once in the final cast to float.
float ConvertSampleToFloatReference(ESampleFormat format, const uint8_t* raw)
{
    switch (format)
    {
    case ESampleFormat::Int8:
        return static_cast<float>(std::ldexp(static_cast<double>(raw[0]) - 128.0, -7));
    case ESampleFormat::Int16:
        // The bytes combine as a non-negative int, and the cast to int16_t restores the sign: 00
        // 80 is 32768, then -32768, and the result is -1.0.
        return static_cast<float>(std::ldexp(static_cast<double>(static_cast<int16_t>(raw[0] | (raw[1] << 8))), -15));
    case ESampleFormat::Int24:
        return static_cast<float>(std::ldexp(static_cast<double>(Int24At(raw)), -23));
    case ESampleFormat::Int32:
    {
        // Each byte is widened to unsigned before the shift, because a byte of 128 or more shifted
        // left by 24 would not fit a signed int.
        const uint32_t u = static_cast<uint32_t>(raw[0]) | (static_cast<uint32_t>(raw[1]) << 8) |
                           (static_cast<uint32_t>(raw[2]) << 16) | (static_cast<uint32_t>(raw[3]) << 24);
        return static_cast<float>(std::ldexp(static_cast<double>(static_cast<int32_t>(u)), -31));
    }
    case ESampleFormat::Float32:
        return Load<float>(raw);
    case ESampleFormat::Float64:
        return static_cast<float>(Load<double>(raw));
    case ESampleFormat::Unsupported:
        break;
    }
    // An unsupported format yields 0 here, whereas ConvertToFloat leaves the output untouched.
    return 0.0f;
}

int32_t ConvertSampleToIntReference(ESampleFormat format, const uint8_t* raw)
{
    switch (format)
    {
    case ESampleFormat::Int8:
        return static_cast<int32_t>(raw[0]) - 128;
    case ESampleFormat::Int16:
        return static_cast<int16_t>(raw[0] | (raw[1] << 8));
    case ESampleFormat::Int24:
        return Int24At(raw);
    case ESampleFormat::Int32:
        return static_cast<int32_t>(static_cast<uint32_t>(raw[0]) | (static_cast<uint32_t>(raw[1]) << 8) |
                                    (static_cast<uint32_t>(raw[2]) << 16) | (static_cast<uint32_t>(raw[3]) << 24));
    case ESampleFormat::Float32:
        // Uses the same helper as ConvertToInt, so clamping and NaN handling agree by
        // construction.
        return FloatToInt(Load<float>(raw));
    case ESampleFormat::Float64:
        return FloatToInt(Load<double>(raw));
    case ESampleFormat::Unsupported:
        break;
    }
    return 0;
}
} // namespace Ostrel::RIFF::detail
