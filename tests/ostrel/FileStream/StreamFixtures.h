/*
 * Builds BIN and VMP files in memory from field structs whose defaults give an accepted file, so a
 * test changes just the fields it is about. MakeBin and MakeVmp pack the fields into a byte vector
 * and compute the checksum from the packed bytes, which keeps altered fields consistent unless a
 * test asks for a wrong sum. Small helpers move such vectors to and from disk.
 */
#pragma once

// Byte-level builders for instrument-file fixtures, written from the container layouts and
// independent of the stream classes: a bit-by-bit CRC-16 and explicit field packing.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace StreamFixtures
{
using Bytes = std::vector<uint8_t>;

// Takes the top bit first from a start of 0xFFFF, with no final inversion; the ASCII digits
// 123456789 give 0x29B1. count must not exceed the size of data.
inline uint16_t Crc16Bitwise(const Bytes& data, size_t count)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i)
    {
        crc ^= uint16_t(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

inline void PutLE(Bytes& out, uint32_t value, int width)
{
    // The lowest byte goes first: 8 in width 4 becomes 08 00 00 00. Width may be at most 4, since
    // a larger shift of a 32-bit value is undefined.
    for (int i = 0; i < width; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

inline void PutBE(Bytes& out, uint32_t value, int width)
{
    // The highest byte goes first: 0x0440 in width 2 becomes 04 40.
    for (int i = width - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

struct SBinFields
{
    std::string tag = "CBIN";
    uint32_t containerVersion = 0;
    std::string typeTag = "vom"; // up to 4 characters, NUL-padded
    uint16_t bank = 0xFFFF;
    uint16_t location = 0xFFFF;
    uint32_t category = 0xFFFFFFFF;
    uint32_t version = 8;
};

// Header, payload and a correct CRC-16 trailer.
inline Bytes MakeBin(const Bytes& payload, const SBinFields& fields = {})
{
    Bytes out(fields.tag.begin(), fields.tag.end());
    // Forces the tag to four bytes, so the later fields keep fixed offsets: type tag at 8, bank at
    // 12, version at 20, payload at 24.
    out.resize(4, 0);
    PutLE(out, fields.containerVersion, 4);
    for (size_t i = 0; i < 4; ++i)
        out.push_back(i < fields.typeTag.size() ? uint8_t(fields.typeTag[i]) : 0);
    PutLE(out, fields.bank, 2);
    PutLE(out, fields.location, 2);
    PutLE(out, fields.category, 4);
    PutLE(out, fields.version, 4);
    out.insert(out.end(), payload.begin(), payload.end());
    PutLE(out, Crc16Bitwise(out, out.size()), 2);
    return out;
}

struct SVmpFields
{
    std::string magic = "TVMP";
    uint16_t version = 0x0440;
    uint16_t infoVersion = 0x0440;
    uint8_t bank = 3;
    uint8_t minor = 2;
    uint8_t locationPlusOne = 5;
    size_t bodyBytes = 40; // bytes after the information block
    bool correctSum = true;
};

// 22-byte header, 103-byte information block and a body of a counting pattern.
inline Bytes MakeVmp(const SVmpFields& fields = {})
{
    Bytes tail;
    PutBE(tail, fields.infoVersion, 2);
    tail.push_back(fields.bank);
    tail.push_back(0x11);
    tail.push_back(fields.minor);
    // Fills up to index 101 so that the location byte lands at 102, the last of the block's 103.
    tail.resize(102, 0x22);
    tail.push_back(fields.locationPlusOne);
    for (size_t i = 0; i < fields.bodyBytes; ++i)
        tail.push_back(uint8_t(i * 7 + 1));
    uint32_t sum = 0;
    for (uint8_t b : tail)
        sum += b;
    if (!fields.correctSum)
        sum += 1;
    Bytes out(fields.magic.begin(), fields.magic.end());
    out.resize(4, 0);
    PutBE(out, fields.version, 2);
    PutBE(out, sum, 4);
    // Magic, version and sum take 10 bytes; 12 filler bytes complete the header and stay outside
    // the sum.
    out.resize(22, 0x33);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes ReadFile(const std::string& path)
{
    // A missing file yields an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// How many entries the folder holds: what a stream left behind beside its target.
inline size_t FolderEntryCount(const std::filesystem::path& folder)
{
    // A subfolder counts as one entry; its contents are not visited.
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}
} // namespace StreamFixtures
