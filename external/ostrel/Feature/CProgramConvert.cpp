/*
 * Brings outdated programs up to the current version in two batches. Arm re-reads the partitions,
 * and the ready notification after that defers Convert, which queues the requests and commits
 * them. Command results then count m_pendingConverts down and move m_state to its outcome, and the
 * next ready notification turns that outcome into the final text. Finish and Fail both set the
 * state back to idle, so results that come later are ignored.
 */
#include "Feature/CProgramConvert.h"

#include "Feature/CRateEstimator.h"
#include "Feature/IFeatureWindows.h"
#include "FileManager/CommandCodes.h"
#include "FileManager/CommandResult.h"
#include "FileManager/ICommandEx.h"
#include "FileManager/ProgressInfo.h"
#include "FileManager/SPartitionCache.h"
#include "LibrarianCtrl/DependencyQueries.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Product/SPartition.h"
#include "Protocol/FileTransfer/File.h"

#include <algorithm>
#include <cassert>

namespace Ostrel::Feature
{
namespace
{
using Ostrel::Protocol::FileTransfer::CFile;

const char* const SuccessText = "Conversion completed sucessfully.";
const char* const CancelledText = "Conversion cancelled.";
} // namespace

CProgramConvert::CProgramConvert(Ostrel::FileManager::ICommandEx& command, IFeature& sink, IFeatureWindows& windows)
    : CFeatureBase(command, sink), m_windows(windows)
{
}

Ostrel::FileManager::CFileLocations CProgramConvert::FindOldPrograms(int partition) const
{
    Ostrel::FileManager::CFileLocations keys;
    // A partition that is out of range, or unknown to the product, gives an empty list.
    if (partition < 0 || partition >= Command().GetPartitionCount())
        return keys;
    const auto& cache = Command().GetPartitionConst(partition);
    const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
    const Ostrel::Product::SPartition* rules = product ? product->GetPartition(cache.GetName()) : nullptr;
    if (!rules)
        return keys;
    for (auto it = cache.FilesBegin(); it != cache.FilesEnd(); ++it)
    {
        const CFile& file = *it->second;
        // Strictly older: with a current version of 5, a program at 4 is taken and one at 5 is
        // left.
        if (file.GetStatus() == CFile::StatusOk && file.GetVersion() < rules->m_programVersion)
            keys.push_back({partition, file.GetBank(), file.GetLocation()});
    }
    return keys;
}

int CProgramConvert::Arm(const std::vector<int>& partitions)
{
    assert(std::all_of(partitions.begin(), partitions.end(),
                       [](int partition)
                       { return partition >= 0 && partition < Ostrel::FileManager::MaxPartitionCount; }));
    if (m_state != StateIdle)
        return ArmBusy;
    Reset();
    m_partitions = partitions;
    // Weights 1 and 100 give the re-read about 1 % of the bar and the conversion the rest:
    // half-way through the conversion shows 0.99 + 49.5, about 50.5 %.
    Estimator().AddStage(1);
    Estimator().AddStage(100);
    // Set before the report and the re-read, so that a listener call made during either finds the
    // feature armed.
    m_state = StateArmed;
    Sink().FeatureStarted(this);
    if (Command().GetPartitionStatesAndFileLists() != 0 && !Command().IsReady())
    {
        Fail("Cannot start conversion.");
        return ArmBusy;
    }
    return ArmStarted;
}

void CProgramConvert::Reset()
{
    m_state = StateIdle;
    m_pendingConverts = 0;
    m_changedFiles.clear();
    m_partitions.clear();
    Estimator().Reset();
}

void CProgramConvert::End()
{
    ReportEnded();
}

void CProgramConvert::Finish(const wxString& text)
{
    // Has to come before Reset, which clears the list. With 20 or more changed programs the sink
    // gets no list at all. A cancelled run also reports what it converted until then.
    if (!m_changedFiles.empty() && m_changedFiles.size() <= MaxReportedFiles)
        Sink().FilesChanged(this, m_changedFiles);
    Reset();
    ReportOverall(100.0);
    SetStatus(text);
    End();
}

void CProgramConvert::Fail(const wxString& text)
{
    // Ends once: a failure reported after the end finds the feature idle.
    if (m_state == StateIdle)
        return;
    // Idle and ended before the message is shown, so a further failure that arrives while it is
    // open finds no run to end.
    Reset();
    End();
    SetStatus(text);
    ShowMessage(text, "Conversion Failed");
}

void CProgramConvert::OnUSBManagerReady()
{
    switch (m_state)
    {
    case StateArmed:
        // Run once the reply handler that reported the end has returned: the warning is modal and
        // the conversion starts a batch of its own.
        m_deferred.CallAfter([this] { Convert(); });
        break;
    case StateDone:
        Finish(SuccessText);
        break;
    case StateCancelled:
        Finish(CancelledText);
        break;
    case StateConverting:
        // A batch ended with conversions still pending: the rest were never carried out.
        Fail("Conversion failed: not every program was converted.");
        break;
    default:
        break;
    }
}

void CProgramConvert::Convert()
{
    // The call was deferred, so a disconnect may have ended the run in the meantime.
    if (m_state != StateArmed)
    {
        SetStatus("Cannot start conversion.");
        return;
    }
    Estimator().NextStage();
    if (!Command().BeginQueue())
    {
        Command().CancelQueue();
        Fail("Unable to lock queue.");
        return;
    }
    int missing = 0;
    const Ostrel::LibrarianCtrl::CDepWalker walker(Command());
    for (const int partition : m_partitions)
    {
        const Ostrel::FileManager::CFileLocations keys = FindOldPrograms(partition);
        for (const auto& key : keys)
        {
            CFile* file = nullptr;
            Command().GetPartitionConst(partition).FindFile(key, file);
            std::vector<Ostrel::Protocol::FileTransfer::SDependency> found, lost;
            // Counts programs, not sounds: one with three lost sounds adds 1. A walk that fails
            // adds nothing.
            if (file && walker.Walk(*file, found, lost) == 0 && !lost.empty())
                ++missing;
        }
        if (keys.empty())
            continue;
        // Counted in programs because OnCommandCompleted takes one off for each success:
        // partitions with 3 and 4 old programs make two requests but 7 pending results.
        m_pendingConverts += static_cast<int>(keys.size());
        if (Command().Convert(keys) != 0)
        {
            // Taken before CancelQueue, so that the text is that of the refused request.
            const wxString error = Command().GetLastError();
            Command().CancelQueue();
            Fail(error);
            return;
        }
    }
    if (m_pendingConverts == 0)
    {
        // Nothing to convert: no result would ever end the feature.
        Command().CancelQueue();
        Finish("No programs need converting.");
        return;
    }
    if (missing != 0)
    {
        const int answer = m_windows.Ask(
            wxString::Format("%d of the programs to be converted cannot find their used pianos / samples. Since the "
                             "old programs are based on location, this means that the piano / sample locations are "
                             "empty.\n\nYou will have to relink the programs manually after the conversion by using "
                             "the \"Relink\" command on the toolbar or menu.\n\nDo you wish to proceed with the "
                             "conversion?",
                             missing),
            wxString(), false, true, IFeatureWindows::IconWarning);
        if (m_state != StateArmed)
            return; // the instrument went away while the question was open
        if (answer != IFeatureWindows::AnswerYes)
        {
            Command().CancelQueue();
            Finish(CancelledText);
            return;
        }
    }
    // Set before the commit, so that a result or ready notification raised during it is handled as
    // part of the conversion.
    m_state = StateConverting;
    if (!Command().CommitQueue())
    {
        Command().CancelQueue();
        Fail("Unable to unlock queue.");
    }
}

void CProgramConvert::OnState(int, int state, const wxString& text)
{
    if (m_state != StateIdle &&
        (state == Ostrel::FileManager::StateDisconnected || state == Ostrel::FileManager::StateStopped))
        Fail(text);
}

void CProgramConvert::OnCommandText(int, int command, const wxString&)
{
    // Texts of the re-read are passed over; the status and the cancel offer belong to the
    // conversion.
    if (m_state == StateIdle || command != Ostrel::FileManager::CommandConvert)
        return;
    ShowJob("Converting...", command);
}

bool CProgramConvert::OnProgress(int, int, const Ostrel::FileManager::SProgressInfo& progress)
{
    if (m_state == StateIdle)
        return false;
    // Serves both batches: the estimator's current stage decides which part of the bar the percent
    // falls in.
    return ReportProgress(progress.m_overallPercent);
}

void CProgramConvert::OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result)
{
    if (m_state == StateIdle || result.m_command != Ostrel::FileManager::CommandConvert)
        return;
    // Only success and cancel are taken here. Another result leaves the state as it is, for
    // OnFeatureError or the ready notification to end the run.
    if (result.m_result == Ostrel::FileManager::SCommandResult::OutcomeSuccess)
    {
        m_changedFiles.push_back(result.m_location);
        // With 3 pending, three successes count 2, 1, 0 and the run is done. If the batch ends at
        // 1, the state is still StateConverting and the ready notification reports a failure.
        if (--m_pendingConverts == 0)
            m_state = StateDone;
    }
    else if (result.m_result == Ostrel::FileManager::SCommandResult::OutcomeCancelled)
        m_state = StateCancelled;
}

void CProgramConvert::OnFeatureError(const wxString& status, const wxString&, const wxString&)
{
    // A cancelled conversion ends with its own text at the ready notification.
    if (m_state != StateCancelled)
        Fail(status);
}

void CProgramConvert::OnDisconnected()
{
    Fail("Conversion failed: the instrument was disconnected.");
}
} // namespace Ostrel::Feature
