#pragma once

#include "druvo/Port/CodedMsg.h"
#include "druvo/Port/FieldMsg.h"

#include "Protocol/FileTransfer/File.h"

#include <cstdint>
#include <string>
#include <vector>

// The file-transfer protocol (id 12, versions 3 to 10): listing partitions, banks and files,
// reading and writing files, file operations, erasing and change notifications. Every number on
// the wire is a big-endian 32-bit value unless it is called a byte; -1 travels as 0xFFFFFFFF.
// Names are string fields written with at most 128 bytes and read into a 128-byte buffer, so at
// most 127 bytes remain. Requests name a file by bank and location in the partition opened by the
// last CReqBegin. Fields that a frame's version does not carry keep their defaults.

namespace Druvo::Port
{
class CBitStream;
}

namespace Druvo::Protocol::FileTransfer
{
constexpr int ProtocolId = 12;
constexpr int MinVersion = 3;
constexpr int MaxVersion = 10;
// The version a client speaks until it learns the instrument's.
constexpr int DefaultVersion = 10;

// Longest name field on the wire, and the buffer names are read into (NUL included).
constexpr uint32_t NameFieldBytes = 128;
// What the instrument's lists can hold; entries beyond these counts are read and dropped.
constexpr uint32_t MaxPartitionEntries = 32;
constexpr uint32_t MaxBankEntries = 128;
constexpr uint32_t MaxDependencyEntries = 8;
// Partition-list flags on the wire: 10 up to version 4, 12 from 5, 13 from 10.
constexpr int PartitionFlagCount = 13;

// Message codes of the family.
enum ECode : int
{
    CodeQryPartList = 0,
    CodeRpyPartList = 1,
    CodeQryBankList = 2,
    CodeRpyBankList = 3,
    CodeReqBegin = 4,
    CodeAckBegin = 5,
    CodeReqEnd = 6,
    CodeAckEnd = 7,
    CodeQryPartState = 8,
    CodeRpyPartState = 9,
    CodeReqFileCreate = 10,
    CodeAckFileCreate = 11,
    CodeReqFileOpen = 12,
    CodeAckFileOpen = 13,
    CodeReqFileClose = 14,
    CodeAckFileClose = 15,
    CodeReqFileWrite = 16,
    CodeAckFileWrite = 17,
    CodeReqFileRead = 18,
    CodeAckFileRead = 19,
    CodeReqFileDelete = 20,
    CodeAckFileDelete = 21,
    CodeReqFileCopy = 22,
    CodeAckFileCopy = 23,
    CodeReqFileMove = 24,
    CodeAckFileMove = 25,
    CodeReqFileSwap = 26,
    CodeAckFileSwap = 27,
    CodeReqFileRename = 28,
    CodeAckFileRename = 29,
    CodeQryFileInfo = 30,
    CodeRpyFileInfo = 31,
    CodeQryFileIterate = 32,
    CodeRpyFileIterate = 33,
    CodeReqEraseBlock = 34,
    CodeAckEraseBlock = 35,
    CodeReqEraseAll = 36,
    CodeAckEraseAll = 37,
    CodeQryEraseStatus = 38,
    CodeRpyEraseStatus = 39,
    CodeQryFileGetDependency = 40,
    CodeRpyFileGetDependency = 41,
    CodeInvalidatePart = 42,
    CodeInvalidateBank = 43,
    CodeInvalidateFile = 44,
    CodeReqInvalidateEnable = 45,
    CodeAckInvalidateEnable = 46,
    CodeReqFileSetFocus = 47,
    CodeAckFileSetFocus = 48,
    CodeQryFileGetFocus = 49,
    CodeRpyFileGetFocus = 50,
    CodeReqFileSetCategory = 51,
    CodeAckFileSetCategory = 52,
    CodeReqFileSetDependency = 53,
    CodeAckFileSetDependency = 54,
    CodeReqEraseCancel = 55,
    CodeAckEraseCancel = 56,
    CodeReqReset = 57,
    CodeAckReset = 58,
    CodeReqFileConvert = 59,
    CodeAckFileConvert = 60,
    CodeQryContentVersion = 61,
    CodeRpyContentVersion = 62,
    CodeCount = 63,
};

// Instrument result codes (0 success); GetResultName gives their texts.
enum EResult : int32_t
{
    ResultSuccess = 0,
    ResultNotFound = 1,
    ResultPartitionError = 2,
    ResultFileError = 3,
    ResultFileExists = 4,
    ResultFileCreateError = 5,
    ResultFileOpenError = 6,
    ResultFileCloseError = 7,
    ResultFileReadError = 8,
    ResultFileWriteError = 9,
    ResultFileDeleteError = 10,
    ResultEraseError = 11,
    ResultInternalError = 18,
    ResultNotSupported = 21,
    ResultNotEnoughSpace = 25,
    ResultFailedToWriteFile = 26,
    ResultEraseInProgress = 30,
    ResultNotEnoughDeletedBlocks = 31,
    ResultFileIncomplete = 38,
};

// Text of an instrument result code ("Unknown error" for codes without one).
const char* GetResultName(int32_t result);
// Class name of a message code ("" outside 0 .. 62).
const char* GetMessageName(int code);

// Writes or reads the fields of one message in order, at one protocol version. Reads never run past
// the frame: a field that does not fit marks the stream overrun and the message is dropped.
class CFieldCoder : public Port::CFieldCoder
{
  public:
    CFieldCoder(Port::CBitStream& stream, bool isWriting, int version)
        : Port::CFieldCoder(stream, isWriting), m_version(version)
    {
    }
    int GetVersion() const { return m_version; }
    Port::CBitStream& GetStream() { return m_stream; }

