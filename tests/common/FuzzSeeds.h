// Seed inputs that a fuzz target builds in code, beside (or instead of) a corpus folder: a target
// defines VelloriaFuzzSeeds() and both the replay driver and libFuzzer start from them, so the
// seeds follow the formats as the code changes instead of going stale as committed files would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using FuzzInput = std::vector<uint8_t>;

// Defined by a fuzz target that has seeds of its own; declared weak so that targets without any
// still link.
__attribute__((weak)) std::vector<FuzzInput> VelloriaFuzzSeeds();

// The target's seeds, or none.
inline std::vector<FuzzInput> BuiltInFuzzSeeds()
{
    return VelloriaFuzzSeeds ? VelloriaFuzzSeeds() : std::vector<FuzzInput>{};
}

// Appends bytes and numbers to an input being built.
class CFuzzInputWriter
{
  public:
    CFuzzInputWriter& Bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
        return *this;
    }
    CFuzzInputWriter& U8(uint32_t v) { return Byte(v); }
    CFuzzInputWriter& U16BE(uint32_t v) { return Byte(v >> 8).Byte(v); }
    CFuzzInputWriter& U32BE(uint32_t v) { return Byte(v >> 24).Byte(v >> 16).Byte(v >> 8).Byte(v); }
    CFuzzInputWriter& U16LE(uint32_t v) { return Byte(v).Byte(v >> 8); }
    CFuzzInputWriter& U32LE(uint32_t v) { return Byte(v).Byte(v >> 8).Byte(v >> 16).Byte(v >> 24); }
    CFuzzInputWriter& Text(const char* text)
    {
        while (*text)
            Byte(static_cast<uint8_t>(*text++));
        return *this;
    }
    const FuzzInput& Get() const { return m_bytes; }

  private:
    CFuzzInputWriter& Byte(uint32_t v)
    {
        m_bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    FuzzInput m_bytes;
};
