#pragma once

#include <cstdint>

namespace Ostrel::FileStream
{
// Major version of a program container's decoded version number: 440 is 4 and 450 is 5. Any other
// value stores 0xFFFF and returns false.
bool VersionToMajor(int32_t version, uint32_t& major);

// Decimal value of the three low BCD digits (bits 0-11); higher bits are ignored and nibbles above 9
// are taken at face value (0x042F gives 435), as the container's writers produce them.
uint32_t DecodeBCD3(uint32_t value);
} // namespace Ostrel::FileStream
