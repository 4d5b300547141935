#pragma once

#include "Protocol/FileTransfer/File.h"
#include "Protocol/FileTransfer/IFileTransfer.h"
#include "Protocol/ReplyTimer.h"

#include "druvo/Protocol/FileTransfer/FileTransferBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class wxInputStream;
class wxOutputStream;

namespace Ostrel::Protocol::FileTransfer
{
// The program's side of the file-transfer protocol. Each operation sends one request (or starts a
// short sequence), keeps exactly one request outstanding under the 20,000 ms reply timer, and
// reports every result to its one listener. It holds the 32 partition records of the connected
// instrument and, while listing a partition, that partition's items. Transfers and erasing run on
// the same state machine: uploads read chunk by chunk under the reply timer, downloads stream their
// chunks back to back (each sent when the port reports the previous write done) and wait for one
// acknowledgement, erases are polled every 750 ms. Everything runs on the GUI thread.
class CFileTransfer : public Druvo::Protocol::FileTransfer::CFileTransferBase, public Ostrel::Port::CTimeoutHandlerEx
{
  public:
    // m_state values; a request may be started only in StateIdle.
    enum EState : int
    {
        StateIdle = 0,
        StateError = 2,           // refused until ClearPending
        StateCancelRequested = 3, // cancel while nothing was running
        StateClosed = 4,          // the port is not open
        StateReset = 5,
        StateBegin = 6,
        StateEnd = 7,
        StatePartList = 8,
        StateBankList = 9,
        StatePartState = 10,
        StatePartStateAndList = 11,
        StateListIterate = 13,
        StateListFileInfo = 14,
        StateFileInfo = 15,
        StateUploadInfo = 16,
        StateUploadOpen = 17,
        StateDownloadCreate = 18,
        StateUploadRead = 19,
        StateDownloadWrite = 20,
        StateUploadClose = 21,
        StateDownloadClose = 22,
        StateUploadCancelClose = 23,
        StateDownloadCancelClose = 24,
        StateDownloadFailClose = 25,
        StateDelete = 26,
        StateDownloadCancelDelete = 27,
        StateDownloadFailDelete = 28,
        StateEraseBlock = 29,
        StateErasePoll = 30,
        StateFormatPoll = 31,
        StateEraseCancel = 32,
        StateFormat = 33,
        StateMove = 34,
        StateRename = 35,
        StateSwap = 36,
        StateGetDependency = 37,
        StateListDependency = 38,
        StateFileInfoDependency = 39,
        StateSetDependency = 40,
        StateInvalidateEnable = 41,
        StateSetFocus = 42,
        StateGetFocus = 43,
        StateSetCategory = 44,
        StateCopy = 45,
        StateConvert = 46,
    };

    // Operation results; GetResultText gives their texts.
    enum EResult : int
    {
        ResultSent = 0,
        ResultError = 1, // the transfer cannot be cut into chunks (see Upload, Download)
        ResultBusy = 3,
        ResultPartitionError = 4,
    };

    static constexpr int ErasePollMs = 750;
    // Bytes of a file-data request beyond its data: header 16, trailer 2, four numbers 24.
    static constexpr int ChunkRequestOverhead = 42;
    static constexpr uint32_t MaxChunkBytes = 0x100000;
    // No rate estimate is made before this much of a job has run.
    static constexpr int64_t RateDelayMs = 3000;

    // Registers at the port (not owned); the port calls OnPortOpened at once when it is open.
    // listener: not owned. timers: reply and poll timers (nullptr: the process-wide factory).
    CFileTransfer(Druvo::Port::CPortBase* port, IFileTransfer* listener, Ostrel::Port::ITimerFactory* timers = nullptr);
    ~CFileTransfer() override;

    // The clock of the rate estimates, in milliseconds (default: the steady clock).
    void SetClock(std::function<int64_t()> now) { m_now = std::move(now); }
    // How the client waits on the spot when the poll timer already runs (default: sleeps).
    void SetWait(std::function<void(int milliseconds)> wait) { m_wait = std::move(wait); }
    // The instrument's file-transfer version (3 .. 10), used for every later request and reply.
    void SetProtocolVersion(int version) { SetVersion(version); }

