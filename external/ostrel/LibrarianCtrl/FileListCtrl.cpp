/*
 * Shows the files of a partition as a virtual list: text and colours are computed on request from
 * m_order, a sorted array of pointers to the items that m_rows holds. Populate replaces both,
 * while sorting reorders the pointers alone. Because the toolkit tracks selection by row number,
 * code that reorders rows first saves the selection as bank and location and then restores it.
 * Commands and selection changes leave as wxEVT_FILELIST events, whereas drops and lookups go
 * straight to the owner. While m_quiet is set, selection changes made by the code itself are not
 * reported.
 */
#include "LibrarianCtrl/FileListCtrl.h"

#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Product/SPartition.h"

#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include <map>

namespace Ostrel::LibrarianCtrl
{
using Ostrel::FileManager::CFileLocations;
using Ostrel::FileManager::SFileLocation;
using Ostrel::Protocol::FileTransfer::CFile;

// The control posts the two deferred events and handles them itself in OnDeferred, which then
// sends the matching SELECTED or DESELECTED event.
wxDEFINE_EVENT(wxEVT_FILELIST_SELECT_DEFERRED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_FILELIST_DESELECT_DEFERRED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_FILELIST_ACTIVATE, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_FILELIST_SELECTED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_FILELIST_DESELECTED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_FILELIST_REFRESH, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_FILELIST_DELETE, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_FILELIST_DELETE_FROM_QUEUE, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_FILELIST_UPLOAD, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_FILELIST_DOWNLOAD, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_FILELIST_RENAME, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_FILELIST_UPLOAD_TO_BUNDLE, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_FILELIST_REPLACE, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_FILELIST_RELINK, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_FILELIST_RELINK_ENTRY, wxCommandEvent);

namespace
{
constexpr int TimerDelayMs = 333;

struct SColumnSpec
{
    int width;
    wxListColumnFormat format;
};
// Indexed by the column constants, so the entries must stay in their order. The widths apply to
// columns that are shown; ColumnWidth gives 0 for the others.
const SColumnSpec Columns[ColumnCount] = {
    {64, wxLIST_FORMAT_LEFT},  {48, wxLIST_FORMAT_RIGHT},  {190, wxLIST_FORMAT_LEFT}, {90, wxLIST_FORMAT_LEFT},
    {65, wxLIST_FORMAT_RIGHT}, {48, wxLIST_FORMAT_CENTRE}, {105, wxLIST_FORMAT_LEFT}, {200, wxLIST_FORMAT_LEFT}};

// The generic list draws its rows in a child window; the mouse over the rows reaches that child.
wxWindow* RowsWindow(wxListView& list)
{
    // The public headers only declare the type of m_mainWin, so the pointers are compared as void*
    // and the matching child supplies the usable wxWindow pointer. Without a match the list itself
    // is returned.
    for (wxWindow* child : list.GetChildren())
        if (static_cast<void*>(child) == static_cast<void*>(list.m_mainWin))
            return child;
    return &list;
}

wxBitmap Triangle(bool up)
{
    wxBitmap bitmap(8, 8);
    {
        // The inner scope ends the memory DC before the mask is made, because a bitmap must not be
        // read elsewhere while it is selected into a DC. The white background then becomes the
        // transparent part.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(wxPen(wxColour(128, 128, 128)));
        dc.SetBrush(wxBrush(wxColour(128, 128, 128)));
        const wxPoint upPoints[] = {{4, 1}, {7, 6}, {0, 6}};
        const wxPoint downPoints[] = {{0, 1}, {7, 1}, {4, 6}};
        dc.DrawPolygon(3, up ? upPoints : downPoints);
    }
    bitmap.SetMask(new wxMask(bitmap, *wxWHITE));
    return bitmap;
}
} // namespace

CFileListCtrl::CFileListCtrl(IFileListCtrl* owner, wxWindow* parent, wxWindowID id, const wxPoint& position,
                             const wxSize& size, long style)
    : wxListView(parent, id, position, size, style, wxDefaultValidator, "listCtrl"), m_owner(owner), m_style(style),
      m_timer(this)
{
    m_attrBroken.SetBackgroundColour(wxColour(255, 118, 118));
    m_attrMissing.SetBackgroundColour(wxColour(255, 224, 139));
    m_attrQueued.SetTextColour(*wxBLACK);
    wxFont bold = GetFont();
    bold.MakeBold();
    m_attrQueued.SetFont(bold);
    m_attrPlain.SetTextColour(*wxBLACK);
    m_attrDrop.SetBackgroundColour(wxColour(220, 220, 220));
    m_attrDisabled.SetBackgroundColour(parent->GetBackgroundColour());
    // Image 0 points up and image 1 down. SetHeaderImages uses m_sort.m_direction as the image
    // index, so this order must agree with the direction values.
    m_headerImages = std::make_unique<wxImageList>(8, 8, true, 2);
    m_headerImages->Add(Triangle(true));
    m_headerImages->Add(Triangle(false));
    // SetImageList does not take ownership; m_headerImages keeps the list alive until the
    // destructor detaches it.
    SetImageList(m_headerImages.get(), wxIMAGE_LIST_SMALL);
    // The window takes ownership of the drop target.
    SetDropTarget(new CLibrarianDropTarget(this));

    Bind(wxEVT_LIST_ITEM_SELECTED, &CFileListCtrl::OnSelected, this);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &CFileListCtrl::OnDeselected, this);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CFileListCtrl::OnActivated, this);
    Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &CFileListCtrl::OnRightClick, this);
    Bind(wxEVT_LIST_COL_CLICK, &CFileListCtrl::OnColumnClick, this);
    Bind(wxEVT_LIST_COL_BEGIN_DRAG, &CFileListCtrl::OnColumnBeginDrag, this);
    Bind(wxEVT_LIST_BEGIN_DRAG, &CFileListCtrl::OnBeginDrag, this);
    Bind(wxEVT_KEY_DOWN, &CFileListCtrl::OnKeyDown, this);
    Bind(wxEVT_MENU, &CFileListCtrl::OnMenu, this);
    Bind(wxEVT_FILELIST_SELECT_DEFERRED, &CFileListCtrl::OnDeferred, this);
    Bind(wxEVT_FILELIST_DESELECT_DEFERRED, &CFileListCtrl::OnDeferred, this);
    Bind(wxEVT_TIMER, &CFileListCtrl::OnTimerEvent, this);
    RowsWindow(*this)->Bind(wxEVT_LEFT_UP, &CFileListCtrl::OnMainMouse, this);
    RowsWindow(*this)->Bind(wxEVT_MOTION, &CFileListCtrl::OnMainMouse, this);
    // The toolkit may take the capture away (another window grabs the pointer): the refusal ends.
    RowsWindow(*this)->Bind(wxEVT_MOUSE_CAPTURE_LOST,
                            [this](wxMouseCaptureLostEvent&)
                            {
                                RowsWindow(*this)->SetCursor(wxNullCursor);
                                m_refusalShown = false;
                            });
}

