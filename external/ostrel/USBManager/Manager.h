#pragma once

#include "FileManager/ICallback.h"
#include "FileManager/ICommandEx.h"
#include "FileManager/IFileManagerOwner.h"
#include "Protocol/InstrCtrl/InstrCtrl.h"
#include "Protocol/MIDIX/MIDIX.h"
#include "UIManager/UIManager.h"
#include "USB/CDeviceFilter.h"
#include "USBManager/IFeatureHandler.h"
#include "USBManager/IPortManager.h"
#include "USBManager/IQueueProcessor.h"

#include <array>
#include <memory>
#include <vector>

#include <wx/string.h>

namespace Ostrel::Product
{
class CSniffedNames;
}
namespace Ostrel::Port
{
class CPortUSB;
}

namespace Ostrel::USBManager
{
class CDownloadCheck;
class CFeatureHandler;
class CNotifier;
class CPortManagerBase;
class CQueueEntry;
class CQueueRunner;
class CRequestList;
class ICallback;
class IClientFactory;
class IDialogs;
class IFileManagerSession;
class INoteEventClient;
class IProgress;
class IStrokeClient;

// Required-protocol flags.
enum EProtocolFlag : int
{
    ProtocolFileTransfer = 2,
    ProtocolUI = 4,
    ProtocolMIDIX = 8,
    ProtocolInstrCtrl = 16,
};

// The instrument connection manager: one for the program's lifetime. It connects to the instrument
// the port manager found (product, protocol versions, clients, synchronisation), runs every request
// of the windows and features as a batch of queue entries, one batch at a time, routes the file
// manager's reports to the running feature or the windows, and shuts the instrument's side down in
// order. It reports through ICallback and IProgress. GUI thread only.
class CManager : public IPortManager,
                 public Ostrel::FileManager::ICommandEx,
                 public Ostrel::FileManager::ICallback,
                 public Ostrel::FileManager::IFileManagerOwner,
                 public Ostrel::UIManager::ICallback,
                 public Ostrel::Protocol::MIDIX::IMIDIX,
                 public Ostrel::Protocol::InstrCtrl::IInstrCtrl,
                 public IFeatureHandler,
                 public IQueueProcessor
{
  public:
    enum EState : int
    {
        StateIdle = 0,
        StateSynchronising = 1,
        StateRequests = 2,
        StateShuttingDown = 3,
    };

    // osVersions: minimum and required firmware in whole versions (-1: no bound; nullptr: both -1);
    // protocols: EProtocolFlag bits (nullptr: 0); featureMask (nullptr: 0); listeners not owned;
    // mode 0 one instrument (other modes make no port manager); factory: not owned, nullptr for the
    // program's own parts.
    CManager(const Ostrel::USB::CDeviceFilter& filter, const float* osVersions, const int* protocols,
             const int* featureMask, Ostrel::USBManager::ICallback* callback, IProgress* progress, int mode,
             IClientFactory* factory = nullptr);
    ~CManager() override;
    CManager(const CManager&) = delete;
    CManager& operator=(const CManager&) = delete;

    // The questions for the user (not owned; nullptr: warnings go to the callback's ShowError and
    // dialogs count as cancelled).
    void SetDialogs(IDialogs* dialogs) { m_dialogs = dialogs; }

    // 0 when the shutdown goes ahead (OnShutdownComplete follows); 2 while an operation runs.
    [[nodiscard]] int Shutdown();
    wxString GetPartitionName(int partition) const;
    // The about box's list of supported products, leaving out the given codes.
    wxString GetSupportedProductsText(const std::vector<int>& leaveOut) const;
    void SetMultiLocationPartition(int partition);
    void SetSingleBank(int partition, bool isSingleBank);
    int GetState() const { return m_state; }

    // IPortManager.
    void OnConnected() override;
    void OnDisconnected() override;
    void SetStatusText(const wxString& text) override;
    void ShowMessage(const wxString& message, const wxString& caption) override;
    [[nodiscard]] int PrepareReconnect() override;
    int GetFileTransferVersion() override;
    // The message of the last job that failed in the running or last batch of a request ("Download
    // failed: ..."); empty when none failed.
    const wxString& GetBatchFailureText() const { return m_batchFailureText; }
    void ShowStatusText(const wxString& text) override;

    // ICommandEx.
    int AddCallback(int partition, Ostrel::FileManager::ICallback* callback) override;
    int DownloadIfChanged(int partition, const wxArrayString& paths) override;
    [[nodiscard]] int Download(const Ostrel::FileManager::SFileLocation& destination, const wxArrayString& paths,
                               int mode) override;
    int Upload(const Ostrel::FileManager::CFileLocations& locations, bool flat, const wxString& folder) override;
    [[nodiscard]] int UploadStream(const Ostrel::FileManager::SFileLocation& location,
                                   Ostrel::FileStream::CVokraFileOutputStream* stream) override;
    [[nodiscard]] int Delete(const Ostrel::FileManager::CFileLocations& locations) override;
    int Swap(const Ostrel::FileManager::CFileLocations& first,
             const Ostrel::FileManager::CFileLocations& second) override;
    [[nodiscard]] int Move(const Ostrel::FileManager::CFileLocations& sources,
                           const Ostrel::FileManager::CFileLocations& destinations) override;
    int Copy(const Ostrel::FileManager::CFileLocations& sources,
             const Ostrel::FileManager::CFileLocations& destinations) override;
    [[nodiscard]] int Rename(const Ostrel::FileManager::CFileLocations& locations, const wxArrayString& names) override;
    int RenameV4(const Ostrel::FileManager::CFileLocations& locations, const wxArrayString& names,
                 const std::vector<int>& categories) override;
    [[nodiscard]] int Convert(const Ostrel::FileManager::CFileLocations& locations) override;
    int Erase(int partition) override;
    [[nodiscard]] int Format(int partition) override;
    int GetDependency(const Ostrel::FileManager::CFileLocations& locations) override;
    [[nodiscard]] int
    SetDependency(const Ostrel::FileManager::SFileLocation& location,
                  const std::vector<Ostrel::Protocol::FileTransfer::SDependency>& dependencies) override;
    int GetPartitionStateAndFileList(int partition) override;
    wxString GetResultText(int code) const override;
    [[nodiscard]] int SetFocus(const Ostrel::FileManager::SFileLocation& location) override;
    int GetFocus(int partition) override;
    [[nodiscard]] int SetCategory(const Ostrel::FileManager::CFileLocations& locations,
                                  const std::vector<int>& categories) override;
    wxString GetLastError() const override;
    bool IsReady() const override;
    int GetPartitionCount() const override;
    wxString GetSubFolderName(int partition, int bank) const override;
    wxString GetDataFolder() const override;
    void SetDataFolder(const wxString& folder) override;
    Ostrel::FileManager::SPartitionCache& GetPartition(int partition) override;
    const Ostrel::FileManager::SPartitionCache& GetPartitionConst(int partition) const override;
    int GetPartitionStatesAndFileLists() override;
    bool IsCommandSupported(int command) const override;
    bool IsQueueOpen() const override;
    [[nodiscard]] bool BeginQueue() override;
    bool CommitQueue() override;
    [[nodiscard]] bool CancelQueue() override;

    // FileManager::ICallback.
    void OnStateAll(int activePartition, int state, int otherState, const wxString& text) override;
    void OnState(int partition, int state, const wxString& text) override;
    void OnCommandText(int partition, int command, const wxString& text) override;
    bool OnProgress(int partition, int command, const Ostrel::FileManager::SProgressInfo& progress) override;
    void OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result) override;
    void OnPartitionChanged(int partition, int result, const Ostrel::Protocol::FileTransfer::SPartitionRecord& record,
                            const Ostrel::Protocol::FileTransfer::CFileMap& files, const wxString& reason,
                            bool local) override;
    void OnFileChanged(int partition, const Ostrel::Protocol::FileTransfer::CFile& item) override;