    // Each returns ResultSent, ResultBusy when not idle, ResultPartitionError when the key's partition
    // is not the open one (Begin: a partition outside 0 .. 31).
    [[nodiscard]] int SendReset();
    int GetPartitionList();
    int Begin(int partition);
    int End(int partition);
    int PartStateOnly(int partition);
    int PartStateAndFileList(int partition);
    int GetFileInfo(const SFileKey& key);
    [[nodiscard]] int Delete(const SFileKey& key);
    int Convert(const SFileKey& key);
    [[nodiscard]] int Copy(const SFileKey& key, const SFileKey& target);
    int Move(const SFileKey& key, const SFileKey& target);
    [[nodiscard]] int Swap(const SFileKey& key, const SFileKey& other);
    int Rename(const SFileKey& key, const wxString& name);
    [[nodiscard]] int SetFocus(const SFileKey& key);
    int GetFocus(int partition);
    [[nodiscard]] int SetCategory(const SFileKey& key, int category);
    int GetDependency(const SFileKey& key);
    // Sends the list's length and its first 8 entries.
    [[nodiscard]] int SetDependency(const SFileKey& key, const std::vector<SDependency>& list);
    int InvalidateEnable(int partition, bool on);

    // Reads the file at key into stream (not owned; written chunk by chunk) and fills item (not
    // owned) from the instrument's file information. ResultError when the partition's transfer unit
    // leaves no chunk size.
    [[nodiscard]] int Upload(const SFileKey& key, CFile* item, wxOutputStream* stream);
    // Writes item->GetSize() bytes of stream (not owned) to the item's location. ResultError for an
    // item without a size or a transfer unit that leaves no chunk size.
    int Download(const CFile& item, wxInputStream* stream);
    // Erases blocks deleted blocks of the open partition ("Clean").
    [[nodiscard]] int Erase(int partition, uint32_t blocks);
    // Erases the whole open partition ("Format").
    [[nodiscard]] int Format(int partition);
    // Cancels the transfer or erase that the current state belongs to (a download's file is closed
    // and deleted, an upload's closed, an erase stopped); it ends with the job's completion, code 2.
    // In any other state the client moves to StateCancelRequested, where the next reply cancels.
    // A job that ended (completed, failed, timed out, cut off) leaves nothing for a later Cancel.
    void Cancel();

    // Stops both timers and returns to idle (a closed client stays closed).
    void ClearPending();

    static wxString GetResultText(int result);
    // Whether a partition-list entry keeps deleted space until a block erase. Versions 3 and 4 do
    // not say: there it is every byte-counted partition, and the "Program" partition of the model
    // whose product text is "Vokra Brisca".
    bool IsDeletedSpacePartition(const Druvo::Protocol::FileTransfer::SPartitionEntry& entry) const;

    int GetState() const { return m_state; }
    int GetOpenPartition() const { return m_openPartition; }
    int GetPartitionCount() const { return m_partitionCount; }
    const CPartitionRecords& GetRecords() const { return *m_records; }
    int GetMaxChunkSize() const { return m_maxChunkSize; }
    int GetChunkSize() const { return m_chunkSize; }
    // Whether a transfer or erase job is running (its record exists).
    bool HasJob() const { return m_upload || m_download || m_erase; }

    // CProtocolBase
    void OnSendComplete(int sequence) override;
    void OnPortOpened() override;
    void OnPortClosed() override;
    void OnPortError(const Druvo::Port::SPortResult& result) override;
    // CTimeoutHandlerEx
    void OnTimeout() override;
    void OnSecondTimeout() override;