    void Number(uint32_t& value) { U32(value); }
    void Number(int32_t& value) { S32(value); }
    void Byte(uint8_t& value) { U8(value); }
    // A name field (Windows-1252 bytes; writing stops at a NUL).
    void Name(std::string& value);
    void Name(char (&value)[NameFieldBytes]);
    // length data bytes: written from data, read as a pointer into the frame (nullptr when the frame
    // holds fewer).
    void Data(const uint8_t*& data, uint32_t length);

  private:
    int m_version;
};

// Base of the family: Write and Read frame the fields that CodeFields lists. Messages are written
// at their protocol's version and read at the version of the received frame.
class CMessage : public Port::CMsgBase
{
  public:
    CMessage(Port::CProtocolBase* protocol, int code) : CMsgBase(protocol), m_code(code) {}
    int Write(Port::CBitStream& stream) override;
    int Read(Port::CBitStream& stream) override;
    int GetCode() const { return m_code; }

  protected:
    // The fields in wire order; none by default.
    virtual void CodeFields(CFieldCoder&) {}

  private:
    int m_code;
};

// Layouts that several codes share; each code's message is a CCodedMsg of its layout (below).

// Requests that name a file by bank and location first.
class CReqFile : public CMessage
{
  public:
    using CMessage::CMessage;
    int32_t m_bank = -1;
    int32_t m_location = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

// Replies that carry result, bank and location first.
class CRpyFile : public CMessage
{
  public:
    using CMessage::CMessage;
    int32_t m_result = ResultInternalError;
    int32_t m_bank = -1;
    int32_t m_location = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

// Replies that carry only a result.
class CAckBase : public CMessage
{
  public:
    using CMessage::CMessage;
    int32_t m_result = ResultInternalError;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

// Messages that carry only a partition.
class CPartitionMsg : public CMessage
{
  public:
    using CMessage::CMessage;
    int32_t m_partition = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

// Replies that carry a result and a partition.
class CRpyPartition : public CMessage
{
  public:
    using CMessage::CMessage;
    int32_t m_result = ResultInternalError;
    int32_t m_partition = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

// A file request or reply followed by the bank and location the file goes to (copy, move).
template <class TFile> class CToTarget : public TFile
{
  public:
    using TFile::TFile;
    int32_t m_targetBank = -1;
    int32_t m_targetLocation = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};
extern template class CToTarget<CReqFile>;
extern template class CToTarget<CRpyFile>;
using CReqFileToTarget = CToTarget<CReqFile>;
using CRpyFileToTarget = CToTarget<CRpyFile>;

// A file request or reply followed by a run of the file's bytes (write request, read reply).
template <class TFile> class CFileChunk : public TFile
{
  public:
    using TFile::TFile;
    uint32_t m_offset = 0;
    uint32_t m_length = 0;
    // m_length bytes, not owned: the sender's buffer, or inside the received frame.
    const uint8_t* m_data = nullptr;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};
extern template class CFileChunk<CReqFile>;
extern template class CFileChunk<CRpyFile>;

// A dependency list: a count, then the first min(count, 8) entries (present byte, kind, partition,
// id, name; from version 9 three more numbers). The count may exceed the entries that follow.
class CDepBase
{
  public:
    uint32_t m_count = 0;
    std::vector<SDependency> m_entries; // at most MaxDependencyEntries

