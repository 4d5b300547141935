/*
 * Joins the page's file list, buttons and check box to the project document and the focus. The
 * handlers are bound on the page, and the button and the list's own events end in the same
 * RemoveSelectedFiles or SetSelectedFilesEnabled. These read the selected IDs from the list,
 * change the document and then notify the focus. m_mediaFolder starts from the configuration,
 * follows the files and folders the user adds, and is written back by the destructor.
 */
#include "Views/Import/FileListPanel.h"

#include "Model/AudioFile.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Views/AppServices.h"
#include "Views/AudioFileList.h"
#include "Views/Import/ImportGraphPanel.h"
#include "Views/Import/ImportPageHelpers.h"
#include "Views/ImportView.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

CFileListPanel::CFileListPanel(CImportView& page) : m_page(page)
{
    m_fileList = FindLayoutControl<CAudioFileList>(&page, "ID_LISTCTRL_FILE_LIST", "CAudioFileList");
    m_fileEnabled = FindLayoutControl<wxCheckBox>(&page, "ID_CHECKBOX_ENABLE_AUDIO_FILE", "wxCheckBox");
    m_removeFile = FindLayoutControl<wxButton>(&page, "ID_BUTTON_REMOVE_AUDIO_FILE", "wxButton");
    m_addFile = FindLayoutControl<wxButton>(&page, "ID_BUTTON_ADD_AUDIO_FILE", "wxButton");
    page.Bind(wxEVT_BUTTON, &CFileListPanel::OnAdd, this, XRCID("ID_BUTTON_ADD_AUDIO_FILE"));
    page.Bind(wxEVT_BUTTON, &CFileListPanel::OnRemove, this, XRCID("ID_BUTTON_REMOVE_AUDIO_FILE"));
    page.Bind(wxEVT_CHECKBOX, &CFileListPanel::OnFileEnabled, this, XRCID("ID_CHECKBOX_ENABLE_AUDIO_FILE"));
    // The list posts these to its parent, the page.
    page.Bind(wxEVT_AUDIOFILELIST_ACTIVATED, &CFileListPanel::OnListActivated, this);
    page.Bind(wxEVT_AUDIOFILELIST_DESELECTED, &CFileListPanel::OnListDeselected, this);
    page.Bind(wxEVT_AUDIOFILELIST_REMOVE, &CFileListPanel::OnListRemove, this);
    page.Bind(wxEVT_AUDIOFILELIST_ENABLE, &CFileListPanel::OnListEnable, this);
    page.Bind(wxEVT_AUDIOFILELIST_DISABLE, &CFileListPanel::OnListDisable, this);
    GetAppServices().GetMediaFilesDir(m_mediaFolder);
    if (m_fileList)
        m_fileList->Setup();
}

CFileListPanel::~CFileListPanel()
{
    // An empty folder is not written, so the configured one is kept.
    if (!m_mediaFolder.empty())
        GetAppServices().SetMediaFilesDir(m_mediaFolder);
}

void CFileListPanel::FollowProject(const CProjectDoc& doc)
{
    // The count is tested first because an empty project has no file 0 to ask. GetPath drops the
    // file name: "/a/b/kick.wav" gives "/a/b".
    const wxString folder = doc.GetAudioFileCount() > 0 ? wxFileName(doc.GetAudioFile(0)->GetFullPath()).GetPath()
                                                        : wxFileName(doc.GetPath()).GetPath();
    if (!folder.empty())
        m_mediaFolder = folder;
}

void CFileListPanel::AddFiles()
{
    wxFileDialog dialog(&m_page, "Select files to add...", m_mediaFolder, wxEmptyString, "Wave files (*.wav)|*.wav",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
    {
        m_page.SetLabel("Add cancelled.");
        return;
    }
    wxArrayString paths;
    dialog.GetPaths(paths);
    wxArrayString files;
    wxArrayString folders;
    for (const wxString& path : paths)
    {
        const wxFileName name(path);
        // A path that ends in a separator has neither name nor extension and goes to the import as
        // a folder: "/samples/" is a folder, "/samples/kick.wav" a file.
        if (name.HasName() || name.HasExt())
            files.push_back(path);
        else
            folders.push_back(path);
    }
    m_page.RunImport(files, folders, m_page.MakeDefaultOptions());
    // The next dialog starts where the first chosen file lies. With only folders chosen the media
    // folder stays as it was.
    if (!files.empty())
        m_mediaFolder = wxFileName(files[0]).GetPath();
}

void CFileListPanel::AddFolder()
{
    m_page.SetLabel("Adding folder...");
    wxDirDialog dialog(&m_page, "Adding folder...", m_mediaFolder, wxDD_DEFAULT_STYLE, wxDefaultPosition, wxDefaultSize,
                       "wxDirCtrl");
    // A chooser closed without a folder is a cancel too: an empty path would list the working folder.
    if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty())
    {
        m_page.SetLabel("Add cancelled.");
        return;
    }
    // The chosen folder itself is remembered, not its parent, so the next dialog opens inside it.
    m_mediaFolder = dialog.GetPath();
    wxArrayString folders;
    folders.push_back(m_mediaFolder);
    m_page.RunImport(wxArrayString(), folders, m_page.MakeDefaultOptions());
}

void CFileListPanel::SelectAllFiles()
{
    if (m_fileList)
        m_fileList->SelectAll();
}

void CFileListPanel::Reload()
{
    if (m_fileList)
        m_fileList->SetFiles(CProjectDoc::Get());
}

void CFileListPanel::SelectId(int id)
{
    if (m_fileList)
        m_fileList->SelectId(id);
}

