#include "FileManager/Queue/Move.h"

#include "FileManager/CFileManager.h"
#include "FileManager/SPartitionCache.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CMove::Start(IJobHost& host)
{
    Send(host, CFileManager::StateMove, "Move",
         [this](detail::IFileTransferClient& client) { return client.Move(GetKey(), GetSecondKey()); });
}

void CMove::Simulate(SPartitionCache& cache) const
{
    // A file that is not there (yet), or a taken target, is left to the instrument's answer.
    static_cast<void>(cache.MoveFile(GetLocation(), GetSecond()));
}
} // namespace Ostrel::FileManager::Queue
