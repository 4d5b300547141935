/*
 * Reads and writes files in which a header and a CRC-16 trailer surround the payload, shifting
 * offsets so that callers see the payload alone. On reading, the constructor checks size and
 * checksum, ReadHeader checks the header and fills the item, and reads stop before the trailer. On
 * writing, the constructor reserves room for the header, the payload follows, and Close fills in
 * the header before it computes the CRC, so that the checksum covers the final header. The
 * reader's m_position is an offset in the file, not in the payload.
 */
#include "FileStream/BINFileStream.h"

#include "Common/Crc16.h"
#include "FileStream/detail/ByteOrder.h"
#include "FileStream/detail/FileBlocks.h"
#include "FileSystem/FileSystem.h"
#include "Protocol/FileTransfer/File.h"

#include <wx/datetime.h>

#include <algorithm>
#include <cstring>

namespace Ostrel::FileStream
{
namespace
{
using namespace detail;
using Protocol::FileTransfer::CFile;

// 24 + 2 = 26 bytes, the size of a container with an empty payload.
constexpr uint64_t ContainerOverheadBytes = BINHeaderBytes + BINTrailerBytes;
// The payload size must fit the item's signed 32-bit size.
constexpr uint64_t MaxPayloadBytes = 0x7FFFFFFF;
// VerifyChecksum and AppendChecksum must start from the same value, or files written here would
// not verify.
constexpr uint16_t CrcInitial = 0xFFFF;

// Header field offsets.
constexpr size_t OffsetTag = 0;
constexpr size_t OffsetContainerVersion = 4;
constexpr size_t OffsetTypeTag = 8;
constexpr size_t OffsetBank = 12;
constexpr size_t OffsetLocation = 14;
constexpr size_t OffsetCategory = 16;
// The last field takes bytes 20 to 23, which ends the 24-byte header without a gap.
constexpr size_t OffsetVersion = 20;

// A file shorter than 24 bytes gives false and leaves header untouched.
bool ReadRawHeader(CVokraFileInputStream& stream, SBINHeader& header)
{
    uint8_t bytes[BINHeaderBytes];
    if (stream.ReadFileAt(0, bytes, sizeof bytes) != sizeof bytes)
        return false;
    DecodeBINHeader(bytes, header);
    return true;
}
} // namespace

// Each field is read at its own offset, so neither the padding of SBINHeader nor the computer's
// byte order matters.
void DecodeBINHeader(const uint8_t (&bytes)[BINHeaderBytes], SBINHeader& header)
{
    std::memcpy(header.m_tag, bytes + OffsetTag, 4);
    header.m_containerVersion = ReadU32LE(bytes + OffsetContainerVersion);
    std::memcpy(header.m_typeTag, bytes + OffsetTypeTag, 4);
    header.m_bank = ReadU16LE(bytes + OffsetBank);
    header.m_location = static_cast<int16_t>(ReadU16LE(bytes + OffsetLocation));
    header.m_category = static_cast<int32_t>(ReadU32LE(bytes + OffsetCategory));
    header.m_version = static_cast<int32_t>(ReadU32LE(bytes + OffsetVersion));
}

void EncodeBINHeader(const SBINHeader& header, uint8_t (&bytes)[BINHeaderBytes])
{
    std::memcpy(bytes + OffsetTag, header.m_tag, 4);
    WriteU32LE(bytes + OffsetContainerVersion, header.m_containerVersion);
    std::memcpy(bytes + OffsetTypeTag, header.m_typeTag, 4);
    WriteU16LE(bytes + OffsetBank, header.m_bank);
    WriteU16LE(bytes + OffsetLocation, static_cast<uint16_t>(header.m_location));
    WriteU32LE(bytes + OffsetCategory, static_cast<uint32_t>(header.m_category));
    WriteU32LE(bytes + OffsetVersion, static_cast<uint32_t>(header.m_version));
}

EError CheckBINHeader(const SBINHeader& header)
{
    // The tag goes first: IsBINFile relies on ErrorVersion meaning that the tag has already
    // matched.
    if (std::memcmp(header.m_tag, BINTag, 4) != 0)
        return ErrorTag;
    if (header.m_containerVersion != BINContainerVersion)
        return ErrorVersion;
    return ErrorNone;
}

wxString GetBINTypeTag(const SBINHeader& header)
{
    return Protocol::FileTransfer::FromWindows1252(header.m_typeTag, sizeof header.m_typeTag);
}

bool IsBINFile(CVokraFileInputStream& stream)
{
    SBINHeader header;
    if (!ReadRawHeader(stream, header))
        return false;
    const EError check = CheckBINHeader(header);
    return check == ErrorNone || check == ErrorVersion;
}

CBINFileInputStream::CBINFileInputStream(const wxString& path, CFile* item, bool skipChecksum)
    : CVokraFileInputStream(path, item)
{
    // The checksum pass over the whole file comes last, so a file that is not open or is too large
    // is never read for it. The error is only stored; ReadHeader returns it later.
    if (Descriptor() < 0)
        StoreError(ErrorFile);
    else if (m_fileSize > MaxPayloadBytes + ContainerOverheadBytes)
        StoreError(ErrorFile);
    else if (!skipChecksum && !VerifyChecksum())
        StoreError(ErrorChecksum);
    m_position = BINHeaderBytes;
    SeekFile(wxFileOffset(m_position), wxFromStart);
}

uint64_t CBINFileInputStream::PayloadEnd() const
{
    // Gives 0 for a file shorter than the trailer, where the unsigned subtraction would wrap. For
    // a 100-byte file this is 98, and PayloadSize is 74.
    return m_fileSize >= BINTrailerBytes ? m_fileSize - BINTrailerBytes : 0;
}

uint64_t CBINFileInputStream::PayloadSize() const
{
    return m_fileSize >= ContainerOverheadBytes ? m_fileSize - ContainerOverheadBytes : 0;
}

bool CBINFileInputStream::VerifyChecksum()
{
    // Without this, a 10-byte file would have its first 8 bytes checked against its last two and
    // could pass without a full header.
    if (m_fileSize < ContainerOverheadBytes)
        return false;
    const uint64_t covered = PayloadEnd();
    uint16_t crc = CrcInitial;
    // A short read is reported as 0 bytes, so a partial block is not passed off as a whole one.
    const EBlockRun run = ForEachFileBlock(
        0, covered,
        [this](uint64_t offset, uint8_t* bytes, size_t want)
        { return ReadFileAt(offset, bytes, want) == want ? want : 0; },
        [&crc](const uint8_t* bytes, size_t count) { crc = Crc16Update(bytes, uint32_t(count), crc); });
    if (run != EBlockRun::Done)
        return false;
    uint8_t trailer[BINTrailerBytes];
    if (ReadFileAt(covered, trailer, sizeof trailer) != sizeof trailer)
        return false;
    return ReadU16LE(trailer) == crc;
}

EError CBINFileInputStream::ReadHeader()
{
    if (m_error != ErrorNone)
        return m_error;
    // Returned but not stored, so a missing item leaves m_error as it was.
    if (!m_item)
        return ErrorArgument;
    if (!ReadRawHeader(*this, m_header))
    {
        StoreError(ErrorHeader);
        return m_error;
    }
    const EError check = CheckBINHeader(m_header);
    if (check != ErrorNone)
    {
        StoreError(check);
        return m_error;
    }
    // Catches files of 24 or 25 bytes, which the constructor lets through when it skips the
    // checksum.
    if (m_fileSize < ContainerOverheadBytes)
    {
        StoreError(ErrorHeader);
        return m_error;
    }
    // The item is filled only after all checks, so a failed call leaves it unchanged. The header's
    // values are set afterwards and win over anything taken from the path.
    FillItemFromPath(int64_t(PayloadSize()));
    m_item->SetBank(m_header.m_bank);
    m_item->SetLocation(m_header.m_location);
    m_item->SetCategory(m_header.m_category);
    m_item->SetVersion(m_header.m_version);
    m_item->SetType(Protocol::FileTransfer::FourCCFromChars(m_header.m_typeTag));
    m_position = BINHeaderBytes;
    SeekFile(wxFileOffset(m_position), wxFromStart);
    // Clears an end-of-file state from earlier reads, as the position is back at the start of the
    // payload.
    m_lasterror = wxSTREAM_NO_ERROR;
    return ErrorNone;
}

// Takes the base stream, so the type can be read without a CBINFileInputStream and its checksum
// pass. The tag is set only on success.
EError CBINFileInputStream::ReadTypeTag(CVokraFileInputStream& stream, wxString& tag)
{
    SBINHeader header;
    if (!ReadRawHeader(stream, header))
        return ErrorHeader;
    const EError check = CheckBINHeader(header);
    if (check != ErrorNone)
        return check;
    tag = GetBINTypeTag(header);
    return ErrorNone;
}

bool CBINFileInputStream::IsOk() const
{
    return CVokraFileInputStream::IsOk();
}

bool CBINFileInputStream::Eof() const
{
    // Adding on the left avoids the wrap that m_fileSize - 2 would give for a file of 0 or 1
    // bytes.
    return m_position + BINTrailerBytes >= m_fileSize;
}

bool CBINFileInputStream::CanRead() const
{
    return m_position < PayloadEnd();
}

size_t CBINFileInputStream::ReadAt(uint64_t offset, void* buffer, size_t count)
{
    const uint64_t end = PayloadEnd();
    const uint64_t start = offset + BINHeaderBytes;
    // The first test catches an offset so large that adding 24 wraps start round to a small
    // number.
    if (offset > end || start >= end)
        return 0;
    // In a 100-byte file end is 98, so a read of 10 bytes at offset 70 starts at 94 and gets at
    // most 4.
    return ReadFileAt(start, buffer, size_t(std::min<uint64_t>(count, end - start)));
}

wxFileOffset CBINFileInputStream::GetLength() const
{
    return Descriptor() >= 0 ? wxFileOffset(PayloadSize()) : wxInvalidOffset;
}

size_t CBINFileInputStream::OnSysRead(void* buffer, size_t size)
{
    const uint64_t end = PayloadEnd();
    // End of file is set here by a read that starts at the end, not by the one that takes the last
    // byte.
    if (m_position >= end)
    {
        m_lasterror = wxSTREAM_EOF;
        return 0;
    }
    const size_t got = ReadFile(buffer, size_t(std::min<uint64_t>(size, end - m_position)));
    // Advances by the bytes really read, so a short read does not skip payload.
    m_position += got;
    return got;
}

wxFileOffset CBINFileInputStream::OnSysSeek(wxFileOffset pos, wxSeekMode mode)
{
    const wxFileOffset current = wxFileOffset(m_position) - wxFileOffset(BINHeaderBytes);
    const wxFileOffset size = wxFileOffset(PayloadSize());
    wxFileOffset target = pos;
    if (mode == wxFromCurrent)
        target = current + pos;
    else if (mode == wxFromEnd)
        target = size + pos;
    // With a 74-byte payload, -1 from the end gives 73, and 0 from the end gives 74 and fails.
    // With an empty payload every seek fails, even to 0.
    if (target < 0 || target > wxFileOffset(0xFFFFFFFF) || target >= size)
        return wxInvalidOffset;
    if (SeekFile(target + wxFileOffset(BINHeaderBytes), wxFromStart) == wxInvalidOffset)
        return wxInvalidOffset;
    m_position = uint64_t(target) + BINHeaderBytes;
    return target;
}

wxFileOffset CBINFileInputStream::OnSysTell() const
{
    return wxFileOffset(m_position) - wxFileOffset(BINHeaderBytes);
}

CBINFileOutputStream::CBINFileOutputStream(const wxString& path, CFile* item) : CVokraFileOutputStream(path, item)
{
    if (Descriptor() < 0)
        return;
    const uint8_t zeros[BINHeaderBytes] = {};
    // The seek makes the next sequential write start at byte 24, whatever position WriteFileAt
    // leaves behind.
    if (!WriteFileAt(0, zeros, sizeof zeros) || SeekFile(BINHeaderBytes, wxFromStart) == wxInvalidOffset)
        StoreError(ErrorFile);
}

void CBINFileOutputStream::FillHeaderFromItem()
{
    // A fresh header keeps the type tag bytes that the loop does not reach at NUL.
    m_header = SBINHeader();
    std::memcpy(m_header.m_tag, BINTag, 4);
    m_header.m_containerVersion = BINContainerVersion;
    const uint32_t type = m_item->GetType();
    for (int i = 0; i < 4; ++i)
    {
        // Most significant byte first: 0x41420000 gives 'A' and 'B', then stops at the zero byte.
        const char c = static_cast<char>(type >> (24 - 8 * i));
        if (c == '\0')
            break;
        m_header.m_typeTag[i] = c;
    }
    // Only the low 16 bits are kept: bank 65537 is stored as 1. Location -1 is stored as 0xFFFF
    // and reads back as -1.
    m_header.m_bank = static_cast<uint16_t>(m_item->GetBank());
    m_header.m_location = static_cast<int16_t>(static_cast<uint16_t>(m_item->GetLocation()));
    m_header.m_category = m_item->GetCategory();
    m_header.m_version = m_item->GetVersion();
}

bool CBINFileOutputStream::AppendChecksum()
{
    // The base class gives the length of the whole file; this class's own GetLength leaves out the
    // header, and the CRC would then miss the last 24 bytes.
    const wxFileOffset length = CVokraFileOutputStream::GetLength();
    if (length == wxInvalidOffset)
        return false;
    const uint64_t covered = uint64_t(length);
    uint16_t crc = CrcInitial;
    const EBlockRun run = ForEachFileBlock(
        0, covered,
        [this](uint64_t offset, uint8_t* bytes, size_t want) { return ReadFileAt(offset, bytes, want) ? want : 0; },
        [&crc](const uint8_t* bytes, size_t count) { crc = Crc16Update(bytes, uint32_t(count), crc); });
    if (run != EBlockRun::Done)
        return false;
    uint8_t trailer[BINTrailerBytes];
    WriteU16LE(trailer, crc);
    return WriteFileAt(covered, trailer, sizeof trailer);
}

bool CBINFileOutputStream::Close()
{
    // A second call must not write the header again or append another trailer.
    if (IsFinished())
        return CVokraFileOutputStream::Close();
    if (!m_item)
        StoreError(ErrorArgument);
    if (GetError() == ErrorNone)
    {
        FillHeaderFromItem();
        uint8_t bytes[BINHeaderBytes];
        EncodeBINHeader(m_header, bytes);
        // The header has to be in the file first, because AppendChecksum reads it back from there.
        if (!WriteFileAt(0, bytes, sizeof bytes) || !AppendChecksum())
            StoreError(ErrorFile);
    }
    // Errors stored by earlier writes end here too, so an incomplete file is discarded and not
    // committed.
    if (GetError() != ErrorNone)
    {
        StoreError(ErrorFile);
        Discard();
        return false;
    }
    if (!Commit())
        return false;
    // In milliseconds, as wxDateTime takes them from a wxLongLong. It is applied after Commit
    // because the file is not in place under m_path before that.
    const int64_t time = m_item->GetTime();
    if (time != -1 && FileSystem::Exists(m_path))
    {
        const wxDateTime stamp{wxLongLong(time)};
        // The file is written; a file system that keeps no such times is no reason to fail it.
        static_cast<void>(FileSystem::SetTimes(m_path, &stamp, &stamp, &stamp));
    }
    return true;
}

wxFileOffset CBINFileOutputStream::GetLength() const
{
    const wxFileOffset length = CVokraFileOutputStream::GetLength();
    // Held at 0 for a file shorter than its header.
    return length == wxInvalidOffset ? length : std::max<wxFileOffset>(0, length - wxFileOffset(BINHeaderBytes));
}

wxFileOffset CBINFileOutputStream::OnSysSeek(wxFileOffset pos, wxSeekMode mode)
{
    wxFileOffset target = pos + wxFileOffset(BINHeaderBytes);
    // The base class counts from the start of the file, so the header is not added again: at
    // payload offset 10 the file position is 34, and a move by 5 gives 39, returned as 15.
    if (mode == wxFromCurrent)
        target = CVokraFileOutputStream::OnSysTell() + pos;
    else if (mode == wxFromEnd)
        target = CVokraFileOutputStream::GetLength() + pos;
    // Keeps payload writes out of the header's place. A target past the end is not refused here.
    if (target < wxFileOffset(BINHeaderBytes))
        return wxInvalidOffset;
    const wxFileOffset result = SeekFile(target, wxFromStart);
    return result == wxInvalidOffset ? result : result - wxFileOffset(BINHeaderBytes);
}

wxFileOffset CBINFileOutputStream::OnSysTell() const
{
    const wxFileOffset position = CVokraFileOutputStream::OnSysTell();
    // The failure value passes through as it is; subtracting 24 would turn -1 into -25.
    return position == wxInvalidOffset ? position : position - wxFileOffset(BINHeaderBytes);
}
} // namespace Ostrel::FileStream
