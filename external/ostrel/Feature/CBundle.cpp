/*
 * Moves programs and the sounds they use between an instrument and a single bundle file, in either
 * direction, one run at a time. A download extracts the bundle into a private work folder, checks
 * its manifest and queues deletes and transfers as one batch. An upload reads the programs'
 * dependencies, collects every needed file in the work folder and zips it with a new manifest.
 * Download and Upload only start a run; the file manager's callbacks carry it on, steered by
 * m_state and the count of pending transfers. Each ending passes through BeginEnding, so a run
 * ends once.
 */
#include "Feature/CBundle.h"

#include "Feature/BundleFiles.h"
#include "Feature/CRateEstimator.h"
#include "Feature/IFeatureWindows.h"
#include "FileManager/CommandCodes.h"
#include "FileManager/CommandResult.h"
#include "FileManager/ICommandEx.h"
#include "FileManager/ProgressInfo.h"
#include "FileManager/SPartitionCache.h"
#include "FileManager/detail/Naming.h"
#include "FileSystem/FileSystem.h"
#include "LibrarianCtrl/DependencyQueries.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Protocol/FileTransfer/File.h"
#include "Zip/CZipArchive.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <string>

#include <wx/filename.h>

namespace Ostrel::Feature
{
namespace
{
using Ostrel::FileManager::CFileLocations;
using Ostrel::FileManager::SFileLocation;
using Ostrel::FileManager::SPartitionCache;
using Ostrel::Protocol::FileTransfer::CFile;

const char* const DownloadCancelledText = "Program bundle download cancelled.";
const char* const UploadCancelledText = "Program bundle upload cancelled.";
const char* const DownloadTitle = "Program Bundle Download";

// Stage weights: extraction or dependency reading, transfers, writing the bundle.
constexpr uint32_t FirstStageWeight = 10;
// The three weights sum to 112, so the transfers hold about 89 % of the total. A download never
// enters the last stage; Succeed reports 100 percent itself.
constexpr uint32_t TransferWeight = 100;
constexpr uint32_t LastStageWeight = 2;

constexpr double BytesPerMB = 1048576.0;

// An instrument file on a computer is its content and a container header of a few dozen bytes:
// room enough for any of them, and for the manifest, beside what the instrument stores.
constexpr uint64_t FileHeaderAllowanceBytes = 4096;

wxString Separator()
{
    return wxString(wxFileName::GetPathSeparator());
}

// Gives the bank's name as the instrument stores it, or an empty string for a bank that does not
// exist.
wxString BankName(const SPartitionCache& cache, int bank)
{
    const auto& info = cache.GetRecord().m_info;
    // The bank is checked against the reported count and also against the fixed size of the bank
    // table, because a count larger than the table would otherwise lead to a read past its end.
    if (bank < 0 || static_cast<uint32_t>(bank) >= info.m_bankCount ||
        static_cast<size_t>(bank) >= Ostrel::Protocol::FileTransfer::MaxBanks)
        return wxString();
    return Ostrel::Protocol::FileTransfer::FromWindows1252(info.m_banks[bank].m_name,
                                                           Ostrel::Protocol::FileTransfer::NameFieldLength);
}
} // namespace

CBundle::CBundle(Ostrel::FileManager::ICommandEx& command, IFeature& sink, IFeatureWindows& windows)
    : CFeatureBase(command, sink), m_windows(windows)
{
}

// Covers an object destroyed in the middle of a run. A run that ends normally has already removed
// its folder in Reset.
CBundle::~CBundle()
{
    RemoveWorkFolder();
}

// Replaces any earlier work folder with a new, empty one. On failure m_workFolder stays empty,
// which the other methods take to mean that there is no folder.
bool CBundle::MakeWorkFolder()
{
    RemoveWorkFolder();
    // A private folder per run: the bundle's files are extracted or collected where no other user
    // can place or swap anything.
    std::string pattern = std::string(wxFileName::GetTempDir().fn_str()) + "/velloria-bundle-XXXXXX";
    // mkdtemp writes the chosen name over the X characters of the pattern and creates the folder
    // with access for the current user only. The path may therefore be read from the pattern only
    // after the call has succeeded.
    if (!::mkdtemp(pattern.data()))
        return false;
    m_workFolder = wxString(pattern);
    return true;
}

void CBundle::RemoveWorkFolder()
{
    if (m_workFolder.empty())
        return;
    // A folder that cannot be removed is reported in the status line only and does not stop the
    // run. Its path is forgotten either way, so the next run starts with a folder of its own.
    if (Ostrel::FileSystem::DirExists(m_workFolder) && !Ostrel::FileSystem::RemoveDirRecursive(m_workFolder))
        SetStatus(wxString::Format("Unable to remove folder %s", m_workFolder));
    m_workFolder.clear();
}

// Brings the run's data back to idle, both at the start and at the end of a run. It leaves
// m_isRunning, m_direction, m_destination and m_bundlePath alone, so Fail can still choose its
// title by direction afterwards. Both file lists are destroyed here: a pointer to an entry must
// not be used after any call that may have ended the run.
void CBundle::Reset()
{
    m_state = StateIdle;
    m_transfersPending = 0;
    m_programsPending = 0;
    m_reusePrevious = false;
    m_missingCount = 0;
    m_sourceBank = -1;
    m_replaceMode = false;
    m_changedFiles.clear();
    Estimator().Reset();
    m_fileList.reset();
    m_previousList.reset();
    RemoveWorkFolder();
}

// Lets only the first ending of a run through. A disconnection can end the run while a dialog or
// the archive code is still on the stack; when that caller then tries to end it too, it gets false
// and nothing is reported twice.
bool CBundle::BeginEnding()
{
    if (!m_isRunning)
        return false;
    m_isRunning = false;
    return true;
}

// Ends the run with a status text and no message box. Cancelled transfers end here as well, so
// that files which did reach the instrument before the cancellation are still announced.
void CBundle::Succeed(const wxString& text)
{
    if (!BeginEnding())
        return;
    // Must come before Reset, which empties the list of changed files.
    if (!m_changedFiles.empty())
        Sink().FilesChanged(this, m_changedFiles);
    Reset();
    ReportOverall(100.0);
    SetStatus(text);
    ReportEnded();
}

void CBundle::EndSilently()
{
    if (!BeginEnding())
        return;
    Reset();
    ReportEnded();
}

// Ends the run with a message box. The box comes last, when the feature is already idle and its
// end is reported, so nothing that happens while it is open meets a half-finished run.
void CBundle::Fail(const wxString& text)
{
    if (!BeginEnding())
        return;
    Reset();
    ReportEnded();
    SetStatus(text);
    ShowMessage(text, m_direction == 1 ? "Program Bundle Download Failed" : "Program Bundle Upload Failed");
}

void CBundle::FailWithLastError()
{
    // The text is translated while the argument is evaluated, before Fail calls Reset and the work
    // folder's path, which InBundleTerms needs, is lost.
    Fail(InBundleTerms(Command().GetLastError()));
}

void CBundle::FailWithJob(const Ostrel::FileManager::SCommandResult& result)
{
    // The job's own words name what failed; the manager's last error may belong to no request.
    if (result.m_message.empty())
        FailWithLastError();
    else
        Fail(InBundleTerms(result.m_message));
}

bool CBundle::Progress(double percent)
{
    if (!m_isRunning)
        return true;
    // The running flag is read again after the report, because the run can end during that call.
    // The archive code then gets the same answer as for a run that had ended before.
    return ReportProgress(percent) || !m_isRunning;
}

// Adds up the full capacity of all partitions, whether their blocks are free, used or deleted.
// ExtractBundle uses it as the upper limit for what an archive may unpack to.
uint64_t CBundle::GetInstrumentBytes() const
{
    uint64_t bytes = 0;
    for (int partition = 0; partition < Command().GetPartitionCount(); ++partition)
    {
        const auto& record = Command().GetPartitionConst(partition).GetRecord();
        // The first operand is widened so that sum and product are computed in 64 bits. For
        // example, 160000 blocks of 65536 bytes are 10485760000 bytes, more than 32 bits can hold.
        bytes +=
            (uint64_t{record.m_freeBlocks} + record.m_usedBlocks + record.m_deletedBlocks) * record.m_info.m_blockSize;
    }
    return bytes;
}

wxString CBundle::InBundleTerms(const wxString& text) const
{
    // The work folder is removed before the user reads the text: its files are named by their
    // paths in the bundle.
    wxString result = text;
    if (!m_workFolder.empty())
        result.Replace(m_workFolder + Separator(), wxString());
    return result;
}

// Unpacks an archive into the work folder and translates the archive's result into a result of
// this class. It does not end the run itself: Download reports a failure, while Upload simply goes
// on without the earlier bundle. Progress is called during extraction, so callers must check
// afterwards that the run still exists.
int CBundle::ExtractBundle(const wxString& path, wxString& error)
{
    m_windows.SetBusy(true);
    Ostrel::Zip::CZipArchive archive(path, *this);
    // A bundle holds no more than the instrument can: its programs and their sounds.
    archive.SetSizeLimit(GetInstrumentBytes(), FileHeaderAllowanceBytes);
    const int result = archive.Unzip(m_workFolder);
    error = archive.GetErrorText();
    m_windows.SetBusy(false);
    switch (result)
    {
    case Ostrel::Zip::ZipSuccess:
        return ResultStarted;
    case Ostrel::Zip::ZipError:
        return ResultExtractFailed;
    case Ostrel::Zip::ZipCancelled:
        return ResultCancelled;
    default:
        return ResultFailed;
    }
}

// Writes the bundle and returns 0 when it is written, 1 when cancelled and 7 for any other
// failure. OnUploaded distinguishes only zero from the rest.
int CBundle::CreateBundleFile(wxString& error)
{
    wxArrayString files;
    // Whatever lies in the work folder goes into the bundle. The manifest must therefore be saved
    // first, and files left from an earlier bundle must already be deleted.
    Ostrel::FileSystem::ListFilesSorted(m_workFolder, files);
    m_windows.SetBusy(true);
    Ostrel::Zip::CZipArchive archive(m_bundlePath, *this);
    const int result = archive.Zip(files, m_workFolder);
    error = archive.GetErrorText();
    m_windows.SetBusy(false);
    return result == Ostrel::Zip::ZipSuccess ? 0 : result == Ostrel::Zip::ZipCancelled ? 1 : 7;
}

wxString CBundle::GetMetaDataPath() const
{
    return m_workFolder + Separator() + ManifestName;
}

// Takes the partition from the path of the first program in the file list, which stands for all
// programs of the bundle. It fails when there is no list, no program, or the path names no known
// partition.
bool CBundle::GetSourcePartition(int& partition) const
{
    if (!m_fileList)
        return false;
    const wxArrayString programs = m_fileList->GetProgramNames();
    return !programs.empty() && GetPartitionOfPath(Command(), programs[0], partition);
}

// Loads the manifest and accepts it only if its version equals BundleVersion exactly and it comes
// from the same product type as the connected instrument. Each refusal has already ended the run
// through Fail, so the caller only returns.
bool CBundle::LoadMetaData(CMetaDataReader& reader, const wxString& path)
{
    if (!reader.Load())
    {
        Fail(wxString::Format("An error occured loading program bundle meta data from \"%s\"", path));
        return false;
    }
    if (reader.GetVersion() != BundleVersion)
    {
        Fail(wxString::Format("The program bundle version (v%ld) is not supported.\n\nPlease try another program "
                              "bundle.",
                              reader.GetVersion()));
        return false;
    }
    m_sourceBank = static_cast<int>(reader.GetSource());
    const uint32_t connected = Ostrel::Product::CProductFactory::GetProductType();
    if (reader.GetProduct() != static_cast<long>(connected))
    {
        const auto origin =
            Ostrel::Product::CProductFactory::CreateForDisplay(static_cast<uint32_t>(reader.GetProduct()));
        const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
        Fail(wxString::Format("The program bundle was uploaded from a %s, downloading it into a %s is not "
                              "supported.\n\nPlease try another program bundle.",
                              origin ? origin->GetName() : wxString("unknown Vokra instrument"),
                              product ? product->GetName() : wxString()));
        return false;
    }
    return true;
}

// Does what both directions need at the start: it announces the run, clears old data, sets up the
// progress stages and creates the work folder. Since Reset runs in here, callers must set values
// such as m_sourceBank after this call.
bool CBundle::Begin(int direction, const wxString& path, const wxString& status)
{
    m_direction = direction;
    // Set before anything can go wrong, because Fail does nothing for a run that is not marked as
    // running.
    m_isRunning = true;
    Sink().FeatureStarted(this);
    if (!status.empty())
        SetStatus(status);
    Reset();
    m_bundlePath = path;
    Estimator().AddStage(FirstStageWeight);
    Estimator().AddStage(TransferWeight);
    Estimator().AddStage(LastStageWeight);
    if (MakeWorkFolder())
        return true;
    Fail(wxString::Format("Unable to create folder %s", wxFileName::GetTempDir()));
    return false;
}

// Runs extraction, checks and dialogs synchronously, then commits one batch and returns.
// ResultStarted from the last line means that the batch is queued; OnCommandCompleted and
// OnUSBManagerReady bring the run to its end.
int CBundle::Download(const wxString& path, const SFileLocation& destination)
{
    if (path.empty())
        return ResultEmptyPath;
    // Both tests are needed. During extraction and the dialogs m_state is still idle while
    // m_isRunning is set; during Succeed's FilesChanged call it is the other way round. A second
    // start is refused in either case.
    if (m_state != StateIdle || m_isRunning)
        return ResultBusy;
    m_destination = destination;
    if (!Begin(1, path, "Verifying program bundle..."))
        return ResultFailed;

    // The cancel button works only while the archive is being extracted, the one long step before
    // the transfers.
    Sink().EnableCancel(this, true);
    wxString extractError;
    const int extracted = ExtractBundle(path, extractError);
    Sink().EnableCancel(this, false);
    if (!m_isRunning)
        return ResultFailed; // the instrument went away meanwhile
    if (extracted == ResultCancelled)
    {
        EndSilently();
        SetStatus(DownloadCancelledText);
        return ResultCancelled;
    }
    if (extracted != ResultStarted)
    {
        Fail(extractError.empty() ? wxString::Format("Unable to extract program bundle %s", path)
                                  : wxString::Format("Unable to extract program bundle %s: %s", path, extractError));
        return ResultExtractFailed;
    }

    Estimator().NextStage();
    // The extracted manifest is read from our own work folder; its paths are outside input and are
    // checked before any of them is joined to a local folder.
    {
        CMetaDataReader reader(GetMetaDataPath());
        if (!LoadMetaData(reader, GetMetaDataPath()))
            return ResultManifestRefused;
        wxString badPath;
        const int check = CheckManifestPaths(reader.GetFiles(), GetPartitionNames(Command()), badPath);
        if (check == ManifestPathUnknownPartition)
        {
            Fail(wxString::Format("The program bundle names the partition \"%s\", which this instrument does not "
                                  "have.\n\nPlease try another program bundle.",
                                  GetFirstFolder(badPath)));
            return ResultNoPartition;
        }
        if (check != ManifestPathOk)
        {
            Fail(wxString::Format("The program bundle holds the unusable path \"%s\".\n\nPlease try another program "
                                  "bundle.",
                                  badPath));
            return ResultManifestRefused;
        }
        m_fileList = std::make_unique<CBundleFileList>();
        m_fileList->FromManifest(reader.GetFiles());
        m_fileList->SetBaseFolder(m_workFolder);
    }

    Command().SetDataFolder(wxFileName(path).GetPath());
    int sourcePartition = -1;
    GetSourcePartition(sourcePartition);
    const bool hasSourceBank = m_sourceBank != SFileLocation::NotGiven && m_sourceBank != SFileLocation::UndefinedBank;
    // A bank given by the caller comes before the one recorded in the manifest. With no bank
    // given, source bank 5 and an instrument with 4 banks, the check below turns 5 into 0.
    int proposed = destination.m_bank >= 0 ? destination.m_bank : m_sourceBank;
    // The dialog gets a bank of the partition, never "none".
    const uint32_t bankCount =
        sourcePartition >= 0 ? Command().GetPartitionConst(sourcePartition).GetRecord().m_info.m_bankCount : 0;
    if (proposed < 0 || static_cast<uint32_t>(proposed) >= bankCount)
        proposed = 0;
    int bank = proposed;
    bool isReplace = hasSourceBank;
    const bool isConfirmed =
        m_windows.ChooseBundleDestination(path, *m_fileList, Command(), proposed, hasSourceBank, bank, isReplace);
    // If the run ended while the dialog was open, Reset has destroyed m_fileList, so nothing below
    // may be executed.
    if (!m_isRunning)
        return ResultFailed;
    if (!isConfirmed)
    {
        EndSilently();
        ReportOverall(0.0);
        SetStatus(DownloadCancelledText);
        return ResultCancelled;
    }
    // In replace mode the files of the chosen bank are collected before the queue is opened, so a
    // failure here leaves no queue to cancel. An empty bank gives an empty list, and then neither
    // the question nor the delete is needed.
    m_replaceMode = isReplace;
    CFileLocations deleteList;
    if (m_replaceMode && !GetBankFiles(bank, deleteList))
    {
        Fail("Unable to build delete list: Internal error");
        return ResultFailed;
    }
    if (!Command().BeginQueue())
    {
        FailWithLastError();
        return ResultFailed;
    }
    if (!deleteList.empty())
    {
        if (!ConfirmReplace(bank))
        {
            Command().CancelQueue();
            EndSilently();
            ReportOverall(0.0);
            SetStatus(DownloadCancelledText);
            return ResultCancelled;
        }
        if (Command().Delete(deleteList) != 0)
        {
            const wxString error = Command().GetLastError();
            Command().CancelQueue();
            Fail(error);
            return ResultStarted;
        }
    }
    // The downloads join the same open queue as the delete. Nothing is committed until every
    // request has been accepted, and a refusal cancels the delete along with the downloads.
    const int started = StartDownloads(bank);
    if (started == ResultNothingToDo)
    {
        // Nothing ends a feature whose queue never runs: it ends here, with its text.
        Command().CancelQueue();
        EndSilently();
        SetStatus("Program bundle download: the instrument already holds every file of the bundle.");
        return ResultNothingToDo;
    }
    if (started != ResultStarted)
    {
        Command().CancelQueue();
        return started;
    }
    // Set before the commit, because OnCommandCompleted ignores download results in any other
    // state, and a result that was ignored would never be counted.
    m_state = StateDownloading;
    Command().CommitQueue();
    return ResultStarted;
}

// Asks before a bank is overwritten. True means that the user agreed and the run still exists; a
// missing partition or a bank out of range ends the run with an error and gives false.
bool CBundle::ConfirmReplace(int bank)
{
    int partition = -1;
    if (!GetSourcePartition(partition))
    {
        OnFeatureError("Unable to get partition", wxString(), wxString());
        return false;
    }
    const SPartitionCache& cache = Command().GetPartitionConst(partition);
    if (bank < 0 || static_cast<uint32_t>(bank) >= cache.GetRecord().m_info.m_bankCount)
    {
        OnFeatureError("Meta data srcBank out of range", wxString(), wxString());
        return false;
    }
    const int answer = m_windows.Ask(
        wxString::Format("This will replace the contents in %s.\n\nDo you wish to continue?", BankName(cache, bank)),
        DownloadTitle, false, false, IFeatureWindows::IconQuestion);
    return m_isRunning && answer == IFeatureWindows::AnswerYes;
}

// Appends the place of every cached file in the given bank of the programs' partition;
// UndefinedBank takes the files of all banks. False means that the partition is unknown. A bank
// without files is a success with nothing appended.
bool CBundle::GetBankFiles(int bank, CFileLocations& keys) const
{
    int partition = -1;
    if (!GetSourcePartition(partition))
        return false;
    const SPartitionCache& cache = Command().GetPartitionConst(partition);
    for (auto it = cache.FilesBegin(); it != cache.FilesEnd(); ++it)
        if (bank == SFileLocation::UndefinedBank || it->second->GetBank() == bank)
            keys.push_back({partition, it->second->GetBank(), it->second->GetLocation()});
    return true;
}

// Requests the bundle's files one by one and stops at the first refusal, whose result it passes
// on. When every file was skipped it returns ResultNothingToDo, so that Download does not wait for
// a batch that has no transfers.
int CBundle::StartDownloads(int bank)
{
    m_transfersPending = 0;
    bool isRequested = false;
    const wxArrayString programs = m_fileList->GetProgramNames();
    // Sounds first, so that the programs find them when they arrive.
    for (const wxString& program : programs)
        for (const wxString& sound : m_fileList->FindByName(program)->GetDependencyNames())
        {
            // A sound used by several programs is requested once: with two programs sharing one
            // sound, the second call finds the entry handled and returns ResultSkipped.
            const int result = DownloadFile(sound, SFileLocation::NotGiven);
            if (result == ResultStarted)
                isRequested = true;
            else if (result != ResultSkipped)
                return result;
        }
    std::vector<wxString> ordered(programs.begin(), programs.end());
    // Without replace, DownloadFile gives the programs the same target bank and location, so their
    // former sequence is passed on through the order of the requests. In replace mode the
    // manifest's order is kept.
    if (!m_replaceMode && !ordered.empty())
    {
        int partition = -1;
        if (!GetPartitionOfPath(Command(), ordered[0], partition))
        {
            Fail(wxString::Format("Unable to parse path %s", ordered[0]));
            return ResultNoPartition;
        }
        // In the order of their stored places; unreadable programs last. A stable sort keeps every
        // program, also those that share a place.
        std::vector<std::pair<Ostrel::Protocol::FileTransfer::SFileKey, wxString>> keyed;
        for (const wxString& program : ordered)
        {
            SFileLocation stored{-1, -1, -1};
            ReadStoredLocation(m_workFolder + Separator() + program, partition, stored);
            keyed.push_back({{stored.m_partition, stored.m_bank, stored.m_location}, program});
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b)
                         { return Ostrel::Protocol::FileTransfer::SFileKeyLess()(a.first, b.first); });
        ordered.clear();
        for (const auto& entry : keyed)
            ordered.push_back(entry.second);
    }
    for (const wxString& program : ordered)
    {
        const int result = DownloadFile(program, bank);
        if (result == ResultStarted)
            isRequested = true;
        else if (result != ResultSkipped)
            return result;
    }
    return isRequested ? ResultStarted : ResultNothingToDo;
}

