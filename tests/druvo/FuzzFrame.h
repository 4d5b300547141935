#pragma once

#include "Common/Crc16.h"

#include <cstdint>
#include <vector>

// Making a fuzzer's bytes agree with the frame check, so that the payload reaches the readers.
// Both expect a frame of at least the 18 bytes of header and trailer.

// The frame's own size into its length field (the first four bytes, big-endian).
inline void PutFrameLength(std::vector<uint8_t>& frame)
{
    const auto length = static_cast<uint32_t>(frame.size());
    frame[0] = static_cast<uint8_t>(length >> 24), frame[1] = static_cast<uint8_t>(length >> 16);
    frame[2] = static_cast<uint8_t>(length >> 8), frame[3] = static_cast<uint8_t>(length);
}

// The CRC-16 of every byte before the trailer into the trailer (the last two bytes, big-endian).
inline void PutFrameCrc(std::vector<uint8_t>& frame)
{
    const size_t size = frame.size();
    const uint16_t crc = Crc16Update(frame.data(), static_cast<uint32_t>(size - 2), 0xFFFF);
    frame[size - 2] = static_cast<uint8_t>(crc >> 8);
    frame[size - 1] = static_cast<uint8_t>(crc);
}
