/*
 * Puts a backup archive back on the instrument in asynchronous steps tied together by one state.
 * Restore asks the file manager for fresh file lists; once it reports ready, Advance runs
 * StartBatch, which extracts the archive to a temporary folder, asks for confirmation, compares
 * the partitions and queues the resulting jobs as one batch. While the batch runs, the callbacks
 * record failures and which files were deleted or stored, and the next ready report lets Advance
 * announce the outcome. Finish removes the folder and returns to idle; a disconnection can trigger
 * it in the middle of StartBatch, which therefore re-reads the state after extraction and after
 * the dialog.
 */
#include "Feature/CBackup.h"

#include "Feature/CRateEstimator.h"
#include "Feature/IBackupWindows.h"
#include "Feature/RestorePlan.h"
#include "FileManager/CommandCodes.h"
#include "FileManager/CommandResult.h"
#include "FileManager/ICommandEx.h"
#include "FileManager/ProgressInfo.h"
#include "FileManager/SPartitionCache.h"
#include "FileStream/Error.h"
#include "FileStream/StreamFactory.h"
#include "FileStream/VokraFileStream.h"
#include "FileSystem/FileSystem.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Product/SPartition.h"
#include "Protocol/FileTransfer/File.h"
#include "Zip/CZipArchive.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#include <wx/arrstr.h>
#include <wx/filename.h>

#include <cstdlib>