CFileListCtrl::~CFileListCtrl()
{
    m_timer.Stop();
    wxWindow* rows = RowsWindow(*this);
    // A window must not be destroyed while it holds the mouse capture, which a refused drag may
    // have left in place.
    if (rows->HasCapture())
        rows->ReleaseMouse();
    // The image list is freed with the members, before the base class is destroyed, so the base
    // must let go of the pointer first.
    SetImageList(nullptr, wxIMAGE_LIST_SMALL);
}

// Some columns depend on both the partition and the view: dates need a partition that keeps them
// as well as FlagShowDate, and banks appear only in the all-banks view of a partition that is not
// a flash file system.
bool CFileListCtrl::IsColumnShown(int column) const
{
    switch (column)
    {
    case ColumnBank:
        return m_owner->IsAllBanks() && !m_flags.m_flashFileSystem;
    case ColumnCategory:
        return m_options.Has(SViewOptions::FlagShowCategory);
    case ColumnSize:
        return !m_flags.m_sizesHidden;
    case ColumnDate:
        return m_flags.m_keepsDates && m_options.Has(SViewOptions::FlagShowDate);
    default:
        return true;
    }
}

// Hidden columns get width 0 instead of being removed, so column numbers keep matching the
// constants.
int CFileListCtrl::ColumnWidth(int column) const
{
    return IsColumnShown(column) ? Columns[column].width : 0;
}

void CFileListCtrl::SetColumns(const wxArrayString& titles)
{
    m_titles = titles;
    // With an unchanged column count the columns are updated in place, which keeps their widths
    // available. Another count rebuilds them from the table.
    const bool inPlace = GetColumnCount() == static_cast<int>(titles.size());
    if (!inPlace)
        DeleteAllColumns();
    for (size_t i = 0; i < titles.size() && i < ColumnCount; ++i)
    {
        const int column = static_cast<int>(i);
        int width = ColumnWidth(column);
        if (inPlace)
        {
            wxListItem item;
            item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT | wxLIST_MASK_IMAGE);
            item.SetText(titles[i]);
            item.SetAlign(Columns[i].format);
            item.SetImage(-1);
            SetColumn(column, item);
            // The user's widths survive rebuilds.
            const int current = GetColumnWidth(column);
            // A size column the user dragged from 65 to 90 stays at 90. One that was hidden has a
            // current width of 0 and returns at 65, and one that is now hidden gets 0.
            if (width != 0 && current != 0)
                width = current;
            SetColumnWidth(column, width);
        }
        else
            InsertColumn(column, titles[i], Columns[i].format, width);
    }
}

void CFileListCtrl::SetBanks(const CBankSlots& banks, const SPartitionFlags& flags)
{
    m_banks = banks;
    m_flags = flags;
}

