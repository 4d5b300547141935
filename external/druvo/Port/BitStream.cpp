/*
 * Reads and writes big-endian bit fields in a caller's buffer, and packs values into bytes that
 * carry seven bits each. A bit position and an overrun flag drive the sequential calls: a request
 * that does not fit sets the flag and leaves the position alone, and later sequential calls then
 * fail too. A caller can therefore run a series of calls and test the flag once at the end. The
 * seven-bit stream works on the same memory from the current byte, and the helpers at the end move
 * the main stream forward only when the whole value fitted.
 */
#include "druvo/Port/BitStream.h"

#include <cassert>
#include <cstring>

namespace Druvo::Port
{
namespace
{
// The low `count` bits set, for 1 to 32.
uint64_t LowBits(uint32_t count)
{
    return count == 32 ? 0xFFFFFFFFull : (1ull << count) - 1;
}

// The bytes that hold a field, big-endian in one word: at most five, as 32 bits may start anywhere
// inside a byte. `tailBits` are the bits of the last byte after the field.
struct SByteWindow
{
    uint32_t first;
    uint32_t last;
    uint32_t tailBits;
    uint64_t bytes;
};

// The caller has checked that the field lies in the buffer and that count is at least 1. For
// position 13 and count 6 the field covers bits 13 to 18, so first is 1, last is 2 and tailBits is
// 24 - 19 = 5.
SByteWindow LoadWindow(const uint8_t* buffer, uint32_t bitPosition, uint32_t count)
{
    SByteWindow window{bitPosition / 8, (bitPosition + count - 1) / 8, 0, 0};
    for (uint32_t i = window.first; i <= window.last; ++i)
        window.bytes = (window.bytes << 8) | buffer[i];
    window.tailBits = (window.last + 1) * 8 - (bitPosition + count);
    return window;
}
} // namespace

void CBitStream::Init(uint8_t* buffer, uint32_t sizeBits)
{
    m_buffer = buffer;
    // A null buffer gets size zero, so the bounds checks refuse any field before the pointer is
    // used.
    m_size = buffer ? sizeBits : 0;
    m_position = 0;
    m_overrun = false;
}

void CBitStream::Init(const SBuffer& buffer)
{
    // Sizes are kept in bits in 32 bits; a buffer of 512 MiB or more cannot be addressed.
    const uint32_t bytes = buffer.size > 0x1FFFFFFFu ? 0x1FFFFFFFu : buffer.size;
    // The clamp keeps this product in 32 bits: 0x1FFFFFFF * 8 is 0xFFFFFFF8, while one byte more
    // would wrap to zero.
    Init(buffer.data, bytes * 8);
}

// Returns the old position so that the caller can go back to it. The end itself is a valid target;
// moving there or back does not clear an earlier overrun.
uint32_t CBitStream::SetPosition(uint32_t positionBits)
{
    const uint32_t previous = m_position;
    if (positionBits > m_size)
        m_overrun = true;
    else
        m_position = positionBits;
    return previous;
}

uint32_t CBitStream::GetRemainingBits() const
{
    return m_overrun ? 0 : m_size - m_position;
}

bool CBitStream::Fits(uint32_t bitPosition, uint64_t count) const
{
    // The 64-bit count widens the sum, so a position near the 32-bit limit cannot wrap round and
    // pass.
    return bitPosition + count <= m_size;
}

// Leaves the position alone but does set the overrun flag on failure. An earlier overrun does not
// stop it.
uint32_t CBitStream::PeekBits(uint32_t bitPosition, uint32_t count)
{
    assert(count >= 1 && count <= 32);
    if (count == 0 || count > 32 || !Fits(bitPosition, count))
    {
        m_overrun = true;
        return 0;
    }
    const SByteWindow window = LoadWindow(m_buffer, bitPosition, count);
    return static_cast<uint32_t>((window.bytes >> window.tailBits) & LowBits(count));
}

uint32_t CBitStream::ReadBits(uint32_t count)
{
    assert(count >= 1 && count <= 32);
    if (m_overrun)
        return 0;
    uint32_t value;
    // Whole bytes at a byte boundary are joined directly, without building a window.
    if ((m_position & 7) == 0 && (count & 7) == 0 && Fits(m_position, count))
    {
        const uint8_t* p = m_buffer + m_position / 8;
        value = 0;
        for (uint32_t i = 0; i < count / 8; ++i)
            value = (value << 8) | p[i];
    }
    else
    {
        value = PeekBits(m_position, count);
        // The flag was clear on entry, so it can only come from this peek; returning here keeps
        // the position where it was.
        if (m_overrun)
            return 0;
    }
    m_position += count;
    return value;
}

void CBitStream::WriteBits(uint32_t value, uint32_t count)
{
    assert(count >= 1 && count <= 32);
    if (m_overrun || count == 0 || count > 32 || !Fits(m_position, count))
    {
        m_overrun = true;
        return;
    }
    const uint32_t offset = m_position & 7;
    uint8_t* p = m_buffer + m_position / 8;
    if (offset == 0 && (count & 7) == 0)
    {
        for (uint32_t i = count / 8; i > 0; --i)
            *p++ = static_cast<uint8_t>(value >> ((i - 1) * 8));
    }
    else
    {
        // Left-align the bits in a 40-bit window starting at the current byte: the first byte is
        // merged (its bits after the position are taken as zero), the rest are overwritten.
        const uint32_t end = offset + count;
        // With offset 3, count 7 and value 0x55, end is 10 and the shift 30: the first byte gets
        // 0x15 in its low five bits, and the second becomes 0x40.
        const uint64_t window = (static_cast<uint64_t>(value) & LowBits(count)) << (40 - end);
        p[0] = static_cast<uint8_t>(p[0] | (window >> 32));
        for (uint32_t i = 1; i * 8 < end; ++i)
            p[i] = static_cast<uint8_t>(window >> (32 - i * 8));
    }
    m_position += count;
}

// Patches a field anywhere without moving the position, keeping the neighbouring bits on both
// sides. WriteBits merges its first byte by OR, so bits already set there need this method to be
// cleared.
void CBitStream::WriteBitsAt(uint32_t bitPosition, uint32_t value, uint32_t count)
{
    assert(count >= 1 && count <= 32);
    if (count == 0 || count > 32 || !Fits(bitPosition, count))
    {
        m_overrun = true;
        return;
    }
    const SByteWindow window = LoadWindow(m_buffer, bitPosition, count);
    const uint64_t mask = LowBits(count) << window.tailBits;
    uint64_t bytes = (window.bytes & ~mask) | ((static_cast<uint64_t>(value) << window.tailBits) & mask);
    // The last byte sits lowest in the word, so storing runs backwards. The index is kept one too
    // high so that the unsigned counter can stop when first is 0.
    for (uint32_t i = window.last + 1; i > window.first; --i)
    {
        m_buffer[i - 1] = static_cast<uint8_t>(bytes);
        bytes >>= 8;
    }
}

void CBitStream::WriteBytes(const uint8_t* data, uint32_t count)
{
    assert(data || count == 0);
    if (m_overrun || (m_position & 7) != 0 || !Fits(m_position, count * 8ull))
    {
        m_overrun = true;
        return;
    }
    if (count > 0)
        std::memcpy(m_buffer + m_position / 8, data, count);
    m_position += count * 8;
}

// Works only from a byte boundary and copies nothing: the pointer leads into the stream's own
// buffer and is valid only as long as that is.
const uint8_t* CBitStream::ReadBytesInPlace(uint32_t count)
{
    if (m_overrun || (m_position & 7) != 0 || count > GetRemainingBytes())
    {
        m_overrun = true;
        return nullptr;
    }
    const uint8_t* p = m_buffer + m_position / 8;
    m_position += count * 8;
    return p;
}

void CBitStream::ReadBytes(uint8_t* out, uint32_t count)
{
    assert(out || count == 0);
    // On failure the output is left untouched, and the overrun flag is the only sign of it.
    const uint8_t* p = ReadBytesInPlace(count);
    if (p && count > 0)
        std::memcpy(out, p, count);
}

bool CBitStream::SkipBytes(uint32_t count)
{
    return ReadBytesInPlace(count) != nullptr;
}

// Takes a snapshot of the stream's place, which must be on a byte boundary. The stream does not
// follow, so the caller has to advance it afterwards.
void CBitStream7::Attach(CBitStream& stream)
{
    m_bitCount = 0;
    m_overrun = stream.HasOverrun() || (stream.GetPosition() & 7) != 0;
    m_data = stream.GetBuffer() ? stream.GetBuffer() + stream.GetPosition() / 8 : nullptr;
    m_size = m_overrun ? 0 : stream.GetRemainingBytes();
}

void CBitStream7::WriteBit7(bool bit)
{
    const uint32_t byte = m_bitCount / 7;
    if (m_overrun || byte >= m_size)
    {
        m_overrun = true;
        return;
    }
    // Bit 9 goes to byte 1 with mask 0x40 >> 2 = 0x10. The top bit of each byte touched is
    // cleared, and the other six keep their values.
    const uint8_t mask = static_cast<uint8_t>(0x40 >> (m_bitCount % 7));
    uint8_t b = static_cast<uint8_t>(m_data[byte] & 0x7F);
    b = bit ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
    m_data[byte] = b;
    ++m_bitCount;
}

void CBitStream7::WriteBits7(uint32_t value, uint32_t count)
{
    assert(count <= 32);
    for (uint32_t i = count; i > 0; --i)
        WriteBit7(((value >> (i - 1)) & 1) != 0);
}

bool CBitStream7::ReadBit7()
{
    const uint32_t byte = m_bitCount / 7;
    if (m_overrun || byte >= m_size)
    {
        m_overrun = true;
        return false;
    }
    const bool bit = (m_data[byte] & (0x40 >> (m_bitCount % 7))) != 0;
    ++m_bitCount;
    return bit;
}

uint32_t CBitStream7::ReadBits7(uint32_t count)
{
    assert(count <= 32);
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i)
        value = (value << 1) | (ReadBit7() ? 1u : 0u);
    return value;
}

