/*
 * Passes the file manager's reports on to the one registered listener. The pointer is checked at
 * each report, so a listener may be set after the manager has begun to work. Completion arguments
 * are packed into an SCommandResult, and state reports get the partition value that stands for all
 * listeners; the other reports pass through unchanged.
 */
#include "FileManager/CCallbackSlot.h"

#include "FileManager/CommandResult.h"
#include "FileManager/SPartitionCache.h"

namespace Ostrel::FileManager
{
int CCallbackSlot::Set(SPartitionCache* cache, ICallback* callback)
{
    // The same listener may register again, also with another cache. While one is held, a
    // different pointer, null included, is refused before the cache is marked.
    if (m_callback && m_callback != callback)
        return ResultArgumentError;
    if (cache)
        cache->SetRegistered();
    m_callback = callback;
    return ResultSuccess;
}

void CCallbackSlot::OnState(int state, const wxString& text)
{
    if (m_callback)
        m_callback->OnState(PartitionAllListeners, state, text);
}

void CCallbackSlot::OnCommandText(int partition, int command, const wxString& text)
{
    if (m_callback)
        m_callback->OnCommandText(partition, command, text);
}

bool CCallbackSlot::OnProgress(int partition, int command, const SProgressInfo& progress)
{
    // True asks for the running operation to be cancelled. Without a listener the answer is false,
    // so the work goes on.
    return m_callback && m_callback->OnProgress(partition, command, progress);
}

void CCallbackSlot::OnCommandCompleted(int command, int result, const SFileLocation& location, const wxString& message,
                                       const wxString& detail)
{
    if (!m_callback)
        return;
    SCommandResult record;
    record.m_command = command;
    record.m_result = result;
    record.m_location = location;
    record.m_message = message;
    record.m_detail = detail;
    m_callback->OnCommandCompleted(record);
}

void CCallbackSlot::OnPartitionChanged(int partition, int result,
                                       const Ostrel::Protocol::FileTransfer::SPartitionRecord& record,
                                       const Ostrel::Protocol::FileTransfer::CFileMap& files, const wxString& reason,
                                       bool local)
{
    if (m_callback)
        m_callback->OnPartitionChanged(partition, result, record, files, reason, local);
}

void CCallbackSlot::OnFileChanged(int partition, const Ostrel::Protocol::FileTransfer::CFile& item)
{
    if (m_callback)
        m_callback->OnFileChanged(partition, item);
}
} // namespace Ostrel::FileManager