    // IFileManagerOwner.
    void OnPartitionListCompleted() override;
    void InvalidateFile(const Ostrel::FileManager::SFileLocation& location) override;
    void InvalidatePartition(int partition) override;

    // UIManager::ICallback.
    void OnInfoFinished(int code) override;
    void OnBeginFinished(int code) override;
    void OnEndFinished(int code) override;

    // IMIDIX, IInstrCtrl.
    void OnUpstreamEnable(int result) override;
    void OnNoteEvent(Ostrel::Protocol::MIDIX::CMIDIXEvent& event) override;
    void OnStrokePlayedEnable(int code, const wxString& text) override;
    void OnStrokeEvent(Ostrel::Protocol::InstrCtrl::CStrokeEvent& event) override;

    // IFeatureHandler.
    void FeatureStarted(int bit) override;
    void FeatureEnded(int bit) override;
    void ShowFeatureMessage(const wxString& message, const wxString& caption) override;
    void EnableCancel(bool isEnabled) override;
    void FilesChanged(const Ostrel::FileManager::CFileLocations& locations) override;
    bool Progress(const Ostrel::FileManager::SProgressInfo& progress) override;

    // IQueueProcessor.
    void OnQueueFinished(int result) override;
    void OnEntryFailed(int kind, const wxString& status, const wxString& title, const wxString& message) override;