namespace
{
void Write7(CBitStream& stream, uint32_t value, uint32_t count)
{
    CBitStream7 seven;
    seven.Attach(stream);
    seven.WriteBits7(value, count);
    // Zero bits fill the last group of seven: 16 bits take three bytes with 5 filler bits, 32 bits
    // take five with 3. So 0xFFFF is stored as 0x7F, 0x7F, 0x60.
    for (uint32_t k = count; k % 7 != 0; ++k)
        seven.WriteBit7(false);
    if (seven.HasOverrun())
        stream.MarkOverrun();
    else
        stream.SetPosition(stream.GetPosition() + seven.GetBytesUsed() * 8);
}

uint32_t Read7(CBitStream& stream, uint32_t count)
{
    CBitStream7 seven;
    seven.Attach(stream);
    const uint32_t value = seven.ReadBits7(count);
    // Steps over the filler bits, so that the bytes used match what Write7 produced for the same
    // count.
    for (uint32_t k = count; k % 7 != 0; ++k)
        seven.ReadBit7();
    if (seven.HasOverrun())
    {
        stream.MarkOverrun();
        // Bits past the end were read as zeros, so the partial value is dropped.
        return 0;
    }
    stream.SetPosition(stream.GetPosition() + seven.GetBytesUsed() * 8);
    return value;
}
} // namespace

void Write7U8(CBitStream& stream, uint8_t value)
{
    // Only seven bits are kept: 0x85 is stored as 0x05.
    stream.WriteU8(static_cast<uint8_t>(value & 0x7F));
}
void Write7U16(CBitStream& stream, uint16_t value)
{
    Write7(stream, value, 16);
}
void Write7U32(CBitStream& stream, uint32_t value)
{
    Write7(stream, value, 32);
}
uint8_t Read7U8(CBitStream& stream)
{
    return static_cast<uint8_t>(stream.ReadU8() & 0x7F);
}
uint16_t Read7U16(CBitStream& stream)
{
    return static_cast<uint16_t>(Read7(stream, 16));
}
uint32_t Read7U32(CBitStream& stream)
{
    return Read7(stream, 32);
}
} // namespace Druvo::Port
