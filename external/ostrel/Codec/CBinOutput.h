#pragma once

#include <cstdint>
#include <vector>

namespace Ostrel::Codec
{
// Buffered big-endian byte writer of the coder. Positions are payload offsets in bytes. A full
// buffer, an explicit Flush and every Seek hand the buffered bytes to the sink together with the
// offset of their first byte; the sink decides where they go (a container file, memory in tests).
class CBinOutput
{
  public:
    explicit CBinOutput(int capacity);
    virtual ~CBinOutput();
    CBinOutput(const CBinOutput&) = delete;
    CBinOutput& operator=(const CBinOutput&) = delete;

    void Put8(uint32_t value)
    {
        m_buffer[m_fill++] = static_cast<uint8_t>(value);
        if (m_fill >= m_capacity)
            Flush();
    }
    void Put24(uint32_t value)
    {
        Put8(value >> 16);
        Put8(value >> 8);
        Put8(value);
    }
    void Put32(uint32_t value)
    {
        Put8(value >> 24);
        Put24(value);
    }
    void PutZeros(int count);
    // count bytes as they are, as Put8 would put them one by one.
    void PutBytes(const uint8_t* bytes, int count);

    void Flush();
    int64_t Tell() const { return m_position + m_fill; }
    void Seek(int64_t position);

    // Sticky: true once the sink refused a buffer. Bytes after that are dropped, never retried.
    bool HasFailed() const { return m_failed; }

  protected:
    // Stores `count` bytes whose first byte belongs at payload offset `position`; false on failure.
    [[nodiscard]] virtual bool WriteBlock(const uint8_t* bytes, int count, int64_t position) = 0;

  private:
    void HandOver();

    int m_fill = 0;
    int64_t m_position = 0;
    int m_capacity;
    std::vector<uint8_t> m_buffer;
    bool m_failed = false;
};

// Sink into a growing byte vector, for tests and in-memory coding.
class CBinOutputMemory : public CBinOutput
{
  public:
    explicit CBinOutputMemory(int capacity = 65536) : CBinOutput(capacity) {}
    // The bytes written so far; flushes first.
    const std::vector<uint8_t>& GetBytes();

  protected:
    [[nodiscard]] bool WriteBlock(const uint8_t* bytes, int count, int64_t position) override;

  private:
    std::vector<uint8_t> m_bytes;
};
} // namespace Ostrel::Codec
