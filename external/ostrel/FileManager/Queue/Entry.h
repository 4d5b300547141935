#pragma once

#include "FileManager/FileLocation.h"
#include "Protocol/FileTransfer/File.h"

#include <functional>

namespace Ostrel::FileManager
{
struct SPartitionCache;
namespace detail
{
class IFileTransferClient;
}
} // namespace Ostrel::FileManager

// The jobs of the file manager: each is one request to the instrument through the file-transfer
// client, and each job class knows how to start itself, what it changes in the partition cache while
// it waits in the queue, and what its success changes. Jobs are owned by the job list until popped,
// then by the file manager. GUI thread only.
namespace Ostrel::FileManager::Queue
{
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::SDependency;
using Ostrel::Protocol::FileTransfer::SFileKey;

class IJobHost;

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

// A job, or (as itself) a marker that stands for no request: the progress placeholder.
class CEntry
{
  public:
    CEntry(int kind, const SFileLocation& location) : m_kind(kind), m_location(location) {}
    virtual ~CEntry() = default;
    CEntry(const CEntry&) = delete;
    CEntry& operator=(const CEntry&) = delete;

    int GetKind() const { return m_kind; }
    const SFileLocation& GetLocation() const { return m_location; }
    SFileKey GetKey() const { return {m_location.m_partition, m_location.m_bank, m_location.m_location}; }
    int GetPartition() const { return m_location.m_partition; }
    // Only for a job outside a list; a listed job is moved through CJobList::Relocate.
    void SetLocation(const SFileLocation& location) { m_location = location; }

    // Sends the job's request; its reply (or its refusal, through the host) ends the job. A marker
    // sends nothing: the runner goes on.
    virtual void Start(IJobHost& host);
    // While queued: what the job will do, played on its partition's cache at once.
    virtual void Simulate(SPartitionCache&) const {}
    // After its success: what the cache and the queue learn from it.
    virtual void Complete(IJobHost&, SPartitionCache&) {}

  protected:
    using CSend = std::function<int(detail::IFileTransferClient&)>;
    // The file manager waits in state (CFileManager::EState) for the reply of the request that
    // send makes; a request the client refuses ends the job as an error that names it.
    static void Send(IJobHost& host, int state, const char* request, const CSend& send);

  private:
    int m_kind;
    SFileLocation m_location;
};
} // namespace Ostrel::FileManager::Queue
