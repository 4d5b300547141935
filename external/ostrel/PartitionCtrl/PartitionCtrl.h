/*
 * Declares a panel that is a command interface to its lists and a callback to the file manager, so
 * requests and reports cross in one object. The owner creates it, names the partition and the real
 * interface with SetPartition, and then listens for its events. Methods without arguments, such as
 * Upload(), act on the active list's selection, while their overloads with locations are the ones
 * the lists call and go on to m_real. The private fields hold what one report leaves for the next:
 * kind of partition, name, cancel state and the message held back.
 */
#pragma once

#include "FileManager/ICallback.h"
#include "FileManager/ICommand.h"
#include "LibrarianCtrl/DragDrop.h"
#include "LibrarianCtrl/ViewOptions.h"

#include <wx/panel.h>

class wxButton;
class wxStaticBitmap;
class wxStaticText;

namespace Ostrel::FileManager
{
class ICommandEx;
}
namespace Ostrel::USBManager
{
class IProgress;
}
namespace Ostrel::LibrarianCtrl
{
class CLibrarianCtrl;
}

namespace Ostrel::PartitionCtrl
{
// Held by pointer only, so circle and bar gauge are interchangeable here and the header need not
// know either.
class CUsageBase;

// REPLACE_FILE carries a string and RELINK_ENTRY a number; the others carry neither, so a receiver
// asks the panel for the details.
wxDECLARE_EVENT(wxEVT_PARTITIONCTRL_SELECTION, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_PARTITIONCTRL_BUSY, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_PARTITIONCTRL_REPLACE, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_PARTITIONCTRL_REPLACE_FILE, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_PARTITIONCTRL_RELINK, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_PARTITIONCTRL_RELINK_ENTRY, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_PARTITIONCTRL_BUTTON1, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_PARTITIONCTRL_BUTTON2, wxCommandEvent);

// The notice row: kind 0 none, 1 the first icon, 2 the second.
struct SNotice
{
    // Another non-zero value would show the text without an icon.
    int m_kind = 0;
    // Also used as the tooltip of both icons.
    wxString m_text;
    // Sorts both lists by note when the notice is set; ignored for kind 0.
    bool m_resort = false;
    // The button flags work without regard to m_kind, so a button can show with no notice text.
    bool m_showButton1 = false;
    bool m_showButton2 = false;
    wxString m_button1;
    wxString m_button2;
};

// One partition of the connected instrument: one or two librarian lists, a usage gauge with its
// text, and a notice row. Receives the file manager's reports for its partition and hands its lists
// a command façade that forwards to the real command interface. GUI thread only.
class CPartitionCtrl : public wxPanel,
                       public Ostrel::FileManager::ICommand,
                       public Ostrel::FileManager::ICallback,
                       public Ostrel::LibrarianCtrl::IParentDragDrop
{
  public:
    // The ids must stay distinct: list and button events are told apart by them.
    static constexpr int InfoTextId = 20262;
    static constexpr int GaugeId = 20263;
    static constexpr int List1Id = 20264;
    static constexpr int List2Id = 20265;
    static constexpr int Button1Id = 20266;
    static constexpr int Button2Id = 20267;

    // Leaves the child pointers null, so Create has to come before the other calls.
    CPartitionCtrl() = default;
    CPartitionCtrl(bool circleGauge, wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL);
    ~CPartitionCtrl() override;
    bool Create(bool circleGauge, wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL);

    // Call after Create, since it hands the panel to both lists. The command is not owned and may
    // be null.
    void SetPartition(Ostrel::FileManager::ICommandEx* command, int partition);
    void SetCommandInterface(Ostrel::FileManager::ICommandEx* command);
    void SetStatusTarget(Ostrel::USBManager::IProgress* target);
    void SetViewOptions(const Ostrel::LibrarianCtrl::SViewOptions& options);
    void SetOrganizeMode(bool organize);
    void SetLoadOnArrowKeys(bool load);
    void SetDualView(bool dual);
    void SetSortOrder(const int32_t* order, int count);
    bool IsOrganizeMode() const;
    // Tells whether the last good record had deleted blocks; false after a failed report.
    bool HasDeletedSpace() const { return m_hasDeletedSpace; }
    // Gives the same value as HasDeletedSpace.
    bool GetCleanFlag() const { return m_hasDeletedSpace; }
    // Returns a filled copy, so later changes in the list do not alter it.
    Ostrel::FileManager::CFileLocations GetSelection() const;
    void SelectAll(bool select);
    void Upload();
    void Download();
    void Delete();
    bool Format();
    bool Clean();
    // Re-reads the partition (F5 in a list). wxWindow::Refresh keeps its meaning of repainting.
    void RefreshPartition();
    void SetNotice(const SNotice& notice);

    int GetPartitionIndex() const { return m_partition; }
    Ostrel::FileManager::ICommandEx* GetCommandInterface() const { return m_real; }
    // Any index other than 0 gives the second list, even while it is hidden.
    Ostrel::LibrarianCtrl::CLibrarianCtrl* GetList(int index) const { return index == 0 ? m_list1 : m_list2; }
    CUsageBase* GetGauge() const { return m_gauge; }
    wxStaticText* GetInfoText() const { return m_info; }
    wxStaticText* GetNoticeText() const { return m_noticeText; }
    int GetActiveList() const { return m_active; }

    // ICommand: the façade the lists use.
    int AddCallback(int partition, Ostrel::FileManager::ICallback* callback) override;
    // From here on, the int results are those of the real interface, or ResultNotReady when there
    // is none. Convert and SetDependency are the exceptions and fail with ResultGenericError.
    int DownloadIfChanged(int partition, const wxArrayString& paths) override;
    int Download(const Ostrel::FileManager::SFileLocation& destination, const wxArrayString& paths, int mode) override;
    int Upload(const Ostrel::FileManager::CFileLocations& locations, bool flat, const wxString& folder) override;
    int UploadStream(const Ostrel::FileManager::SFileLocation& location,
                     Ostrel::FileStream::CVokraFileOutputStream* stream) override;
    int Delete(const Ostrel::FileManager::CFileLocations& locations) override;
    int Swap(const Ostrel::FileManager::CFileLocations& first,
             const Ostrel::FileManager::CFileLocations& second) override;
    int Move(const Ostrel::FileManager::CFileLocations& sources,
             const Ostrel::FileManager::CFileLocations& destinations) override;
    int Copy(const Ostrel::FileManager::CFileLocations& sources,
             const Ostrel::FileManager::CFileLocations& destinations) override;
    int Rename(const Ostrel::FileManager::CFileLocations& locations, const wxArrayString& names) override;
    int RenameV4(const Ostrel::FileManager::CFileLocations& locations, const wxArrayString& names,
                 const std::vector<int>& categories) override;
    int Convert(const Ostrel::FileManager::CFileLocations& locations) override;
    int Erase(int partition) override;
    int Format(int partition) override;
    int GetDependency(const Ostrel::FileManager::CFileLocations& locations) override;
    int SetDependency(const Ostrel::FileManager::SFileLocation& location,
                      const std::vector<Ostrel::Protocol::FileTransfer::SDependency>& dependencies) override;
    int GetPartitionStateAndFileList(int partition) override;
    wxString GetResultText(int code) const override;
    int SetFocus(const Ostrel::FileManager::SFileLocation& location) override;
    int GetFocus(int partition) override;
    int SetCategory(const Ostrel::FileManager::CFileLocations& locations, const std::vector<int>& categories) override;
    wxString GetLastError() const override;
    using wxPanel::SetFocus;

    // ICallback.
    void OnStateAll(int, int, int, const wxString&) override {}
    void OnState(int partition, int state, const wxString& text) override;
    void OnCommandText(int partition, int command, const wxString& text) override;
    bool OnProgress(int partition, int command, const Ostrel::FileManager::SProgressInfo& progress) override;
    void OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result) override;
    void OnPartitionChanged(int partition, int result, const Ostrel::Protocol::FileTransfer::SPartitionRecord& record,
                            const Ostrel::Protocol::FileTransfer::CFileMap& files, const wxString& reason,
                            bool local) override;
    void OnFileChanged(int partition, const Ostrel::Protocol::FileTransfer::CFile& item) override;

