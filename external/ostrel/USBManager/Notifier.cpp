/*
 * Adds error memory and progress display to the base class's handling of reports. State reports go
 * to the base first and to AfterState second, while command and partition failures are stored
 * before the base is called. The stored text links the reports: an unrecoverable state appends it
 * to its own message as the cause.
 */
#include "USBManager/Notifier.h"

#include "FileManager/CommandCodes.h"
#include "FileManager/CommandResult.h"
#include "FileManager/ProgressInfo.h"
#include "USBManager/IProgress.h"

namespace Ostrel::USBManager
{
void CNotifier::OnStateAll(int activePartition, int state, int otherState, const wxString& text)
{
    Ostrel::FileManager::CNotifier::OnStateAll(activePartition, state, otherState, text);
    AfterState(state, text);
}

void CNotifier::OnState(int partition, int state, const wxString& text)
{
    Ostrel::FileManager::CNotifier::OnState(partition, state, text);
    AfterState(state, text);
}

void CNotifier::AfterState(int state, const wxString& text)
{
    if (state == Ostrel::FileManager::StateStopped)
    {
        m_lastError = text;
        if (m_progress)
            m_progress->SetText(text);
    }
    else if (state == Ostrel::FileManager::StateUnrecoverable)
    {
        // With "Disk full" stored, the text "Transfer failed" becomes "Transfer failed", a blank
        // line and "Error: Disk full". The joined message replaces the stored error even when
        // m_progress is null.
        const wxString message = wxString::Format("%s\n\nError: %s", text, m_lastError);
        m_lastError = message;
        if (m_progress)
            m_progress->ShowError(message, "Error");
    }
}

bool CNotifier::OnProgress(int partition, int command, const Ostrel::FileManager::SProgressInfo& progress)
{
    bool isCancelled = Ostrel::FileManager::CNotifier::OnProgress(partition, command, progress);
    if (m_progress)
    {
        SProgress record{progress.m_overallPercent, progress.m_rateKBps, progress.m_isEstimateValid,
                         progress.m_remainingSeconds};
        // Update stands left of || so that it runs even when the base has already returned true;
        // either one can cancel.
        isCancelled = m_progress->Update(record) || isCancelled;
    }
    return isCancelled;
}

void CNotifier::OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result)
{
    // A result of 0 leaves the earlier error in place for a later unrecoverable state.
    if (result.m_result != 0)
        m_lastError = result.m_message;
    Ostrel::FileManager::CNotifier::OnCommandCompleted(result);
}

void CNotifier::OnPartitionChanged(int partition, int result,
                                   const Ostrel::Protocol::FileTransfer::SPartitionRecord& record,
                                   const Ostrel::Protocol::FileTransfer::CFileMap& files, const wxString& reason,
                                   bool local)
{
    if (result != 0)
        m_lastError = reason;
    Ostrel::FileManager::CNotifier::OnPartitionChanged(partition, result, record, files, reason, local);
}
} // namespace Ostrel::USBManager
