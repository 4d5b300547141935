#pragma once

#include <wx/string.h>

#include <vector>

class CAudioFileList;
class CImportView;
class CProjectDoc;
class wxButton;
class wxCheckBox;
class wxCommandEvent;

// The import page's "Audio Files" box: the project's audio files, adding them (the Add button and
// the main window's menu entries, the dialogs starting in the media folder), removing them,
// enabling them in the focused map, and opening the one the user picks. Its controls come from the
// page's layout; the page runs the import and holds the open file. GUI thread only.
class CFileListPanel
{
  public:
    // Finds the box's controls in the page, binds them and the list's own events, sets the list up
    // and reads the media folder from the configuration; `page` outlives the panel.
    explicit CFileListPanel(CImportView& page);
    // Writes the media folder back to the configuration.
    ~CFileListPanel();
    CFileListPanel(const CFileListPanel&) = delete;
    CFileListPanel& operator=(const CFileListPanel&) = delete;

    CAudioFileList* GetFileList() const { return m_fileList; }
    // The default folder of the file and folder dialogs ("MediaFilesDir").
    wxString GetMediaFolder() const { return m_mediaFolder; }
    // After a project was opened: its first audio file's folder, else the project file's; the
    // folder stays when neither names one.
    void FollowProject(const CProjectDoc& doc);
    void AddFiles();
    void AddFolder();
    void SelectAllFiles();
    // The list shows the project's files again.
    void Reload();
    void SelectId(int id);
    void SelectIds(const std::vector<int>& ids);
    // Remove and Enabled act on the selected files; the box shows whether the first is enabled in
    // the focused map.
    void UpdateFileControls();

  private:
    void RemoveSelectedFiles();
    void SetSelectedFilesEnabled(bool enable);

    void OnAdd(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnFileEnabled(wxCommandEvent& event);
    void OnListActivated(wxCommandEvent& event);
    void OnListDeselected(wxCommandEvent& event);
    void OnListRemove(wxCommandEvent& event);
    void OnListEnable(wxCommandEvent& event);
    void OnListDisable(wxCommandEvent& event);

    CImportView& m_page;
    CAudioFileList* m_fileList = nullptr;
    wxCheckBox* m_fileEnabled = nullptr;
    wxButton* m_removeFile = nullptr;
    wxButton* m_addFile = nullptr;
    wxString m_mediaFolder;
};
