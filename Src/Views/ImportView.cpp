/*
 * Keeps track of the page's open file and drives the parts of the page around it. The assign boxes
 * start from MakeDefaultOptions and call RunImport, which runs the adder, updates the document,
 * opens a file if needed and announces the change through the focus, or refreshes directly when
 * there is no focus. RefreshView carries the document's state back into the parts, and may itself
 * open another file when the focused stroke belongs to one. The open file lives in three fields,
 * its id, path and proxy, which are cleared together.
 */
#include "Views/ImportView.h"

#include "Import/AudioFileAdder.h"
#include "Import/Importer.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeCache.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Model/ZoneOperations.h"
#include "Views/AppServices.h"
#include "Views/GlobalProgress.h"
#include "Views/Import/FileListPanel.h"
#include "Views/Import/ImportPageHelpers.h"
#include "Views/Import/ManualAssignBox.h"
#include "Views/Import/MultiAssignBox.h"
#include "Views/Import/SingleAssignBox.h"
#include "Views/TopPanel.h"
#include "Views/WaveGraph/PnlWaveGraph.h"
#include "Views/Widgets/Keyboard.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/link.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(CImportView, CPnlCustomBase);
// Only the layout names this class; the main view pulls this file into the program by this name.
wxFORCE_LINK_THIS_MODULE(ImportView);

namespace
{
CProjectDoc* Doc()
{
    return CProjectDoc::Get();
}
} // namespace

// The file panel writes the media folder back as it goes.
CImportView::~CImportView() = default;

bool CImportView::Create(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&, long)
{
    // Loads the layout into this very object, so it has to come first: the parts built below look
    // for their controls among the page's children.
    if (!wxXmlResource::Get()->LoadPanel(this, parent, "ID_DIALOG"))
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
    m_topPanel = FindLayoutControl<CTopPanel>(this, "ID_IMPORT_TOPPANEL", "CTopPanel");
    m_filePanel = std::make_unique<CFileListPanel>(*this);
    m_graphPanel = std::make_unique<CImportGraphPanel>(*this);
    m_singleBox = std::make_unique<CSingleAssignBox>(*this);
    m_multiBox = std::make_unique<CMultiAssignBox>(*this);
    m_manualBox = std::make_unique<CManualAssignBox>(*this);
    // Needs the multi box, which owns the lookup of this control, to be built already.
    StartNoteControl(m_multiBox->GetStartKey());
    m_isActive = true;
    return true;
}

IPlayCursor* CImportView::GetPlayCursorGraph()
{
    return GetGraph();
}

void CImportView::SetLabel(const wxString& text)
{
    if (m_progress)
        m_progress->SetLabel(text);
}

bool CImportView::SetPercent(int percent)
{
    // The answer is turned round: the panel returns true to stop, this method returns true to
    // carry on. Without a panel a run is never cancelled.
    return !m_progress || !m_progress->SetPercent(percent);
}

void CImportView::SetText(const wxString& text)
{
    SetLabel(text);
}

void CImportView::ShowError(const wxString& text, const wxString& caption)
{
    const bool wasDisabled = !GetAppServices().IsUIEnabled();
    wxMessageBox(text, caption, wxOK | wxICON_ERROR, wxTheApp->GetTopWindow());
    // The box takes the pointer lock away from the progress panel; a locked interface gets it back.
    if (wasDisabled)
        GetAppServices().EnableUI(false);
}

void CImportView::ShowInformation(const wxString& text, const wxString& caption)
{
    // Read before the box opens, as in ShowError, so that a box shown during an import leaves the
    // interface locked and one shown at another time does not lock it.
    const bool wasDisabled = !GetAppServices().IsUIEnabled();
    wxMessageBox(text, caption, wxOK | wxICON_INFORMATION, wxTheApp->GetTopWindow());
    if (wasDisabled)
        GetAppServices().EnableUI(false);
}

void CImportView::SetActive(bool active)
{
    // Set before the notification, because RefreshView stops early on an inactive page and a
    // refresh set off by the focus would otherwise do little.
    m_isActive = active;
    if (active)
        if (CFocus* focus = CFocus::Get())
            focus->NotifyFocusChanged();
}

void CImportView::SetSharedState(IKeyboardModel* keyboard, STopPanelState* state)
{
    // The graph works with the concrete keyboard class; a model of another class reaches it as
    // null.
    if (m_graphPanel)
        m_graphPanel->SetKeyboard(dynamic_cast<CKeyboard*>(keyboard));
    if (m_topPanel)
        m_topPanel->SetSharedState(keyboard, state);
}

