/*
 * Drives a batch by taking entries off the list one after another in a loop. RunNext returns while
 * an entry waits for its completion report, and the next RunNext call drops that entry and goes
 * on. When the list is empty the processor gets one result, in which a failure outranks a
 * cancellation.
 */
#include "USBManager/QueueRunner.h"

#include "USBManager/IQueueProcessor.h"
#include "USBManager/RequestList.h"

namespace Ostrel::USBManager
{
CQueueRunner::CQueueRunner(std::unique_ptr<CRequestList> list, IQueueProcessor* processor)
    : m_list(std::move(list)), m_processor(processor)
{
}

CQueueRunner::~CQueueRunner() = default;

void CQueueRunner::ReportNotRun(Ostrel::FileManager::ICallback& listener, const wxString& message) const
{
    if (!m_list)
        return;
    for (const auto& entry : m_list->GetEntries())
        entry->ReportNotRun(listener, message);
}

void CQueueRunner::Append(std::unique_ptr<CQueueEntry> entry)
{
    if (m_list)
        m_list->Add(std::move(entry));
}

void CQueueRunner::RunNext()
{
    if (m_isAbandoned)
        return;
    if (m_isExecuting)
    {
        // A report from inside Execute must not destroy the entry still running, so the flag makes
        // the loop below go on once Execute returns.
        m_isContinueRequested = true;
        return;
    }
    for (;;)
    {
        m_current.reset();
        if (!m_list || m_list->IsEmpty())
        {
            // With the list gone before the processor is called, a later Append drops its entry.
            m_list.reset();
            const int result = m_isFailed      ? IQueueProcessor::QueueFailed
                               : m_isCancelled ? IQueueProcessor::QueueCancelled
                                               : IQueueProcessor::QueueSucceeded;
            // The processor may delete this runner.
            m_processor->OnQueueFinished(result);
            return;
        }
        m_current = m_list->TakeFirst();
        m_isExecuting = true;
        m_isContinueRequested = false;
        const int result = m_current->Execute();
        m_isExecuting = false;
        if (m_isAbandoned)
            return;
        if (result != 0)
        {
            m_isFailed = true;
            m_processor->OnEntryFailed(IQueueProcessor::EntryFailed, m_current->GetStatusText(), m_current->GetTitle(),
                                       m_current->GetMessage());
            if (m_isAbandoned)
                return;
            // After a failure no completion report is awaited, whatever IsComplete says.
            continue;
        }
        if (!m_current->IsComplete() && !m_isContinueRequested)
            return;
    }
}
} // namespace Ostrel::USBManager
