#include "FileManager/Queue/Swap.h"

#include "FileManager/CFileManager.h"
#include "FileManager/SPartitionCache.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CSwap::Start(IJobHost& host)
{
    Send(host, CFileManager::StateSwap, "Swap",
         [this](detail::IFileTransferClient& client) { return client.Swap(GetKey(), GetSecondKey()); });
}

void CSwap::Simulate(SPartitionCache& cache) const
{
    // Files that are not there (yet) are left to the instrument's answer.
    static_cast<void>(cache.SwapFiles(GetLocation(), GetSecond()));
}
} // namespace Ostrel::FileManager::Queue
