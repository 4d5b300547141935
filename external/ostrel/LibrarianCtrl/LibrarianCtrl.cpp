/*
 * Fills a panel with a bank chooser, a search field and a file list, and turns what the user does
 * there into commands on one partition. OnPartitionChanged replaces the panel's own copies of the
 * partition record and file map, and RebuildList filters them into rows. List events and drops
 * read the selection, ask the user where needed and call the command object. Successful commands
 * report back to OnCommandCompleted, which collects locations that OnState selects once the ready
 * state arrives. The partition index must be set before the command object, because the callback
 * is registered under it.
 */
#include "LibrarianCtrl/LibrarianCtrl.h"

#include "FileManager/CommandCodes.h"
#include "FileManager/CommandResult.h"
#include "FileManager/ICommandEx.h"
#include "FileManager/SPartitionCache.h"
#include "LibrarianCtrl/DependencyQueries.h"
#include "LibrarianCtrl/DlgMsg.h"
#include "LibrarianCtrl/DlgRename.h"
#include "LibrarianCtrl/LibrarianArt.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Product/SPartition.h"
#include "USBManager/IProgress.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>

namespace Ostrel::LibrarianCtrl
{
using Ostrel::FileManager::CFileLocations;
using Ostrel::FileManager::SFileLocation;
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::FromWindows1252;
using Ostrel::Protocol::FileTransfer::NameFieldLength;
using Ostrel::Protocol::FileTransfer::SDependency;

wxDEFINE_EVENT(wxEVT_LIBRARIAN_DROPPED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_LIBRARIAN_SELECTION, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_LIBRARIAN_REPLACE, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_LIBRARIAN_REPLACE_FILE, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_LIBRARIAN_RELINK, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_LIBRARIAN_RELINK_ENTRY, wxCommandEvent);

namespace
{
constexpr const char* RetrieveError = "An error occured retrieving file info.";
} // namespace

CLibrarianCtrl::CLibrarianCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                               const wxString& name)
{
    Create(parent, id, position, size, style, name);
}

CLibrarianCtrl::~CLibrarianCtrl()
{
    m_files.Clear();
}

