/*
 * Builds a panel with two lists, a usage gauge, an info text and a notice row, and sits between
 * the lists and the real command interface. A list's command enters through the panel's own
 * command methods and goes on to m_real, while state, progress and partition reports come in
 * through the callback methods, update the panel and are then handed to the lists. What the user
 * does in a list reaches the owner as a queued PARTITIONCTRL event. m_active says which list the
 * panel's own actions work on, and m_slotCounted, taken from the last good partition record,
 * decides how usage, cancel and completion messages are handled. Create must succeed before any
 * setter or report, because these use the child windows without a check.
 */
#include "PartitionCtrl/PartitionCtrl.h"

#include "FileManager/CommandCodes.h"
#include "FileManager/CommandResult.h"
#include "FileManager/ICommandEx.h"
#include "LibrarianCtrl/LibrarianArt.h"
#include "LibrarianCtrl/LibrarianCtrl.h"
#include "PartitionCtrl/UsageGauge.h"
#include "PartitionCtrl/UsageText.h"
#include "USBManager/IProgress.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace Ostrel::PartitionCtrl
{
using Ostrel::FileManager::CFileLocations;
using Ostrel::FileManager::SFileLocation;
using Ostrel::LibrarianCtrl::CLibrarianCtrl;
using namespace Ostrel::LibrarianCtrl;

wxDEFINE_EVENT(wxEVT_PARTITIONCTRL_SELECTION, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_PARTITIONCTRL_BUSY, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_PARTITIONCTRL_REPLACE, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_PARTITIONCTRL_REPLACE_FILE, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_PARTITIONCTRL_RELINK, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_PARTITIONCTRL_RELINK_ENTRY, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_PARTITIONCTRL_BUTTON1, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_PARTITIONCTRL_BUTTON2, wxCommandEvent);

// Creation by class name uses the default constructor, which makes no window; Create has to
// follow.
wxIMPLEMENT_DYNAMIC_CLASS(CPartitionCtrl, wxPanel);

namespace
{
// Tooltip of the gauge from creation until a partition report arrives, and again after a
// disconnect.
constexpr const char* NoSynth = "No synth connected";
constexpr const char* BrokenSoundsWarning =
    " WARNING: One or more sounds seem to be broken. \n Please delete the broken sounds and restart your Vokra unit. ";
} // namespace

// The result of Create is dropped here; code that must know whether the window was made uses the
// default constructor and calls Create itself.
CPartitionCtrl::CPartitionCtrl(bool circleGauge, wxWindow* parent, wxWindowID id, const wxPoint& position,
                               const wxSize& size, long style)
{
    Create(circleGauge, parent, id, position, size, style);
}

// Deleting a wxWindow takes it off its parent's child list, so the base destructor does not delete
// the lists a second time. If Create never ran, both pointers are null and the deletes do nothing.
CPartitionCtrl::~CPartitionCtrl()
{
    // The lists go first, while the members they may call are still there.
    delete m_list1;
    m_list1 = nullptr;
    delete m_list2;
    m_list2 = nullptr;
}

// Builds the children, lays them out, puts the panel in its disconnected look and binds the events
// last. On false no child exists and the pointers stay null.
bool CPartitionCtrl::Create(bool circleGauge, wxWindow* parent, wxWindowID id, const wxPoint& position,
                            const wxSize& size, long style)
{
    if (!wxPanel::Create(parent, id, position, size, style, "panel"))
        return false;
    // Kept because the text helpers take it on each later update, starting with ResetUsage below.
    m_circle = circleGauge;
    m_info = new wxStaticText(this, InfoTextId, "Partition info", wxDefaultPosition, wxDefaultSize, 0, "staticText");
    if (circleGauge)
        m_gauge = new CUsageCircle(this, GaugeId, wxDefaultPosition, wxSize(23, 23), wxTAB_TRAVERSAL);
    else
        m_gauge = new CUsageBar(this, GaugeId, wxDefaultPosition, wxSize(320, 8), wxTAB_TRAVERSAL);
    m_list1 =
        new CLibrarianCtrl(this, List1Id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "synthProgramViewPanel");
    m_list2 =
        new CLibrarianCtrl(this, List2Id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "synthProgramViewPanel");
    // Each list gets the panel as its drag and drop parent, so through IsDragging and GetDragCount
    // it can learn of a drag in either list.
    m_list1->SetParentDragDrop(this);
    m_list2->SetParentDragDrop(this);
    m_icon1 =
        new wxStaticBitmap(this, wxID_ANY, *GetPanelBitmap(4), wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    m_icon2 =
        new wxStaticBitmap(this, wxID_ANY, *GetPanelBitmap(3), wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    m_noticeText =
        new wxStaticText(this, wxID_ANY, BrokenSoundsWarning, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    m_button2 =
        new wxButton(this, Button2Id, "Button 2", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
    m_button1 =
        new wxButton(this, Button1Id, "Button 1", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
    // SetNotice brings these back as needed. The element type is spelled out because the pointers
    // have different types and could not be deduced to a common one.
    for (wxWindow* window : std::initializer_list<wxWindow*>{m_icon1, m_icon2, m_noticeText, m_button1, m_button2})
        window->Hide();

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* listColumn = new wxBoxSizer(wxVERTICAL);
    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    // Equal proportions split the width in half when both lists show; a hidden window takes no
    // room in a sizer, so a single list gets all of it.
    lists->Add(m_list1, 1, wxEXPAND);
    lists->Add(m_list2, 1, wxEXPAND);
    listColumn->Add(lists, 1, wxEXPAND);
    top->Add(listColumn, 1, wxEXPAND);
    auto* infoRow = new wxBoxSizer(wxHORIZONTAL);
    infoRow->Add(10, 10);
    wxBoxSizer* info = nullptr;
    if (circleGauge)
    {
        info = new wxBoxSizer(wxHORIZONTAL);
        info->Add(m_gauge, 0, wxALIGN_CENTER_VERTICAL);
        info->Add(m_info, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        info->Add(15, 15);
        info->Add(m_icon1, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);
        info->Add(m_icon2, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);
        // The notice text has the one stretch factor in this row, so it takes the spare width and
        // pushes the buttons to the right edge.
        info->Add(m_noticeText, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);
        info->Add(m_button2, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);
        info->Add(m_button1, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);
        info->Add(15, 15);
    }
    else
    {
        // The bar sits below its text instead of beside it.
        info = new wxBoxSizer(wxVERTICAL);
        info->Add(m_info, 0, wxBOTTOM, 2);
        info->Add(m_gauge, 0, 0);
    }
    infoRow->Add(info, 1, wxEXPAND);
    top->Add(infoRow, 0, wxEXPAND);
    top->Add(5, 5);
    SetSizer(top);
    // Hidden before Layout, so the first list is sized for the whole width from the start.
    m_list2->Hide();
    m_dualView = false;
    Layout();
    top->SetSizeHints(this);
    CentreOnParent(wxBOTH);
    // Controls start disabled, the same state as after a disconnect. This and ResetUsage need the
    // children made above.
    SetControlsState(1);
    ResetUsage();
    m_gauge->SetToolTip(NoSynth);

    // Command events travel up from child to parent, so one binding on the panel catches both
    // lists. A deselection goes to OnListChanged, not OnListSelected, and so leaves the active
    // list as it is.
    Bind(wxEVT_FILELIST_SELECTED, &CPartitionCtrl::OnListSelected, this);
    Bind(wxEVT_FILELIST_DESELECTED, &CPartitionCtrl::OnListChanged, this);
    Bind(wxEVT_LIBRARIAN_SELECTION, &CPartitionCtrl::OnListChanged, this);
    Bind(wxEVT_FILELIST_REFRESH, &CPartitionCtrl::OnListRefresh, this);
    Bind(wxEVT_LIBRARIAN_DROPPED, &CPartitionCtrl::OnDropped, this);
    // One handler serves the four types and tells them apart by the event's type.
    for (const auto& type :
         std::initializer_list<wxEventTypeTag<wxCommandEvent>>{wxEVT_LIBRARIAN_REPLACE, wxEVT_LIBRARIAN_REPLACE_FILE,
                                                               wxEVT_LIBRARIAN_RELINK, wxEVT_LIBRARIAN_RELINK_ENTRY})
        Bind(type, &CPartitionCtrl::OnRelay, this);
    m_button1->Bind(wxEVT_BUTTON, &CPartitionCtrl::OnButton, this);
    m_button2->Bind(wxEVT_BUTTON, &CPartitionCtrl::OnButton, this);
    return true;
}

// Registers the panel for the partition's reports and gives the lists the panel, not the real
// interface, as their command target. A null command is accepted: the forwarding methods then
// answer ResultNotReady.
void CPartitionCtrl::SetPartition(Ostrel::FileManager::ICommandEx* command, int partition)
{
    m_partition = partition;
    m_real = command;
    if (m_real)
        m_real->AddCallback(partition, this);
    for (CLibrarianCtrl* list : {m_list1, m_list2})
    {
        list->SetPartitionIndex(partition);
        list->SetCommand(this);
    }
}

// Goes straight to the lists and leaves m_real alone; the interface that the panel itself uses
// comes from SetPartition.
void CPartitionCtrl::SetCommandInterface(Ostrel::FileManager::ICommandEx* command)
{
    m_list1->SetCommandEx(command);
    m_list2->SetCommandEx(command);
}

void CPartitionCtrl::SetStatusTarget(Ostrel::USBManager::IProgress* target)
{
    m_status = target;
    m_list1->SetStatusTarget(target);
    m_list2->SetStatusTarget(target);
}

// The panel keeps a copy because it reads two flags itself: FlagCancelCleanFormat in OnCommandText
// and FlagSecondListUpdates when passing on partition and file changes.
void CPartitionCtrl::SetViewOptions(const SViewOptions& options)
{
    m_options = options;
    m_list1->SetViewOptions(options);
    m_list2->SetViewOptions(options);
}

void CPartitionCtrl::SetOrganizeMode(bool organize)
{
    m_list1->SetOrganizeMode(organize);
    m_list2->SetOrganizeMode(organize);
}

void CPartitionCtrl::SetLoadOnArrowKeys(bool load)
{
    m_list1->SetLoadOnArrowKeys(load);
    m_list2->SetLoadOnArrowKeys(load);
}

void CPartitionCtrl::SetDualView(bool dual)
{
    m_dualView = dual;
    m_list2->Show(dual);
    Layout();
}

void CPartitionCtrl::SetSortOrder(const int32_t* order, int count)
{
    m_list1->SetBankOrder(order, count);
    m_list2->SetBankOrder(order, count);
}

// SetOrganizeMode gives both lists the same mode, so the active one can answer for the pair.
bool CPartitionCtrl::IsOrganizeMode() const
{
    return Active()->IsOrganizeMode();
}

CFileLocations CPartitionCtrl::GetSelection() const
{
    CFileLocations selection;
    Active()->GetSelection(selection);
    return selection;
}

// The list that is not active is deselected in both cases, which keeps the selection in one list
// at a time. With false, both end up empty.
void CPartitionCtrl::SelectAll(bool select)
{
    if (select)
        Active()->SelectAll();
    else
        Active()->DeselectAll();
    (m_active == 0 ? m_list2 : m_list1)->DeselectAll();
}

void CPartitionCtrl::Upload()
{
    Active()->Upload();
}

void CPartitionCtrl::Download()
{
    Active()->Download();
}

void CPartitionCtrl::Delete()
{
    Active()->Delete();
}

// True means that the interface took the command with result 0; its outcome is reported later
// through OnCommandCompleted. A declined question, no interface or another result gives false,
// with a status line if a target is set. "No" is the default button, so a stray Enter does not
// format.
bool CPartitionCtrl::Format()
{
    wxMessageDialog question(
        this,
        wxString::Format("Are you sure you want to format the %s partition? All files will be lost.", m_partitionName),
        "Format", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    if (question.ShowModal() != wxID_YES)
    {
        if (m_status)
            m_status->SetText("Format cancelled.");
        return false;
    }
    if (!m_real || m_real->Format(m_partition) != 0)
    {
        if (m_status)
            m_status->SetText("Unable to issue format command.");
        return false;
    }
    return true;
}

// Issues Erase for the whole partition and, unlike Format, asks nothing first, so a caller who
// wants a confirmation has to ask for it.
bool CPartitionCtrl::Clean()
{
    if (!m_real || m_real->Erase(m_partition) != 0)
    {
        if (m_status)
            m_status->SetText("Unable to issue erase command.");
        return false;
    }
    return true;
}

// Calls the real interface directly and does nothing without one. Only a failure to issue the
// request is written to the status line.
void CPartitionCtrl::RefreshPartition()
{
    if (!m_real)
        return;
    const int result = m_real->GetPartitionStateAndFileList(m_list1->GetPartitionIndex());
    if (result != 0 && m_status)
        m_status->SetText(wxString::Format("Refresh failed: %s", m_real->GetResultText(result)));
}

// Applies the whole notice at once, so a default SNotice clears the row: kind 0 hides icons and
// text, and both button flags are false. The buttons follow their own flags, whatever the kind.
void CPartitionCtrl::SetNotice(const SNotice& notice)
{
    m_icon2->Show(notice.m_kind == 2);
    m_icon1->Show(notice.m_kind == 1);
    m_icon1->SetToolTip(notice.m_text);
    m_icon2->SetToolTip(notice.m_text);
    m_noticeText->SetLabel(notice.m_text);
    m_noticeText->Show(notice.m_kind != 0);
    m_button1->SetLabel(notice.m_button1);
    m_button2->SetLabel(notice.m_button2);
    m_button1->Show(notice.m_showButton1);
    m_button2->Show(notice.m_showButton2);
    // New labels and visibility change the widths, so the row has to be laid out again.
    Layout();
    // Sorting applies to a real notice only; clearing the row leaves the lists' order alone.
    if (notice.m_kind != 0 && notice.m_resort)
    {
        m_list1->SortByNote();
        m_list2->SortByNote();
    }
}

// State 0 enables the controls, 1 disables them, and 2 enables them but marks the lists busy.
// Going to 0 or 1 also clears the busy mark. Other values are ignored.
void CPartitionCtrl::SetControlsState(int state)
{
    if (state < 0 || state > 2)
        return;
    for (wxWindow* window : std::initializer_list<wxWindow*>{m_info, m_list1, m_list2, m_noticeText, m_button1,
                                                             m_button2, m_icon1, m_icon2})
        window->Enable(state != 1);
    m_list1->SetBusy(state == 2);
    m_list2->SetBusy(state == 2);
}

// Shows zeros in the form that fits the last known kind of partition, and keeps the last known
// name. Before any record, that is a block-counted partition called "Partition".
void CPartitionCtrl::ResetUsage()
{
    if (m_slotCounted)
        m_info->SetLabel(CountText(m_circle, m_partitionName, 0, 0));
    else
        m_info->SetLabel(UsageText(m_circle, m_partitionName, 0, 0, 0, "MB", false));
    m_gauge->SetValues(0, 0, 0);
    Layout();
}

// The event is queued, not handled on the spot, so the receiver runs after the current handler or
// report has returned. Id and event object let an owner of several panels tell them apart.
void CPartitionCtrl::Post(const wxEventType& type, const wxString& text, int value)
{
    wxCommandEvent event(type, GetId());
    event.SetEventObject(this);
    event.SetString(text);
    event.SetInt(value);
    GetEventHandler()->AddPendingEvent(event);
}

// The façade: the lists register through the panel, which registered itself.
int CPartitionCtrl::AddCallback(int, Ostrel::FileManager::ICallback*)
{
    return 0;
}

// Expands to a full return statement. The arguments are evaluated only when m_real is set, and the
// call is made on m_real, so a method that forwards to its own name does not recurse.
#define VELLORIA_FORWARD(call) return m_real ? m_real->call : Ostrel::FileManager::ResultNotReady

int CPartitionCtrl::DownloadIfChanged(int partition, const wxArrayString& paths)
{
    VELLORIA_FORWARD(DownloadIfChanged(partition, paths));
}
int CPartitionCtrl::Download(const SFileLocation& destination, const wxArrayString& paths, int mode)
{
    VELLORIA_FORWARD(Download(destination, paths, mode));
}
// The folder argument is left unnamed and not passed on; the real interface gets an empty one
// whatever the caller gives.
int CPartitionCtrl::Upload(const CFileLocations& locations, bool flat, const wxString&)
{
    VELLORIA_FORWARD(Upload(locations, flat, wxString()));
}
int CPartitionCtrl::UploadStream(const SFileLocation& location, Ostrel::FileStream::CVokraFileOutputStream* stream)
{
    VELLORIA_FORWARD(UploadStream(location, stream));
}
int CPartitionCtrl::Delete(const CFileLocations& locations)
{
    VELLORIA_FORWARD(Delete(locations));
}
int CPartitionCtrl::Swap(const CFileLocations& first, const CFileLocations& second)
{
    VELLORIA_FORWARD(Swap(first, second));
}
int CPartitionCtrl::Move(const CFileLocations& sources, const CFileLocations& destinations)
{
    VELLORIA_FORWARD(Move(sources, destinations));
}
int CPartitionCtrl::Copy(const CFileLocations& sources, const CFileLocations& destinations)
{
    VELLORIA_FORWARD(Copy(sources, destinations));
}
int CPartitionCtrl::Rename(const CFileLocations& locations, const wxArrayString& names)
{
    VELLORIA_FORWARD(Rename(locations, names));
}
int CPartitionCtrl::RenameV4(const CFileLocations& locations, const wxArrayString& names,
                             const std::vector<int>& categories)
{
    VELLORIA_FORWARD(RenameV4(locations, names, categories));
}
// Refused at the panel, with or without a connected interface; the same holds for SetDependency.
int CPartitionCtrl::Convert(const CFileLocations&)
{
    return Ostrel::FileManager::ResultGenericError;
}
int CPartitionCtrl::Erase(int partition)
{
    VELLORIA_FORWARD(Erase(partition));
}
int CPartitionCtrl::Format(int partition)
{
    VELLORIA_FORWARD(Format(partition));
}
int CPartitionCtrl::GetDependency(const CFileLocations& locations)
{
    VELLORIA_FORWARD(GetDependency(locations));
}
int CPartitionCtrl::SetDependency(const SFileLocation&, const std::vector<Ostrel::Protocol::FileTransfer::SDependency>&)
{
    return Ostrel::FileManager::ResultGenericError;
}
int CPartitionCtrl::GetPartitionStateAndFileList(int partition)
{
    VELLORIA_FORWARD(GetPartitionStateAndFileList(partition));
}
// Without an interface the general text for the code is used, so a result such as ResultNotReady
// can still be put into words.
wxString CPartitionCtrl::GetResultText(int code) const
{
    return m_real ? m_real->GetResultText(code) : Ostrel::FileManager::GetCommandResultText(code);
}
int CPartitionCtrl::SetFocus(const SFileLocation& location)
{
    VELLORIA_FORWARD(SetFocus(location));
}
int CPartitionCtrl::GetFocus(int partition)
{
    VELLORIA_FORWARD(GetFocus(partition));
}
int CPartitionCtrl::SetCategory(const CFileLocations& locations, const std::vector<int>& categories)
{
    VELLORIA_FORWARD(SetCategory(locations, categories));
}
wxString CPartitionCtrl::GetLastError() const
{
    return m_real ? m_real->GetLastError() : wxString();
}

#undef VELLORIA_FORWARD

// Sets the panel's own controls first and then passes the state to both lists, including states
// that the switch does not handle.
void CPartitionCtrl::OnState(int partition, int state, const wxString& text)
{
    using namespace Ostrel::FileManager;
    // The parameter is a reference, so the lists get this copy, which nothing done in the switch
    // can change, such as clearing m_deferredText.
    const wxString copy = text;
    switch (state)
    {
    case StateReady:
        if (m_status)
        {
            // A slot-counted partition switches cancel off here and not after each command, and
            // only if OnCommandText had switched it on.
            if (m_slotCounted)
            {
                if (m_cancelEnabled)
                {
                    m_status->EnableCancel(false);
                    m_cancelEnabled = false;
                }
                // The message of the last successful command was held back by OnCommandCompleted.
                // It is cleared once shown, so the next Ready does not repeat it.
                if (!m_deferredText.empty())
                {
                    m_status->SetText(m_deferredText);
                    m_deferredText.clear();
                }
            }
            else
                m_status->EnableCancel(false);
        }
        SetControlsState(0);
        // Settles which list keeps its pending selection before either list is told of the Ready
        // state below.
        SynchroniseLists();
        break;
    case StateBusy:
        SetControlsState(1);
        break;
    case StateBusyDownload:
        // The controls stay enabled during a download, with the lists marked busy, and the owner
        // is told by an event.
        SetControlsState(2);
        Post(wxEVT_PARTITIONCTRL_BUSY);
        break;
    case StateDisconnected:
        ResetUsage();
        m_gauge->SetToolTip(NoSynth);
        // Cancel goes off whatever the kind of partition, so the flag is cleared without a test to
        // match.
        if (m_status)
            m_status->EnableCancel(false);
        m_cancelEnabled = false;
        SetNotice(SNotice());
        SetControlsState(1);
        break;
    // Gauge, text and notice stay as they are, unlike after a disconnect.
    case StateStopped:
        SetControlsState(1);
        if (m_status && m_slotCounted && m_cancelEnabled)
        {
            m_status->EnableCancel(false);
            m_cancelEnabled = false;
        }
        break;
    default:
        break;
    }
    m_list1->OnState(partition, state, copy);
    m_list2->OnState(partition, state, copy);
}

// Keeps two lists that can show the same entries from both holding a pending selection. With one
// list visible, the hidden one loses its own. With banks 2 and 5 showing, both keep theirs; if the
// second list shows all banks, is active and has one pending, the first list's is dropped. When
// the active list has none pending, nothing is cleared.
void CPartitionCtrl::SynchroniseLists()
{
    if (!m_dualView)
    {
        m_list2->ClearPendingSelection();
        return;
    }
    const bool sameBank = m_list1->GetBank() == m_list2->GetBank() || m_list1->IsAllBanks() || m_list2->IsAllBanks();
    if (!sameBank)
        return;
    if (m_active == 1 && m_list2->HasPendingSelection())
        m_list1->ClearPendingSelection();
    else if (m_active == 0 && m_list1->HasPendingSelection())
        m_list2->ClearPendingSelection();
}

// Switches cancel on for downloads, uploads and deletes, and for clean and format only where the
// view options allow it.
void CPartitionCtrl::OnCommandText(int partition, int command, const wxString& text)
{
    using namespace Ostrel::FileManager;
    const bool transfer = command == CommandDownload || command == CommandUpload || command == CommandDelete;
    const bool cleanOrFormat =
        (command == CommandClean || command == CommandFormat) && m_options.Has(SViewOptions::FlagCancelCleanFormat);
    if ((transfer || cleanOrFormat) && m_status)
    {
        if (!m_slotCounted)
            m_status->EnableCancel(true);
        else if (!m_cancelEnabled)
        {
            m_status->EnableCancel(true);
            // Remembers that the panel switched cancel on, so that later commands skip the call
            // and OnState knows to undo it.
            m_cancelEnabled = true;
        }
    }
    m_list1->OnCommandText(partition, command, text);
    m_list2->OnCommandText(partition, command, text);
    if (m_status)
        m_status->SetText(text);
}

// Both lists are told, but what they return is dropped and the answer is false in all cases.
bool CPartitionCtrl::OnProgress(int partition, int command, const Ostrel::FileManager::SProgressInfo& progress)
{
    m_list1->OnProgress(partition, command, progress);
    m_list2->OnProgress(partition, command, progress);
    return false;
}

// For a block-counted partition, cancel ends with each transfer or delete; a slot-counted one
// leaves it on until OnState.
void CPartitionCtrl::OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result)
{
    using namespace Ostrel::FileManager;
    const int command = result.m_command;
    if ((command == CommandDownload || command == CommandUpload || command == CommandDelete) && !m_slotCounted &&
        m_status)
        m_status->EnableCancel(false);
    m_list1->OnCommandCompleted(result);
    m_list2->OnCommandCompleted(result);
    // A successful begin or end goes to the lists but leaves the status line alone; a failed one
    // is shown like any other failure.
    if ((command == CommandBegin || command == CommandEnd) && result.m_result == 0)
        return;
    // Each success overwrites the held message, so after three uploads with no Ready between them
    // only the third text is shown. A failure goes to the status line at once.
    if (m_slotCounted && result.m_result == 0)
        m_deferredText = result.m_message;
    else if (m_status)
        m_status->SetText(result.m_message);
}

// On failure the usage falls to zero but name and kind of partition are kept. The lists get the
// report in both cases, result included.
void CPartitionCtrl::OnPartitionChanged(int partition, int result,
                                        const Ostrel::Protocol::FileTransfer::SPartitionRecord& record,
                                        const Ostrel::Protocol::FileTransfer::CFileMap& files, const wxString& reason,
                                        bool local)
{
    if (result != 0)
    {
        ResetUsage();
        m_gauge->SetToolTip(wxString());
        m_hasDeletedSpace = false;
    }
    else
    {
        // Kind and name are stored before the texts are built from them, and stay in use by later
        // resets and state changes.
        m_slotCounted = record.m_info.m_slotCounted;
        m_partitionName = Ostrel::Protocol::FileTransfer::FromWindows1252(
            record.m_info.m_name, Ostrel::Protocol::FileTransfer::NameFieldLength);
        m_list2->Show(m_dualView);
        const SUsageFigures figures = ComputeUsage(record, files.Size());
        if (m_slotCounted)
        {
            // The middle share, for deleted space, is zero because slots are counted as used or
            // free.
            m_gauge->SetValues(figures.m_freePercent, 0, figures.m_usedPercent);
            const wxString text = CountText(m_circle, m_partitionName, figures.m_fileCount, figures.m_slotTotal);
            m_info->SetLabel(text);
            m_gauge->SetToolTip(text);
        }
        else
        {
            m_info->SetLabel(UsageText(m_circle, m_partitionName, figures.m_used, figures.m_deleted, figures.m_free,
                                       figures.m_unit, false));
            m_gauge->SetValues(figures.m_freePercent, figures.m_deletedPercent, figures.m_usedPercent);
            m_gauge->SetToolTip(UsageText(m_circle, m_partitionName, figures.m_used, figures.m_deleted, figures.m_free,
                                          figures.m_unit, true));
        }
        m_hasDeletedSpace = record.m_deletedBlocks > 0;
        // The info text may have changed its width.
        Layout();
    }
    // The first list gets each report; the second gets it only with FlagSecondListUpdates, and
    // otherwise keeps what it had. OnFileChanged follows the same rule.
    m_list1->OnPartitionChanged(partition, result, record, files, reason, local);
    if (m_options.Has(SViewOptions::FlagSecondListUpdates))
        m_list2->OnPartitionChanged(partition, result, record, files, reason, local);
}

void CPartitionCtrl::OnFileChanged(int partition, const Ostrel::Protocol::FileTransfer::CFile& item)
{
    m_list1->OnFileChanged(partition, item);
    if (m_options.Has(SViewOptions::FlagSecondListUpdates))
        m_list2->OnFileChanged(partition, item);
}

bool CPartitionCtrl::IsDragging() const
{
    return m_list1->IsDragging() || m_list2->IsDragging();
}

// Falls back to the second list whenever the first is not dragging, so IsDragging should be asked
// first.
size_t CPartitionCtrl::GetDragCount() const
{
    return m_list1->IsDragging() ? m_list1->GetDragCount() : m_list2->GetDragCount();
}

// The event may come from the list panel or from the control inside it, so both id and object are
// tested; anything else counts as the second list. The other list is then deselected, so that
// GetSelection covers the whole selection.
void CPartitionCtrl::OnListSelected(wxCommandEvent& event)
{
    const bool first = event.GetId() == List1Id || event.GetEventObject() == m_list1->GetList();
    m_active = first ? 0 : 1;
    (first ? m_list2 : m_list1)->DeselectAll();
    Post(wxEVT_PARTITIONCTRL_SELECTION);
}

// The sender does not matter here: the owner is told to look again, and m_active stays.
void CPartitionCtrl::OnListChanged(wxCommandEvent&)
{
    Post(wxEVT_PARTITIONCTRL_SELECTION);
}

void CPartitionCtrl::OnListRefresh(wxCommandEvent&)
{
    RefreshPartition();
}

// Makes the list that took the drop the active one. m_active has to be set first, as Active()
// reads it.
void CPartitionCtrl::OnDropped(wxCommandEvent& event)
{
    const bool first = event.GetEventObject() == m_list1;
    m_active = first ? 0 : 1;
    // A disabled window cannot take the keyboard focus.
    if (Active()->IsEnabled())
        Active()->GetList()->SetFocus();
    Active()->SetActive(true);
    (first ? m_list2 : m_list1)->SetActive(false);
    Post(wxEVT_PARTITIONCTRL_SELECTION);
}

// Turns a list's event into the panel's own, with the text for a file and the number for an entry.
// The last branch takes whatever is left, so another type bound to this handler needs a branch of
// its own.
void CPartitionCtrl::OnRelay(wxCommandEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_LIBRARIAN_REPLACE)
        Post(wxEVT_PARTITIONCTRL_REPLACE);
    else if (type == wxEVT_LIBRARIAN_REPLACE_FILE)
        Post(wxEVT_PARTITIONCTRL_REPLACE_FILE, event.GetString());
    else if (type == wxEVT_LIBRARIAN_RELINK)
        Post(wxEVT_PARTITIONCTRL_RELINK);
    else
        Post(wxEVT_PARTITIONCTRL_RELINK_ENTRY, wxString(), event.GetInt());
}

// Both buttons share this handler, and the id picks the event that the owner receives.
void CPartitionCtrl::OnButton(wxCommandEvent& event)
{
    Post(event.GetId() == Button1Id ? wxEVT_PARTITIONCTRL_BUTTON1 : wxEVT_PARTITIONCTRL_BUTTON2);
}
} // namespace Ostrel::PartitionCtrl
