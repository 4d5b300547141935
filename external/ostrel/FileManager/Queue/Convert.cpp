/*
 * Requests the conversion of one file and, on success, puts a read of its information at the head
 * of the running list, ahead of the jobs still waiting there.
 */
#include "FileManager/Queue/Convert.h"

#include "FileManager/CFileManager.h"
#include "FileManager/Queue/FileInfo.h"
#include "FileManager/Queue/JobHost.h"
#include "FileManager/Queue/JobList.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CConvert::Start(IJobHost& host)
{
    Send(host, CFileManager::StateConvert, "Convert",
         [this](detail::IFileTransferClient& client) { return client.Convert(GetKey()); });
}

void CConvert::Complete(IJobHost& host, SPartitionCache&)
{
    // Without a running list, nothing is queued.
    if (CJobList* list = host.GetRunningList())
        list->PushFront(std::make_unique<CFileInfo>(GetLocation()));
}
} // namespace Ostrel::FileManager::Queue