void CFileListCtrl::Populate(const wxArrayString& titles, CItems rows, bool organize, bool searching)
{
    Freeze();
    // A search suspends the special treatment of organize mode, namely the ruled lines and the
    // switch to location order.
    const bool withEmpty = organize && !searching;
    m_savedTop = GetTopItem();
    // Saved as locations, since row numbers mean nothing once the rows are replaced.
    CFileLocations selected;
    if (m_keepSelection)
        GetSelection(selected);
    const long style = m_style | (withEmpty ? wxLC_HRULES : 0);
    if (GetWindowStyleFlag() != style)
        SetWindowStyleFlag(style);
    // The order matters: the item count drops to zero and m_order is emptied before the old rows
    // are released, so nothing can ask for a row through a dangling pointer. The quiet flag hides
    // any selection events this causes.
    m_quiet = true;
    SetItemCount(0);
    m_order.clear();
    m_rows = std::move(rows);
    m_quiet = false;
    SetColumns(titles);
    for (const auto& row : m_rows)
        m_order.push_back(row.get());
    SetItemCount(static_cast<long>(m_order.size()));
    // Applies only on the change into organize mode, so a column the user picks later survives the
    // next Populate.
    if (withEmpty && !m_organize)
        m_sort.SetKey(ColumnLocation, 0);
    m_sort.m_orderActive = m_sort.m_orderGiven;
    m_organize = organize;
    SetHeaderImages();
    // NoteText depends on whether the control is enabled, so a sort by note is left to the next
    // Enable call. Until then the rows keep the order in which they arrived.
    if (m_sort.m_key == ColumnNote)
        m_noteSortPending = true;
    else if (!m_order.empty())
        SortAndRefresh();
    else
        Refresh();
    if (!selected.empty())
    {
        DeselectAll();
        SelectLocations(selected);
    }
    else if (!m_order.empty())
    {
        // EnsureVisible scrolls no further than it must. Going to the end first makes the saved
        // row come in from above and land at the top: with 100 rows and a saved top of 40, row 40
        // is again the first one visible. If only 30 rows remain, the target is clamped to row 29.
        EnsureVisible(static_cast<long>(m_order.size()) - 1);
        EnsureVisible(std::min<long>(m_savedTop, static_cast<long>(m_order.size()) - 1));
    }
    Thaw();
}

// Only the pointers move, and the toolkit's selection stays on the old row numbers. A caller that
// wants the same files selected has to restore them afterwards.
void CFileListCtrl::SortAndRefresh()
{
    SortRows(m_order, m_sort, [this](const CItem& item) { return NoteText(item); });
    Refresh();
}

void CFileListCtrl::SetHeaderImages()
{
    for (int column = 0; column < GetColumnCount(); ++column)
    {
        wxListItem item;
        item.SetMask(wxLIST_MASK_IMAGE);
        // The arrow appears on the sort column, and -1 clears it from the others.
        item.SetImage(column == m_sort.m_key ? m_sort.m_direction : -1);
        SetColumn(column, item);
    }
}

void CFileListCtrl::SortBy(int column)
{
    m_sort.SelectKey(column);
    // Must be read before the sort, while row numbers still lead to the right items. GetSelection
    // keeps files only, so selected rows of other kinds come back unselected.
    CFileLocations selected;
    GetSelection(selected);
    SetHeaderImages();
    if (!m_order.empty())
        SortAndRefresh();
    else
        Refresh();
    DeselectAll();
    SelectLocations(selected);
}

bool CFileListCtrl::Enable(bool enable)
{
    const bool changed = wxListView::Enable(enable);
    // Finishes the note sort that Populate put off. It follows the base call so that NoteText
    // already sees the new enabled state, and it saves and restores the selection as SortBy does.
    if (m_noteSortPending)
    {
        m_noteSortPending = false;
        Freeze();
        CFileLocations selected;
        GetSelection(selected);
        SortAndRefresh();
        DeselectAll();
        SelectLocations(selected);
        Thaw();
    }
    return changed;
}

// Matches on partition, bank and location and repaints that one row. The row keeps its place even
// if the new data would sort elsewhere, and a file that is not listed changes nothing.
void CFileListCtrl::UpdateItem(const CFile& file)
{
    for (size_t row = 0; row < m_order.size(); ++row)
    {
        CItem* item = m_order[row];
        if (item->GetPartition() == file.GetPartition() && item->GetBank() == file.GetBank() &&
            item->GetLocation() == file.GetLocation())
        {
            item->Update(file);
            RefreshItem(static_cast<long>(row));
            return;
        }
    }
}

const CItem* CFileListCtrl::GetRow(long row) const
{
    return row >= 0 && static_cast<size_t>(row) < m_order.size() ? m_order[static_cast<size_t>(row)] : nullptr;
}

// Returns items in display order. The pointers are good only until the next Populate, which
// releases the rows.
std::vector<const CItem*> CFileListCtrl::SelectedItems() const
{
    std::vector<const CItem*> items;
    for (long row = GetFirstSelected(); row != -1; row = GetNextSelected(row))
        if (const CItem* item = GetRow(row))
            items.push_back(item);
    return items;
}

void CFileListCtrl::GetSelection(CFileLocations& out) const
{
    out.clear();
    for (const CItem* item : SelectedItems())
        if (item->IsFile())
            out.push_back({m_owner->GetPartitionIndex(), item->GetBank(), item->GetLocation()});
}