namespace Ostrel::Feature
{
namespace
{
using Ostrel::FileManager::CFileLocations;
using Ostrel::FileManager::SFileLocation;
using Ostrel::FileManager::SPartitionCache;

// Results of the steps of a restore (beside the command results the queue calls answer).
constexpr int StepSucceeded = 0;
// Advance tells apart just StepSucceeded and AlreadyFinished; any other step result makes it call
// Finish, so a step that fails has to tell the user itself before it returns.
constexpr int StepBusy = 3;
constexpr int StepCancelled = 5;
constexpr int StepFailed = 6;
constexpr int StepExtractionError = 7;
constexpr int StepFolderError = 8;
constexpr int StepTooBig = 12;

// The instrument's state reports that end or cancel a restore.
constexpr int StateReady = 0;
constexpr int StateDisconnected = 4;
// Shares the number 5 with StepCancelled by value only: this one is compared with the state given
// to OnState, not with a step result.
constexpr int StateCancelled = 5;

// An instrument file on a computer is its content and a container header of a few dozen bytes:
// room enough for any of them beside what the instrument stores.
constexpr uint64_t FileHeaderAllowanceBytes = 4096;

// Stage weights: synchronisation, archive verification, transfer.
constexpr uint32_t SyncWeight = 2;
constexpr uint32_t VerifyWeight = 10;
// Of the total weight of 112 the transfer holds 100, about 89 percent; the other two stages share
// the remaining 12.
constexpr uint32_t TransferWeight = 100;

// How the file manager ends its note on a sound deleted to be replaced and not stored.
const char* const ReplacementStillHereText = "The new file is still on this computer: ";

// Archives of this model may use older partition folder names.
const char* const OldNamesProduct = "Vokra Brisca";
const char* const TwoSizesProduct = "Vokra Movar";

// Keeps the order of both lists, so parallel lists such as m_moveFrom and m_moveTo still match
// index by index when both are extended in step.
void Append(CFileLocations& to, const CFileLocations& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// A partition name from the instrument becomes a folder name only when it is one plain component.
bool IsSafeFolderName(const wxString& name)
{
    // "." would make ComparePartition read the whole work folder as one partition, and ".." the
    // folder above it.
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const wxUniChar c : name)
        if (c == '/' || c == '\\' || Ostrel::FileSystem::IsControlCharacter(c))
            return false;
    return true;
}

wxString JoinNames(const wxArrayString& names)
{
    wxString joined;
    for (const wxString& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

// For a file of the work folder this gives the path as the archive holds it, with "/" between the
// components, for use in messages.
wxString RelativeTo(const wxString& path, const wxString& folder)
{
    wxFileName name(path);
    name.MakeRelativeTo(folder);
    return name.GetFullPath(wxPATH_UNIX);
}
} // namespace

CBackup::CBackup(Ostrel::FileManager::ICommandEx& command, IFeature& sink, IBackupWindows& windows,
                 const Ostrel::USBManager::SBackupInfo& settings)
    : CFeatureBase(command, sink), m_windows(windows), m_errorText("Success"), m_settings(settings)
{
    // Each entry pairs a partition index with a flag that is nonzero when the partition is
    // restored as a whole.
    for (const auto& [partition, isWhole] : m_settings.m_partitions)
        Command().AddCallback(partition, this);
}

CBackup::~CBackup()
{
    // Covers destruction in the middle of a restore; after Finish the path is empty and nothing is
    // left to remove.
    if (!m_workFolder.empty())
        static_cast<void>(Ostrel::FileSystem::RemoveDirRecursive(m_workFolder)); // nobody left to tell
}

// RestoreStarted means only that the synchronisation was requested. Later failures reach the user
// through the status and messages, not through this return value.
int CBackup::Restore(const wxString& path)
{
    // Checked first, so that a refused second restore changes nothing the running one uses.
    if (m_state != StateIdle)
        return RestoreRunning;
    const wxFileName archive(path);
    Command().SetDataFolder(archive.GetPath());
    // GetExt gives the extension without its dot and the comparison is case-sensitive, so
    // m_backupExtension has to be held without a dot and in the exact case.
    if (archive.GetExt() != m_settings.m_backupExtension)
    {
        ShowMessage(wxString::Format("The extension of the backup archive %s is unknown.\nPlease select an archive "
                                     "with the extension \".%s\".",
                                     archive.GetFullName(), m_settings.m_backupExtension),
                    "Restore");
        return RestoreWrongExtension;
    }
    m_archiveName = archive.GetFullName();
    m_archivePath = archive.GetFullPath();
    if (!Command().IsReady())
        return RestoreNotReady;

    Estimator().Reset();
    Estimator().AddStage(SyncWeight);
    Estimator().AddStage(VerifyWeight);
    Estimator().AddStage(TransferWeight);
    ReportOverall(0.0);
    SetStatus("Synchronizing...");
    m_isFailed = false;
    m_isBatchDone = false;
    m_errorText = "Success";
    // These records outlive Finish, so they are emptied here; otherwise DescribeUnstoredFiles
    // could name files of an earlier restore.
    m_replaced.clear();
    m_stored.clear();
    m_unsent.clear();
    m_wholeDeletes.clear();
    m_deletesDone.clear();
    m_cutDeletes.clear();
    // Set before the request goes out, because OnState and OnDisconnected ignore reports that come
    // while the state is idle.
    m_state = StateSynchronising;
    const int result = Command().GetPartitionStatesAndFileLists();
    if (result == 0)
    {
        Sink().FeatureStarted(this);
        return RestoreStarted;
    }
    SetStatus(wxString::Format("Unable to sync: %s", Command().GetResultText(result)));
    Finish();
    return RestoreSyncRefused;
}

void CBackup::Finish()
{
    if (!m_workFolder.empty())
    {
        // A folder that cannot be removed is only reported: the path is forgotten and the restore
        // ends all the same.
        if (Ostrel::FileSystem::DirExists(m_workFolder) && !Ostrel::FileSystem::RemoveDirRecursive(m_workFolder))
            SetStatus(wxString::Format("Unable to remove folder %s", m_workFolder));
        m_workFolder.clear();
    }
    // The state is idle before the end is reported, so a listener that calls Restore in answer is
    // not turned away with RestoreRunning.
    m_state = StateIdle;
    ReportEnded();
}

// Only informs the user. It neither sets m_isFailed nor ends the restore, so the caller must also
// return a failing step result, on which Advance calls Finish.
void CBackup::Fail(const wxString& text)
{
    SetStatus("Restore failed: " + text);
    ShowMessage(text, "Restore Failed");
}

void CBackup::OnUSBManagerReady()
{
    // The manager reports the end of a batch from inside the reply handler of its last request;
    // the next batch starts once that handler has returned.
    m_deferred.CallAfter([this] { Advance(); });
}

// Acts only when synchronising or running. A ready report that arrives in another state, such as
// after a disconnection has already finished the restore, does nothing.
void CBackup::Advance()
{
    switch (m_state)
    {
    case StateSynchronising:
        // m_isFailed was set by OnState during the synchronisation. Stopping here keeps the
        // comparison from working on file lists that may be incomplete.
        if (m_isFailed)
        {
            SetStatus(wxString::Format("Restore not completed: %s", m_errorText));
            Finish();
        }
        else if (const int result = StartBatch(); result != StepSucceeded && result != AlreadyFinished)
            Finish();
        break;
    case StateRunning:
        if (m_isFailed)
        {
            // The text is converted before Finish, which clears the work folder path that
            // InArchiveTerms needs.
            const wxString text = InArchiveTerms(m_errorText);
            SetStatus(wxString::Format("Restore not completed: %s", text));
            // A stop in the middle may have left files deleted whose new versions never came.
            if (const wxString unstored = DescribeUnstoredFiles(); !unstored.empty())
                ShowMessage(text + unstored, "Restore Failed");
        }
        else
        {
            SetStatus("Restore completed successfully.");
            ReportOverall(100.0);
        }
        // Runs on success and failure alike, after the messages that depend on the work folder
        // path.
        Finish();
        break;
    default:
        break;
    }
}

int CBackup::PrepareWorkFolder()
{
    // Removes what an earlier attempt left. If that fails the path is kept, so the Finish that
    // follows tries once more.
    if (!m_workFolder.empty() && Ostrel::FileSystem::DirExists(m_workFolder) &&
        !Ostrel::FileSystem::RemoveDirRecursive(m_workFolder))
    {
        SetStatus(wxString::Format("Unable to remove folder %s", m_workFolder));
        return StepFolderError;
    }
    // Cleared before the new folder is made, so that a failing mkdtemp leaves no path behind for
    // Finish or the destructor to remove.
    m_workFolder.clear();
    std::string pattern = std::string(wxFileName::GetTempDir().fn_str()) + "/velloria-restore-XXXXXX";
    // mkdtemp replaces the six X characters in the buffer itself and creates the folder, so
    // afterwards pattern holds the real path.
    if (!::mkdtemp(pattern.data()))
    {
        SetStatus(wxString::Format("Unable to create folder %s", wxString(pattern)));
        return StepFolderError;
    }
    m_workFolder = wxString(pattern);
    return StepSucceeded;
}

// On AlreadyFinished the end has been reported and Advance must not call Finish again. On
// StepSucceeded the batch runs on and the state is StateRunning. Every other result leaves the
// finishing to Advance.
int CBackup::StartBatch()
{
    if (const int result = PrepareWorkFolder(); result != StepSucceeded)
        return result;
    SetStatus("Verifying backup archive...");
    Estimator().NextStage();
    Sink().EnableCancel(this, true);
    m_windows.SetBusy(true);
    const int extracted = Unzip();
    m_windows.SetBusy(false);
    // Tested before the extraction result, since the disconnection has already shown its own
    // message and a "Cancelled" status would overwrite it.
    if (m_state == StateIdle)
        return AlreadyFinished; // the instrument went away while the archive was extracted
    Sink().EnableCancel(this, false);
    if (extracted == StepCancelled)
    {
        SetStatus("Restore not completed: Cancelled");
        ReportOverall(0.0);
        return StepCancelled;
    }
    if (extracted != StepSucceeded)
        return extracted;
    const bool isConfirmed = m_windows.ConfirmContents(m_archivePath, m_workFolder, Command());
    if (m_state == StateIdle)
        return AlreadyFinished; // the instrument went away while the dialog was open
    if (!isConfirmed)
    {
        SetStatus("Restore not completed: Cancelled");
        ReportOverall(0.0);
        return StepCancelled;
    }

    SRestorePlan batch;
    // Deletes, moves and swaps of all partitions go into one list each, as every location carries
    // its partition. Downloads are lists of local paths without one, so they stay paired with
    // their partition index.
    std::vector<std::pair<int, wxArrayString>> downloads;
    for (const auto& [partition, isWhole] : m_settings.m_partitions)
    {
        SRestorePlan plan;
        // Every partition is compared before the queue is opened. An unreadable file or a lack of
        // space in the last partition therefore stops the restore before anything on the
        // instrument has changed.
        if (const int result = ComparePartition(partition, isWhole != 0, plan); result != StepSucceeded)
            return result;
        Append(batch.m_delete, plan.m_delete);
        Append(batch.m_moveFrom, plan.m_moveFrom);
        Append(batch.m_moveTo, plan.m_moveTo);
        Append(batch.m_swapFirst, plan.m_swapFirst);
        Append(batch.m_swapSecond, plan.m_swapSecond);
        if (!plan.m_downloads.empty())
            downloads.emplace_back(partition, plan.m_downloads);
    }
    Estimator().NextStage();
    // From here until the commit, a ready report makes Advance do nothing, so the batch cannot be
    // started twice.
    m_state = StatePreparing;

    if (!Command().BeginQueue())
    {
        ShowMessage("The system seems busy. Please re-connect USB and try again.", "Restore Failed");
        SetStatus("Unable to restore: FileManager seems busy. Please re-connect USB cable and try again.");
        return StepBusy;
    }
    bool isQueued = false;
    if (const int result = QueueBatch(batch, downloads, isQueued); result != StepSucceeded)
        return result;
    if (isQueued)
    {
        // Set before the commit, because OnCommandCompleted drops results in any other state and
        // the first jobs would go uncounted.
        m_state = StateRunning;
        Command().CommitQueue();
        return StepSucceeded;
    }
    // An empty queue is closed, not committed: a committed empty queue never reports its end, and
    // the manager would stay busy for good.
    Command().CancelQueue();
    SetStatus("Restore completed: Instrument is up to date.");
    Finish();
    return AlreadyFinished;
}

// Queues deletes, swaps, moves and downloads in that order and stops at the first refusal.
// isQueued tells StartBatch whether there is anything to commit; it is meaningful only when the
// result is StepSucceeded.
int CBackup::QueueBatch(const SRestorePlan& batch, const std::vector<std::pair<int, wxArrayString>>& downloads,
                        bool& isQueued)
{
    int result = StepSucceeded;
    if (!batch.m_delete.empty())
        result = Command().Delete(batch.m_delete);
    if (result == StepSucceeded && !batch.m_swapFirst.empty())
        result = Command().Swap(batch.m_swapFirst, batch.m_swapSecond);
    if (result == StepSucceeded && !batch.m_moveFrom.empty())
        result = Command().Move(batch.m_moveFrom, batch.m_moveTo);
    isQueued =
        result == StepSucceeded && (!batch.m_delete.empty() || !batch.m_swapFirst.empty() || !batch.m_moveFrom.empty());
    // A refusal of the deletes, swaps or moves above ends this loop at its first test, so no
    // download is queued after it.
    for (const auto& [partition, files] : downloads)
    {
        if (result != StepSucceeded)
            break;
        // The partition is copied into the lambda as wanted because a structured binding cannot be
        // captured by name before C++20.
        const bool isWhole = std::any_of(m_settings.m_partitions.begin(), m_settings.m_partitions.end(),
                                         [&, wanted = partition](const auto& entry)
                                         { return entry.first == wanted && entry.second != 0; });
        // Skipping leaves isQueued untouched, so a restore whose partitions are all up to date
        // ends with an empty queue and the "up to date" status.
        if (!isWhole && IsUpToDate(partition, files))
            continue;
        // A whole partition is sent without regard to what is there; the location with bank and
        // slot -1 names only the partition. For the others the file manager decides what has
        // changed.
        result =
            isWhole ? Command().Download({partition, -1, -1}, files, 0) : Command().DownloadIfChanged(partition, files);
        // ResultUpToDate means that nothing was queued for this partition. It is turned back into
        // success so that the loop goes on to the next one.
        if (result == StepSucceeded)
            isQueued = true;
        else if (result == Ostrel::FileManager::ResultUpToDate)
            result = StepSucceeded;
    }
    if (result == StepSucceeded)
        return StepSucceeded;
    const wxString text = DescribeRefusal(result);
    SetStatus(wxString::Format("Unable to restore: %s", text));
    // One refused call drops the whole batch, including the jobs accepted before it, so no deletes
    // run without the downloads meant to follow them.
    Command().CancelQueue();
    ShowMessage(text, "Restore Failed");
    return StepFailed;
}

wxString CBackup::DescribeRefusal(int result) const
{
    // For a refused file the manager's detail names it and says why; the result's text alone
    // ("Unable to access local file") says neither.
    using namespace Ostrel::FileManager;
    switch (result)
    {
    case ResultFileExists:
    case ResultLocalFileAccess:
    case ResultInvalidChecksum:
    case ResultUnsupportedVersion:
    case ResultWrongType:
    case ResultBankTooSmall:
    case ResultFileSystemTooSmall:
    case ResultFileSystemFull:
    case ResultPartitionListFull:
        if (const wxString detail = Command().GetLastError(); !detail.empty())
            return InArchiveTerms(detail);
        // Without a detail from the manager the general text of the result is used after all.
        break;
    default:
        break;
    }
    return Command().GetResultText(result);
}

wxString CBackup::InArchiveTerms(const wxString& text) const
{
    // With an empty path the Replace below would search for "/" alone and strip every slash from
    // the text.
    if (m_workFolder.empty())
        return text;
    // The work folder is gone when the user reads the text: a file in it is named as the archive
    // names it, and the file manager's pointer to where a new file still lies is left out (the
    // restore says itself what was not stored).
    wxString result;
    // The escape character '\0' turns escaping off, so a backslash in the text stays as it is and
    // every line break separates.
    for (const wxString& paragraph : wxSplit(text, '\n', '\0'))
        if (!paragraph.Contains(ReplacementStillHereText + m_workFolder))
            result += (result.empty() ? "" : "\n") + paragraph;
    // Dropping the last paragraph can leave the blank lines that stood before it.
    while (result.EndsWith("\n"))
        result.RemoveLast();
    // The "/" belongs to the search text, so "<work folder>/Program/A.x" becomes "Program/A.x"
    // without a leading slash.
    result.Replace(m_workFolder + "/", wxString());
    return result;
}

// Names the files that were on the instrument before, are gone now and were not stored. Three
// signs count as gone: a failed download, a place among the completed deletes of a whole
// partition, and a delete that was cut off.
wxString CBackup::DescribeUnstoredFiles() const
{
    wxArrayString names;
    for (const auto& [path, file] : m_replaced)
    {
        // Tested first, so a file that failed once and was stored later is not named.
        if (m_stored.count(path) != 0)
            continue;
        bool isDeleted = m_unsent.count(path) != 0;
        const auto deletes = m_wholeDeletes.find(file.m_location.m_partition);
        const auto done = m_deletesDone.find(file.m_location.m_partition);
        if (!isDeleted && file.m_isWhole && deletes != m_wholeDeletes.end() && done != m_deletesDone.end())
        {
            // Completed deletes are only counted, so the first ones of the planned list are taken
            // as done: with four planned and two completed, the first two locations count as
            // deleted. The minimum keeps the iterator within the list if the count is larger.
            const auto last =
                deletes->second.begin() + static_cast<std::ptrdiff_t>(std::min(done->second, deletes->second.size()));
            isDeleted = std::find(deletes->second.begin(), last, file.m_location) != last;
        }
        if (!isDeleted && file.m_isWhole)
            isDeleted = std::find(m_cutDeletes.begin(), m_cutDeletes.end(), file.m_location) != m_cutDeletes.end();
        if (isDeleted)
            names.Add("\"" + file.m_name + "\"");
    }
    // An empty text tells the caller that nothing was lost; Advance then shows no message box.
    if (names.empty())
        return wxString();
    if (names.size() == 1)
        return wxString::Format("\n\n%s was deleted from the instrument to be replaced, but its version from %s was "
                                "not stored. Running the restore again puts it back.",
                                names[0], m_archiveName);
    return wxString::Format("\n\n%s were deleted from the instrument to be replaced, but their versions from %s were "
                            "not stored. Running the restore again puts them back.",
                            JoinNames(names), m_archiveName);
}

// Runs after planning and before the queue is built, while the cache still shows the instrument as
// it was. Archive files without a namesake on the instrument are left out, since storing them
// replaces nothing.
void CBackup::NoteReplacedFiles(int partition, bool isWhole, const std::vector<SArchiveFile>& files,
                                const SRestorePlan& plan)
{
    // The instrument's files by file name (name and type, as the file manager matches them); where
    // names repeat, each archive file stands for one of them.
    const SPartitionCache& cache = Command().GetPartitionConst(partition);
    std::multimap<wxString, SFileLocation> held;
    for (auto it = cache.FilesBegin(); it != cache.FilesEnd(); ++it)
        held.insert({it->second->GetFileName(), {partition, it->second->GetBank(), it->second->GetLocation()}});
    for (const SArchiveFile& file : files)
    {
        const auto found = held.find(wxFileName(file.m_path).GetFullName());
        if (found == held.end())
            continue;
        m_replaced[file.m_path] = {file.m_name, found->second, isWhole};
        // Uses up the match: with two files of one name on the instrument and three in the
        // archive, only two archive files are noted as replacing something.
        held.erase(found);
    }
    // Kept in the order in which the deletes are queued, which the counting in
    // DescribeUnstoredFiles relies on.
    if (isWhole)
        m_wholeDeletes[partition] = plan.m_delete;
}

// One file that is missing, differs in type or has another time makes the answer false. An empty
// list counts as up to date.
bool CBackup::IsUpToDate(int partition, const wxArrayString& files) const
{
    // The same rule as the file manager's: a file of that name and type, with the same time
    // (to the second) where the partition keeps file dates.
    const SPartitionCache& cache = Command().GetPartitionConst(partition);
    const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
    const Ostrel::Product::SPartition* rules = product ? product->GetPartition(cache.GetName()) : nullptr;
    const bool hasDates = rules && rules->m_keepsFileDates;
    // Cuts to whole seconds, so 5000 and 5999 ms both give 5. Negative times and those from
    // 0x7FFFFFFF seconds on become -1, and two such times compare as equal.
    const auto seconds = [](int64_t milliseconds) -> int64_t
    { return milliseconds < 0 || milliseconds / 1000 >= 0x7FFFFFFF ? -1 : milliseconds / 1000; };
    for (const wxString& path : files)
    {
        const wxFileName name(path);
        Ostrel::Protocol::FileTransfer::CFile* item = nullptr;
        // The search goes by name without extension, so the full file name is compared as well to
        // catch a file of another type.
        if (!cache.IsValid() || cache.FindFileByName(name.GetName(), item) != SPartitionCache::Found ||
            item->GetFileName() != name.GetFullName())
            return false;
        const wxDateTime modified = Ostrel::FileSystem::GetModificationTime(path);
        const int64_t local = modified.IsValid() ? seconds(modified.GetValue().GetValue()) : -1;
        if (hasDates && local != seconds(item->GetTime()))
            return false;
    }
    return true;
}

// Extracts into the work folder and translates the archive's result into a step result. The folder
// names are adjusted here because ComparePartition looks for folders named exactly like the
// partitions.
int CBackup::Unzip()
{
    Ostrel::Zip::CZipArchive archive(m_archivePath, *this);
    archive.SetSizeLimit(GetRestorableBytes(), FileHeaderAllowanceBytes);
    const int result = archive.Unzip(m_workFolder);
    const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
    if (product && product->GetName() == OldNamesProduct)
    {
        for (const auto& [from, to] :
             {std::pair<const char*, const char*>{"Samples", "Samp Lib"}, {"Programs", "Program"}})
            if (Ostrel::FileSystem::DirExists(m_workFolder + "/" + from))
                // A folder left under its old name is not restored, and the restore reports it.
                static_cast<void>(Ostrel::FileSystem::Rename(m_workFolder + "/" + from, m_workFolder + "/" + to));
    }
    switch (result)
    {
    case Ostrel::Zip::ZipSuccess:
        return StepSucceeded;
    case Ostrel::Zip::ZipCancelled:
        return StepCancelled;
    case Ostrel::Zip::ZipError:
        // When the state is idle, a disconnection during the extraction has already told the user,
        // and a second message is left out.
        if (m_state != StateIdle)
            Fail(archive.GetErrorText().empty() ? wxString("Archive extraction error") : archive.GetErrorText());
        return StepExtractionError;
    default:
        return StepFailed;
    }
}

// Upper bound for the contents of the archive: used and deleted blocks count like free ones, since
// a restore can replace what is there.
uint64_t CBackup::GetRestorableBytes() const
{
    uint64_t bytes = 0;
    for (const auto& entry : m_settings.m_partitions)
    {
        const auto& record = Command().GetPartitionConst(entry.first).GetRecord();
        // The first operand is widened, so both the sums and the product are computed in 64 bits.
        // With 10 free, 20 used and 2 deleted blocks of 512 bytes the result is 16384.
        bytes +=
            (uint64_t{record.m_freeBlocks} + record.m_usedBlocks + record.m_deletedBlocks) * record.m_info.m_blockSize;
    }
    return bytes;
}

bool CBackup::Progress(double percent)
{
    if (m_state == StateIdle)
        return true;
    // The state is read again after the report, because the restore can end while the extraction
    // is still under way.
    return ReportProgress(percent) || m_state == StateIdle;
}

// Opens every file to read its header and fails as a whole on the first bad one, so the plan is
// not made from a partial list.
int CBackup::ReadArchiveFiles(int partition, const wxString& folder, std::vector<SArchiveFile>& files)
{
    // Every file, hidden ones too: a file the restore did not see would be deleted from the
    // instrument and never sent back.
    wxArrayString paths;
    Ostrel::FileSystem::ListFilesSorted(folder, paths);
    const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
    for (const wxString& path : paths)
    {
        Ostrel::Protocol::FileTransfer::CFile item;
        Ostrel::FileStream::CVokraFileInputStream* opened = nullptr;
        const Ostrel::FileStream::EError error =
            Ostrel::FileStream::OpenInputStream(path, opened, item, product ? product->GetConverter() : nullptr, false);
        // Takes ownership before the error is looked at, so a stream handed over together with an
        // error is released too.
        std::unique_ptr<Ostrel::FileStream::CVokraFileInputStream> stream(opened);
        if (error != Ostrel::FileStream::ErrorNone || !stream || !stream->IsOk())
        {
            // A stream that is missing or not usable although no error was given is reported as a
            // header error.
            const int code = error != Ostrel::FileStream::ErrorNone ? error : Ostrel::FileStream::ErrorHeader;
            Fail(wxString::Format("Unable to read %s from %s: %s", RelativeTo(path, m_workFolder), m_archiveName,
                                  Ostrel::FileStream::GetErrorText(code)));
            return StepFailed;
        }
        // Only a file in one of the instrument's containers goes to the instrument; a plain file
        // (notes, a picture) in a partition's folder is no instrument file.
        const int container = stream->GetContainerType();
        if (container != Ostrel::FileStream::ContainerBIN && container != Ostrel::FileStream::ContainerVMP)
        {
            Fail(wxString::Format("%s in %s is not an instrument file", RelativeTo(path, m_workFolder), m_archiveName));
            return StepFailed;
        }
        SArchiveFile file;
        file.m_path = path;
        file.m_name = wxFileName(path).GetName();
        file.m_location = {partition, item.GetBank(), item.GetLocation()};
        // A negative size counts as 0; cast directly, -1 would become 4294967295 and fail the size
        // check.
        file.m_size = static_cast<uint32_t>(std::max<int32_t>(item.GetSize(), 0));
        files.push_back(file);
    }
    return StepSucceeded;
}

bool CBackup::CheckPartitionSize(int partition, const std::vector<SArchiveFile>& files)
{
    const SPartitionCache& cache = Command().GetPartitionConst(partition);
    const auto& record = cache.GetRecord();
    const uint32_t blockSize = record.m_info.m_blockSize;
    // Counted in blocks, with the partition's overhead for each file passed along, so many small
    // files can be too much even when their bytes would fit.
    const uint64_t needed = BlocksNeeded(files, blockSize, record.m_info.m_fileOverhead);
    const uint64_t available =
        uint64_t{record.m_freeBlocks} + uint64_t{record.m_usedBlocks} + uint64_t{record.m_deletedBlocks};
    // An archive that needs exactly the available number of blocks is accepted.
    if (needed <= available)
        return true;
    SetStatus("Restore failed: Backup archive is too big");
    const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
    const wxString format =
        product && product->GetName() == TwoSizesProduct
            ? "The contents of the backup archive exceeds the size of the connected instruments %s partition.\nAre you "
              "trying to restore a Vokra Movar Dellan using a Vokra Movar XT backup archive?\n\nPlease find the "
              "correct archive, and try again."
            : "The contents of the backup archive exceeds the size of the connected instruments %s partition.";
    ShowMessage(wxString::Format(format, cache.GetName()), "Backup");
    return false;
}

int CBackup::ComparePartition(int partition, bool isWhole, SRestorePlan& plan)
{
    const SPartitionCache& cache = Command().GetPartitionConst(partition);
    const wxString name = cache.GetName();
    const wxString folder = m_workFolder + "/" + name;
    // A partition without a folder in the archive counts as done with an empty plan: nothing is
    // deleted from it, even when it is marked as whole.
    if (!IsSafeFolderName(name) || !Ostrel::FileSystem::DirExists(folder))
        return StepSucceeded;
    std::vector<SArchiveFile> files;
    if (const int result = ReadArchiveFiles(partition, folder, files); result != StepSucceeded)
        return result;
    // Comes before the planning, so no deletes are planned for an archive that does not fit.
    if (!CheckPartitionSize(partition, files))
        return StepTooBig;

    PlanPartitionRestore(files, partition, isWhole, cache, plan);
    NoteReplacedFiles(partition, isWhole, files, plan);
    return StepSucceeded;
}

void CBackup::EndWithDisconnection(const wxString& text)
{
    m_isFailed = true;
    m_errorText = text;
    SetStatus(wxString::Format("Backup/restore not completed: %s", InArchiveTerms(text)));
    // Has to come before Finish: InArchiveTerms can shorten paths only while m_workFolder is set.
    ShowMessage(InArchiveTerms(text) + DescribeUnstoredFiles(), "Backup / Restore Failed");
    Finish();
}

// After the restore's own jobs the manager re-reads the places the instrument reported as changed;
// a failure there (a vacated slot answers "not found") is not the restore's, so a stop reported
// after the file manager's end of the restore's jobs is not counted.
void CBackup::OnState(int, int state, const wxString& text)
{
    if (m_state == StateIdle)
        return;
    // A disconnection ends the restore at once in every state but idle, even after m_isBatchDone,
    // because no further ready report can be relied on to reach Advance.
    if (state == StateDisconnected)
        EndWithDisconnection(text);
    else if (state == StateCancelled && !m_isBatchDone)
    {
        // Only noted here; Advance reports the failure and cleans up at the next ready report.
        m_isFailed = true;
        m_errorText = text;
    }
}

void CBackup::OnDisconnected()
{
    if (m_state != StateIdle)
        EndWithDisconnection("Disconnected");
}

void CBackup::OnStateAll(int, int state, int, const wxString&)
{
    // Limited to StateRunning, so the ready state that follows the synchronisation does not mark
    // the batch as done before it has begun.
    if (m_state == StateRunning && state == StateReady)
        m_isBatchDone = true;
}

void CBackup::OnFeatureError(const wxString& status, const wxString&, const wxString&)
{
    // Treated like a cancelled state, so the same rules apply: ignored when idle or once the batch
    // is done.
    OnState(Ostrel::FileManager::PartitionAllListeners, StateCancelled, status);
}

void CBackup::OnCommandText(int partition, int command, const wxString&)
{
    if (m_state == StateIdle)
        return;
    using namespace Ostrel::FileManager;
    // Other commands, such as the reading of file lists, do not change the "Restoring" line.
    if (command != CommandDownload && command != CommandDelete && command != CommandSwap && command != CommandMove &&
        command != CommandClean)
        return;
    ShowJob(wxString::Format("Restoring %s partition...", Command().GetPartitionConst(partition).GetName()), command);
}

bool CBackup::OnProgress(int, int, const Ostrel::FileManager::SProgressInfo& progress)
{
    if (m_state == StateIdle)
        return false;
    return ReportJobProgress(progress);
}

void CBackup::OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result)
{
    if (m_state != StateRunning)
        return;
    using namespace Ostrel::FileManager;
    // The detail of a download is used as the local path, the same key as in m_replaced, which
    // lets DescribeUnstoredFiles match the two.
    if (result.m_command == CommandDownload)
        (result.m_result == 0 ? m_stored : m_unsent).insert(result.m_detail);
    else if (result.m_command == CommandDelete && result.m_result == 0)
        ++m_deletesDone[result.m_location.m_partition];
    else if (result.m_command == CommandDelete && result.m_location.m_bank >= 0)
        // A delete cut off may have been done by the instrument all the same.
        m_cutDeletes.push_back(result.m_location);
    if (result.m_result != 0)
    {
        // Stays set until the next Restore, so one failed job makes the whole restore count as not
        // completed even if later jobs succeed. The text of the latest failure is the one shown.
        m_isFailed = true;
        m_errorText = result.m_message;
    }
}
} // namespace Ostrel::Feature
