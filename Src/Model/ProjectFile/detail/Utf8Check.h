#pragma once

#include <cstddef>
#include <cstdint>

// Checks bytes for well-formed UTF-8 (no overlong forms, no surrogates), a piece at a time.
class CUtf8Check
{
  public:
    void Feed(const char* bytes, size_t size);
    // After the last piece: true when every byte was UTF-8.
    bool Finish();
    bool HasFailed() const { return m_failed; }

  private:
    int m_need = 0;   // continuation bytes still due
    int m_length = 0; // continuation bytes of the sequence begun
    uint32_t m_code = 0;
    bool m_failed = false;
};