// Leaves out the IsFile test of GetSelection, so empty slots are reported too.
void CFileListCtrl::GetSelectionWithEmpty(CFileLocations& out) const
{
    out.clear();
    for (const CItem* item : SelectedItems())
        out.push_back({m_owner->GetPartitionIndex(), item->GetBank(), item->GetLocation()});
}

void CFileListCtrl::SelectLocations(const CFileLocations& locations)
{
    if (locations.empty())
        return;
    // One pass builds the lookup, which spares a scan of all rows for each location.
    std::map<std::pair<int32_t, int32_t>, long> rows;
    for (size_t row = 0; row < m_order.size(); ++row)
        rows[{m_order[row]->GetBank(), m_order[row]->GetLocation()}] = static_cast<long>(row);
    long first = -1;
    long last = -1;
    m_quiet = true;
    for (const SFileLocation& location : locations)
    {
        const auto it = rows.find({location.m_bank, location.m_location});
        // A location that is no longer listed is passed over; if none is found, the list does not
        // scroll either.
        if (it == rows.end())
            continue;
        Select(it->second, true);
        Focus(it->second);
        if (first == -1)
            first = it->second;
        last = it->second;
    }
    m_quiet = false;
    if (first == -1)
        return;
    // The later calls have the last word: the old scroll position is tried first, then moved just
    // enough to show the first selected row and finally the last one.
    EnsureVisible(std::min<long>(m_savedTop, static_cast<long>(m_order.size()) - 1));
    EnsureVisible(first);
    EnsureVisible(last);
}

// Mutes all rows but the last, so listeners are not called once per row. With 5 rows, rows 0 to 3
// change quietly and only row 4 may send an event.
void CFileListCtrl::SelectAllRows()
{
    const long count = static_cast<long>(m_order.size());
    m_quiet = true;
    for (long row = 0; row + 1 < count; ++row)
        Select(row, true);
    m_quiet = false;
    if (count > 0)
        Select(count - 1, true);
}

void CFileListCtrl::DeselectAll()
{
    // Collected up front so that the last selected row is known. Of rows 2, 5 and 9, the first two
    // are cleared quietly and only 9 is reported.
    std::vector<long> selected;
    for (long row = GetFirstSelected(); row != -1; row = GetNextSelected(row))
        selected.push_back(row);
    m_quiet = true;
    for (size_t i = 0; i + 1 < selected.size(); ++i)
        Select(selected[i], false);
    m_quiet = false;
    if (!selected.empty())
        Select(selected.back(), false);
}

void CFileListCtrl::SetQueueMode(bool queue)
{
    if (queue == m_queueMode)
        return;
    m_queueMode = queue;
    // The row colours and the bold font depend on this mode, so all visible rows must be drawn
    // again.
    Refresh();
}

const CItem* CFileListCtrl::FindItem(int32_t bank, int32_t location) const
{
    for (const CItem* item : m_order)
        if (item->GetBank() == bank && item->GetLocation() == location)
            return item;
    return nullptr;
}

bool CFileListCtrl::IsContinuation(int32_t bank, int32_t location) const
{
    const CItem* item = FindItem(bank, location);
    return item && item->IsContinuation();
}

bool CFileListCtrl::IsHead(int32_t bank, int32_t location) const
{
    const CItem* item = FindItem(bank, location);
    return item && item->IsHead();
}

// Serves both the note column and the sort by note, so a change here also changes the row order. A
// transfer flag takes precedence while the control is enabled; otherwise the note comes from the
// file's status, with missing sounds or users added only for StatusOk.
wxString CFileListCtrl::NoteText(const CItem& item) const
{
    if (item.IsEmpty() || item.IsContinuation())
        return wxString();
    if (IsEnabled() && item.GetTransferFlag() != CFile::TransferNone)
        return item.GetTransferFlagText();
    wxString statusNote;
    int count = 0;
    if (item.GetStatus() == CFile::StatusOk)
    {
        if (m_options.Has(SViewOptions::FlagProgramsWithDependencies))
            statusNote = m_owner->GetMissingSounds(item, count);
        else if (m_options.Has(SViewOptions::FlagSoundsUsedByPrograms))
            statusNote = m_owner->GetUsers(item, count);
    }
    return StatusNoteText(item.GetStatus(), statusNote);
}

