/*
 * Carries out the File menu commands on the single project document and hands back a result code
 * for each. Opening runs in a fixed order: probe the version, pick the reader, then find moved
 * audio files, load samples, report problems and estimate pitches, with the UI locked throughout.
 * The save commands all end in SaveTo, and the commands that replace the project ask about unsaved
 * changes first unless forced. Two members link the commands: whether the project has a file name
 * yet, and the folder that dialogs start in.
 */
#include "App/Project/ProjectCommands.h"

#include "App/Project/ProjectCommandsUI.h"
#include "App/Project/ProjectFileIO.h"
#include "FileSystem/SaveTemporary.h"
#include "Model/AppConstants.h"
#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Focus.h"
#include "Model/ProjectDoc.h"
#include "Model/ProjectFile/ProjectFileStream.h"
#include "Model/Stroke/AudioPages.h"

#include <wx/config.h>
#include <wx/filename.h>

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
// The application class reads and writes the same key in its own folder accessors, so a change
// here must be made there too.
const char* const ProjectFileDirKey = "ProjectFileDir";
const char* const ProductName = "Velloria";

// Versions read by the legacy reader; the current reader takes the range between.
constexpr int LegacyVersionA = 5;
constexpr int LegacyVersionB = 9;
// Versions between the two legacy ones fall in no range: 7 matches neither reader and ends as
// UnsupportedFormatError.
constexpr int FirstCurrentVersion = 10;
constexpr int LastCurrentVersion = 27;
constexpr int UnsupportedFormatError = 6;
// What the version probe answers for a file that does not open.
constexpr int ProbeOpenFailed = -1;

// Progress ranges of the steps after a successful read, in percent.
constexpr int ReadDonePercent = 5;
// Each range starts at or above the end of the one before, so the gauge never runs backwards
// during an open.
constexpr int RelocateFrom = 5, RelocateTo = 9;
constexpr int ReloadFrom = 10, ReloadTo = 69;
constexpr int PreloadFrom = 70, PreloadTo = 89;
constexpr int PitchFrom = 95, PitchTo = 100;

wxString FolderOf(const wxString& path)
{
    return wxFileName(path).GetPath();
}

bool FolderExists(const wxString& folder)
{
    return !folder.empty() && wxFileName::DirExists(folder);
}

bool HasAudioOnDisk(const CProjectDoc& doc, const CCommonStroke& stroke)
{
    // A stroke whose file ID is not in the document gives null here and counts as having no audio.
    const CAudioFile* file = doc.FindAudioFile(stroke.m_fileID);
    return file && wxFileName::FileExists(file->GetFullPath());
}
} // namespace

// New() already sets the window title, so `ui` must be ready for calls at this point. The stored
// folder is taken only if it still exists; otherwise the project folder stays empty and the
// callers' default folder applies.
CProjectCommands::CProjectCommands(IProjectCommandsUI& ui, std::unique_ptr<IProjectFileIO> fileIO)
    : m_ui(ui), m_fileIO(fileIO ? std::move(fileIO) : CreateProjectFileIO())
{
    New();
    wxString folder;
    if (wxConfigBase* config = wxConfigBase::Get(false); config && config->Read(ProjectFileDirKey, &folder))
        if (FolderExists(folder))
            m_projectFolder = folder;
}

// Get(false) does not create a configuration on demand, so the folder is stored only while the
// application's configuration is still set. Destroyed after that, the object stores nothing.
CProjectCommands::~CProjectCommands()
{
    if (!FolderExists(m_projectFolder))
        return;
    if (wxConfigBase* config = wxConfigBase::Get(false))
    {
        config->Write(ProjectFileDirKey, m_projectFolder);
        config->Flush();
    }
}

// Null is ignored, which keeps m_fileIO non-null for the commands that use it unchecked.
void CProjectCommands::SetFileIO(std::unique_ptr<IProjectFileIO> fileIO)
{
    if (fileIO)
        m_fileIO = std::move(fileIO);
}

CProjectDoc& CProjectCommands::Doc() const
{
    return *CProjectDoc::Get();
}

