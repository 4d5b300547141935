#pragma once

#include "FileManager/FileLocation.h"
#include "Protocol/FileTransfer/File.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/string.h>

namespace Ostrel::FileStream
{
class CVokraFileInputStream;
class CVokraFileOutputStream;
class CBINFileOutputStream;
} // namespace Ostrel::FileStream

// The jobs of the file manager: each is one request to the instrument through the file-transfer
// client. Jobs are owned by the job list until popped, then by the file manager. GUI thread only.
namespace Ostrel::FileManager::Queue
{
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::SDependency;

enum EJobKind : int
{
    KindBegin = 0,
    KindEnd = 1,
    KindPartState = 2,
    KindPartStateAndFileList = 3,
    KindDownload = 4,
    KindUploadTempFile = 5,
    KindUploadStream = 6,
    KindDelete = 7,
    KindConvert = 8,
    KindErase = 9,
    KindFormat = 10,
    KindSwap = 11,
    KindMove = 12,
    KindRename = 13,
    KindGetDependency = 14,
    KindSetDependency = 15,
    KindInvalidateEnable = 16,
    KindSetFocus = 17,
    KindGetFocus = 18,
    KindSetCategory = 19,
    KindFileInfo = 20,
    KindCopy = 21,
    KindNotPopped = 23,   // the list's last kind before its first pop
    KindPlaceholder = 24, // the progress estimate of the list as a whole
};

// Kinds whose block counts enter space accounting and the progress estimate.
bool IsBlockKind(int kind);

class CEntry
{
  public:
    CEntry(int kind, const SFileLocation& location) : m_kind(kind), m_location(location) {}
    virtual ~CEntry() = default;
    CEntry(const CEntry&) = delete;
    CEntry& operator=(const CEntry&) = delete;

    int GetKind() const { return m_kind; }
    const SFileLocation& GetLocation() const { return m_location; }
    int GetPartition() const { return m_location.m_partition; }
    // Only for a job outside a list; a listed job is moved through CJobList::Relocate.
    void SetLocation(const SFileLocation& location) { m_location = location; }

  private:
    int m_kind;
    SFileLocation m_location;
};

class CBlockBase : public CEntry
{
  public:
    CBlockBase(int kind, const SFileLocation& location, uint32_t blocks) : CEntry(kind, location), m_blocks(blocks) {}
    uint32_t GetBlocks() const { return m_blocks; }
    void SetBlocks(uint32_t blocks) { m_blocks = blocks; }

  private:
    uint32_t m_blocks;
};

class CUploadBase : public CBlockBase
{
  public:
    using CBlockBase::CBlockBase;
    // The stream the instrument's bytes go to; not owned by the caller.
    virtual Ostrel::FileStream::CVokraFileOutputStream* GetStream() = 0;
    CFile* GetItem() const { return m_item.get(); }
    void SetItem(std::unique_ptr<CFile> item) { m_item = std::move(item); }

  private:
    std::unique_ptr<CFile> m_item;
};

class CBegin : public CEntry
{
  public:
    explicit CBegin(const SFileLocation& location) : CEntry(KindBegin, location) {}
};

class CEnd : public CEntry
{
  public:
    explicit CEnd(const SFileLocation& location) : CEntry(KindEnd, location) {}
};

class CPartState : public CEntry
{
  public:
    explicit CPartState(const SFileLocation& location) : CEntry(KindPartState, location) {}
};

class CPartStateAndFileList : public CEntry
{
  public:
    explicit CPartStateAndFileList(const SFileLocation& location) : CEntry(KindPartStateAndFileList, location) {}
};

class CDownload : public CBlockBase
{
  public:
    CDownload(const SFileLocation& location, const wxString& localPath, uint32_t blocks);
    ~CDownload() override;

    const wxString& GetLocalPath() const { return m_localPath; }
    CFile* GetItem() const { return m_item.get(); }
    Ostrel::FileStream::CVokraFileInputStream* GetStream() const { return m_stream.get(); }
    // The stream reads into the item, so the item is bound first and outlives the stream.
    void Bind(std::unique_ptr<CFile> item, std::unique_ptr<Ostrel::FileStream::CVokraFileInputStream> stream);
    const SFileLocation& GetFinalLocation() const { return m_finalLocation; }
    void SetFinalLocation(const SFileLocation& location) { m_finalLocation = location; }
    // A download that replaces a file of the instrument, which a delete job before it removes:
    // the replaced file's name and location (empty name for a plain download).
    void SetReplaced(const wxString& fileName, const SFileLocation& location)
    {
        m_replacedName = fileName;
        m_replacedLocation = location;
    }
    const wxString& GetReplacedName() const { return m_replacedName; }
    const SFileLocation& GetReplacedLocation() const { return m_replacedLocation; }

  private:
    wxString m_localPath;
    wxString m_replacedName;
    SFileLocation m_replacedLocation;
    std::unique_ptr<CFile> m_item;
    std::unique_ptr<Ostrel::FileStream::CVokraFileInputStream> m_stream;
    SFileLocation m_finalLocation;
};

// Uploads into a BIN container at a temporary path; the file manager renames it to its final name.
class CUploadTempFile : public CUploadBase
{
  public:
    CUploadTempFile(const SFileLocation& location, const wxString& tempPath, uint32_t blocks);
    // Deletes the stream, then removes a temporary file left under the path, so that a failed upload
    // leaves nothing behind.
    ~CUploadTempFile() override;

