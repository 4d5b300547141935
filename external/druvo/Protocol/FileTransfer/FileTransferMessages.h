#pragma once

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
    using CMsgBase::CMsgBase;
    int Write(Port::CBitStream& stream) override;
    int Read(Port::CBitStream& stream) override;
    virtual int GetCode() const = 0;

  protected:
    // The fields in wire order; none by default.
    virtual void CodeFields(CFieldCoder&) {}
};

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

// The acknowledgements that carry only a result; one class serves five codes.
class CAckBase : public CMessage
{
  public:
    CAckBase(Port::CProtocolBase* protocol, int code) : CMessage(protocol), m_code(code) {}
    int GetCode() const override { return m_code; }
    int32_t m_result = ResultInternalError;

  protected:
    void CodeFields(CFieldCoder& coder) override;

  private:
    int m_code;
};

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

class CRpyPartList : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeRpyPartList; }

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

class CRpyBankList : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeRpyBankList; }

    int32_t m_result = ResultInternalError;
    int32_t m_partition = -1;
    // The count byte as received (written: the number of entries). Only the first MaxBankEntries
    // entries are kept.
    uint32_t m_count = 0;
    std::vector<SBankEntry> m_entries;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CQryPartList : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeQryPartList; }
};

class CQryBankList : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeQryBankList; }

    int32_t m_partition = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CReqBegin : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeReqBegin; }

    int32_t m_partition = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CAckBegin : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeAckBegin; }

    int32_t m_result = 18;
    int32_t m_partition = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CReqEnd : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeReqEnd; }
};

class CAckEnd : public CAckBase
{
  public:
    explicit CAckEnd(Port::CProtocolBase* protocol) : CAckBase(protocol, CodeAckEnd) {}
};

class CQryPartState : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeQryPartState; }

    int32_t m_partition = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CRpyPartState : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeRpyPartState; }

    int32_t m_result = 18;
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
    using CReqFile::CReqFile;
    int GetCode() const override { return CodeReqFileCreate; }

    uint32_t m_size = 0; // bytes
    uint32_t m_type = 0; // type code
    uint32_t m_time = 0; // seconds since 1970; 0xFFFFFFFF unknown
    int32_t m_category = 0;
    std::string m_name; // Windows-1252, at most 127 bytes when read

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

// Bank and location: where the instrument placed the file.
class CAckFileCreate : public CRpyFile
{
  public:
    using CRpyFile::CRpyFile;
    int GetCode() const override { return CodeAckFileCreate; }
};

class CReqFileOpen : public CReqFile
{
  public:
    using CReqFile::CReqFile;
    int GetCode() const override { return CodeReqFileOpen; }
};

class CAckFileOpen : public CRpyFile
{
  public:
    using CRpyFile::CRpyFile;
    int GetCode() const override { return CodeAckFileOpen; }
};

class CReqFileClose : public CReqFile
{
  public:
    using CReqFile::CReqFile;
    int GetCode() const override { return CodeReqFileClose; }
};

class CAckFileClose : public CRpyFile
{
  public:
    using CRpyFile::CRpyFile;
    int GetCode() const override { return CodeAckFileClose; }
};

class CReqFileWrite : public CReqFile
{
  public:
    using CReqFile::CReqFile;
    int GetCode() const override { return CodeReqFileWrite; }

    uint32_t m_offset = 0;
    uint32_t m_length = 0;
    // m_length bytes, not owned: the sender's buffer, or inside the received frame.
    const uint8_t* m_data = nullptr;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CAckFileWrite : public CRpyFile
{
  public:
    using CRpyFile::CRpyFile;
    int GetCode() const override { return CodeAckFileWrite; }
};

class CReqFileRead : public CReqFile
{
  public:
    using CReqFile::CReqFile;
    int GetCode() const override { return CodeReqFileRead; }