wxString CProjectCommands::FileFilter() const
{
    const wxString extension = GetProjectFileExtension();
    return wxString::Format("Vokra Sample Project file (*.%s)|*.%s", extension, extension);
}

void CProjectCommands::New()
{
    Doc().Clear();
    Doc().Reset(false);
    SetTitle(Doc().GetPath());
    // Cleared after the steps that fill the document, so that a fresh project does not ask to be
    // saved. The project folder is kept for the next dialog.
    Doc().ClearModified();
    m_isNamed = false;
}

// Changes more than the title: the path set here is the one Save writes to later. For
// "/music/Piano.voiproj" the window shows "Piano - Velloria".
void CProjectCommands::SetTitle(const wxString& path)
{
    Doc().SetPath(path);
    m_ui.SetTitle(wxString::Format("%s - %s", wxFileName(path).GetName(), ProductName));
}

int CProjectCommands::ProbeFileVersion(const wxString& path)
{
    return m_fileIO->ProbeVersion(path);
}

// The text comes from the document's last error, so each failing route in Open must have set it
// before this is called.
void CProjectCommands::ShowOpenFailure(const wxString& path)
{
    m_ui.ShowError(wxString::Format("Unable to open project file %s: %s.\n\n%s.", path, Doc().GetLastErrorText(),
                                    Doc().GetLastErrorAdvice()),
                   "Open failed");
}

// Replaces the document without asking about unsaved changes; OpenDialog does that beforehand. The
// extension is compared with case, so "Piano.VOIPROJ" gives NotProjectFile and leaves the document
// untouched. Each return has to unlock the UI again.
int CProjectCommands::Open(const wxString& path)
{
    m_ui.EnableUI(false);
    m_ui.SetPercent(0);
    if (wxFileName(path).GetExt() != GetProjectFileExtension())
    {
        m_ui.EnableUI(true);
        return NotProjectFile;
    }
    // The result is dropped on purpose: refusals from before this open must not appear in its
    // report.
    CAudioPages::TakeRefusals();
    const int version = ProbeFileVersion(path);
    bool isRead = false;
    if (version == LegacyVersionA || version == LegacyVersionB)
        isRead = m_fileIO->ReadLegacy(Doc(), path);
    else if (version >= FirstCurrentVersion && version <= LastCurrentVersion)
        isRead = m_fileIO->Read(Doc(), path);
    else if (version == ProbeOpenFailed)
        // A file that is not there is not a file of an unsupported format; something that is there
        // but no regular file (a folder, a pipe, a device) cannot be opened as a project.
        Doc().SetLastError(wxFileName::Exists(path) ? CProjectFileStream::ErrOpen : CProjectFileStream::ErrFileMissing);
    else
        Doc().SetLastError(UnsupportedFormatError);
    m_ui.SetPercent(ReadDonePercent);
    if (!isRead)
    {
        m_ui.EnableUI(true);
        ShowOpenFailure(path);
        return Failed;
    }
    // A save of this project that was killed left its temporary file beside it; the file under the
    // project's name is the one that opened, so what the killed save wrote is of no use.
    Ostrel::FileSystem::RemoveStaleSaveTemporaries(path);
    SetTitle(path);
    Doc().UpdateStructure();
    // Cleared before the repair steps, not after them, so that what they change, such as an
    // estimated pitch, can leave the project marked as modified.
    Doc().ClearModified();
    // Must come before loading, which uses the paths that are corrected here.
    RelocateMissingFiles(RelocateFrom, RelocateTo);
    {
        // One batch spans both loading steps and ends before the refusals are reported.
        const CAudioPages::CBatch batch;
        ReloadAudioFiles(ReloadFrom, ReloadTo);
        PreloadStrokes(PreloadFrom, PreloadTo);
    }
    ReportAudioThatDoesNotFit();
    WarnMultipleVelocities();
    EstimateMissingPitches(PitchFrom, PitchTo);
    m_projectFolder = FolderOf(Doc().GetPath());
    m_isNamed = true;
    m_ui.EnableUI(true);
    return Done;
}

