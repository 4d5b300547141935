#pragma once

#include <cstdint>

namespace Ostrel::Codec
{
class CBinOutput;
}

// Sizes, tags and coded values of the tagged blocks of the instrument's sample files. Every
// multi-byte value is big-endian and every block is a whole number of 24-bit words.
namespace Ostrel::Codec::BlockFormat
{
// Tag (3 ASCII bytes), NUL, version byte, 32-bit length of the data after the head.
constexpr int HeadBytes = 9;

constexpr char FileTag[] = "VOS";
constexpr char HeaderTag[] = "hdr";
constexpr char MapTag[] = "map";
constexpr char SampleTag[] = "stk";
constexpr char ParamTag[] = "par";
constexpr char StyleTag[] = "sty";

constexpr uint8_t FileTagVersion = 8;
constexpr uint8_t HeaderVersion = 8;
constexpr uint8_t MapVersion = 9;
constexpr uint8_t SampleVersion = 8;
constexpr uint8_t ParamVersion = 9;
constexpr uint8_t StyleVersion = 5;

constexpr uint32_t HeaderLength = 18;
constexpr uint32_t MapFixedLength = 786; // plus MapEntryBytes per sample entry
constexpr uint32_t MapEntryBytes = 12;
constexpr int MapKeys = 128;
constexpr uint32_t ParamFixedLength = 54; // plus the parameter bytes, padded to whole words
constexpr int ParamNameBytes = 33;
constexpr uint32_t StyleLength = 9;

// The "stk" header, head included, before the zero fill and the segments.
constexpr int SampleHeaderBytes = 96;
// The instrument fetches coded sample data in pages of 127 words; the loop part starts on a page.
constexpr int PageWords = 127;
// Bit 23 of the end word marks it; its low bits hold 24 x channels.
constexpr uint32_t EndWordFlag = 0x800000;

// Segment control word: restart (bit 23), width - 1 (bits 19-22), order (bits 14-18), count (0-13).
constexpr uint32_t RestartBit = 1u << 23;
constexpr int WidthShift = 19;
constexpr int OrderShift = 14;
constexpr int MaxSegmentValues = 16383;
constexpr int MaxWidth = 16;
constexpr int MaxOrder = 4;

// Gain: 10^(dB / 20) x 2^20, truncated, 24 bits (0 dB is 0x100000).
uint32_t GainCode(double dB);
// Detune: cents x 256 / 100 truncated toward zero, 24-bit two's complement (1/256 semitone).
uint32_t DetuneCode(int cents);
// Envelope: -2^23 x 0.01^(1 / (rate x seconds)) truncated, 24-bit two's complement; the factor per
// sample that falls to -40 dB after `seconds`. Zero or negative times give -2^23 (0x800000).
uint32_t EnvelopeCode(double seconds, int rate);

// A block's head: the three characters of tag, a zero byte, the version and the payload length.
void WriteHead(CBinOutput& out, const char* tag, uint8_t version, uint32_t length);
} // namespace Ostrel::Codec::BlockFormat
