#pragma once

#include "RIFF/RiffTypes.h"

#include <cstddef>
#include <cstdint>

namespace Ostrel::RIFF
{
// One node of a RIFF file seen as a tree: the file at the root, chunks and forms below it. Every
// media keeps its own position relative to its own base, and every operation that moves bytes is
// passed up to the file, so a chunk reads or writes in place without knowing where it lies.
//
// Offsets, positions and sizes are 64-bit so that no stated size (up to 2^32 - 1 + 8) wraps when it
// is added to a base; nothing in the walk can therefore go backwards or loop.
//
// Not thread-safe: one thread uses a file and all its media.
class CMedia
{
  public:
    // parent: the enclosing media, not owned; it must outlive this one. Null for the root.
    explicit CMedia(CMedia* parent = nullptr) : m_parent(parent) {}
    virtual ~CMedia() = default;
    CMedia(const CMedia&) = delete;
    CMedia& operator=(const CMedia&) = delete;

    // What the chunk levels do; the root (CFile) overrides each to act on the stdio file.
    // Seeks to the first child (base + 12).
    virtual void Rewind();
    // Reads through the parent at the current file position; position += bytes read.
    virtual size_t Read(void* buffer, size_t length);
    // Overwrites through the parent; position += bytes written.
    virtual size_t Write(const void* buffer, size_t length);
    // Writes at an absolute offset of the root file and leaves the positions as they were.
    virtual size_t WriteAt(int64_t offset, const void* buffer, size_t length);
    // Inserts bytes at the current position, growing this media and every enclosing chunk and
    // rewriting each one's stored size field (outermost first).
    virtual size_t Insert(const void* buffer, size_t length);
    // The absolute file position.
    virtual int64_t Tell();
    // Seeks to an absolute offset: position = offset - base, and the same for every parent.
    [[nodiscard]] virtual bool Seek(int64_t offset);
    // A chunk built on this media announces itself (CForm keeps a list).
    virtual void AddChild(CMedia* child);

    CMedia* GetParent() const { return m_parent; }
    // Absolute offset of this media's first byte (for a chunk, of its header).
    int64_t GetBase() const { return m_base; }
    // Position relative to the base.
    int64_t GetPosition() const { return m_position; }
    // For a chunk the whole chunk, header included (stored size + 8); 0 for the root.
    int64_t GetSize() const { return m_size; }

  protected:
    CMedia* m_parent = nullptr;
    int64_t m_base = 0;
    int64_t m_position = 0;
    int64_t m_size = 0;
};
} // namespace Ostrel::RIFF