// The panel itself has to exist before its children can be created, so a failure returns before
// any control or binding is made. RebuildList comes last because it uses the label, the chooser,
// the search field and the list.
bool CLibrarianCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                            const wxString& name)
{
    if (!wxPanel::Create(parent, id, position, size, style, name))
        return false;
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_bankLabel = new wxStaticText(this, wxID_ANY, "Bank:");
    m_bankChoice = new wxChoice(this, BankChoiceId, wxDefaultPosition, wxSize(220, -1));
    row->Add(m_bankLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    row->Add(m_bankChoice, 0, wxALIGN_CENTER_VERTICAL);
    row->AddStretchSpacer();
    auto* search = new wxBoxSizer(wxHORIZONTAL);
    search->Add(new wxStaticBitmap(this, wxID_ANY, *GetSearchBitmap()), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_search = new wxTextCtrl(this, SearchFieldId, wxString(), wxDefaultPosition, wxSize(160, -1),
                              wxTE_RICH | wxTE_PROCESS_ENTER);
    search->Add(m_search, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_clear = new wxButton(this, ClearButtonId, "Clear");
    m_clear->Disable();
    search->Add(m_clear, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(search, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(row, 0, wxEXPAND | wxALL, 5);
    // The panel is passed twice: as the owner that answers the list's questions and as its parent
    // window.
    m_list = new CFileListCtrl(this, this, CFileListCtrl::ListId);
    top->Add(m_list, 1, wxEXPAND | wxALL, 5);
    SetSizer(top);

    // With -1 no partition is chosen, and the RebuildList call at the end shows just the column
    // "No valid datatype".
    m_partition = -1;
    m_bank = 0;
    m_hasPendingSelection = false;
    m_pendingSelection.clear();

    m_bankChoice->Bind(wxEVT_CHOICE, &CLibrarianCtrl::OnBankChoice, this);
    m_search->Bind(wxEVT_TEXT, &CLibrarianCtrl::OnSearchText, this);
    // Escape clears the search before a window around it can take the key as its own command.
    m_search->Bind(wxEVT_CHAR_HOOK, &CLibrarianCtrl::OnSearchKey, this);
    m_clear->Bind(wxEVT_BUTTON, &CLibrarianCtrl::OnClear, this);
    // Binding on the panel works because command events climb from a child window to its parent.
    // One handler takes them all and tells them apart by type.
    for (const auto& type : std::initializer_list<wxEventTypeTag<wxCommandEvent>>{
             wxEVT_FILELIST_UPLOAD, wxEVT_FILELIST_DOWNLOAD, wxEVT_FILELIST_DELETE, wxEVT_FILELIST_DELETE_FROM_QUEUE,
             wxEVT_FILELIST_RENAME, wxEVT_FILELIST_ACTIVATE, wxEVT_FILELIST_REPLACE, wxEVT_FILELIST_RELINK,
             wxEVT_FILELIST_RELINK_ENTRY})
        Bind(type, &CLibrarianCtrl::OnListEvent, this);
    RebuildList(true);
    return true;
}

void CLibrarianCtrl::SetCommand(Ostrel::FileManager::ICommand* command)
{
    m_command = command;
    // The callback is registered under the partition set at this moment. SetPartitionIndex does
    // not register again, so it has to be called earlier.
    if (m_command)
        m_command->AddCallback(m_partition, this);
}

void CLibrarianCtrl::SetPartitionIndex(int partition)
{
    m_partition = partition;
    // Only the columns are renewed here; rows for the new partition follow when OnPartitionChanged
    // delivers its files.
    RebuildList(true);
}

void CLibrarianCtrl::SetViewOptions(const SViewOptions& options)
{
    // The options are held twice, here for choosing rows and in the list for its own use, and both
    // copies must agree. Rows already shown are not rebuilt.
    m_options = options;
    m_list->SetViewOptions(options);
}

void CLibrarianCtrl::SetOrganizeMode(bool organize)
{
    m_organize = organize;
    // The mode decides whether empty slots get rows, so the rows have to be built anew.
    RebuildList(false);
}

void CLibrarianCtrl::SetLoadOnArrowKeys(bool load)
{
    m_list->SetLoadOnArrowKeys(load);
}

void CLibrarianCtrl::SetQueueMode(bool queue)
{
    m_list->SetQueueMode(queue);
}

void CLibrarianCtrl::SetActive(bool active)
{
    // A disabled panel must not take the keyboard focus, but the list is told in either case
    // whether to keep its selection.
    if (active && IsEnabled())
        m_list->SetFocus();
    m_list->SetKeepSelection(active);
}

void CLibrarianCtrl::SetParentDragDrop(IParentDragDrop* parent)
{
    m_list->SetParentDragDrop(parent);
}

void CLibrarianCtrl::SetBankOrder(const int32_t* order, int count)
{
    m_list->SetBankOrder(order, count);
}

void CLibrarianCtrl::SetBusy(bool busy)
{
    m_list->SetBusy(busy);
}

void CLibrarianCtrl::SelectAll()
{
    m_list->SelectAllRows();
}

void CLibrarianCtrl::DeselectAll()
{
    m_list->DeselectAll();
}

void CLibrarianCtrl::GetSelection(CFileLocations& out) const
{
    m_list->GetSelection(out);
}

void CLibrarianCtrl::SortByNote()
{
    // Setting the key and direction first gives SortBy the same starting state whatever column was
    // sorted before.
    m_list->SetSortKey(ColumnNote, 0);
    m_list->SortBy(ColumnNote);
}

void CLibrarianCtrl::ClearPendingSelection()
{
    m_hasPendingSelection = false;
    m_pendingSelection.clear();
}

bool CLibrarianCtrl::IsDragging() const
{
    return m_list->IsDragging();
}

size_t CLibrarianCtrl::GetDragCount() const
{
    return m_list->GetDragCount();
}

wxString CLibrarianCtrl::GetPartitionName() const
{
    return FromWindows1252(m_record.m_info.m_name, NameFieldLength);
}

bool CLibrarianCtrl::IsAllBanks() const
{
    // The value one past the last bank stands for all banks. With four banks, 0 to 3 name a bank
    // and 4 means all, matching the last position in the chooser.
    return m_bank == static_cast<int>(m_record.m_info.m_bankCount);
}

bool CLibrarianCtrl::HasSingleBank() const
{
    return m_record.m_info.m_bankCount == 1;
}

int CLibrarianCtrl::GetBank() const
{
    // Translates the internal "all" value, which changes with the bank count, into a fixed
    // constant that callers can test.
    return IsAllBanks() ? SFileLocation::UndefinedBank : m_bank;
}

wxString CLibrarianCtrl::GetBankName(int bank) const
{
    // The negative test comes first, since a negative number cast to unsigned would turn into a
    // huge one.
    if (bank < 0 || static_cast<uint32_t>(bank) >= m_record.m_info.m_bankCount)
        return wxString();
    return FromWindows1252(m_record.m_info.m_banks[bank].m_name, NameFieldLength);
}

void CLibrarianCtrl::SetStatusText(const wxString& text)
{
    if (m_status)
        m_status->SetText(text);
}

int64_t CLibrarianCtrl::GetSizeOnPartition(int64_t bytes) const
{
    // A negative size is no byte count and passes through untouched. Others are narrowed to 32
    // bits for the rounding, so they have to be below 4 GiB.
    if (bytes < 0)
        return bytes;
    return RoundUpToBlocks(m_record.m_info.m_blockSize, m_record.m_info.m_fileOverhead, static_cast<uint32_t>(bytes));
}

// Walks the item's dependencies and joins those not found, so two missing sounds give "Not found:
// A - x, A - y" and a count of 2. The count is cleared first, so each early return reports 0; a
// failed walk returns the error text with that 0.
wxString CLibrarianCtrl::GetMissingSounds(const CItem& item, int& count) const
{
    count = 0;
    if (!IsEnabled() || !m_commandEx || item.IsEmpty())
        return wxString();
    std::vector<SDependency> found;
    std::vector<SDependency> missing;
    if (CDepWalker(*m_commandEx).Walk(item, found, missing) != CDepWalker::Ok)
        return RetrieveError;
    count = static_cast<int>(missing.size());
    wxString text;
    for (const SDependency& dependency : missing)
    {
        const wxString partition = m_commandEx->GetPartitionConst(static_cast<int>(dependency.m_partition)).GetName();
        if (!text.empty())
            text << ", ";
        text << wxString::Format("%s - %s", partition, CDependencyRef(dependency, partition).GetName());
    }
    return text.empty() ? text : "Not found: " + text;
}

// The text is filled only for a failed lookup or an unused file. With three users it stays empty
// and count is 3, leaving the wording to the caller.
wxString CLibrarianCtrl::GetUsers(const CItem& item, int& count) const
{
    count = 0;
    if (!IsEnabled() || !m_commandEx || item.IsEmpty())
        return wxString();
    CFileLocations users;
    if (CDepWalker(*m_commandEx).FindUsers({m_partition, item.GetBank(), item.GetLocation()}, users) != CDepWalker::Ok)
        return RetrieveError;
    count = static_cast<int>(users.size());
    return users.empty() ? wxString("Unused") : wxString();
}

wxString CLibrarianCtrl::GetDependencyName(const CItem& program, int index) const
{
    const auto& dependencies = program.GetDependencies();
    if (index < 0 || static_cast<size_t>(index) >= dependencies.size() || !m_commandEx)
        return wxString();
    const SDependency& dependency = dependencies[static_cast<size_t>(index)];
    const int partition = static_cast<int>(dependency.m_partition);
    // A partition number at or above the known count is not looked up; the dependency is then
    // named with an empty partition name.
    const wxString name =
        partition < m_commandEx->GetPartitionCount() ? m_commandEx->GetPartitionConst(partition).GetName() : wxString();
    return CDependencyRef(dependency, name).GetName();
}

// Derived from m_record at each call, so the result follows the last partition record that was
// accepted in OnPartitionChanged.
SPartitionFlags CLibrarianCtrl::PartitionFlags() const
{
    const auto& info = m_record.m_info;
    SPartitionFlags flags;
    flags.m_delete = info.m_deleteSupported;
    flags.m_rename = info.m_renameSupported;
    flags.m_download = info.m_downloadSupported;
    flags.m_keepsDates = info.m_keepsFileDates;
    flags.m_copy = info.m_copySupported;
    flags.m_move = info.m_moveSupported;
    flags.m_swap = info.m_swapSupported;
    // A partition counted in slots hides sizes: what fills it is the number of files.
    flags.m_sizesHidden = info.m_slotCounted;
    flags.m_flashFileSystem = info.m_flashFileSystem;
    flags.m_maxNameLength = info.m_maxNameLength;
    return flags;
}

std::vector<uint32_t> CLibrarianCtrl::SlotCounts() const
{
    std::vector<uint32_t> counts;
    // The second condition caps the loop at MaxBanks, whatever bank count the record reports.
    for (uint32_t b = 0; b < m_record.m_info.m_bankCount && b < Ostrel::Protocol::FileTransfer::MaxBanks; ++b)
        counts.push_back(m_record.m_info.m_banks[b].m_slotCount);
    return counts;
}

// With the four-location option, a file whose attribute is 4 fills its own slot and the next
// three. For a head at 8, slots 9 to 11 count as occupied: slot 11 finds it at k = 3, while slot
// 12 looks only at 11, 10 and 9 and does not.
bool CLibrarianCtrl::HasFileOrContinuation(int32_t bank, int32_t location) const
{
    if (m_files.Find(m_partition, bank, location))
        return true;
    if (!m_options.Has(SViewOptions::FlagFourLocations))
        return false;
    for (int32_t k = 1; k <= 3; ++k)
        if (const CFile* head = m_files.Find(m_partition, bank, location - k); head && head->GetAttribute() == 4)
            return true;
    return false;
}

// Collects the partition, bank, search text and mode into one request, lets BuildRows pick the
// matching files and hands the result to the list. Callers change those members first and then
// call this; with columnsOnly set, only the headings change.
void CLibrarianCtrl::RebuildList(bool columnsOnly)
{
    const bool single = HasSingleBank();
    m_bankLabel->Show(!single);
    m_bankChoice->Show(!single);
    Layout();
    wxArrayString titles;
    if (m_partition == -1)
        titles.Add("No valid datatype");
    else
        for (const char* title : {"Bank", m_record.m_info.m_flashFileSystem ? "FFSID" : "Loc", "Name", "Category",
                                  "Size", "Ver", "Date", "Note"})
            titles.Add(title);
    // Without a partition there is nothing to list, so that case stops after the columns too.
    if (m_partition == -1 || columnsOnly)
    {
        m_list->SetColumns(titles);
        return;
    }
    SRowRequest request;
    request.m_partition = m_partition;
    request.m_bank = m_bank;
    request.m_allBanks = IsAllBanks();
    request.m_fourLocations = m_options.Has(SViewOptions::FlagFourLocations);
    // The needle is lowered once here, so the search can ignore case.
    request.m_lowerNeedle = m_search->GetValue().Lower();
    const std::vector<uint32_t> slots = SlotCounts();
    for (size_t b = 0; b < slots.size(); ++b)
        if (request.m_allBanks || static_cast<int>(b) == m_bank)
            request.m_banks.emplace_back(static_cast<int32_t>(b), ListedSlotCount(slots[b]));
    // Empty slots serve as drop targets in organize mode, but during a search they are left out
    // because they match no text.
    request.m_withEmpty = m_organize && request.m_lowerNeedle.empty();
    // This comes before BuildRows so that the note callback, which asks the list while rows are
    // being built, meets the flags of the current partition.
    m_list->SetBanks(request.m_banks, PartitionFlags());
    auto note = [this](const CFile& file) { return m_list->NoteText(CItem(file)); };
    // BuildRows also sets m_matchCount, which OnSearchText reads after this method returns.
    CItems rows = BuildRows(m_files, request, m_options, note, m_matchCount);
    m_list->Populate(titles, std::move(rows), m_organize, !request.m_lowerNeedle.empty());
}

std::vector<int32_t> CLibrarianCtrl::BankPositions() const
{
    // The qualified name reaches the free function; the bare name would find this method, which
    // takes no arguments.
    return Ostrel::LibrarianCtrl::BankPositions(m_list->GetSortState(),
                                                static_cast<int32_t>(m_record.m_info.m_bankCount));
}

// Rebuilds the chooser with a file count per bank and a last entry for all banks, then sets m_bank
// from the resulting position. It needs the new m_record and m_files, so OnPartitionChanged calls
// it after storing both.
void CLibrarianCtrl::FillBankChoice()
{
    m_bankChoice->Freeze();
    // Read before Clear, which would lose the user's choice.
    const int remembered = m_bankChoice->GetSelection();
    const int32_t bankCount = static_cast<int32_t>(m_record.m_info.m_bankCount);
    std::vector<size_t> perBank(static_cast<size_t>(bankCount), 0);
    size_t total = 0;
    for (const auto& [key, file] : m_files)
    {
        // A file with a bank number outside the partition is kept out of the per-bank counters,
        // whose index it would overrun, but still counts in the total.
        if (file->GetBank() >= 0 && file->GetBank() < bankCount)
            ++perBank[static_cast<size_t>(file->GetBank())];
        ++total;
    }
    // The count sits at the right edge of the text area; the drop-down arrow takes about the
    // control's height beside it.
    const int width = m_bankChoice->GetClientSize().GetWidth() - m_bankChoice->GetSize().GetHeight();
    // At least 1, because the padding below divides by it.
    const int space = std::max(1, m_bankChoice->GetTextExtent(" ").GetWidth());
    auto entry = [&](const wxString& name, size_t count)
    {
        const wxString countText = wxString::Format("%d sounds", static_cast<int>(count));
        // Pads with spaces so that the counts line up at the right. With a width of 200, a name of
        // 40, a count of 50 and spaces 4 wide, (200 - 40 - 50 - 24) / 4 is 21.5, rounded to 22
        // spaces. A name too long for the width gives a negative number and gets none.
        const double spaces = std::round(static_cast<double>(width - m_bankChoice->GetTextExtent(name).GetWidth() -
                                                             m_bankChoice->GetTextExtent(countText).GetWidth() - 24) /
                                         space);
        return name + wxString(' ', spaces > 0 ? static_cast<size_t>(spaces) : 0) + countText;
    };
    m_bankChoice->Clear();
    const std::vector<int32_t> positions = BankPositions();
    for (int32_t bank : positions)
        m_bankChoice->Append(entry(GetBankName(bank), perBank[static_cast<size_t>(bank)]));
    m_bankChoice->Append(entry("All", total));
    // Keeps the old position if it still exists. With four banks, 2 stays 2 and 4 stays "All",
    // while -1 (nothing chosen yet) and 5 (left from a larger partition) both become 4. A single
    // bank takes position 0, as its chooser is hidden.
    int position = remembered;
    if (bankCount == 1)
        position = 0;
    else if (remembered == -1 || remembered > bankCount)
        position = bankCount;
    // m_bank is set directly because SetSelection sends no choice event, so OnBankChoice will not
    // run.
    m_bank = BankAtPosition(positions, bankCount, position);
    m_bankChoice->SetSelection(position);
    m_bankChoice->Thaw();
}

void CLibrarianCtrl::ChooseBankPosition(int position)
{
    // Selecting from code raises no event, so the handler is called by hand to do what a user's
    // choice would.
    m_bankChoice->SetSelection(position);
    wxCommandEvent event(wxEVT_CHOICE, BankChoiceId);
    event.SetInt(position);
    OnBankChoice(event);
}

void CLibrarianCtrl::OnBankChoice(wxCommandEvent&)
{
    // The position comes from the control, not from the event, and goes through the current bank
    // order; position 0 need not be bank 0.
    m_bank = BankAtPosition(BankPositions(), static_cast<int32_t>(m_record.m_info.m_bankCount),
                            m_bankChoice->GetSelection());
    // Clears the selection before the rows change, so that marks set in the old bank do not carry
    // over to rows of the new one.
    m_list->DeselectAll();
    RebuildList(false);
    if (IsEnabled())
        m_list->SetFocus();
    m_list->SetKeepSelection(true);
}

// Runs for each change of the text, including Clear. The rebuild has to come first, as it renews
// m_matchCount. When the field becomes empty, the status text is wiped only if a search was active
// before, so an unrelated message survives. Listeners are told last, when the rows are already
// new.
void CLibrarianCtrl::OnSearchText(wxCommandEvent&)
{
    RebuildList(false);
    const bool searching = !m_search->IsEmpty();
    m_clear->Enable(searching);
    if (searching)
        SetStatusText(FoundText(m_matchCount));
    else if (m_searching)
        SetStatusText(wxString());
    m_searching = searching;
    Send(wxEVT_LIBRARIAN_SELECTION);
}

void CLibrarianCtrl::OnClear(wxCommandEvent&)
{
    // Clear raises a text event of its own, so OnSearchText rebuilds the rows and disables the
    // button.
    m_search->Clear();
    SetStatusText(wxString());
}

void CLibrarianCtrl::OnSearchKey(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE)
    {
        m_search->Clear();
        SetStatusText(wxString());
        return;
    }
    // Other keys have to be skipped, or they would never reach the text field as input.
    event.Skip();
}

// Requests the panel can carry out call its own methods; replacing and relinking are passed on as
// events of the panel, for a listener outside to handle.
void CLibrarianCtrl::OnListEvent(wxCommandEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_FILELIST_UPLOAD)
        Upload();
    else if (type == wxEVT_FILELIST_DOWNLOAD)
        Download();
    else if (type == wxEVT_FILELIST_DELETE || type == wxEVT_FILELIST_DELETE_FROM_QUEUE)
        Delete();
    else if (type == wxEVT_FILELIST_RENAME)
        Rename();
    else if (type == wxEVT_FILELIST_ACTIVATE)
        SelectInInstrument();
    else if (type == wxEVT_FILELIST_REPLACE)
        Send(wxEVT_LIBRARIAN_REPLACE);
    else if (type == wxEVT_FILELIST_RELINK)
        Send(wxEVT_LIBRARIAN_RELINK);
    else if (type == wxEVT_FILELIST_RELINK_ENTRY)
        Send(wxEVT_LIBRARIAN_RELINK_ENTRY, false, wxString(), event.GetInt());
}

void CLibrarianCtrl::Send(const wxEventType& type, bool queue, const wxString& text, int value)
{
    wxCommandEvent event(type, GetId());
    event.SetEventObject(this);
    event.SetString(text);
    event.SetInt(value);
    // A pending event is copied and handled later from the event loop, so the caller finishes
    // first. Otherwise the handlers run before Send returns.
    if (queue)
        GetEventHandler()->AddPendingEvent(event);
    else
        GetEventHandler()->ProcessEvent(event);
}

// The status text is set even without a command object; the detailed error needs both the status
// target and the command that knows the last error.
void CLibrarianCtrl::ShowError(const wxString& status, const wxString& title)
{
    SetStatusText(status);
    if (m_status && m_command)
        m_status->ShowError(m_command->GetLastError(), title);
}

void CLibrarianCtrl::Upload()
{
    CFileLocations selection;
    m_list->GetSelection(selection);
    if (!m_command || selection.empty())
        return;
    const int result = m_command->Upload(selection, true, wxString());
    // A cancelled upload is the user's own decision and leaves the status text alone.
    if (result != 0 && result != Ostrel::FileManager::ResultCancelled)
        SetStatusText(wxString::Format("Upload failed: %s", m_command->GetResultText(result)));
}

void CLibrarianCtrl::Download()
{
    if (!m_command)
        return;
    // For several banks this is the bank shown, or UndefinedBank while all are shown. Location
    // stays open unless organize mode fills it in below.
    SFileLocation target{m_partition, HasSingleBank() ? SFileLocation::NotGiven : GetBank(), SFileLocation::NotGiven};
    CFileLocations selection;
    m_list->GetSelectionWithEmpty(selection);
    // In organize mode the first selected row decides the target, even an empty slot: selecting
    // slot 5 of bank 1 aims at bank 1, location 5.
    if (m_organize && !selection.empty())
    {
        target.m_bank = selection.front().m_bank;
        target.m_location = selection.front().m_location;
    }
    const int result = m_command->Download(target, wxArrayString(), 2);
    if (result == 0 || result == Ostrel::FileManager::ResultCancelled)
        return;
    // Being up to date is reported as plain information, not through the error display.
    if (result == Ostrel::FileManager::ResultUpToDate)
        SetStatusText("All files already downloaded.");
    else
        ShowError(wxString::Format("Download failed: %s", m_command->GetResultText(result)), "Download Failed");
}

// Adds up the users of each location. Three sounds with 0, 2 and 1 users give InUseWarning(3, 2,
// 3): three selected, two in use, three uses. A location whose lookup fails is passed over and
// adds to neither number.
wxString CLibrarianCtrl::InUseCheck(const CFileLocations& locations) const
{
    if (!m_commandEx)
        return wxString();
    size_t inUse = 0;
    size_t users = 0;
    for (const SFileLocation& location : locations)
    {
        CFileLocations found;
        if (CDepWalker(*m_commandEx).FindUsers(location, found) != CDepWalker::Ok || found.empty())
            continue;
        ++inUse;
        users += found.size();
    }
    return InUseWarning(locations.size(), inUse, users);
}

void CLibrarianCtrl::Delete()
{
    CFileLocations selection;
    m_list->GetSelection(selection);
    if (!m_command || selection.empty())
        return;
    // Stays true only in queue mode and only if each selected file is known and still flagged as
    // queued; one other file is enough to make the question that of an ordinary delete.
    bool allQueued = m_list->IsQueueMode();
    if (allQueued)
        for (const SFileLocation& location : selection)
        {
            const CFile* file = m_files.Find(location.m_partition, location.m_bank, location.m_location);
            allQueued &= file && file->GetTransferFlag() == CFile::TransferQueued;
        }
    const wxString warning = m_options.Has(SViewOptions::FlagSoundsUsedByPrograms) ? InUseCheck(selection) : wxString();
    wxString object;
    if (selection.size() == 1)
    {
        const CFile* file = m_files.Find(selection[0].m_partition, selection[0].m_bank, selection[0].m_location);
        object = file ? file->GetName() : wxString("this file");
    }
    else
        object = wxString::Format("these %d sounds", static_cast<int>(selection.size()));
    // With a warning about sounds in use, No becomes the default button, so pressing Enter by
    // habit deletes nothing.
    const long style = warning.empty() ? (wxYES_NO | wxICON_QUESTION) : (wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION);
    wxMessageDialog question(this, DeleteQuestion(object, allQueued, warning), "Delete", style);
    if (question.ShowModal() != wxID_YES)
    {
        SetStatusText("Delete cancelled.");
        return;
    }
    const int result = m_command->Delete(selection);
    if (result != 0)
        ShowError(wxString::Format("Delete failed: %s", m_command->GetResultText(result)), "Delete Failed");
}

void CLibrarianCtrl::SelectInInstrument()
{
    CFileLocations selection;
    m_list->GetSelection(selection);
    // The instrument can show one file at a time, so no selection or several rows do nothing.
    if (!m_command || selection.size() != 1)
        return;
    const int result = m_command->SetFocus(selection[0]);
    if (result != 0)
        SetStatusText(wxString::Format("Focus failed: %s", m_command->GetResultText(result)));
}

void CLibrarianCtrl::Rename()
{
    CFileLocations selection;
    m_list->GetSelection(selection);
    if (!m_command || selection.empty())
        return;
    if (m_options.Has(SViewOptions::FlagHasCategories))
        RenameWithCategory(selection);
    else
        RenamePlain(selection);
}

// Asks for each name in turn and sends the command only after the last dialog. Cancelling or
// leaving a name empty at the third of five files therefore renames none of them. The names stay
// in the order of the selection, which pairs them with their locations.
void CLibrarianCtrl::RenamePlain(const CFileLocations& selection)
{
    wxArrayString names;
    for (const SFileLocation& location : selection)
    {
        const CFile* file = m_files.Find(location.m_partition, location.m_bank, location.m_location);
        CDlgRename dialog(this, wxID_ANY, "Rename", file ? file->GetName() : wxString("Cannot find name"),
                          m_record.m_info.m_maxNameLength);
        if (dialog.ShowModal() != wxID_OK || dialog.GetFileName().empty())
        {
            SetStatusText("Rename cancelled.");
            return;
        }
        names.Add(dialog.GetFileName());
    }
    const int result = m_command->Rename(selection, names);
    if (result != 0)
        ShowError(wxString::Format("Rename failed: %s", m_command->GetResultText(result)), "Rename Failed");
}

// As in RenamePlain, nothing is sent until all dialogs are confirmed. Locations, names and
// categories grow together, so entry n of each belongs to the same file; the locations are a list
// of their own because a file may be left out.
void CLibrarianCtrl::RenameWithCategory(const CFileLocations& selection)
{
    const auto list = BuildCategoryList(m_options.m_categories, m_files);
    std::vector<int> numbers;
    wxArrayString categoryNames;
    for (const auto& [number, name] : list)
    {
        numbers.push_back(number);
        categoryNames.Add(name);
    }
    CFileLocations locations;
    wxArrayString names;
    std::vector<int> categories;
    for (const SFileLocation& location : selection)
    {
        const CFile* file = m_files.Find(location.m_partition, location.m_bank, location.m_location);
        const int current = file ? file->GetCategory() : -1;
        CDlgRename_V4 dialog(this, wxID_ANY, "Rename", file ? file->GetName() : wxString("Cannot find name"),
                             m_record.m_info.m_maxNameLength, numbers, categoryNames, current);
        if (dialog.ShowModal() != wxID_OK || dialog.GetFileName().empty())
        {
            SetStatusText("Rename cancelled.");
            return;
        }
        const int index = dialog.GetCategoryIndex();
        // Without a chosen category the file keeps the one it has; a file the list does not know
        // is left out, as no category can be given for it.
        if (index < 0 && !file)
            continue;
        locations.push_back(location);
        names.Add(dialog.GetFileName());
        // The dialog returns a position in the list, not a category number. With the numbers 3, 7
        // and 9, index 1 gives category 7.
        categories.push_back(index >= 0 ? numbers[static_cast<size_t>(index)] : current);
    }
    if (locations.empty())
        return;
    const int result = m_command->RenameV4(locations, names, categories);
    if (result != 0)
        SetStatusText(wxString::Format("SetCategory failed: %s", m_command->GetResultText(result)));
}

void CLibrarianCtrl::OnState(int partition, int state, const wxString&)
{
    (void)partition;
    using namespace Ostrel::FileManager;
    // Locations gathered by OnCommandCompleted are selected together here, replacing the
    // selection, instead of one by one as each command ends.
    if (state == StateReady)
    {
        if (m_hasPendingSelection)
        {
            const std::vector<uint32_t> slots = SlotCounts();
            CFileLocations select;
            for (const SFileLocation& location : m_pendingSelection)
            {
                // The bank shown may have changed since the location was noted, so locations that
                // are not on view are dropped.
                if (location.m_partition != m_partition || (!IsAllBanks() && location.m_bank != m_bank))
                    continue;
                // A location past the known slots is selected without looking for a file. In a
                // bank of 8 slots numbered from 0, location 8 is beyond while 7 must hold a file.
                const bool beyond =
                    location.m_bank < 0 || static_cast<size_t>(location.m_bank) >= slots.size() ||
                    location.m_location >= static_cast<int>(slots[static_cast<size_t>(location.m_bank)]);
                if (beyond || m_files.Find(location.m_partition, location.m_bank, location.m_location))
                    select.push_back(location);
            }
            m_list->DeselectAll();
            m_list->SelectLocations(select);
        }
        ClearPendingSelection();
    }
    else if (state == StateConnected)
        ClearPendingSelection();
    else if (state == StateDisconnected)
    {
        // Files and waiting selections belong to the lost connection, so both go before the list
        // is rebuilt empty.
        ClearPendingSelection();
        m_files.Clear();
        RebuildList(false);
    }
}

// Only successful commands matter here. Those that put a file somewhere note its location for
// OnState, provided its bank is on view; a delete leaves nothing to select and only announces the
// changed selection.
void CLibrarianCtrl::OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result)
{
    using namespace Ostrel::FileManager;
    if (result.m_result != SCommandResult::OutcomeSuccess)
        return;
    switch (result.m_command)
    {
    case CommandDownload:
    case CommandSwap:
    case CommandMove:
    case CommandRename:
    case CommandCopy:
        if (IsAllBanks() || result.m_location.m_bank == m_bank)
        {
            m_pendingSelection.push_back(result.m_location);
            m_hasPendingSelection = true;
        }
        break;
    case CommandDelete:
        // Queued, so that listeners run after this callback has returned.
        if (IsShownOnScreen())
            Send(wxEVT_LIBRARIAN_SELECTION, true);
        break;
    default:
        break;
    }
}

void CLibrarianCtrl::OnPartitionChanged(int, int result, const Ostrel::Protocol::FileTransfer::SPartitionRecord& record,
                                        const Ostrel::Protocol::FileTransfer::CFileMap& files, const wxString&, bool)
{
    // The old files go even when the result is a failure, while m_record then keeps its last good
    // value and the list is shown without files.
    m_files.Clear();
    if (result == 0)
    {
        m_record = record;
        m_files.CopyFrom(files);
        // This has to run before RebuildList, since it may change m_bank to fit the new number of
        // banks.
        FillBankChoice();
    }
    RebuildList(false);
}

// Overwrites a known file in place, which avoids a full rebuild. A file missing from the map is
// not added to it, but the list is told in both cases.
void CLibrarianCtrl::OnFileChanged(int, const CFile& item)
{
    if (CFile* file = m_files.Find(item.GetPartition(), item.GetBank(), item.GetLocation()))
        *file = item;
    m_list->UpdateItem(item);
}

// Returns true when the drop is settled here and false when the caller should go on with a
// download. Replace gives true and leaves result as it was, Download gives false, and Cancel gives
// true with wxDragNone. It also returns false, without asking, if the product, partition, file
// type or users cannot be established.
bool CLibrarianCtrl::AskReplace(const SFileLocation& location, const wxString& path, wxDragResult& result)
{
    const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
    if (!product || !m_commandEx)
        return false;
    const Ostrel::Product::SPartition* partition =
        product->GetPartition(m_commandEx->GetPartition(m_partition).GetName());
    const wxFileName name(path);
    // A result of 0 from CheckFileType means the extension suits this partition.
    if (!partition || partition->CheckFileType(name.GetExt()) != 0)
        return false;
    const CFile* target = m_files.Find(location.m_partition, location.m_bank, location.m_location);
    CFileLocations users;
    if (CDepWalker(*m_commandEx).FindUsers(location, users) != CDepWalker::Ok)
        return false;
    CDlgMsg dialog(this,
                   ReplaceQuestion(target ? target->GetName() : wxString("(Unknown)"), static_cast<int>(users.size()),
                                   name.GetName()),
                   "Replace", wxICON_QUESTION | wxCANCEL | wxYES_NO);
    dialog.SetButtonLabel(CDlgMsg::ButtonYes, "Replace");
    dialog.SetButtonLabel(CDlgMsg::ButtonNo, "Download");
    const int answer = dialog.ShowModal();
    if (answer == wxID_YES)
    {
        // The event carries only the path of the new file, so the target is conveyed by the
        // selection, which must be set before sending.
        m_list->DeselectAll();
        m_list->SelectLocations({location});
        Send(wxEVT_LIBRARIAN_REPLACE_FILE, false, path);
        return true;
    }
    if (answer == wxID_NO)
        return false;
    result = wxDragNone;
    return true;
}

wxDragResult CLibrarianCtrl::OnDropFiles(const SFileLocation& location, const wxArrayString& dropped,
                                         wxDragResult defaultResult)
{
    // Sent before anything is checked, so listeners hear of a drop even if it is then refused.
    Send(wxEVT_LIBRARIAN_DROPPED);
    const wxArrayString files = ExpandDroppedPaths(dropped);
    if (files.empty())
    {
        SetStatusText("No files to download.");
        return wxDragNone;
    }
    // Replacing is offered only when the target is unambiguous: one file dropped on a definite
    // location in organize mode.
    if (m_options.Has(SViewOptions::FlagSoundsUsedByPrograms) && m_organize && location.m_location != -1 &&
        files.size() == 1)
    {
        const std::vector<uint32_t> slots = SlotCounts();
        const bool beyond = location.m_bank < 0 || static_cast<size_t>(location.m_bank) >= slots.size() ||
                            location.m_location >= static_cast<int>(slots[static_cast<size_t>(location.m_bank)]);
        wxDragResult result = defaultResult;
        // Dropping on a free slot skips the question, as there is nothing to replace. If beyond is
        // true, the map is not searched.
        if ((beyond || m_files.Find(location.m_partition, location.m_bank, location.m_location)) &&
            AskReplace(location, files[0], result))
            return result;
    }
    return DownloadDropped(location, files, defaultResult);
}

wxDragResult CLibrarianCtrl::DownloadDropped(const SFileLocation& location, const wxArrayString& files,
                                             wxDragResult defaultResult)
{
    SFileLocation target = location;
    // Outside organize mode the exact slot is not the user's to choose. A drop on bank 1, location
    // 17 becomes bank 1, location -1, and with FlagManagerChoosesBank the bank becomes -1 as well.
    if (!m_organize)
    {
        if (location.m_bank == -1 || m_options.Has(SViewOptions::FlagManagerChoosesBank))
            target.m_bank = -1;
        target.m_location = -1;
    }
    if (!m_record.m_info.m_downloadSupported)
    {
        SetStatusText("Download is not supported by this file system.");
        return defaultResult;
    }
    if (!m_command)
        return wxDragNone;
    const int result = m_command->Download(target, files, 2);
    if (result == Ostrel::FileManager::ResultUpToDate)
        SetStatusText("All files already downloaded.");
    else if (result != 0 && result != Ostrel::FileManager::ResultCancelled)
        ShowError(wxString::Format("Download failed: %s", m_command->GetResultText(result)), "Download Failed");
    return defaultResult;
}

// Moves, copies or swaps files within this partition. The steps build on each other: the record is
// validated, one destination per source is computed from the drop slot, DecideItemDrop picks the
// operation, and only then is the command called. Each refusal before that point returns
// wxDragNone with nothing changed.
wxDragResult CLibrarianCtrl::OnDropItems(const SFileLocation& location, const IDListDataObject& items,
                                         wxDragResult defaultResult)
{
    if (!m_organize)
        return wxDragNone;
    Send(wxEVT_LIBRARIAN_DROPPED);
    if (items.GetPartition() != m_partition)
        return wxDragNone;
    const std::vector<uint32_t> slots = SlotCounts();
    // Any client of the display may offer this format: only slots of this partition that hold files
    // are moved.
    if (!IsDragRecordValid(items.GetRecord(), m_partition, slots, m_record.m_info.m_flashFileSystem,
                           [this](int32_t b, int32_t l) { return HasFileOrContinuation(b, l); }))
    {
        SetStatusText("The dropped items are not files of this partition.");
        return wxDragNone;
    }
    // A drop beside the rows names no slot, and the destinations need one to start from.
    if (location.m_bank == -1 || location.m_location == -1)
        return wxDragNone;
    const auto& sources = items.GetRecord().m_entries;
    std::vector<std::pair<int32_t, int32_t>> destinations;
    // Fails when the sources do not fit from the drop slot on; whether all banks are shown is
    // passed along because it affects where they may go.
    if (!ComputeDestinations(slots, location.m_bank, location.m_location, sources.size(), IsAllBanks(), destinations))
    {
        SetStatusText("Files will not fit in this bank.");
        return wxDragNone;
    }
    SSlotQuery query;
    query.m_hasFile = [this](int32_t b, int32_t l) { return HasFileOrContinuation(b, l); };
    query.m_isHead = [this](int32_t b, int32_t l)
    {
        const CFile* file = m_files.Find(m_partition, b, l);
        return m_options.Has(SViewOptions::FlagFourLocations) && file && file->GetAttribute() == 4;
    };
    // A continuation has no file of its own but lies within three slots after a head: with a head
    // at 8, slot 8 is not one, while 9, 10 and 11 are.
    query.m_isContinuation = [this, query](int32_t b, int32_t l)
    { return !m_files.Find(m_partition, b, l) && HasFileOrContinuation(b, l); };
    // An unknown bank answers 0 slots, so a caller comparing locations with the count finds none
    // inside it.
    query.m_slotCount = [slots](int32_t b)
    { return b >= 0 && static_cast<size_t>(b) < slots.size() ? ListedSlotCount(slots[static_cast<size_t>(b)]) : 0u; };
    const bool copy = defaultResult == wxDragCopy;
    const SItemDrop drop = DecideItemDrop(m_partition, sources, destinations, copy, PartitionFlags(),
                                          m_options.Has(SViewOptions::FlagFourLocations), query);
    if (drop.m_kind == SItemDrop::Refused)
    {
        SetStatusText(drop.m_message);
        return wxDragNone;
    }
    // A drop that changes nothing ends quietly, without the message a refusal gets.
    if (drop.m_kind == SItemDrop::Nothing || !m_command)
        return wxDragNone;
    int result = 0;
    const char* name = "";
    if (drop.m_kind == SItemDrop::Swap)
    {
        result = m_command->Swap(drop.m_sources, drop.m_destinations);
        name = "Swap";
    }
    else if (drop.m_kind == SItemDrop::Copy)
    {
        result = m_command->Copy(drop.m_sources, drop.m_destinations);
        name = "Copy";
    }
    else
    {
        result = m_command->Move(drop.m_sources, drop.m_destinations);
        name = "Move";
    }
    if (result != 0)
    {
        ShowError(wxString::Format("%s failed: %s", name, m_command->GetResultText(result)),
                  wxString::Format("%s Failed", name));
        if (drop.m_kind == SItemDrop::Swap)
            return wxDragNone;
    }
    else if (m_list->IsQueueMode() && drop.m_kind != SItemDrop::Copy)
    {
        // In queue mode the selection follows moved or swapped files to their destinations at
        // once, without waiting for OnCommandCompleted and OnState. After a copy the sources stay
        // selected.
        m_list->DeselectAll();
        m_list->SelectLocations(drop.m_destinations);
    }
    return defaultResult;
}
} // namespace Ostrel::LibrarianCtrl
