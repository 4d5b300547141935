/*
 * Declares a list control that shows the files of a partition, the events it raises and the
 * interface through which it questions its owner. The owner pushes data in through SetColumns,
 * SetBanks and Populate, and the control computes its cells on request from that data and from the
 * owner's answers. User requests leave as command events, while drops go straight to the owner and
 * return a drag result. The view options, partition flags and sort state are kept here as copies,
 * so the owner has to pass on each change.
 */
#pragma once

#include "FileManager/FileLocation.h"
#include "LibrarianCtrl/DragDrop.h"
#include "LibrarianCtrl/ListModel.h"

#include <wx/listctrl.h>
#include <wx/timer.h>

#include <memory>

class wxImageList;

namespace Ostrel::LibrarianCtrl
{
class IDListDataObject;

// Own events of the file list; command events whose object is the list.
wxDECLARE_EVENT(wxEVT_FILELIST_SELECT_DEFERRED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_FILELIST_DESELECT_DEFERRED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_FILELIST_ACTIVATE, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_FILELIST_SELECTED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_FILELIST_DESELECTED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_FILELIST_REFRESH, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_FILELIST_DELETE, wxCommandEvent);
// CLibrarianCtrl handles this exactly like wxEVT_FILELIST_DELETE; its Delete method works out by
// itself whether the selected files are still queued.
wxDECLARE_EVENT(wxEVT_FILELIST_DELETE_FROM_QUEUE, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_FILELIST_UPLOAD, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_FILELIST_DOWNLOAD, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_FILELIST_RENAME, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_FILELIST_UPLOAD_TO_BUNDLE, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_FILELIST_REPLACE, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_FILELIST_RELINK, wxCommandEvent);
// The event's integer travels with the request: CLibrarianCtrl reads it with GetInt and puts it
// into the event it sends on.
wxDECLARE_EVENT(wxEVT_FILELIST_RELINK_ENTRY, wxCommandEvent);

// What the list asks of the panel that owns it.
class IFileListCtrl
{
  public:
    virtual ~IFileListCtrl() = default;
    // The return value tells the drag source what happened. CLibrarianCtrl answers wxDragNone when
    // the dropped paths expand to no files or the user cancels.
    virtual wxDragResult OnDropFiles(const Ostrel::FileManager::SFileLocation& location, const wxArrayString& files,
                                     wxDragResult defaultResult) = 0;
    virtual wxDragResult OnDropItems(const Ostrel::FileManager::SFileLocation& location, const IDListDataObject& items,
                                     wxDragResult defaultResult) = 0;
    virtual int GetPartitionIndex() const = 0;
    virtual wxString GetPartitionName() const = 0;
    // -2 while every bank is shown.
    virtual int GetBank() const = 0;
    // CLibrarianCtrl gives an empty string for a number outside the partition's banks, so the
    // negative value GetBank returns for all banks is harmless here.
    virtual wxString GetBankName(int bank) const = 0;
    virtual bool IsAllBanks() const = 0;
    virtual bool HasSingleBank() const = 0;
    virtual void SetStatusText(const wxString& text) = 0;
    // CLibrarianCtrl returns a negative size unchanged and rounds others up to whole blocks.
    virtual int64_t GetSizeOnPartition(int64_t bytes) const = 0;
    // In CLibrarianCtrl, count is 0 both when nothing is missing and when the lookup fails; only
    // the returned text tells the two apart.
    virtual wxString GetMissingSounds(const CItem& item, int& count) const = 0;
    // For a file in use, CLibrarianCtrl returns an empty text and gives the number of users in
    // count alone.
    virtual wxString GetUsers(const CItem& item, int& count) const = 0;
    // The display name of a program's dependency (the relink entries' labels).
    virtual wxString GetDependencyName(const CItem& program, int index) const = 0;
};

// The list of one bank or of all banks of a partition: a virtual report list whose cells are
// computed on request, with sorting, the context menu, keys, and drag and drop.
class CFileListCtrl : public wxListView, public IRecvDropControl
{
  public:
    static constexpr int ListId = 30001;

    // The default style needs both flags: wxLC_VIRTUAL makes wxWidgets ask OnGetItemText for each
    // cell instead of storing strings, and it works only in report mode. A caller passing its own
    // style has to keep them.
    CFileListCtrl(IFileListCtrl* owner, wxWindow* parent, wxWindowID id = ListId,
                  const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  long style = wxLC_REPORT | wxLC_VIRTUAL);
    // Declared here and defined elsewhere because m_headerImages is a unique_ptr to a type that is
    // only forward declared above; deleting it needs the complete wxImageList.
    ~CFileListCtrl() override;

    void SetColumns(const wxArrayString& titles);
    void SetBanks(const CBankSlots& banks, const SPartitionFlags& flags);
    // Takes the rows of the passing files (and empty slots) and shows them in the sort order.
    void Populate(const wxArrayString& titles, CItems rows, bool organize, bool searching);
    void UpdateItem(const Ostrel::Protocol::FileTransfer::CFile& file);
    // Selected files only, or every selected row.
    void GetSelection(Ostrel::FileManager::CFileLocations& out) const;
    // CLibrarianCtrl::Download uses this variant, so that a selected empty slot can serve as the
    // target of a download.
    void GetSelectionWithEmpty(Ostrel::FileManager::CFileLocations& out) const;
    void SelectLocations(const Ostrel::FileManager::CFileLocations& locations);
    void SelectAllRows();
    void DeselectAll();
    void SortBy(int column);
    // Changes the sort state only. Rows on screen keep their order until they are sorted, which is
    // why CLibrarianCtrl::SortByNote calls SortBy right after it.
    void SetSortKey(int key, int direction) { m_sort.SetKey(key, direction); }
    int SetBankOrder(const int32_t* order, int count) { return m_sort.SetBankOrder(order, count); }
    // CLibrarianCtrl also reads this state to order its bank chooser, so chooser positions and the
    // list's bank order come from one source.
    const SSortState& GetSortState() const { return m_sort; }

