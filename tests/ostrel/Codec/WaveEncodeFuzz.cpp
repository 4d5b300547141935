// Codes arbitrary strokes (format, loop, skip-attack and samples taken from the input bytes) and
// checks that every accepted sample decodes, through the independent reader, to what was coded.
#include "Codec/CBinOutput.h"
#include "Codec/CSmpInputMemory.h"
#include "Codec/CWaveEncode.h"
#include "common/SampleBlockReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace Ostrel::Codec;

namespace
{
// Moves the caller's pointer and size past the byte taken. Once the input is used up it gives 0,
// so short inputs still describe a complete stroke.
int Take(const uint8_t*& data, size_t& size)
{
    if (size == 0)
        return 0;
    --size;
    return *data++;
}

void Check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "coder check failed: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int channels = 1 + Take(data, size) % 2;
    const int depths[] = {8, 16, 24, 32};
    const int depth = depths[Take(data, size) % 4];
    const int frames = (Take(data, size) << 8 | Take(data, size)) % 2048;
    // The modulus frames + 1 lets the loop start at the very end, an empty loop, and stays valid
    // when there are no frames.
    const int loopStart = (Take(data, size) << 8 | Take(data, size)) % (frames + 1);
    const int skip = (Take(data, size) << 8 | Take(data, size)) % (frames + 1);
    const int flags = Take(data, size);
    const int64_t count = static_cast<int64_t>(frames) * channels;
    // One element more than needed, so that a stroke of no frames still has a buffer; count leaves
    // it out.
    auto samples = std::make_unique<float[]>(static_cast<size_t>(count) + 1);
    for (int64_t i = 0; i < count; ++i)
    {
        int16_t raw = 0;
        if (size >= 2)
        {
            // The offset is at most size - 2, so both bytes lie in the input, and short inputs are
            // repeated to fill the stroke.
            std::memcpy(&raw, data + (i * 2) % (size - 1), 2);
        }
        // Flag 4: samples beyond full scale, flag 8: a non-finite sample, as broken audio has.
        samples[i] = raw / 32768.0f * ((flags & 4) ? 3.0f : 1.0f);
    }
    if ((flags & 8) && count > 0)
        samples[count / 2] = (flags & 16) ? __builtin_inff() : __builtin_nanf("");

    SSampleFormat format{
        35002, channels, depth, static_cast<int64_t>(skip) * channels, static_cast<int64_t>(loopStart) * channels,
        count};
    CSmpInputMemory input;
    input.SetData(std::move(samples), count, format);
    CWaveEncode encoder(SEncodeSettings{}, nullptr);
    encoder.AddInput(input);
    SSampleInfo info;
    info.m_loopEnabled = (flags & 1) ? 1 : 0;
    info.m_detune = (flags & 2) ? -50 : 50;
    CBinOutputMemory out;
    // Puts the sample one word into the payload; decoding starts at the same offset.
    out.PutZeros(3);
    try
    {
        encoder.EncodeSample(info, input, out);
    }
    catch (CWaveEncode::EException)
    {
        // A refusal is a valid outcome. Other exception types are not caught here and end the run.
        return 0;
    }
    const std::vector<uint8_t>& payload = out.GetBytes();
    const SampleBlockReader::SSample sample = SampleBlockReader::DecodeSample(payload, 3);
    Check(sample.m_errors.empty(), "block rules");
    const int64_t period = count - format.m_loopStart;
    for (size_t t = 0; t < sample.m_values.size(); ++t)
    {
        // With a loop start of 100 and 300 values, index 450 folds to 100 + 350 % 200 = 250.
        const int64_t p = static_cast<int64_t>(t) <= format.m_loopStart || period <= 0
                              ? static_cast<int64_t>(t)
                              : format.m_loopStart + (static_cast<int64_t>(t) - format.m_loopStart) % period;
        // Stays 0 when p lies past the end, so padding is expected to be silent. The read comes
        // after coding because the coder may have lowered the input's resolution.
        int32_t expected = 0;
        static_cast<void>(input.Read(&expected, 1, p)); // the value is compared next
        Check(sample.m_values[t] == expected, "decoded value");
    }
    return 0;
}