    uint32_t m_offset = 0;
    uint32_t m_length = 0;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CAckFileRead : public CRpyFile
{
  public:
    using CRpyFile::CRpyFile;
    int GetCode() const override { return CodeAckFileRead; }

    uint32_t m_offset = 0;
    uint32_t m_length = 0;
    // m_length bytes, not owned: the sender's buffer, or inside the received frame.
    const uint8_t* m_data = nullptr;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CReqFileDelete : public CReqFile
{
  public:
    using CReqFile::CReqFile;
    int GetCode() const override { return CodeReqFileDelete; }
};

class CAckFileDelete : public CRpyFile
{
  public:
    using CRpyFile::CRpyFile;
    int GetCode() const override { return CodeAckFileDelete; }
};

class CReqFileCopy : public CReqFile
{
  public:
    using CReqFile::CReqFile;
    int GetCode() const override { return CodeReqFileCopy; }

    int32_t m_targetBank = -1;
    int32_t m_targetLocation = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CAckFileCopy : public CRpyFile
{
  public:
    using CRpyFile::CRpyFile;
    int GetCode() const override { return CodeAckFileCopy; }

    int32_t m_targetBank = -1;
    int32_t m_targetLocation = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CReqFileMove : public CReqFile
{
  public:
    using CReqFile::CReqFile;
    int GetCode() const override { return CodeReqFileMove; }

    int32_t m_targetBank = -1;
    int32_t m_targetLocation = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CAckFileMove : public CRpyFile
{
  public:
    using CRpyFile::CRpyFile;
    int GetCode() const override { return CodeAckFileMove; }

    int32_t m_targetBank = -1;
    int32_t m_targetLocation = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CReqFileSwap : public CReqFile
{
  public:
    using CReqFile::CReqFile;
    int GetCode() const override { return CodeReqFileSwap; }

    int32_t m_otherBank = -1;
    int32_t m_otherLocation = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CAckFileSwap : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeAckFileSwap; }

    int32_t m_result = 18;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CReqFileRename : public CReqFile
{
  public:
    using CReqFile::CReqFile;
    int GetCode() const override { return CodeReqFileRename; }

    std::string m_name; // the new name

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CAckFileRename : public CRpyFile
{
  public:
    using CRpyFile::CRpyFile;
    int GetCode() const override { return CodeAckFileRename; }
};

class CQryFileInfo : public CReqFile
{
  public:
    using CReqFile::CReqFile;
    int GetCode() const override { return CodeQryFileInfo; }
};

class CRpyFileInfo : public CRpyFile
{
  public:
    using CRpyFile::CRpyFile;
    int GetCode() const override { return CodeRpyFileInfo; }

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
    using CReqFile::CReqFile;
    int GetCode() const override { return CodeQryFileIterate; }

    uint32_t m_reserved = 0; // always 0

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

// Result 0: a file follows the given location; 1: no further file in the bank.
class CRpyFileIterate : public CRpyFile
{
  public:
    using CRpyFile::CRpyFile;
    int GetCode() const override { return CodeRpyFileIterate; }
};

class CReqEraseBlock : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeReqEraseBlock; }

    uint32_t m_amount = 0; // deleted blocks to reclaim

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CAckEraseBlock : public CAckBase
{
  public:
    explicit CAckEraseBlock(Port::CProtocolBase* protocol) : CAckBase(protocol, CodeAckEraseBlock) {}
};

class CReqEraseAll : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeReqEraseAll; }
};

class CAckEraseAll : public CAckBase
{
  public:
    explicit CAckEraseAll(Port::CProtocolBase* protocol) : CAckBase(protocol, CodeAckEraseAll) {}
};

class CQryEraseStatus : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeQryEraseStatus; }
};

class CRpyEraseStatus : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeRpyEraseStatus; }

    int32_t m_result = 18;
    uint32_t m_requested = 0;
    uint32_t m_erased = 0;
    uint32_t m_busy = 0; // non-zero while the erase runs

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CQryFileGetDependency : public CReqFile
{
  public:
    using CReqFile::CReqFile;
    int GetCode() const override { return CodeQryFileGetDependency; }
};

class CRpyFileGetDependency : public CRpyFile, public CDepBase
{
  public:
    using CRpyFile::CRpyFile;
    int GetCode() const override { return CodeRpyFileGetDependency; }

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CInvalidatePart : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeInvalidatePart; }

    int32_t m_partition = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CInvalidateBank : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeInvalidateBank; }

    int32_t m_partition = -1;
    int32_t m_bank = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CInvalidateFile : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeInvalidateFile; }

    int32_t m_partition = -1;
    int32_t m_bank = -1;
    int32_t m_location = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CReqInvalidateEnable : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeReqInvalidateEnable; }

    int32_t m_partition = -1;
    uint32_t m_enable = 1; // 0 or 1

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CAckInvalidateEnable : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeAckInvalidateEnable; }

    int32_t m_result = 18;
    int32_t m_partition = -1;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CReqFileSetFocus : public CReqFile
{
  public:
    using CReqFile::CReqFile;
    int GetCode() const override { return CodeReqFileSetFocus; }
};

class CAckFileSetFocus : public CRpyFile
{
  public:
    using CRpyFile::CRpyFile;
    int GetCode() const override { return CodeAckFileSetFocus; }
};

class CQryFileGetFocus : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeQryFileGetFocus; }
};

class CRpyFileGetFocus : public CRpyFile
{
  public:
    using CRpyFile::CRpyFile;
    int GetCode() const override { return CodeRpyFileGetFocus; }
};

class CReqFileSetCategory : public CReqFile
{
  public:
    using CReqFile::CReqFile;
    int GetCode() const override { return CodeReqFileSetCategory; }

    int32_t m_category = 0;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CAckFileSetCategory : public CRpyFile
{
  public:
    using CRpyFile::CRpyFile;
    int GetCode() const override { return CodeAckFileSetCategory; }
};

class CReqFileSetDependency : public CReqFile, public CDepBase
{
  public:
    using CReqFile::CReqFile;
    int GetCode() const override { return CodeReqFileSetDependency; }

  protected:
    void CodeFields(CFieldCoder& coder) override;
};

class CAckFileSetDependency : public CRpyFile
{
  public:
    using CRpyFile::CRpyFile;
    int GetCode() const override { return CodeAckFileSetDependency; }
};

class CReqEraseCancel : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeReqEraseCancel; }
};

class CAckEraseCancel : public CAckBase
{
  public:
    explicit CAckEraseCancel(Port::CProtocolBase* protocol) : CAckBase(protocol, CodeAckEraseCancel) {}
};

class CReqReset : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeReqReset; }
};

class CAckReset : public CAckBase
{
  public:
    explicit CAckReset(Port::CProtocolBase* protocol) : CAckBase(protocol, CodeAckReset) {}
};

class CReqFileConvert : public CReqFile
{
  public:
    using CReqFile::CReqFile;
    int GetCode() const override { return CodeReqFileConvert; }
};

class CAckFileConvert : public CRpyFile
{
  public:
    using CRpyFile::CRpyFile;
    int GetCode() const override { return CodeAckFileConvert; }
};

class CQryContentVersion : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeQryContentVersion; }
};

class CRpyContentVersion : public CMessage
{
  public:
    using CMessage::CMessage;
    int GetCode() const override { return CodeRpyContentVersion; }

    uint32_t m_contentVersion = 0;

  protected:
    void CodeFields(CFieldCoder& coder) override;
};
} // namespace Druvo::Protocol::FileTransfer