// Requests one file of the bundle unless the instrument's own copy is to stay. ResultStarted means
// one more pending transfer and ResultSkipped means nothing to wait for; with any other result the
// run has already ended. Sounds come with bank NotGiven, programs with the chosen bank.
int CBundle::DownloadFile(const wxString& path, int bank)
{
    SBundleEntry* entry = m_fileList->FindByName(path);
    if (!entry || entry->IsHandled())
        return ResultSkipped;
    int partition = -1;
    if (!GetPartitionOfPath(Command(), path, partition))
    {
        Fail(wxString::Format("Unable to parse path %s", path));
        return ResultNoPartition;
    }
    const wxString local = m_workFolder + Separator() + path;
    SFileLocation target{partition, SFileLocation::NotGiven, SFileLocation::NotGiven};
    bool isWanted = true;
    const SPartitionCache& cache = Command().GetPartitionConst(partition);
    const auto& info = cache.GetRecord().m_info;
    CFile* existing = nullptr;
    // Only in a partition that keeps file dates and forbids duplicate names does an equal name
    // identify one file, so only there is the existing copy looked up.
    if (info.m_keepsFileDates && !info.m_duplicateNamesAllowed &&
        cache.FindFileByName(wxFileName(local).GetName(), existing) == SPartitionCache::Found && existing)
    {
        const SFileLocation existingKey{partition, existing->GetBank(), existing->GetLocation()};
        int order = 0;
        // The existing file stays without a question when the partition has no dates to compare or
        // when the dates are equal. Otherwise the user decides, and the order value 2 makes the
        // text say "older".
        if (!Ostrel::LibrarianCtrl::PartitionHasFileDates(Command(), partition) ||
            Ostrel::FileManager::detail::CompareFileDates(*existing, local, &order))
            isWanted = false;
        else
        {
            const int answer = m_windows.Ask(
                wxString::Format("The file %s does already exist in instrument. The file you are downloading is %s "
                                 "than the one in the instrument.\n\nDo you want to replace this file?",
                                 existing->GetName(), order == 2 ? "older" : "newer"),
                DownloadTitle, false, false, IFeatureWindows::IconQuestion);
            // The entry belongs to m_fileList, which is gone if the run ended during the question.
            // This check must come before any further use of it.
            if (!m_isRunning)
                return ResultFailed;
            if (answer == IFeatureWindows::AnswerYes)
            {
                // The delete is queued ahead of the download of the same file, and the new version
                // is aimed at the place that becomes free.
                if (Command().Delete({existingKey}) != 0)
                {
                    FailWithLastError();
                    return ResultFailed;
                }
                target = existingKey;
            }
            else
                isWanted = false;
        }
        if (!isWanted)
        {
            // The entry takes the place of the copy already on the instrument and counts as
            // handled, so another program that uses the same sound does not bring up the question
            // again.
            entry->SetKey(existingKey);
            entry->SetHandled();
            return ResultSkipped;
        }
    }
    // A location is used only in the bank it was given for. If the caller gave bank 1, location 4,
    // and the user keeps bank 1, the target is location 4; if the user picks bank 2, it is
    // location 0.
    if (bank != SFileLocation::NotGiven && bank != SFileLocation::UndefinedBank)
    {
        target.m_bank = bank;
        if (m_replaceMode)
            target.m_location = SFileLocation::NotGiven;
        else
            target.m_location = bank == m_destination.m_bank && m_destination.m_location != SFileLocation::NotGiven
                                    ? m_destination.m_location
                                    : 0;
    }
    // One file per request, so that each request yields one completion and m_transfersPending can
    // go up by exactly one.
    if (Command().Download(target, wxArrayString(1, &local), 0) != 0)
    {
        FailWithLastError();
        return ResultFailed;
    }
    entry->SetHandled();
    ++m_transfersPending;
    return ResultStarted;
}