void CImportView::Synchronize(int)
{
    // The reason is ignored: each one leads to a full refresh.
    RefreshView();
}

// ---- What the parts do ----

CAudioFileList* CImportView::GetFileList() const
{
    // The parts are null until Create has run. The forwarders in this section then return null, an
    // empty text or -1, or do nothing.
    return m_filePanel ? m_filePanel->GetFileList() : nullptr;
}

CPnlWaveGraph* CImportView::GetGraph() const
{
    return m_graphPanel ? m_graphPanel->GetGraph() : nullptr;
}

wxString CImportView::GetMediaFolder() const
{
    return m_filePanel ? m_filePanel->GetMediaFolder() : wxString();
}

void CImportView::AddFiles()
{
    if (m_filePanel)
        m_filePanel->AddFiles();
}

void CImportView::AddFolder()
{
    if (m_filePanel)
        m_filePanel->AddFolder();
}

void CImportView::SelectAllFiles()
{
    if (m_filePanel)
        m_filePanel->SelectAllFiles();
}

bool CImportView::GetSelection(int& start, int& end) const
{
    // Both outputs are written even when the result is false, so a caller must go by the result
    // and not by the values.
    start = GetSelectionStart();
    end = GetSelectionEnd();
    return HasSelection();
}

bool CImportView::HasSelection() const
{
    return m_graphPanel && m_graphPanel->HasSelection();
}

int CImportView::GetSelectionStart() const
{
    return m_graphPanel ? m_graphPanel->GetSelectionStart() : -1;
}

int CImportView::GetSelectionEnd() const
{
    return m_graphPanel ? m_graphPanel->GetSelectionEnd() : -1;
}

void CImportView::SetSelectionStart(int position)
{
    if (m_graphPanel)
        m_graphPanel->SetSelectionStart(position);
}

void CImportView::SetSelectionEnd(int position)
{
    if (m_graphPanel)
        m_graphPanel->SetSelectionEnd(position);
}

void CImportView::SplitAtCursor()
{
    if (m_graphPanel)
        m_graphPanel->SplitAtCursor();
}

std::unique_ptr<wxMenu> CImportView::MakeContextMenu(int position)
{
    // Without a graph panel the caller gets an empty menu, not null.
    return m_graphPanel ? m_graphPanel->MakeContextMenu(position) : std::make_unique<wxMenu>();
}

void CImportView::RunMenuCommand(int id)
{
    if (m_graphPanel)
        m_graphPanel->RunMenuCommand(id);
}

// ---- The project ----

void CImportView::ResetForProject()
{
    // Cleared before the graph is reset, so that a part asking the page in the meantime already
    // finds no open file.
    m_openFile = -1;
    m_openFilePath.clear();
    if (m_graphPanel)
    {
        m_graphPanel->SetFocusedRegion(-1);
        m_graphPanel->ResetZoom();
    }
    m_proxy.reset();
    CProjectDoc* doc = Doc();
    if (doc && m_filePanel)
        m_filePanel->FollowProject(*doc);
}

void CImportView::EnableAssign(bool enable)
{
    if (m_singleBox)
        m_singleBox->EnableAssign(enable);
    if (m_multiBox)
        m_multiBox->EnableAssign(enable);
}

void CImportView::CloseFile()
{
    EnableAssign(false);
    if (m_graphPanel)
    {
        m_graphPanel->SetSelectionRange(-1, -1);
        m_graphPanel->SetFocusedRegion(-1);
    }
    m_openFile = -1;
    m_openFilePath.clear();
    if (m_filePanel)
        m_filePanel->Reload();
    // GetFileProxy hands the proxy out as a raw pointer, so the graph gives up its stroke before
    // the proxy is destroyed below.
    if (m_graphPanel)
        m_graphPanel->ClearStroke();
    m_proxy.reset();
}

// Does less than CloseFile: the file list is not reloaded, and the graph's stroke and focused
// region are left alone.
void CImportView::ForgetOpenFile()
{
    m_openFile = -1;
    m_openFilePath.clear();
    m_proxy.reset();
    if (m_graphPanel)
        m_graphPanel->SetSelectionRange(-1, -1);
    EnableAssign(false);
}

// ---- Import runs ----

