#pragma once

#include <cstdint>

#include "FileStream/VokraFileStream.h"

// The program container: a 22-byte big-endian header (magic "TVMP", BCD version, a 32-bit byte sum
// of everything after the header) and a 103-byte information block at offset 22 naming the bank and
// location the program belongs to. The free functions read through any instrument-file input stream
// in its payload coordinates, so they also read a program inside a BIN container.
namespace Ostrel::FileStream
{
constexpr size_t VMPHeaderBytes = 22;
constexpr size_t VMPInfoOffset = 22;
constexpr size_t VMPInfoBytes = 103;
constexpr char VMPMagic[4] = {'T', 'V', 'M', 'P'};

struct SVMPHeader
{
    char m_magic[4] = {};    // offset 0
    uint16_t m_version = 0;  // offset 4: three BCD digits (0x0440 is 4.40)
    uint32_t m_checksum = 0; // offset 6: byte sum of every byte from offset 22 to the end of the file
};

struct SVMPInfo
{
    uint16_t m_version = 0;        // block offset 0
    uint8_t m_bank = 0;            // block offset 2; also the program information value
    uint8_t m_minorVersion = 0;    // block offset 4
    uint8_t m_locationPlusOne = 0; // block offset 102; 0 means no location
};

// Header version: 0x0423..0x042F, 0x0430, 0x0440, 0x0450. Information version: 0x0407..0x042F,
// 0x0430, 0x0440, 0x0450.
bool IsAcceptedVMPHeaderVersion(uint32_t version);
bool IsAcceptedVMPInfoVersion(uint32_t version);

// Read at offsets 0 and 22 without moving the stream; 2 when the stream holds too few bytes.
EError ReadVMPHeader(CVokraFileInputStream& stream, SVMPHeader& header);
EError ReadVMPInfo(CVokraFileInputStream& stream, SVMPInfo& info);
// 7 for a wrong magic, 8 for a header version that is not accepted, else 0.
EError CheckVMPHeader(const SVMPHeader& header);
// The magic matches and the header version is accepted.
bool IsVMPFile(CVokraFileInputStream& stream);
// 7 wrong magic, 8 header or information version not accepted (2 truncated); else 0 and the byte that
// follows the information version.
EError ReadVMPInfoField(CVokraFileInputStream& stream, uint32_t& value);
// The same checks; then major (4 for 4.40, 5 for 4.50; 8 for any other) x 100 + minor digit x 10.
EError GetVMPFileVersion(CVokraFileInputStream& stream, int32_t& version);

class CVMPFileInputStream : public CVokraFileInputStream
{
  public:
    // Opens the file and, unless skipChecksum, checks the header's byte sum (stored error 3 on a
    // mismatch, 2 when the file is shorter than a header). Read, seek and size see the whole file.
    CVMPFileInputStream(const wxString& path, Protocol::FileTransfer::CFile* item, bool skipChecksum);

    int GetContainerType() const override { return ContainerVMP; }
    // 2 when the header or information block is unusable; else fills the item: name and time of the
    // path, size of the whole file, bank and location from the information block, category -1,
    // version the raw header version (1088 for 0x0440), type "vmp". Seeks to offset 0.
    EError ReadHeader() override;
    // 0 when the byte sum from offset 22 to the end equals `expected`, else 3 (9 out of memory).
    EError VerifyChecksum(uint32_t expected);
};
} // namespace Ostrel::FileStream