    // Replies and notifications of the instrument.
    void OnInvalidateFile(const Druvo::Protocol::FileTransfer::CInvalidateFile& msg) override;
    void OnInvalidateBank(const Druvo::Protocol::FileTransfer::CInvalidateBank& msg) override;
    void OnInvalidatePart(const Druvo::Protocol::FileTransfer::CInvalidatePart& msg) override;
    void OnAckFileConvert(const Druvo::Protocol::FileTransfer::CAckFileConvert& msg) override;
    void OnAckFileSetDependency(const Druvo::Protocol::FileTransfer::CAckFileSetDependency& msg) override;
    void OnAckFileSetCategory(const Druvo::Protocol::FileTransfer::CAckFileSetCategory& msg) override;
    void OnRpyFileGetFocus(const Druvo::Protocol::FileTransfer::CRpyFileGetFocus& msg) override;
    void OnAckFileSetFocus(const Druvo::Protocol::FileTransfer::CAckFileSetFocus& msg) override;
    void OnRpyFileGetDependency(const Druvo::Protocol::FileTransfer::CRpyFileGetDependency& msg) override;
    void OnAckInvalidateEnable(const Druvo::Protocol::FileTransfer::CAckInvalidateEnable& msg) override;
    void OnAckReset(const Druvo::Protocol::FileTransfer::CAckReset& msg) override;
    void OnAckEraseCancel(const Druvo::Protocol::FileTransfer::CAckEraseCancel& msg) override;
    void OnRpyEraseStatus(const Druvo::Protocol::FileTransfer::CRpyEraseStatus& msg) override;
    void OnAckEraseAll(const Druvo::Protocol::FileTransfer::CAckEraseAll& msg) override;
    void OnAckEraseBlock(const Druvo::Protocol::FileTransfer::CAckEraseBlock& msg) override;
    void OnRpyFileInfo(const Druvo::Protocol::FileTransfer::CRpyFileInfo& msg) override;
    void OnRpyFileIterate(const Druvo::Protocol::FileTransfer::CRpyFileIterate& msg) override;
    void OnAckFileRename(const Druvo::Protocol::FileTransfer::CAckFileRename& msg) override;
    void OnAckFileSwap(const Druvo::Protocol::FileTransfer::CAckFileSwap& msg) override;
    void OnAckFileMove(const Druvo::Protocol::FileTransfer::CAckFileMove& msg) override;
    void OnAckFileCopy(const Druvo::Protocol::FileTransfer::CAckFileCopy& msg) override;
    void OnAckFileDelete(const Druvo::Protocol::FileTransfer::CAckFileDelete& msg) override;
    void OnAckFileRead(const Druvo::Protocol::FileTransfer::CAckFileRead& msg) override;
    void OnAckFileWrite(const Druvo::Protocol::FileTransfer::CAckFileWrite& msg) override;
    void OnAckFileClose(const Druvo::Protocol::FileTransfer::CAckFileClose& msg) override;
    void OnAckFileOpen(const Druvo::Protocol::FileTransfer::CAckFileOpen& msg) override;
    void OnAckFileCreate(const Druvo::Protocol::FileTransfer::CAckFileCreate& msg) override;
    void OnRpyPartState(const Druvo::Protocol::FileTransfer::CRpyPartState& msg) override;
    void OnAckEnd(const Druvo::Protocol::FileTransfer::CAckEnd& msg) override;
    void OnAckBegin(const Druvo::Protocol::FileTransfer::CAckBegin& msg) override;
    void OnRpyBankList(const Druvo::Protocol::FileTransfer::CRpyBankList& msg) override;
    void OnRpyPartList(const Druvo::Protocol::FileTransfer::CRpyPartList& msg) override;
    // Requests of the instrument's own role are ignored.
    void OnReqFileConvert(const Druvo::Protocol::FileTransfer::CReqFileConvert&) override {}
    void OnReqFileSetDependency(const Druvo::Protocol::FileTransfer::CReqFileSetDependency&) override {}
    void OnReqFileSetCategory(const Druvo::Protocol::FileTransfer::CReqFileSetCategory&) override {}
    void OnQryFileGetFocus(const Druvo::Protocol::FileTransfer::CQryFileGetFocus&) override {}
    void OnReqFileSetFocus(const Druvo::Protocol::FileTransfer::CReqFileSetFocus&) override {}
    void OnQryFileGetDependency(const Druvo::Protocol::FileTransfer::CQryFileGetDependency&) override {}
    void OnReqInvalidateEnable(const Druvo::Protocol::FileTransfer::CReqInvalidateEnable&) override {}
    void OnReqReset(const Druvo::Protocol::FileTransfer::CReqReset&) override {}
    void OnReqEraseCancel(const Druvo::Protocol::FileTransfer::CReqEraseCancel&) override {}
    void OnQryEraseStatus(const Druvo::Protocol::FileTransfer::CQryEraseStatus&) override {}
    void OnReqEraseAll(const Druvo::Protocol::FileTransfer::CReqEraseAll&) override {}
    void OnReqEraseBlock(const Druvo::Protocol::FileTransfer::CReqEraseBlock&) override {}
    void OnQryFileInfo(const Druvo::Protocol::FileTransfer::CQryFileInfo&) override {}
    void OnQryFileIterate(const Druvo::Protocol::FileTransfer::CQryFileIterate&) override {}
    void OnReqFileRename(const Druvo::Protocol::FileTransfer::CReqFileRename&) override {}
    void OnReqFileSwap(const Druvo::Protocol::FileTransfer::CReqFileSwap&) override {}
    void OnReqFileMove(const Druvo::Protocol::FileTransfer::CReqFileMove&) override {}
    void OnReqFileCopy(const Druvo::Protocol::FileTransfer::CReqFileCopy&) override {}
    void OnReqFileDelete(const Druvo::Protocol::FileTransfer::CReqFileDelete&) override {}
    void OnReqFileRead(const Druvo::Protocol::FileTransfer::CReqFileRead&) override {}
    void OnReqFileWrite(const Druvo::Protocol::FileTransfer::CReqFileWrite&) override {}
    void OnReqFileClose(const Druvo::Protocol::FileTransfer::CReqFileClose&) override {}
    void OnReqFileOpen(const Druvo::Protocol::FileTransfer::CReqFileOpen&) override {}
    void OnReqFileCreate(const Druvo::Protocol::FileTransfer::CReqFileCreate&) override {}
    void OnQryPartState(const Druvo::Protocol::FileTransfer::CQryPartState&) override {}
    void OnReqEnd(const Druvo::Protocol::FileTransfer::CReqEnd&) override {}
    void OnReqBegin(const Druvo::Protocol::FileTransfer::CReqBegin&) override {}
    void OnQryBankList(const Druvo::Protocol::FileTransfer::CQryBankList&) override {}
    void OnQryPartList(const Druvo::Protocol::FileTransfer::CQryPartList&) override {}

