/*
 * Starts the job that passes a single file key to the client; no other data goes along.
 */
#include "FileManager/Queue/SetFocus.h"

#include "FileManager/CFileManager.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CSetFocus::Start(IJobHost& host)
{
    Send(host, CFileManager::StateSetFocus, "SetFocus",
         [this](detail::IFileTransferClient& client) { return client.SetFocus(GetKey()); });
}
} // namespace Ostrel::FileManager::Queue