// Records one file that arrived. With three files the count goes 3, 2, 1, 0, and at zero the state
// becomes StateDownloaded. The run is not ended here but in OnUSBManagerReady, when the whole
// batch is over.
void CBundle::OnFileDownloaded(const wxString& localPath, const SFileLocation& key)
{
    m_changedFiles.push_back(key);
    if (SBundleEntry* entry = m_fileList ? m_fileList->FindByLocalPath(localPath) : nullptr)
        entry->SetKey(key);
    if (--m_transfersPending <= 0)
        m_state = StateDownloaded;
}

// Starts an upload and returns once the dependency requests are accepted. An earlier bundle may be
// given to save transfers; if it cannot be used, the upload goes on as if none had been given.
int CBundle::Upload(const CFileLocations& programs, const wxString& path, int sourceBank,
                    const wxString& previousBundle)
{
    // Programs of one program partition, and a bank or none (not given, or undefined).
    assert(std::all_of(programs.begin(), programs.end(),
                       [&](const SFileLocation& key)
                       { return IsPlace(key) && key.m_partition == programs.front().m_partition; }));
    assert(sourceBank >= SFileLocation::UndefinedBank);
    if (path.empty())
        return ResultEmptyPath;
    if (m_state != StateIdle || m_isRunning)
        return ResultBusy;
    if (programs.empty())
        return ResultNothingToDo;
    if (!Begin(0, path, wxString()))
        return ResultFailed;
    // Has to follow Begin, whose Reset sets the source bank to -1.
    m_sourceBank = sourceBank;
    if (!previousBundle.empty() && wxFileName::FileExists(previousBundle))
    {
        // The earlier bundle's files are reused where they are the same files: extracted here, its
        // manifest read and its paths checked like any manifest's.
        CMetaDataReader reader(GetMetaDataPath());
        wxString badPath;
        wxString ignored;
        if (ExtractBundle(previousBundle, ignored) == ResultStarted && reader.Load() &&
            CheckManifestPaths(reader.GetFiles(), GetPartitionNames(Command()), badPath) == ManifestPathOk)
        {
            // The earlier bundle's list and the new one share the work folder, so sounds that are
            // reused already lie where the new bundle needs them. DeletePreviousFiles later
            // removes the others.
            m_previousList = std::make_unique<CBundleFileList>();
            m_previousList->FromManifest(reader.GetFiles());
            m_previousList->SetBaseFolder(m_workFolder);
            m_reusePrevious = true;
        }
        else
        {
            // Nothing of an unusable bundle is kept.
            const wxString folder = m_workFolder;
            if (!MakeWorkFolder())
            {
                Fail(wxString::Format("Unable to create folder %s", folder));
                return ResultFailed;
            }
        }
        if (!m_isRunning)
            return ResultFailed;
    }
    m_fileList = std::make_unique<CBundleFileList>();
    m_fileList->SetBaseFolder(m_workFolder);
    for (const SFileLocation& key : programs)
        m_fileList->FindOrAddByKey(key).m_isProgram = true;
    // Counted from the list and not from the argument: FindOrAddByKey merges equal keys, so the
    // programs A, A, B give 2. OnDependenciesRead counts this number down, and a higher one would
    // never reach zero.
    m_programsPending = static_cast<int>(m_fileList->GetProgramKeys().size());
    m_missingCount = 0;
    m_transfersPending = 0;
    // Set before the request, because dependency results are ignored in every other state.
    m_state = StateReadingDependencies;
    SetStatus("Synchronizing...");
    if (Command().GetDependency(m_fileList->GetProgramKeys()) != 0)
    {
        FailWithLastError();
        return ResultFailed;
    }
    return ResultStarted;
}

