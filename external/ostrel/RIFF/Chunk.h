#pragma once

#include "RIFF/Media.h"

#include <wx/string.h>

namespace Ostrel::RIFF
{
// One RIFF chunk: 4-byte id, u32 LE payload size, payload, a zero pad byte after an odd payload.
// In memory the size is the whole chunk (stored size + 8); position 8 is the first payload byte.
class CChunk : public CMedia
{
  public:
    // Reads the header at the parent's current absolute position: base = that position, then the id
    // and the stored size; position ends at 8. Nothing is verified: bytes past the end of the file
    // read as 0 (a header wholly past the end gives id 0 and size 8); IsHeaderComplete tells.
    explicit CChunk(CMedia* parent);
    ~CChunk() override;

    // Seeks to the first payload byte (base + 8).
    void Rewind() override;

    // Rebinds the chunk to a parent (base = the parent's current absolute position, position
    // kept) and reads the header again (a form also its type).
    virtual void LoadFrom(CMedia* parent);
    // Rebinds the same way and writes the header (a form also its type) with Put.
    virtual void SaveTo(CMedia* parent);

    FourCC GetId() const { return m_id; }
    // False when the 8 header bytes could not all be read (end of file).
    bool IsHeaderComplete() const { return m_headerComplete; }

    int64_t GetDataLength() const { return m_size - ChunkHeaderBytes; }
    int64_t GetDataPosition() const { return m_position - ChunkHeaderBytes; }
    bool SeekData(int64_t offset) { return Seek(m_base + ChunkHeaderBytes + offset); }
    bool Skip(int64_t n) { return Seek(m_base + m_position + n); }
    // Reads at the current position; with pad = 1 and an odd length, also reads the pad byte. Does
    // not bound the read to the chunk: callers bound it. Returns the bytes of the main read.
    size_t ReadData(void* buffer, size_t length, int pad);
    // Put, then one zero pad byte when pad = 1 and the length is odd. Returns all bytes written.
    size_t WriteData(const void* buffer, size_t length, int pad);
    // Overwrites what the chunk holds from the current position and inserts the rest.
    size_t Put(const void* buffer, size_t length);

    // The four characters of a code, low byte first.
    static wxString TagToText(FourCC code);

  protected:
    // Used by CForm, which reads its form type after the header.
    void ReadHeader();
    void Rebind(CMedia* parent);
    void PutHeader();

    FourCC m_id = 0;
    bool m_headerComplete = false;
};
} // namespace Ostrel::RIFF
