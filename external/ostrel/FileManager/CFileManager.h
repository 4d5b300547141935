#pragma once

#include "FileManager/CCallbackSlot.h"
#include "FileManager/ICommandEx.h"
#include "FileManager/Queue/JobHost.h"
#include "FileManager/Queue/JobList.h"
#include "FileManager/Queue/Progress.h"
#include "FileManager/SPartitionCache.h"
#include "Protocol/FileTransfer/IFileTransfer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <wx/event.h>
#include <wx/string.h>

namespace Druvo::Port
{
class CPortBase;
}
namespace Ostrel::FileStream
{
class IConvert;
}

namespace Ostrel::FileManager
{
class IFileManagerOwner;
namespace detail
{
class IFileTransferClient;
}

// The file manager of one connected instrument: a cache per partition, the file commands turned
// into job lists (grouped per partition between a begin and an end job), run one job at a time over
// its own file-transfer client, whose listener it is; reports go to the one registered ICallback.
// It never waits: a job that needs a reply leaves the runner and the reply starts the next job.
// Each job starts itself and applies its own success through the file manager as its host. GUI thread only.
class CFileManager : public wxEvtHandler,
                     public Ostrel::Protocol::FileTransfer::IFileTransfer,
                     public ICommandEx,
                     private Queue::IJobHost
{
  public:
    using CFile = Ostrel::Protocol::FileTransfer::CFile;
    using CFileMap = Ostrel::Protocol::FileTransfer::CFileMap;
    using SFileKey = Ostrel::Protocol::FileTransfer::SFileKey;
    using SDependency = Ostrel::Protocol::FileTransfer::SDependency;
    using SPartitionRecord = Ostrel::Protocol::FileTransfer::SPartitionRecord;
    using CPartitionRecords = Ostrel::Protocol::FileTransfer::CPartitionRecords;
    using CClientFactory = std::function<std::unique_ptr<detail::IFileTransferClient>(
        Ostrel::Protocol::FileTransfer::IFileTransfer* listener)>;

    // What the file manager waits for; commands are admitted in StateIdle.
    enum EState : int
    {
        StateIdle = 0,
        StateBusyFailed = 1, // a begin or end failed; left by a finished list or a reconnect
        StateNotConnected = 2,
        StateReset = 3,
        StateBegin = 4,
        StateEnd = 5,
        StateDelete = 6,
        StateConvert = 7,
        StateDownload = 8,
        StateUpload = 9,
        StateSwap = 10,
        StateMove = 11,
        StateRename = 12,
        StateErase = 13,
        StateFormat = 14,
        StatePartitionList = 15,
        StatePartState = 16,
        StatePartStateAndFileList = 17,
        StateStartingBegin = 18,
        StateStartingEnd = 19,
        StateGetDependency = 20,
        StateSetDependency = 21,
        StateInvalidateEnable = 22,
        StateSetFocus = 25,
        StateGetFocus = 26,
        StateSetCategory = 27,
        StateFileInfo = 28,
        StateCopy = 29,
    };

    // Transfer progress touches the cache items at most this often.
    static constexpr int64_t CacheProgressIntervalMs = 1000;
    // Items above this size are reported one by one (OnFileChanged); smaller ones would flood lists.
    static constexpr int32_t ReportedItemBytes = 131072;
    static constexpr const char* DefaultLastError = "No detailed error message available (CFileManager).";

    // The client is created on the connection's port (not owned), with this object as its listener.
    explicit CFileManager(Druvo::Port::CPortBase* port);
    // The client comes from the factory (tests).
    explicit CFileManager(const CClientFactory& makeClient);
    ~CFileManager() override;
    CFileManager(const CFileManager&) = delete;
    CFileManager& operator=(const CFileManager&) = delete;

    // Set-up by the owner. converter and owner: not owned, must outlive the file manager.
    void SetConverter(const Ostrel::FileStream::IConvert* converter);
    void SetOwner(IFileManagerOwner* owner) { m_owner = owner; }
    void SetProtocolVersion(int version);
    // The clock of the cache-progress throttle in milliseconds (default: the steady clock).
    void SetClock(std::function<int64_t()> now) { m_now = std::move(now); }

    // Operations of the owner: 0 started, 1 not idle, 4 or 5 on failures.
    int GetPartitionList();
    int InvalidatePartition(int partition);
    int InvalidateFile(const CFileLocations& locations);
    int EnableInvalidate();
    int DisableInvalidate();
    void SetFourLocationPartition(int partition) { m_fourLocationPartition = partition; }
    void SetBankRestricted(int partition, bool isRestricted);

    int GetState() const { return m_state; }
    wxString GetPartitionName(int partition) const;
    // ceil((size + per-file overhead) / block size) in the partition's blocks.
    uint32_t BlocksFor(int partition, int64_t sizeBytes) const;
    const Queue::CJobList* GetJobList() const { return m_jobList.get(); }
    const std::vector<SFileLocation>& GetReservedLocations() const { return m_reserved; }

    // ICommand
    int AddCallback(int partition, ICallback* callback) override;
    int DownloadIfChanged(int partition, const wxArrayString& paths) override;
    [[nodiscard]] int Download(const SFileLocation& destination, const wxArrayString& paths, int mode) override;
    int Upload(const CFileLocations& locations, bool flat, const wxString& folder) override;
    [[nodiscard]] int UploadStream(const SFileLocation& location,
                                   Ostrel::FileStream::CVokraFileOutputStream* stream) override;
    int Delete(const CFileLocations& locations) override;
    [[nodiscard]] int Swap(const CFileLocations& first, const CFileLocations& second) override;
    int Move(const CFileLocations& sources, const CFileLocations& destinations) override;
    [[nodiscard]] int Copy(const CFileLocations& sources, const CFileLocations& destinations) override;
    int Rename(const CFileLocations& locations, const wxArrayString& names) override;
    [[nodiscard]] int RenameV4(const CFileLocations& locations, const wxArrayString& names,
                               const std::vector<int>& categories) override;
    [[nodiscard]] int Convert(const CFileLocations& locations) override;
    int Erase(int partition) override;
    [[nodiscard]] int Format(int partition) override;
    int GetDependency(const CFileLocations& locations) override;
    [[nodiscard]] int SetDependency(const SFileLocation& location,
                                    const std::vector<SDependency>& dependencies) override;
    int GetPartitionStateAndFileList(int partition) override;
    wxString GetResultText(int code) const override;
    [[nodiscard]] int SetFocus(const SFileLocation& location) override;
    int GetFocus(int partition) override;
    [[nodiscard]] int SetCategory(const CFileLocations& locations, const std::vector<int>& categories) override;
    wxString GetLastError() const override { return m_lastError; }

    // ICommandEx
    bool IsReady() const override { return m_state != StateNotConnected; }
    int GetPartitionCount() const override { return m_partitionCount; }
    wxString GetSubFolderName(int partition, int bank) const override;
    wxString GetDataFolder() const override { return m_dataFolder; }
    void SetDataFolder(const wxString& folder) override { m_dataFolder = folder; }
    // Outside 0 to 31, or while no instrument is connected, an empty cache that nobody keeps.
    SPartitionCache& GetPartition(int partition) override;
    const SPartitionCache& GetPartitionConst(int partition) const override;
    int GetPartitionStatesAndFileLists() override;
    bool IsCommandSupported(int command) const override;
    bool IsQueueOpen() const override { return m_isQueueOpen; }
    [[nodiscard]] bool BeginQueue() override;
    bool CommitQueue() override;
    [[nodiscard]] bool CancelQueue() override;

    // IFileTransfer
    void OnDownloadStarted() override;
    int OnDownloadProgress(double percent, double rate) override;
    void OnDownloadLocationChanged(const SFileKey& requested, const SFileKey& actual) override;
    void OnDownloadCompleted(int code, const SFileKey& location, double rate, const wxString& text) override;
    void OnUploadStarted() override;
    int OnUploadProgress(double percent, double rate) override;
    void OnUploadCompleted(int code, const SFileKey& location, double rate, const wxString& text) override;
    void OnDeleteStarted() override;
    void OnDeleteCompleted(int code, const wxString& text) override;
    void OnConvertStarted() override;
    void OnConvertCompleted(int code, const SFileKey& location, const wxString& text) override;
    void OnEraseStarted() override;
    int OnEraseProgress(double percent, double rate) override;
    void OnEraseCompleted(int code, uint32_t requested, uint32_t erased, double rate, const wxString& text) override;
    void OnResetSent(int code, const wxString& text) override;
    void OnBeginSent(int code, int partition, const wxString& text) override;
    void OnEndSent(int code, int partition, const wxString& text) override;
    void OnMoveCompleted(int code, const SFileKey& target, const wxString& text) override;
    void OnRenameCompleted(int code, const SFileKey& location, const wxString& text) override;
    void OnSwapCompleted(int code, const wxString& text) override;
    void OnCopyCompleted(int code, const SFileKey& target, const wxString& text) override;
    void OnPartitionListCompleted(int code, const CPartitionRecords& records, int count, const wxString& text) override;
    void OnPartitionState(int code, const CFileMap& files, const SPartitionRecord& record,
                          const wxString& text) override;
    void OnPartitionState(int code, const SPartitionRecord& record, const wxString& text) override;
    void OnFileInfoCompleted(int code, const CFile& item, const wxString& text) override;
    void OnGetDependency(int code, const SFileKey& location, const std::vector<SDependency>& entries,
                         const wxString& text) override;
    void OnSetDependency(int code, const SFileKey& location, const wxString& text) override;
    void OnError(const wxString& text, const wxString& detail) override;
    void OnPortOpened() override;
    void OnPortClosed() override;
    void OnInvalidateEnable(bool failed, int partition) override;
    void OnInvalidatePartition(int partition) override;
    void OnInvalidateBank(int partition, int bank) override;
    void OnInvalidateFile(int partition, int bank, int location) override;
    void OnSetFocusCompleted(int code, const wxString& text) override;
    void OnSetCategoryCompleted(int code, const wxString& text) override;
    void OnGetFocusCompleted(int code, const SFileKey& location, const wxString& text) override;

    // Texts of finished jobs.
    static wxString GetCommandText(int command, int mappedResult, const wxString& clientText);
    static wxString GetJobResultText(int mappedResult);
    // The client's code (0 success, 1 failure, 2 cancelled) as a job result (0, 2, 1; others 4).
    static int MapResult(int code);

    // Where queued downloads and moves already aim, and which deletes free a location; the free-
    // location search reads them instead of scanning the job lists.
    struct SQueuedTargets
    {
        std::set<std::tuple<int, int>> m_taken;   // (bank, location)
        std::set<std::tuple<int, int>> m_deleted; // (bank, location)
        // Per bank: no location below it is free. Within one plan locations are only ever taken, so
        // a search need not walk the taken ones again (n searches cost O(n log n), not O(n^2)).
        // Adding a delete frees a location: that bank's hint is dropped.
        mutable std::map<int, int> m_firstFreeHint;
    };
    enum ESearchVariant : int
    {
        SearchStandard = 0,
        SearchCopy = 1,
    };
    // The first free location of the partition from (bank, location) on; partition -1 when none.
    SFileLocation FindFreeLocation(int partition, int bank, int location, const SQueuedTargets& queued,
                                   int variant) const;
    // Four consecutive free locations of one bank; the three after the first are reserved.
    SFileLocation FindFreeRun(int partition, int bank, int location, const SQueuedTargets& queued);
    void CollectReservedLocations();
    // Result and the blocks to erase first.
    [[nodiscard]] int CheckSpace(int partition, uint32_t needed, uint32_t replaced, uint32_t& erase);

  private:
    void Construct(const CClientFactory& makeClient);
    void CreateCaches();
    void DropCaches();
    SPartitionCache* Cache(int partition) const override;
    static bool IsPartitionIndex(int partition) { return partition >= 0 && partition < MaxPartitionCount; }
    int64_t Now() const;

    // Runner and recovery.
    void ProcessQueue();
    void StartJob();
    // note: appended to the message (a replaced file that was lost).
    void ReportCommandResult(int code, int command, const SFileLocation& location, const wxString& text,
                             const wxString& detail, bool isPartitionOnly, const wxString& note = wxString());
    void JobFinished(int mappedResult, const wxString& text);
    void ApplyCompletedJob();
    void HandleError();
    void ResetQueue();
    void DropQueue();
    void ReportState(int state, const wxString& text) { m_callbacks.OnState(state, text); }
    void ReportPartitionChanged(int partition) override;
    void ReportChangedPartitions();
    void ReportFileChanged(int partition, const CFile& item) override;
    bool IsCurrentKind(int kind) const { return m_currentJob && m_currentJob->GetKind() == kind; }
    int CurrentPartition() const { return m_currentJob ? m_currentJob->GetPartition() : -1; }
    void ConsumeEraseSurplus(int partition, uint32_t surplus);
    // The answer to a begin or end the manager waits for in state: a success opens (change 1) or
    // closes (-1) the current partition once more, a failure leaves the batch waiting for its end.
    void OnBracketSent(int state, int command, int change, int code, const wxString& text);
    void MoveRelocatedDownload(const SFileLocation& requested, const SFileLocation& actual);
    void FinishUpload(int& code, wxString& text, wxString& finalPath);

    // Endings of jobs that could not finish. A replacement's delete done: its download is owed.
    void NoteReplacementDeleted(const Queue::CEntry& deleted) override;
    void NoteReplacementStored(const Queue::CDownload& job) override;
    // The text that names an owed replacement of the job (and settles it), or empty.
    wxString TakeReplacementNote(const Queue::CEntry& job);
    // The running job, cut off for reason, ends with its failed result.
    void ReportAbandonedJob(const wxString& reason);
    // Each owed replacement whose download never ran ends with its failed result (those held as
    // unsent are told with them).
    void ReportUnsentReplacements();
    // The user's jobs a failure dropped from the list: held until it is known whether the instrument
    // has left. Each then ends with "... failed: the instrument was disconnected." (ReportUnsentJobs),
    // or, when the instrument stays, as a dropped job (ReleaseUnsentJobs).
    void HoldUnsentJobs();
    void ReportUnsentJobs();
    void ReleaseUnsentJobs();
    // The instrument has left: the running job and every one still owed end with that cause.
    void ReportDisconnection();
    // A lost replacement's note joins the last error, which the failure box shows.
    void AddToLastError(const wxString& note);

    // Commands.
    bool IsIdle() const { return m_state == StateIdle; }
    using CJobs = std::vector<std::unique_ptr<Queue::CEntry>>;
    // A refused command: its own text in the last error, and its code.
    int Fail(int code, const wxString& text);
    // "Internal Error: Invalid arguments for <command>."
    int FailArguments(const char* command);
    // 0, or 12 when the locations lie in more than one partition.
    [[nodiscard]] int CheckOnePartition(const CFileLocations& locations, const char* command);
    // Appendable admission: 0 with isAppend set, or 1 with the last error set.
    [[nodiscard]] int Admit(bool& isAppend);
    // Admit, the last error first back at its default.
    [[nodiscard]] int AdmitAfresh(bool& isAppend);
    // AdmitAfresh for two lists taken pairwise: both must hold the same, non-zero number of locations.
    [[nodiscard]] int AdmitPairs(const CFileLocations& first, const CFileLocations& second, bool& isAppend);
    void MergeJobs(Queue::CJobList& jobs, bool isAppend);
    void SimulateJobs(Queue::CJobList& jobs);
    // An appendable command's jobs: played on the caches, then merged into the running list or run. 0.
    int Enqueue(Queue::CJobList& jobs, bool isAppend);
    void DeleteQueuedDownloads(const CFileLocations& locations, Queue::CJobList& jobs);
    // The jobs between a begin and an end at where, with a state read before the end when readsState.
    void AppendBracket(const SFileLocation& where, CJobs jobs, bool readsState);
    // An exclusive command's jobs: the queue starts anew with their bracket and runs. 0.
    int RunBracket(const SFileLocation& where, CJobs jobs, bool readsState);
    int SwitchInvalidate(bool isOn);
    bool FindFileAt(const SFileLocation& location, CFile*& item) const;
    uint32_t BlocksAt(const SFileLocation& location) const;
    [[nodiscard]] int CheckRenameArguments(const CFileLocations& locations, const wxArrayString& names, bool withTexts);

    // Planning.
    int FilterUnchanged(int partition, const wxArrayString& paths, wxArrayString& kept);
    int BuildDownloadJobs(const SFileLocation& destination, const wxArrayString& paths, int mode, Queue::CJobList& out);
    [[nodiscard]] int MakeDownloadJob(const SFileLocation& location, const wxString& path, bool isFixed,
                                      SQueuedTargets& queued, std::vector<std::unique_ptr<Queue::CEntry>>& downloads,
                                      uint32_t& blocks);
    [[nodiscard]] int OpenLocalFile(const wxString& path, CFile& item, bool isChecksumChecked);
    bool ProbeProgramInfo(const wxString& path);
    bool IsFree(int partition, int bank, int location, const SQueuedTargets& queued) const;
    int FirstLocation(int partition) const;
    int LocationCount(int partition, int bank) const;
    int BankCount(int partition) const;
    wxString BankName(int partition, int bank) const;

    // IJobHost (the rest is above).
    detail::IFileTransferClient& GetClient() override { return *m_client; }
    const Ostrel::FileStream::IConvert* GetConverter() const override { return m_converter; }
    void Await(int state) override { m_state = state; }
    void Refuse(const char* request, const wxString& reason) override;
    void FailStart(const wxString& text, const wxString& detail) override { OnError(text, detail); }
    void Continue() override { ProcessQueue(); }
    IFileTransfer& GetListener() override { return *this; }
    Queue::CJobList* GetRunningList() override { return m_jobList.get(); }

    std::array<std::unique_ptr<SPartitionCache>, MaxPartitionCount> m_caches;
    std::array<std::unique_ptr<SPartitionCache>, MaxPartitionCount> m_snapshots;
    mutable SPartitionCache m_emptyCache;
    int m_state = StateNotConnected;
    int m_partitionCount = 0;
    bool m_isQueueOpen = false;
    bool m_isCancelRequested = false;
    bool m_isPortOpen = false;
    std::unique_ptr<Queue::CProgress> m_progress;
    CCallbackSlot m_callbacks;
    std::unique_ptr<Queue::CJobList> m_jobList;
    std::unique_ptr<Queue::CEntry> m_currentJob;
    IFileManagerOwner* m_owner = nullptr;
    int m_fourLocationPartition = -1;
    std::vector<SFileLocation> m_reserved;
    std::set<std::tuple<int, int>> m_reservedIndex; // (bank, location) of m_reserved
    wxString m_dataFolder;
    const Ostrel::FileStream::IConvert* m_converter = nullptr;
    wxString m_lastError;
    // Files deleted to be replaced whose new file has not arrived yet.
    struct SUnreplaced
    {
        SFileLocation m_location;
        wxString m_name;
        wxString m_localPath;
    };
    std::vector<SUnreplaced> m_unreplaced;
    struct SUnsent
    {
        int m_command;
        SFileLocation m_location;
        wxString m_localPath; // downloads; empty for the others
    };
    std::vector<SUnsent> m_unsent;
    std::function<int64_t()> m_now;
    // Declared last: its constructor may report OnPortOpened to this object at once.
    std::unique_ptr<detail::IFileTransferClient> m_client;
};
} // namespace Ostrel::FileManager