wxString CFileListCtrl::OnGetItemText(long row, long column) const
{
    const CItem* item = GetRow(row);
    if (!item)
        return "err item";
    if (column < 0 || column >= ColumnCount)
        return "err col";
    // With a single title the rows stay blank.
    if (m_titles.size() == 1)
        return wxString();
    const bool file = !item->IsEmpty();
    // Continuation rows show their bank, location and name; the remaining columns are left empty
    // for them.
    const bool plain = file && !item->IsContinuation();
    switch (column)
    {
    case ColumnBank:
        return IsColumnShown(ColumnBank) ? m_owner->GetBankName(item->GetBank()) : wxString();
    case ColumnLocation:
        return m_options.m_formatter ? m_options.m_formatter->FormatLocation(item->GetLocation()) : wxString();
    case ColumnName:
        return file ? item->GetName() : wxString();
    case ColumnCategory:
        return plain && m_options.Has(SViewOptions::FlagShowCategory)
                   ? CategoryName(m_options.m_categories, item->GetCategory())
                   : wxString();
    case ColumnSize:
        return plain && !m_flags.m_sizesHidden ? SizeText(m_owner->GetSizeOnPartition(item->GetSize()), item->GetSize())
                                               : wxString();
    case ColumnVersion:
        return plain && m_options.Has(SViewOptions::FlagShowVersion) ? VersionText(item->GetVersion()) : wxString();
    case ColumnDate:
        return plain && IsColumnShown(ColumnDate) ? DateText(item->GetTime()) : wxString();
    default:
        return plain ? NoteText(*item) : wxString();
    }
}

// The first match wins: disabled, drop highlight, empty, broken, missing sounds, then the queue
// colours. A broken file under the drop highlight is therefore drawn in the highlight colour. With
// m_dropFirst 5 and m_dropCount 3, rows 5 to 7 are highlighted.
wxListItemAttr* CFileListCtrl::OnGetItemAttr(long row) const
{
    const CItem* item = GetRow(row);
    const wxListItemAttr* attr = &m_attrNormal;
    if (!IsEnabled())
        attr = &m_attrDisabled;
    else if (m_dropFirst >= 0 && row >= m_dropFirst && row < m_dropFirst + m_dropCount)
        attr = &m_attrDrop;
    else if (!item || item->IsEmpty())
        attr = &m_attrNormal;
    else if (item->GetStatus() != CFile::StatusOk)
        attr = &m_attrBroken;
    else if ((m_options.Has(SViewOptions::FlagProgramsWithDependencies) ||
              m_options.Has(SViewOptions::FlagSoundsUsedByPrograms)) &&
             [&]
             {
                 // Only the count is of interest here. The owner is asked on each request for such
                 // a row's attributes, so the lookup should stay cheap.
                 int count = 0;
                 m_owner->GetMissingSounds(*item, count);
                 return count > 0;
             }())
        attr = &m_attrMissing;
    else if (!m_queueMode)
        attr = &m_attrNormal;
    else if (item->GetTransferFlag() != CFile::TransferNone)
        attr = &m_attrQueued;
    else
        attr = &m_attrPlain;
    // The base class wants a non-const pointer from a const method, so a copy is handed out
    // instead of the shared attribute. The next call overwrites it.
    m_returned = *attr;
    return &m_returned;
}

// With now set, the handlers have run by the time this returns. Otherwise the event is queued and
// handled later, after the current handler is done.
void CFileListCtrl::Post(const wxEventType& type, int value, bool now)
{
    wxCommandEvent event(type, GetId());
    event.SetEventObject(this);
    event.SetInt(value);
    if (now)
        GetEventHandler()->ProcessEvent(event);
    else
        GetEventHandler()->AddPendingEvent(event);
}

void CFileListCtrl::OnSelected(wxListEvent& event)
{
    if (m_quiet)
        return;
    // In this mode the selection still has to be extended to whole groups. Queuing the event lets
    // the list finish its own selection change before CompleteGroupSelection alters it again.
    if (IsFourLocationMode())
        Post(wxEVT_FILELIST_SELECT_DEFERRED, static_cast<int>(event.GetIndex()));
    else
        Post(wxEVT_FILELIST_SELECTED, static_cast<int>(event.GetIndex()), true);
}

void CFileListCtrl::OnDeselected(wxListEvent& event)
{
    if (m_quiet)
        return;
    if (IsFourLocationMode())
        Post(wxEVT_FILELIST_DESELECT_DEFERRED, static_cast<int>(event.GetIndex()));
    else
        Post(wxEVT_FILELIST_DESELECTED, static_cast<int>(event.GetIndex()), true);
}

void CFileListCtrl::OnDeferred(wxCommandEvent& event)
{
    // Comes before the report so that listeners find the complete group selected.
    CompleteGroupSelection();
    Post(event.GetEventType() == wxEVT_FILELIST_SELECT_DEFERRED ? wxEVT_FILELIST_SELECTED : wxEVT_FILELIST_DESELECTED,
         event.GetInt(), true);
}

// Works in two passes: the first finds the owner of each selected head or continuation, the second
// selects every row with such an owner. If a head at bank 0, location 4 owns locations 5 to 7,
// selecting 6 yields the owner (0, 4) and then rows 4 to 7. Rows are only added, never deselected.
void CFileListCtrl::CompleteGroupSelection()
{
    std::vector<std::pair<int32_t, int32_t>> heads;
    for (const CItem* item : SelectedItems())
        if (item->IsHead())
            heads.emplace_back(item->GetBank(), item->GetLocation());
        else if (item->IsContinuation())
            heads.emplace_back(item->GetOwnerBank(), item->GetOwnerLocation());
    m_quiet = true;
    for (size_t row = 0; row < m_order.size(); ++row)
    {
        const CItem* item = m_order[row];
        const std::pair<int32_t, int32_t> owner = item->IsContinuation()
                                                      ? std::make_pair(item->GetOwnerBank(), item->GetOwnerLocation())
                                                      : std::make_pair(item->GetBank(), item->GetLocation());
        if ((item->IsHead() || item->IsContinuation()) && std::find(heads.begin(), heads.end(), owner) != heads.end())
            Select(static_cast<long>(row), true);
    }
    m_quiet = false;
}

