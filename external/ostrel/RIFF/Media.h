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

    // Slot order of the original library; the comments give what the chunk levels do, the root
    // (CFile) overrides each to act on the stdio file.
    // 0: seeks to the first child (base + 12).
    virtual void Rewind();
    // 1: reads through the parent at the current file position; position += bytes read.
    virtual size_t Read(void* buffer, size_t length);
    // 2: no behaviour; passed to the parent (0 at the root).
    virtual int Reserved(int argument);
    // 3: overwrites through the parent; position += bytes written.
    virtual size_t Write(const void* buffer, size_t length);
    // 4: writes at an absolute offset of the root file and leaves the positions as they were.
    virtual size_t WriteAt(int64_t offset, const void* buffer, size_t length);
    // 5: inserts bytes at the current position, growing this media and every enclosing chunk and
    // rewriting each one's stored size field (outermost first).
    virtual size_t Insert(const void* buffer, size_t length);
    // 6: the absolute file position.
    virtual int64_t Tell();
    // 7: seeks to an absolute offset: position = offset - base, and the same for every parent.
    [[nodiscard]] virtual bool Seek(int64_t offset);
    // 8: a chunk built on this media announces itself (CForm keeps a list).
    virtual void AddChild(CMedia* child);
    // 9, 10: trace hooks, passed up to the root, which ignores them.
    virtual void TraceChunk(FourCC code, int64_t value, FourCC code2);
    virtual void TraceTag(FourCC code, int64_t value);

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
