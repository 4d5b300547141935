#pragma once

#include <cstdint>

namespace Ostrel::RIFF
{
// A four-character code as the bytes stand in the file: the first character in the low byte.
using FourCC = uint32_t;

constexpr FourCC MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<FourCC>(static_cast<uint8_t>(a)) | (static_cast<FourCC>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<FourCC>(static_cast<uint8_t>(c)) << 16) | (static_cast<FourCC>(static_cast<uint8_t>(d)) << 24);
}

// Ids of the chunks that hold further chunks ("forms"): their payload starts with a form type.
constexpr FourCC TagRIFF = MakeFourCC('R', 'I', 'F', 'F');
constexpr FourCC TagFORM = MakeFourCC('F', 'O', 'R', 'M');
constexpr FourCC TagLIST = MakeFourCC('L', 'I', 'S', 'T');
constexpr FourCC TagWAVE = MakeFourCC('W', 'A', 'V', 'E');
constexpr FourCC TagFmt = MakeFourCC('f', 'm', 't', ' ');
constexpr FourCC TagData = MakeFourCC('d', 'a', 't', 'a');
// Four blanks: the form type of a form before it is read.
constexpr FourCC TagBlank = MakeFourCC(' ', ' ', ' ', ' ');

// A chunk header: 4 bytes of id, then the payload size as u32 little-endian (header not counted).
constexpr int64_t ChunkHeaderBytes = 8;
// A form's payload starts with its 4-byte form type; its first child follows at offset 12.
constexpr int64_t FormHeaderBytes = 12;

inline bool IsFormId(FourCC id)
{
    return id == TagRIFF || id == TagFORM || id == TagLIST;
}

// Little-endian field access on byte buffers; no struct is laid over file bytes.
inline uint16_t ReadU16LE(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t ReadU32LE(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteU16LE(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteU32LE(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
} // namespace Ostrel::RIFF