void CFileListCtrl::OnActivated(wxListEvent& event)
{
    Activate(event.GetIndex());
}

void CFileListCtrl::Activate(long row)
{
    if (m_options.Has(SViewOptions::FlagSelectInInstrument))
        Post(wxEVT_FILELIST_ACTIVATE, static_cast<int>(row));
}

void CFileListCtrl::OnTimerEvent(wxTimerEvent&)
{
    OnTimer();
}

void CFileListCtrl::OnTimer()
{
    // The pending row is cleared before use so that it cannot be activated twice. The control may
    // have been disabled since the key was pressed, in which case the row is dropped.
    const long row = m_pendingActivation;
    m_pendingActivation = -1;
    if (IsEnabled() && row >= 0)
        Activate(row);
}

void CFileListCtrl::OnKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if ((key == WXK_UP || key == WXK_DOWN) && m_loadOnArrowKeys &&
        m_options.Has(SViewOptions::FlagSelectInInstrument) && !event.ControlDown() && !event.ShiftDown() &&
        !event.AltDown())
    {
        // The list has not moved yet, so the target is worked out from the current selection. With
        // rows 3 to 5 selected, Down leads to 6 and Up to 2. Without a selection the focused row
        // counts, and a target beyond either end activates nothing.
        std::vector<long> rows;
        for (long row = GetFirstSelected(); row != -1; row = GetNextSelected(row))
            rows.push_back(row);
        if (rows.empty() && GetFocusedItem() != -1)
            rows.push_back(GetFocusedItem());
        if (!rows.empty())
        {
            const long target = key == WXK_DOWN ? rows.back() + 1 : rows.front() - 1;
            if (target >= 0 && target < static_cast<long>(m_order.size()))
            {
                m_pendingActivation = target;
                // Starting a running timer restarts it, so holding an arrow key activates only the
                // row where the movement stops. If no timer can be started, the row is activated
                // at once.
                if (!m_timer.StartOnce(TimerDelayMs))
                    OnTimer();
            }
        }
        event.Skip();
        return;
    }
    switch (key)
    {
    case WXK_F5:
        Post(wxEVT_FILELIST_REFRESH, 0);
        return;
    case WXK_DELETE:
    case WXK_BACK:
        // The key is consumed even when deletion is refused. In queue mode it removes entries from
        // the queue, and otherwise the partition must support deletion.
        if (MayDelete(SelectedItems(), m_queueMode))
        {
            if (m_queueMode)
                Post(wxEVT_FILELIST_DELETE_FROM_QUEUE);
            else if (m_flags.m_delete)
                Post(wxEVT_FILELIST_DELETE);
        }
        return;
    case WXK_ESCAPE:
        DeselectAll();
        // Sent in any case, even if there was no selection to clear.
        Post(wxEVT_FILELIST_DESELECTED, 0);
        event.Skip();
        return;
    default:
        event.Skip();
    }
}

void CFileListCtrl::OnMainMouse(wxMouseEvent& event)
{
    // Skipped first because the list needs the same mouse events for its own selection and drag
    // handling.
    event.Skip();
    if (event.LeftUp() && m_refusalShown)
    {
        if (RowsWindow(*this)->HasCapture())
            RowsWindow(*this)->ReleaseMouse();
        RowsWindow(*this)->SetCursor(wxNullCursor);
        m_refusalShown = false;
    }
    // A mouse event without the left button held means no drag is under way, so drag state still
    // set is cleared.
    if (!event.LeftIsDown() && m_dragging)
    {
        m_dragging = false;
        m_dragCount = 0;
    }
}

void CFileListCtrl::OnRightClick(wxListEvent& event)
{
    // A click beside the rows clears the selection, so the menu is built for no files.
    if (event.GetIndex() == -1)
        DeselectAll();
    ShowContextMenu();
}

