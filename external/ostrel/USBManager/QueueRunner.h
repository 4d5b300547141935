#pragma once

#include "USBManager/QueueEntry.h"

#include <memory>

namespace Ostrel::USBManager
{
class CRequestList;
class IQueueProcessor;

// Runs one batch, one entry at a time; a failed entry is reported and the batch goes on. GUI thread.
//
// Entries call clients whose reports may come back at once, before Execute returns: a completion
// report that arrives during Execute is remembered and acted on when Execute returns; and a runner
// that its owner abandons during Execute touches nothing afterwards (the owner keeps it until
// IsExecuting is false).
class CQueueRunner
{
  public:
    // processor: not owned.
    CQueueRunner(std::unique_ptr<CRequestList> list, IQueueProcessor* processor);
    ~CQueueRunner();
    CQueueRunner(const CQueueRunner&) = delete;
    CQueueRunner& operator=(const CQueueRunner&) = delete;

    // Ends the current entry and starts the next; the processor hears the end of the batch.
    void RunNext();
    void SetFailed() { m_isFailed = true; }
    void SetCancelled() { m_isCancelled = true; }
    // Appends an entry to the running batch.
    void Append(std::unique_ptr<CQueueEntry> entry);
    // The runner does nothing more.
    void Abandon() { m_isAbandoned = true; }
    // Each entry that has not run yet tells the files it was to send (CQueueEntry::ReportNotRun).
    void ReportNotRun(Ostrel::FileManager::ICallback& listener, const wxString& message) const;
    bool IsExecuting() const { return m_isExecuting; }

  private:
    std::unique_ptr<CRequestList> m_list;
    std::unique_ptr<CQueueEntry> m_current;
    IQueueProcessor* m_processor;
    bool m_isFailed = false;
    bool m_isCancelled = false;
    bool m_isExecuting = false;
    bool m_isContinueRequested = false;
    bool m_isAbandoned = false;
};
} // namespace Ostrel::USBManager
