#pragma once

#include "FileManager/ICallback.h"

#include <wx/string.h>

namespace Ostrel::FileManager
{
struct SPartitionCache;
struct SFileLocation;

// The file manager's one listener. Every state report goes to all partitions. With no listener held
// every report is dropped. GUI thread only.
class CCallbackSlot
{
  public:
    // 5 when another listener is held; else marks the cache registered, holds the listener, 0.
    int Set(SPartitionCache* cache, ICallback* callback);
    ICallback* Get() const { return m_callback; }

    void OnState(int state, const wxString& text);
    void OnCommandText(int partition, int command, const wxString& text);
    bool OnProgress(int partition, int command, const SProgressInfo& progress);
    void OnCommandCompleted(int command, int result, const SFileLocation& location, const wxString& message,
                            const wxString& detail);
    void OnPartitionChanged(int partition, int result, const Ostrel::Protocol::FileTransfer::SPartitionRecord& record,
                            const Ostrel::Protocol::FileTransfer::CFileMap& files, const wxString& reason, bool local);
    void OnFileChanged(int partition, const Ostrel::Protocol::FileTransfer::CFile& item);

  private:
    ICallback* m_callback = nullptr; // not owned
};
} // namespace Ostrel::FileManager
