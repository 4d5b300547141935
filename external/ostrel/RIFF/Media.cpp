/*
 * Passes byte operations up the parent chain to the root; on the way back each level moves its own
 * position by the bytes that really went through.
 */
#include "RIFF/Media.h"

namespace Ostrel::RIFF
{
void CMedia::Rewind()
{
    Seek(m_base + FormHeaderBytes);
}

size_t CMedia::Read(void* buffer, size_t length)
{
    const size_t n = m_parent ? m_parent->Read(buffer, length) : 0;
    m_position += static_cast<int64_t>(n);
    return n;
}

size_t CMedia::Write(const void* buffer, size_t length)
{
    const size_t n = m_parent ? m_parent->Write(buffer, length) : 0;
    m_position += static_cast<int64_t>(n);
    return n;
}

size_t CMedia::WriteAt(int64_t offset, const void* buffer, size_t length)
{
    return m_parent ? m_parent->WriteAt(offset, buffer, length) : 0;
}

size_t CMedia::Insert(const void* buffer, size_t length)
{
    const size_t n = m_parent ? m_parent->Insert(buffer, length) : 0;
    // Growth follows the count the parent reports: inserting 4 bytes into a chunk of size 12 makes
    // it 16 and stores 8.
    m_size += static_cast<int64_t>(n);
    m_position += static_cast<int64_t>(n);
    if (m_size > ChunkHeaderBytes)
    {
        uint8_t field[4];
        WriteU32LE(field, static_cast<uint32_t>(m_size - ChunkHeaderBytes));
        WriteAt(m_base + 4, field, sizeof field);
    }
    return n;
}

int64_t CMedia::Tell()
{
    return m_parent ? m_parent->Tell() : -1;
}

bool CMedia::Seek(int64_t offset)
{
    // Each level subtracts its own base: offset 44 is position 8 in a chunk at 36, and 44 in a
    // form at 0.
    m_position = offset - m_base;
    return m_parent ? m_parent->Seek(offset) : false;
}

void CMedia::AddChild(CMedia*) {}
} // namespace Ostrel::RIFF
