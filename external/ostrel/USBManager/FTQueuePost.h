#pragma once

#include "USBManager/QueueEntry.h"

namespace Ostrel::USBManager
{
class IFileManagerSession;

// Runs the edits collected in the file manager's edit queue; the file manager (not owned) may be
// absent, which fails the entry.
class CFTQueuePost : public CQueueEntry
{
  public:
    explicit CFTQueuePost(IFileManagerSession* fileManager) : m_fileManager(fileManager) {}
    [[nodiscard]] int Execute() override;
    bool IsComplete() const override { return false; }

  private:
    IFileManagerSession* m_fileManager;
};
} // namespace Ostrel::USBManager
