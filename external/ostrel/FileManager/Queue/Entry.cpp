/*
 * Provides what the job classes share: the test for block kinds, a default start that only lets
 * the host go on, and the helper that sends a request.
 */
#include "FileManager/Queue/Entry.h"

#include "FileManager/Queue/JobHost.h"
#include "FileManager/detail/FileTransferClient.h"

namespace Ostrel::FileManager::Queue
{
bool IsBlockKind(int kind)
{
    return kind == KindDownload || kind == KindUploadTempFile || kind == KindUploadStream || kind == KindErase ||
           kind == KindFormat;
}

void CEntry::Start(IJobHost& host)
{
    host.Continue();
}

void CEntry::Send(IJobHost& host, int state, const char* request, const CSend& send)
{
    host.Await(state);
    detail::IFileTransferClient& client = host.GetClient();
    // Any nonzero answer is a refusal, worded by the client.
    if (const int result = send(client))
        host.Refuse(request, client.GetResultText(result));
}
} // namespace Ostrel::FileManager::Queue
