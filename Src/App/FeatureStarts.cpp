/*
 * Adds the optional features' items to a menu and runs the dialogs that gather what each feature
 * needs before handing over to it. AppendItems stores the frame and a callable that yields the
 * manager, and the starts ask that callable anew on each run, so they do nothing or say so while
 * there is none. Starts that depend on file lists first pass through AreListed; when lists are
 * missing it returns false, ContinueListing reads them on a timer, and the same start then runs
 * again from its beginning. Bundles and backups go through the manager's ordinary download, while
 * the other starts call their feature directly.
 */
#include "App/FeatureStarts.h"

#include "Feature/CBundle.h"
#include "Feature/CExport.h"
#include "Feature/CFeatureFactory.h"
#include "Feature/CProgramConvert.h"
#include "Feature/CReplace.h"
#include "Feature/GUI/CBackupWindows.h"
#include "Feature/GUI/CFeatureWindows.h"
#include "FileManager/CommandResult.h"
#include "FileManager/SPartitionCache.h"
#include "LibrarianCtrl/DependencyQueries.h"
#include "LibrarianCtrl/LibrarianRules.h"
#include "PartitionCtrl/PartitionCtrl.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Product/SPartition.h"
#include "USBManager/FeatureHandler.h"
#include "USBManager/Manager.h"

#include <set>
#include <utility>
#include <vector>

#include <wx/choicdlg.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

namespace
{
// How often a listing looks whether the manager has read the partition it asked for.
constexpr int ListPollMs = 50;

using Ostrel::FileManager::SFileLocation;
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::SDependency;

// Joins the two descriptions of a partition: the instrument's, found by index, and the model's,
// found by the name the instrument reports. The result is null when the model knows no partition
// of that name, so callers that walk all partitions test it. A product must be set before this is
// called.
const Ostrel::Product::SPartition* RulesOf(Ostrel::USBManager::CManager& manager, int partition)
{
    return Ostrel::Product::CProductFactory::GetProduct()->GetPartition(manager.GetPartitionConst(partition).GetName());
}

// "Partition: name" of every file of the partitions that pass the filter, with their keys.
void ListFiles(Ostrel::USBManager::CManager& manager,
               const std::function<bool(const Ostrel::Product::SPartition&)>& filter, wxArrayString& names,
               std::vector<SFileLocation>& keys)
{
    // Appends to names and keys without clearing them. Callers pass both empty, because they later
    // use a row of the dialog as an index into keys.
    for (int p = 0; p < manager.GetPartitionCount(); ++p)
    {
        const Ostrel::Product::SPartition* rules = RulesOf(manager, p);
        if (!rules || rules->m_hidden || !filter(*rules))
            continue;
        const auto& cache = manager.GetPartitionConst(p);
        for (auto it = cache.FilesBegin(); it != cache.FilesEnd(); ++it)
        {
            // The two lists grow together: row n of the choice dialog is keys[n]. Skipping a file
            // in one list only would make the user's choice act on a different file.
            names.Add(cache.GetName() + ": " + it->second->GetName());
            keys.push_back({p, it->second->GetBank(), it->second->GetLocation()});
        }
    }
}

// Here the instrument's flag decides alone; the rules parameter exists only so that the function
// fits the isNeeded pointer of AreListed.
bool IsProgramList(const Ostrel::Product::SPartition&, bool hasDependencyLists)
{
    return hasDependencyLists;
}

// The programs that bundles hold, and the sounds they use.
bool IsBundleList(const Ostrel::Product::SPartition& rules, bool hasDependencyLists)
{
    // A bundle partition without dependency lists is not waited for, but a sound partition is
    // needed whatever its flag says. For example, m_bundles true with hasDependencyLists false
    // gives false unless m_soundPartition is set.
    return (rules.m_bundles && hasDependencyLists) || rules.m_soundPartition;
}
} // namespace

// The factory is given both window objects, so they are declared, and therefore built, before it.
// Members are destroyed in reverse order, which lets the factory go while the windows still exist.
CFeatureStarts::CFeatureStarts()
    : m_backupWindows(std::make_unique<Ostrel::Feature::CBackupWindows>()),
      m_featureWindows(std::make_unique<Ostrel::Feature::CFeatureWindows>()),
      m_factory(std::make_unique<Ostrel::Feature::CFeatureFactory>(*m_backupWindows, m_featureWindows.get())),
      m_listTimer(std::make_unique<wxTimer>())
{
    // The handler captures this, which is valid because the timer is a member and goes away with
    // the object.
    m_listTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ContinueListing(); });
}

