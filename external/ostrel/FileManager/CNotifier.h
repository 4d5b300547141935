#pragma once

#include "FileManager/FileLocation.h"
#include "FileManager/ICallback.h"

#include <array>
#include <vector>

namespace Ostrel::FileManager
{
// Passes the file manager's reports on to any number of listeners, one list per partition 0 to 31.
// A listener may appear in several lists and more than once in one. Listeners are not owned and are
// never removed: they must live as long as the notifier. GUI thread only.
class CNotifier : public ICallback
{
  public:
    CNotifier() = default;
    CNotifier(const CNotifier&) = delete;
    CNotifier& operator=(const CNotifier&) = delete;

    // Each listener once: `state` for the active partition's lists, `otherState` for the rest.
    void OnStateAll(int activePartition, int state, int otherState, const wxString& text) override;
    // Each listener of the partition's list (every list for PartitionAllListeners) once.
    void OnState(int partition, int state, const wxString& text) override;
    // Slots below deliver to every entry of the partition's list, duplicates included.
    void OnCommandText(int partition, int command, const wxString& text) override;
    // True when any listener asks to cancel.
    bool OnProgress(int partition, int command, const SProgressInfo& progress) override;
    void OnCommandCompleted(const SCommandResult& result) override;
    void OnPartitionChanged(int partition, int result, const Ostrel::Protocol::FileTransfer::SPartitionRecord& record,
                            const Ostrel::Protocol::FileTransfer::CFileMap& files, const wxString& reason,
                            bool local) override;
    void OnFileChanged(int partition, const Ostrel::Protocol::FileTransfer::CFile& item) override;

    // Appends the listener (not owned) to the partition's list; 0.
    virtual int AddListener(int partition, ICallback* listener);
    int GetListenerCount(int partition) const;

  private:
    struct SList
    {
        std::vector<ICallback*> m_listeners;
        int m_registrations = 0;
    };
    // Partitions outside 0 to 31 have no list.
    std::vector<ICallback*> ListOf(int partition) const;

    std::array<SList, MaxPartitionCount> m_lists;
};
} // namespace Ostrel::FileManager
