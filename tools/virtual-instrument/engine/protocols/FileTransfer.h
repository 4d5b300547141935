#pragma once

#include "engine/ProtocolHandler.h"
#include "engine/flash/FlashStore.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The file-transfer protocol (id 12, versions 3 to 10) as the firmware answers it, over a flash
// store kept in a folder: partitions, banks and files, downloads (one acknowledgement once a file's
// bytes are all written), uploads, file operations, block erase and format running in the
// background with a status query, and change notifications while the host enabled them. A frame
// the firmware cannot accept (another version, a reply code, a payload that does not match its
// code) is recorded as a bad frame and not answered. Faults can be armed per request code.

namespace VirtualInstrument
{
class CFileTransferHandler : public IProtocolHandler
{
  public:
    static constexpr uint32_t ProtocolId = 12;
    static constexpr uint32_t MinVersion = 3;
    static constexpr uint32_t MaxVersion = 10;

    // Request codes (the reply of a request has the next code).
    enum ECode : uint32_t
    {
        QryPartList = 0,
        QryBankList = 2,
        ReqBegin = 4,
        ReqEnd = 6,
        QryPartState = 8,
        ReqFileCreate = 10,
        ReqFileOpen = 12,
        ReqFileClose = 14,
        ReqFileWrite = 16,
        AckFileWrite = 17,
        ReqFileRead = 18,
        ReqFileDelete = 20,
        ReqFileCopy = 22,
        ReqFileMove = 24,
        ReqFileSwap = 26,
        ReqFileRename = 28,
        QryFileInfo = 30,
        QryFileIterate = 32,
        ReqEraseBlock = 34,
        ReqEraseAll = 36,
        QryEraseStatus = 38,
        QryFileGetDependency = 40,
        InvalidatePart = 42,
        InvalidateBank = 43,
        InvalidateFile = 44,
        ReqInvalidateEnable = 45,
        ReqFileSetFocus = 47,
        QryFileGetFocus = 49,
        ReqFileSetCategory = 51,
        ReqFileSetDependency = 53,
        ReqEraseCancel = 55,
        ReqReset = 57,
        ReqFileConvert = 59,
        QryContentVersion = 61,
    };

    // Instrument result codes the firmware answers.
    enum EResult : int32_t
    {
        Ok = 0,
        NotFound = 1,
        PartitionError = 2,
        FileError = 3,
        FileExists = 4,
        FileCreateError = 5,
        FileReadError = 8,
        FileWriteError = 9,
        EraseError = 11,
        CopyError = 12,
        MoveError = 13,
        SwapError = 14,
        IterateError = 17,
        TooManyDependencies = 19,
        RenameError = 20,
        NotSupported = 21,
        NotEnoughSpace = 25,
        FileIsNotOpen = 28,
        FileIsAlreadyOpen = 29,
        EraseInProgress = 30,
        NotEnoughDeletedBlocks = 31,
        FileIncomplete = 38,
    };

    // The largest reply the host can take in one read.
    static constexpr uint32_t MaxReplyFrameBytes = 0xC000;

    // folder: where the flash store lives (created when missing; what it holds is kept).
    CFileTransferHandler(std::filesystem::path folder, SModelProfile profile);
    ~CFileTransferHandler() override;

    uint32_t GetProtocolId() const override { return ProtocolId; }
    void OnFrame(const SFrame& frame, IInstrumentContext& context) override;
    void OnSessionClosed() override;

    CFlashStore& Store() { return *m_store; }

    // Faults, each for the next count requests of the code (then gone):
    // answered with result without being carried out;
    void FailRequest(uint32_t code, int32_t result, unsigned count = 1);
    // not answered and not carried out;
    void SilenceRequest(uint32_t code, unsigned count = 1);
    // the session ends when the nth request of the code from now arrives (that one is not handled).
    void DisconnectAtRequest(uint32_t code, unsigned nth = 1);
    void ClearFaults();
    // Calls hold once, on the thread that handles frames, right after the write that brings the
    // file being received to at least bytes bytes: they are on the flash by then, and when that
    // write completed the file its one reply has gone out. Nothing more is handled until hold
    // returns, so that a test can end the instrument at exactly that point.
    void HoldAfterBytes(uint64_t bytes, std::function<void()> hold);

    // Blocks an erase gets done per status query (0: a quarter of the request, at least 1).
    void SetEraseStep(uint32_t blocks) { m_eraseStep = blocks; }
    void SetContentVersion(uint32_t version) { m_contentVersion = version; }

    // What arrived.
    unsigned GetRequestCount(uint32_t code) const;
    int32_t GetOpenPartition() const { return m_openPartition; }
    bool IsNotifying(int32_t partition) const;
    bool IsErasing() const { return m_erase.has_value(); }
    bool IsWriting() const { return m_write != nullptr; }

