// Jobs that cannot finish: a job cut off by a failure or by the instrument leaving ends with its own
// failed result, and a sound that was deleted to be replaced, when its new file did not arrive, is
// named together with where the new file still is.
#include "FileManager/CFileManager.h"

#include "FileManager/CommandCodes.h"
#include "FileManager/CommandResult.h"

#include <algorithm>

namespace Ostrel::FileManager
{
using namespace Queue;

namespace
{
// The first placeholder takes the replaced sound's name, the second the local path. The text must
// keep its two leading line breaks, because AddToLastError cuts off exactly two characters when
// the note stands alone.
constexpr const char* ReplacementLostText =
    "\n\n\"%s\" was deleted from the instrument to be replaced, but the new file was not stored. "
    "The new file is still on this computer: %s";
constexpr const char* NotSentReason = "the transfer stopped before this file was sent";

// The command a job's result is reported under; -1 for the jobs the file manager adds by itself.
int CommandOfJob(int kind)
{
    // Both upload kinds share one command. The default covers entries such as begin, end and state
    // reads, and callers must skip the negative result rather than report it.
    switch (kind)
    {
    case KindDownload:
        return CommandDownload;
    case KindUploadTempFile:
    case KindUploadStream:
        return CommandUpload;
    case KindDelete:
        return CommandDelete;
    case KindConvert:
        return CommandConvert;
    case KindErase:
        return CommandClean;
    case KindFormat:
        return CommandFormat;
    case KindSwap:
        return CommandSwap;
    case KindMove:
        return CommandMove;
    case KindRename:
        return CommandRename;
    case KindGetDependency:
        return CommandGetDependency;
    case KindSetDependency:
        return CommandSetDependency;
    case KindSetFocus:
        return CommandSelect;
    case KindGetFocus:
        return CommandGetSelected;
    case KindSetCategory:
        return CommandSetCategory;
    case KindCopy:
        return CommandCopy;
    default:
        return -1;
    }
}

// A non-empty replaced name is what marks a download as a replacement. The kind is tested first
// because the cast is valid only for downloads.
bool IsReplacement(const CEntry& job)
{
    return job.GetKind() == KindDownload && !static_cast<const CDownload&>(job).GetReplacedName().empty();
}
} // namespace

// Called with a delete job, it looks through the list for downloads meant to replace that location
// and remembers name, place and local path. From then on the old sound counts as lost until its
// entry is taken, stored or reported.
void CFileManager::NoteReplacementDeleted(const CEntry& deleted)
{
    if (!m_jobList)
        return;
    for (CEntry* job : m_jobList->Jobs())
        if (IsReplacement(*job))
        {
            const auto& download = static_cast<const CDownload&>(*job);
            if (download.GetReplacedLocation() == deleted.GetLocation())
                m_unreplaced.push_back(
                    {download.GetReplacedLocation(), download.GetReplacedName(), download.GetLocalPath()});
        }
}

// The counterpart of NoteReplacementDeleted: once the new file has arrived, its entry goes, so no
// later report can call the sound lost.
void CFileManager::NoteReplacementStored(const CDownload& job)
{
    if (IsReplacement(job))
        std::erase_if(m_unreplaced,
                      [&](const SUnreplaced& entry) { return entry.m_location == job.GetReplacedLocation(); });
}

// Returns the note and removes the entry, so each loss is told once. The text is empty if the job
// is no replacement, or if no deletion is on record for its location.
wxString CFileManager::TakeReplacementNote(const CEntry& job)
{
    if (!IsReplacement(job))
        return wxString();
    const auto& download = static_cast<const CDownload&>(job);
    const auto found =
        std::find_if(m_unreplaced.begin(), m_unreplaced.end(),
                     [&](const SUnreplaced& entry) { return entry.m_location == download.GetReplacedLocation(); });
    if (found == m_unreplaced.end())
        return wxString();
    const wxString note = wxString::Format(ReplacementLostText, found->m_name, found->m_localPath);
    m_unreplaced.erase(found);
    return note;
}

// Reports the current job as failed, unless the list is a recovery list or the job has no command
// of its own. The last error is overwritten only when a replacement was lost; otherwise it stays
// as it was.
void CFileManager::ReportAbandonedJob(const wxString& reason)
{
    if (!m_currentJob || (m_jobList && m_jobList->IsRecovery()))
        return;
    const CEntry& job = *m_currentJob;
    const int command = CommandOfJob(job.GetKind());
    if (command < 0)
        return;
    const wxString note = TakeReplacementNote(job);
    const wxString message = GetCommandText(command, SCommandResult::OutcomeFailed, reason) + note;
    const wxString detail =
        job.GetKind() == KindDownload ? static_cast<const CDownload&>(job).GetLocalPath() : wxString();
    m_callbacks.OnCommandCompleted(command, SCommandResult::OutcomeFailed, job.GetLocation(), message, detail);
    if (!note.empty())
        m_lastError = message;
}

void CFileManager::ReportUnsentReplacements()
{
    // The entries are swapped into a local list because held ones are pushed back into
    // m_unreplaced during the loop, which would invalidate the iteration if it ran over the member
    // itself.
    std::vector<SUnreplaced> unsent;
    unsent.swap(m_unreplaced);
    for (const SUnreplaced& entry : unsent)
    {
        // A held job with the same local path will be reported by ReportUnsentJobs, note included,
        // so its entry is kept for that call.
        const bool isHeld = std::any_of(m_unsent.begin(), m_unsent.end(),
                                        [&](const SUnsent& held) { return held.m_localPath == entry.m_localPath; });
        if (isHeld)
        {
            m_unreplaced.push_back(entry);
            continue;
        }
        const wxString note = wxString::Format(ReplacementLostText, entry.m_name, entry.m_localPath);
        m_callbacks.OnCommandCompleted(
            CommandDownload, SCommandResult::OutcomeFailed, entry.m_location,
            GetCommandText(CommandDownload, SCommandResult::OutcomeFailed, NotSentReason) + note, entry.m_localPath);
        AddToLastError(note);
    }
}

// Copies command, location and path instead of keeping job pointers, so the records stay usable
// after the job list is gone. Jobs without a command are left out.
void CFileManager::HoldUnsentJobs()
{
    if (!m_jobList || m_jobList->IsRecovery())
        return;
    for (const CEntry* job : m_jobList->Jobs())
    {
        const int command = CommandOfJob(job->GetKind());
        if (command < 0)
            continue;
        const wxString path =
            job->GetKind() == KindDownload ? static_cast<const CDownload&>(*job).GetLocalPath() : wxString();
        m_unsent.push_back({command, job->GetLocation(), path});
    }
}

void CFileManager::ReportUnsentJobs()
{
    std::vector<SUnsent> unsent;
    unsent.swap(m_unsent);
    for (const SUnsent& job : unsent)
    {
        wxString message = GetDisconnectedText(job.m_command);
        // Jobs other than downloads carry an empty path, so empty paths are excluded from
        // matching. The note is built before the erase, which invalidates the iterator.
        const auto replaced = std::find_if(
            m_unreplaced.begin(), m_unreplaced.end(),
            [&](const SUnreplaced& entry) { return !job.m_localPath.empty() && entry.m_localPath == job.m_localPath; });
        if (replaced != m_unreplaced.end())
        {
            const wxString note = wxString::Format(ReplacementLostText, replaced->m_name, replaced->m_localPath);
            message += note;
            AddToLastError(note);
            m_unreplaced.erase(replaced);
        }
        m_callbacks.OnCommandCompleted(job.m_command, SCommandResult::OutcomeFailed, job.m_location, message,
                                       job.m_localPath);
    }
}

// The job in progress is reported first, which also takes its replacement note. The remaining jobs
// are then held and reported in list order.
void CFileManager::ReportDisconnection()
{
    ReportAbandonedJob(GetDisconnectedReason());
    HoldUnsentJobs();
    ReportUnsentJobs();
}

void CFileManager::AddToLastError(const wxString& note)
{
    // The note starts with a paragraph break; alone it needs none.
    m_lastError = m_lastError == DefaultLastError ? note.Mid(2) : m_lastError + note;
}

// Clearing comes first: with no held jobs left, ReportUnsentReplacements keeps nothing back and
// reports each remaining lost sound.
void CFileManager::ReleaseUnsentJobs()
{
    m_unsent.clear();
    ReportUnsentReplacements();
}
} // namespace Ostrel::FileManager
