/*
 * Moves a chunk's header and payload between memory and the medium behind its parent. A chunk
 * takes its base from where the parent stands, so the parent must be placed before construction,
 * LoadFrom or SaveTo. Header and payload writes both go through Put, which overwrites up to m_size
 * and inserts what lies beyond. ReadData and Put first seek to base plus position, because other
 * chunks move the same file position.
 */
#include "RIFF/Chunk.h"

#include "RIFF/Form.h"

#include <algorithm>
#include <cassert>

namespace Ostrel::RIFF
{
CChunk::CChunk(CMedia* parent) : CMedia(parent)
{
    m_base = parent->GetBase() + parent->GetPosition();
    parent->AddChild(this);
    ReadHeader();
}

CChunk::~CChunk()
{
    // The parent outlives its chunks (they read through it); forget this one in its list.
    if (auto* form = dynamic_cast<CForm*>(m_parent))
        form->ForgetChild(this);
}

void CChunk::Rewind()
{
    Seek(m_base + ChunkHeaderBytes);
}

void CChunk::ReadHeader()
{
    uint8_t field[4] = {0, 0, 0, 0};
    Seek(m_base);
    size_t got = Read(field, 4);
    m_id = ReadU32LE(field);
    // A short second read must leave zeros in the size, not bytes of the id.
    std::fill(field, field + 4, 0);
    Seek(m_base + 4);
    got += Read(field, 4);
    // Widened before the addition, so a stored 0xFFFFFFFF becomes 4294967303 and does not wrap; a
    // stored 5 becomes 13.
    m_size = static_cast<int64_t>(ReadU32LE(field)) + ChunkHeaderBytes;
    m_headerComplete = got == 8;
    m_position = ChunkHeaderBytes;
}

void CChunk::Rebind(CMedia* parent)
{
    if (parent != m_parent)
    {
        // Must come before m_parent changes: the destructor reaches only the current parent, so
        // the old form would keep this chunk in its list.
        if (auto* form = dynamic_cast<CForm*>(m_parent))
            form->ForgetChild(this);
        m_parent = parent;
        parent->AddChild(this);
    }
    m_base = parent->GetBase() + parent->GetPosition();
}

void CChunk::LoadFrom(CMedia* parent)
{
    const int64_t position = m_position;
    Rebind(parent);
    m_position = position;
    uint8_t field[4] = {0, 0, 0, 0};
    Seek(m_base + m_position);
    size_t got = Read(field, 4);
    m_id = ReadU32LE(field);
    std::fill(field, field + 4, 0);
    got += Read(field, 4);
    m_size = static_cast<int64_t>(ReadU32LE(field)) + ChunkHeaderBytes;
    m_headerComplete = got == 8;
}

void CChunk::PutHeader()
{
    uint8_t header[8];
    WriteU32LE(header, m_id);
    WriteU32LE(header + 4, static_cast<uint32_t>(m_size - ChunkHeaderBytes));
    Put(header, sizeof header);
}

void CChunk::SaveTo(CMedia* parent)
{
    const int64_t position = m_position;
    Rebind(parent);
    m_position = position;
    PutHeader();
}

size_t CChunk::ReadData(void* buffer, size_t length, int pad)
{
    assert((buffer || length == 0) && (pad == 0 || pad == 1));
    Seek(m_base + m_position);
    const size_t n = Read(buffer, length);
    if (pad == 1 && (length & 1))
    {
        uint8_t scratch = 0;
        Seek(m_base + m_position);
        Read(&scratch, 1);
    }
    return n;
}

size_t CChunk::WriteData(const void* buffer, size_t length, int pad)
{
    assert((buffer || length == 0) && (pad == 0 || pad == 1));
    size_t n = Put(buffer, length);
    if (pad == 1 && (length & 1))
    {
        const uint8_t zero = 0;
        // The pad byte counts here, unlike in ReadData: 5 bytes with pad 1 return 6 when all are
        // written.
        n += Put(&zero, 1);
    }
    return n;
}

size_t CChunk::Put(const void* buffer, size_t length)
{
    assert(buffer || length == 0);
    Seek(m_base + m_position);
    // With m_size 13, position 11 and 6 bytes to put, room is 2: two bytes overwrite and four are
    // inserted. A position past the chunk's end gives room 0, so everything is inserted.
    const int64_t room = std::max<int64_t>(0, m_size - m_position);
    const size_t k = static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(length)));
    size_t n = 0;
    if (k > 0)
        n += Write(buffer, k);
    if (length > k)
        n += Insert(static_cast<const uint8_t*>(buffer) + k, length - k);
    return n;
}

wxString CChunk::TagToText(FourCC code)
{
    // For example, 0x46464952 gives "RIFF".
    return wxString::Format("%c%c%c%c", static_cast<char>(code & 0xFF), static_cast<char>((code >> 8) & 0xFF),
                            static_cast<char>((code >> 16) & 0xFF), static_cast<char>((code >> 24) & 0xFF));
}
} // namespace Ostrel::RIFF