// Nothing is emptied until the user has answered the save prompt and chosen a file; cancelling
// either keeps the current project. If the chosen file then fails to open, the old project is
// already gone from memory.
int CProjectCommands::OpenDialog(const wxString& defaultFolder)
{
    // A failed save of the old project stops the open as well: the document must not be emptied
    // while its changes exist nowhere else.
    if (AskSaveChanges(defaultFolder) != Done)
        return Cancelled;
    // A named project's own folder comes first, then the remembered folder, then the caller's
    // default.
    wxString folder = m_isNamed ? FolderOf(Doc().GetPath()) : m_projectFolder;
    if (folder.empty())
        folder = defaultFolder;
    wxString path;
    if (!m_ui.ChooseFileToOpen("Open project..", folder, FileFilter(), path))
        return Cancelled;
    New();
    if (CFocus* focus = CFocus::Get())
        focus->NotifyStructureChanged();
    return Open(path);
}

// Path, title and modified flag are updated only after the write succeeded. On failure they are
// left alone here, so the user is still asked about the changes later.
int CProjectCommands::SaveTo(const wxString& path)
{
    if (!m_fileIO->Write(Doc(), path))
    {
        m_ui.ShowError(
            wxString::Format("Unable to save project: %s\n\n%s.", Doc().GetLastErrorText(), Doc().GetLastErrorAdvice()),
            "Save project");
        return Failed;
    }
    SetTitle(path);
    Doc().ClearModified();
    m_isNamed = true;
    m_projectFolder = FolderOf(path);
    return Done;
}

int CProjectCommands::Save(const wxString& defaultFolder)
{
    if (!m_isNamed)
        return SaveAs(defaultFolder);
    return SaveTo(Doc().GetPath());
}

int CProjectCommands::SaveAs(const wxString& defaultFolder)
{
    // A named project proposes its present path. An unnamed one has its document path appended to
    // the folder as a plain file name.
    wxFileName proposal;
    if (m_isNamed)
        proposal.Assign(Doc().GetPath());
    else
    {
        const wxString folder = m_projectFolder.empty() ? defaultFolder : m_projectFolder;
        proposal.Assign(folder + wxFileName::GetPathSeparator() + Doc().GetPath());
    }
    wxString path;
    if (!m_ui.ChooseFileToSave("Save project as..", proposal.GetPath(), proposal.GetFullName(), FileFilter(), path))
        return Cancelled;
    // The extension is appended, not exchanged: "Piano" becomes "Piano.voiproj" and "Piano.wav"
    // becomes "Piano.wav.voiproj".
    if (wxFileName(path).GetExt() != GetProjectFileExtension())
        path << "." << GetProjectFileExtension();
    return SaveTo(path);
}

// Done tells the caller that the document may be discarded. After Yes the result of Save is passed
// on, so cancelling the file dialog of an unnamed project also stops the caller.
int CProjectCommands::AskSaveChanges(const wxString& defaultFolder)
{
    if (!Doc().IsModified())
        return Done;
    const wxString message =
        wxString::Format("The project %s has changed.\n\nDo you want to save the changes?", Doc().GetPath());
    switch (m_ui.AskYesNoCancel(message, "Save changes"))
    {
    case IProjectCommandsUI::AnswerYes:
        return Save(defaultFolder);
    case IProjectCommandsUI::AnswerNo:
        return Done;
    default:
        return Cancelled;
    }
}

int CProjectCommands::Close(bool force, const wxString& defaultFolder)
{
    if (force)
    {
        New();
        return Done;
    }
    const int result = AskSaveChanges(defaultFolder);
    if (result == Done)
        New();
    return result;
}

// "/music/Piano.voiproj" gives "/music/Piano encoded/". The folder is only named here, not
// created.
wxString CProjectCommands::GetEncodeFolder() const
{
    const wxFileName path(Doc().GetPath());
    wxFileName folder = wxFileName::DirName(path.GetPath());
    folder.AppendDir(path.GetName() + GetEncodedSuffix());
    return folder.GetPathWithSep();
}

// Maps done/total onto the range, rounding down: 1 of 4 in 10 to 69 gives 10 + 59 * 1 / 4 = 24.
// The product is formed in long long so that large counts do not overflow int.
void CProjectCommands::ReportProgress(int from, int to, size_t done, size_t total)
{
    if (total == 0)
        return;
    m_ui.SetPercent(from +
                    static_cast<int>((to - from) * static_cast<long long>(done) / static_cast<long long>(total)));
}