// Handles one program whose dependencies have been read: it finds the program's sounds and
// requests them at once. The call for the last program also requests the programs themselves,
// clears out the earlier bundle's leftovers, checks the limits and asks about missing sounds.
void CBundle::OnDependenciesRead(const SFileLocation& key)
{
    CFile* program = nullptr;
    // The partition index is tested first, since it is used to fetch the partition on the next
    // line.
    if (key.m_partition < 0 || key.m_partition >= Command().GetPartitionCount() ||
        Command().GetPartitionConst(key.m_partition).FindFile(key, program) != SPartitionCache::Found || !program)
    {
        Fail("Unable to find file dependencies");
        return;
    }
    if (program->GetDependencyState() != CFile::DependenciesRead)
    {
        Fail("File dependencies is invalid");
        return;
    }
    std::vector<Ostrel::Protocol::FileTransfer::SDependency> found, missing;
    if (Ostrel::LibrarianCtrl::CDepWalker(Command()).Walk(*program, found, missing) != 0)
    {
        Fail("DepWalker failed. File dependencies is invalid");
        return;
    }
    // Counts programs, not sounds: a program that lacks three sounds adds one, which is the number
    // the question below shows.
    if (!missing.empty())
        ++m_missingCount;
    CFileLocations keys;
    for (const auto& dependency : found)
    {
        const Ostrel::LibrarianCtrl::CDependencyRef ref(dependency, wxString());
        const CFile* sound = nullptr;
        if (!ref.Find(Command(), &sound) || !sound)
        {
            // A sound that vanished meanwhile: the upload stops without a box.
            if (BeginEnding())
            {
                Reset();
                ReportEnded();
                SetStatus("Program bundle upload failed.");
            }
            return;
        }
        keys.push_back({sound->GetPartition(), sound->GetBank(), sound->GetLocation()});
    }
    // The sounds must be in the list before UploadFiles runs, because it requests only keys that
    // have an entry there.
    m_fileList->AddDependencies(key, keys);
    if (!keys.empty() && UploadFiles(keys) != 0)
        return;
    if (--m_programsPending > 0)
        return;
    Estimator().NextStage();
    if (UploadFiles(m_fileList->GetProgramKeys()) != 0)
        return;
    wxString text;
    // Comes after all UploadFiles calls, as those mark the sounds to be kept. Any earlier and
    // sounds still to be reused would be deleted.
    if (m_reusePrevious && !DeletePreviousFiles(text))
    {
        Fail(text);
        Command().CancelQueue();
        return;
    }
    if (!CheckUploadLimits(text))
    {
        Fail(text);
        Command().CancelQueue();
        return;
    }
    if (m_missingCount != 0)
    {
        const bool isPlural = m_missingCount > 1;
        const int answer = m_windows.Ask(
            wxString::Format("%d program%s cannot find %s used sounds.\n\nDo you still wish to continue with the "
                             "upload?",
                             m_missingCount, isPlural ? "s" : "", isPlural ? "their" : "its"),
            "Program Bundle Upload", false, false, IFeatureWindows::IconQuestion);
        // If the run ended during the question, m_state is idle again. Going on to set
        // StateUploading would make every later start answer ResultBusy.
        if (!m_isRunning)
            return;
        if (answer != IFeatureWindows::AnswerYes)
        {
            // The uploads already requested are stopped: the bundle will not be written.
            Command().CancelQueue();
            EndSilently();
            ReportOverall(0.0);
            SetStatus(UploadCancelledText);
            return;
        }
    }
    m_state = StateUploading;
}

