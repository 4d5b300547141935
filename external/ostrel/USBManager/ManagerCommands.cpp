// The instrument manager's command interface: busy rules, checks before downloads and moves, the
// questions to the user, and one queue entry per request.
#include "USBManager/Manager.h"

#include "FileManager/CommandResult.h"
#include "FileManager/SPartitionCache.h"
#include "FileManager/UploadName.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Product/SPartition.h"
#include "Protocol/FileTransfer/File.h"
#include "USBManager/ClientFactory.h"
#include "USBManager/DownloadChecks.h"
#include "USBManager/FTQueuePost.h"
#include "USBManager/FTRequest.h"
#include "USBManager/FeatureHandler.h"
#include "USBManager/ICallback.h"
#include "USBManager/IDialogs.h"
#include "USBManager/Notifier.h"

#include <wx/arrstr.h>
#include <wx/filefn.h>
#include <wx/filename.h>

namespace Ostrel::USBManager
{
using Ostrel::FileManager::CFileLocations;
using Ostrel::FileManager::SFileLocation;
using namespace Ostrel::FileManager;

namespace
{
constexpr const char* NotReadyText = "Synth is not ready";
// Placeholder that ResetLastError() stores when a command starts. GetLastError() still returns it
// when a request fails without leaving a text of its own.
constexpr const char* DefaultErrorText = "No detailed error information available (USB::CManager).";

// Modes of Download.
constexpr int ModeSounds = 0;
constexpr int ModeBundles = 1;
// Apart from adding the bundle extension to the file dialog, this is the mode in which Download()
// runs FilterExistingSounds() to leave out sounds the instrument already holds.
constexpr int ModeSoundsOrBundles = 2;

// Compares without regard to case, so "Set.ABC" matches "abc". The extension is given without its
// dot, as GetExt() returns it. The test for an empty extension keeps a product that defines none
// from matching a file that has none.
bool IsSameExtension(const wxString& path, const wxString& extension)
{
    return !extension.empty() && wxFileName(path).GetExt().IsSameAs(extension, false);
}

using CStart = CFTRequest::CStart;

// Pairs a session call with its request kind. The callers' lambdas capture locations, names and
// paths by value, because the entry owns the lambda and can outlive the caller's arguments;
// captured references could dangle.
std::unique_ptr<CFTRequest> Request(IFileManagerSession* fileManager, CFTRequest::ERequest request, CStart start)
{
    return std::make_unique<CFTRequest>(fileManager, request, std::move(start));
}
} // namespace

// Tells whether a new request belongs to work already under way: a state other than idle, or a
// queue the caller has opened. Commands pass the answer to Submit() as isImmediate, so a joining
// request runs at once and returns its own result, while any other becomes a batch of its own.
bool CManager::IsJoining() const
{
    return m_state != StateIdle || (m_fileManager && m_fileManager->IsQueueOpen());
}

// Answers ResultNotReady in both cases. With setsText false the text of the previous command stays
// in m_lastError, so GetLastError() does not describe this refusal.
int CManager::Refuse(bool setsText)
{
    if (setsText)
        m_lastError = NotReadyText;
    return ResultNotReady;
}

// Called before a command's checks, so that a failure which writes no text is not explained with
// the message of an earlier command.
void CManager::ResetLastError()
{
    m_lastError = DefaultErrorText;
}

int CManager::Submit(std::unique_ptr<CQueueEntry> entry, bool isImmediate)
{
    return SubmitRequest(std::move(entry), isImmediate);
}

// Listeners register with the notifier, and the manager registers itself with the file manager.
// Reports for a partition therefore reach the manager first.
int CManager::AddCallback(int partition, Ostrel::FileManager::ICallback* callback)
{
    if (!m_notifier || !m_fileManager)
        return ResultNotReady;
    if (const int result = m_notifier->AddListener(partition, callback); result != 0)
        return result;
    // The manager signs up when the partition gets its first listener. A second listener brings
    // the count to 2 and skips this, which avoids registering the manager twice for the same
    // partition.
    if (m_notifier->GetListenerCount(partition) == 1)
        m_fileManager->AddCallback(partition, this);
    return ResultSuccess;
}

// Bank and location are passed as -1 because the request names only a partition. File types are
// checked before the files themselves, and the first check that fails ends the command before an
// entry is made.
int CManager::DownloadIfChanged(int partition, const wxArrayString& paths)
{
    ResetLastError();
    if (!m_fileManager)
        return Refuse(true);
    const bool isJoining = IsJoining();
    if (!m_downloadCheck->CheckFileTypes(partition, paths, m_lastError))
        return ResultWrongType;
    if (const int result = m_downloadCheck->CheckFiles({partition, -1, -1}, paths, m_lastError); result != 0)
        return result;
    auto request = Request(m_fileManager.get(), CFTRequest::DownloadIfChanged,
                           [partition, paths](IFileManagerSession& session)
                           { return session.DownloadIfChanged(partition, paths); });
    request->SetFiles({partition, -1, -1}, paths);
    return Submit(std::move(request), isJoining);
}

// Settles the destination, finds the files, checks them and submits one entry. A file of the wrong
// type is not refused at once: it may be a backup or a bundle, which the feature handler takes
// over. The caller's list and location are copied, since both can change on the way.
int CManager::Download(const SFileLocation& destination, const wxArrayString& paths, int mode)
{
    ResetLastError();
    if (!m_fileManager)
        return Refuse(true);
    // Read before any dialog opens, so the way the request is submitted at the end follows the
    // state in which the command was called.
    const bool isJoining = IsJoining();
    SFileLocation location = destination;
    if (location.m_bank == SFileLocation::UndefinedBank)
        location.m_bank = SFileLocation::NotGiven;
    const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
    const Ostrel::Product::SPartition& rules = *product->GetPartition(GetPartitionName(location.m_partition));
    // In a bank-restricted partition a bank without a location is dropped, leaving the destination
    // open. A bank given together with a location is kept.
    if (rules.m_bankRestricted && location.m_location == SFileLocation::NotGiven)
        location.m_bank = SFileLocation::NotGiven;

    wxArrayString files = paths;
    // An empty list means that the user picks the files. Cancelling gives ResultCancelled, while a
    // confirmed dialog that returns no files counts as success with nothing to do.
    if (files.empty())
    {
        if (ChooseDownloadFiles(location, ModeSounds, files) != 0)
            return ResultCancelled;
        if (files.empty())
            return ResultSuccess;
    }
    // A joining request leaves the status line to the work it joins.
    if (!isJoining)
        m_callback->SetStatusText("Preparing download...", Ostrel::USBManager::ICallback::StatusLine);
    if (!m_downloadCheck->CheckFileTypes(location.m_partition, files, m_lastError))
    {
        // Only the first file decides whether this is a backup. If it is, that file alone is
        // restored and the rest of the list is not used.
        if (m_featureHandler->IsEnabled(FeatureBackup) && IsSameExtension(files[0], product->GetBackupExtension()))
        {
            // The feature reports its own failure to the user; the command itself was taken.
            static_cast<void>(m_featureHandler->RestoreBackup(files[0]));
            return ResultSuccess;
        }
        // The partition is validated first, because the record is read from the file manager's
        // cache by that number. Bundles need dependency lists on the instrument as well as a
        // partition whose rules allow them and the enabled feature.
        const bool hasDependencyLists =
            IsValidPartition(location.m_partition) &&
            m_fileManager->GetPartitionConst(location.m_partition).GetRecord().m_info.m_dependencyLists;
        if (hasDependencyLists && rules.m_bundles && m_featureHandler->IsEnabled(FeatureBundle) &&
            IsSameExtension(files[0], rules.m_bundleExtension))
        {
            static_cast<void>(m_featureHandler->DownloadBundle(files[0], location)); // as above
            return ResultSuccess;
        }
        return ResultWrongType;
    }
    // The whole list is checked before existing sounds are filtered out, so a file that would have
    // been left out can still fail the command here.
    if (const int result = m_downloadCheck->CheckFiles(location, files, m_lastError); result != 0)
        return result;
    if (mode == ModeSoundsOrBundles)
        if (const int result = FilterExistingSounds(location, files, mode); result != 0)
            return result;
    // Remembers the folder of the first file still in the list for the next file dialog. While a
    // feature is active its files do not move the user's folder.
    if (!m_featureHandler->IsActive() && !files.empty())
        SetDataFolder(wxFileName(files[0]).GetPath());
    auto request = Request(m_fileManager.get(), CFTRequest::Download,
                           [location, files, mode](IFileManagerSession& session)
                           { return session.Download(location, files, mode); });
    request->SetFiles(location, files);
    return Submit(std::move(request), isJoining);
}

// Builds the file filter from the partition's rules. On cancel the paths stay untouched.
int CManager::ChooseDownloadFiles(const SFileLocation& location, int mode, wxArrayString& paths)
{
    const Ostrel::Product::SPartition& rules =
        *Ostrel::Product::CProductFactory::GetProduct()->GetPartition(GetPartitionName(location.m_partition));
    wxString wildcards;
    wxString label;
    if (mode == ModeBundles)
    {
        wildcards = "*." + rules.m_bundleExtension;
        label = rules.m_bundleName;
    }
    else
    {
        // Joins the patterns with semicolons: the extensions "abc" and "xyz" give "*.abc;*.xyz".
        // The separator goes in only once the text is non-empty, so the list does not start with
        // one.
        for (const auto& type : rules.m_fileTypes)
        {
            if (!wildcards.empty())
                wildcards += ";";
            wildcards += wxString::Format("*.%s", type->m_extension);
        }
        label = rules.m_displayName;
        if (mode == ModeSoundsOrBundles)
        {
            wildcards += ";*." + rules.m_bundleExtension;
            label += " or " + rules.m_bundleName;
        }
    }
    // The wildcards appear twice because the part before the bar is the text shown and the part
    // after it is the pattern applied, for example "Sounds files (*.abc)|*.abc".
    const wxString filter = wxString::Format("%s files (%s)|%s", label, wildcards, wildcards);
    const wxString title = mode == ModeBundles ? "Program Bundle Download" : "Sound Download";
    wxArrayString chosen;
    if (!m_dialogs || !m_dialogs->ChooseFiles(title, filter, m_dataFolder, true, chosen))
        return ResultCancelled;
    paths = chosen;
    return 0;
}

// Sorts the paths by whether the instrument already has a sound of that name. Returns 0 to go on
// with the reduced list, ResultCancelled with the list unchanged, or ResultUpToDate when nothing
// is left to send.
int CManager::FilterExistingSounds(const SFileLocation& location, wxArrayString& paths, int)
{
    if (!IsValidPartition(location.m_partition))
        return 0;
    // Where duplicate names are allowed a repeated name is no conflict, so the whole list goes
    // through without a question.
    const SPartitionCache& cache = m_fileManager->GetPartitionConst(location.m_partition);
    if (cache.GetRecord().m_info.m_duplicateNamesAllowed)
        return 0;
    wxArrayString kept;
    wxArrayString leftOut;
    for (const wxString& path : paths)
    {
        Ostrel::Protocol::FileTransfer::CFile* existing = nullptr;
        // The name is compared without folder and extension. The lookup returns 0 when it finds a
        // sound, so 0 means that the file is left out.
        const wxString name = wxFileName(path).GetName();
        if (cache.FindFileByName(name, existing) == 0)
            leftOut.push_back(name);
        else
            kept.push_back(path);
    }
    // The user is told once for the whole list. With three files of which two exist, the message
    // counts 2 and one path is kept. The last argument tells the dialog whether anything remains
    // to download.
    if (!leftOut.empty())
    {
        const wxString message =
            leftOut.size() == 1
                ? wxString::Format("The sound \"%s\" already exists in instrument and will not be downloaded.",
                                   leftOut[0])
                : wxString::Format("%d sound%s already exist%s in instrument and will not be downloaded.",
                                   static_cast<int>(leftOut.size()), "s", "");
        if (!m_dialogs || !m_dialogs->AskInformation(message, "Download", !kept.empty()))
            return ResultCancelled;
    }
    paths = kept;
    return paths.empty() ? ResultUpToDate : 0;
}

// An empty list of locations is an argument error, but an empty folder is a request to ask the
// user for one. Files that would overwrite local ones are settled before the entry is made, so the
// request carries only the locations that were kept.
int CManager::Upload(const CFileLocations& locations, bool flat, const wxString& folder)
{
    ResetLastError();
    if (!m_fileManager)
        return Refuse(true);
    const bool isJoining = IsJoining();
    if (locations.empty())
    {
        m_lastError = "Internal Error: Nothing to upload.";
        return ResultArgumentError;
    }
    wxString target = folder;
    if (target.empty())
    {
        if (!m_dialogs || !m_dialogs->ChooseFolder("Please select the folder where the uploaded files will be placed.",
                                                   m_dataFolder, target))
            return ResultCancelled;
    }
    // Done before the replace questions, so the chosen folder is remembered even if every sound is
    // then skipped.
    if (!m_featureHandler->IsActive())
        SetDataFolder(target);
    const CFileLocations kept = KeepOrReplaceLocalFiles(locations, flat, target);
    // Skipping every sound ends the command as cancelled; no empty upload is submitted.
    if (kept.empty())
        return ResultCancelled;
    return Submit(Request(m_fileManager.get(), CFTRequest::Upload,
                          [kept, flat, target](IFileManagerSession& session)
                          { return session.Upload(kept, flat, target); }),
                  isJoining);
}

// Works out the path each upload would write and asks once for each file already there. Without
// dialogs an existing file is not replaced: its sound is skipped.
CFileLocations CManager::KeepOrReplaceLocalFiles(const CFileLocations& locations, bool flat, const wxString& folder)
{
    CFileLocations kept;
    for (const SFileLocation& location : locations)
    {
        Ostrel::Protocol::FileTransfer::CFile* item = nullptr;
        // The partition test comes first and guards the cache access. When this is true, item
        // points to the cached file, which the name below relies on.
        const bool isKnown = IsValidPartition(location.m_partition) &&
                             m_fileManager->GetPartitionConst(location.m_partition).FindFile(location, item) == 0;
        // Where names may repeat, the upload takes a new name beside the file that is there.
        if (!isKnown || !m_fileManager->GetPartitionConst(location.m_partition).AreNamesUnique())
        {
            kept.push_back(location);
            continue;
        }
        // A flat upload writes straight into the folder. Otherwise the bank's subfolder is added:
        // "up" and a bank called "Bank A" give "up/Bank A".
        const wxString target =
            flat ? folder : folder + "/" + m_fileManager->GetSubFolderName(location.m_partition, location.m_bank);
        const wxString name = Ostrel::FileManager::GetUploadFileName(*item);
        // Anything of that name counts, including a directory. Links are not followed, so a link
        // whose target is gone is also treated as present.
        const bool isThere = wxFileName::Exists(target + "/" + name, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW);
        const wxString question = wxString::Format(
            "The folder %s already holds a file named \"%s\".\n\nReplace it with the sound from the instrument, or "
            "skip this sound?",
            target, name);
        if (!isThere || (m_dialogs && m_dialogs->AskReplace(question, "Upload")))
            kept.push_back(location);
    }
    return kept;
}

// Refused unless the manager is idle, so it is submitted as a batch of its own. The lambda holds
// only the stream's pointer: the stream must stay alive until the session has finished with it.
int CManager::UploadStream(const SFileLocation& location, Ostrel::FileStream::CVokraFileOutputStream* stream)
{
    if (m_state != StateIdle || !m_fileManager)
        return Refuse(true);
    return Submit(Request(m_fileManager.get(), CFTRequest::Upload,
                          [location, stream](IFileManagerSession& session)
                          { return session.UploadStream(location, stream); }),
                  false);
}

// Accepted while other work runs, unlike the commands that demand StateIdle: in that case, or with
// a queue open, it joins as an immediate request.
int CManager::Delete(const CFileLocations& locations)
{
    ResetLastError();
    if (!m_fileManager)
        return Refuse(true);
    return Submit(Request(m_fileManager.get(), CFTRequest::Delete,
                          [locations](IFileManagerSession& session) { return session.Delete(locations); }),
                  IsJoining());
}

// Takes ownership of an entry its caller has already built. When the manager is not ready or the
// pairs are not allowed, the entry is destroyed without having been submitted.
int CManager::SubmitPairs(const CFileLocations& first, const CFileLocations& second, std::unique_ptr<CQueueEntry> entry)
{
    ResetLastError();
    if (!m_fileManager)
        return Refuse(true);
    const bool isJoining = IsJoining();
    // The check is given m_lastError for its reason; if it writes none, the default text set above
    // remains.
    if (!m_downloadCheck->CheckMove(first, second, m_lastError))
        return ResultNotAllowed;
    return Submit(std::move(entry), isJoining);
}

// The same locations serve twice: SubmitPairs() checks them, and the lambda keeps its own copies
// for the session call.
int CManager::Swap(const CFileLocations& first, const CFileLocations& second)
{
    return SubmitPairs(first, second,
                       Request(m_fileManager.get(), CFTRequest::Swap,
                               [first, second](IFileManagerSession& session) { return session.Swap(first, second); }));
}

int CManager::Move(const CFileLocations& sources, const CFileLocations& destinations)
{
    return SubmitPairs(sources, destinations,
                       Request(m_fileManager.get(), CFTRequest::Move,
                               [sources, destinations](IFileManagerSession& session)
                               { return session.Move(sources, destinations); }));
}

// Needs an idle manager and does not join running work. It does not reset the last error, so after
// an accepted call GetLastError() may still return an older text.
int CManager::Copy(const CFileLocations& sources, const CFileLocations& destinations)
{
    if (m_state != StateIdle || !m_fileManager)
        return Refuse(true);
    return Submit(Request(m_fileManager.get(), CFTRequest::Copy,
                          [sources, destinations](IFileManagerSession& session)
                          { return session.Copy(sources, destinations); }),
                  false);
}

int CManager::Rename(const CFileLocations& locations, const wxArrayString& names)
{
    if (m_state != StateIdle || !m_fileManager)
        return Refuse(true);
    return Submit(Request(m_fileManager.get(), CFTRequest::Rename,
                          [locations, names](IFileManagerSession& session)
                          { return session.Rename(locations, names); }),
                  false);
}

// Shares the Rename request kind with Rename() but starts another session call, which also carries
// the categories. A refusal leaves the last error as it was.
int CManager::RenameV4(const CFileLocations& locations, const wxArrayString& names, const std::vector<int>& categories)
{
    if (m_state != StateIdle || !m_fileManager)
        return Refuse(false);
    return Submit(Request(m_fileManager.get(), CFTRequest::Rename,
                          [locations, names, categories](IFileManagerSession& session)
                          { return session.RenameV4(locations, names, categories); }),
                  false);
}

int CManager::Convert(const CFileLocations& locations)
{
    ResetLastError();
    if (!m_fileManager)
        return Refuse(true);
    return Submit(Request(m_fileManager.get(), CFTRequest::Convert,
                          [locations](IFileManagerSession& session) { return session.Convert(locations); }),
                  IsJoining());
}

// Refused while anything else runs, without changing the last error; the caller has only the
// result code to go by.
int CManager::Erase(int partition)
{
    if (m_state != StateIdle || !m_fileManager)
        return Refuse(false);
    return Submit(Request(m_fileManager.get(), CFTRequest::Erase,
                          [partition](IFileManagerSession& session) { return session.Erase(partition); }),
                  false);
}

int CManager::Format(int partition)
{
    if (m_state != StateIdle || !m_fileManager)
        return Refuse(false);
    return Submit(Request(m_fileManager.get(), CFTRequest::Format,
                          [partition](IFileManagerSession& session) { return session.Format(partition); }),
                  false);
}

int CManager::GetDependency(const CFileLocations& locations)
{
    if (m_state != StateIdle || !m_fileManager)
        return Refuse(false);
    return Submit(Request(m_fileManager.get(), CFTRequest::GetDependency,
                          [locations](IFileManagerSession& session) { return session.GetDependency(locations); }),
                  false);
}

// Joins running work like Delete(), so dependencies can be set as a step of a batch already in
// progress.
int CManager::SetDependency(const SFileLocation& location,
                            const std::vector<Ostrel::Protocol::FileTransfer::SDependency>& dependencies)
{
    ResetLastError();
    if (!m_fileManager)
        return Refuse(true);
    return Submit(Request(m_fileManager.get(), CFTRequest::SetDependency,
                          [location, dependencies](IFileManagerSession& session)
                          { return session.SetDependency(location, dependencies); }),
                  IsJoining());
}

int CManager::GetPartitionStateAndFileList(int partition)
{
    if (m_state != StateIdle || !m_fileManager)
        return Refuse(false);
    return Submit(Request(m_fileManager.get(), CFTRequest::PartitionState,
                          [partition](IFileManagerSession& session)
                          { return session.GetPartitionStateAndFileList(partition); }),
                  false);
}

// Falls back to the general result texts when no file manager exists, so a code such as
// ResultNotReady can be put into words before an instrument is connected.
wxString CManager::GetResultText(int code) const
{
    return m_fileManager ? m_fileManager->GetResultText(code) : GetCommandResultText(code);
}

int CManager::SetFocus(const SFileLocation& location)
{
    if (m_state != StateIdle || !m_fileManager)
        return Refuse(true);
    return Submit(Request(m_fileManager.get(), CFTRequest::SetFocus,
                          [location](IFileManagerSession& session) { return session.SetFocus(location); }),
                  false);
}

int CManager::GetFocus(int partition)
{
    if (m_state != StateIdle || !m_fileManager)
        return Refuse(true);
    return Submit(Request(m_fileManager.get(), CFTRequest::GetFocus,
                          [partition](IFileManagerSession& session) { return session.GetFocus(partition); }),
                  false);
}

int CManager::SetCategory(const CFileLocations& locations, const std::vector<int>& categories)
{
    if (m_state != StateIdle || !m_fileManager)
        return Refuse(true);
    return Submit(Request(m_fileManager.get(), CFTRequest::SetCategory,
                          [locations, categories](IFileManagerSession& session)
                          { return session.SetCategory(locations, categories); }),
                  false);
}

wxString CManager::GetLastError() const
{
    return m_lastError;
}

bool CManager::IsReady() const
{
    return m_fileManager && m_fileManager->IsReady();
}

int CManager::GetPartitionCount() const
{
    return m_fileManager ? m_fileManager->GetPartitionCount() : 0;
}

// Without a file manager the result is a marker text, not an empty string, so callers cannot
// detect the failure by testing for empty.
wxString CManager::GetSubFolderName(int partition, int bank) const
{
    return m_fileManager ? m_fileManager->GetSubFolderName(partition, bank) : wxString("GetSubFolderNameError");
}

wxString CManager::GetDataFolder() const
{
    return m_dataFolder;
}

// An empty or missing folder is ignored and the previous one kept. A valid one is also passed to
// the file manager, which keeps its own setting.
void CManager::SetDataFolder(const wxString& folder)
{
    if (folder.empty() || !wxDirExists(folder))
        return;
    m_dataFolder = folder;
    if (m_fileManager)
        m_fileManager->SetDataFolder(folder);
}

SPartitionCache& CManager::GetPartition(int partition)
{
    // The caller receives a writable reference, so the stand-by cache is cleared on each such
    // call; changes made through an earlier reference would otherwise show up as partition data.
    // That earlier reference points to the same object and is cleared with it.
    if (!m_fileManager || !IsValidPartition(partition))
    {
        *m_emptyCache = SPartitionCache();
        return *m_emptyCache;
    }
    return m_fileManager->GetPartition(partition);
}

const SPartitionCache& CManager::GetPartitionConst(int partition) const
{
    if (!m_fileManager || !IsValidPartition(partition))
        return *m_emptyCache;
    return m_fileManager->GetPartitionConst(partition);
}

int CManager::GetPartitionStatesAndFileLists()
{
    if (m_state != StateIdle || !m_fileManager)
        return Refuse(false);
    return Submit(Request(m_fileManager.get(), CFTRequest::PartStates,
                          [](IFileManagerSession& session) { return session.GetPartitionStatesAndFileLists(); }),
                  false);
}

bool CManager::IsCommandSupported(int command) const
{
    return m_fileManager && m_fileManager->IsCommandSupported(command);
}

bool CManager::IsQueueOpen() const
{
    return m_fileManager && m_fileManager->IsQueueOpen();
}

// Opens the queue in the file manager itself, not through an entry. While it is open IsJoining()
// is true, so downloads, deletes and moves are handed over immediately until CommitQueue() posts
// them or CancelQueue() is called.
bool CManager::BeginQueue()
{
    return m_fileManager && m_fileManager->BeginQueue();
}

// The post is submitted as a batch of its own even though the queue is open; it is what sets the
// collected commands going. The return value is true in every case and says nothing about the
// outcome.
bool CManager::CommitQueue()
{
    // A refused post reports through the queue's own failure path.
    static_cast<void>(Submit(std::make_unique<CFTQueuePost>(m_fileManager.get()), false));
    return true;
}

bool CManager::CancelQueue()
{
    return m_fileManager && m_fileManager->CancelQueue();
}
} // namespace Ostrel::USBManager