// Defined here and not in the header, since destroying the unique_ptr members needs the complete
// types that the header only declares.
CFeatureStarts::~CFeatureStarts() = default;

// The factory stays owned by this object; the caller gets a plain pointer that must not be
// deleted.
Ostrel::USBManager::IClientFactory* CFeatureStarts::GetFactory()
{
    return m_factory.get();
}

// May run before a manager exists: the callable is kept and asked at the time of a command, not
// now. The frame is kept as the parent of the dialogs, so it has to outlive this object's use of
// them.
void CFeatureStarts::AppendItems(wxFrame& frame, wxMenu& menu, int mask,
                                 std::function<Ostrel::USBManager::CManager*()> manager)
{
    m_frame = &frame;
    m_manager = std::move(manager);
    using namespace Ostrel::USBManager;
    // One bit can bring several items, as FeatureReplace does with replace and relink. The order
    // of the rows is the order in the menu.
    const std::pair<int, std::pair<const char*, void (CFeatureStarts::*)()>> items[] = {
        {FeatureExport, {"Export Sound Lists...", &CFeatureStarts::ExportSoundLists}},
        {FeatureReplace, {"Replace Sound...", &CFeatureStarts::ReplaceSound}},
        {FeatureReplace, {"Relink Programs...", &CFeatureStarts::RelinkPrograms}},
        {FeatureProgramConvert, {"Convert Programs...", &CFeatureStarts::ConvertPrograms}},
        {FeatureBundle, {"Upload To Bundle...", &CFeatureStarts::UploadToBundle}},
        {FeatureBundle, {"Download Bundle...", &CFeatureStarts::DownloadBundle}},
        {FeatureBackup, {"Restore Backup...", &CFeatureStarts::RestoreBackup}},
    };
    bool isFirst = true;
    for (const auto& [bit, item] : items)
    {
        // The whole value must be present in the mask, so a feature value made of several bits
        // would not be switched on by one of them.
        if ((mask & bit) != bit)
            continue;
        // The separator is added only with the first item that passes, so a mask without these
        // features leaves the menu unchanged.
        if (isFirst)
            menu.AppendSeparator();
        isFirst = false;
        // A fresh id keeps these items apart from the ids already used by the layout's own menu
        // items.
        const int id = wxWindow::NewControlId();
        menu.Append(id, item.first);
        // Copied into a local for the lambda, which is called long after the items table has gone
        // out of scope.
        const auto handler = item.second;
        frame.Bind(
            wxEVT_MENU, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
    }
    // The librarian's own "Replace..." and "Relink Programs..." reach the same starts.
    if ((mask & FeatureReplace) == FeatureReplace)
    {
        // Bound without an id, so the requests are accepted from whichever partition control they
        // come from. They are bound only with the replace feature on, as its menu items are.
        frame.Bind(Ostrel::PartitionCtrl::wxEVT_PARTITIONCTRL_REPLACE, [this](wxCommandEvent&) { ReplaceSound(); });
        frame.Bind(Ostrel::PartitionCtrl::wxEVT_PARTITIONCTRL_RELINK, [this](wxCommandEvent&) { RelinkPrograms(); });
        frame.Bind(Ostrel::PartitionCtrl::wxEVT_PARTITIONCTRL_REPLACE_FILE, &CFeatureStarts::ReplaceDroppedFile, this);
    }
}

// Returns true when the start may go on at once. Otherwise it remembers the start, begins reading
// and returns false, and the caller must simply return. Example: partitions 0, 1 and 2 are needed
// and 1 is known, so 0 and 2 are queued; once both were asked for, the start runs again and this
// function returns true.
bool CFeatureStarts::AreListed(Ostrel::USBManager::CManager& manager,
                               bool (*isNeeded)(const Ostrel::Product::SPartition&, bool),
                               void (CFeatureStarts::*start)())
{
    std::vector<int> unlisted;
    for (int p = 0; p < manager.GetPartitionCount(); ++p)
    {
        const auto& cache = manager.GetPartitionConst(p);
        const Ostrel::Product::SPartition* rules = RulesOf(manager, p);
        // A partition read once by this listing counts as listed even when its read failed: the
        // start then says what it finds.
        if (rules && !rules->m_hidden && isNeeded(*rules, cache.GetRecord().m_info.m_dependencyLists) &&
            !cache.IsStateKnown() && !m_listRequested.count(p))
            unlisted.push_back(p);
    }
    if (unlisted.empty())
    {
        // The record of requests serves one start only. Clearing it lets the next choice of the
        // user ask again for a partition whose read failed this time.
        m_listRequested.clear();
        return true;
    }
    // A start chosen while another one waits takes its place: queue and pending start are both
    // overwritten, so only the latest choice is carried out.
    m_unlisted = unlisted;
    m_startAfterListing = start;
    ContinueListing();
    return false;
}

// One step of the listing: wait while the manager is busy, then either read the next partition or,
// with the queue empty, run the pending start. AreListed calls it for the first step and the timer
// for the later ones.
void CFeatureStarts::ContinueListing()
{
    auto* manager = m_manager ? m_manager() : nullptr;
    if (!m_startAfterListing)
        return;
    // The same one-shot timer is armed again, so there is a single pending poll at a time. Nothing
    // is taken from the queue until the previous read has ended.
    if (manager && manager->GetState() != Ostrel::USBManager::CManager::StateIdle)
        return static_cast<void>(m_listTimer->StartOnce(ListPollMs));
    // Copied before the member is cleared, as the call below needs it.
    const auto start = m_startAfterListing;
    // The instrument went away while its lists were read: the start is not made.
    if (!manager || !manager->IsReady())
    {
        m_startAfterListing = nullptr;
        m_listRequested.clear();
        return;
    }
    if (m_unlisted.empty())
    {
        // Cleared before the call, because the start may queue a new listing and set the member
        // again. m_listRequested is kept on purpose: the start's own AreListed call needs it to
        // accept partitions whose read failed, and would otherwise ask for them endlessly.
        m_startAfterListing = nullptr;
        return (this->*start)();
    }
    // Taken from the end, so a queue of 0 and 2 is read as 2, then 0; the start runs only after
    // both, so the order does not matter to it. The request is noted before the read, whatever its
    // outcome.
    const int partition = m_unlisted.back();
    m_unlisted.pop_back();
    m_listRequested.insert(partition);
    // A read that cannot even begin ends the whole listing. The leftover queue does no harm, since
    // without a pending start this method returns early and AreListed replaces the queue.
    if (manager->GetPartitionStateAndFileList(partition) != 0)
    {
        m_startAfterListing = nullptr;
        m_listRequested.clear();
        return Tell("The instrument's lists cannot be read now. Please try again when it is ready.");
    }
    // The read is not finished here; the next step finds out by polling the manager's state.
    m_listTimer->StartOnce(ListPollMs);
}

// Shows a modal box over the frame given to AppendItems and returns after the user has closed it.
void CFeatureStarts::Tell(const wxString& message, const char* title, bool isError)
{
    wxMessageBox(message, title, wxOK | (isError ? wxICON_ERROR : wxICON_INFORMATION), m_frame);
}

// The export is only armed here, with a folder chosen by the user. No lists have to be read first,
// so this start does not go through AreListed.
void CFeatureStarts::ExportSoundLists()
{
    auto* manager = m_manager ? m_manager() : nullptr;
    // The cast gives null both when there is no such feature object and when it is of another
    // type, so one test covers the two cases.
    auto* exporter = dynamic_cast<Ostrel::Feature::CExport*>(m_factory->GetLatest(Ostrel::USBManager::FeatureExport));
    if (!manager || !exporter)
        return;
    wxDirDialog dialog(m_frame, "Export Sound Lists", manager->GetDataFolder());
    if (dialog.ShowModal() != wxID_OK)
        return;
    // A missing folder gets its own message because the user can put it right by choosing another;
    // other refusals share a general text.
    switch (exporter->Arm(dialog.GetPath()))
    {
    case Ostrel::Feature::CExport::ArmStarted:
        break;
    case Ostrel::Feature::CExport::ArmNoFolder:
        Tell(wxString::Format("The folder \"%s\" does not exist; the sound lists were not exported.", dialog.GetPath()),
             "Export Sound Lists", true);
        break;
    default:
        Tell("The sound lists cannot be exported now.");
        break;
    }
}

// The manager is written to the reference even when the feature turns out to be null. A non-null
// result therefore guarantees a non-null manager, and callers test the result alone.
Ostrel::Feature::CReplace* CFeatureStarts::ReplaceFeature(Ostrel::USBManager::CManager*& manager)
{
    manager = m_manager ? m_manager() : nullptr;
    return manager ? dynamic_cast<Ostrel::Feature::CReplace*>(m_factory->GetLatest(Ostrel::USBManager::FeatureReplace))
                   : nullptr;
}

// The common end of the menu's replace and the dropped file. It checks the manager's state itself,
// since dialogs may have been open for a long time after the start was chosen.
void CFeatureStarts::StartReplace(const SFileLocation& key, const wxString& path)
{
    Ostrel::USBManager::CManager* manager = nullptr;
    Ostrel::Feature::CReplace* replace = ReplaceFeature(manager);
    if (!replace)
        return Tell("The sound cannot be replaced now.");
    // The replace's batch needs the instrument to itself.
    using Ostrel::Feature::CReplace;
    if (manager->GetState() != Ostrel::USBManager::CManager::StateIdle)
        return Tell("The instrument is busy; the sound was not replaced. Please try again when it is ready.");
    // Silence means either that the replace runs or that the feature has already spoken; a second
    // box for StartRefused would repeat it.
    switch (replace->StartReplace(key, path))
    {
    case CReplace::StartOk:
    case CReplace::StartRefused: // the feature has said so in its own box
        break;
    case CReplace::StartNoSound:
        Tell(wxString::Format("The sound was not replaced: the slot holds no sound, or \"%s\" cannot be read as one.",
                              path));
        break;
    default:
        Tell("The sound cannot be replaced now.");
        break;
    }
}

// Can run twice for one choice: the first run ends in AreListed while lists are read, and the
// second, started by ContinueListing, shows the dialogs. Nothing visible may therefore come before
// AreListed.
void CFeatureStarts::ReplaceSound()
{
    Ostrel::USBManager::CManager* manager = nullptr;
    // The question names the programs that will be relinked: every program list is needed.
    if (!ReplaceFeature(manager) || !AreListed(*manager, &IsProgramList, &CFeatureStarts::ReplaceSound))
        return;
    wxArrayString names;
    std::vector<SFileLocation> keys;
    ListFiles(
        *manager, [](const auto& rules) { return rules.m_soundPartition; }, names, keys);
    if (names.empty())
        return Tell("The instrument holds no sound to replace.");
    wxSingleChoiceDialog choice(m_frame, "Which sound do you want to replace?", "Replace Sound", names);
    if (choice.ShowModal() != wxID_OK)
        return;
    const SFileLocation key = keys[static_cast<size_t>(choice.GetSelection())];
    // The file types offered follow the partition of the chosen sound. Its rules cannot be missing
    // here, as ListFiles lists only files of partitions that have them.
    wxFileDialog file(m_frame, "Replace Sound", manager->GetDataFolder(), wxEmptyString,
                      RulesOf(*manager, key.m_partition)->GetFileFilter(), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // The steps run from left to right: a file is chosen, then the question names it, and only a
    // confirmed question leads to the start.
    if (file.ShowModal() == wxID_OK && ConfirmReplace(*manager, key, file.GetPath()))
        StartReplace(key, file.GetPath());
}

// Looks the sound up anew, because the dialogs before it let events run and the instrument's
// content may have changed meanwhile. It fails with a message when the sound is gone or its users
// are not fully known, and asks the question only after both checks.
bool CFeatureStarts::ConfirmReplace(Ostrel::USBManager::CManager& manager, const SFileLocation& key,
                                    const wxString& path)
{
    CFile* sound = nullptr;
    Ostrel::FileManager::CFileLocations users;
    const int found = Ostrel::LibrarianCtrl::CDepWalker(manager).FindUsers(key, users);
    // FindFile runs only when the walker knows the sound, and fills in the pointer that the texts
    // below take the name from.
    if (found == Ostrel::LibrarianCtrl::CDepWalker::NotFound ||
        manager.GetPartitionConst(key.m_partition).FindFile(key, sound) != Ostrel::FileManager::SPartitionCache::Found)
    {
        Tell("The sound is no longer on the instrument; nothing was replaced.");
        return false;
    }
    // Programs whose sound lists are unknown may use the sound, and would not be relinked.
    if (found != Ostrel::LibrarianCtrl::CDepWalker::Ok)
    {
        Tell(wxString::Format("The programs that use \"%s\" are not known yet: their sound lists have not been "
                              "read. Nothing was replaced; please refresh the programs and try again.",
                              sound->GetName()),
             "Replace");
        return false;
    }
    // The question shows the number of users and the bare file name: for a path ending in
    // "Kick.wav" it names "Kick".
    wxMessageDialog question(m_frame,
                             Ostrel::LibrarianCtrl::ReplaceQuestion(sound->GetName(), static_cast<int>(users.size()),
                                                                    wxFileName(path).GetName()),
                             "Replace", wxYES_NO | wxICON_QUESTION);
    question.SetYesNoLabels("Replace", "Cancel");
    return question.ShowModal() == wxID_YES;
}

void CFeatureStarts::ReplaceDroppedFile(wxCommandEvent& event)
{
    // The list selected the row the file was dropped on before it asked; the panel that relayed
    // the request holds that list.
    const auto* control = dynamic_cast<Ostrel::PartitionCtrl::CPartitionCtrl*>(event.GetEventObject());
    // An event from another kind of object gives an empty selection and so ends at the size test.
    // With several selected sounds it would be unclear which one the file is meant for, so exactly
    // one is required.
    const Ostrel::FileManager::CFileLocations selection =
        control ? control->GetSelection() : Ostrel::FileManager::CFileLocations();
    if (selection.size() != 1)
        return Tell("No sound is selected to replace; the sound was not replaced.");
    const wxString path = event.GetString();
    // The file is looked for again because it can be moved or deleted between the drop and the
    // user's answer.
    if (path.empty() || !wxFileName::FileExists(path))
        return Tell(wxString::Format("The file \"%s\" is no longer there; the sound was not replaced.", path));
    StartReplace(selection[0], path);
}

// Collects the sounds that programs refer to, lets the user pick one, then a replacement from the
// same partition, and passes the old name and the new key to the feature. The old sound is known
// only by name, so it need not exist on the instrument any more.
void CFeatureStarts::RelinkPrograms()
{
    Ostrel::USBManager::CManager* manager = nullptr;
    Ostrel::Feature::CReplace* replace = ReplaceFeature(manager);
    if (!replace || !AreListed(*manager, &IsProgramList, &CFeatureStarts::RelinkPrograms))
        return;
    // The sounds the programs name, by partition and name.
    std::set<std::pair<int, wxString>> used;
    // The set drops duplicates and sorts by partition, then name: three programs naming "Kick" in
    // partition 1 give one row. The bound on m_partition keeps out references beyond the last
    // partition, which could not be looked up by index below.
    for (int p = 0; p < manager->GetPartitionCount(); ++p)
    {
        const auto& cache = manager->GetPartitionConst(p);
        for (auto it = cache.FilesBegin(); it != cache.FilesEnd(); ++it)
            for (const SDependency& d : it->second->GetDependencies())
                if (d.m_kind == SDependency::KindFile && d.m_partition < uint32_t(manager->GetPartitionCount()))
                    used.insert({int(d.m_partition), Ostrel::Protocol::FileTransfer::FromWindows1252(
                                                         d.m_name, Ostrel::Protocol::FileTransfer::NameFieldLength)});
    }
    if (used.empty())
        return Tell("No program names a sound to relink.");
    wxArrayString names;
    // A vector in the set's order, so that the dialog's row can be used as an index.
    std::vector<std::pair<int, wxString>> entries(used.begin(), used.end());
    for (const auto& [partition, name] : entries)
        names.Add(manager->GetPartitionConst(partition).GetName() + ": " + name);
    wxSingleChoiceDialog from(m_frame, "Which sound do the programs use now?", "Relink Programs", names);
    if (from.ShowModal() != wxID_OK)
        return;
    // These names refer into entries, which must stay unchanged until StartRelink has been called.
    const auto& [partition, oldName] = entries[static_cast<size_t>(from.GetSelection())];
    wxArrayString sounds;
    std::vector<SFileLocation> keys;
    const wxString partitionName = manager->GetPartitionConst(partition).GetName();
    // The filter sees only the rules, not the partition's index, so the partition is recognised by
    // its name.
    ListFiles(
        *manager, [&](const auto& rules) { return rules.m_name == partitionName; }, sounds, keys);
    if (sounds.empty())
        return Tell("The partition holds no sound to link to.");
    wxSingleChoiceDialog to(m_frame, "Which sound shall they use instead?", "Relink Programs", sounds);
    // Results up to 2 bring no message from here; only a higher one is reported as a failed start.
    if (to.ShowModal() == wxID_OK && replace->StartRelink(oldName, keys[static_cast<size_t>(to.GetSelection())]) > 2)
        Tell("The programs cannot be relinked now.");
}

// Arms the conversion with the shown partitions whose rules give a program version above 0. A
// version of 0 leaves a partition out, and the list may be empty when passed on.
void CFeatureStarts::ConvertPrograms()
{
    auto* manager = m_manager ? m_manager() : nullptr;
    auto* convert = dynamic_cast<Ostrel::Feature::CProgramConvert*>(
        m_factory->GetLatest(Ostrel::USBManager::FeatureProgramConvert));
    if (!manager || !convert)
        return;
    std::vector<int> partitions;
    for (int p = 0; p < manager->GetPartitionCount(); ++p)
        if (const auto* rules = RulesOf(*manager, p); rules && !rules->m_hidden && rules->m_programVersion > 0)
            partitions.push_back(p);
    if (convert->Arm(partitions) != 0)
        Tell("The programs cannot be converted now.");
}

// Offers the programs of all shown bundle partitions in one list, then writes those of one
// partition to a file. Like the other listing starts it may run twice, so its dialogs come after
// AreListed.
void CFeatureStarts::UploadToBundle()
{
    auto* manager = m_manager ? m_manager() : nullptr;
    auto* bundle = dynamic_cast<Ostrel::Feature::CBundle*>(m_factory->GetLatest(Ostrel::USBManager::FeatureBundle));
    if (!manager || !bundle || !AreListed(*manager, &IsBundleList, &CFeatureStarts::UploadToBundle))
        return;
    wxArrayString names;
    std::vector<SFileLocation> keys;
    ListFiles(
        *manager, [](const auto& rules) { return rules.m_bundles; }, names, keys);
    if (names.empty())
        return Tell("The instrument holds no program to put in a bundle.");
    wxMultiChoiceDialog choice(m_frame, "Which programs shall the bundle hold?", "Upload To Bundle", names);
    // Confirming with nothing ticked counts as a cancel, which also makes the access to the first
    // selection below valid.
    if (choice.ShowModal() != wxID_OK || choice.GetSelections().empty())
        return;
    // A bundle holds programs of one partition: that of the first one chosen.
    std::vector<SFileLocation> programs;
    // Example: chosen rows lying in partitions 1, 1 and 3 give a bundle of the first two. The
    // first row matches itself, so programs is not empty afterwards.
    for (const int index : choice.GetSelections())
        if (keys[size_t(index)].m_partition == keys[size_t(choice.GetSelections()[0])].m_partition)
            programs.push_back(keys[size_t(index)]);
    // Not null, because the rows came from partitions whose rules ListFiles had found.
    const Ostrel::Product::SPartition* rules = RulesOf(*manager, programs[0].m_partition);
    wxFileDialog file(
        m_frame, "Upload To Bundle", manager->GetDataFolder(), "Bundle." + rules->m_bundleExtension,
        wxString::Format("%s (*.%s)|*.%s", rules->m_bundleName, rules->m_bundleExtension, rules->m_bundleExtension),
        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // The bank passed along is that of the first program, even if others come from different
    // banks.
    if (file.ShowModal() == wxID_OK && bundle->Upload(programs, file.GetPath(), programs[0].m_bank) != 0)
        Tell("The bundle cannot be written now.");
}

// The download takes a list of paths, so the single path is wrapped in an array of one. A cancel
// is the user's own decision and is not reported as a failure.
void CFeatureStarts::GiveToDownload(Ostrel::USBManager::CManager& manager, const SFileLocation& destination,
                                    const wxString& path)
{
    const int result = manager.Download(destination, wxArrayString(1, &path), 0);
    if (result != Ostrel::FileManager::ResultSuccess && result != Ostrel::FileManager::ResultCancelled)
        Tell(wxString::Format("Download failed: %s", manager.GetLastError()), "Download Failed", true);
}

// Builds one file dialog for all bundle types the instrument takes, then finds the destination
// partition from the chosen file's extension.
void CFeatureStarts::DownloadBundle()
{
    auto* manager = m_manager ? m_manager() : nullptr;
    // The bundle's dialog and the download's checks weigh it against what the partitions hold.
    if (!manager || !m_factory->GetLatest(Ostrel::USBManager::FeatureBundle) ||
        !AreListed(*manager, &IsBundleList, &CFeatureStarts::DownloadBundle))
        return;
    // The partitions that take bundles, as the manager's download finds them: with dependency lists
    // on the instrument and bundles in the model's rules.
    std::vector<int> partitions;
    wxString filter;
    wxString extensions;
    for (int p = 0; p < manager->GetPartitionCount(); ++p)
    {
        const Ostrel::Product::SPartition* rules = RulesOf(*manager, p);
        if (!rules || !rules->m_bundles || !manager->GetPartitionConst(p).GetRecord().m_info.m_dependencyLists)
            continue;
        partitions.push_back(p);
        // For extensions "aaa" and "bbb" the filter becomes "A files (*.aaa)|*.aaa|B files
        // (*.bbb)|*.bbb", and the text for the error message is ".aaa" or ".bbb", each in quotes.
        // The separator is left out before the first entry.
        filter += wxString::Format("%s%s files (*.%s)|*.%s", filter.empty() ? "" : "|", rules->m_bundleName,
                                   rules->m_bundleExtension, rules->m_bundleExtension);
        extensions += wxString::Format("%s\".%s\"", extensions.empty() ? "" : " or ", rules->m_bundleExtension);
    }
    if (partitions.empty())
        return Tell("This instrument takes no program bundles.", "Program Bundle Download");
    wxFileDialog file(m_frame, "Program Bundle Download", manager->GetDataFolder(), wxEmptyString, filter,
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (file.ShowModal() != wxID_OK)
        return;
    const wxString path = file.GetPath();
    // The first partition with the file's extension wins, and upper or lower case does not matter.
    // Bank and location are passed as not given, so only the partition is chosen here.
    for (const int p : partitions)
        if (wxFileName(path).GetExt().IsSameAs(RulesOf(*manager, p)->m_bundleExtension, false))
            return GiveToDownload(*manager, {p, SFileLocation::NotGiven, SFileLocation::NotGiven}, path);
    Tell(wxString::Format("The extension of the program bundle %s is unknown.\nPlease select a bundle with the "
                          "extension %s.",
                          wxFileName(path).GetFullName(), extensions),
         "Program Bundle Download", true);
}

// Restoring takes no listing, only a product for the archive's name and extension. The product is
// tested before RulesOf is used, as that needs one.
void CFeatureStarts::RestoreBackup()
{
    auto* manager = m_manager ? m_manager() : nullptr;
    const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
    if (!manager || !product || !m_factory->GetLatest(Ostrel::USBManager::FeatureBackup))
        return;
    // The archive goes to a partition's download, whose file types it fails, so the manager hands
    // it to the restore; any shown partition of the model will do.
    int partition = -1;
    // The loop condition ends the search at the first partition that fits; -1 stands for none
    // found.
    for (int p = 0; p < manager->GetPartitionCount() && partition < 0; ++p)
        if (const auto* rules = RulesOf(*manager, p); rules && !rules->m_hidden)
            partition = p;
    if (partition < 0)
        return Tell("The backup cannot be restored now.");
    const wxString extension = product->GetBackupExtension();
    wxFileDialog file(m_frame, "Restore Backup", manager->GetDataFolder(), wxEmptyString,
                      wxString::Format("%s (*.%s)|*.%s", product->GetBackupName(), extension, extension),
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (file.ShowModal() != wxID_OK)
        return;
    const wxString path = file.GetPath();
    // An archive of another model, or any other file, would be sent as it is: refused here.
    if (!wxFileName(path).GetExt().IsSameAs(extension, false))
        return Tell(wxString::Format("The extension of the backup archive %s is unknown.\nPlease select an archive "
                                     "with the extension \".%s\".",
                                     wxFileName(path).GetFullName(), extension),
                    "Restore", true);
    GiveToDownload(*manager, {partition, SFileLocation::NotGiven, SFileLocation::NotGiven}, path);
}
