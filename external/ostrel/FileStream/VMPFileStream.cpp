/*
 * Parses and validates program containers, both as files of their own and as the payload of
 * another stream. The free functions fetch fixed-size blocks through ReadAt and decode them, and
 * ReadCheckedInfo gives them and the class one order of checks. The class verifies the byte sum
 * while it is constructed and keeps a failure as the stored error, which ReadHeader returns before
 * it touches the item.
 */
#include "FileStream/VMPFileStream.h"

#include "Common/Crc16.h"
#include "FileStream/Version.h"
#include "FileStream/detail/ByteOrder.h"
#include "FileStream/detail/FileBlocks.h"
#include "Protocol/FileTransfer/File.h"

#include <cstring>

namespace Ostrel::FileStream
{
namespace
{
using namespace detail;
using Protocol::FileTransfer::CFile;

// Header field offsets.
constexpr size_t OffsetMagic = 0;
constexpr size_t OffsetVersion = 4;
constexpr size_t OffsetChecksum = 6;
// Information block field offsets.
constexpr size_t InfoOffsetVersion = 0;
constexpr size_t InfoOffsetBank = 2;
constexpr size_t InfoOffsetMinor = 4;
constexpr size_t InfoOffsetLocation = 102;

constexpr uint64_t MaxItemSize = 0x7FFFFFFF;

// Every check of the information block runs after the header checks.
EError ReadCheckedInfo(CVokraFileInputStream& stream, SVMPHeader& header, SVMPInfo& info)
{
    // The magic is tested before the information block is read, so a 40-byte file with another
    // magic gives ErrorTag, not ErrorHeader.
    EError result = ReadVMPHeader(stream, header);
    if (result != ErrorNone)
        return result;
    result = CheckVMPHeader(header);
    if (result != ErrorNone)
        return result;
    result = ReadVMPInfo(stream, info);
    if (result != ErrorNone)
        return result;
    return IsAcceptedVMPInfoVersion(info.m_version) ? ErrorNone : ErrorVersion;
}
} // namespace

bool IsAcceptedVMPHeaderVersion(uint32_t version)
{
    // The bounds are compared as plain hexadecimal numbers: 0x042A passes although A is no decimal
    // digit, while 0x0431 is refused.
    return (version >= 0x0423 && version <= 0x042F) || version == 0x0430 || version == 0x0440 || version == 0x0450;
}

bool IsAcceptedVMPInfoVersion(uint32_t version)
{
    return (version >= 0x0407 && version <= 0x042F) || version == 0x0430 || version == 0x0440 || version == 0x0450;
}

EError ReadVMPHeader(CVokraFileInputStream& stream, SVMPHeader& header)
{
    uint8_t bytes[VMPHeaderBytes];
    // A short read counts as a failure, so the decoding below never works on uninitialised bytes.
    if (stream.ReadAt(0, bytes, sizeof bytes) != sizeof bytes)
        return ErrorHeader;
    std::memcpy(header.m_magic, bytes + OffsetMagic, 4);
    header.m_version = ReadU16BE(bytes + OffsetVersion);
    header.m_checksum = ReadU32BE(bytes + OffsetChecksum);
    return ErrorNone;
}

EError ReadVMPInfo(CVokraFileInputStream& stream, SVMPInfo& info)
{
    uint8_t bytes[VMPInfoBytes];
    if (stream.ReadAt(VMPInfoOffset, bytes, sizeof bytes) != sizeof bytes)
        return ErrorHeader;
    info.m_version = ReadU16BE(bytes + InfoOffsetVersion);
    info.m_bank = bytes[InfoOffsetBank];
    info.m_minorVersion = bytes[InfoOffsetMinor];
    info.m_locationPlusOne = bytes[InfoOffsetLocation];
    return ErrorNone;
}

EError CheckVMPHeader(const SVMPHeader& header)
{
    if (std::memcmp(header.m_magic, VMPMagic, 4) != 0)
        return ErrorTag;
    return IsAcceptedVMPHeaderVersion(header.m_version) ? ErrorNone : ErrorVersion;
}

bool IsVMPFile(CVokraFileInputStream& stream)
{
    SVMPHeader header;
    return ReadVMPHeader(stream, header) == ErrorNone && CheckVMPHeader(header) == ErrorNone;
}

EError ReadVMPInfoField(CVokraFileInputStream& stream, uint32_t& value)
{
    SVMPHeader header;
    SVMPInfo info;
    const EError result = ReadCheckedInfo(stream, header, info);
    // On failure the caller's value stays as it was.
    if (result == ErrorNone)
        value = info.m_bank;
    return result;
}

EError GetVMPFileVersion(CVokraFileInputStream& stream, int32_t& version)
{
    SVMPHeader header;
    SVMPInfo info;
    const EError result = ReadCheckedInfo(stream, header, info);
    if (result != ErrorNone)
        return result;
    // With header version 0x0450 and minor digit 2, 450 maps to major 5 and the result is 5 * 100
    // + 2 * 10 = 520. Version 0x0430 passes the header check but has no major version, so it ends
    // in ErrorVersion.
    uint32_t major = 0;
    if (!VersionToMajor(int32_t(DecodeBCD3(header.m_version)), major))
        return ErrorVersion;
    version = int32_t(major * 100 + uint32_t(info.m_minorVersion) * 10);
    return ErrorNone;
}

CVMPFileInputStream::CVMPFileInputStream(const wxString& path, CFile* item, bool skipChecksum)
    : CVokraFileInputStream(path, item)
{
    // Item sizes are signed 32-bit, so a larger file is refused before any summing starts.
    if (Descriptor() < 0 || m_fileSize > MaxItemSize)
        StoreError(ErrorFile);
    else if (!skipChecksum)
    {
        // Only the sum is checked here; the magic and both versions wait for ReadHeader. Storing
        // ErrorNone changes nothing, so success needs no branch of its own.
        SVMPHeader header;
        EError result = ReadVMPHeader(*this, header);
        if (result == ErrorNone)
            result = VerifyChecksum(header.m_checksum);
        StoreError(result);
    }
    SeekFile(0, wxFromStart);
}

EError CVMPFileInputStream::VerifyChecksum(uint32_t expected)
{
    // Keeps the unsigned subtraction below from wrapping: a 10-byte file would otherwise ask for
    // nearly 2^64 bytes.
    if (m_fileSize < VMPHeaderBytes)
        return ErrorChecksum;
    uint32_t sum = 0;
    const EBlockRun run = ForEachFileBlock(
        VMPHeaderBytes, m_fileSize - VMPHeaderBytes,
        [this](uint64_t offset, uint8_t* bytes, size_t want) { return ReadFileAt(offset, bytes, want); },
        [&sum](const uint8_t* bytes, size_t count) { sum = ByteSum(bytes, uint32_t(count), sum); });
    if (run == EBlockRun::NoMemory)
        return ErrorMemory;
    // A file that cannot be read through to its end is reported like a wrong sum.
    if (run == EBlockRun::ReadFailed)
        return ErrorChecksum;
    return sum == expected ? ErrorNone : ErrorChecksum;
}

EError CVMPFileInputStream::ReadHeader()
{
    if (m_error != ErrorNone)
        return m_error;
    if (!m_item)
        return ErrorArgument;
    SVMPHeader header;
    SVMPInfo info;
    // Tag, version and length failures all become ErrorHeader here. The code is stored, so a
    // second call gives the same answer.
    if (ReadCheckedInfo(*this, header, info) != ErrorNone)
    {
        StoreError(ErrorHeader);
        return m_error;
    }
    FillItemFromPath(int64_t(m_fileSize));
    m_item->SetBank(info.m_bank);
    // The byte counts from one: 1 becomes location 0, 255 becomes 254, and 0 becomes -1.
    m_item->SetLocation(info.m_locationPlusOne == 0 ? -1 : int32_t(info.m_locationPlusOne) - 1);
    m_item->SetCategory(-1);
    // Keeps the raw header value, which is on another scale than GetVMPFileVersion: 0x0440 with
    // minor digit 3 is 1088 here and 430 there.
    m_item->SetVersion(header.m_version);
    m_item->SetType(Protocol::FileTransfer::FourCCFromChars("vmp"));
    // The next sequential read starts with the container header. Resetting m_lasterror drops an
    // end-of-file state left by earlier reads, which would keep IsOk false.
    SeekFile(0, wxFromStart);
    m_lasterror = wxSTREAM_NO_ERROR;
    return ErrorNone;
}
} // namespace Ostrel::FileStream