    Ostrel::FileStream::CVokraFileOutputStream* GetStream() override;
    const wxString& GetTempPath() const { return m_tempPath; }
    void SetStream(std::unique_ptr<Ostrel::FileStream::CBINFileOutputStream> stream);

  private:
    wxString m_tempPath;
    std::unique_ptr<Ostrel::FileStream::CBINFileOutputStream> m_stream;
};

// Uploads into the caller's stream (not owned).
class CUploadStream : public CUploadBase
{
  public:
    CUploadStream(const SFileLocation& location, Ostrel::FileStream::CVokraFileOutputStream* stream, uint32_t blocks);
    Ostrel::FileStream::CVokraFileOutputStream* GetStream() override { return m_stream; }

  private:
    Ostrel::FileStream::CVokraFileOutputStream* m_stream;
};

class CDelete : public CBlockBase
{
  public:
    CDelete(const SFileLocation& location, uint32_t blocks) : CBlockBase(KindDelete, location, blocks) {}
};

class CConvert : public CEntry
{
  public:
    explicit CConvert(const SFileLocation& location) : CEntry(KindConvert, location) {}
};

class CErase : public CBlockBase
{
  public:
    CErase(const SFileLocation& location, uint32_t blocks) : CBlockBase(KindErase, location, blocks) {}
};

class CFormat : public CBlockBase
{
  public:
    CFormat(const SFileLocation& location, uint32_t blocks) : CBlockBase(KindFormat, location, blocks) {}
};

// A job with a second location: the swap partner, the move or copy destination.
class CTwoLocations : public CEntry
{
  public:
    CTwoLocations(int kind, const SFileLocation& location, const SFileLocation& second)
        : CEntry(kind, location), m_second(second)
    {
    }
    const SFileLocation& GetSecond() const { return m_second; }

  private:
    SFileLocation m_second;
};

class CSwap : public CTwoLocations
{
  public:
    CSwap(const SFileLocation& first, const SFileLocation& second) : CTwoLocations(KindSwap, first, second) {}
};

class CMove : public CTwoLocations
{
  public:
    CMove(const SFileLocation& source, const SFileLocation& destination) : CTwoLocations(KindMove, source, destination)
    {
    }
};

class CCopy : public CTwoLocations
{
  public:
    CCopy(const SFileLocation& source, const SFileLocation& destination) : CTwoLocations(KindCopy, source, destination)
    {
    }
};

class CRename : public CEntry
{
  public:
    CRename(const SFileLocation& location, const wxString& name) : CEntry(KindRename, location), m_name(name) {}
    const wxString& GetName() const { return m_name; }

  private:
    wxString m_name;
};

// Dependency list of a get (filled from the reply) or set (a copy of the caller's) job.
class CDependencyJob : public CEntry
{
  public:
    CDependencyJob(int kind, const SFileLocation& location, const std::vector<SDependency>& list)
        : CEntry(kind, location), m_list(list)
    {
    }
    const std::vector<SDependency>& GetList() const { return m_list; }
    void SetList(const std::vector<SDependency>& list) { m_list = list; }

  private:
    std::vector<SDependency> m_list;
};

class CGetDependency : public CDependencyJob
{
  public:
    explicit CGetDependency(const SFileLocation& location) : CDependencyJob(KindGetDependency, location, {}) {}
};

class CSetDependency : public CDependencyJob
{
  public:
    CSetDependency(const SFileLocation& location, const std::vector<SDependency>& list)
        : CDependencyJob(KindSetDependency, location, list)
    {
    }
};

class CInvalidateEnable : public CEntry
{
  public:
    CInvalidateEnable(const SFileLocation& location, bool isOn) : CEntry(KindInvalidateEnable, location), m_isOn(isOn)
    {
    }
    bool IsOn() const { return m_isOn; }

  private:
    bool m_isOn;
};

class CSetFocus : public CEntry
{
  public:
    explicit CSetFocus(const SFileLocation& location) : CEntry(KindSetFocus, location) {}
};

class CGetFocus : public CEntry
{
  public:
    explicit CGetFocus(const SFileLocation& location) : CEntry(KindGetFocus, location) {}
};

class CSetCategory : public CEntry
{
  public:
    CSetCategory(const SFileLocation& location, int category) : CEntry(KindSetCategory, location), m_category(category)
    {
    }
    int GetCategory() const { return m_category; }

  private:
    int m_category;
};

class CFileInfo : public CEntry
{
  public:
    explicit CFileInfo(const SFileLocation& location)
        : CEntry(KindFileInfo, location), m_item(location.m_partition, location.m_bank, location.m_location)
    {
    }
    const CFile& GetItem() const { return m_item; }
    void SetItem(const CFile& item) { m_item = item; }

  private:
    CFile m_item;
};
} // namespace Ostrel::FileManager::Queue
