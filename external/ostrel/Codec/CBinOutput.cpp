/*
 * Collects bytes in a fixed buffer and passes them to WriteBlock with the payload offset of the
 * first one. Full buffers, Flush and Seek all go through HandOver, which stops calling the sink
 * after its first refusal. The memory sink stores at the given offset, so seeking back overwrites
 * earlier bytes.
 */
#include "Codec/CBinOutput.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace Ostrel::Codec
{
// At least one byte, so Put8 finds a free slot before its flush check.
CBinOutput::CBinOutput(int capacity) : m_capacity(std::max(capacity, 1)), m_buffer(m_capacity) {}

CBinOutput::~CBinOutput() = default;

void CBinOutput::PutBytes(const uint8_t* bytes, int count)
{
    while (count > 0)
    {
        const int n = std::min(count, m_capacity - m_fill);
        std::memcpy(m_buffer.data() + m_fill, bytes, static_cast<size_t>(n));
        m_fill += n;
        bytes += n;
        count -= n;
        if (m_fill >= m_capacity)
            Flush();
    }
}

void CBinOutput::PutZeros(int count)
{
    assert(count >= 0);
    while (count > 0)
    {
        const int chunk = std::min(count, m_capacity - m_fill);
        std::memset(m_buffer.data() + m_fill, 0, chunk);
        m_fill += chunk;
        count -= chunk;
        if (m_fill >= m_capacity)
            Flush();
    }
}

void CBinOutput::HandOver()
{
    if (m_fill > 0 && !m_failed && !WriteBlock(m_buffer.data(), m_fill, m_position))
        m_failed = true;
}

void CBinOutput::Flush()
{
    HandOver();
    // Advances even after a failure, so Tell keeps counting the dropped bytes.
    m_position += m_fill;
    m_fill = 0;
}

void CBinOutput::Seek(int64_t position)
{
    assert(position >= 0); // payload offsets start at 0
    HandOver();
    m_fill = 0;
    m_position = position;
}

const std::vector<uint8_t>& CBinOutputMemory::GetBytes()
{
    Flush();
    return m_bytes;
}

bool CBinOutputMemory::WriteBlock(const uint8_t* bytes, int count, int64_t position)
{
    assert(count >= 0 && (bytes || count == 0));
    if (position < 0)
        return false;
    const size_t end = static_cast<size_t>(position) + static_cast<size_t>(count);
    // A gap left by seeking forward reads as zeros.
    if (m_bytes.size() < end)
        m_bytes.resize(end, 0);
    std::memcpy(m_bytes.data() + position, bytes, count);
    return true;
}
} // namespace Ostrel::Codec
