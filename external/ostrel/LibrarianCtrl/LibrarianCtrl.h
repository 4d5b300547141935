/*
 * Joins a file manager and a list of files in one wxWidgets panel. User input from the list, the
 * bank chooser and the search field enters through the private handlers and the IFileListCtrl
 * overrides, and leaves through the command interfaces or as wxEVT_LIBRARIAN events. Data returns
 * through the ICallback overrides, above all the partition record and its file map. The partition
 * index, record, files and view options are shared state, so a method that changes one of them has
 * to keep the others in step.
 */
#pragma once

#include "FileManager/ICallback.h"
#include "LibrarianCtrl/FileListCtrl.h"
#include "Protocol/FileTransfer/File.h"

#include <wx/panel.h>

// Forward declarations are enough while this header holds these types by pointer or reference; a
// source file that calls into them has to include their full definitions.
class wxButton;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

namespace Ostrel::FileManager
{
class ICommand;
class ICommandEx;
} // namespace Ostrel::FileManager
namespace Ostrel::USBManager
{
class IProgress;
}

namespace Ostrel::LibrarianCtrl
{
// Events the panel sends its parent (command events with the panel's id).
wxDECLARE_EVENT(wxEVT_LIBRARIAN_DROPPED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_LIBRARIAN_SELECTION, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_LIBRARIAN_REPLACE, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_LIBRARIAN_REPLACE_FILE, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_LIBRARIAN_RELINK, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_LIBRARIAN_RELINK_ENTRY, wxCommandEvent);

// What one partition holds, one bank or all banks at a time, with a bank chooser and a search field;
// turns menu entries, keys and drops into file commands. Keeps its own copy of the partition's record
// and files, refreshed on every report of the file manager. GUI thread only.
class CLibrarianCtrl : public wxPanel, public Ostrel::FileManager::ICallback, public IFileListCtrl
{
  public:
    // The three ids are distinct, so events from the chooser, the search field and the button can
    // be told apart by id.
    static constexpr int BankChoiceId = 30004;
    static constexpr int SearchFieldId = 30005;
    static constexpr int ClearButtonId = 30006;

