/*
 * Fans each report out to the listeners registered for its partition, in the order they were
 * added. Every delivery goes through ListOf, which hands out a copy, so a listener added during a
 * call is heard from the next copy on. The two state reports walk several lists and remember whom
 * they have called; the others deliver straight from one list. Partition numbers out of range lead
 * to an empty list, so such reports end without an error.
 */
#include "FileManager/CNotifier.h"

#include "FileManager/CommandResult.h"

#include <algorithm>

namespace Ostrel::FileManager
{
std::vector<ICallback*> CNotifier::ListOf(int partition) const
{
    // A copy: a listener may add listeners while it is being told something.
    if (partition < 0 || partition >= MaxPartitionCount)
        return {};
    return m_lists[size_t(partition)].m_listeners;
}

void CNotifier::OnStateAll(int activePartition, int state, int otherState, const wxString& text)
{
    std::vector<ICallback*> called;
    for (int index = 0; index < MaxPartitionCount; ++index)
        for (ICallback* listener : ListOf(index))
        {
            // Lists are visited from 0 upward, so a listener found in lists 2 and 5 is called for
            // 2 only, with the state that belongs to partition 2.
            if (std::find(called.begin(), called.end(), listener) != called.end())
                continue;
            called.push_back(listener);
            listener->OnState(index, index == activePartition ? state : otherState, text);
        }
}

void CNotifier::OnState(int partition, int state, const wxString& text)
{
    std::vector<ICallback*> called;
    for (int index = 0; index < MaxPartitionCount; ++index)
    {
        // A single partition uses the same loop, so its duplicates are dropped as well.
        if (partition != PartitionAllListeners && partition != index)
            continue;
        for (ICallback* listener : ListOf(index))
        {
            if (std::find(called.begin(), called.end(), listener) != called.end())
                continue;
            called.push_back(listener);
            listener->OnState(index, state, text);
        }
    }
}

void CNotifier::OnCommandText(int partition, int command, const wxString& text)
{
    for (ICallback* listener : ListOf(partition))
        listener->OnCommandText(partition, command, text);
}

bool CNotifier::OnProgress(int partition, int command, const SProgressInfo& progress)
{
    bool isCancelAsked = false;
    // The listener is called before the flag is tested. With the operands swapped, the first
    // request to cancel would keep the remaining listeners from getting their progress.
    for (ICallback* listener : ListOf(partition))
        isCancelAsked = listener->OnProgress(partition, command, progress) || isCancelAsked;
    return isCancelAsked;
}

void CNotifier::OnCommandCompleted(const SCommandResult& result)
{
    // The result carries its own partition, so one without a valid partition reaches nobody.
    for (ICallback* listener : ListOf(result.m_location.m_partition))
        listener->OnCommandCompleted(result);
}

void CNotifier::OnPartitionChanged(int partition, int result,
                                   const Ostrel::Protocol::FileTransfer::SPartitionRecord& record,
                                   const Ostrel::Protocol::FileTransfer::CFileMap& files, const wxString& reason,
                                   bool local)
{
    for (ICallback* listener : ListOf(partition))
        listener->OnPartitionChanged(partition, result, record, files, reason, local);
}

void CNotifier::OnFileChanged(int partition, const Ostrel::Protocol::FileTransfer::CFile& item)
{
    for (ICallback* listener : ListOf(partition))
        listener->OnFileChanged(partition, item);
}

int CNotifier::AddListener(int partition, ICallback* listener)
{
    if (partition < 0 || partition >= MaxPartitionCount || !listener)
        return ResultArgumentError;
    SList& list = m_lists[size_t(partition)];
    list.m_listeners.push_back(listener);
    // Rises with each entry, duplicates included, and so matches the length of the list.
    ++list.m_registrations;
    return ResultSuccess;
}

int CNotifier::GetListenerCount(int partition) const
{
    if (partition < 0 || partition >= MaxPartitionCount)
        return 0;
    return m_lists[size_t(partition)].m_registrations;
}
} // namespace Ostrel::FileManager
