/*
 * Asks the client for the dependencies of the file under the job's key, handing the request to
 * Send.
 */
#include "FileManager/Queue/GetDependency.h"

#include "FileManager/CFileManager.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CGetDependency::Start(IJobHost& host)
{
    Send(host, CFileManager::StateGetDependency, "GetDependency",
         [this](detail::IFileTransferClient& client) { return client.GetDependency(GetKey()); });
}
} // namespace Ostrel::FileManager::Queue