// Only gathers the facts about the selection; BuildContextMenu decides which entries follow from
// them.
std::vector<SMenuEntry> CFileListCtrl::BuildMenu() const
{
    SMenuInput input;
    input.m_queueMode = m_queueMode;
    input.m_options = m_options;
    input.m_deleteSupported = m_flags.m_delete;
    input.m_renameSupported = m_flags.m_rename;
    const std::vector<const CItem*> selection = SelectedItems();
    input.m_selected = selection.size();
    bool allQueued = true;
    for (const CItem* item : selection)
    {
        if (!item->IsFile())
            continue;
        ++input.m_selectedFiles;
        input.m_anyTransferFlag |= item->GetTransferFlag() != CFile::TransferNone;
        allQueued &= item->GetTransferFlag() == CFile::TransferQueued;
    }
    // allQueued starts out true and would stay so for a selection of empty slots, hence the test
    // for at least one file.
    input.m_allQueued = input.m_selectedFiles > 0 && allQueued;
    input.m_mayDelete = MayDelete(selection, m_queueMode);
    // The returned text is ignored; the call is made for the count it writes to m_users.
    if (selection.size() == 1 && selection[0]->IsFile() && m_options.Has(SViewOptions::FlagSoundsUsedByPrograms))
        m_owner->GetUsers(*selection[0], input.m_users);
    if (m_options.Has(SViewOptions::FlagProgramsWithDependencies) && input.m_selectedFiles > 0)
    {
        const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
        const Ostrel::Product::SPartition* partition =
            product ? product->GetPartition(m_owner->GetPartitionName()) : nullptr;
        // The dependency names in the relink menus come from the first selected file, even when
        // several are selected.
        const CItem* first = nullptr;
        for (const CItem* item : selection)
            if (item->IsFile() && !first)
                first = item;
        if (partition && first)
            input.m_relinkMenus = BuildRelinkMenus(partition->m_dependencySlots, selection.size(),
                                                   [&](int u) { return m_owner->GetDependencyName(*first, u); });
    }
    return BuildContextMenu(input);
}

namespace
{
void Fill(wxMenu& menu, const std::vector<SMenuEntry>& entries)
{
    for (const SMenuEntry& entry : entries)
        switch (entry.m_kind)
        {
        case SMenuEntry::Separator:
            menu.AppendSeparator();
            break;
        case SMenuEntry::Submenu:
        {
            // The parent menu owns an appended submenu, so it is not deleted here.
            auto* submenu = new wxMenu;
            Fill(*submenu, entry.m_children);
            menu.AppendSubMenu(submenu, entry.m_text);
            break;
        }
        default:
            menu.Append(entry.m_id, entry.m_text)->Enable(entry.m_enabled);
            break;
        }
}
} // namespace

void CFileListCtrl::ShowContextMenu()
{
    wxMenu menu;
    Fill(menu, BuildMenu());
    // PopupMenu returns only once the menu has closed, so the menu can live on the stack. The
    // chosen command arrives in OnMenu.
    PopupMenu(&menu, ScreenToClient(wxGetMousePosition()));
}

void CFileListCtrl::OnMenu(wxCommandEvent& event)
{
    const int id = event.GetId();
    // Four consecutive ids stand for the dependency entries, and the event carries the offset:
    // MenuRelinkEntry + 2 posts 2.
    if (id >= MenuRelinkEntry && id < MenuRelinkEntry + 4)
    {
        Post(wxEVT_FILELIST_RELINK_ENTRY, id - MenuRelinkEntry);
        return;
    }
    switch (id)
    {
    case MenuUpload:
        Post(wxEVT_FILELIST_UPLOAD);
        break;
    case MenuDelete:
        Post(wxEVT_FILELIST_DELETE);
        break;
    case MenuRename:
        Post(wxEVT_FILELIST_RENAME);
        break;
    case MenuDownload:
        Post(wxEVT_FILELIST_DOWNLOAD);
        break;
    case MenuSelectInInstrument:
        Post(wxEVT_FILELIST_ACTIVATE, static_cast<int>(GetFirstSelected()));
        break;
    case MenuDeleteFromQueue:
        Post(wxEVT_FILELIST_DELETE_FROM_QUEUE);
        break;
    case MenuReplace:
        Post(wxEVT_FILELIST_REPLACE);
        break;
    case MenuRelink:
        Post(wxEVT_FILELIST_RELINK);
        break;
    case MenuUploadToBundle:
        Post(wxEVT_FILELIST_UPLOAD_TO_BUNDLE);
        break;
    default:
        event.Skip();
    }
}

void CFileListCtrl::OnColumnClick(wxListEvent& event)
{
    if (event.GetColumn() >= 0)
        SortBy(event.GetColumn());
}

void CFileListCtrl::OnColumnBeginDrag(wxListEvent& event)
{
    // Hidden columns stay hidden.
    if (m_titles.size() > 1 && !IsColumnShown(event.GetColumn()))
        event.Veto();
}

void CFileListCtrl::Refuse(const wxString& text)
{
    m_owner->SetStatusText(text);
    m_refusalShown = true;
    RowsWindow(*this)->SetCursor(wxCursor(wxCURSOR_NO_ENTRY));
    // The capture brings the button release to the rows window even when the pointer has left it.
    // OnMainMouse then restores the cursor and gives the capture back.
    if (!RowsWindow(*this)->HasCapture())
        RowsWindow(*this)->CaptureMouse();
}

