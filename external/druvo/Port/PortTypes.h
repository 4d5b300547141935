#pragma once

#include <cstdint>

namespace Druvo::Port
{
// Protocol ids 0 .. 14 have a slot in every port's protocol table.
constexpr int ProtocolCount = 15;

// Frame layout: a 16-byte header of four big-endian 32-bit values (total length, protocol id,
// protocol version, message code), the payload, and a big-endian CRC-16 (initial value 0xFFFF) over
// everything before it.
constexpr uint32_t FrameHeaderBytes = 16;
constexpr uint32_t FrameTrailerBytes = 2;
constexpr uint32_t FrameOverheadBytes = FrameHeaderBytes + FrameTrailerBytes;
constexpr uint16_t FrameCrcInit = 0xFFFF;
// The largest block one USB read delivers, and so the largest frame the program can receive.
constexpr uint32_t MaxReceiveFrameBytes = 0xC000;

// Header of the frame being delivered, as the port parsed it.
struct SHeader
{
    int32_t protocolId = 0;
    int32_t version = 0;
    int32_t code = 0;
    bool is7Bit = false;        // fields in their 7-bit forms; never set on USB
    uint32_t payloadLength = 0; // total length - 18
};

// Port result codes (0 = success). From 13 on a code stands for a USB layer error (see the USB port).
enum EPortCode : int32_t
{
    PortOk = 0,
    PortFailure = 1,
    PortCrcError = 2,        // a received frame's CRC-16 does not match
    PortBufferSizeError = 3, // a received frame's length field, or its fields, disagree with its size
    PortUnknownProtocol = 4, // protocol id outside 0 .. 14
    PortUnregisteredProtocol = 5,
    PortSendFailed = 6,
    PortUnknownMessage = 7,
    PortFirstUsbCode = 13,
};

struct SPortResult
{
    int32_t code = PortOk;
    // With a USB code: the USB backend's result that caused it, as its number (a
    // Velloria::Platform::EUsbResult; 0, Success: none), for the USB port to word.
    int32_t cause = 0;
};
} // namespace Druvo::Port
