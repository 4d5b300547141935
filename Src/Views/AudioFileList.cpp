/*
 * Shows a document's audio files as a virtual list: the control stores no texts but asks
 * OnGetItemText for each cell. m_fileIds holds the file ids in document order, and m_order maps
 * each row to an index in it, so sorting only rearranges m_order. Whether a file is enabled comes
 * from the map in focus at the moment of asking. The list does not change the document itself;
 * user actions are posted to the parent as events, unless m_isQuiet is set while code changes the
 * selection.
 */
#include "Views/AudioFileList.h"

#include "Model/AudioFile.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"

#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <algorithm>
#include <numeric>

wxDEFINE_EVENT(wxEVT_AUDIOFILELIST_UNUSED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_AUDIOFILELIST_REMOVE, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_AUDIOFILELIST_ENABLE, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_AUDIOFILELIST_DISABLE, wxCommandEvent);
// For this event and the next, the event's id is the row, not the file id; GetRowId translates it,
// as long as the rows have not been reordered since.
wxDEFINE_EVENT(wxEVT_AUDIOFILELIST_ACTIVATED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_AUDIOFILELIST_DESELECTED, wxCommandEvent);

wxIMPLEMENT_DYNAMIC_CLASS(CAudioFileList, wxListCtrl);

// clang-format off
wxBEGIN_EVENT_TABLE(CAudioFileList, wxListCtrl)
    EVT_LIST_COL_CLICK(wxID_ANY, CAudioFileList::OnHeaderClick)
    EVT_LIST_ITEM_RIGHT_CLICK(wxID_ANY, CAudioFileList::OnItemRightClick)
    EVT_LIST_ITEM_SELECTED(wxID_ANY, CAudioFileList::OnItemSelected)
    EVT_LIST_ITEM_DESELECTED(wxID_ANY, CAudioFileList::OnItemDeselected)
    EVT_MENU_RANGE(CAudioFileList::MenuRemove, CAudioFileList::MenuEnable, CAudioFileList::OnMenu)
    EVT_CHAR(CAudioFileList::OnChar)
    EVT_ERASE_BACKGROUND(CAudioFileList::OnEraseBackground)
wxEND_EVENT_TABLE()
// clang-format on

namespace
{
// 8 x 8 header pictures: 0 transparent, 1 grey, 2 white.
const char* const BlankXpm[] = {"8 8 1 1",  "0 c none", "00000000", "00000000", "00000000",
                                "00000000", "00000000", "00000000", "00000000", "00000000"};
const char* const ArrowUpXpm[] = {"8 8 3 1",  "0 c none", "1 c #808080", "2 c gray100", "00000000", "00012000",
                                  "00112200", "00100200", "01100220",    "01000020",    "11000022", "12222222"};
const char* const ArrowDownXpm[] = {"8 8 3 1",  "0 c none", "1 c #808080", "2 c gray100", "00000000", "11111111",
                                    "11000022", "01000020", "01100220",    "00100200",    "00112200", "00012000"};

constexpr int HeaderMargin = 21;
} // namespace

CAudioFileList::~CAudioFileList()
{
    ClearFiles();
    // The header must not keep drawing from the list being deleted.
    if (m_headerImages)
        SetImageList(nullptr, wxIMAGE_LIST_SMALL);
}

// Call once the window exists and before files are shown. Returns false when the list has no
// header, in which case no pictures are kept and Sort leaves the arrows out.
bool CAudioFileList::Setup()
{
    InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, std::max(GetClientSize().x - HeaderMargin, 20));
    m_headerImages = std::make_unique<wxImageListEx>(8, 8, true, 3);
    // The order of these three calls fixes the indices that Sort uses as ImageBlank, ImageArrowUp
    // and ImageArrowDown.
    m_headerImages->Add(wxBitmap(BlankXpm));
    m_headerImages->Add(wxBitmap(ArrowUpXpm));
    m_headerImages->Add(wxBitmap(ArrowDownXpm));
    if (HasFlag(wxLC_NO_HEADER))
    {
        m_headerImages.reset();
        return false;
    }
    SetImageList(m_headerImages.get(), wxIMAGE_LIST_SMALL);
    return true;
}

