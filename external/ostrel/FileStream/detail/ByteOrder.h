/*
 * Builds and splits 16- and 32-bit integers byte by byte with shifts, so results depend on neither
 * the host's byte order nor the pointer's alignment.
 */
#pragma once

#include <cstdint>

// Fixed-width fields of the container headers: each call states width and byte order.
namespace Ostrel::FileStream::detail
{
inline uint16_t ReadU16LE(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t ReadU32LE(const uint8_t* p)
{
    // The bytes are widened before shifting: as an int, 0x80 << 24 would not fit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t ReadU16BE(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}
inline uint32_t ReadU32BE(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void WriteU16LE(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void WriteU32LE(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
} // namespace Ostrel::FileStream::detail
