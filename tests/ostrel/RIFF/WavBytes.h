#pragma once

// Builds RIFF and WAVE files byte by byte for the tests, benchmarks and fuzz corpus of the RIFF
// reader and of the stroke access: chunks with any stated size, format payloads with any field,
// and sample encoders for every format the reader knows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace WavBytes
{
using Bytes = std::vector<uint8_t>;

inline void PutU16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32(Bytes& b, uint32_t v)
{
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}
inline void PutId(Bytes& b, const char* id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(id[i]));
}
inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A chunk: id, stated size (the payload's own size unless given), payload, pad byte when odd.
inline Bytes Chunk(const char* id, const Bytes& payload, std::optional<uint32_t> statedSize = std::nullopt)
{
    Bytes b;
    PutId(b, id);
    PutU32(b, statedSize ? *statedSize : static_cast<uint32_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    if (payload.size() & 1)
        b.push_back(0);
    return b;
}

// A form ("RIFF" or "LIST") of the given type holding the children bytes.
inline Bytes Form(const char* id, const char* type, const Bytes& children,
                  std::optional<uint32_t> statedSize = std::nullopt)
{
    Bytes payload;
    PutId(payload, type);
    payload.insert(payload.end(), children.begin(), children.end());
    return Chunk(id, payload, statedSize);
}

struct SFormat
{
    SFormat(uint16_t tag_ = 1, uint16_t channels_ = 1, uint32_t rate_ = 44100, uint16_t bits_ = 16,
            std::optional<uint16_t> blockAlign_ = std::nullopt, size_t extraBytes_ = 0)
        : tag(tag_), channels(channels_), rate(rate_), bits(bits_), blockAlign(blockAlign_), extraBytes(extraBytes_)
    {
    }
    uint16_t tag;
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    std::optional<uint16_t> blockAlign; // channels x bytes per sample unless given
    size_t extraBytes;                  // extension bytes after the 16 (an 18- or 40-byte "fmt ")
};

inline Bytes FmtPayload(const SFormat& f)
{
    const uint16_t align = f.blockAlign ? *f.blockAlign : static_cast<uint16_t>(f.channels * ((f.bits + 7) / 8));
    Bytes b;
    PutU16(b, f.tag);
    PutU16(b, f.channels);
    PutU32(b, f.rate);
    PutU32(b, f.rate * align);
    PutU16(b, align);
    PutU16(b, f.bits);
    b.resize(b.size() + f.extraBytes, 0);
    return b;
}

// The sub-format GUID of the extensible format for a plain format tag (1 PCM, 3 IEEE float):
// {tag-0000-0010-8000-00aa00389b71} as stored.
inline Bytes SubFormatGuid(uint32_t tag)
{
    Bytes b;
    PutU32(b, tag);
    const Bytes tail = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    return b + tail;
}

// An extensible "fmt " payload (tag 0xFFFE): the 16 bytes with the container depth, then cbSize,
// valid bits, channel mask and the sub-format GUID (40 bytes), cut to 18 + cbSize bytes when
// cbSize is below 22.
inline Bytes ExtensibleFmtPayload(uint16_t channels, uint16_t containerBits, uint16_t validBits, const Bytes& guid,
                                  uint16_t cbSize = 22)
{
    Bytes b = FmtPayload(SFormat(0xFFFE, channels, 44100, containerBits));
    PutU16(b, cbSize);
    PutU16(b, validBits);
    PutU32(b, channels == 1 ? 0x4 : 0x3);
    b = b + guid;
    b.resize(std::min<size_t>(b.size(), 18u + cbSize));
    return b;
}

// A whole WAVE file: "fmt " then "data".
inline Bytes Wave(const SFormat& f, const Bytes& samples)
{
    return Form("RIFF", "WAVE", Chunk("fmt ", FmtPayload(f)) + Chunk("data", samples));
}

inline Bytes Pcm16(const std::vector<int>& values)
{
    Bytes b;
    for (int v : values)
        PutU16(b, static_cast<uint16_t>(v));
    return b;
}
inline Bytes Pcm24(const std::vector<int>& values)
{
    Bytes b;
    for (int v : values)
    {
        const auto u = static_cast<uint32_t>(v);
        b.push_back(static_cast<uint8_t>(u));
        b.push_back(static_cast<uint8_t>(u >> 8));
        b.push_back(static_cast<uint8_t>(u >> 16));
    }
    return b;
}
inline Bytes Float32(const std::vector<float>& values)
{
    Bytes b(values.size() * 4);
    std::memcpy(b.data(), values.data(), b.size());
    return b;
}
inline Bytes Float64(const std::vector<double>& values)
{
    Bytes b(values.size() * 8);
    std::memcpy(b.data(), values.data(), b.size());
    return b;
}

// Float samples in [-1, 1) as 16- or 24-bit PCM (rounded, clamped).
inline Bytes PcmFromFloat(const std::vector<float>& values, int bits)
{
    const double scale = bits == 24 ? 8388608.0 : 32768.0;
    std::vector<int> ints;
    ints.reserve(values.size());
    for (float v : values)
    {
        double x = std::round(v * scale);
        x = std::fmax(-scale, std::fmin(scale - 1, x));
        ints.push_back(static_cast<int>(x));
    }
    return bits == 24 ? Pcm24(ints) : Pcm16(ints);
}

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace WavBytes
