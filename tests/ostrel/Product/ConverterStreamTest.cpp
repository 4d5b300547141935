#include "Product/CProductFactory.h"

#include "Common/Crc16.h"
#include "FileStream/StreamFactory.h"
#include "FileStream/VokraFileStream.h"
#include "Product/CProductBase.h"
#include "Protocol/FileTransfer/File.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

using namespace Ostrel::Product;
using Ostrel::Protocol::FileTransfer::CFile;

namespace
{
void PutLE(std::vector<uint8_t>& bytes, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// A program container as a piano file wraps it: "TVMP", BCD version 4.40 and the byte sum of what
// follows the 22-byte header (big-endian), then the 103-byte information block whose third byte is
// the program's bank.
std::vector<uint8_t> ProgramPayload(uint8_t bank)
{
    std::vector<uint8_t> info(103, 0);
    info[0] = 0x04;
    info[1] = 0x40;
    info[2] = bank;
    uint32_t sum = 0;
    for (uint8_t byte : info)
        sum += byte;
    std::vector<uint8_t> bytes = {'T', 'V', 'M', 'P', 0x04, 0x40};
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(sum >> shift));
    bytes.resize(22, 0);
    bytes.insert(bytes.end(), info.begin(), info.end());
    return bytes;
}

// A BIN container written byte by byte: "CBIN", container version 0, the type tag, bank and
// location (16 bits each), category and version (32 bits), the payload, and the CRC-16 (initial
// value 0xFFFF) of everything before it, all little-endian.
void WriteBINFile(const std::string& path, const char (&type)[5], uint16_t bank, uint16_t location,
                  const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes = {'C', 'B', 'I', 'N'};
    PutLE(bytes, 0, 4);
    bytes.insert(bytes.end(), type, type + 4);
    PutLE(bytes, bank, 2);
    PutLE(bytes, location, 2);
    PutLE(bytes, 21, 4);
    PutLE(bytes, 500, 4);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    Crc16InitTable();
    const uint16_t crc = Crc16Update(bytes.data(), uint32_t(bytes.size()), 0xFFFF);
    PutLE(bytes, crc, 2);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

struct SOpened
{
    int result;
    int32_t bank;
    int32_t location;
};

SOpened Open(const std::string& path, const Ostrel::FileStream::IConvert* converter)
{
    CFile item;
    Ostrel::FileStream::CVokraFileInputStream* raw = nullptr;
    const int result = Ostrel::FileStream::OpenInputStream(path, raw, item, converter, false);
    std::unique_ptr<Ostrel::FileStream::CVokraFileInputStream> stream(raw);
    return {result, item.GetBank(), item.GetLocation()};
}
} // namespace

// The stream factory applies the current product's converter to the bank that a piano file's
// wrapped program names.
TEST(ConverterWithStreams, PianoFileBankFollowsTheModel)
{
    CTempDir dir;
    const std::string path = dir / "grand.vpno";
    WriteBINFile(path, "vpno", 0, 9, ProgramPayload(6));
    const struct
    {
        uint32_t code;
        int32_t bank;
    } cases[] = {{33, 1}, {32, 1}, {3, 4}, {5, 6}, {9, 6}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(0, CProductFactory::SetProduct({c.code, 600, 0, 7, 1}));
        const SOpened opened = Open(path, CProductFactory::GetProduct()->GetConverter());
        ASSERT_EQ(0, opened.result);
        EXPECT_EQ(c.bank, opened.bank);
        EXPECT_EQ(9, opened.location);
    }
}

TEST(ConverterWithStreams, OtherTypesKeepTheirBank)
{
    CTempDir dir;
    const std::string path = dir / "strings.vsmp";
    WriteBINFile(path, "vsmp", 6, 9, std::vector<uint8_t>(40, 0x5A));
    ASSERT_EQ(0, CProductFactory::SetProduct({33, 200, 0, 7, 1}));
    const SOpened opened = Open(path, CProductFactory::GetProduct()->GetConverter());
    ASSERT_EQ(0, opened.result);
    EXPECT_EQ(6, opened.bank);
    EXPECT_EQ(9, opened.location);
}
