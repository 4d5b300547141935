/*
 * Requests a copy from the first location to the second and, on success, queues a read of the
 * second, where the new file is.
 */
#include "FileManager/Queue/Copy.h"

#include "FileManager/CFileManager.h"
#include "FileManager/Queue/FileInfo.h"
#include "FileManager/Queue/JobHost.h"
#include "FileManager/Queue/JobList.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CCopy::Start(IJobHost& host)
{
    Send(host, CFileManager::StateCopy, "Copy",
         [this](detail::IFileTransferClient& client) { return client.Copy(GetKey(), GetSecondKey()); });
}

void CCopy::Complete(IJobHost& host, SPartitionCache&)
{
    if (CJobList* list = host.GetRunningList())
    {
        // A named base-class pointer, because the list takes it by reference.
        std::unique_ptr<CEntry> info = std::make_unique<CFileInfo>(GetSecond());
        list->InsertBeforePartState(info);
    }
}
} // namespace Ostrel::FileManager::Queue
