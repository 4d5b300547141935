/*
 * Decodes BCD version numbers and maps the supported ones to a major version.
 */
#include "FileStream/Version.h"

namespace Ostrel::FileStream
{
bool VersionToMajor(int32_t version, uint32_t& major)
{
    switch (version)
    {
    case 440:
        major = 4;
        return true;
    case 450:
        major = 5;
        return true;
    default:
        major = 0xFFFF;
        return false;
    }
}

uint32_t DecodeBCD3(uint32_t value)
{
    // For 0x0450 this is 0 + 5 * 10 + 4 * 100 = 450.
    return (value & 0xF) + ((value >> 4) & 0xF) * 10 + ((value >> 8) & 0xF) * 100;
}
} // namespace Ostrel::FileStream