    // Stores the options without redrawing or rebuilding rows; a caller that wants a changed
    // filter to show has to populate the list again.
    void SetViewOptions(const SViewOptions& options) { m_options = options; }
    const SViewOptions& GetViewOptions() const { return m_options; }
    const SPartitionFlags& GetPartitionFlags() const { return m_flags; }
    void SetLoadOnArrowKeys(bool load) { m_loadOnArrowKeys = load; }
    void SetKeepSelection(bool keep) { m_keepSelection = keep; }
    void SetParentDragDrop(IParentDragDrop* parent) { m_parentDrag = parent; }
    void SetQueueMode(bool queue);
    bool IsQueueMode() const { return m_queueMode; }
    void SetBusy(bool busy) { m_busy = busy; }
    bool IsOrganizeMode() const { return m_organize; }
    bool IsFourLocationMode() const { return m_options.Has(SViewOptions::FlagFourLocations); }
    bool IsDragging() const { return m_dragging; }
    size_t GetDragCount() const { return m_dragCount; }

    const CItem* FindItem(int32_t bank, int32_t location) const;
    bool IsContinuation(int32_t bank, int32_t location) const;
    bool IsHead(int32_t bank, int32_t location) const;
    // Counts the entries of the display order, not those of m_rows.
    size_t GetRowCount() const { return m_order.size(); }
    const CItem* GetRow(long row) const;
    // The note column's text of a row.
    wxString NoteText(const CItem& item) const;
    // The context menu as it would be shown now.
    std::vector<SMenuEntry> BuildMenu() const;
    // The first highlighted row; it starts at -1, when no drop is being shown.
    long GetDropHighlight() const { return m_dropFirst; }

    bool Enable(bool enable = true) override;

    // IRecvDropControl.
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult defaultResult) override;
    void OnLeave() override;
    wxDragResult OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files, wxDragResult defaultResult) override;
    wxDragResult OnDropItems(wxCoord x, wxCoord y, const IDListDataObject& items, wxDragResult defaultResult) override;

    // The delayed activation of loading on arrow keys.
    virtual void OnTimer();

  protected:
    wxString OnGetItemText(long item, long column) const override;
    wxListItemAttr* OnGetItemAttr(long item) const override;
    // An index of -1 tells wxWidgets to draw no image, here and for the single columns below.
    int OnGetItemImage(long) const override { return -1; }
    int OnGetItemColumnImage(long, long) const override { return -1; }

  private:
    void Post(const wxEventType& type, int value = 0, bool now = false);
    void ShowContextMenu();
    void OnMenu(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnMainMouse(wxMouseEvent& event);
    void OnRightClick(wxListEvent& event);
    void OnSelected(wxListEvent& event);
    void OnDeselected(wxListEvent& event);
    void OnActivated(wxListEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnColumnBeginDrag(wxListEvent& event);
    void OnBeginDrag(wxListEvent& event);
    void OnDeferred(wxCommandEvent& event);
    void OnTimerEvent(wxTimerEvent& event);
    void Activate(long row);
    void Refuse(const wxString& text);
    void CompleteGroupSelection();
    void SetHeaderImages();
    void SortAndRefresh();
    void SetHighlight(long first, long count);
    bool IsColumnShown(int column) const;
    int ColumnWidth(int column) const;
    std::vector<const CItem*> SelectedItems() const;
    Ostrel::FileManager::SFileLocation DropLocation(wxCoord x, wxCoord y, bool& onRow) const;

    // Borrowed, never deleted through this pointer type by the control's smart pointers;
    // CLibrarianCtrl passes itself both as owner and as parent window.
    IFileListCtrl* m_owner;
    long m_style;
    CItems m_rows;
    std::vector<CItem*> m_order;
    SSortState m_sort;
    CBankSlots m_banks;
    SPartitionFlags m_flags;
    SViewOptions m_options;
    wxArrayString m_titles;
    bool m_organize = false;
    bool m_loadOnArrowKeys = false;
    bool m_queueMode = false;
    bool m_keepSelection = true;
    bool m_busy = false;
    bool m_dragging = false;
    size_t m_dragCount = 0;
    long m_dropFirst = -1;
    long m_dropCount = 0;
    bool m_refusalShown = false;
    bool m_noteSortPending = false;
    bool m_quiet = false;
    long m_savedTop = 0;
    // Row numbers start at 0, so -1 can stand for no row waiting.
    long m_pendingActivation = -1;
    wxTimer m_timer;
    IParentDragDrop* m_parentDrag = nullptr;
    std::unique_ptr<wxImageList> m_headerImages;
    wxListItemAttr m_attrNormal, m_attrBroken, m_attrMissing, m_attrQueued, m_attrPlain, m_attrDrop, m_attrDisabled;
    // Mutable because OnGetItemAttr is const and returns a pointer: the attribute behind that
    // pointer must outlive the call, which a local variable would not.
    mutable wxListItemAttr m_returned;
};
} // namespace Ostrel::LibrarianCtrl