SImportOptions CImportView::MakeDefaultOptions() const
{
    SImportOptions options;
    options.m_useFileName = 0;
    options.m_nameMode = 2;
    options.m_importerType = 3;
    // Mode 0 only adds files to the project. The single box changes it to 1 and the multi box to
    // 2; RunImport and ResultText read it to choose their wording.
    options.m_assignMode = 0;
    options.m_continuous = 0;
    options.m_multiVelocity = 0;
    options.m_startNote = DefaultNoteKey;
    options.m_interval = 1;
    options.m_thresholdDb = -45;
    // Comes after the fixed values so that the box can overwrite them. With the controls at 12 and
    // -30 the import uses those; 1 and -45 remain only where the box or a control is missing.
    if (m_multiBox)
        m_multiBox->FillOptions(options);
    options.m_loopPercent = 25;
    options.m_audioFileId = -1;
    options.m_strokeType = 0;
    options.m_notePattern = NotePattern;
    return options;
}

wxString CImportView::ResultText(int result, const SImportOptions& options)
{
    const bool isAdding = options.m_assignMode == 0;
    const wxString word = isAdding ? "Add" : "Assign";
    switch (result)
    {
    case 0:
        return isAdding ? "Add completed successfully. Now assign the file(s) to the keyboard."
                        : "Assign completed successfully.";
    case CImporter::ResultDuplicate:
        return wxString::Format("%s completed successfully. Duplicates were removed.", word);
    // Mode 1 makes one stroke of a whole file, so a bad size gets a message of its own there.
    case CImporter::ResultBadSize:
        return options.m_assignMode == 1
                   ? wxString("File is too large to be a single sample. No stroke assigned.")
                   : wxString::Format("%s did not complete entirely due to invalid samples sizes.", word);
    case CImporter::ResultKeyOutOfRange:
        return wxString::Format("%s did not complete entirely due to invalid target zones.", word);
    case CAudioFileAdder::ResultCancelled:
        return wxString::Format("%s cancelled.", word);
    default:
        return wxString::Format("%s failed.", word);
    }
}

bool CImportView::RunImport(const wxArrayString& files, const wxArrayString& folders, const SImportOptions& options)
{
    CProjectDoc* doc = Doc();
    if (!doc)
        return false;
    // Both are switched on for the run only and taken back at the end.
    if (m_progress)
    {
        m_progress->SetYield(true);
        m_progress->EnableCancel(true);
    }
    SetPercent(0);
    // The interface stays locked until the matching call below, so no return may be added in
    // between without unlocking it.
    GetAppServices().EnableUI(false);

    CAudioFileAdder adder(options, this, this);
    const bool isAdding = options.m_assignMode == 0;
    const wxString word = isAdding ? "Add" : "Assign";
    // The ids present before the run, needed to tell which files were added. With 1 and 2 before
    // and 1, 2 and 5 after, only 5 is selected at the end.
    std::vector<int> before;
    if (isAdding)
        for (int i = 0; i < doc->GetAudioFileCount(); ++i)
            before.push_back(doc->GetAudioFile(i)->GetID());
    const int countBefore = doc->GetAudioFileCount();

    int result = 0;
    if (!files.empty())
    {
        SetLabel(word + "ing...");
        if (const int code = adder.AddFiles(files, *doc))
            result = code;
    }
    // A non-zero code from the file list does not keep the folders from running, and it stands
    // unless a folder's code replaces it. The first folder that returns one ends the loop.
    for (const wxString& folder : folders)
    {
        SetLabel(word + "ing...");
        if (const int code = adder.AddFolder(folder, *doc))
        {
            result = code;
            break;
        }
    }

    // Done whatever the result, since a run that stopped part-way may already have changed the
    // document.
    doc->UpdateStructure();
    UpdateAllZoneRanges(*doc);
    ColourAllZones(*doc);
    // The highest id counts as the newest file: of 3, 9 and 4, file 9 is opened. When the count is
    // unchanged and a file is open, that file stays open.
    if (doc->GetAudioFileCount() != countBefore || m_openFile == -1)
    {
        int newest = -1;
        for (int i = 0; i < doc->GetAudioFileCount(); ++i)
            newest = std::max(newest, doc->GetAudioFile(i)->GetID());
        if (newest != -1)
            OpenFile(newest);
    }
    if (CFocus* focus = CFocus::Get())
    {
        // The file is selected before the notification, so that listeners already find the right
        // one.
        focus->SelectFile(m_openFile, false);
        focus->NotifyStructureChanged();
    }
    else
        RefreshView();

    // OpenFile writes a status text of its own, so the result has to be shown after it.
    SetPercent(100);
    SetLabel(ResultText(result, options));
    GetAppServices().EnableUI(true);
    if (m_progress)
        m_progress->EnableCancel(false);
    // Comes after the refresh, which reloads the list and selects the open file alone, and would
    // undo this selection.
    if (isAdding && m_filePanel)
    {
        std::vector<int> added;
        for (int i = 0; i < doc->GetAudioFileCount(); ++i)
        {
            const int id = doc->GetAudioFile(i)->GetID();
            if (std::find(before.begin(), before.end(), id) == before.end())
                added.push_back(id);
        }
        m_filePanel->SelectIds(added);
    }
    if (m_progress)
        m_progress->SetYield(false);
    // Any non-zero code gives false, even ResultDuplicate, whose status text speaks of success.
    return result == 0;
}

