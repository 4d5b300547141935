/*
 * Writes one HTML table per shown partition of the instrument into a folder, with a row for each
 * file. Arm keeps the folder and starts a re-read of the file lists; the manager's ready signal
 * then queues Run, which settles overwriting with the user and sends each partition through
 * WriteFile to WritePartition. m_state ties the steps together: idle, armed while the lists are
 * read, running from the ready signal on. A disconnect can set it back to idle at any of these
 * points, so Run tests it again after each question. The functions from WritePartition down use no
 * export state and only turn cached data into text.
 */
#include "Feature/CExport.h"

#include "Feature/CRateEstimator.h"
#include "Feature/ExportStream.h"
#include "Feature/IFeatureWindows.h"
#include "FileManager/ICommandEx.h"
#include "FileManager/ProgressInfo.h"
#include "FileManager/SPartitionCache.h"
#include "FileManager/detail/Naming.h"
#include "FileSystem/FileSystem.h"
#include "LibrarianCtrl/DependencyQueries.h"
#include "LibrarianCtrl/ListModel.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Product/SPartition.h"
#include "Protocol/FileTransfer/File.h"
#include "USBManager/FeatureHandler.h"

#include <cassert>
#include <vector>

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>

namespace Ostrel::Feature
{
namespace
{
using Ostrel::FileManager::SPartitionCache;
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::SDependency;

// The rules are found by the partition's name, and the result is null without a product, so
// callers must test it.
const Ostrel::Product::SPartition* RulesOf(const SPartitionCache& cache)
{
    const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
    return product ? product->GetPartition(cache.GetName()) : nullptr;
}

// A partition without rules counts as hidden: it gets neither a callback nor a file.
bool IsShown(const Ostrel::Product::SPartition* rules)
{
    return rules && !rules->m_hidden;
}

// StatusOk has no case here and would read "Unknown state"; GetInfoText rules it out before
// calling.
wxString GetStatusText(int32_t status)
{
    switch (status)
    {
    case CFile::StatusUnknown:
        return "Unknown file status";
    case CFile::StatusBrokenChecksum:
        return "Invalid checksum";
    case CFile::StatusUnsupportedVersion:
        return "Unsupported version";
    case CFile::StatusUnsupportedType:
        return "Unsupported type";
    default:
        return "Unknown state";
    }
}

// The dependency with the name of its sound's partition (empty for a partition beyond the count).
Ostrel::LibrarianCtrl::CDependencyRef RefOf(const Ostrel::FileManager::ICommandEx& command,
                                            const SDependency& dependency)
{
    // The index is compared unsigned before the cast to int, so a huge value cannot turn into a
    // negative partition number.
    const bool isKnown = dependency.m_partition < static_cast<uint32_t>(command.GetPartitionCount());
    return {dependency,
            isKnown ? command.GetPartitionConst(static_cast<int>(dependency.m_partition)).GetName() : wxString()};
}

// Used both for a program whose own list is unread and for a sound whose users cannot be counted
// for that reason.
const char* const NotReadWarning = "WARNING: Sound dependencies not initialized!";

wxString Plural(int count)
{
    return count == 1 ? "" : "s";
}
} // namespace

CExport::CExport(Ostrel::FileManager::ICommandEx& command, IFeature& sink, IFeatureWindows& windows)
    : CFeatureBase(command, sink), m_windows(windows)
{
    for (int p = 0; p < Command().GetPartitionCount(); ++p)
        if (IsShown(RulesOf(Command().GetPartitionConst(p))))
            Command().AddCallback(p, this);
}

int CExport::Arm(const wxString& folder)
{
    // The two refusals here come before any change, so a running export keeps its folder and the
    // sink hears nothing.
    if (m_state != StateIdle)
        return ArmBusy;
    if (folder.empty() || !Ostrel::FileSystem::DirExists(folder))
        return ArmNoFolder;
    m_folder = folder;
    Estimator().Reset();
    Estimator().AddStage(1);
    // Set before the re-read is requested, because OnProgress and OnUSBManagerReady ignore
    // everything that arrives while the export is not armed.
    m_state = StateArmed;
    Sink().FeatureStarted(this);
    // The export runs when this re-read has ended; a refused re-read leaves the manager busy with
    // a batch whose end runs it as well.
    if (Command().GetPartitionStatesAndFileLists() != 0 && !Command().IsReady())
    {
        // The sink has already been told of the start, so this refusal goes through End to give it
        // the matching end, unlike the ArmBusy at the top.
        SetStatus("Sound list export failed.");
        End();
        return ArmBusy;
    }
    return ArmStarted;
}

bool CExport::OnProgress(int, int, const Ostrel::FileManager::SProgressInfo& progress)
{
    // Only the re-read reports job progress; once Run is due, the sole report is the overall one
    // at its end.
    if (m_state != StateArmed)
        return false;
    return ReportJobProgress(progress);
}

void CExport::OnUSBManagerReady()
{
    if (m_state != StateArmed)
        return;
    // Leaving the armed state first means that a second ready signal before Run starts finds
    // nothing to do, so Run is queued once.
    m_state = StateRunning;
    // The manager reports the end from inside the last reply's handler; the questions of the
    // export are modal, so it runs once that handler has returned.
    m_deferred.CallAfter([this] { Run(); });
}

void CExport::OnDisconnected()
{
    // This may end an export whose Run is still queued or is waiting for an answer; Run notices by
    // the changed state and returns without a second end.
    if (m_state == StateIdle)
        return;
    SetStatus("Sound list export failed.");
    End();
}

void CExport::End()
{
    // The state is idle before the sink is told, so an Arm called from within FeatureEnded is not
    // refused as busy.
    m_state = StateIdle;
    Sink().FeatureEnded(this);
}

wxString CExport::GetFilePath(int partition) const
{
    const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
    // For a partition named "Programs" and no product this gives "Vokra Programs", the date and
    // ".html". Exports with the same date text share a path, which is why Run looks for an
    // existing file.
    const wxString name = wxString::Format("%s %s %s.html", product ? product->GetName() : wxString("Vokra"),
                                           Command().GetPartitionConst(partition).GetName(),
                                           Ostrel::USBManager::FormatDate(wxDateTime::Now()));
    // Product and partition names come from the instrument: the file name stays one component.
    return m_folder + wxFileName::GetPathSeparator() + Ostrel::FileManager::detail::SafePathComponent(name);
}

void CExport::Run()
{
    // The call was deferred, so a disconnect may have ended the export in the meantime.
    if (m_state != StateRunning)
        return;
    SetStatus("Exporting...");
    bool isCancelled = false;
    wxString failures;
    for (int p = 0; p < Command().GetPartitionCount() && m_state == StateRunning; ++p)
    {
        if (!IsShown(RulesOf(Command().GetPartitionConst(p))))
            continue;
        const wxString path = GetFilePath(p);
        if (Ostrel::FileSystem::Exists(path))
        {
            const int answer =
                m_windows.Ask(wxString::Format("File %s does already exist. Do you wish to overwrite it?", path),
                              "Export Sound Lists", true, false, IFeatureWindows::IconQuestion);
            if (m_state != StateRunning)
                return; // the instrument went away while the question was open
            // No skips just this partition and leaves its file as it is; any answer other than Yes
            // or No stops the whole export.
            if (answer == IFeatureWindows::AnswerNo)
                continue;
            if (answer != IFeatureWindows::AnswerYes)
            {
                // Files written for earlier partitions stay in the folder, and failures collected
                // so far are not shown, since the cancelled status takes precedence below.
                isCancelled = true;
                break;
            }
        }
        // A failed file does not stop the loop. Each failure adds one line with path and reason,
        // and one message lists them all at the end.
        if (const int result = WriteFile(p, path); result != Export::ResultSuccess)
            failures += wxString::Format("%s%s: %s", failures.empty() ? "" : "\n", path, Export::GetResultText(result));
    }
    // OnDisconnected has then set the status and called End already; going on would report the end
    // twice.
    if (m_state != StateRunning)
        return;
    if (isCancelled)
        SetStatus("Sound list export cancelled.");
    else if (failures.empty())
        SetStatus("Sound lists exported successfully");
    else
    {
        SetStatus("Sound list export failed.");
        ShowMessage("Unable to export sound lists:\n\n" + failures +
                        "\n\nMake sure you close programs that might use these files, and try again.",
                    "Sound List Export Failed");
    }
    // A finished run counts as 100 percent even when some files failed; only cancelling puts it
    // back to 0.
    ReportOverall(isCancelled ? 0.0 : 100.0);
    End();
}

int CExport::WriteFile(int partition, const wxString& path)
{
    const Ostrel::Product::SPartition* rules = RulesOf(Command().GetPartitionConst(partition));
    if (!IsShown(rules))
        return Export::ResultSuccess;
    int result = Export::ResultSuccess;
    {
        wxLogNull quiet; // the failure is reported in the export's own words
        // Opening for writing empties an existing file, so its old content is gone from here on,
        // whatever happens later.
        wxFileOutputStream stream(path);
        // Returns past the removal below: a file that could not be opened, perhaps because another
        // program holds it, is left alone.
        if (!stream.IsOk())
            return Export::ResultOpenFailed;
        Export::CExportHTML::CExportStreamHTML writer(stream, wxFileName(path).GetName());
        result = WritePartition(partition, Command(), *rules, writer);
        // Closing can still fail after all cells were written, so it counts towards the result; an
        // earlier error is kept instead.
        if (result == Export::ResultSuccess && !stream.Close())
            result = Export::ResultWriteFailed;
    }
    // Removes a half-written table. The stream went out of scope with the block above, which
    // matters because Windows does not normally delete a file that is still open.
    if (result != Export::ResultSuccess && Ostrel::FileSystem::Exists(path))
        Ostrel::FileSystem::Remove(path);
    return result;
}

// Header and rows add their optional cells under the same conditions and in the same order; a
// column changed in one must be changed in the other. With category, size and two dependency slots
// a row has ten cells, with none of them six.
int WritePartition(int partition, const Ostrel::FileManager::ICommandEx& command,
                   const Ostrel::Product::SPartition& rules, Export::CExportStreamBase& writer)
{
    assert(partition >= 0 && partition < Ostrel::FileManager::MaxPartitionCount);
    if (rules.m_hidden)
        return Export::ResultSuccess;
    const SPartitionCache& cache = command.GetPartitionConst(partition);
    const auto& info = cache.GetRecord().m_info;
    const bool withCategory = rules.m_categorized;
    const bool withSize = !info.m_slotCounted;
    // A partition without dependency lists gets no slot columns, whatever its rules say.
    const int slots = info.m_dependencyLists ? rules.m_dependencySlots.m_count : 0;
    // The writer signals a failure by throwing an EResult, which saves a check after every cell;
    // the catch turns it back into a return value.
    try
    {
        writer.BeginTable();
        writer.BeginRow();
        for (const char* header : {"Partition", "Bank", "Loc", "Name"})
            writer.AddCell(header);
        if (withCategory)
            writer.AddCell("Category");
        if (withSize)
            writer.AddCell("Size");
        writer.AddCell("Ver");
        for (int slot = 0; slot < slots; ++slot)
            writer.AddCell(GetKindHeader(rules, slot));
        writer.AddCell("Info");
        writer.EndRow();
        for (auto it = cache.FilesBegin(); it != cache.FilesEnd(); ++it)
        {
            const CFile& file = *it->second;
            writer.BeginRow();
            writer.AddCell(cache.GetName());
            const int32_t bank = file.GetBank();
            // The bank must lie below both the reported count and MaxBanks, as the count comes
            // with the partition's data and could exceed the array. Otherwise the cell stays empty
            // but is still added, to keep the columns aligned.
            writer.AddCell(bank >= 0 && static_cast<uint32_t>(bank) < info.m_bankCount &&
                                   static_cast<size_t>(bank) < Ostrel::Protocol::FileTransfer::MaxBanks
                               ? Ostrel::Protocol::FileTransfer::FromWindows1252(
                                     info.m_banks[bank].m_name, Ostrel::Protocol::FileTransfer::NameFieldLength)
                               : wxString());
            writer.AddCell(rules.FormatLocation(file.GetLocation()));
            writer.AddCell(file.GetName());
            if (withCategory)
                writer.AddCell(GetCategoryText(file.GetCategory()));
            if (withSize)
                writer.AddCell(FormatSize(file.GetSize(), info.m_blockSize, info.m_fileOverhead));
            writer.AddCell(Ostrel::LibrarianCtrl::VersionText(file.GetVersion()));
            // Exactly one cell per slot, whatever the length of the file's list, so every row has
            // as many cells as the header.
            const auto& dependencies = file.GetDependencies();
            // With three slots, a list of one sound gives two empty cells and a list of five shows
            // its first three.
            for (int slot = 0; slot < slots; ++slot)
                writer.AddCell(static_cast<size_t>(slot) < dependencies.size()
                                   ? GetDependencyText(command, dependencies[static_cast<size_t>(slot)])
                                   : wxString());
            writer.AddCell(GetInfoText(command, file));
            writer.EndRow();
        }
        writer.EndTable();
    }
    catch (Export::EResult result)
    {
        return result;
    }
    return Export::ResultSuccess;
}

wxString GetCategoryText(int category)
{
    const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
    if (!product)
        return "Undefined";
    const auto& categories = product->GetCategories();
    const auto it = categories.find(category);
    return it == categories.end() ? wxString("Undefined") : it->second;
}

wxString FormatSize(int32_t bytes, uint32_t blockSize, uint32_t overhead)
{
    // Tested before the cast below, which would turn -1 into 4294967295 bytes.
    if (bytes < 0)
        return wxString();
    const double rounded = Ostrel::LibrarianCtrl::RoundUpToBlocks(blockSize, overhead, static_cast<uint32_t>(bytes));
    // The limits belong to the smaller unit and apply to the size after block rounding: 1024 gives
    // "1024 B", 2048 gives "2 KB", 1048576 gives "1024 KB" and 1572864 gives "1.5 MB".
    if (rounded <= 1024)
        return wxString::Format("%d B", static_cast<int>(rounded));
    if (rounded <= 1048576)
        return wxString::Format("%.0f KB", rounded / 1024);
    return wxString::Format("%.1f MB", rounded / 1048576);
}

wxString GetKindHeader(const Ostrel::Product::SPartition& rules, int slot)
{
    return rules.m_dependencySlots.GetDisplayText(slot);
}

// A dependency that refers to no sound shows its plain name and is never reported as not found.
wxString GetDependencyText(const Ostrel::FileManager::ICommandEx& command, const SDependency& dependency)
{
    const Ostrel::LibrarianCtrl::CDependencyRef ref = RefOf(command, dependency);
    const wxString name = ref.GetName();
    if (!ref.HasSound())
        return name;
    const CFile* sound = ref.Locate(command);
    if (!sound)
        return "Not found: " + name;
    // A factory sound the name table does not know is named by the file that has its hash.
    return dependency.m_kind == SDependency::KindBuiltIn && name == "(Unknown)" ? sound->GetName() : name;
}

// A bad file status hides all other information. After that, a file in a partition with dependency
// lists is checked for missing sounds, and any other file is treated as a sound whose users are
// counted.
wxString GetInfoText(const Ostrel::FileManager::ICommandEx& command, const CFile& file)
{
    if (file.GetStatus() != CFile::StatusOk)
        return GetStatusText(file.GetStatus());
    if (file.GetPartition() < 0 || file.GetPartition() >= command.GetPartitionCount())
        return wxString();
    if (command.GetPartitionConst(file.GetPartition()).GetRecord().m_info.m_dependencyLists)
    {
        if (file.GetDependencyState() != CFile::DependenciesRead)
            return NotReadWarning;
        int missing = 0;
        // Runs over the whole list, so a missing sound beyond the last slot column is counted here
        // although it has no cell. A sound listed twice counts twice.
        for (const SDependency& dependency : file.GetDependencies())
        {
            const Ostrel::LibrarianCtrl::CDependencyRef ref = RefOf(command, dependency);
            if (ref.HasSound() && !ref.Locate(command))
                ++missing;
        }
        return missing == 0 ? wxString()
                            : wxString::Format("WARNING: Program is missing %d sound%s", missing, Plural(missing));
    }
    Ostrel::FileManager::CFileLocations users;
    // A program whose sound list has not been read may use the sound: the count is not known.
    if (Ostrel::LibrarianCtrl::CDepWalker(command).FindUsers({file.GetPartition(), file.GetBank(), file.GetLocation()},
                                                             users) != Ostrel::LibrarianCtrl::CDepWalker::Ok)
        return NotReadWarning;
    // Zero means "Unused" only because an incomplete search has already returned the warning
    // above.
    const int count = static_cast<int>(users.size());
    return count == 0 ? wxString("Unused") : wxString::Format("Used by %d program%s", count, Plural(count));
}
} // namespace Ostrel::Feature