// Requests those of the given files that are neither handled yet nor available from the earlier
// bundle. It returns 0 on success, also when nothing is left to request; any other value means
// that the run has already ended through Fail.
int CBundle::UploadFiles(const CFileLocations& keys)
{
    if (!Ostrel::FileSystem::DirExists(m_workFolder) && !Ostrel::FileSystem::MakeDirRecursive(m_workFolder))
    {
        Fail(wxString::Format("Unable to create folder %s", m_workFolder));
        return ResultNoPartition;
    }
    CFileLocations request;
    for (const SFileLocation& key : keys)
    {
        // Two dependencies of one program can lead to the same sound. It must be requested once,
        // since the pending count grows by the size of the request.
        if (std::find(request.begin(), request.end(), key) != request.end())
            continue;
        SBundleEntry* entry = m_fileList->FindByKey(key);
        // Only sounds are taken from the earlier bundle; programs are always fetched again.
        if (m_reusePrevious && entry && !entry->IsProgram())
        {
            wxString path;
            if (!GetBundlePath(Command(), key, path))
            {
                Fail("Unable to find file information");
                return ResultFailed;
            }
            SBundleEntry* previous = m_previousList->FindByName(path);
            // Only a file the work folder really holds is reused; anything else is fetched again.
            if (previous && wxFileName::FileExists(m_workFolder + Separator() + path))
            {
                // The mark on the earlier entry protects the file from DeletePreviousFiles, the
                // mark on the new entry prevents a transfer. The name is set here because
                // OnUploaded, which names transferred files, will not be called for this one.
                previous->SetHandled();
                entry->SetHandled();
                entry->SetName(path);
                continue;
            }
        }
        if (entry && !entry->IsHandled())
            request.push_back(key);
    }
    if (request.empty())
        return 0;
    if (Command().Upload(request, false, m_workFolder) != 0)
    {
        FailWithLastError();
        return ResultFailed;
    }
    m_transfersPending += static_cast<int>(request.size());
    m_fileList->SetHandledByKeys(request);
    return 0;
}

