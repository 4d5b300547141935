#pragma once

#include <wx/string.h>

namespace Ostrel::Protocol::FileTransfer
{
class CFile;
class CFileMap;
struct SPartitionRecord;
} // namespace Ostrel::Protocol::FileTransfer

namespace Ostrel::FileManager
{
struct SCommandResult;
struct SProgressInfo;

// Listener of the file manager: partition states, job texts, progress, finished commands and cache
// changes. Every call arrives on the GUI thread. The file manager reports to one listener (the
// instrument manager), which passes each report on to the windows and features that implement it too.
class ICallback
{
  public:
    virtual ~ICallback() = default;

    // State of the partition that runs jobs and the state of all others (EPartitionState), with text.
    virtual void OnStateAll(int activePartition, int state, int otherState, const wxString& text) = 0;
    // State of one partition (PartitionAllListeners: every partition) with its text.
    virtual void OnState(int partition, int state, const wxString& text) = 0;
    // Text of a starting job ("Downloading %s...", "Deleting...", ...); command is an ECommand.
    virtual void OnCommandText(int partition, int command, const wxString& text) = 0;
    // Progress of command 2, 3, 8, or 11 for the whole list. Answering true asks to cancel.
    virtual bool OnProgress(int partition, int command, const SProgressInfo& progress) = 0;
    // One finished job.
    virtual void OnCommandCompleted(const SCommandResult& result) = 0;
    // The partition's cache changed. result is 0 when the record is valid; reason is the client's
    // reply text or "Partition cache update: Download"; local is true when the file manager made the
    // change itself, false when it was read from the instrument. The references live only for the call.
    virtual void OnPartitionChanged(int partition, int result,
                                    const Ostrel::Protocol::FileTransfer::SPartitionRecord& record,
                                    const Ostrel::Protocol::FileTransfer::CFileMap& files, const wxString& reason,
                                    bool local) = 0;
    // One item's transfer flag or progress changed (sent only for items above 131072 bytes).
    virtual void OnFileChanged(int partition, const Ostrel::Protocol::FileTransfer::CFile& item) = 0;
};
} // namespace Ostrel::FileManager
