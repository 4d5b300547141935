/*
 * Runs queued requests one after another and reports how the queue ended. CQueueRunner takes
 * entries from its CRequestList and calls Execute, which passes the work to the user interface, a
 * client, a listener or the file manager session. The file requests share CFTReqBase::Execute,
 * which calls their Start and turns a nonzero result into failure texts. An entry that started but
 * is not complete leaves the runner waiting until RunNext is called again. A failed entry is
 * reported and the queue goes on with the next one.
 */
#include "USBManager/QueueEntry.h"

#include "FileManager/CommandCodes.h"
#include "FileManager/CommandResult.h"
#include "FileManager/ICallback.h"
#include "Protocol/FileTransfer/File.h"
#include "UIManager/UIManager.h"
#include "USBManager/ClientFactory.h"
#include "USBManager/IQueueProcessor.h"

namespace Ostrel::USBManager
{
using Ostrel::FileManager::CFileLocations;

namespace
{
// The first location stands for the whole list: locations in partitions 2 and 3 give 2, and an
// empty list gives -1.
int PartitionOf(const CFileLocations& locations)
{
    return locations.empty() ? -1 : locations.front().m_partition;
}
} // namespace

// Shared body of the user interface requests. The request is a plain function pointer, so the
// lambdas passed in cannot capture anything; that is why the text travels as a separate argument.
int CUIReqBase::Run(int (*request)(Ostrel::UIManager::ICommand&, const wxString&), const wxString& failure,
                    const wxString& argument)
{
    if (!m_ui)
    {
        SetFailure("UIManager is null");
        return 1;
    }
    // The interface's own nonzero code is returned unchanged, while the status text is the
    // caller's fixed one.
    const int result = request(*m_ui, argument);
    if (result != 0)
        SetFailure(failure);
    return result;
}

int CUIReqInfo::Execute()
{
    return Run([](Ostrel::UIManager::ICommand& ui, const wxString&) { return ui.Info(); }, "Unable to execute UIInfo");
}

int CUIReqBegin::Execute()
{
    return Run([](Ostrel::UIManager::ICommand& ui, const wxString&) { return ui.Begin(); }, "Unable to execute UIBegin");
}

int CUIReqEnd::Execute()
{
    return Run([](Ostrel::UIManager::ICommand& ui, const wxString&) { return ui.End(); }, "Unable to execute UIEnd");
}

int CUIReqText::Execute()
{
    return Run([](Ostrel::UIManager::ICommand& ui, const wxString& text) { return ui.Text(text); },
               "Unable to execute UIReqText", m_text);
}

int CUIShutdownNoAck::Execute()
{
    return Run([](Ostrel::UIManager::ICommand& ui, const wxString&) { return ui.Shutdown(); },
               "Unable to execute UIShutdown");
}

int CInstrCtrlEnable::Execute()
{
    // A missing client counts as success, unlike a missing user interface above, so the queue does
    // not fail over it.
    if (m_client)
        m_client->StrokePlayedEnable(m_isOn);
    return 0;
}

int CMIDIXEnable::Execute()
{
    if (m_client)
        m_client->UpstreamEnable(m_isOn);
    return 0;
}

int CFTNotifyState::Execute()
{
    // Being an entry of the queue, the notification reaches the listener after the requests ahead
    // of it have had their turn.
    if (m_listener)
        m_listener->OnStateAll(m_statePartition, m_state, m_otherState, m_text);
    return 0;
}

// Frame of the file requests: subclasses supply Start and, where needed, the failure format and
// title. The format must hold a single %s, which takes the result text.
int CFTReqBase::Execute()
{
    if (!m_fileManager)
    {
        // Without a session there is no GetResultText to ask, so the text comes from the command
        // result table.
        m_result = Ostrel::FileManager::ResultNotReady;
        SetFailure(wxString::Format(GetFailureFormat(), Ostrel::FileManager::GetCommandResultText(m_result)));
        return m_result;
    }
    IFileManagerSession& fileManager = *m_fileManager;
    const int result = Start(fileManager);
    m_result = result;
    // Zero means that the command was accepted; whether the runner may go on at once is up to
    // IsComplete.
    if (result == 0)
        return 0;
    // The session's last error is attached only when there is a title. Without one the failure
    // consists of the status text alone.
    const wxString title = GetFailureTitle();
    SetFailure(wxString::Format(GetFailureFormat(), fileManager.GetResultText(result)), title,
               title.empty() ? wxString() : fileManager.GetLastError());
    return result;
}

int CFTReqPartList::Start(IFileManagerSession& fileManager)
{
    return fileManager.GetPartitionList();
}

int CFTReqPartStates::Start(IFileManagerSession& fileManager)
{
    return fileManager.GetPartitionStatesAndFileLists();
}

int CFTReqPartitionState::Start(IFileManagerSession& fileManager)
{
    return fileManager.GetPartitionStateAndFileList(m_partition);
}

int CFTReqInvalidateEnable::Start(IFileManagerSession& fileManager)
{
    return m_isOn ? fileManager.EnableInvalidate() : fileManager.DisableInvalidate();
}

int CFTReqInvalidate::Start(IFileManagerSession& fileManager)
{
    return fileManager.InvalidatePartition(m_partition);
}

// The base class gets a single partition, taken from the first location, although the command
// covers the whole list.
CFTReqInvalidateFile::CFTReqInvalidateFile(IFileManagerSession* fileManager, const CFileLocations& locations)
    : CFTReqBase(fileManager, PartitionOf(locations)), m_locations(locations)
{
}

int CFTReqInvalidateFile::Start(IFileManagerSession& fileManager)
{
    return fileManager.InvalidateFile(m_locations);
}

int CFTReqDownload::Start(IFileManagerSession& fileManager)
{
    return fileManager.Download(m_location, m_paths, m_mode);
}

namespace
{
void ReportFilesNotSent(Ostrel::FileManager::ICallback& listener, const Ostrel::FileManager::SFileLocation& location,
                        const wxArrayString& paths, const wxString& message)
{
    // One failed completion per path, so a listener that counts files gets an answer for each:
    // three paths give three calls with the same location and message.
    for (const wxString& path : paths)
        listener.OnCommandCompleted({Ostrel::FileManager::CommandDownload, Ostrel::FileManager::SCommandResult::OutcomeFailed,
                                     location, message, path});
}
} // namespace

void CFTReqDownload::ReportNotRun(Ostrel::FileManager::ICallback& listener, const wxString& message) const
{
    ReportFilesNotSent(listener, m_location, m_paths, message);
}

void CFTReqDownloadIfChanged::ReportNotRun(Ostrel::FileManager::ICallback& listener, const wxString& message) const
{
    // This request knows its partition but no place within it, so the other two fields are -1.
    ReportFilesNotSent(listener, {m_partition, -1, -1}, m_paths, message);
}

int CFTReqDownloadIfChanged::Start(IFileManagerSession& fileManager)
{
    const int result = fileManager.DownloadIfChanged(m_partition, m_paths);
    // Being up to date is no failure, but CFTReqBase::Execute treats any nonzero result as one. It
    // is therefore turned into success, and m_isUpToDate keeps the difference.
    if (result != Ostrel::FileManager::ResultUpToDate)
        return result;
    m_isUpToDate = true;
    return Ostrel::FileManager::ResultSuccess;
}

CFTReqUpload::CFTReqUpload(IFileManagerSession* fileManager, const CFileLocations& locations, bool isFlat,
                           const wxString& folder)
    : CFTReqBase(fileManager, PartitionOf(locations)), m_locations(locations), m_isFlat(isFlat), m_folder(folder)
{
}

int CFTReqUpload::Start(IFileManagerSession& fileManager)
{
    return fileManager.Upload(m_locations, m_isFlat, m_folder);
}

int CFTReqUploadStream::Start(IFileManagerSession& fileManager)
{
    return fileManager.UploadStream(m_location, m_stream);
}

CFTReqLocations::CFTReqLocations(IFileManagerSession* fileManager, EOperation operation, const CFileLocations& locations)
    : CFTReqBase(fileManager, PartitionOf(locations)), m_operation(operation), m_locations(locations)
{
}

int CFTReqLocations::Start(IFileManagerSession& fileManager)
{
    // OpGetDependency leaves the switch and shares the return after it, so the function has a
    // result for any value of m_operation. The format and title below are built the same way and
    // must be kept in step with this choice.
    switch (m_operation)
    {
    case OpDelete:
        return fileManager.Delete(m_locations);
    case OpConvert:
        return fileManager.Convert(m_locations);
    case OpGetDependency:
        break;
    }
    return fileManager.GetDependency(m_locations);
}

wxString CFTReqLocations::GetFailureFormat() const
{
    switch (m_operation)
    {
    case OpDelete:
        return "Unable to delete: %s";
    case OpConvert:
        return "Unable to convert: %s";
    case OpGetDependency:
        break;
    }
    return "GetDependency failed: %s";
}

wxString CFTReqLocations::GetFailureTitle() const
{
    switch (m_operation)
    {
    case OpDelete:
        return "Delete Failed";
    case OpConvert:
        return "Convert Failed";
    case OpGetDependency:
        break;
    }
    // The empty title makes CFTReqBase::Execute leave out the session's last error: a failed
    // dependency query gives "GetDependency failed: ..." and nothing more, while a failed delete
    // also has a title and a message.
    return {};
}

// The partition comes from the first list; the second has no part in it, even when it lies in
// another partition.
CFTReqPairs::CFTReqPairs(IFileManagerSession* fileManager, EOperation operation, const CFileLocations& first,
                         const CFileLocations& second)
    : CFTReqBase(fileManager, PartitionOf(first)), m_operation(operation), m_first(first), m_second(second)
{
}

int CFTReqPairs::Start(IFileManagerSession& fileManager)
{
    switch (m_operation)
    {
    case OpSwap:
        return fileManager.Swap(m_first, m_second);
    case OpMove:
        return fileManager.Move(m_first, m_second);
    case OpCopy:
        break;
    }
    return fileManager.Copy(m_first, m_second);
}

wxString CFTReqPairs::GetFailureFormat() const
{
    switch (m_operation)
    {
    case OpSwap:
        return "Unable to swap: %s";
    case OpMove:
        return "Unable to move: %s";
    case OpCopy:
        break;
    }
    // Copy is the case after the switch here, in Start and in the title, so a new operation needs
    // its own case in all three.
    return "Unable to copy: %s";
}

wxString CFTReqPairs::GetFailureTitle() const
{
    switch (m_operation)
    {
    case OpSwap:
        return "Swap Failed";
    case OpMove:
        return "Move Failed";
    case OpCopy:
        break;
    }
    return "Copy Failed";
}

CFTReqRename::CFTReqRename(IFileManagerSession* fileManager, const CFileLocations& locations, const wxArrayString& names)
    : CFTReqBase(fileManager, PartitionOf(locations)), m_locations(locations), m_names(names)
{
}

int CFTReqRename::Start(IFileManagerSession& fileManager)
{
    return fileManager.Rename(m_locations, m_names);
}

CFTReqRenameV4::CFTReqRenameV4(IFileManagerSession* fileManager, const CFileLocations& locations,
                               const wxArrayString& names, const std::vector<int>& categories)
    : CFTReqBase(fileManager, PartitionOf(locations)), m_locations(locations), m_names(names), m_categories(categories)
{
}

int CFTReqRenameV4::Start(IFileManagerSession& fileManager)
{
    return fileManager.RenameV4(m_locations, m_names, m_categories);
}

int CFTReqErase::Start(IFileManagerSession& fileManager)
{
    return fileManager.Erase(m_partition);
}

int CFTReqFormat::Start(IFileManagerSession& fileManager)
{
    return fileManager.Format(m_partition);
}

// A single location is given here, so its partition is used directly and needs no check for an
// empty list.
CFTReqSetDependency::CFTReqSetDependency(IFileManagerSession* fileManager, const Ostrel::FileManager::SFileLocation& location,
                                         const std::vector<Ostrel::Protocol::FileTransfer::SDependency>& dependencies)
    : CFTReqBase(fileManager, location.m_partition), m_location(location), m_dependencies(dependencies)
{
}

// Defined here because destroying the dependencies needs the complete SDependency type.
CFTReqSetDependency::~CFTReqSetDependency() = default;

int CFTReqSetDependency::Start(IFileManagerSession& fileManager)
{
    return fileManager.SetDependency(m_location, m_dependencies);
}

int CFTReqSetFocus::Start(IFileManagerSession& fileManager)
{
    return fileManager.SetFocus(m_location);
}

int CFTReqGetFocus::Start(IFileManagerSession& fileManager)
{
    return fileManager.GetFocus(m_partition);
}

CFTReqSetCategory::CFTReqSetCategory(IFileManagerSession* fileManager, const CFileLocations& locations,
                                     const std::vector<int>& categories)
    : CFTReqBase(fileManager, PartitionOf(locations)), m_locations(locations), m_categories(categories)
{
}

int CFTReqSetCategory::Start(IFileManagerSession& fileManager)
{
    return fileManager.SetCategory(m_locations, m_categories);
}

int CFTQueuePost::Execute()
{
    // CommitQueue answers with true for success, the reverse of the zero that the other session
    // calls return.
    if (m_fileManager && m_fileManager->CommitQueue())
        return 0;
    // A missing session and a refused commit share the status text and title; the message stays
    // empty without a session.
    SetFailure("Unable to start processing.", "Restore Failed",
               m_fileManager ? m_fileManager->GetLastError() : wxString());
    return m_result;
}

void CRequestList::Add(std::unique_ptr<CQueueEntry> entry)
{
    m_entries.push_back(std::move(entry));
    // Counts additions and is not lowered when entries are taken: after three additions and one
    // TakeFirst it is 3 with two entries left.
    ++m_addedCount;
}

// Hands over the oldest entry and its ownership, or null when the list is empty. The list counts
// as started once an entry has really been taken.
std::unique_ptr<CQueueEntry> CRequestList::TakeFirst()
{
    if (m_entries.empty())
        return nullptr;
    m_isStarted = true;
    // The entry is moved out before the erase, which then removes an empty pointer and not the
    // entry itself.
    std::unique_ptr<CQueueEntry> first = std::move(m_entries.front());
    m_entries.erase(m_entries.begin());
    return first;
}

CQueueRunner::CQueueRunner(std::unique_ptr<CRequestList> list, IQueueProcessor* processor)
    : m_list(std::move(list)), m_processor(processor)
{
}

CQueueRunner::~CQueueRunner() = default;

// Covers the entries still waiting. The current one has already left the list and is not reported
// here.
void CQueueRunner::ReportNotRun(Ostrel::FileManager::ICallback& listener, const wxString& message) const
{
    if (!m_list)
        return;
    for (const auto& entry : m_list->GetEntries())
        entry->ReportNotRun(listener, message);
}

void CQueueRunner::Append(std::unique_ptr<CQueueEntry> entry)
{
    // An entry may be added while another is executing, since the list is looked at again before
    // the queue ends. After the end there is no list, and the entry is destroyed without running.
    if (m_list)
        m_list->Add(std::move(entry));
}

// Starts the queue and is called again to continue after an entry that had to wait. It loops over
// entries that finish at once instead of calling itself, so a long queue does not deepen the
// stack.
void CQueueRunner::RunNext()
{
    if (m_isAbandoned)
        return;
    // Execute can lead back here before it returns. The request is only noted, since going on now
    // would destroy the entry whose Execute is still running.
    if (m_isExecuting)
    {
        m_isContinueRequested = true;
        return;
    }
    for (;;)
    {
        // The previous entry is kept until this point, so it still exists while the runner waits
        // for it.
        m_current.reset();
        if (!m_list || m_list->IsEmpty())
        {
            // Dropped before the report, so Append and ReportNotRun find no list from inside it.
            m_list.reset();
            // Failure outranks cancellation: a queue with one failed entry that was also cancelled
            // ends as QueueFailed.
            const int result = m_isFailed      ? IQueueProcessor::QueueFailed
                               : m_isCancelled ? IQueueProcessor::QueueCancelled
                                               : IQueueProcessor::QueueSucceeded;
            // The processor may delete this runner.
            m_processor->OnQueueFinished(result);
            return;
        }
        m_current = m_list->TakeFirst();
        m_isExecuting = true;
        // Cleared for each entry, so that a request noted for an earlier one cannot skip the wait
        // for this one.
        m_isContinueRequested = false;
        const int result = m_current->Execute();
        m_isExecuting = false;
        // The entry may have abandoned the runner from inside Execute. That must only set the
        // flag: the runner has to exist here, as its members are still read.
        if (m_isAbandoned)
            return;
        if (result != 0)
        {
            // Remembered for the final result, so later successful entries do not hide the
            // failure.
            m_isFailed = true;
            m_processor->OnEntryFailed(IQueueProcessor::EntryFailed, m_current->GetStatusText(), m_current->GetTitle(),
                                       m_current->GetMessage());
            if (m_isAbandoned)
                return;
            continue;
        }
        // With entries A, complete at once, and B, which waits: A loops on to B, B returns here,
        // and the next RunNext frees B and goes on. If B's continuation already arrived during
        // Execute, the loop goes on without returning.
        if (!m_current->IsComplete() && !m_isContinueRequested)
            return;
    }
}
} // namespace Ostrel::USBManager