// Removes what the new bundle must not contain, since CreateBundleFile packs the whole work
// folder: all programs of the earlier bundle and those of its sounds that were not marked as
// reused.
bool CBundle::DeletePreviousFiles(wxString& text)
{
    text = "Success";
    for (const auto& entry : m_previousList->GetEntries())
    {
        if (!entry->IsProgram())
            continue;
        const wxString program = m_workFolder + Separator() + entry->GetName();
        if (Ostrel::FileSystem::Exists(program) && !Ostrel::FileSystem::Remove(program))
        {
            text = wxString::Format("Unable to delete %s", program);
            return false;
        }
        for (const SBundleEntry* dependency : entry->m_dependencies)
        {
            if (dependency->IsHandled())
                continue;
            const wxString sound = m_workFolder + Separator() + dependency->GetName();
            // The file may be gone already, for instance when two earlier programs share a sound
            // and the first pass deleted it. That is no error.
            if (Ostrel::FileSystem::Exists(sound) && !Ostrel::FileSystem::Remove(sound))
            {
                text = wxString::Format("Unable to delete %s", sound);
                return false;
            }
        }
    }
    return true;
}

// Tests whether the selected files would fit into an instrument, partition by partition, and
// collects a paragraph of text for each one that is exceeded. A total equal to the limit still
// fits.
bool CBundle::CheckUploadLimits(wxString& text)
{
    // Works on a copy because the entries get provisional names for the sum. The names in
    // m_fileList are later written to the manifest and must not change.
    CBundleFileList copy;
    copy.SetBaseFolder(m_workFolder);
    copy.CopyStructure(*m_fileList);
    for (const auto& entry : copy.GetEntries())
    {
        wxString path;
        if (!GetBundlePath(Command(), entry->GetKey(), path))
            continue;
        // Programs of the same name in different banks are kept apart by adding their place:
        // partition 6, bank 2, location 13 adds "_6213".
        if (entry->IsProgram())
            path += wxString::Format("_%d%d%d", entry->GetKey().m_partition, entry->GetKey().m_bank,
                                     entry->GetKey().m_location);
        entry->SetName(path);
    }
    const auto totals = SumByPartition(Command(), copy, true);
    const wxString start = "The program bundle cannot contain all the selected files:\n\n";
    text = start;
    for (const auto& [name, total] : totals)
    {
        const SPartitionCache* cache = FindPartitionByName(Command(), name);
        if (!cache)
        {
            // Never measured against another partition's room.
            text += wxString::Format("The files of the unknown partition \"%s\" cannot be placed.\n\n", name);
            continue;
        }
        const auto& record = cache->GetRecord();
        if (record.m_info.m_slotCounted)
        {
            // An undefined source bank is negative and becomes a very large number in the cast,
            // for example -1 becomes 4294967295. It fails the comparison, and bank 0 provides the
            // limit.
            const uint32_t bank = static_cast<uint32_t>(m_sourceBank) < record.m_info.m_bankCount
                                      ? static_cast<uint32_t>(m_sourceBank)
                                      : 0;
            const uint64_t limit = record.m_info.m_bankCount > 0 ? record.m_info.m_banks[bank].m_slotCount : 0;
            if (total > limit)
                text +=
                    wxString::Format("The selected number of programs from %s partition is %d. The maximum "
                                     "number allowed is %d.\n\nPlease make a smaller file selection, and try again.",
                                     name, static_cast<int>(total), static_cast<int>(limit));
        }
        else
        {
            // The limit is the partition's whole capacity and not its free space, because the
            // files being measured already lie on the instrument.
            const uint64_t limit = (uint64_t{record.m_freeBlocks} + record.m_usedBlocks + record.m_deletedBlocks) *
                                   record.m_info.m_blockSize;
            if (total > limit)
                text += wxString::Format("The total size of the files from %s partition will be %.1f MB. The maximum "
                                         "size is %.1f MB.\n\nThis should not be possible. Please contact Vokra "
                                         "Keyboards Support.",
                                         name, static_cast<double>(total) / BytesPerMB,
                                         static_cast<double>(limit) / BytesPerMB);
        }
    }
    // Nothing was added to the opening sentence, so no partition is exceeded. The text has a
    // meaning for the caller only when the result is false.
    return text == start;
}

