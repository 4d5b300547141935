#include "FileManager/Queue/Delete.h"

#include "FileManager/CFileManager.h"
#include "FileManager/Queue/JobHost.h"
#include "FileManager/SPartitionCache.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
void CDelete::Start(IJobHost& host)
{
    Send(host, CFileManager::StateDelete, "Delete",
         [this](detail::IFileTransferClient& client) { return client.Delete(GetKey()); });
}

void CDelete::Simulate(SPartitionCache& cache) const
{
    // A job whose item is not there (yet) changes nothing; the instrument's answer decides later.
    static_cast<void>(cache.DeleteFile(GetLocation(), GetBlocks()));
}

void CDelete::Complete(IJobHost& host, SPartitionCache&)
{
    host.NoteReplacementDeleted(*this);
}
} // namespace Ostrel::FileManager::Queue
