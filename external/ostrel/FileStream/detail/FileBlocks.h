#pragma once

#include "FileStream/VokraFileStream.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace Ostrel::FileStream::detail
{
enum class EBlockRun
{
    Done,
    NoMemory,
    ReadFailed,
};

// Hands `length` bytes of a file from `start` to `use(bytes, count)` in blocks of at most
// ChecksumBlockBytes, read through one heap buffer so that a large file never sits in memory whole.
// `read(offset, buffer, want)` answers the bytes it read; 0 ends the run. Without the buffer
// nothing is read.
template <typename Read, typename Use> EBlockRun ForEachFileBlock(uint64_t start, uint64_t length, Read read, Use use)
{
    std::vector<uint8_t> block;
    try
    {
        block.resize(size_t(std::min<uint64_t>(ChecksumBlockBytes, length)));
    }
    catch (const std::bad_alloc&)
    {
        return EBlockRun::NoMemory;
    }
    for (uint64_t done = 0; done < length;)
    {
        const size_t want = size_t(std::min<uint64_t>(block.size(), length - done));
        const size_t got = read(start + done, block.data(), want);
        if (got == 0)
            return EBlockRun::ReadFailed;
        use(static_cast<const uint8_t*>(block.data()), got);
        done += got;
    }
    return EBlockRun::Done;
}
} // namespace Ostrel::FileStream::detail
