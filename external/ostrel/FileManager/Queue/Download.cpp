/*
 * Takes a local file through a download job. While the job is queued, the cache gets an item built
 * from the path and the file size alone, without opening the file. The start opens it, fills a
 * second item that the job keeps beside the stream, and sends both. Success marks the cached item
 * as completed and has either that one file or the whole list read again.
 */
#include "FileManager/Queue/Download.h"

#include "FileManager/CFileManager.h"
#include "FileManager/Queue/FileInfo.h"
#include "FileManager/Queue/JobHost.h"
#include "FileManager/Queue/JobList.h"
#include "FileManager/detail/FileTransferClient.h"
#include "FileManager/detail/Naming.h"
#include "FileStream/Error.h"
#include "FileStream/StreamFactory.h"
#include "FileStream/VokraFileStream.h"

#include <wx/filename.h>

namespace Ostrel::FileManager::Queue
{
CDownload::CDownload(const SFileLocation& location, const wxString& localPath, uint32_t blocks)
    : CBlockBase(KindDownload, location, blocks), m_localPath(localPath)
{
}

CDownload::~CDownload()
{
    // The stream holds a pointer to the item.
    m_stream.reset();
    m_item.reset();
}

void CDownload::Bind(std::unique_ptr<CFile> item, std::unique_ptr<Ostrel::FileStream::CVokraFileInputStream> stream)
{
    // The old stream goes first: assigning m_item destroys the item that stream still points to.
    m_stream.reset();
    m_item = std::move(item);
    m_stream = std::move(stream);
}

void CDownload::Start(IJobHost& host)
{
    const wxString& path = m_localPath;
    auto item = std::make_unique<CFile>();
    Ostrel::FileStream::CVokraFileInputStream* raw = nullptr;
    const int error = Ostrel::FileStream::OpenInputStream(path, raw, *item, host.GetConverter(), true);
    // Takes ownership before the error check, so a stream returned along with an error is freed
    // too.
    std::unique_ptr<Ostrel::FileStream::CVokraFileInputStream> stream(raw);
    if (error != Ostrel::FileStream::ErrorNone)
    {
        const wxString reason = Ostrel::FileStream::GetErrorText(error);
        host.FailStart(wxString::Format("Download failed: Unable to open %s: %s", path, reason),
                       wxString::Format("Unable to open %s: %s", path, reason));
        return;
    }
    // The local item is null after the move below, so its address is kept here.
    CFile* bound = item.get();
    Bind(std::move(item), std::move(stream));
    if (!m_stream->IsOk())
    {
        host.FailStart(wxString::Format("Download failed: Unable to open %s", path),
                       wxString::Format("Unable to open %s:", path));
        return;
    }
    const SFileLocation& location = GetLocation();
    // The request carries only the item and the stream, so the destination has to be written into
    // the item.
    bound->SetPartition(location.m_partition);
    bound->SetBank(location.m_bank);
    bound->SetLocation(location.m_location);
    if (!host.GetPartitionConst(location.m_partition).AreNamesUnique())
        bound->SetName(detail::StripCopySuffix(bound->GetName()));
    // Send calls the function before it returns, so the captured references are still alive.
    Send(host, CFileManager::StateDownload, "Download",
         [&](detail::IFileTransferClient& client) { return client.Download(*bound, m_stream.get()); });
}

void CDownload::Simulate(SPartitionCache& cache) const
{
    const SFileLocation& location = GetLocation();
    const wxFileName file(m_localPath);
    CFile item(location.m_partition, location.m_bank, location.m_location);
    item.SetName(file.GetName());
    item.SetType(Ostrel::Protocol::FileTransfer::FourCCFromString(file.GetExt()));
    const wxULongLong size = file.GetSize();
    // A size that cannot be read is listed as -1.
    item.SetSize(size == wxInvalidSize ? -1 : int32_t(size.GetValue()));
    item.SetTransferFlag(CFile::TransferQueued);
    cache.AddNewFile(item, GetBlocks());
}

void CDownload::Complete(IJobHost& host, SPartitionCache& cache)
{
    const SFileLocation& location = GetLocation();
    CJobList* list = host.GetRunningList();
    // A final location that was never set is -1 in every field, so it differs from any real
    // destination and also leads to a new read of the list.
    if (m_finalLocation != location)
        cache.MarkFileListOutdated();
    else if (list)
        list->PushFront(std::make_unique<CFileInfo>(location));
    CFile* item = nullptr;
    // Searches the location asked for, where Simulate listed the item, and not the final one.
    if (cache.FindFile(location, item) == SPartitionCache::Found)
    {
        item->SetTransferFlag(CFile::TransferCompleted);
        host.ReportFileChanged(location.m_partition, *item);
    }
    host.NoteReplacementStored(*this);
}
} // namespace Ostrel::FileManager::Queue
