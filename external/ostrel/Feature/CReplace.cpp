/*
 * Replaces a sound on the instrument by a sound file, or makes the programs that name one sound
 * name another. Both starts queue the whole job as one batch: StartReplace a delete, a download
 * and the program links, StartRelink the links alone. Completed commands then move m_state from
 * step to step and count m_pendingLinks down, and OnUSBManagerReady decides whether the run was
 * carried out in full. Failures, cancels and disconnects end the run through Stop, which does so
 * only once.
 */
#include "Feature/CReplace.h"

#include "Feature/CRateEstimator.h"
#include "FileManager/CommandCodes.h"
#include "FileManager/CommandResult.h"
#include "FileManager/ICommandEx.h"
#include "FileManager/ProgressInfo.h"
#include "FileManager/SPartitionCache.h"
#include "FileStream/Error.h"
#include "FileStream/StreamFactory.h"
#include "FileStream/VokraFileStream.h"
#include "LibrarianCtrl/DependencyQueries.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Product/SPartition.h"
#include "Protocol/FileTransfer/File.h"

#include <cassert>
#include <functional>
#include <memory>

#include <wx/arrstr.h>

namespace Ostrel::Feature
{
namespace
{
using Ostrel::FileManager::SPartitionCache;
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::SDependency;
} // namespace

CReplace::CReplace(Ostrel::FileManager::ICommandEx& command, IFeature& sink) : CFeatureBase(command, sink)
{
    const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
    for (int p = 0; p < Command().GetPartitionCount(); ++p)
    {
        const Ostrel::Product::SPartition* rules =
            product ? product->GetPartition(Command().GetPartitionConst(p).GetName()) : nullptr;
        // Partitions that the product hides or does not know are left out, so the feature is not
        // registered for their reports.
        if (rules && !rules->m_hidden)
            Command().AddCallback(p, this);
    }
}

int CReplace::Refuse(const wxString& text)
{
    // The queue goes first, so the half-built batch is given up before the failure is reported.
    Command().CancelQueue();
    Fail(text);
    return StartRefused;
}

// Queues one dependency write for each program with a slot that isOld accepts, and returns the
// number of programs, or -1 when a request is refused. A program with two matching slots counts
// once, as one request covers both. The caller opens the queue before and commits or cancels it
// afterwards.
int CReplace::QueueLinks(const std::function<bool(const SDependency&)>& isOld, const wxString& newName)
{
    const std::string newBytes = Ostrel::Protocol::FileTransfer::ToWindows1252(newName);
    int queued = 0;
    for (int p = 0; p < Command().GetPartitionCount(); ++p)
    {
        const SPartitionCache& cache = Command().GetPartitionConst(p);
        if (!cache.GetRecord().m_info.m_dependencyLists)
            continue;
        for (auto it = cache.FilesBegin(); it != cache.FilesEnd(); ++it)
        {
            const CFile& program = *it->second;
            // A copy: the cached program is not edited here, and the request carries the complete
            // list, unchanged slots included.
            std::vector<SDependency> dependencies = program.GetDependencies();
            bool isChanged = false;
            for (SDependency& dependency : dependencies)
            {
                if (!isOld(dependency))
                    continue;
                // A factory sound named by its hash is replaced by a file named by its name.
                dependency.m_kind = SDependency::KindFile;
                dependency.m_id = 0;
                dependency.SetName(newBytes.c_str());
                isChanged = true;
            }
            if (!isChanged)
                continue;
            if (Command().SetDependency({p, program.GetBank(), program.GetLocation()}, dependencies) != 0)
                return -1;
            ++queued;
        }
    }
    return queued;
}

const CFile* CReplace::FindSound(const Ostrel::FileManager::SFileLocation& key) const
{
    CFile* sound = nullptr;
    // The range is tested first, so that GetPartitionConst is reached only with an existing
    // partition. An empty place and a bad number both give null.
    if (key.m_partition < 0 || key.m_partition >= Command().GetPartitionCount() ||
        Command().GetPartitionConst(key.m_partition).FindFile(key, sound) != SPartitionCache::Found)
        return nullptr;
    return sound;
}

bool CReplace::Begin(const wxString& operation, int state)
{
    m_operation = operation;
    m_changedFiles.clear();
    Estimator().Reset();
    // Has to be set before Refuse can run: Fail does nothing in an idle feature, and the announced
    // run would never be ended. When Begin returns false, that end and its message have already
    // gone out.
    m_state = state;
    Sink().FeatureStarted(this);
    if (Command().BeginQueue())
        return true;
    Refuse(Command().GetLastError());
    return false;
}

int CReplace::StartReplace(const Ostrel::FileManager::SFileLocation& oldSound, const wxString& newPath)
{
    assert(IsPlace(oldSound));
    if (m_state != StateIdle)
        return StartBusy;
    const CFile* old = FindSound(oldSound);
    if (!old)
        return StartNoSound;
    // Copied: the cache's item goes with the delete.
    const CFile oldFile = *old;
    // The new sound's name is the one its file carries; the programs will name it so.
    CFile item;
    Ostrel::FileStream::CVokraFileInputStream* opened = nullptr;
    const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
    const auto error =
        Ostrel::FileStream::OpenInputStream(newPath, opened, item, product ? product->GetConverter() : nullptr, false);
    // Takes ownership before the error is looked at, so a stream handed back along with an error
    // is freed as well.
    std::unique_ptr<Ostrel::FileStream::CVokraFileInputStream> stream(opened);
    // Nothing is queued or announced yet, so a file that cannot be opened leaves the old sound in
    // place.
    if (error != Ostrel::FileStream::ErrorNone || !stream || !stream->IsOk())
        return StartNoSound;
    // Closed before the download is queued with the same path; the name needed below is already in
    // item.
    stream.reset();

    if (!Begin("Replace", StateDeleting))
        return StartRefused;
    // The delete comes first because the new sound goes to the same place.
    if (Command().Delete({oldSound}) != 0 || Command().Download(oldSound, wxArrayString(1, &newPath), 0) != 0)
        return Refuse(Command().GetLastError());
    // The programs that use the old sound, as every other question about its users finds them.
    const wxString partitionName = Command().GetPartitionConst(oldSound.m_partition).GetName();
    // No links is a normal result here: the delete and the download still have to run, and the run
    // then ends without a link step.
    const int links = QueueLinks([&](const SDependency& d)
                                 { return Ostrel::LibrarianCtrl::CDependencyRef(d, partitionName).RefersTo(oldFile); },
                                 item.GetName());
    if (links < 0)
        return Refuse(Command().GetLastError());
    m_pendingLinks = links;
    Command().CommitQueue();
    return StartOk;
}

int CReplace::StartRelink(const wxString& oldName, const Ostrel::FileManager::SFileLocation& newSound)
{
    assert(IsPlace(newSound));
    if (m_state != StateIdle)
        return StartBusy;
    const CFile* sound = FindSound(newSound);
    if (!sound)
        return StartNoSound;
    // Copied, so the name no longer depends on the cached file once the run has started.
    const wxString newName = sound->GetName();
    if (!Begin("Relink", StateLinking))
        return StartRefused;
    const auto partition = static_cast<uint32_t>(newSound.m_partition);
    // A link matches when it names a file, belongs to the new sound's partition and carries the
    // old name. The old sound itself is not looked up, so it need not exist on the instrument any
    // more.
    const int links = QueueLinks(
        [&](const SDependency& d)
        {
            return d.m_kind == SDependency::KindFile && d.m_partition == partition &&
                   Ostrel::Protocol::FileTransfer::FromWindows1252(
                       d.m_name, Ostrel::Protocol::FileTransfer::NameFieldLength) == oldName;
        },
        newName);
    if (links < 0)
        return Refuse(Command().GetLastError());
    if (links == 0)
    {
        // Nothing to relink ends the operation at once, with its text.
        Command().CancelQueue();
        m_state = StateIdle;
        ReportEnded();
        SetStatus(wxString::Format("%s: no program uses %s.", m_operation, oldName));
        return StartNothingToDo;
    }
    m_pendingLinks = links;
    Command().CommitQueue();
    return StartOk;
}

void CReplace::EndWith(const wxString& format, const wxString& titleFormat, const wxString& text)
{
    // For a replace, Fail gives "Replace failed: " and the text, under the title "Replace Failed".
    const wxString message = wxString::Format(format, m_operation, text);
    const wxString title = wxString::Format(titleFormat, m_operation);
    // Ends once: a second failure report of the same run finds the feature idle.
    if (!Stop())
        return;
    SetStatus(message);
    ShowMessage(message, title);
}

void CReplace::Fail(const wxString& text)
{
    EndWith("%s failed: %s", "%s Failed", text);
}

void CReplace::NotCompleted(const wxString& text)
{
    EndWith("%s not completed: %s", "%s Not Completed", text);
}

void CReplace::OnState(int, int state, const wxString& text)
{
    // A stop is reported as a failure with its text; a disconnect ends the run without a message.
    if (m_state != StateIdle && state == Ostrel::FileManager::StateStopped)
        OnFeatureError(text, wxString(), wxString());
    else if (m_state != StateIdle && state == Ostrel::FileManager::StateDisconnected)
        OnDisconnected();
}

void CReplace::OnCommandText(int, int command, const wxString& text)
{
    if (m_state == StateIdle)
        return;
    ShowJob(text, command);
}

bool CReplace::OnProgress(int, int, const Ostrel::FileManager::SProgressInfo& progress)
{
    if (m_state == StateIdle)
        return false;
    // Passed on unscaled: these runs add no stages, so the estimator would turn every percent into
    // 0.
    return Sink().Progress(this, progress) == 1;
}

// Moves the run on when the command that the current step waits for has succeeded; results of
// other commands are ignored. A replace with two users goes from StateDeleting to
// StateDownloadAfterDelete, then with the download to StateLinkingAfterDownload, where two link
// results take m_pendingLinks from 2 to 0.
void CReplace::OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result)
{
    using namespace Ostrel::FileManager;
    const bool isCancelled = result.m_result == SCommandResult::OutcomeCancelled;
    switch (m_state)
    {
    case StateDeleting:
        if (result.m_command != CommandDelete)
            return;
        if (result.m_result == 0)
            m_state = StateDownloadAfterDelete;
        else
            Fail(result.m_message);
        break;
    case StateDownloadAfterDelete:
    case StateDownloading:
        if (result.m_command != CommandClean && result.m_command != CommandDownload)
            return;
        if (result.m_result == 0)
        {
            // A successful clean keeps the state, as the download is still to come.
            if (result.m_command == CommandDownload)
            {
                m_changedFiles.push_back(result.m_location);
                m_state = StateLinkingAfterDownload;
            }
        }
        else if (isCancelled)
            NotCompleted(result.m_message);
        else
            Fail(result.m_message);
        break;
    case StateLinking:
    case StateLinkingAfterDownload:
        if (result.m_command != CommandSetDependency)
            return;
        // The state stays in linking even at 0; the ready notification ends the run.
        if (result.m_result == 0)
            --m_pendingLinks;
        else if (isCancelled)
            NotCompleted(result.m_message);
        else
            Fail(result.m_message);
        break;
    default:
        break;
    }
}

