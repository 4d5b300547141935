#pragma once

#include <cstdint>

// The envelope between the virtual backend and a virtual instrument. Each instrument listens on
// one Unix SOCK_SEQPACKET socket in the folder named by VELLORIA_VIRTUAL_INSTRUMENTS; one
// connection is one session, and each datagram is one message whose first byte is its kind.
// A bulk frame travels whole in one datagram after its kind byte.
//
// Socket file names: "<name>.sock" lists the instrument under the control interface row;
// "<name>.row<N>.sock" (N = 1..4) under row N.

namespace Velloria::VirtualWire
{
inline constexpr const char* FolderVariable = "VELLORIA_VIRTUAL_INSTRUMENTS";
inline constexpr const char* SocketSuffix = ".sock";

// Host to instrument.
inline constexpr uint8_t KindOpen = 0x01;        // [mode: 0 query, 1 data]
inline constexpr uint8_t KindDriverQuery = 0x02; // [query: EDriverQuery]
inline constexpr uint8_t KindControl = 0x03;     // [8-byte setup packet]
inline constexpr uint8_t KindBulkOut = 0x04;     // [frame bytes]
inline constexpr uint8_t KindInterruptOn = 0x05; // [0 off, 1 on]
// Instrument to host.
inline constexpr uint8_t KindOpenReply = 0x81;       // [status]
inline constexpr uint8_t KindDriverReply = 0x82;     // [status][answer bytes]
inline constexpr uint8_t KindControlReply = 0x83;    // [status][data stage bytes]
inline constexpr uint8_t KindBulkIn = 0x84;          // [frame bytes]
inline constexpr uint8_t KindInterruptRecord = 0x85; // [16 bytes]

inline constexpr uint8_t StatusOk = 0;
inline constexpr uint8_t StatusBusy = 1;  // open: another session holds the instrument
inline constexpr uint8_t StatusStall = 2; // request refused

inline constexpr uint8_t OpenModeQuery = 0;
inline constexpr uint8_t OpenModeData = 1;

// Driver queries; the answers are those of the maker's driver.
inline constexpr uint8_t QueryDriverName = 0;        // up to 255 bytes of text
inline constexpr uint8_t QueryManufacturerIndex = 1; // 1 byte
inline constexpr uint8_t QueryProductIndex = 2;      // 1 byte
inline constexpr uint8_t QuerySerialIndex = 3;       // 1 byte
inline constexpr uint8_t QueryInterfaceIndex = 4;    // 1 byte
inline constexpr uint8_t QueryInterfaceNumber = 5;   // 2 bytes, little-endian

// Largest datagram: a kind byte and a whole transfer.
inline constexpr uint32_t MaxDatagramBytes = 1 + 0xC000;
} // namespace Velloria::VirtualWire