  protected:
    // Product text of the port's device (empty without one); the deleted-space rule of old
    // versions looks at it.
    virtual wxString GetDeviceProductText() const;

  private:
    class CRateBase;
    class CTransfer;
    class CErase;

    int SendRequest(Druvo::Protocol::FileTransfer::CMessage& message);
    bool IsOpenKey(const SFileKey& key) const;
    // ResultSent when idle with `partition` open, else ResultBusy or ResultPartitionError.
    [[nodiscard]] int AdmitOpenPartition(int partition) const;
    SFileKey ReplyKey(int32_t bank, int32_t location) const;
    // Stops the reply timer and checks the state; a reply out of turn is reported and false returned.
    bool Accept(int state, const char* name);
    bool Accept(int state1, int state2, const char* name);
    void Unexpected(const char* name);
    void Fail(const wxString& text);
    void DropJobs();
    int64_t Now() const;
    void UpdateRate(CRateBase& job) const;

    void StartFileList();
    void RequestIterate(int32_t bank, int32_t location);
    void ContinueListing();
    void FinishListing(int code, const wxString& text);
    std::unique_ptr<CFile> MakeItem(const Druvo::Protocol::FileTransfer::CRpyFileInfo& msg, const SFileKey& key) const;
    void RequestBankList(int partition);
    void FailPartitionList(int count, const wxString& text);

    int ChunkSizeFor(int partition) const;
    void UploadInfoReceived(const Druvo::Protocol::FileTransfer::CRpyFileInfo& msg);
    void RequestChunk();
    void SendChunk();
    void CloseRecordFile(int state);
    void CompleteUpload(int code, int state, const wxString& text);
    // Accept for an upload's acknowledgement; a failed one (result not 0) of `request` ends the upload.
    bool AcceptUploadAck(int state, const char* name, const char* request, int32_t result);
    void CompleteDownload(int code, int state, const wxString& text);
    void CompleteErase(int code, int state, uint32_t requested, uint32_t erased, const wxString& text);
    void SchedulePoll();

    IFileTransfer* m_listener;
    int m_state = StateClosed;
    std::vector<uint8_t> m_sendBuffer;
    std::vector<uint8_t> m_chunkBuffer;
    int m_maxMessageSize = 0;
    int m_maxChunkSize = 0;
    int m_chunkSize = 0;
    wxString m_lastWriteError;
    std::unique_ptr<CPartitionRecords> m_records;
    int m_partitionCount = 0;
    int m_openPartition = -1;
    std::unique_ptr<CFile> m_pendingItem;
    CFileMap m_fileMap;
    std::unique_ptr<CTransfer> m_upload;
    std::unique_ptr<CTransfer> m_download;
    std::unique_ptr<CErase> m_erase;
    int m_writeSequence = -1;
    // What the port said while a chunk was handed to it: the cause of a chunk it could not send.
    wxString m_sendFailure;
    // Counts jobs started and dropped, so that code which called out to the listener can tell
    // whether the job it was working on still exists (an error the listener meets while it reports
    // progress clears everything pending).
    uint64_t m_jobSerial = 0;

    // The request in flight that its reply is checked against.
    int m_bankListPartition = -1;
    int32_t m_listBank = -1;
    int32_t m_listLocation = -1;
    SFileKey m_requestKey;

    std::function<int64_t()> m_now;
    std::function<void(int)> m_wait;
};
} // namespace Ostrel::Protocol::FileTransfer