    // wxWidgets' two-step creation: this makes just the C++ object, with the pointers below still
    // null, and Create has to follow before there is a window to use.
    CLibrarianCtrl() = default;
    CLibrarianCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL, const wxString& name = "panel");
    ~CLibrarianCtrl() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL, const wxString& name = "panel");

    // Stores the bare pointer and nothing more, so the target has to stay alive for as long as the
    // panel may use it.
    void SetStatusTarget(Ostrel::USBManager::IProgress* target) { m_status = target; }
    void SetCommand(Ostrel::FileManager::ICommand* command);
    // Plain assignment, in contrast to SetCommand, which is defined out of line.
    void SetCommandEx(Ostrel::FileManager::ICommandEx* command) { m_commandEx = command; }
    void SetPartitionIndex(int partition);
    void SetViewOptions(const SViewOptions& options);
    void SetOrganizeMode(bool organize);
    void SetLoadOnArrowKeys(bool load);
    void SetQueueMode(bool queue);
    void SetActive(bool active);
    void SetParentDragDrop(IParentDragDrop* parent);
    void SetBankOrder(const int32_t* order, int count);
    // The list shows busy while a list with downloads runs.
    void SetBusy(bool busy);
    void SelectAll();
    void DeselectAll();
    void GetSelection(Ostrel::FileManager::CFileLocations& out) const;
    void SortByNote();
    void Upload();
    void Download();
    void Delete();
    void Rename();
    void SelectInInstrument();
    // Answers from its own flag and not from the list of locations, so an empty pending list and
    // no pending list stay distinguishable.
    bool HasPendingSelection() const { return m_hasPendingSelection; }
    void ClearPendingSelection();
    virtual bool IsDragging() const;
    virtual size_t GetDragCount() const;
    bool IsOrganizeMode() const { return m_organize; }

    // The getters below hand out the panel's own pointers. They are null until the controls have
    // been made, and the caller gets no ownership.
    CFileListCtrl* GetList() const { return m_list; }
    wxChoice* GetBankChoice() const { return m_bankChoice; }
    wxTextCtrl* GetSearchField() const { return m_search; }
    wxButton* GetClearButton() const { return m_clear; }
    // Returns the stored count and does no counting itself, so the value is as old as the last
    // update of m_matchCount.
    size_t GetMatchCount() const { return m_matchCount; }
    // Chooses a bank chooser position as the user would.
    void ChooseBankPosition(int position);

    // FileManager::ICallback.
    void OnStateAll(int, int, int, const wxString&) override {}
    void OnState(int partition, int state, const wxString& text) override;
    void OnCommandText(int, int, const wxString&) override {}
    // Progress is ignored here and the answer is false for every report; so are the state and
    // command texts whose overrides have empty bodies.
    bool OnProgress(int, int, const Ostrel::FileManager::SProgressInfo&) override { return false; }
    void OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result) override;
    // Delivers the record together with the complete file map, while OnFileChanged delivers a
    // single file. Both name the partition, which can be compared with m_partition before the
    // panel's copies are touched.
    void OnPartitionChanged(int partition, int result, const Ostrel::Protocol::FileTransfer::SPartitionRecord& record,
                            const Ostrel::Protocol::FileTransfer::CFileMap& files, const wxString& reason,
                            bool local) override;
    void OnFileChanged(int partition, const Ostrel::Protocol::FileTransfer::CFile& item) override;

    // IFileListCtrl.
    wxDragResult OnDropFiles(const Ostrel::FileManager::SFileLocation& location, const wxArrayString& files,
                             wxDragResult defaultResult) override;
    wxDragResult OnDropItems(const Ostrel::FileManager::SFileLocation& location, const IDListDataObject& items,
                             wxDragResult defaultResult) override;
    int GetPartitionIndex() const override { return m_partition; }
    wxString GetPartitionName() const override;
    int GetBank() const override;
    wxString GetBankName(int bank) const override;
    bool IsAllBanks() const override;
    bool HasSingleBank() const override;
    void SetStatusText(const wxString& text) override;
    int64_t GetSizeOnPartition(int64_t bytes) const override;
    // Gives two results, the text as return value and the number through count; GetUsers has the
    // same form.
    wxString GetMissingSounds(const CItem& item, int& count) const override;
    wxString GetUsers(const CItem& item, int& count) const override;
    wxString GetDependencyName(const CItem& program, int index) const override;

  private:
    void RebuildList(bool columnsOnly);
    void FillBankChoice();
    std::vector<int32_t> BankPositions() const;
    SPartitionFlags PartitionFlags() const;
    // Has the type that IsDragRecordValid and ComputeDestinations index by bank number, so the
    // position of an element has to equal its bank.
    std::vector<uint32_t> SlotCounts() const;
    bool HasFileOrContinuation(int32_t bank, int32_t location) const;
    void ShowError(const wxString& status, const wxString& title);
    void Send(const wxEventType& type, bool queue = false, const wxString& text = wxString(), int value = 0);
    void RenamePlain(const Ostrel::FileManager::CFileLocations& selection);
    void RenameWithCategory(const Ostrel::FileManager::CFileLocations& selection);
    wxString InUseCheck(const Ostrel::FileManager::CFileLocations& locations) const;
    // Two answers come back: the bool, and a drag result through the reference for the drop
    // handler to return.
    bool AskReplace(const Ostrel::FileManager::SFileLocation& location, const wxString& path, wxDragResult& result);
    wxDragResult DownloadDropped(const Ostrel::FileManager::SFileLocation& location, const wxArrayString& files,
                                 wxDragResult defaultResult);

    void OnBankChoice(wxCommandEvent& event);
    void OnSearchText(wxCommandEvent& event);
    void OnClear(wxCommandEvent& event);
    void OnSearchKey(wxKeyEvent& event);
    void OnListEvent(wxCommandEvent& event);

    // The pointers from here to m_commandEx start as null, and the interfaces among them stay null
    // until their setters run.
    Ostrel::USBManager::IProgress* m_status = nullptr;
    CFileListCtrl* m_list = nullptr;
    wxChoice* m_bankChoice = nullptr;
    wxStaticText* m_bankLabel = nullptr;
    wxTextCtrl* m_search = nullptr;
    wxButton* m_clear = nullptr;
    Ostrel::FileManager::ICommand* m_command = nullptr;
    Ostrel::FileManager::ICommandEx* m_commandEx = nullptr;
    // Belongs with m_files: both describe the partition in m_partition, and using one with the
    // other from a different partition would mix up banks and slots.
    Ostrel::Protocol::FileTransfer::SPartitionRecord m_record;
    // -1 stands for no partition chosen yet.
    int m_partition = -1;
    int m_bank = 0;
    Ostrel::Protocol::FileTransfer::CFileMap m_files;
    SViewOptions m_options;
    bool m_organize = false;
    bool m_searching = false;
    size_t m_matchCount = 0;
    // Meaningful only together with m_hasPendingSelection, so the two have to be set and cleared
    // as a pair.
    Ostrel::FileManager::CFileLocations m_pendingSelection;
    bool m_hasPendingSelection = false;
};
} // namespace Ostrel::LibrarianCtrl
