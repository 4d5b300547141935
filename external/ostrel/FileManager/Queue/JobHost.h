#pragma once

class wxString;

namespace Ostrel::FileStream
{
class IConvert;
}
namespace Ostrel::Protocol::FileTransfer
{
class CFile;
class IFileTransfer;
} // namespace Ostrel::Protocol::FileTransfer
namespace Ostrel::FileManager
{
struct SPartitionCache;
namespace detail
{
class IFileTransferClient;
}
} // namespace Ostrel::FileManager

namespace Ostrel::FileManager::Queue
{
class CDownload;
class CEntry;
class CJobList;

// What a job reaches of the file manager that runs it: the client its request goes through, the
// partition caches, the running list and the reports. Implemented by the file manager. GUI thread.
class IJobHost
{
  public:
    virtual ~IJobHost() = default;

    // Starting a job.
    virtual detail::IFileTransferClient& GetClient() = 0;
    // The converter of local files (never null).
    virtual const Ostrel::FileStream::IConvert* GetConverter() const = 0;
    // The file manager waits for the reply of this state (CFileManager::EState).
    virtual void Await(int state) = 0;
    // The client refused the request: the job ends as an error "Unable to execute <request>: <reason>".
    virtual void Refuse(const char* request, const wxString& reason) = 0;
    // The job could not start (its local file): it ends as an error; text for the user, detail for
    // the last error.
    virtual void FailStart(const wxString& text, const wxString& detail) = 0;
    // The job asks nothing: the runner goes on with the next.
    virtual void Continue() = 0;
    // The replies: a job whose answer is known without asking gives it here.
    virtual Ostrel::Protocol::FileTransfer::IFileTransfer& GetListener() = 0;

    // The partition's cache, or null (outside 0 to 31, or no instrument).
    virtual SPartitionCache* Cache(int partition) const = 0;
    // Outside 0 to 31, or while no instrument is connected, an empty cache that nobody keeps.
    virtual const SPartitionCache& GetPartitionConst(int partition) const = 0;

    // Completing a job. The running list, or null.
    virtual CJobList* GetRunningList() = 0;
    virtual void ReportFileChanged(int partition, const Ostrel::Protocol::FileTransfer::CFile& item) = 0;
    virtual void ReportPartitionChanged(int partition) = 0;
    // A delete that made room for a replacing download is done: that download is owed.
    virtual void NoteReplacementDeleted(const CEntry& deleted) = 0;
    virtual void NoteReplacementStored(const CDownload& job) = 0;
};
} // namespace Ostrel::FileManager::Queue