// Writes an entry for each program with the names of its sounds; sounds get no entry of their own.
// The names must be final, so this runs after the last transfer. A failure ends the run.
bool CBundle::SaveMetaData(const wxString& path)
{
    CMetaDataWriter writer(path);
    writer.SetVersion(BundleVersion);
    writer.SetProduct(static_cast<long>(Ostrel::Product::CProductFactory::GetProductType()));
    writer.SetSource(m_sourceBank);
    for (const auto& entry : m_fileList->GetEntries())
        if (entry->IsProgram())
            writer.AddFile(entry->GetName(), entry->GetDependencyNames());
    if (writer.Save())
        return true;
    Fail(wxString::Format("Unable to save meta data %s", path));
    return false;
}

// Records one received file under the name it was stored as. The call that brings the pending
// count to zero completes the bundle: first the manifest is saved into the work folder, then the
// folder is packed, then the run ends.
void CBundle::OnUploaded(const SFileLocation& key, const wxString& localPath)
{
    m_fileList->SetUploadedName(key, localPath);
    if (--m_transfersPending > 0)
        return;
    Estimator().NextStage();
    SetStatus("Creating program bundle...");
    if (!SaveMetaData(GetMetaDataPath()))
        return;
    wxString error;
    // The run can end while the archive is being written. Fail and Succeed below then do nothing,
    // because BeginEnding refuses a second ending.
    if (CreateBundleFile(error) != 0)
    {
        Fail(error.empty() ? wxString("Unable to create program bundle")
                           : wxString::Format("Unable to create program bundle: %s", error));
        return;
    }
    Succeed("Bundle uploaded successfully.");
}