// Works in two passes. The first tries to find each missing file, and cancelling its dialog ends
// the search for the rest too. The second checks the disk again and offers to remove whatever is
// still missing.
void CProjectCommands::RelocateMissingFiles(int from, int to)
{
    CProjectDoc& doc = Doc();
    wxString rememberedFolder;
    const size_t count = static_cast<size_t>(doc.GetAudioFileCount());
    for (size_t i = 0; i < count; ++i)
    {
        ReportProgress(from, to, i, count);
        CAudioFile* file = doc.GetAudioFile(static_cast<int>(i));
        if (wxFileName::FileExists(file->GetFullPath()))
            continue;
        const wxFileName oldName(file->GetFullPath());
        if (!rememberedFolder.empty())
        {
            // After "/old/a.wav" was found in "/new/", "/old/b.wav" is tried as "/new/b.wav"
            // without a dialog. The remembered folder ends in a separator, so the name can simply
            // be appended.
            const wxString candidate = rememberedFolder + oldName.GetFullName();
            if (wxFileName::FileExists(candidate))
            {
                file->SetFullName(candidate);
                continue;
            }
        }
        wxString chosen;
        if (!m_ui.ChooseExistingFile(wxString::Format("Cannot find file %s, please select it..", oldName.GetFullName()),
                                     oldName.GetPath(), oldName.GetFullName(), "Wave files (*.wav)|*.wav", chosen))
            break;
        file->SetFullName(chosen);
        rememberedFolder = wxFileName(chosen).GetPathWithSep();
    }

    // IDs are collected instead of indexes, because removing a file can shift the indexes of those
    // after it.
    std::vector<int> missing;
    for (int i = 0; i < doc.GetAudioFileCount(); ++i)
        if (!wxFileName::FileExists(doc.GetAudioFile(i)->GetFullPath()))
            missing.push_back(doc.GetAudioFile(i)->GetID());
    if (missing.empty())
        return;
    // A drive that is not plugged in makes every file of the project missing: removing them without
    // asking would empty the project, and the next save would write the empty one.
    if (!m_ui.AskKeepOrRemove(DescribeMissingFiles(missing), "Missing audio files"))
        return;
    for (int id : missing)
    {
        std::vector<int> removedStrokes;
        doc.RemoveAudioFile(id, removedStrokes);
    }
    doc.UpdateStructure();
    m_ui.ShowInformation(
        wxString::Format("The %d missing files was removed from project.", static_cast<int>(missing.size())),
        "Missing files removed");
}

// Only counts, so it has to run before the removal, while the strokes are still in their zones.
wxString CProjectCommands::DescribeMissingFiles(const std::vector<int>& fileIDs) const
{
    const CProjectDoc& doc = Doc();
    auto isMissing = [&](const CCommonStroke* stroke)
    { return std::find(fileIDs.begin(), fileIDs.end(), stroke->m_fileID) != fileIDs.end(); };
    int strokes = 0;
    int zones = 0;
    for (int i = 0; i < doc.GetZoneCount(); ++i)
    {
        const CCommonZone* zone = doc.GetZone(i);
        // With 2 of 3 strokes gone the zone stays; with all 3 gone it is counted. The test for
        // more than 0 keeps a zone that was already empty out of the count.
        const auto gone = std::count_if(zone->m_strokes.begin(), zone->m_strokes.end(), isMissing);
        strokes += static_cast<int>(gone);
        // A zone goes with its last stroke.
        if (gone > 0 && gone == static_cast<long>(zone->m_strokes.size()))
            ++zones;
    }
    return wxString::Format("%d audio files of the project cannot be found.\n\nRemoving them also removes %d "
                            "strokes and %d zones from the project. Kept, they stay in the project with their "
                            "strokes, which play as silence until the files are found again.\n\nRemove the missing "
                            "files from the project?",
                            static_cast<int>(fileIDs.size()), strokes, zones);
}

