/*
 * Converts between SFrame values and the big-endian bytes of one transfer. BuildFrame and
 * ParseFrame mirror each other: both start the CRC at 0xFFFF and run it over everything before the
 * last two bytes, so a change of layout or start value must be made in both.
 */
#include "engine/Frame.h"

#include "Common/Crc16.h"

namespace VirtualInstrument
{
void AppendU8(std::vector<uint8_t>& out, uint8_t value)
{
    out.push_back(value);
}

void AppendU16BE(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void AppendU32BE(std::vector<uint8_t>& out, uint32_t value)
{
    AppendU16BE(out, static_cast<uint16_t>(value >> 16));
    AppendU16BE(out, static_cast<uint16_t>(value));
}

uint16_t ReadU16BE(const uint8_t* data)
{
    return static_cast<uint16_t>((data[0] << 8) | data[1]);
}

uint32_t ReadU32BE(const uint8_t* data)
{
    return (static_cast<uint32_t>(ReadU16BE(data)) << 16) | ReadU16BE(data + 2);
}

std::vector<uint8_t> BuildFrame(uint32_t protocolId, uint32_t version, uint32_t code,
                                const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out;
    out.reserve(FrameOverheadBytes + payload.size());
    // The length counts header and CRC as well: a 4-byte payload gives 22.
    AppendU32BE(out, static_cast<uint32_t>(FrameOverheadBytes + payload.size()));
    AppendU32BE(out, protocolId);
    AppendU32BE(out, version);
    AppendU32BE(out, code);
    out.insert(out.end(), payload.begin(), payload.end());
    // Computed while out still lacks the trailer, so it covers just header and payload.
    AppendU16BE(out, Crc16Update(out.data(), static_cast<uint32_t>(out.size()), 0xFFFF));
    return out;
}

std::string ParseFrame(const uint8_t* data, size_t size, SFrame& frame)
{
    // Must come first: the fixed offsets and the subtractions from size below rely on at least 18
    // bytes.
    if (size < FrameOverheadBytes)
        return "short frame: " + std::to_string(size) + " bytes";
    const uint32_t length = ReadU32BE(data);
    if (length != size)
        return "length field " + std::to_string(length) + " but " + std::to_string(size) + " bytes";
    const uint16_t expected = Crc16Update(data, static_cast<uint32_t>(size - 2), 0xFFFF);
    const uint16_t received = ReadU16BE(data + size - 2);
    if (expected != received)
        return "CRC mismatch: received " + std::to_string(received) + ", computed " + std::to_string(expected);
    // frame is written only after every check has passed, so a rejected transfer leaves it
    // unchanged.
    frame.protocolId = ReadU32BE(data + 4);
    frame.version = ReadU32BE(data + 8);
    frame.code = ReadU32BE(data + 12);
    frame.payload.assign(data + FrameHeaderBytes, data + size - FrameTrailerBytes);
    return {};
}
} // namespace VirtualInstrument
