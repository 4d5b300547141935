#pragma once

#include "FileManager/FileLocation.h"
#include "FileManager/ICallback.h"

#include <array>
#include <vector>

#include <wx/string.h>

namespace Ostrel::USBManager
{
class IProgress;

// Passes the file manager's reports on to the windows registered per partition (0 to 31), and adds
// the instrument manager's own reporting to the progress listener: a stopped command's text, an
// unrecoverable failure as an error box, and the progress of every command. Listeners are not
// owned and never removed. GUI thread only.
class CNotifyer : public Ostrel::FileManager::ICallback
{
public:
    // progress: not owned; may be null.
    explicit CNotifyer(IProgress* progress);
    CNotifyer(const CNotifyer&) = delete;
    CNotifyer& operator=(const CNotifyer&) = delete;

    // Each listener once: state for the lists of the active partition, otherState for the rest.
    void OnStateAll(int activePartition, int state, int otherState, const wxString& text) override;
    // Each listener of the partition's list (every list for -2) once.
    void OnState(int partition, int state, const wxString& text) override;
    void OnCommandText(int partition, int command, const wxString& text) override;
    bool OnProgress(int partition, int command, const Ostrel::FileManager::SProgressInfo& progress) override;
    void OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result) override;
    void OnPartitionChanged(int partition, int result, const Ostrel::Protocol::FileTransfer::SPartitionRecord& record,
                            const Ostrel::Protocol::FileTransfer::CFileMap& files, const wxString& reason,
                            bool local) override;
    void OnFileChanged(int partition, const Ostrel::Protocol::FileTransfer::CFile& item) override;

    // Appends the listener (not owned) to the partition's list; 0; 5 for a partition outside 0 to 31.
    int AddListener(int partition, Ostrel::FileManager::ICallback* listener);
    int GetListenerCount(int partition) const;
    const wxString& GetLastError() const { return m_lastError; }

private:
    struct SList
    {
        std::vector<Ostrel::FileManager::ICallback*> m_listeners;
        int m_registrations = 0;
    };
    // Partitions outside 0 to 31 have no list: reports for them reach nobody.
    const std::vector<Ostrel::FileManager::ICallback*>* ListOf(int partition) const;
    void AfterState(int state, const wxString& text);

    std::array<SList, Ostrel::FileManager::MaxPartitionCount> m_lists;
    IProgress* m_progress;
    wxString m_lastError;
};
} // namespace Ostrel::USBManager
