#include "Codec/BlockFormat.h"

#include "Codec/CBinOutput.h"

#include <cassert>
#include <cmath>

namespace Ostrel::Codec::BlockFormat
{
namespace
{
// Truncation toward zero into the low 24 bits; values beyond the 64-bit range or NaN become 0
// rather than undefined.
uint32_t Low24(double value)
{
    if (!(std::fabs(value) < 9.0e18))
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(value)) & 0xFFFFFF;
}
} // namespace

uint32_t GainCode(double dB)
{
    return Low24(std::pow(10.0, dB / 20.0) * 1048576.0);
}

uint32_t DetuneCode(int cents)
{
    return static_cast<uint32_t>(static_cast<int64_t>(cents) * 256 / 100) & 0xFFFFFF;
}

uint32_t EnvelopeCode(double seconds, int rate)
{
    if (!(seconds > 0.0) || rate <= 0)
        return 0x800000;
    return Low24(-8388608.0 * std::pow(0.01, 1.0 / (rate * seconds)));
}

void WriteHead(CBinOutput& out, const char* tag, uint8_t version, uint32_t length)
{
    assert(tag && tag[0] && tag[1] && tag[2]); // a block tag is three characters
    out.Put8(static_cast<uint8_t>(tag[0]));
    out.Put8(static_cast<uint8_t>(tag[1]));
    out.Put8(static_cast<uint8_t>(tag[2]));
    out.Put8(0);
    out.Put8(version);
    out.Put32(length);
}
} // namespace Ostrel::Codec::BlockFormat