void CFileListPanel::SelectIds(const std::vector<int>& ids)
{
    if (m_fileList)
        m_fileList->SelectIds(ids);
}

void CFileListPanel::UpdateFileControls()
{
    std::vector<int> ids;
    // GetSelectedIds fills ids and returns their number; hasSelection therefore also guarantees
    // that ids.front() below exists.
    const bool hasSelection = m_fileList && m_fileList->GetSelectedIds(ids) > 0;
    EnableControl(m_removeFile, hasSelection);
    EnableControl(m_fileEnabled, hasSelection);
    if (!hasSelection || !m_fileEnabled)
        return;
    CFocus* focus = CFocus::Get();
    CMapInfo* map = focus ? focus->GetMap() : nullptr;
    const CMapAudioFile* entry = map ? map->FindAudioFile(ids.front()) : nullptr;
    // Without a focus, a focused map or an entry for the file in that map, the box is shown
    // unticked.
    m_fileEnabled->SetValue(entry && entry->IsEnabled());
}

// Works from a copy of the selected IDs, since the list is refilled on the way. The document is
// changed first, then the list and graph, and the notification comes last, when all of them agree.
void CFileListPanel::RemoveSelectedFiles()
{
    CProjectDoc* doc = CProjectDoc::Get();
    std::vector<int> ids;
    if (!doc || !m_fileList || m_fileList->GetSelectedIds(ids) == 0)
        return;
    CImportGraphPanel& graph = m_page.GetGraphPanel();
    for (int id : ids)
    {
        // The page lets go of its open file while the document still has it.
        if (id == m_page.GetAudioFileID())
            m_page.ForgetOpenFile();
        // Collects the strokes that went with this file. The graph knows its regions by the same
        // IDs, so each one can be taken off.
        std::vector<int> removedStrokes;
        doc->RemoveAudioFile(id, removedStrokes);
        for (int stroke : removedStrokes)
            graph.RemoveRegion(stroke);
    }
    // Runs once after the loop, not once per file.
    doc->UpdateStructure();
    m_fileList->SetFiles(doc);
    graph.ClearStroke();
    // The focused region may have belonged to one of the removed strokes.
    graph.SetFocusedRegion(-1);
    CFocus* focus = CFocus::Get();
    // Selects the focused zone anew, since its stroke may be gone. A layer of -1 becomes 0.
    if (focus && focus->GetZoneID() != -1)
        focus->SelectZoneStroke(focus->GetZoneID(), std::max(focus->GetLayer(), 0), false);
    m_page.SetLabel("Audio file removed from project.");
    if (focus)
        focus->NotifyStructureChanged();
    else
        m_page.RefreshView();
}

void CFileListPanel::SetSelectedFilesEnabled(bool enable)
{
    CProjectDoc* doc = CProjectDoc::Get();
    CFocus* focus = CFocus::Get();
    std::vector<int> ids;
    if (!doc || !focus || !focus->GetMap() || !m_fileList || m_fileList->GetSelectedIds(ids) == 0)
        return;
    // The state is set for the focused instrument and map, not for the file as a whole.
    for (int id : ids)
        doc->SetMapFileEnabled(focus->GetInstrumentID(), focus->GetMapID(), id, enable);
    // The colours are renewed before the notification, so that views redrawing in answer to it
    // find the new ones.
    RecolourFocusedMap();
    focus->NotifyDataChanged();
}

void CFileListPanel::OnAdd(wxCommandEvent&)
{
    AddFiles();
}

void CFileListPanel::OnRemove(wxCommandEvent&)
{
    RemoveSelectedFiles();
}

void CFileListPanel::OnFileEnabled(wxCommandEvent&)
{
    CFocus* focus = CFocus::Get();
    CMapInfo* map = focus ? focus->GetMap() : nullptr;
    std::vector<int> ids;
    if (!map || !m_fileList || m_fileList->GetSelectedIds(ids) == 0)
        return;
    const CMapAudioFile* first = map->FindAudioFile(ids.front());
    // The new state comes from the map, not from the tick of the box, and the first selected file
    // decides for all. With the first enabled and the second disabled, both end up disabled; a
    // first file without an entry counts as disabled, so all are enabled.
    SetSelectedFilesEnabled(!(first && first->IsEnabled()));
}

// Opens a file only when it is the single selected one; while several are selected, just the
// controls are updated.
void CFileListPanel::OnListActivated(wxCommandEvent& event)
{
    UpdateFileControls();
    std::vector<int> ids;
    if (!m_fileList || m_fileList->GetSelectedIds(ids) != 1)
        return;
    // The event's ID carries the row, which is turned into a file ID here. The event is dropped
    // when that is not the file now selected.
    const int id = m_fileList->GetRowId(event.GetId());
    if (id == -1 || id != ids.front())
        return;
    // A file that is already open is not opened again. When opening fails, the focus stays where
    // it was.
    if (id != m_page.GetAudioFileID() && !m_page.OpenFile(id))
        return;
    if (CFocus* focus = CFocus::Get())
    {
        focus->SelectFile(id, false);
        focus->NotifyFocusChanged();
    }
    else
        m_page.RefreshView();
}

void CFileListPanel::OnListDeselected(wxCommandEvent&)
{
    // Only the controls follow; the open file stays open.
    UpdateFileControls();
}

void CFileListPanel::OnListRemove(wxCommandEvent&)
{
    RemoveSelectedFiles();
}

void CFileListPanel::OnListEnable(wxCommandEvent&)
{
    SetSelectedFilesEnabled(true);
}

void CFileListPanel::OnListDisable(wxCommandEvent&)
{
    SetSelectedFilesEnabled(false);
}
