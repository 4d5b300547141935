#pragma once

#include "FileManager/CNotifier.h"

#include <wx/string.h>

namespace Ostrel::USBManager
{
class IProgress;

// The file manager's fan-out to the windows registered per partition, plus the instrument manager's
// own reporting to the progress listener: a stopped command's text, an unrecoverable failure as an
// error box, and the progress of every command. GUI thread only.
class CNotifier : public Ostrel::FileManager::CNotifier
{
  public:
    // progress: not owned; may be null.
    explicit CNotifier(IProgress* progress) : m_progress(progress) {}

    void OnStateAll(int activePartition, int state, int otherState, const wxString& text) override;
    void OnState(int partition, int state, const wxString& text) override;
    bool OnProgress(int partition, int command, const Ostrel::FileManager::SProgressInfo& progress) override;
    void OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result) override;
    void OnPartitionChanged(int partition, int result, const Ostrel::Protocol::FileTransfer::SPartitionRecord& record,
                            const Ostrel::Protocol::FileTransfer::CFileMap& files, const wxString& reason,
                            bool local) override;

    const wxString& GetLastError() const { return m_lastError; }

  private:
    void AfterState(int state, const wxString& text);

    IProgress* m_progress;
    wxString m_lastError;
};
} // namespace Ostrel::USBManager
