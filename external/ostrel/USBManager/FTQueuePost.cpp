/*
 * Commits the file manager's pending edits as one queue entry; a refused commit and an absent file
 * manager both return ResultGenericError, the latter with an empty message.
 */
#include "USBManager/FTQueuePost.h"

#include "FileManager/CommandResult.h"
#include "USBManager/ClientFactory.h"

namespace Ostrel::USBManager
{
int CFTQueuePost::Execute()
{
    if (m_fileManager && m_fileManager->CommitQueue())
        return 0;
    SetFailure("Unable to start processing.", "Restore Failed",
               m_fileManager ? m_fileManager->GetLastError() : wxString());
    return Ostrel::FileManager::ResultGenericError;
}
} // namespace Ostrel::USBManager
