#pragma once

#include "FileStream/BINFileStream.h"
#include "Protocol/FileTransfer/File.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

// The instrument's four-letter file type of an extension, as its file lists carry it.
inline uint32_t TypeCode(const std::string& extension)
{
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i)
        code = code << 8 | (i < extension.size() ? static_cast<uint8_t>(extension[i]) : 0);
    return code;
}

// A sound file as the PC keeps it: `size` bytes of sound behind the file header, named `name`.
inline std::string WritePcSoundFile(const std::filesystem::path& folder, const std::string& name, size_t size)
{
    const std::string path = (folder / (name + ".vsmp")).string();
    Ostrel::Protocol::FileTransfer::CFile item;
    item.SetName(name);
    item.SetType(TypeCode("vsmp"));
    item.SetVersion(1);
    item.SetCategory(0);
    const std::string bytes(size, 'v');
    Ostrel::FileStream::CBINFileOutputStream out(path, &item);
    out.Write(bytes.data(), bytes.size());
    EXPECT_TRUE(out.Close());
    return path;
}