    // Fills count and entries from a list: the count is the list's length, the first 8 travel.
    void SetList(const std::vector<SDependency>& list);

  protected:
    void CodeList(CFieldCoder& coder);
};

// One partition of the partition list. Values: block size, per-file overhead, transfer unit,
// maximum name length. Flags 1 .. 13 at index 0 .. 12: flash file system, download, delete, copy,
// move, swap, rename, duplicate names, keeps dates, slot-counted, deleted space (from version 5),
// dependency lists (from 5), and one not interpreted (from 10).
struct SPartitionEntry
{
    std::string m_name;
    uint32_t m_values[4] = {};
    bool m_flags[PartitionFlagCount] = {};
};

using CQryPartList = Port::CCodedMsg<CMessage, CodeQryPartList>;

class CRpyPartList : public CMessage
{
  public:
    explicit CRpyPartList(Port::CProtocolBase* protocol) : CMessage(protocol, CodeRpyPartList) {}

    int32_t m_result = ResultInternalError;
    // The count byte as received (written: the number of entries). Only the first
    // MaxPartitionEntries entries are kept.
    uint32_t m_count = 0;
    std::vector<SPartitionEntry> m_entries;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

struct SBankEntry
{
    std::string m_name;
    uint32_t m_slotCount = 0;
};

using CQryBankList = Port::CCodedMsg<CPartitionMsg, CodeQryBankList>;

class CRpyBankList : public CMessage
{
  public:
    explicit CRpyBankList(Port::CProtocolBase* protocol) : CMessage(protocol, CodeRpyBankList) {}

    int32_t m_result = ResultInternalError;
    int32_t m_partition = -1;
    // The count byte as received (written: the number of entries). Only the first MaxBankEntries
    // entries are kept.
    uint32_t m_count = 0;
    std::vector<SBankEntry> m_entries;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

using CReqBegin = Port::CCodedMsg<CPartitionMsg, CodeReqBegin>;
using CAckBegin = Port::CCodedMsg<CRpyPartition, CodeAckBegin>;
using CReqEnd = Port::CCodedMsg<CMessage, CodeReqEnd>;
using CAckEnd = Port::CCodedMsg<CAckBase, CodeAckEnd>;
using CQryPartState = Port::CCodedMsg<CPartitionMsg, CodeQryPartState>;

class CRpyPartState : public CMessage
{
  public:
    explicit CRpyPartState(Port::CProtocolBase* protocol) : CMessage(protocol, CodeRpyPartState) {}