    // Runs one entry: immediate (result of the entry) or as its own batch between display begin and end (0).
    [[nodiscard]] int SubmitRequest(std::unique_ptr<CQueueEntry> entry, bool isImmediate);
    void RunQueue(std::unique_ptr<CRequestList> list);
    [[nodiscard]] bool RunPendingRequests();

  private:
    class CDummyNotifier;
    struct SFailure
    {
        wxString m_status;
        wxString m_title;
        wxString m_message;
    };

    bool HasProtocol(int flag) const { return (m_protocols & flag) != 0; }
    [[nodiscard]] bool CreateProtocolClients();
    void Synchronize();
    void ListenWithoutWindows();
    void RefuseDevice();
    void ReleaseClients();
    // The end of a shutdown: a multi-device reconnect probes again, otherwise the callback hears of it.
    void EndShutdown();
    void DiscardRunner();
    void DropRetiredRunners();
    Ostrel::Port::CPortUSB* GetPort() const;
    void StartRunner(std::unique_ptr<CRequestList> list);
    void ContinueQueue();
    Ostrel::FileManager::ICallback& ForwardTarget();
    void NotePartition(const CQueueEntry& entry);
    // Busy rules of the command interface.
    bool IsJoining() const;
    int Refuse(bool setsText);
    void ResetLastError();
    [[nodiscard]] int Submit(std::unique_ptr<CQueueEntry> entry, bool isImmediate);
    // A swap or move entry, submitted once the download check allows the pairs.
    [[nodiscard]] int SubmitPairs(const Ostrel::FileManager::CFileLocations& first,
                                  const Ostrel::FileManager::CFileLocations& second,
                                  std::unique_ptr<CQueueEntry> entry);
    int FilterExistingSounds(const Ostrel::FileManager::SFileLocation& location, wxArrayString& paths, int mode);
    // The locations of an upload into the folder whose files may be written: a file of the same name
    // already there is replaced only when the user says so, else its sound is skipped.
    Ostrel::FileManager::CFileLocations KeepOrReplaceLocalFiles(const Ostrel::FileManager::CFileLocations& locations,
                                                                bool flat, const wxString& folder);
    int ChooseDownloadFiles(const Ostrel::FileManager::SFileLocation& location, int mode, wxArrayString& paths);
    void CheckDependencies(int partition);
    void AddPendingInvalidation(const Ostrel::FileManager::SFileLocation& location);
    void RunPartitionChecks(int partition, Ostrel::Protocol::FileTransfer::SPartitionRecord& record);
    bool IsValidPartition(int partition) const;
    void Warn(const wxString& message, const wxString& caption);

    int m_state = StateIdle;
    std::vector<Ostrel::FileManager::SFileLocation> m_pendingInvalidations;
    std::vector<int> m_downloadedPartitions;
    IProgress* m_progress;
    Ostrel::USBManager::ICallback* m_callback;
    std::unique_ptr<IClientFactory> m_ownFactory;
    IClientFactory* m_factory;
    IDialogs* m_dialogs = nullptr;
    std::unique_ptr<CNotifier> m_notifier;
    std::unique_ptr<IFileManagerSession> m_fileManager;
    std::unique_ptr<CQueueRunner> m_queueRunner;
    // Runners dropped while one of their entries was starting; deleted once it returned.
    std::vector<std::unique_ptr<CQueueRunner>> m_retiredRunners;
    wxString m_dataFolder;
    std::unique_ptr<Ostrel::UIManager::IUIManager> m_uiManager;
    std::unique_ptr<INoteEventClient> m_midix;
    std::unique_ptr<IStrokeClient> m_instrCtrl;
    std::unique_ptr<CPortManagerBase> m_portManager;
    std::unique_ptr<CDownloadCheck> m_downloadCheck;
    std::unique_ptr<CFeatureHandler> m_featureHandler;
    bool m_reconnect = false;
    int m_mode;
    Ostrel::USB::CDeviceFilter m_deviceFilter;
    int m_protocols;
    wxString m_lastError;
    SFailure m_failure;
    bool m_failureRecorded = false;
    // The message of the last job that failed in the batch of the windows' request (or in the
    // follow-up batches it led to): shown again when the instrument leaves, so that the status line
    // says what was cut off, not only that the instrument left; and the encode page's failure text.
    wxString m_batchFailureText;
    Ostrel::Product::CSniffedNames* m_sniffedNames = nullptr;
    // Handed out for a partition while no file manager is connected.
    std::unique_ptr<Ostrel::FileManager::SPartitionCache> m_emptyCache;
};
} // namespace Ostrel::USBManager
