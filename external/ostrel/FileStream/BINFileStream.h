#pragma once

#include <cstdint>

#include "FileStream/VokraFileStream.h"

// The BIN container: a 24-byte little-endian header carrying the item's type and attributes, the
// file's own bytes (the payload) and a CRC-16 (initial value 0xFFFF) over everything before it,
// stored little-endian in the last two bytes. The streams' read, seek, tell and size see the payload.
namespace Ostrel::FileStream
{
constexpr size_t BINHeaderBytes = 24;
constexpr size_t BINTrailerBytes = 2;
// The four tag bytes at offset 0.
constexpr char BINTag[4] = {'C', 'B', 'I', 'N'};
// The only container version this program reads and writes.
constexpr uint32_t BINContainerVersion = 0;

struct SBINHeader
{
    char m_tag[4] = {};              // offset 0: "CBIN"
    uint32_t m_containerVersion = 0; // offset 4
    char m_typeTag[4] = {};          // offset 8: type code, most significant byte first, NUL-padded
    uint16_t m_bank = 0;             // offset 12: low 16 bits of the item's bank
    int16_t m_location = 0;          // offset 14: low 16 bits of the item's location
    int32_t m_category = 0;          // offset 16
    int32_t m_version = 0;           // offset 20: format version of the payload
};

// Byte layout of the header, little-endian fields.
void DecodeBINHeader(const uint8_t (&bytes)[BINHeaderBytes], SBINHeader& header);
void EncodeBINHeader(const SBINHeader& header, uint8_t (&bytes)[BINHeaderBytes]);
// 7 when the tag is not "CBIN", else 8 when the container version is not 0, else 0.
EError CheckBINHeader(const SBINHeader& header);
// The type tag as text: the four characters at offset 8 up to the first NUL (Windows-1252).
wxString GetBINTypeTag(const SBINHeader& header);
// True when the file's first 24 bytes carry the "CBIN" tag, whatever the container version.
bool IsBINFile(CVokraFileInputStream& stream);

class CBINFileStreamBase
{
  public:
    const SBINHeader& GetHeader() const { return m_header; }

  protected:
    SBINHeader m_header;
};

class CBINFileInputStream : public CBINFileStreamBase, public CVokraFileInputStream
{
  public:
    // Opens the file and, unless skipChecksum, verifies the CRC (stored error 3 on a mismatch). The
    // stream starts at payload offset 0.
    CBINFileInputStream(const wxString& path, Protocol::FileTransfer::CFile* item, bool skipChecksum);

    int GetContainerType() const override { return ContainerBIN; }
    // Checks the header (7 tag, 8 container version, 2 a file too short for header and trailer) and
    // fills the item: name, payload size and time of the file; bank (0..65535), location (-1 for
    // 0xFFFF), category, version and type from the header. Seeks to payload offset 0.
    EError ReadHeader() override;
    bool IsOk() const override;
    bool Eof() const override;
    bool CanRead() const override;
    size_t ReadAt(uint64_t offset, void* buffer, size_t count) override;
    wxFileOffset GetLength() const override;

    // True when the trailer holds the CRC-16 of every byte before it. A file too short to hold a
    // header and trailer, or one that cannot be read in full, never verifies.
    [[nodiscard]] bool VerifyChecksum();

    // The type tag of the BIN header of the stream's file, after the header checks (7, 8; 2 when the
    // file is shorter than a header).
    static EError ReadTypeTag(CVokraFileInputStream& stream, wxString& tag);

  protected:
    size_t OnSysRead(void* buffer, size_t size) override;
    // Payload coordinates. Fails (-1, position kept) when the target is negative, beyond 32 bits or
    // not below the payload size, so seeking to the exact end of the payload fails.
    wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override;
    wxFileOffset OnSysTell() const override;

  private:
    uint64_t PayloadSize() const;
    uint64_t PayloadEnd() const; // file offset of the trailer

    uint64_t m_position = 0; // file offset of the next payload byte
};

class CBINFileOutputStream : public CBINFileStreamBase, public CVokraFileOutputStream
{
  public:
    // Creates the file and writes 24 zero bytes where Close puts the header; stored error 5 when the
    // file cannot be created.
    CBINFileOutputStream(const wxString& path, Protocol::FileTransfer::CFile* item);

    int GetContainerType() const override { return ContainerBIN; }
    // Writes the header from the item, appends the CRC-16 of the whole file and puts the file in place
    // under its path; then gives it the item's time when the item has one. False, with the stored
    // error set and nothing left under the path, when anything before the time failed.
    [[nodiscard]] bool Close() override;
    wxFileOffset GetLength() const override;

  protected:
    // Payload coordinates: offset 0 is the first byte after the header.
    wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override;
    wxFileOffset OnSysTell() const override;

  private:
    void FillHeaderFromItem();
    bool AppendChecksum();
};
} // namespace Ostrel::FileStream