    int32_t m_result = ResultInternalError;
    uint32_t m_fileCount = 0;
    uint32_t m_freeBlocks = 0;
    uint32_t m_usedBlocks = 0;
    uint32_t m_deletedBlocks = 0;
    uint32_t m_reservedBlocks = 0;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CReqFileCreate : public CReqFile
{
  public:
    explicit CReqFileCreate(Port::CProtocolBase* protocol) : CReqFile(protocol, CodeReqFileCreate) {}

    uint32_t m_size = 0; // bytes
    uint32_t m_type = 0; // type code
    uint32_t m_time = 0; // seconds since 1970; 0xFFFFFFFF unknown
    int32_t m_category = 0;
    std::string m_name; // Windows-1252, at most 127 bytes when read

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

// Bank and location: where the instrument placed the file.
using CAckFileCreate = Port::CCodedMsg<CRpyFile, CodeAckFileCreate>;
using CReqFileOpen = Port::CCodedMsg<CReqFile, CodeReqFileOpen>;
using CAckFileOpen = Port::CCodedMsg<CRpyFile, CodeAckFileOpen>;
using CReqFileClose = Port::CCodedMsg<CReqFile, CodeReqFileClose>;
using CAckFileClose = Port::CCodedMsg<CRpyFile, CodeAckFileClose>;

using CReqFileWrite = Port::CCodedMsg<CFileChunk<CReqFile>, CodeReqFileWrite>;
using CAckFileWrite = Port::CCodedMsg<CRpyFile, CodeAckFileWrite>;

class CReqFileRead : public CReqFile
{
  public:
    explicit CReqFileRead(Port::CProtocolBase* protocol) : CReqFile(protocol, CodeReqFileRead) {}

    uint32_t m_offset = 0;
    uint32_t m_length = 0;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

using CAckFileRead = Port::CCodedMsg<CFileChunk<CRpyFile>, CodeAckFileRead>;

using CReqFileDelete = Port::CCodedMsg<CReqFile, CodeReqFileDelete>;
using CAckFileDelete = Port::CCodedMsg<CRpyFile, CodeAckFileDelete>;
using CReqFileCopy = Port::CCodedMsg<CReqFileToTarget, CodeReqFileCopy>;
using CAckFileCopy = Port::CCodedMsg<CRpyFileToTarget, CodeAckFileCopy>;
using CReqFileMove = Port::CCodedMsg<CReqFileToTarget, CodeReqFileMove>;
using CAckFileMove = Port::CCodedMsg<CRpyFileToTarget, CodeAckFileMove>;

class CReqFileSwap : public CReqFile
{
  public:
    explicit CReqFileSwap(Port::CProtocolBase* protocol) : CReqFile(protocol, CodeReqFileSwap) {}

    int32_t m_otherBank = -1;
    int32_t m_otherLocation = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

using CAckFileSwap = Port::CCodedMsg<CAckBase, CodeAckFileSwap>;

class CReqFileRename : public CReqFile
{
  public:
    explicit CReqFileRename(Port::CProtocolBase* protocol) : CReqFile(protocol, CodeReqFileRename) {}

    std::string m_name; // the new name

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

using CAckFileRename = Port::CCodedMsg<CRpyFile, CodeAckFileRename>;
using CQryFileInfo = Port::CCodedMsg<CReqFile, CodeQryFileInfo>;

class CRpyFileInfo : public CRpyFile
{
  public:
    explicit CRpyFileInfo(Port::CProtocolBase* protocol) : CRpyFile(protocol, CodeRpyFileInfo) {}

    uint32_t m_size = 0; // bytes
    uint32_t m_type = 0;
    int32_t m_version = 0;
    uint32_t m_time = 0; // seconds since 1970
    int32_t m_category = 0;
    std::string m_name;      // Windows-1252, at most 127 bytes when read
    int32_t m_attribute = 0; // program information value
    int32_t m_status = 0;    // from version 4 on
    uint32_t m_extra = 0;    // not interpreted; from version 10 on

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

// Location -1: from the start of the bank.
class CQryFileIterate : public CReqFile
{
  public:
    explicit CQryFileIterate(Port::CProtocolBase* protocol) : CReqFile(protocol, CodeQryFileIterate) {}

    uint32_t m_reserved = 0; // always 0

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

// Result 0: a file follows the given location; 1: no further file in the bank.
using CRpyFileIterate = Port::CCodedMsg<CRpyFile, CodeRpyFileIterate>;

class CReqEraseBlock : public CMessage
{
  public:
    explicit CReqEraseBlock(Port::CProtocolBase* protocol) : CMessage(protocol, CodeReqEraseBlock) {}

    uint32_t m_amount = 0; // deleted blocks to reclaim

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

using CAckEraseBlock = Port::CCodedMsg<CAckBase, CodeAckEraseBlock>;
using CReqEraseAll = Port::CCodedMsg<CMessage, CodeReqEraseAll>;
using CAckEraseAll = Port::CCodedMsg<CAckBase, CodeAckEraseAll>;
using CQryEraseStatus = Port::CCodedMsg<CMessage, CodeQryEraseStatus>;

class CRpyEraseStatus : public CMessage
{
  public:
    explicit CRpyEraseStatus(Port::CProtocolBase* protocol) : CMessage(protocol, CodeRpyEraseStatus) {}

    int32_t m_result = ResultInternalError;
    uint32_t m_requested = 0;
    uint32_t m_erased = 0;
    uint32_t m_busy = 0; // non-zero while the erase runs

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

using CQryFileGetDependency = Port::CCodedMsg<CReqFile, CodeQryFileGetDependency>;

class CRpyFileGetDependency : public CRpyFile, public CDepBase
{
  public:
    explicit CRpyFileGetDependency(Port::CProtocolBase* protocol) : CRpyFile(protocol, CodeRpyFileGetDependency) {}

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

using CInvalidatePart = Port::CCodedMsg<CPartitionMsg, CodeInvalidatePart>;

class CInvalidateBank : public CMessage
{
  public:
    explicit CInvalidateBank(Port::CProtocolBase* protocol) : CMessage(protocol, CodeInvalidateBank) {}

    int32_t m_partition = -1;
    int32_t m_bank = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CInvalidateFile : public CMessage
{
  public:
    explicit CInvalidateFile(Port::CProtocolBase* protocol) : CMessage(protocol, CodeInvalidateFile) {}

    int32_t m_partition = -1;
    int32_t m_bank = -1;
    int32_t m_location = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CReqInvalidateEnable : public CMessage
{
  public:
    explicit CReqInvalidateEnable(Port::CProtocolBase* protocol) : CMessage(protocol, CodeReqInvalidateEnable) {}

    int32_t m_partition = -1;
    uint32_t m_enable = 1; // 0 or 1

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

using CAckInvalidateEnable = Port::CCodedMsg<CRpyPartition, CodeAckInvalidateEnable>;
using CReqFileSetFocus = Port::CCodedMsg<CReqFile, CodeReqFileSetFocus>;
using CAckFileSetFocus = Port::CCodedMsg<CRpyFile, CodeAckFileSetFocus>;
using CQryFileGetFocus = Port::CCodedMsg<CMessage, CodeQryFileGetFocus>;
using CRpyFileGetFocus = Port::CCodedMsg<CRpyFile, CodeRpyFileGetFocus>;

class CReqFileSetCategory : public CReqFile
{
  public:
    explicit CReqFileSetCategory(Port::CProtocolBase* protocol) : CReqFile(protocol, CodeReqFileSetCategory) {}

    int32_t m_category = 0;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

using CAckFileSetCategory = Port::CCodedMsg<CRpyFile, CodeAckFileSetCategory>;

class CReqFileSetDependency : public CReqFile, public CDepBase
{
  public:
    explicit CReqFileSetDependency(Port::CProtocolBase* protocol) : CReqFile(protocol, CodeReqFileSetDependency) {}

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

using CAckFileSetDependency = Port::CCodedMsg<CRpyFile, CodeAckFileSetDependency>;
using CReqEraseCancel = Port::CCodedMsg<CMessage, CodeReqEraseCancel>;
using CAckEraseCancel = Port::CCodedMsg<CAckBase, CodeAckEraseCancel>;
using CReqReset = Port::CCodedMsg<CMessage, CodeReqReset>;
using CAckReset = Port::CCodedMsg<CAckBase, CodeAckReset>;
using CReqFileConvert = Port::CCodedMsg<CReqFile, CodeReqFileConvert>;
using CAckFileConvert = Port::CCodedMsg<CRpyFile, CodeAckFileConvert>;
using CQryContentVersion = Port::CCodedMsg<CMessage, CodeQryContentVersion>;

class CRpyContentVersion : public CMessage
{
  public:
    explicit CRpyContentVersion(Port::CProtocolBase* protocol) : CMessage(protocol, CodeRpyContentVersion) {}

    uint32_t m_contentVersion = 0;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};
} // namespace Druvo::Protocol::FileTransfer
