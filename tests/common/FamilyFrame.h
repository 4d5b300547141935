#pragma once

// Builds instrument-link frames byte by byte for tests of the message families: the 16-byte header
// of four big-endian numbers, the payload, the CRC-16 trailer. Payloads are written in tests as
// the bytes the instrument sends; Be32 spells a 32-bit field.

#include "Common/Crc16.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

using FrameBytes = std::vector<uint8_t>;

inline FrameBytes FamilyFrame(uint32_t protocolId, uint32_t version, uint32_t code, const FrameBytes& payload)
{
    FrameBytes b;
    for (uint32_t v : {static_cast<uint32_t>(18 + payload.size()), protocolId, version, code})
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<uint8_t>(v >> s));
    b.insert(b.end(), payload.begin(), payload.end());
    const uint16_t crc = Crc16Update(b.data(), static_cast<uint32_t>(b.size()), 0xFFFF);
    b.push_back(static_cast<uint8_t>(crc >> 8));
    b.push_back(static_cast<uint8_t>(crc));
    return b;
}

// Concatenates byte runs: Join({{1, 2}, Be32(7)}).
inline FrameBytes Join(std::initializer_list<FrameBytes> parts)
{
    FrameBytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline FrameBytes Be32(uint32_t v)
{
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

// Frames of the display (protocol 6), note-event (13) and instrument-control (10) families, at the
// version each speaks unless another is given.
inline FrameBytes UIFrame(uint32_t code, const FrameBytes& payload, uint32_t version = 1)
{
    return FamilyFrame(6, version, code, payload);
}

inline FrameBytes NoteFrame(uint32_t code, const FrameBytes& payload, uint32_t version = 0)
{
    return FamilyFrame(13, version, code, payload);
}

inline FrameBytes InstrFrame(uint32_t code, const FrameBytes& payload, uint32_t version = 2)
{
    return FamilyFrame(10, version, code, payload);
}