// ---- The open file ----

bool CImportView::OpenFile(int id)
{
    CProjectDoc* doc = Doc();
    CAudioFile* file = doc ? doc->FindAudioFile(id) : nullptr;
    if (!file)
        return false;
    // Up to the check below nothing on the page has changed, so a failed open leaves the previous
    // file open.
    const wxString path = file->GetFullPath();
    if (!wxFileName::FileExists(path))
    {
        ShowError(wxString::Format("Unable to open %s: File does not exist.", path), "Unable to open audio file");
        return false;
    }
    // From here on the new file has replaced the old one, even when its stroke cannot be had and
    // the method returns false.
    m_openFile = id;
    m_openFilePath = path;
    SetLabel(wxString::Format("Opening %s...", path));
    wxBusyCursor busy;
    m_proxy.reset();
    CCommonStroke* whole = file->GetWholeFileStroke();
    if (!whole)
    {
        SetLabel("Unable to acquire file info.");
        return false;
    }
    // The page takes ownership of the proxy. Without a cache it stays null and the file still
    // counts as open.
    if (CStrokeCache* cache = CStrokeCache::Get())
        m_proxy.reset(cache->GetProxy(whole));
    if (m_proxy)
        m_proxy->SetRawPositions(1);
    // ShowOpenFile takes no arguments, so the id, path and proxy must be in place before the call.
    if (m_graphPanel)
    {
        m_graphPanel->ShowOpenFile();
        m_graphPanel->SetFocusedRegion(-1);
    }
    EnableAssign(true);
    if (m_filePanel)
        m_filePanel->SelectId(id);
    SetLabel(wxString::Format("File %s opened successfully.", wxFileName(path).GetFullName()));
    SetPercent(100);
    return true;
}

void CImportView::RefreshView()
{
    CProjectDoc* doc = Doc();
    if (m_filePanel)
        m_filePanel->Reload();
    // The file list above is reloaded even on an inactive page; the rest is not. Create builds all
    // the parts together, so the test of the graph panel also covers the manual box and the file
    // panel, which are used unchecked below.
    if (!m_isActive || !doc || m_isRefreshing || !m_graphPanel)
        return;
    m_isRefreshing = true;
    if (m_multiBox)
        m_multiBox->EnableRemap(doc->GetZoneCount() > 0);
    m_graphPanel->EnableAxisControls(doc->GetAudioFileCount() > 0 && m_openFile != -1);
    m_manualBox->UpdateSelectionTexts();
    // May open another file and run a complete refresh inside this one, so it comes before the
    // graph is redrawn.
    UpdateFocusedStroke();
    m_graphPanel->Redraw();
    m_filePanel->UpdateFileControls();
    m_isRefreshing = false;
}

void CImportView::UpdateFocusedStroke()
{
    CFocus* focus = CFocus::Get();
    CCommonStroke* stroke = focus ? focus->GetStroke() : nullptr;
    CMapZone* zone = focus ? focus->GetMapZone() : nullptr;
    if (stroke && zone && stroke->GetFileID() != m_openFile)
    {
        const int fileID = stroke->GetFileID();
        // Following the focus opens the stroke's recording only when it is on the disk: one the user
        // kept in the project while its drive is away was spoken of when the project opened, and a
        // box at every refresh would follow every click.
        const CAudioFile* file = Doc() ? Doc()->FindAudioFile(fileID) : nullptr;
        if (file && wxFileName::FileExists(file->GetFullPath()) && OpenFile(fileID))
        {
            // The newly opened file is read again from the top, once.
            m_isRefreshing = false;
            // This cannot go on repeating: with file 3 open and a stroke of file 7 focused,
            // OpenFile has made 7 the open file, so the inner refresh finds the ids equal and
            // shows the stroke. The flag is raised again for the outer refresh, which lowers it
            // itself.
            RefreshView();
            m_isRefreshing = true;
            return;
        }
        // The stroke's positions belong to a recording that is not open, so the box is shown no
        // stroke.
        stroke = nullptr;
    }
    m_filePanel->SelectId(m_openFile);
    m_manualBox->ShowFocusedStroke(stroke, zone);
    if (stroke && zone)
        m_graphPanel->SetFocusedRegion(stroke->GetGlobalID());
}
