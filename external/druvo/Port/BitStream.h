#pragma once

#include <cstdint>

namespace Druvo::Port
{
// A byte buffer and its length, as handed around by the port and the USB layer.
struct SBuffer
{
    uint8_t* data = nullptr;
    uint32_t size = 0; // bytes
};

// Bit cursor over a byte buffer that it does not own. Fields are written and read most significant
// bit first, so every multi-byte number on the wire is big-endian.
//
// The caller's part, asserted in debug builds: a field count is 1 .. 32 bits, and a byte run of
// one byte or more comes with a buffer.
//
// Bounds: the stream never reads or writes outside [0, size). A read that would cross the end
// returns 0 and a write that would cross it writes nothing; either marks the stream as overrun, and
// an overrun stream stays overrun (every later read returns 0, every later write is dropped) until
// it is initialised again. Readers check HasOverrun() once after the last field instead of after
// each one; a frame that made its reader overrun is a bad frame.
class CBitStream
{
  public:
    CBitStream() = default;
    CBitStream(uint8_t* buffer, uint32_t sizeBits) { Init(buffer, sizeBits); }
    explicit CBitStream(const SBuffer& buffer) { Init(buffer); }

    // Binds to the buffer; position 0, overrun cleared.
    void Init(uint8_t* buffer, uint32_t sizeBits);
    void Init(const SBuffer& buffer);

    uint32_t GetPosition() const { return m_position; }
    // Moves the cursor (in bits) and returns the previous position. A position past the end marks
    // the stream overrun.
    uint32_t SetPosition(uint32_t positionBits);
    uint8_t* GetBuffer() const { return m_buffer; }
    uint32_t GetSize() const { return m_size; } // bits
    // Bits between the position and the end (0 once overrun).
    uint32_t GetRemainingBits() const;
    uint32_t GetRemainingBytes() const { return GetRemainingBits() / 8; }
    bool HasOverrun() const { return m_overrun; }
    // Marks the stream overrun, as a reader does for a frame that declares more than it holds.
    void MarkOverrun() { m_overrun = true; }

    uint8_t ReadU8() { return static_cast<uint8_t>(ReadBits(8)); }
    uint16_t ReadU16() { return static_cast<uint16_t>(ReadBits(16)); }
    uint32_t ReadU32() { return ReadBits(32); }
    int32_t ReadS32() { return static_cast<int32_t>(ReadBits(32)); }
    // Reads count (1..32) bits at the position and advances.
    uint32_t ReadBits(uint32_t count);
    // The count (1..32) bits at bitPosition; the position does not move. Outside the buffer: 0 and
    // the stream is marked overrun.
    uint32_t PeekBits(uint32_t bitPosition, uint32_t count);

    void WriteU8(uint8_t value) { WriteBits(value, 8); }
    void WriteU16(uint16_t value) { WriteBits(value, 16); }
    void WriteU32(uint32_t value) { WriteBits(value, 32); }
    void WriteS32(int32_t value) { WriteBits(static_cast<uint32_t>(value), 32); }
    // Writes the low count (1..32) bits at the position and advances. The bits after the position in
    // the current byte must be zero (they are merged in); the bytes after it are overwritten.
    void WriteBits(uint32_t value, uint32_t count);
    // Writes the low count (1..32) bits of value at bitPosition keeping every other bit of the bytes
    // it touches; the position does not move. Used for fields known only later (frame length, counts).
    void WriteBitsAt(uint32_t bitPosition, uint32_t value, uint32_t count);

    // Byte runs (data fields). The position must be on a byte boundary; otherwise, or when the run
    // does not fit, the stream is marked overrun and nothing is copied.
    void WriteBytes(const uint8_t* data, uint32_t count);
    void ReadBytes(uint8_t* out, uint32_t count);
    // Returns a pointer to count bytes inside the buffer and moves past them (no copy), or nullptr
    // (overrun) when they are not all there.
    const uint8_t* ReadBytesInPlace(uint32_t count);
    // Moves past count bytes without reading them; false (overrun) when they are not all there.
    bool SkipBytes(uint32_t count);

  private:
    bool Fits(uint32_t bitPosition, uint64_t count) const;

    uint8_t* m_buffer = nullptr;
    uint32_t m_size = 0;     // bits
    uint32_t m_position = 0; // bits
    bool m_overrun = false;
};

// Cursor that packs bits into the low seven bits of each byte, for links that cannot carry bytes
// with the top bit set. Bit k of the run lands in byte k / 7 under mask 0x40 >> (k mod 7); every
// byte touched gets its top bit cleared.
class CBitStream7
{
  public:
    // Starts at the main stream's current byte; size = the bytes from there to its end.
    void Attach(CBitStream& stream);
    void WriteBits7(uint32_t value, uint32_t count);
    void WriteBit7(bool bit);
    uint32_t ReadBits7(uint32_t count);
    bool ReadBit7();
    // Whole 7-bit bytes used so far.
    uint32_t GetBytesUsed() const { return m_bitCount / 7; }
    bool HasOverrun() const { return m_overrun; }

  private:
    uint32_t m_bitCount = 0;
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0; // bytes
    bool m_overrun = false;
};

// 7-bit forms of numbers (the control protocol's, when the frame header asks for them): a 16-bit
// value takes 3 bytes (21 bits, zero-padded), a 32-bit value 5 bytes (35 bits), an 8-bit value is the
// plain byte value AND 0x7F. The main stream advances by the bytes used.
void Write7U8(CBitStream& stream, uint8_t value);
void Write7U16(CBitStream& stream, uint16_t value);
void Write7U32(CBitStream& stream, uint32_t value);
uint8_t Read7U8(CBitStream& stream);
uint16_t Read7U16(CBitStream& stream);
uint32_t Read7U32(CBitStream& stream);
} // namespace Druvo::Port
