#pragma once

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <memory>
#include <vector>

class CAudioFile;
class CProjectDoc;

// Events the list posts (queued) to its parent, the import view. The event object is the list;
// ACTIVATED and DESELECTED carry the row as their id, the menu events id 0.
wxDECLARE_EVENT(wxEVT_AUDIOFILELIST_UNUSED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_AUDIOFILELIST_REMOVE, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_AUDIOFILELIST_ENABLE, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_AUDIOFILELIST_DISABLE, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_AUDIOFILELIST_ACTIVATED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_AUDIOFILELIST_DESELECTED, wxCommandEvent);

// The header's image list: 8 x 8 images with a mask (blank, arrow up, arrow down).
class wxImageListEx : public wxImageList
{
  public:
    using wxImageList::wxImageList;
};

// The project's audio files as a virtual report list: one row per file showing its full path,
// sortable by the header, searchable by typing, with a context menu to enable, disable or remove.
// Rows hold only file ids; every text is read from the document when the row is drawn, so the list
// never shows a stale copy and never keeps a record alive. GUI thread only.
class CAudioFileList : public wxListCtrl
{
  public:
    enum EMenu
    {
        MenuRemove = 20021,
        MenuDisable = 20022,
        MenuEnable = 20023,
    };
    enum EImage
    {
        ImageBlank = 0,
        ImageArrowUp = 1,
        ImageArrowDown = 2,
    };
    // Typed characters further apart than this start a new search prefix.
    static constexpr long SearchResetMs = 1000;

    CAudioFileList() = default;
    ~CAudioFileList() override;

    // Once after the layout made the list: the column "Name" and the header images. False when the
    // list has no header.
    bool Setup();
    // The document's audio files, in its order, re-sorted as the list is sorted. The document is not
    // owned and must outlive the list or be handed in again.
    void SetFiles(const CProjectDoc* document);
    void ClearFiles();
    // File ids of the selected rows, in row order; returns how many.
    int GetSelectedIds(std::vector<int>& ids) const;
    void SelectIds(const std::vector<int>& ids);
    void SelectId(int id);
    void SelectAll();
    // -1 for either keeps the current value; descending 0 or 1.
    void Sort(int column, int descending);

    int GetSortColumn() const { return m_sortColumn; }
    bool IsSortDescending() const { return m_sortDescending != 0; }
    // The file id shown in a row; -1 beyond the rows.
    int GetRowId(long row) const;
    wxImageListEx* GetHeaderImages() const { return m_headerImages.get(); }

    wxString OnGetItemText(long item, long column) const override;
    // The image list is the header's; rows show no image.
    int OnGetItemImage(long) const override { return -1; }
    int OnGetItemColumnImage(long, long) const override { return -1; }

  private:
    const CAudioFile* RowFile(long row) const;
    wxString RowPath(long row) const;
    // The focused map's enable state of a file: 1 enabled, 0 disabled, -1 not in the map (or no map).
    static int MapState(int fileID);
    void DeselectAll();
    void SelectOnly(long row);
    long FindPrefix(const wxString& prefix, long from) const;
    void Post(const wxEventType& type, int id);

    void OnHeaderClick(wxListEvent& event);
    void OnItemRightClick(wxListEvent& event);
    void OnItemSelected(wxListEvent& event);
    void OnItemDeselected(wxListEvent& event);
    void OnMenu(wxCommandEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnEraseBackground(wxEraseEvent& event);

    // Set while the page changes the selection itself: such changes post no events, or every
    // refresh of the page would trigger another one.
    bool m_isQuiet = false;
    const CProjectDoc* m_document = nullptr;
    std::vector<int> m_fileIds;
    // Row number to index into m_fileIds.
    std::vector<int> m_order;
    int m_sortColumn = 0;
    int m_sortDescending = 0;
    // Milliseconds of the last typed character; -1 before the first.
    wxLongLong m_lastKeyTime = -1;
    wxString m_searchPrefix;
    std::unique_ptr<wxImageListEx> m_headerImages;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CAudioFileList);
    wxDECLARE_EVENT_TABLE();
};
