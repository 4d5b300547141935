/*
 * Defines the wire layout of the file-transfer messages and the display names of their codes and
 * results. CMessage::Write and Read frame a message with header and trailer and call its
 * CodeFields in between; one CodeFields serves both directions, since CFieldCoder either writes
 * the members or fills them. The order of the coder calls is therefore the format itself and must
 * match the peer's. Fields added by later versions are guarded by the coder's version, which comes
 * from the protocol when writing and from the frame header when reading.
 */
#include "druvo/Protocol/FileTransfer/FileTransferMessages.h"

#include "druvo/Port/BitStream.h"
#include "druvo/Port/ProtocolBase.h"
#include "druvo/Port/StringField.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace Druvo::Protocol::FileTransfer
{
using Port::CBitStream;

// The index is the result code: 0 gives "Success", 33 gives "FFSChecksumError". The table is asked
// first, so ResultFileIncomplete counts only for a value outside 0 .. 33; other values, negative
// ones included, give "Unknown error".
const char* GetResultName(int32_t result)
{
    static const char* const Names[] = {"Success",
                                        "Not found",
                                        "Partition error",
                                        "File error",
                                        "File exists",
                                        "File create error",
                                        "File open error",
                                        "File close error",
                                        "File read error",
                                        "File write error",
                                        "File delete error",
                                        "Erase error",
                                        "Copy error",
                                        "Move error",
                                        "Swap error",
                                        "Add error",
                                        "Remove error",
                                        "Iterate error",
                                        "Internal error",
                                        "Too many dependencies error",
                                        "Rename error",
                                        "Not supported",
                                        "FFSFail",
                                        "FFSInitiationFail",
                                        "FFSFileExists",
                                        "FFSNotEnoughSpace",
                                        "FFSFailedToWriteFile",
                                        "FFSFileDoesNotExist",
                                        "FFSFileIsNotOpen",
                                        "FFSFileIsAlreadyOpen",
                                        "FFSEraseInProgress",
                                        "FFSNotEnoughDeletedBlocks",
                                        "FFSEraseSectorFailed",
                                        "FFSChecksumError"};
    if (result >= 0 && result < static_cast<int32_t>(std::size(Names)))
        return Names[result];
    if (result == ResultFileIncomplete)
        return "File close error (File incomplete)";
    return "Unknown error";
}

// The index is the message code. The guard is CodeCount and not the size of the table, so a new
// code needs its name added at the matching position or the lookup would run past the end. Other
// codes give an empty string, never nullptr.
const char* GetMessageName(int code)
{
    static const char* const Names[] = {"CQryPartList",
                                        "CRpyPartList",
                                        "CQryBankList",
                                        "CRpyBankList",
                                        "CReqBegin",
                                        "CAckBegin",
                                        "CReqEnd",
                                        "CAckEnd",
                                        "CQryPartState",
                                        "CRpyPartState",
                                        "CReqFileCreate",
                                        "CAckFileCreate",
                                        "CReqFileOpen",
                                        "CAckFileOpen",
                                        "CReqFileClose",
                                        "CAckFileClose",
                                        "CReqFileWrite",
                                        "CAckFileWrite",
                                        "CReqFileRead",
                                        "CAckFileRead",
                                        "CReqFileDelete",
                                        "CAckFileDelete",
                                        "CReqFileCopy",
                                        "CAckFileCopy",
                                        "CReqFileMove",
                                        "CAckFileMove",
                                        "CReqFileSwap",
                                        "CAckFileSwap",
                                        "CReqFileRename",
                                        "CAckFileRename",
                                        "CQryFileInfo",
                                        "CRpyFileInfo",
                                        "CQryFileIterate",
                                        "CRpyFileIterate",
                                        "CReqEraseBlock",
                                        "CAckEraseBlock",
                                        "CReqEraseAll",
                                        "CAckEraseAll",
                                        "CQryEraseStatus",
                                        "CRpyEraseStatus",
                                        "CQryFileGetDependency",
                                        "CRpyFileGetDependency",
                                        "CInvalidatePart",
                                        "CInvalidateBank",
                                        "CInvalidateFile",
                                        "CReqInvalidateEnable",
                                        "CAckInvalidateEnable",
                                        "CReqFileSetFocus",
                                        "CAckFileSetFocus",
                                        "CQryFileGetFocus",
                                        "CRpyFileGetFocus",
                                        "CReqFileSetCategory",
                                        "CAckFileSetCategory",
                                        "CReqFileSetDependency",
                                        "CAckFileSetDependency",
                                        "CReqEraseCancel",
                                        "CAckEraseCancel",
                                        "CReqReset",
                                        "CAckReset",
                                        "CReqFileConvert",
                                        "CAckFileConvert",
                                        "CQryContentVersion",
                                        "CRpyContentVersion"};
    return (code >= 0 && code < CodeCount) ? Names[code] : "";
}

// The bytes are kept as they travel, with no change of encoding. Reading keeps at most
// NameFieldBytes - 1 bytes, skips the rest of a longer field and cuts at the first NUL; a field
// that overruns the frame leaves the name empty.
void CFieldCoder::Name(std::string& value)
{
    if (IsWriting())
    {
        Port::WriteString(NameFieldBytes, value.c_str(), m_stream);
        return;
    }
    char buffer[NameFieldBytes];
    const uint32_t kept = Port::ReadString(m_stream, buffer, NameFieldBytes);
    value.assign(buffer, strnlen(buffer, kept));
}

// The same field for a name held in a fixed array.
void CFieldCoder::Name(char (&value)[NameFieldBytes])
{
    if (IsWriting())
    {
        // The field may hold 128 bytes without a NUL; never read past it.
        const std::string text(value, strnlen(value, NameFieldBytes));
        Port::WriteString(NameFieldBytes, text.c_str(), m_stream);
        return;
    }
    // Clearing first leaves zeros behind the new text, so nothing of a longer earlier name remains
    // in the array.
    std::memset(value, 0, NameFieldBytes);
    Port::ReadString(m_stream, value, NameFieldBytes);
}

// The length is not part of this field: the caller codes it beforehand, so that it is known when
// reading. Reading copies nothing; data then points into the frame and is valid only as long as
// the frame is, or is nullptr when the frame holds fewer bytes.
void CFieldCoder::Data(const uint8_t*& data, uint32_t length)
{
    if (IsWriting())
    {
        assert(data || length == 0);
        // With a length of 0 data may be nullptr, so the stream is not called at all.
        if (length > 0)
            m_stream.WriteBytes(data, length);
        return;
    }
    data = m_stream.ReadBytesInPlace(length);
}

// A message without a protocol is written in the layout of DefaultVersion.
int CMessage::Write(CBitStream& stream)
{
    WriteHeader(stream, GetCode());
    CFieldCoder coder(stream, true, m_protocol ? m_protocol->GetVersion() : DefaultVersion);
    CodeFields(coder);
    return WriteTrailer(stream);
}

// The header must be read first because its version chooses the layout: a version 3 frame is
// decoded as version 3 whatever the protocol object was set to. Overrun is tested only after all
// fields, so on -1 the members may be partly filled and must not be used.
int CMessage::Read(CBitStream& stream)
{
    ReadHeader(stream, GetCode());
    CFieldCoder coder(stream, false, m_header.version);
    CodeFields(coder);
    // Bytes beyond the fields (a later version's additions) are left unread.
    return stream.HasOverrun() ? -1 : ReadTrailer(stream);
}

// The file address that opens each request about a file; derived messages call this first and add
// their own fields behind it.
void CReqFile::CodeFields(CFieldCoder& coder)
{
    coder.Number(m_bank);
    coder.Number(m_location);
}

// The answer form of the address, with the result in front of it.
void CRpyFile::CodeFields(CFieldCoder& coder)
{
    coder.Number(m_result);
    coder.Number(m_bank);
    coder.Number(m_location);
}

void CAckBase::CodeFields(CFieldCoder& coder)
{
    coder.Number(m_result);
}

void CPartitionMsg::CodeFields(CFieldCoder& coder)
{
    coder.Number(m_partition);
}

void CRpyPartition::CodeFields(CFieldCoder& coder)
{
    coder.Number(m_result);
    coder.Number(m_partition);
}

// The source address comes first, then the target. Built on CRpyFile it also starts with the
// result, giving five numbers instead of four.
template <class TFile> void CToTarget<TFile>::CodeFields(CFieldCoder& coder)
{
    TFile::CodeFields(coder);
    coder.Number(m_targetBank);
    coder.Number(m_targetLocation);
}
// The member is defined only in this source file, so other files can link just the two forms
// instantiated here; a further base type needs its own line. The same goes for CFileChunk below.
template class CToTarget<CReqFile>;
template class CToTarget<CRpyFile>;

template <class TFile> void CFileChunk<TFile>::CodeFields(CFieldCoder& coder)
{
    TFile::CodeFields(coder);
    coder.Number(m_offset);
    coder.Number(m_length);
    // Must follow m_length, which says how many bytes to take when reading.
    coder.Data(m_data, m_length);
}
template class CFileChunk<CReqFile>;
template class CFileChunk<CRpyFile>;

// The count keeps the full size of the list while the entries stop at MaxDependencyEntries, so the
// receiver can tell that some were left out.
void CDepBase::SetList(const std::vector<SDependency>& list)
{
    m_count = static_cast<uint32_t>(list.size());
    m_entries.assign(list.begin(), list.begin() + std::min<size_t>(list.size(), MaxDependencyEntries));
}

void CDepBase::CodeList(CFieldCoder& coder)
{
    coder.Number(m_count);
    // Worked out after the count is coded, since a reader knows m_count only from then on. Both
    // sides apply the same limit, so they agree on how many entries follow, and a huge received
    // count cannot cause a huge allocation.
    const uint32_t entries = std::min(m_count, MaxDependencyEntries);
    if (coder.IsWriting())
    {
        // A list shorter than its count sends zeroed entries rather than reading past its end.
        m_entries.resize(std::max<size_t>(m_entries.size(), entries));
    }
    else
        m_entries.assign(entries, SDependency{});
    for (uint32_t i = 0; i < entries; ++i)
    {
        SDependency& d = m_entries[i];
        uint8_t present = d.m_present ? 1 : 0;
        coder.Byte(present);
        // Only the value 1 means present; a received 0 or 2 both give false. When writing this
        // puts back the value it came from.
        d.m_present = present == 1;
        coder.Number(d.m_kind);
        coder.Number(d.m_partition);
        coder.Number(d.m_id);
        coder.Name(d.m_name);
        // From version 9 each entry is longer. Reading these numbers from an older frame would
        // take the start of the next entry for them and shift all that follows.
        if (coder.GetVersion() >= 9)
            for (uint32_t& extra : d.m_extra)
                coder.Number(extra);
    }
}

namespace
{
void CodePartitionEntry(CFieldCoder& coder, SPartitionEntry& entry)
{
    coder.Name(entry.m_name);
    for (uint32_t& value : entry.m_values)
        coder.Number(value);
    // The number of flags on the wire grows with the version: 10 in versions 3 and 4, 12 in 5 to
    // 9, 13 from 10 on. Flags beyond that number are left untouched when reading.
    const int flags = coder.GetVersion() >= 10 ? 13 : coder.GetVersion() >= 5 ? 12 : 10;
    for (int i = 0; i < flags; ++i)
        coder.Flag(entry.m_flags[i]);
}

void CodeBankEntry(CFieldCoder& coder, SBankEntry& entry)
{
    coder.Name(entry.m_name);
    coder.Number(entry.m_slotCount);
}

// A list led by a one-byte count. Written: at most 255 entries, count set to their number. Read:
// count as received, every entry it names is read while the frame lasts, the first maxKept are kept.
template <class TEntry>
void CodeByteCountedList(CFieldCoder& coder, uint32_t& count, std::vector<TEntry>& entries, uint32_t maxKept,
                         void (*codeEntry)(CFieldCoder&, TEntry&))
{
    if (coder.IsWriting())
    {
        // The limit is what one byte can hold: 300 entries are sent as a count of 255 and the
        // first 255 entries. Without it the byte would say 44 and the entries would not match.
        count = static_cast<uint32_t>(std::min<size_t>(entries.size(), 0xFF));
        uint8_t countByte = static_cast<uint8_t>(count);
        coder.Byte(countByte);
        for (uint32_t i = 0; i < count; ++i)
            codeEntry(coder, entries[i]);
        return;
    }
    uint8_t countByte = 0;
    coder.Byte(countByte);
    count = countByte;
    entries.clear();
    // The overrun test stops the loop soon after the frame ends, whatever the count claims. The
    // entry being read at that moment may still be added half filled, but CMessage::Read then
    // returns -1.
    for (uint32_t i = 0; i < count && !coder.GetStream().HasOverrun(); ++i)
    {
        TEntry entry;
        codeEntry(coder, entry);
        // Entries beyond maxKept are still decoded, because only that moves the stream past them.
        // The count is not lowered, so it can exceed the size of the list.
        if (i < maxKept)
            entries.push_back(std::move(entry));
    }
}
} // namespace

// The result comes before the list, and the list comes last because its length varies.
void CRpyPartList::CodeFields(CFieldCoder& coder)
{
    coder.Number(m_result);
    CodeByteCountedList(coder, m_count, m_entries, MaxPartitionEntries, CodePartitionEntry);
}

void CRpyBankList::CodeFields(CFieldCoder& coder)
{
    coder.Number(m_result);
    coder.Number(m_partition);
    CodeByteCountedList(coder, m_count, m_entries, MaxBankEntries, CodeBankEntry);
}

void CRpyPartState::CodeFields(CFieldCoder& coder)
{
    coder.Number(m_result);
    coder.Number(m_fileCount);
    coder.Number(m_freeBlocks);
    coder.Number(m_usedBlocks);
    coder.Number(m_deletedBlocks);
    coder.Number(m_reservedBlocks);
}

// Close to the layout of CRpyFileInfo but not the same: no version stands between type and time,
// and the name ends the message.
void CReqFileCreate::CodeFields(CFieldCoder& coder)
{
    CReqFile::CodeFields(coder);
    coder.Number(m_size);
    coder.Number(m_type);
    coder.Number(m_time);
    coder.Number(m_category);
    coder.Name(m_name);
}

void CReqFileRead::CodeFields(CFieldCoder& coder)
{
    CReqFile::CodeFields(coder);
    coder.Number(m_offset);
    coder.Number(m_length);
}

void CReqFileSwap::CodeFields(CFieldCoder& coder)
{
    CReqFile::CodeFields(coder);
    coder.Number(m_otherBank);
    coder.Number(m_otherLocation);
}

void CReqFileRename::CodeFields(CFieldCoder& coder)
{
    CReqFile::CodeFields(coder);
    coder.Name(m_name);
}

// Version 3 ends at m_attribute, versions 4 to 9 add m_status, and version 10 adds m_extra behind
// it. New fields go at the end, so that older readers can leave them unread.
void CRpyFileInfo::CodeFields(CFieldCoder& coder)
{
    CRpyFile::CodeFields(coder);
    coder.Number(m_size);
    coder.Number(m_type);
    coder.Number(m_version);
    coder.Number(m_time);
    coder.Number(m_category);
    coder.Name(m_name);
    coder.Number(m_attribute);
    if (coder.GetVersion() >= 4)
        coder.Number(m_status);
    if (coder.GetVersion() >= 10)
        coder.Number(m_extra);
}

// m_reserved holds a place in the layout and has to be coded even if nobody looks at it.
void CQryFileIterate::CodeFields(CFieldCoder& coder)
{
    CReqFile::CodeFields(coder);
    coder.Number(m_reserved);
}

void CReqEraseBlock::CodeFields(CFieldCoder& coder)
{
    coder.Number(m_amount);
}

void CRpyEraseStatus::CodeFields(CFieldCoder& coder)
{
    coder.Number(m_result);
    coder.Number(m_requested);
    coder.Number(m_erased);
    coder.Number(m_busy);
}

// Result and address first, then the list, whose entries vary in length with their names and the
// version.
void CRpyFileGetDependency::CodeFields(CFieldCoder& coder)
{
    CRpyFile::CodeFields(coder);
    CodeList(coder);
}

// Opens with the partition rather than a result or a file address, as the other invalidation
// messages do; each narrower one adds a number behind it.
void CInvalidateBank::CodeFields(CFieldCoder& coder)
{
    coder.Number(m_partition);
    coder.Number(m_bank);
}

void CInvalidateFile::CodeFields(CFieldCoder& coder)
{
    coder.Number(m_partition);
    coder.Number(m_bank);
    coder.Number(m_location);
}

void CReqInvalidateEnable::CodeFields(CFieldCoder& coder)
{
    coder.Number(m_partition);
    coder.Number(m_enable);
}

void CReqFileSetCategory::CodeFields(CFieldCoder& coder)
{
    CReqFile::CodeFields(coder);
    coder.Number(m_category);
}

// Carries the same list as CRpyFileGetDependency but no result in front, so a list read from one
// can be sent in the other.
void CReqFileSetDependency::CodeFields(CFieldCoder& coder)
{
    CReqFile::CodeFields(coder);
    CodeList(coder);
}

void CRpyContentVersion::CodeFields(CFieldCoder& coder)
{
    coder.Number(m_contentVersion);
}
} // namespace Druvo::Protocol::FileTransfer