void CBundle::OnState(int, int state, const wxString& text)
{
    // After a cancellation a state change must not turn the run into a failure; OnUSBManagerReady
    // ends it with the cancellation text.
    if (!m_isRunning || m_state == StateUploadCancelled || m_state == StateDownloadCancelled)
        return;
    if (state == Ostrel::FileManager::StateDisconnected || state == Ostrel::FileManager::StateStopped)
        OnFeatureError(text, wxString(), wxString());
}

void CBundle::OnCommandText(int, int command, const wxString& text)
{
    if (!m_isRunning)
        return;
    using namespace Ostrel::FileManager;
    switch (command)
    {
    case CommandDownload:
    case CommandUpload:
        ShowJob(text, command);
        break;
    case CommandClean:
        ShowJob("Cleaning...", command);
        break;
    case CommandGetDependency:
        SetStatus("Synchronizing...");
        ShowJob(text, command);
        break;
    default:
        break;
    }
}

bool CBundle::OnProgress(int, int, const Ostrel::FileManager::SProgressInfo& progress)
{
    if (!m_isRunning)
        return false;
    return ReportJobProgress(progress);
}

// Passes each finished job to the step that waits for it. Results that do not suit the current
// state are dropped, so late results of a cancelled batch change nothing.
void CBundle::OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result)
{
    if (!m_isRunning)
        return;
    using namespace Ostrel::FileManager;
    // A cancelled transfer only changes the state; the run ends when the manager is ready again.
    // If 2 of 5 files arrived before the cancellation, Succeed still reports those 2 as changed.
    const bool isCancelled = result.m_result == SCommandResult::OutcomeCancelled;
    switch (result.m_command)
    {
    case CommandDownload:
    case CommandClean:
        // A clean job runs as part of a download batch. Its success needs no action, while its
        // failure or cancellation counts like that of a transfer.
        if (m_state != StateDownloading)
            return;
        if (result.m_result == 0)
        {
            if (result.m_command == CommandDownload)
                OnFileDownloaded(result.m_detail, result.m_location);
        }
        else if (isCancelled)
            m_state = StateDownloadCancelled;
        else
            FailWithJob(result);
        break;
    case CommandUpload:
        // Sounds are requested while the dependencies of other programs may still be outstanding,
        // so upload results are accepted in both states.
        if (m_state != StateReadingDependencies && m_state != StateUploading)
            return;
        if (result.m_result == 0)
            OnUploaded(result.m_location, result.m_detail);
        else if (isCancelled)
            m_state = StateUploadCancelled;
        else
            FailWithJob(result);
        break;
    case CommandGetDependency:
        if (m_state != StateReadingDependencies)
            return;
        if (result.m_result == 0)
            OnDependenciesRead(result.m_location);
        else
            FailWithJob(result);
        break;
    default:
        break;
    }
}

// Called when the manager has worked off its jobs, this ends a run that is still open according to
// the state it reached. A state that still waits for files means that some never came, so the run
// fails. An idle feature ignores the call.
void CBundle::OnUSBManagerReady()
{
    switch (m_state)
    {
    case StateDownloaded:
        Succeed("Program bundle downloaded successfully.");
        break;
    case StateUploadCancelled:
        Succeed(UploadCancelledText);
        break;
    case StateDownloadCancelled:
        Succeed(DownloadCancelledText);
        break;
    case StateDownloading:
        Fail(m_direction == 1 ? "Program bundle download failed: not every file was sent."
                              : "Program bundle upload failed.");
        break;
    case StateReadingDependencies:
    case StateUploading:
        // The batch ended before every file arrived: the bundle cannot be written.
        Fail("Program bundle upload failed: not every file was received.");
        break;
    default:
        break;
    }
}

// Ends the run with the status text alone; title and message are not used. A cancelled run is left
// for OnUSBManagerReady, so an error that follows the cancellation does not bring up a failure
// box.
void CBundle::OnFeatureError(const wxString& status, const wxString&, const wxString&)
{
    if (m_state == StateUploadCancelled || m_state == StateDownloadCancelled)
        return;
    Fail(status);
}

void CBundle::OnDisconnected()
{
    // Also ends a cancelled run, unlike OnFeatureError. Without a run in progress Fail does
    // nothing, so no check is needed here.
    Fail("Disconnected");
}
} // namespace Ostrel::Feature
