#pragma once

#include <cstdint>

// CRC-16 with polynomial 0x1021, most significant bit first, no reflection and no final XOR.
// Every caller starts from 0xFFFF (CRC-16/IBM-3740, "CCITT-FALSE") and chains the running value
// when a buffer is processed in blocks. Guards the BIN container and every USB port frame.

// Fills the lookup table. A namespace-scope initialiser calls it before main(); calling it again is
// harmless. Crc16Update must not run before it.
void Crc16InitTable();

// Returns the running value after `length` bytes. Thread-safe (the table is read-only).
uint16_t Crc16Update(const uint8_t* data, uint32_t length, uint16_t crc);

// Byte-at-a-time reference with the same result, kept for tests and benchmarks.
uint16_t Crc16UpdateReference(const uint8_t* data, uint32_t length, uint16_t crc);

// Adds each byte (0..255) to the running sum, modulo 2^32 (the program container's check).
uint32_t ByteSum(const uint8_t* data, uint32_t length, uint32_t sum);

// True for the file-transfer protocol versions this program speaks: 3 to 10.
bool IsSupportedFileTransferVersion(uint32_t version);
