#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The instrument's USB frame: a 16-byte header of four big-endian 32-bit values (total length,
// protocol id, protocol version, message code), the payload, and a big-endian CRC-16 over every
// byte before it (polynomial 0x1021, initial value 0xFFFF). One frame is one bulk transfer.

namespace VirtualInstrument
{
inline constexpr uint32_t FrameHeaderBytes = 16;
inline constexpr uint32_t FrameTrailerBytes = 2;
inline constexpr uint32_t FrameOverheadBytes = FrameHeaderBytes + FrameTrailerBytes;
// Protocol ids the firmware knows are 0..14.
inline constexpr uint32_t ProtocolIdCount = 15;

struct SFrame
{
    uint32_t protocolId = 0;
    uint32_t version = 0;
    uint32_t code = 0;
    std::vector<uint8_t> payload;
};

// Builds the bytes of a frame: header, payload, CRC trailer.
std::vector<uint8_t> BuildFrame(uint32_t protocolId, uint32_t version, uint32_t code,
                                const std::vector<uint8_t>& payload);

// Checks and splits received bytes. Returns an empty text and fills frame when the bytes are a
// whole frame with a matching length field and CRC; otherwise the reason the frame is bad
// ("short frame", "length field ...", "CRC mismatch ...").
std::string ParseFrame(const uint8_t* data, size_t size, SFrame& frame);

// Big-endian field writers and readers for protocol handlers: append, and read at an offset (bounds checked
// by the caller against the payload size).
void AppendU8(std::vector<uint8_t>& out, uint8_t value);
void AppendU16BE(std::vector<uint8_t>& out, uint16_t value);
void AppendU32BE(std::vector<uint8_t>& out, uint32_t value);
uint16_t ReadU16BE(const uint8_t* data);
uint32_t ReadU32BE(const uint8_t* data);
} // namespace VirtualInstrument