void CFileListCtrl::OnBeginDrag(wxListEvent&)
{
    if (!m_organize)
    {
        Refuse("Enable organize mode to move or swap files.");
        return;
    }
    IDListDataObject data(m_owner->GetPartitionIndex());
    for (const CItem* item : SelectedItems())
    {
        if (item->IsEmpty())
            continue;
        // One file with a transfer flag refuses the whole drag, including the entries already
        // collected.
        if (m_queueMode && item->GetTransferFlag() != CFile::TransferNone)
        {
            Refuse("Only downloaded sounds are allowed to be moved.");
            return;
        }
        data.AddEntry(item->GetBank(), item->GetLocation());
    }
    if (data.GetCount() == 0)
        return;
    // DoDragDrop returns only when the drag is over, so the state must be in place beforehand for
    // whoever asks during it.
    m_dragging = true;
    m_dragCount = data.GetCount();
    CDropSource source(data, this);
    source.DoDragDrop(wxDrag_AllowMove);
    m_dragging = false;
    m_dragCount = 0;
}

void CFileListCtrl::SetHighlight(long first, long count)
{
    if (first == m_dropFirst && count == m_dropCount)
        return;
    const long oldFirst = m_dropFirst;
    const long oldCount = m_dropCount;
    m_dropFirst = first;
    m_dropCount = count;
    // Both ranges are clamped to the rows that exist, as the list may have shrunk since the last
    // highlight. With 10 rows, a highlight of 4 from row 8 repaints rows 8 and 9.
    const long last = static_cast<long>(m_order.size()) - 1;
    if (oldFirst >= 0 && last >= 0)
        RefreshItems(std::min(oldFirst, last), std::min(oldFirst + oldCount - 1, last));
    if (first >= 0 && last >= 0)
        RefreshItems(std::min(first, last), std::min(first + count - 1, last));
}

wxDragResult CFileListCtrl::OnDragOver(wxCoord x, wxCoord y, wxDragResult defaultResult)
{
    const int height = RowsWindow(*this)->GetClientSize().GetHeight();
    // Near the edges the list scrolls a row at a time. With a height of 300, y from 265 brings in
    // the next row below, and y up to 34 the one above. In a very short window the upper zone
    // wins.
    if (y > 34 && y >= height - 35)
    {
        const long next = GetTopItem() + GetCountPerPage();
        if (next < static_cast<long>(m_order.size()))
            EnsureVisible(next);
    }
    else if (y <= 34 && GetTopItem() > 0)
        EnsureVisible(GetTopItem() - 1);
    const bool internal = m_parentDrag && m_parentDrag->IsDragging();
    // A drag from within the program highlights as many rows as it carries; files from outside
    // mark one.
    const long count = internal ? static_cast<long>(m_parentDrag->GetDragCount()) : 1;
    if (m_organize)
    {
        int flags = 0;
        // Testing at x = 1 makes only the height count, so the pointer may be anywhere along the
        // row.
        const long row = HitTest(wxPoint(1, y), flags);
        if (row == wxNOT_FOUND)
        {
            SetHighlight(-1, 0);
            return wxDragNone;
        }
        if (row != m_dropFirst)
            SetHighlight(row, count);
    }
    (void)x;
    // Files from outside are always copied. Rows are moved unless a copy was requested and the
    // partition supports it.
    if (!internal)
        return wxDragCopy;
    return defaultResult == wxDragCopy && m_flags.m_copy ? wxDragCopy : wxDragMove;
}

void CFileListCtrl::OnLeave()
{
    SetHighlight(-1, 0);
}

SFileLocation CFileListCtrl::DropLocation(wxCoord x, wxCoord y, bool& onRow) const
{
    int flags = 0;
    const long row = HitTest(wxPoint(m_organize ? 1 : x, y), flags);
    onRow = row != wxNOT_FOUND && GetRow(row) != nullptr;
    if (onRow)
    {
        const CItem* item = GetRow(row);
        return {m_owner->GetPartitionIndex(), item->GetBank(), item->GetLocation()};
    }
    // Off the rows the location is -1, and the bank is -1 as well unless the view is limited to
    // one of several banks.
    const int bank = m_owner->IsAllBanks() || m_owner->HasSingleBank() ? -1 : m_owner->GetBank();
    return {m_owner->GetPartitionIndex(), bank, -1};
}

wxDragResult CFileListCtrl::OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files, wxDragResult defaultResult)
{
    SetHighlight(-1, 0);
    bool onRow = false;
    const SFileLocation location = DropLocation(x, y, onRow);
    // Organize mode needs a definite slot, so a drop beside the rows is refused. In the other
    // modes the owner receives location -1.
    if (m_organize && !onRow)
        return wxDragNone;
    return m_owner->OnDropFiles(location, files, defaultResult);
}

wxDragResult CFileListCtrl::OnDropItems(wxCoord x, wxCoord y, const IDListDataObject& items, wxDragResult defaultResult)
{
    // The highlight goes first so that it also disappears when the drop is refused below.
    SetHighlight(-1, 0);
    bool onRow = false;
    const SFileLocation location = DropLocation(x, y, onRow);
    if (m_organize && !onRow)
        return wxDragNone;
    return m_owner->OnDropItems(location, items, defaultResult);
}
} // namespace Ostrel::LibrarianCtrl