// Takes the ids of the document's files and keeps the pointer, so the document must outlive its
// use here; null empties the list. The former quiet state is restored rather than cleared, so a
// caller that was already quiet stays so.
void CAudioFileList::SetFiles(const CProjectDoc* document)
{
    const bool wasQuiet = m_isQuiet;
    m_isQuiet = true;
    ClearFiles();
    m_document = document;
    if (document)
        for (int i = 0; i < document->GetAudioFileCount(); ++i)
            if (const CAudioFile* file = document->GetAudioFile(i))
                m_fileIds.push_back(file->GetID());
    m_order.resize(m_fileIds.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    SetItemCount(static_cast<long>(m_order.size()));
    // The control keeps the selection by row, so an old one would land on whatever files now
    // occupy those rows.
    DeselectAll();
    if (!m_order.empty())
        Sort(-1, -1);
    Refresh();
    m_isQuiet = wasQuiet;
}

// Leaves the control's item count alone; a row asked for in the meantime fails the range test in
// GetRowId.
void CAudioFileList::ClearFiles()
{
    m_fileIds.clear();
    m_order.clear();
}

// With ids 7, 4, 9 and order 1, 0, 2, row 0 gives id 4. A row out of range gives -1.
int CAudioFileList::GetRowId(long row) const
{
    if (row < 0 || row >= static_cast<long>(m_order.size()))
        return -1;
    return m_fileIds[m_order[row]];
}

// Looked up by id each time, so the list holds no file pointers that could go stale.
const CAudioFile* CAudioFileList::RowFile(long row) const
{
    const int id = GetRowId(row);
    return id >= 0 && m_document ? m_document->FindAudioFile(id) : nullptr;
}

wxString CAudioFileList::RowPath(long row) const
{
    const CAudioFile* file = RowFile(row);
    return file ? file->GetFullPath() : wxString();
}

// Returns 1 for enabled, 0 for disabled, and -1 when the file is not in the focused map or no map
// has the focus.
int CAudioFileList::MapState(int fileID)
{
    CFocus* focus = CFocus::Get();
    CMapInfo* map = focus ? focus->GetMap() : nullptr;
    const CMapAudioFile* entry = map ? map->FindAudioFile(fileID) : nullptr;
    if (!entry)
        return -1;
    return entry->IsEnabled() ? 1 : 0;
}

// The ids come in displayed order, top row first; the return value is their number.
int CAudioFileList::GetSelectedIds(std::vector<int>& ids) const
{
    ids.clear();
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (GetRowId(row) >= 0)
            ids.push_back(GetRowId(row));
    return static_cast<int>(ids.size());
}

void CAudioFileList::DeselectAll()
{
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        SetItemState(row, 0, wxLIST_STATE_SELECTED);
}

// Makes the selection match the ids exactly; ids that are not in the list are ignored. Rows
// already in the right state are not set again, and no events reach the parent.
void CAudioFileList::SelectIds(const std::vector<int>& ids)
{
    const bool wasQuiet = m_isQuiet;
    m_isQuiet = true;
    for (long row = 0; row < GetItemCount(); ++row)
    {
        const bool wanted = std::find(ids.begin(), ids.end(), GetRowId(row)) != ids.end();
        const bool selected = GetItemState(row, wxLIST_STATE_SELECTED) != 0;
        if (wanted)
        {
            if (!selected)
                SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            EnsureVisible(row);
        }
        else if (selected)
            SetItemState(row, 0, wxLIST_STATE_SELECTED);
    }
    m_isQuiet = wasQuiet;
}

// An id of -1 leaves the selection as it is.
void CAudioFileList::SelectId(int id)
{
    if (id != -1)
        SelectIds({id});
}

void CAudioFileList::SelectAll()
{
    for (long row = 0; row < GetItemCount(); ++row)
        SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// An argument of -1 keeps the present column or direction. The header arrow is updated first, even
// when there are too few rows to sort.
void CAudioFileList::Sort(int column, int descending)
{
    if (column != -1)
    {
        // The old column has to lose its arrow before m_sortColumn is overwritten.
        if (column != m_sortColumn && m_headerImages)
        {
            wxListItem item;
            item.SetMask(wxLIST_MASK_IMAGE);
            item.SetImage(ImageBlank);
            SetColumn(m_sortColumn, item);
        }
        m_sortColumn = column;
    }
    if (descending != -1)
        m_sortDescending = descending;
    if (m_headerImages && m_sortColumn < GetColumnCount())
    {
        wxListItem item;
        item.SetMask(wxLIST_MASK_IMAGE | wxLIST_MASK_FORMAT);
        item.SetImage(m_sortDescending ? ImageArrowDown : ImageArrowUp);
        item.SetAlign(wxLIST_FORMAT_LEFT);
        SetColumn(m_sortColumn, item);
    }
    // Only column 0, the path, reorders the rows.
    if (m_order.size() < 2 || m_sortColumn != 0)
        return;
    // Paths are fetched once per file, since the comparison runs many times. They are indexed like
    // m_fileIds, which is what the values in m_order refer to. A file that is no longer found
    // sorts as an empty path.
    std::vector<wxString> paths(m_fileIds.size());
    for (size_t i = 0; i < m_fileIds.size(); ++i)
    {
        const CAudioFile* file = m_document ? m_document->FindAudioFile(m_fileIds[i]) : nullptr;
        paths[i] = file ? file->GetFullPath() : wxString();
    }
    const bool isDescending = m_sortDescending != 0;
    std::stable_sort(m_order.begin(), m_order.end(),
                     [&](int a, int b)
                     {
                         const int order = paths[a].CmpNoCase(paths[b]);
                         // Descending swaps the test instead of negating it: equal paths must
                         // compare false both ways for the sort to be valid, and they keep their
                         // previous order.
                         return isDescending ? order > 0 : order < 0;
                     });
    RefreshItems(0, static_cast<long>(m_order.size()) - 1);
}

// A file missing from the focused map still has its row, but with empty cells. A disabled file
// shows its path in parentheses.
wxString CAudioFileList::OnGetItemText(long item, long column) const
{
    if (item < 0 || item >= static_cast<long>(m_order.size()))
        return "Error: Invalid item";
    const CAudioFile* file = RowFile(item);
    const int state = file ? MapState(file->GetID()) : -1;
    if (state < 0)
        return wxEmptyString;
    switch (column)
    {
    case 0:
        return state ? file->GetFullPath() : wxString::Format("(%s)", file->GetFullPath());
    case 1:
        return file->GetSizeText();
    default:
        return "Error: Invalid column";
    }
}

// The event is queued, not processed here, so the parent handles it after the current list event
// is finished and may then rebuild the list. The queue takes ownership of the event.
void CAudioFileList::Post(const wxEventType& type, int id)
{
    if (!GetParent() || m_isQuiet)
        return;
    auto* event = new wxCommandEvent(type, id);
    event->SetEventObject(this);
    wxQueueEvent(GetParent(), event);
}

void CAudioFileList::OnHeaderClick(wxListEvent& event)
{
    const int column = event.GetColumn();
    if (column == -1)
        return;
    // A click on the sorted column flips the direction; a click on another one keeps it.
    Sort(column, column == m_sortColumn ? !m_sortDescending : m_sortDescending);
}

void CAudioFileList::OnItemRightClick(wxListEvent&)
{
    const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row == -1)
        return;
    // The first selected row decides whether the menu offers Enable or Disable, also when the
    // selection is mixed.
    const int state = MapState(GetRowId(row));
    if (state < 0)
        return;
    wxMenu menu;
    if (state)
        menu.Append(MenuDisable, "Disable");
    else
        menu.Append(MenuEnable, "Enable");
    menu.AppendSeparator();
    menu.Append(MenuRemove, "Remove");
    PopupMenu(&menu);
}

void CAudioFileList::OnItemSelected(wxListEvent& event)
{
    // Posted only while exactly one row is selected, so extending a selection does not activate
    // anything.
    if (GetSelectedItemCount() == 1)
        Post(wxEVT_AUDIOFILELIST_ACTIVATED, static_cast<int>(event.GetIndex()));
    event.Skip();
}

void CAudioFileList::OnItemDeselected(wxListEvent& event)
{
    Post(wxEVT_AUDIOFILELIST_DESELECTED, static_cast<int>(event.GetIndex()));
    event.Skip();
}

void CAudioFileList::OnMenu(wxCommandEvent& event)
{
    // The event table forwards the id range from MenuRemove to MenuEnable, so MenuDisable must lie
    // between them. The posted events name no file; GetSelectedIds tells which ones are selected.
    switch (event.GetId())
    {
    case MenuRemove:
        Post(wxEVT_AUDIOFILELIST_REMOVE, 0);
        break;
    case MenuEnable:
        Post(wxEVT_AUDIOFILELIST_ENABLE, 0);
        break;
    case MenuDisable:
        Post(wxEVT_AUDIOFILELIST_DISABLE, 0);
        break;
    default:
        break;
    }
}

// Searches every row once, ignoring case, beginning at `from` and wrapping round: with 5 rows and
// from 3 the order is 3, 4, 0, 1, 2.
long CAudioFileList::FindPrefix(const wxString& prefix, long from) const
{
    const long count = GetItemCount();
    if (count == 0)
        return -1;
    const wxString wanted = prefix.Lower();
    from = std::clamp(from, 0L, count - 1);
    for (long i = 0; i < count; ++i)
    {
        const long row = (from + i) % count;
        if (RowPath(row).Lower().StartsWith(wanted))
            return row;
    }
    return -1;
}

void CAudioFileList::OnChar(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    // Tested before the control-key filter below, which would otherwise pass Backspace on, as its
    // code lies below WXK_SPACE.
    if (code == WXK_DELETE || code == WXK_BACK)
    {
        if (GetSelectedItemCount() > 0)
            Post(wxEVT_AUDIOFILELIST_REMOVE, 0);
        return;
    }
    if (code == WXK_F5)
        return;
    // Navigation keys and shortcuts go on to the control. Space is among them, so it never becomes
    // part of the search text.
    if (code <= WXK_SPACE || code >= WXK_START || event.ControlDown() || event.AltDown())
    {
        event.Skip();
        return;
    }
    const wxLongLong now = wxGetLocalTimeMillis();
    // The division is in whole seconds: after 999 ms the letter extends the prefix, after 1000 ms
    // it starts a new one.
    if (m_lastKeyTime != -1 && (now - m_lastKeyTime) / 1000 >= 1)
        m_searchPrefix.clear();
    m_lastKeyTime = now;
    const wxString typed(static_cast<wxChar>(event.GetUnicodeKey() != WXK_NONE ? event.GetUnicodeKey() : code));
    const wxString oldPrefix = m_searchPrefix;
    wxString prefix = oldPrefix + typed;

    const long selected = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // True while the selection still matches what was typed before this key.
    const bool repeat = selected == -1 ? oldPrefix.empty() : RowPath(selected).Lower().StartsWith(oldPrefix.Lower());
    // The search starts at the selected row itself, so typing "c" and then "a" stays on a row that
    // begins with "ca".
    long found = FindPrefix(prefix, std::max(selected, 0L));
    // Typing "b" twice first looks for "bb". Only when that is not found does the prefix fall back
    // to "b", so that a third "b" can step on again.
    if (found == -1 && oldPrefix == typed && selected != -1 && repeat)
    {
        // The same letter again steps to the next row that starts with it.
        prefix = oldPrefix;
        found = FindPrefix(prefix, selected + 1);
    }
    // Stored even when nothing matched. The next wrong letter then finds the selection no longer
    // matching the prefix, so a run of them rings the bell once.
    m_searchPrefix = prefix;
    if (found != -1)
        SelectOnly(found);
    else if (repeat)
        wxBell();
}

void CAudioFileList::SelectOnly(long row)
{
    // Cleared first, so that exactly one row is selected when the new selection is reported and
    // OnItemSelected activates it.
    DeselectAll();
    SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    EnsureVisible(row);
}

void CAudioFileList::OnEraseBackground(wxEraseEvent& event)
{
    if (GetItemCount() == 0 || !event.GetDC())
    {
        event.Skip();
        return;
    }
    // Only the area below the rows is cleared; the rows paint themselves, so they do not flicker.
    wxDC& dc = *event.GetDC();
    const long top = GetTopItem();
    // The row after the last complete one may be partly visible, so it counts too. With top 10, 20
    // rows a page and 25 rows, min(30, 24) gives row 24.
    const long last = std::min(top + GetCountPerPage(), static_cast<long>(GetItemCount()) - 1);
    wxRect rows;
    GetItemRect(last, rows);
    const wxSize client = GetClientSize();
    // GetBottom is the last pixel inside the row, so the free area starts one below it.
    const int rowsBottom = std::max(rows.GetBottom() + 1, 0);
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    dc.SetPen(*wxTRANSPARENT_PEN);
    if (rowsBottom < client.y)
        dc.DrawRectangle(0, rowsBottom, client.x, client.y - rowsBottom);
}
