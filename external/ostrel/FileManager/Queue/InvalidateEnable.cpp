/*
 * Sends the job's on/off flag for its partition; the bank and file fields of the location play no
 * part.
 */
#include "FileManager/Queue/InvalidateEnable.h"

#include "FileManager/CFileManager.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CInvalidateEnable::Start(IJobHost& host)
{
    Send(host, CFileManager::StateInvalidateEnable, "InvalidateEnable",
         [this](detail::IFileTransferClient& client) { return client.InvalidateEnable(GetPartition(), m_isOn); });
}
} // namespace Ostrel::FileManager::Queue
