/*
 * Keeps one listener list per partition and calls the listeners directly, in the order they were
 * added. State reports may span several lists and are therefore filtered so that a listener hears
 * each one once; the other reports go to a single list found through ListOf. Failures are stored
 * in m_lastError before the listeners run, and AfterState later joins that text to an
 * unrecoverable state's message.
 */
#include "USBManager/Notifyer.h"

#include "FileManager/CommandCodes.h"
#include "FileManager/CommandResult.h"
#include "FileManager/ProgressInfo.h"
#include "USBManager/IProgress.h"

#include <algorithm>

namespace Ostrel::USBManager
{
using Ostrel::FileManager::ICallback;

namespace
{
bool Contains(const std::vector<ICallback*>& called, ICallback* listener)
{
    return std::find(called.begin(), called.end(), listener) != called.end();
}
} // namespace

CNotifyer::CNotifyer(IProgress* progress) : m_progress(progress)
{
}

const std::vector<ICallback*>* CNotifyer::ListOf(int partition) const
{
    // The range check comes before the cast, because a negative partition such as -1 would turn
    // into a huge index.
    if (partition < 0 || partition >= Ostrel::FileManager::MaxPartitionCount)
        return nullptr;
    return &m_lists[static_cast<size_t>(partition)].m_listeners;
}

void CNotifyer::OnStateAll(int activePartition, int state, int otherState, const wxString& text)
{
    // Shared by all the lists, so a listener registered for several partitions is called only for
    // the lowest of them. A callback must not add a listener to the list being walked: push_back
    // can invalidate the loop's iterators.
    std::vector<ICallback*> called;
    for (int index = 0; index < Ostrel::FileManager::MaxPartitionCount; ++index)
        for (ICallback* listener : m_lists[static_cast<size_t>(index)].m_listeners)
            if (!Contains(called, listener))
            {
                called.push_back(listener);
                listener->OnState(index, index == activePartition ? state : otherState, text);
            }
    AfterState(state, text);
}

void CNotifyer::OnState(int partition, int state, const wxString& text)
{
    std::vector<ICallback*> called;
    for (int index = 0; index < Ostrel::FileManager::MaxPartitionCount; ++index)
    {
        // PartitionAllListeners lets every index through. A listener in lists 2 and 5 then gets
        // one call, with index 2. Any other value outside the range matches no index, yet
        // AfterState still runs.
        if (partition != Ostrel::FileManager::PartitionAllListeners && partition != index)
            continue;
        for (ICallback* listener : m_lists[static_cast<size_t>(index)].m_listeners)
            if (!Contains(called, listener))
            {
                called.push_back(listener);
                listener->OnState(index, state, text);
            }
    }
    AfterState(state, text);
}

void CNotifyer::AfterState(int state, const wxString& text)
{
    if (state == Ostrel::FileManager::StateStopped)
    {
        // Stored even without a progress listener, since GetLastError and a later unrecoverable
        // state read it.
        m_lastError = text;
        if (m_progress)
            m_progress->SetText(text);
    }
    else if (state == Ostrel::FileManager::StateUnrecoverable)
    {
        // The cause must be read before the next line overwrites it. If no error was stored, the
        // message ends right after "Error: ".
        const wxString message = wxString::Format("%s\n\nError: %s", text, m_lastError);
        m_lastError = message;
        if (m_progress)
            m_progress->ShowError(message, "Error");
    }
}

void CNotifyer::OnCommandText(int partition, int command, const wxString& text)
{
    if (const auto* list = ListOf(partition))
        for (ICallback* listener : *list)
            listener->OnCommandText(partition, command, text);
}

bool CNotifyer::OnProgress(int partition, int command, const Ostrel::FileManager::SProgressInfo& progress)
{
    bool isCancelled = false;
    // The listener call stands left of || so that one listener's cancel does not keep the later
    // ones from getting the report.
    if (const auto* list = ListOf(partition))
        for (ICallback* listener : *list)
            isCancelled = listener->OnProgress(partition, command, progress) || isCancelled;
    // Runs even for a partition without a list, so the progress listener still sees that command
    // and can cancel it.
    if (m_progress)
    {
        SProgress record{progress.m_overallPercent, progress.m_rateKBps, progress.m_isEstimateValid,
                         progress.m_remainingSeconds};
        isCancelled = m_progress->Update(record) || isCancelled;
    }
    return isCancelled;
}

void CNotifyer::OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result)
{
    // Stored first, so a listener that calls GetLastError from its callback reads this failure.
    // Success does not clear the older text.
    if (result.m_result != 0)
        m_lastError = result.m_message;
    if (const auto* list = ListOf(result.m_location.m_partition))
        for (ICallback* listener : *list)
            listener->OnCommandCompleted(result);
}

void CNotifyer::OnPartitionChanged(int partition, int result, const Ostrel::Protocol::FileTransfer::SPartitionRecord& record,
                                   const Ostrel::Protocol::FileTransfer::CFileMap& files, const wxString& reason, bool local)
{
    if (result != 0)
        m_lastError = reason;
    if (const auto* list = ListOf(partition))
        for (ICallback* listener : *list)
            listener->OnPartitionChanged(partition, result, record, files, reason, local);
}

void CNotifyer::OnFileChanged(int partition, const Ostrel::Protocol::FileTransfer::CFile& item)
{
    if (const auto* list = ListOf(partition))
        for (ICallback* listener : *list)
            listener->OnFileChanged(partition, item);
}

int CNotifyer::AddListener(int partition, ICallback* listener)
{
    // ListOf serves here only as the range check; its list is const, so the entry is fetched again
    // for writing. A null listener is refused because the report loops call through each pointer
    // unchecked.
    if (!ListOf(partition) || !listener)
        return Ostrel::FileManager::ResultArgumentError;
    SList& list = m_lists[static_cast<size_t>(partition)];
    // Duplicates are accepted: adding a listener twice to one partition gives a count of 2 and two
    // calls for each progress report, but still one for each state report.
    list.m_listeners.push_back(listener);
    ++list.m_registrations;
    return 0;
}

int CNotifyer::GetListenerCount(int partition) const
{
    if (!ListOf(partition))
        return 0;
    return m_lists[static_cast<size_t>(partition)].m_registrations;
}
} // namespace Ostrel::USBManager
