#include "Common/Crc16.h"

#include <array>
#include <cstddef>

namespace
{
constexpr uint16_t Crc16Polynomial = 0x1021;

// table[k][b]: CRC contribution of byte b followed by k zero bytes. Table 0 is the classic
// one-lookup-per-byte table; the others let the loop fold eight bytes per step ("slicing by 8"),
// which gives the same result for every input as the byte-wise loop.
std::array<std::array<uint16_t, 256>, 8> g_table{};

struct SCrcTableInit
{
    SCrcTableInit() { Crc16InitTable(); }
};
const SCrcTableInit g_crcTableInit;
} // namespace

void Crc16InitTable()
{
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t crc = 0;
        uint32_t c = i << 8;
        for (int bit = 0; bit < 8; ++bit)
        {
            if ((crc ^ c) & 0x8000)
                crc = (crc << 1) ^ Crc16Polynomial;
            else
                crc <<= 1;
            c <<= 1;
        }
        g_table[0][i] = static_cast<uint16_t>(crc);
    }
    for (std::size_t k = 1; k < g_table.size(); ++k)
        for (uint32_t i = 0; i < 256; ++i)
        {
            const uint16_t prev = g_table[k - 1][i];
            g_table[k][i] = static_cast<uint16_t>((prev << 8) ^ g_table[0][prev >> 8]);
        }
}

uint16_t Crc16UpdateReference(const uint8_t* data, uint32_t length, uint16_t crc)
{
    for (uint32_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ g_table[0][((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

uint16_t Crc16Update(const uint8_t* data, uint32_t length, uint16_t crc)
{
    const auto& t = g_table;
    while (length >= 8)
    {
        // The running CRC only touches the first two bytes of the group; the other six enter as is.
        const uint32_t b0 = data[0] ^ (crc >> 8);
        const uint32_t b1 = data[1] ^ (crc & 0xFF);
        crc = static_cast<uint16_t>(t[7][b0] ^ t[6][b1] ^ t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]] ^
                                    t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
        data += 8;
        length -= 8;
    }
    return Crc16UpdateReference(data, length, crc);
}

uint32_t ByteSum(const uint8_t* data, uint32_t length, uint32_t sum)
{
    for (uint32_t i = 0; i < length; ++i)
        sum += data[i];
    return sum;
}

bool IsSupportedFileTransferVersion(uint32_t version)
{
    return version >= 3 && version <= 10;
}