  private:
    struct SFault
    {
        enum EKind
        {
            Fail,
            Silence,
        } kind = Fail;
        int32_t result = 0;
        unsigned count = 0;
    };
    struct SWrite;
    struct SRead;
    struct SErase
    {
        int32_t partition = -1;
        bool isFormat = false;
        uint32_t requested = 0;
        uint32_t erased = 0;
    };
    class CReader;
    struct SRequest;
    struct SFileRequest;

    // Decodes one request by its code, carries it out and builds its reply: one handler a request
    // code (codes whose handling is the same share one).
    void Handle(SRequest& request);
    void OnPartList(SRequest& request);
    void OnBankList(SRequest& request);
    void OnBegin(SRequest& request);
    void OnEndOrReset(SRequest& request);
    void OnPartState(SRequest& request);
    void OnInvalidateEnable(SRequest& request);
    void OnGetFocus(SRequest& request);
    void OnContentVersion(SRequest& request);
    void OnFileCreate(SRequest& request);
    void OnFileWrite(SRequest& request);
    void OnFileRead(SRequest& request);
    void OnFileIterate(SRequest& request);
    void OnFileInfo(SRequest& request);
    void OnEraseBlock(SRequest& request);
    void OnEraseAll(SRequest& request);
    void OnEraseStatus(SRequest& request);
    void OnEraseCancel(SRequest& request);
    // The requests on one file (bank and location first).
    void OnFileOpen(SRequest& request);
    void OnFileClose(SRequest& request);
    void OnFileDelete(SRequest& request);
    void OnFileGetDependency(SRequest& request);
    void OnFileSetFocus(SRequest& request);
    void OnFileConvert(SRequest& request);
    void OnFileCopyOrMove(SRequest& request);
    void OnFileSwap(SRequest& request);
    void OnFileRename(SRequest& request);
    void OnFileSetCategory(SRequest& request);
    void OnFileSetDependency(SRequest& request);
    SFileRequest ReadFileKey(SRequest& request);
    // After the request's own fields: false for a bad frame; otherwise the result before the request
    // is carried out (an armed failure, no open partition, an erase running unless allowed).
    bool Admit(SRequest& request, SFileRequest& file, bool isAllowedWhileErasing = false);
    // The result, bank and location, and the change notification of a changed file.
    void AnswerFile(SRequest& request, const SFileRequest& file);
    // Admits the request, carries it out when nothing failed before and answers it with AnswerFile.
    void AnswerOnFile(SRequest& request, SFileRequest& file, const std::function<void()>& carryOut,
                      bool isAllowedWhileErasing = false);
    // A change to the record of the file the request names: not found without one; otherwise the
    // change's result, and a change made touches the partition and is notified.
    void ChangeFile(SFileRequest& file, const std::function<int32_t(SStoredFile&)>& change);
    // A request that changed files: its reply goes now, then one notification a place.
    void NotifyChanged(SRequest& request, const SFileRequest& file,
                       std::initializer_list<std::pair<int32_t, int32_t>> places);
    bool IsOpen() const;
    const SPartitionProfile& OpenProfile() const;

    std::optional<int32_t> TakeFailure(uint32_t code);
    void Reply(uint32_t code, const std::vector<uint8_t>& payload);
    void Notify(int32_t partition, int32_t bank, int32_t location);

    [[nodiscard]] int32_t Create(CReader& in, int32_t& bank, int32_t& location);
    void Write(CReader& in);
    [[nodiscard]] int32_t Close(int32_t bank, int32_t location);
    int32_t Read(int32_t bank, int32_t location, uint32_t offset, uint32_t length, std::vector<uint8_t>& data);
    void AbortWrite();
    // Drops the file being written, the file being read and the open partition.
    void EndPartition();
    [[nodiscard]] int32_t StartErase(bool isFormat, uint32_t amount);
    void FinishErase(bool isCancelled);
    void AppendFileInfo(std::vector<uint8_t>& out, int32_t bank, int32_t location);
    void AppendPartitionList(std::vector<uint8_t>& out);

    std::unique_ptr<CFlashStore> m_store;
    IInstrumentContext* m_context = nullptr;
    uint32_t m_version = MaxVersion; // of the frame being answered

    int32_t m_openPartition = -1;
    std::unique_ptr<SWrite> m_write;
    std::unique_ptr<SRead> m_read;
    std::optional<SErase> m_erase;
    SErase m_lastErase;
    uint32_t m_eraseStep = 0;
    bool m_notifiesAll = false;
    std::set<int32_t> m_notifying;
    std::pair<int32_t, int32_t> m_focus{0, 0};
    uint32_t m_contentVersion = 1;
    uint64_t m_holdBytes = 0;
    std::function<void()> m_hold;

    std::map<uint32_t, SFault> m_faults;
    std::map<uint32_t, unsigned> m_disconnects;
    std::map<uint32_t, unsigned> m_requestCounts;
};
} // namespace VirtualInstrument
