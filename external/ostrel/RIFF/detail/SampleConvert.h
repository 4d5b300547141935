#pragma once

#include <cstddef>
#include <cstdint>

// Conversion of raw WAVE sample bytes (little-endian, interleaved) to int32 and float samples. Each
// fast routine sits beside a sample-at-a-time reference with the same results; tests compare them.
namespace Ostrel::RIFF::detail
{
enum class ESampleFormat
{
    Unsupported,
    Int8,    // format tag 1, 8 bits: unsigned, 128 = silence
    Int16,   // format tag 1, 16 bits
    Int24,   // format tag 1, 24 bits
    Int32,   // format tag 1, 32 bits
    Float32, // format tag 3, 32 bits
    Float64, // format tag 3, 64 bits
};

constexpr uint16_t FormatTagPcm = 1;
constexpr uint16_t FormatTagFloat = 3;

ESampleFormat SampleFormatOf(uint16_t formatTag, uint16_t bitsPerSample);
// Bytes of one sample of the format; 0 for Unsupported.
size_t BytesPerSample(ESampleFormat format);

// raw holds samples x BytesPerSample(format) bytes; out holds samples values. raw and out must not
// overlap.
//  Int8 (u - 128) x 2^-7, Int16 v x 2^-15, Int24 v x 2^-23, Int32 v x 2^-31, Float32 as stored,
//  Float64 converted to float.
void ConvertToFloat(ESampleFormat format, const uint8_t* raw, float* out, size_t samples);
//  Int8 u - 128, Int16 and Int24 sign-extended, Int32 as stored; Float32 and Float64: 2147483647
//  for v >= 1, -2147483648 for v < -1, 0 for NaN, else v x 2^31 truncated toward zero.
void ConvertToInt(ESampleFormat format, const uint8_t* raw, int32_t* out, size_t samples);

float ConvertSampleToFloatReference(ESampleFormat format, const uint8_t* raw);
[[nodiscard]] int32_t ConvertSampleToIntReference(ESampleFormat format, const uint8_t* raw);
} // namespace Ostrel::RIFF::detail