    // IParentDragDrop.
    bool IsDragging() const override;
    size_t GetDragCount() const override;

  private:
    // Takes 0 for ready, 1 for disabled and 2 for enabled with busy lists.
    void SetControlsState(int state);
    void ResetUsage();
    void Post(const wxEventType& type, const wxString& text = wxString(), int value = 0);
    // Null until Create has run.
    Ostrel::LibrarianCtrl::CLibrarianCtrl* Active() const { return m_active == 0 ? m_list1 : m_list2; }
    void SynchroniseLists();
    void OnListSelected(wxCommandEvent& event);
    void OnListChanged(wxCommandEvent& event);
    void OnListRefresh(wxCommandEvent& event);
    void OnDropped(wxCommandEvent& event);
    void OnRelay(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);

    Ostrel::LibrarianCtrl::SViewOptions m_options;
    // Stays -1 until SetPartition is called.
    int m_partition = -1;
    // Stands in until the first good record brings the real name.
    wxString m_partitionName = "Partition";
    // Not owned: the destructor leaves it alone.
    Ostrel::FileManager::ICommandEx* m_real = nullptr;
    // Optional and not owned, so its uses are guarded by a null test.
    Ostrel::USBManager::IProgress* m_status = nullptr;
    wxStaticText* m_info = nullptr;
    CUsageBase* m_gauge = nullptr;
    bool m_hasDeletedSpace = false;
    // True when usage is counted in slots instead of blocks. It also delays success messages and
    // the end of cancel until the Ready state.
    bool m_slotCounted = false;
    // Used for slot-counted partitions; for the others cancel is switched without setting it.
    bool m_cancelEnabled = false;
    // Last success message of a slot-counted partition, waiting for Ready.
    wxString m_deferredText;
    // 0 for the first list, 1 for the second; changed by a selection or a drop.
    int m_active = 0;
    bool m_dualView = false;
    // Both lists are deleted by the destructor itself; the other child windows are left to
    // wxWidgets, which deletes children with their parent.
    Ostrel::LibrarianCtrl::CLibrarianCtrl* m_list1 = nullptr;
    Ostrel::LibrarianCtrl::CLibrarianCtrl* m_list2 = nullptr;
    bool m_circle = true;
    wxStaticBitmap* m_icon1 = nullptr;
    wxStaticBitmap* m_icon2 = nullptr;
    wxStaticText* m_noticeText = nullptr;
    wxButton* m_button1 = nullptr;
    wxButton* m_button2 = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CPartitionCtrl);
};
} // namespace Ostrel::PartitionCtrl
