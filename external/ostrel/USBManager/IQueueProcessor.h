#pragma once

class wxString;

namespace Ostrel::USBManager
{
// What a request batch reports to the instrument manager. GUI thread.
class IQueueProcessor
{
  public:
    // Results of OnQueueFinished.
    static constexpr int QueueSucceeded = 0;
    static constexpr int QueueCancelled = 1;
    static constexpr int QueueFailed = 2;
    // Kind of OnEntryFailed.
    static constexpr int EntryFailed = 2;

    virtual ~IQueueProcessor() = default;
    // The last entry ended. The runner has done its work: the processor may delete it here.
    virtual void OnQueueFinished(int result) = 0;
    // An entry failed to start; the batch goes on.
    virtual void OnEntryFailed(int kind, const wxString& status, const wxString& title, const wxString& message) = 0;
};
} // namespace Ostrel::USBManager
