/*
 * Starts the job that sends a file's key, together with the list held by the base class, to the
 * client.
 */
#include "FileManager/Queue/SetDependency.h"

#include "FileManager/CFileManager.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CSetDependency::Start(IJobHost& host)
{
    Send(host, CFileManager::StateSetDependency, "SetDependency",
         [this](detail::IFileTransferClient& client) { return client.SetDependency(GetKey(), GetList()); });
}
} // namespace Ostrel::FileManager::Queue