void CProjectCommands::ReloadAudioFiles(int from, int to)
{
    CProjectDoc& doc = Doc();
    const size_t count = static_cast<size_t>(doc.GetAudioFileCount());
    for (size_t i = 0; i < count; ++i)
    {
        // The current maximum becomes the new stroke's ID and is raised before the stroke is made,
        // so no two files share one. Starting at 40, three files get 40, 41 and 42, and 43 is left
        // for the next.
        const int globalID = doc.GetMaxGlobalStrokeID();
        doc.SetMaxGlobalStrokeID(globalID + 1, false);
        doc.GetAudioFile(static_cast<int>(i))->MakeWholeFileStroke(globalID);
        ReportProgress(from, to, i + 1, count);
    }
}

void CProjectCommands::PreloadStrokes(int from, int to)
{
    CProjectDoc& doc = Doc();
    // Each file's path is made once: a project holds many strokes of few files.
    std::unordered_map<int, wxString> paths;
    for (int i = 0; i < doc.GetAudioFileCount(); ++i)
        paths.emplace(doc.GetAudioFile(i)->GetID(), doc.GetAudioFile(i)->GetFullPath());
    // Strokes are gathered first so that the total for the gauge is known; those with an unknown
    // file ID are left out. The path pointers stay valid because the map is not changed any more.
    // The stroke pointers need the zones to stay as they are, and SetPercent may run pending
    // events, so this relies on the UI lock held by Open.
    std::vector<std::pair<CCommonStroke*, const wxString*>> strokes;
    for (int i = 0; i < doc.GetZoneCount(); ++i)
        for (CCommonStroke* stroke : doc.GetZone(i)->m_strokes)
            if (const auto path = paths.find(stroke->m_fileID); path != paths.end())
                strokes.emplace_back(stroke, &path->second);
    for (size_t i = 0; i < strokes.size(); ++i)
    {
        GetAudioAccess().PreloadStrokeFromPath(*strokes[i].first, *strokes[i].second);
        ReportProgress(from, to, i + 1, strokes.size());
    }
}

// Must follow both loading steps, whose refusals it collects. It only informs: the open still
// succeeds.
void CProjectCommands::ReportAudioThatDoesNotFit()
{
    const std::vector<wxString> refused = CAudioPages::TakeRefusals();
    if (refused.empty())
        return;
    wxString list;
    for (const wxString& refusal : refused)
        list += "\n" + refusal;
    m_ui.ShowError("The samples of these audio files do not fit in memory; their strokes play as silence. Close "
                   "other programs and open the project again to load them.\n" +
                       list,
                   "Not enough memory");
}

void CProjectCommands::WarnMultipleVelocities()
{
    CProjectDoc& doc = Doc();
    wxString zones;
    // Each name brings its own leading space, so the message reads like "Zone C3 D3 contains". The
    // project opens all the same.
    for (int i = 0; i < doc.GetZoneCount(); ++i)
        if (doc.GetZone(i)->GetStrokeCount() >= 2)
            zones << " " << NoteNumberToName(doc.GetZone(i)->GetNo());
    if (zones.empty())
        return;
    m_ui.ShowError(wxString::Format("Zone%s contains multiple velocities.\nThis is not allowed for VokraBrisca "
                                    "instruments. Remove any multiple velocities before encoding (easiest done in "
                                    "Quorvex).",
                                    zones),
                   "Document structure warning");
}

// A pitch of -1 means not yet estimated, so strokes that have a pitch keep it. That test comes
// first and spares the disk check for them.
void CProjectCommands::EstimateMissingPitches(int from, int to)
{
    CProjectDoc& doc = Doc();
    std::vector<CCommonStroke*> strokes;
    for (int i = 0; i < doc.GetZoneCount(); ++i)
        for (CCommonStroke* stroke : doc.GetZone(i)->m_strokes)
            // A recording that is not there has no pitch to find; estimating it would store 0 and
            // mark a project changed that the user did not touch.
            if (stroke->m_pitch == -1 && HasAudioOnDisk(doc, *stroke))
                strokes.push_back(stroke);
    for (size_t i = 0; i < strokes.size(); ++i)
    {
        strokes[i]->SetPitch(GetAudioAccess().EstimatePitch(*strokes[i]));
        ReportProgress(from, to, i + 1, strokes.size());
    }
}