void CReplace::OnUSBManagerReady()
{
    if (m_state == StateIdle)
        return;
    // With 3 links queued and 2 results in, 1 is left and the run counts as failed. The three
    // states mean that the download has not been reported as done.
    if (m_pendingLinks > 0 || m_state == StateDeleting || m_state == StateDownloadAfterDelete ||
        m_state == StateDownloading)
    {
        // The batch ended without every result: a request of it was dropped.
        Fail("Not every request was carried out");
        return;
    }
    // Holds the new sound's place after a replace and is empty after a relink, which then reports
    // no changed file.
    if (!m_changedFiles.empty())
    {
        Sink().FilesChanged(this, m_changedFiles);
        m_changedFiles.clear();
    }
    // Idle before the sink hears of the end, so that a start made from that report is not turned
    // away as busy.
    m_state = StateIdle;
    ReportEnded();
    ReportOverall(100.0);
    SetStatus(wxString::Format("%s completed successfully.", m_operation));
}

void CReplace::OnFeatureError(const wxString& status, const wxString&, const wxString&)
{
    // After a cancelled result NotCompleted has already made the feature idle, so an error report
    // that follows it shows no second message.
    Fail(status);
}

void CReplace::OnDisconnected()
{
    Stop();
}

// Returns whether this call ended a run; EndWith shows its message only then.
bool CReplace::Stop()
{
    if (m_state == StateIdle)
        return false;
    m_state = StateIdle;
    m_changedFiles.clear();
    ReportEnded();
    return true;
}
} // namespace Ostrel::Feature
