/*
 * Answers file-transfer requests against a flash store. OnFrame checks the version, applies armed
 * faults and hands an SRequest to Handle, which picks the handler by code; the handler reads its
 * fields, acts and builds the reply that OnFrame sends. A host begins a partition, then creates,
 * writes and closes a file, or opens, reads and closes one. The handlers share the open partition,
 * at most one write or read, and at most one erase, which exclude each other. Changes are also
 * reported through Notify, to hosts that enabled it.
 */
#include "engine/protocols/FileTransfer.h"

#include "engine/protocols/BadFrame.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace VirtualInstrument
{
namespace
{
// Longest name the host writes into a name field.
constexpr uint32_t NameFieldBytes = 128;
// Bounds both the entries read from a request and those written into a reply.
constexpr uint32_t MaxDependencies = 8;
// The five words are result, bank, location, offset and data length, as OnFileRead writes them.
// Read subtracts this from the frame limit to bound the data.
constexpr uint32_t ReadReplyOverhead = FrameOverheadBytes + 5 * 4;

void AppendS32(std::vector<uint8_t>& out, int32_t value)
{
    AppendU32BE(out, static_cast<uint32_t>(value));
}

// Writes a length and the characters, without a terminator. A longer name is cut to 128 bytes and
// the length written is that of the cut name, so the fields after it stay aligned.
void AppendName(std::vector<uint8_t>& out, const std::string& name)
{
    const size_t length = std::min<size_t>(name.size(), NameFieldBytes);
    AppendU32BE(out, static_cast<uint32_t>(length));
    out.insert(out.end(), name.begin(), name.begin() + static_cast<long>(length));
}
} // namespace

// Reads a request's fields; any field that does not fit, or bytes left over, make the frame bad.
class CFileTransferHandler::CReader
{
  public:
    // Keeps a pointer into the payload instead of a copy, so the payload must outlive the reader.
    explicit CReader(const std::vector<uint8_t>& payload) : m_data(payload.data()), m_size(payload.size()) {}

    // Gives 0 when fewer than four bytes are left and marks the reader bad. Handlers can therefore
    // read all their fields first and test IsWhole once, before they use the values.
    uint32_t U32()
    {
        if (!Has(4))
            return 0;
        const uint32_t value = ReadU32BE(m_data + m_position);
        m_position += 4;
        return value;
    }
    int32_t S32() { return static_cast<int32_t>(U32()); }
    uint8_t U8()
    {
        if (!Has(1))
            return 0;
        return m_data[m_position++];
    }
    std::string Name()
    {
        const uint32_t length = U32();
        // The host never writes a longer name field.
        if (length > NameFieldBytes)
            m_isBad = true;
        // An empty name is valid here; whether it is acceptable is decided by the handler.
        if (m_isBad || !Has(length))
            return {};
        std::string text(reinterpret_cast<const char*>(m_data + m_position), length);
        m_position += length;
        return text;
    }
    // Returns a pointer into the payload, or null when it is too short. Test IsWhole before using
    // it.
    const uint8_t* Bytes(uint32_t count)
    {
        if (!Has(count))
            return nullptr;
        const uint8_t* p = m_data + m_position;
        m_position += count;
        return p;
    }
    // True when every field was there and nothing is left over.
    bool IsWhole() const { return !m_isBad && m_position == m_size; }

  private:
    // The count is 64 bits wide so that a length such as 0xFFFFFFFF cannot wrap the sum and pass.
    // Once a field has failed, all later ones fail too, even if they would fit.
    bool Has(uint64_t count)
    {
        if (m_isBad || m_position + count > m_size)
        {
            m_isBad = true;
            return false;
        }
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
    bool m_isBad = false;
};

// A file being received. Its bytes go to the partition's partial path and enter the store only
// when Close commits them; file.size holds the size announced at creation, received the bytes that
// arrived.
struct CFileTransferHandler::SWrite
{
    int32_t partition = -1;
    int32_t bank = -1;
    int32_t location = -1;
    SStoredFile file;
    uint32_t received = 0;
    // Once set, further chunks are dropped without an answer and Close reports the file as
    // incomplete.
    bool hasFailed = false;
    std::ofstream out;
};

// A file being read. The size is taken when the file is opened and bounds each later read.
struct CFileTransferHandler::SRead
{
    int32_t partition = -1;
    int32_t bank = -1;
    int32_t location = -1;
    uint32_t size = 0;
    std::ifstream in;
};

CFileTransferHandler::CFileTransferHandler(std::filesystem::path folder, SModelProfile profile)
    : m_store(std::make_unique<CFlashStore>(std::move(folder), std::move(profile)))
{
}

CFileTransferHandler::~CFileTransferHandler() = default;

// Arms a result that replaces the real outcome of the next count requests with this code. Failures
// and silences share one map, so arming either replaces what was armed for the code before.
void CFileTransferHandler::FailRequest(uint32_t code, int32_t result, unsigned count)
{
    m_faults[code] = {SFault::Fail, result, count};
}

void CFileTransferHandler::SilenceRequest(uint32_t code, unsigned count)
{
    m_faults[code] = {SFault::Silence, 0, count};
}

// The count starts when this is called: 1 drops the connection at the next request with this code,
// 2 at the one after it.
void CFileTransferHandler::DisconnectAtRequest(uint32_t code, unsigned nth)
{
    m_disconnects[code] = nth;
}

void CFileTransferHandler::ClearFaults()
{
    m_faults.clear();
    m_disconnects.clear();
}

// Arms a hook that Write calls once, when the bytes received for one file reach the given number.
void CFileTransferHandler::HoldAfterBytes(uint64_t bytes, std::function<void()> hold)
{
    m_holdBytes = bytes;
    m_hold = std::move(hold);
}

// Silenced requests are counted, but those that dropped the connection or had an unsupported
// version are not.
unsigned CFileTransferHandler::GetRequestCount(uint32_t code) const
{
    const auto found = m_requestCounts.find(code);
    return found == m_requestCounts.end() ? 0 : found->second;
}

bool CFileTransferHandler::IsNotifying(int32_t partition) const
{
    return m_notifiesAll || m_notifying.count(partition) != 0;
}

// Uses up one armed failure. A silence is left alone, as OnFrame deals with it earlier.
std::optional<int32_t> CFileTransferHandler::TakeFailure(uint32_t code)
{
    auto found = m_faults.find(code);
    if (found == m_faults.end() || found->second.kind != SFault::Fail)
        return std::nullopt;
    // Copied out first, because the erase below would invalidate the iterator.
    const int32_t result = found->second.result;
    if (--found->second.count == 0)
        m_faults.erase(found);
    return result;
}

// Sends with the version of the latest accepted request, the same one that decides which optional
// fields a payload has.
void CFileTransferHandler::Reply(uint32_t code, const std::vector<uint8_t>& payload)
{
    if (m_context)
        m_context->SendFrame(ProtocolId, m_version, code, payload);
}

// Reports a change as narrowly as the arguments allow: a negative bank reports the whole
// partition, a negative location the bank. So (2, -1, -1) sends just partition 2.
void CFileTransferHandler::Notify(int32_t partition, int32_t bank, int32_t location)
{
    if (!IsNotifying(partition))
        return;
    std::vector<uint8_t> p;
    AppendS32(p, partition);
    if (bank < 0)
        return Reply(InvalidatePart, p);
    AppendS32(p, bank);
    // A file report names a file; a slot that a delete or a move left empty holds none, so its bank
    // is what changed.
    if (location < 0 || !m_store->Find(partition, bank, location))
        return Reply(InvalidateBank, p);
    AppendS32(p, location);
    Reply(InvalidateFile, p);
}

void CFileTransferHandler::OnSessionClosed()
{
    // A transfer cut off by the cable leaves nothing behind: the partial file is dropped.
    EndPartition();
    m_context = nullptr;
}

// Drops the transfer in progress and leaves no partition open. Ending, resetting and losing the
// session all come through here.
void CFileTransferHandler::EndPartition()
{
    AbortWrite();
    m_read.reset();
    m_openPartition = -1;
}

void CFileTransferHandler::AbortWrite()
{
    if (!m_write)
        return;
    // The stream is closed before its file is removed, since some platforms refuse to delete an
    // open file. The error code overload keeps a failed removal from throwing.
    m_write->out.close();
    std::error_code error;
    std::filesystem::remove(m_store->GetPartialPath(m_write->partition), error);
    m_write.reset();
}

// One request being answered: its fields, the armed failure of its code, the reply being built and
// the code to answer with (0: no answer now; UINT32_MAX: a frame the firmware cannot accept).
struct CFileTransferHandler::SRequest
{
    uint32_t code;
    CReader& in;
    // The result armed through FailRequest, if there was one. A handler then answers with it and
    // leaves the real work undone.
    std::optional<int32_t> forced;
    std::vector<uint8_t> out;
    uint32_t replyCode;

    // True when every field was there and nothing is left over; otherwise the frame is bad.
    bool IsWhole()
    {
        if (in.IsWhole())
            return true;
        replyCode = UINT32_MAX;
        return false;
    }
};

// A request on one file of the open partition, named by bank and location first.
struct CFileTransferHandler::SFileRequest
{
    int32_t bank = -1;
    int32_t location = -1;
    // Filled by Admit; null when no partition is open or the location holds no file.
    SStoredFile* file = nullptr;
    int32_t result = Ok;
    // Neither failed before it was carried out nor answered by an armed failure.
    bool isCarriedOut = false;
    // Set after a successful change; without it NotifyChanged sends nothing.
    bool hasChanged = false;
};

void CFileTransferHandler::OnFrame(const SFrame& frame, IInstrumentContext& context)
{
    m_context = &context;
    auto bad = [&](const std::string& reason) { RecordBadFrame(context, ProtocolId, frame, reason); };
    if (frame.version < MinVersion || frame.version > MaxVersion)
        return bad("file-transfer frame of version " + std::to_string(frame.version));
    // Stored before anything is answered, because replies and their optional fields depend on it.
    m_version = frame.version;
    const uint32_t code = frame.code;
    // With nth at 2, the first request lowers it to 1 and is handled as usual; the second lowers
    // it to 0 and drops the connection, unanswered and uncounted.
    auto disconnect = m_disconnects.find(code);
    if (disconnect != m_disconnects.end() && --disconnect->second == 0)
    {
        m_disconnects.erase(disconnect);
        context.DropConnection();
        return;
    }
    ++m_requestCounts[code];
    auto fault = m_faults.find(code);
    if (fault != m_faults.end() && fault->second.kind == SFault::Silence)
    {
        if (--fault->second.count == 0)
            m_faults.erase(fault);
        return;
    }
    CReader in(frame.payload);
    // The reply code starts as the request's code plus one, and a handler changes it only for the
    // special cases. An armed failure is used up here even if the frame then proves malformed.
    SRequest request{code, in, TakeFailure(code), {}, code + 1};
    Handle(request);
    if (request.replyCode == UINT32_MAX)
        return bad("file-transfer code " + std::to_string(code) + " with " + std::to_string(frame.payload.size()) +
                   " payload bytes");
    if (request.replyCode != 0)
        Reply(request.replyCode, request.out);
}

// Looks the code up in a table that is built on the first call. A code without a handler is marked
// as a bad frame, so a new request needs an entry here as well as its method.
void CFileTransferHandler::Handle(SRequest& request)
{
    using CHandler = void (CFileTransferHandler::*)(SRequest&);
    static const std::map<uint32_t, CHandler> Handlers = {
        {QryPartList, &CFileTransferHandler::OnPartList},
        {QryBankList, &CFileTransferHandler::OnBankList},
        {ReqBegin, &CFileTransferHandler::OnBegin},
        {ReqEnd, &CFileTransferHandler::OnEndOrReset},
        {QryPartState, &CFileTransferHandler::OnPartState},
        {ReqFileCreate, &CFileTransferHandler::OnFileCreate},
        {ReqFileOpen, &CFileTransferHandler::OnFileOpen},
        {ReqFileClose, &CFileTransferHandler::OnFileClose},
        {ReqFileWrite, &CFileTransferHandler::OnFileWrite},
        {ReqFileRead, &CFileTransferHandler::OnFileRead},
        {ReqFileDelete, &CFileTransferHandler::OnFileDelete},
        {ReqFileCopy, &CFileTransferHandler::OnFileCopyOrMove},
        {ReqFileMove, &CFileTransferHandler::OnFileCopyOrMove},
        {ReqFileSwap, &CFileTransferHandler::OnFileSwap},
        {ReqFileRename, &CFileTransferHandler::OnFileRename},
        {QryFileInfo, &CFileTransferHandler::OnFileInfo},
        {QryFileIterate, &CFileTransferHandler::OnFileIterate},
        {ReqEraseBlock, &CFileTransferHandler::OnEraseBlock},
        {ReqEraseAll, &CFileTransferHandler::OnEraseAll},
        {QryEraseStatus, &CFileTransferHandler::OnEraseStatus},
        {QryFileGetDependency, &CFileTransferHandler::OnFileGetDependency},
        {ReqInvalidateEnable, &CFileTransferHandler::OnInvalidateEnable},
        {ReqFileSetFocus, &CFileTransferHandler::OnFileSetFocus},
        {QryFileGetFocus, &CFileTransferHandler::OnGetFocus},
        {ReqFileSetCategory, &CFileTransferHandler::OnFileSetCategory},
        {ReqFileSetDependency, &CFileTransferHandler::OnFileSetDependency},
        {ReqEraseCancel, &CFileTransferHandler::OnEraseCancel},
        {ReqReset, &CFileTransferHandler::OnEndOrReset},
        {ReqFileConvert, &CFileTransferHandler::OnFileConvert},
        {QryContentVersion, &CFileTransferHandler::OnContentVersion},
    };
    const auto found = Handlers.find(request.code);
    if (found == Handlers.end())
    {
        request.replyCode = UINT32_MAX;
        return;
    }
    (this->*found->second)(request);
}

bool CFileTransferHandler::IsOpen() const
{
    return m_store->IsPartition(m_openPartition);
}

// Requires an open partition; callers test IsOpen or isCarriedOut first.
const SPartitionProfile& CFileTransferHandler::OpenProfile() const
{
    return m_store->GetPartition(static_cast<size_t>(m_openPartition));
}

// Requests on the partitions ---------------------------------------------------------------------

void CFileTransferHandler::OnPartList(SRequest& r)
{
    if (!r.IsWhole())
        return;
    AppendS32(r.out, r.forced.value_or(Ok));
    // An armed result is followed by a partition count of zero, so the reply still parses.
    if (r.forced)
        return AppendU8(r.out, 0);
    AppendPartitionList(r.out);
}

void CFileTransferHandler::OnBankList(SRequest& r)
{
    const int32_t partition = r.in.S32();
    if (!r.IsWhole())
        return;
    const int32_t result = r.forced.value_or(m_store->IsPartition(partition) ? Ok : PartitionError);
    AppendS32(r.out, result);
    AppendS32(r.out, partition);
    // A failed query still carries a bank count, which is zero.
    if (result != Ok)
        return AppendU8(r.out, 0);
    const auto& banks = m_store->GetPartition(static_cast<size_t>(partition)).banks;
    AppendU8(r.out, static_cast<uint8_t>(banks.size()));
    for (const auto& bank : banks)
    {
        AppendName(r.out, bank.name);
        AppendU32BE(r.out, bank.slotCount);
    }
}

void CFileTransferHandler::OnBegin(SRequest& r)
{
    const int32_t partition = r.in.S32();
    if (!r.IsWhole())
        return;
    const int32_t result = r.forced.value_or(m_store->IsPartition(partition) ? Ok : PartitionError);
    // A failed begin leaves the partition opened earlier in place.
    if (result == Ok)
        m_openPartition = partition;
    AppendS32(r.out, result);
    AppendS32(r.out, partition);
}

// Ending a partition and resetting answer alike.
void CFileTransferHandler::OnEndOrReset(SRequest& r)
{
    if (!r.IsWhole())
        return;
    const int32_t result = r.forced.value_or(Ok);
    if (result == Ok)
        EndPartition();
    AppendS32(r.out, result);
}

void CFileTransferHandler::OnPartState(SRequest& r)
{
    const int32_t partition = r.in.S32();
    if (!r.IsWhole())
        return;
    const int32_t result = r.forced.value_or(m_store->IsPartition(partition) ? Ok : PartitionError);
    AppendS32(r.out, result);
    // On failure the five counters are sent as zeros, which keeps the reply the same length.
    const SUsage usage = result == Ok ? m_store->GetUsage(partition) : SUsage{};
    for (uint32_t value :
         {usage.fileCount, usage.freeBlocks, usage.usedBlocks, usage.deletedBlocks, usage.reservedBlocks})
        AppendU32BE(r.out, value);
}

void CFileTransferHandler::OnInvalidateEnable(SRequest& r)
{
    const int32_t partition = r.in.S32();
    const uint32_t enable = r.in.U32();
    if (!r.IsWhole())
        return;
    // A negative partition switches all notifications on or off and forgets the single choices.
    // After enabling 3 and then switching all off, 3 is off too. While all are on, switching off a
    // single partition has no effect.
    const bool isAll = partition < 0;
    const int32_t result = r.forced.value_or(isAll || m_store->IsPartition(partition) ? Ok : PartitionError);
    if (result == Ok && isAll)
    {
        m_notifiesAll = enable != 0;
        m_notifying.clear();
    }
    else if (result == Ok && enable)
        m_notifying.insert(partition);
    else if (result == Ok)
        m_notifying.erase(partition);
    AppendS32(r.out, result);
    AppendS32(r.out, partition);
}

void CFileTransferHandler::OnGetFocus(SRequest& r)
{
    if (!r.IsWhole())
        return;
    // The focus is sent even when the result is an error, so the layout does not vary.
    AppendS32(r.out, r.forced.value_or(IsOpen() ? Ok : PartitionError));
    AppendS32(r.out, m_focus.first);
    AppendS32(r.out, m_focus.second);
}

void CFileTransferHandler::OnContentVersion(SRequest& r)
{
    if (!r.IsWhole())
        return;
    // This reply has no result field, so an armed failure does not show in it.
    AppendU32BE(r.out, m_contentVersion);
}

// Transfers --------------------------------------------------------------------------------------

void CFileTransferHandler::OnFileCreate(SRequest& r)
{
    int32_t bank = -1, location = -1;
    // With an armed failure Create does not run, but the block below still reads the same fields,
    // both to validate the frame and to echo the bank and location.
    const int32_t result = r.forced ? *r.forced : Create(r.in, bank, location);
    if (r.forced)
    {
        bank = r.in.S32();
        location = r.in.S32();
        for (int i = 0; i < 4; ++i) // size, type, time, category
            r.in.U32();
        r.in.Name();
    }
    if (!r.IsWhole())
    {
        // Create returns before touching m_write when the frame is malformed, so what is dropped
        // here is a write begun earlier.
        AbortWrite();
        return;
    }
    // Create may have changed the bank and location, so the host learns here where its file really
    // goes.
    AppendS32(r.out, result);
    AppendS32(r.out, bank);
    AppendS32(r.out, location);
}

void CFileTransferHandler::OnFileWrite(SRequest& r)
{
    r.replyCode = 0; // answered once, when the file is complete or a write failed
    if (!r.forced)
    {
        // Write sends its own answer when one is due, which is why the reply code is 0 by now.
        Write(r.in);
        if (!r.in.IsWhole())
            r.replyCode = UINT32_MAX;
        return;
    }
    // Separate declarators are evaluated from left to right, so the fields are read in wire order.
    // Function arguments would not guarantee that.
    const int32_t bank = r.in.S32(), location = r.in.S32();
    r.in.U32();
    r.in.Bytes(r.in.U32());
    if (!r.IsWhole())
        return;
    // Marks the write as failed, so that the remaining chunks stay unanswered and Close does not
    // report success.
    if (m_write)
        m_write->hasFailed = true;
    AppendS32(r.out, *r.forced);
    AppendS32(r.out, bank);
    AppendS32(r.out, location);
    r.replyCode = AckFileWrite;
}

void CFileTransferHandler::OnFileRead(SRequest& r)
{
    const int32_t bank = r.in.S32(), location = r.in.S32();
    const uint32_t offset = r.in.U32(), length = r.in.U32();
    if (!r.IsWhole())
        return;
    std::vector<uint8_t> data;
    const int32_t result = r.forced ? *r.forced : Read(bank, location, offset, length, data);
    AppendS32(r.out, result);
    AppendS32(r.out, bank);
    AppendS32(r.out, location);
    AppendU32BE(r.out, offset);
    // A failed read leaves data empty, so its length is sent as 0 after the echoed offset.
    AppendU32BE(r.out, static_cast<uint32_t>(data.size()));
    r.out.insert(r.out.end(), data.begin(), data.end());
}

// Finds the next file after a location in one bank. With files at 0 and 5, asking from -1 gives 0,
// from 0 gives 5, and from 5 gives result 1 with the location unchanged. The loop stops at the
// first match, so it relies on the store listing files in ascending order.
void CFileTransferHandler::OnFileIterate(SRequest& r)
{
    const int32_t bank = r.in.S32(), location = r.in.S32();
    // This field is not used, but it must be read or the frame would count as having bytes left
    // over.
    r.in.U32();
    if (!r.IsWhole())
        return;
    int32_t result = IterateError, found = location;
    if (r.forced)
        result = *r.forced;
    else if (IsOpen() && bank >= 0 && static_cast<size_t>(bank) < OpenProfile().banks.size())
    {
        result = 1; // no further file in the bank
        for (const auto& [key, file] : m_store->GetFiles(m_openPartition))
            if (key.first == bank && key.second > location)
            {
                result = Ok;
                found = key.second;
                break;
            }
    }
    else if (!IsOpen())
        result = PartitionError;
    AppendS32(r.out, result);
    AppendS32(r.out, bank);
    AppendS32(r.out, found);
}

void CFileTransferHandler::OnFileInfo(SRequest& r)
{
    const int32_t bank = r.in.S32(), location = r.in.S32();
    if (!r.IsWhole())
        return;
    const bool isOpen = IsOpen();
    const SStoredFile* file = isOpen ? m_store->Find(m_openPartition, bank, location) : nullptr;
    const int32_t result = r.forced.value_or(!isOpen ? PartitionError : file ? Ok : NotFound);
    AppendS32(r.out, result);
    AppendS32(r.out, bank);
    AppendS32(r.out, location);
    if (result == Ok)
        return AppendFileInfo(r.out, bank, location);
    // The fields below repeat the layout of AppendFileInfo with empty values. A field added there
    // for some version must be added here too.
    const SStoredFile empty;
    AppendU32BE(r.out, 0); // size
    AppendU32BE(r.out, 0); // type
    AppendS32(r.out, 0);   // version
    AppendU32BE(r.out, empty.time);
    AppendS32(r.out, 0); // category
    AppendName(r.out, "");
    AppendS32(r.out, 0); // attribute
    if (m_version >= 4)
        AppendS32(r.out, 0);
    if (m_version >= 10)
        AppendU32BE(r.out, 0);
}

// Erase and format -------------------------------------------------------------------------------

void CFileTransferHandler::OnEraseBlock(SRequest& r)
{
    const uint32_t amount = r.in.U32();
    if (!r.IsWhole())
        return;
    // A conditional instead of value_or, because value_or would evaluate its argument and start
    // the erase even with a failure armed.
    AppendS32(r.out, r.forced ? *r.forced : StartErase(false, amount));
}

void CFileTransferHandler::OnEraseAll(SRequest& r)
{
    if (!r.IsWhole())
        return;
    AppendS32(r.out, r.forced ? *r.forced : StartErase(true, 0));
}

// An erase advances only when its status is asked for; there is no timer behind it. The query that
// completes it also applies it to the store through FinishErase.
void CFileTransferHandler::OnEraseStatus(SRequest& r)
{
    if (!r.IsWhole())
        return;
    if (r.forced)
    {
        AppendS32(r.out, *r.forced);
        for (int i = 0; i < 3; ++i)
            AppendU32BE(r.out, 0);
        return;
    }
    bool isBusy = false;
    if (m_erase)
    {
        // Without a configured step a quarter is erased per query, at least one block. For 10
        // blocks the step is 2, so the fifth query finishes; for 3 blocks the step is 1.
        const uint32_t step = m_eraseStep ? m_eraseStep : std::max<uint32_t>(1, m_erase->requested / 4);
        m_erase->erased = std::min(m_erase->requested, m_erase->erased + step);
        m_lastErase = *m_erase;
        isBusy = m_erase->erased < m_erase->requested;
        if (!isBusy)
            FinishErase(false);
    }
    AppendS32(r.out, Ok);
    // Read from m_lastErase because m_erase is already gone after the final step. Later queries
    // repeat these figures with busy at 0.
    AppendU32BE(r.out, m_lastErase.requested);
    AppendU32BE(r.out, m_lastErase.erased);
    AppendU32BE(r.out, isBusy ? 1 : 0);
}

void CFileTransferHandler::OnEraseCancel(SRequest& r)
{
    if (!r.IsWhole())
        return;
    // Decided before FinishErase, which clears m_erase. Cancelling with no erase running gives
    // EraseError.
    const int32_t result = r.forced.value_or(m_erase ? Ok : EraseError);
    if (!r.forced && m_erase)
        FinishErase(true);
    AppendS32(r.out, result);
}

// Requests on one file ---------------------------------------------------------------------------

CFileTransferHandler::SFileRequest CFileTransferHandler::ReadFileKey(SRequest& r)
{
    SFileRequest f;
    f.bank = r.in.S32();
    f.location = r.in.S32();
    return f;
}

// Checks what the requests on one file have in common and looks the file up. Call it after all
// fields are read, since it tests for leftover bytes. False means a bad frame, to be left
// unanswered; any other problem is put into f.result and still answered. An armed failure outranks
// a missing partition, which outranks a running erase.
bool CFileTransferHandler::Admit(SRequest& r, SFileRequest& f, bool isAllowedWhileErasing)
{
    if (!r.IsWhole())
        return false;
    const bool isOpen = IsOpen();
    f.file = isOpen ? m_store->Find(m_openPartition, f.bank, f.location) : nullptr;
    if (r.forced)
        f.result = *r.forced;
    else if (!isOpen)
        f.result = PartitionError;
    else if (m_erase && !isAllowedWhileErasing)
        f.result = EraseInProgress;
    // An armed result of Ok is answered as a success, but nothing is carried out.
    f.isCarriedOut = f.result == Ok && !r.forced;
    return true;
}

void CFileTransferHandler::AnswerFile(SRequest& r, const SFileRequest& f)
{
    AppendS32(r.out, f.result);
    AppendS32(r.out, f.bank);
    AppendS32(r.out, f.location);
    NotifyChanged(r, f, {{f.bank, f.location}});
}

// Call this last, with the reply complete, as it may send it.
void CFileTransferHandler::NotifyChanged(SRequest& r, const SFileRequest& f,
                                         std::initializer_list<std::pair<int32_t, int32_t>> places)
{
    if (!f.hasChanged)
        return;
    // The reply goes first; the notifications tell of the change it reports.
    Reply(r.replyCode, r.out);
    // The reply is already out; 0 keeps OnFrame from sending it a second time.
    r.replyCode = 0;
    for (const auto& [bank, location] : places)
        Notify(m_openPartition, bank, location);
}

// The common path of a request answered with result, bank and location. The action runs only if
// Admit found no obstacle, and it reports back through f.
void CFileTransferHandler::AnswerOnFile(SRequest& r, SFileRequest& f, const std::function<void()>& carryOut,
                                        bool isAllowedWhileErasing)
{
    if (!Admit(r, f, isAllowedWhileErasing))
        return;
    if (f.isCarriedOut)
        carryOut();
    AnswerFile(r, f);
}

// Runs a change on the stored file and marks the partition as touched if it succeeds. Nothing is
// rolled back, so the callback must make its checks before it alters the file.
void CFileTransferHandler::ChangeFile(SFileRequest& f, const std::function<int32_t(SStoredFile&)>& change)
{
    f.result = f.file ? change(*f.file) : NotFound;
    if (f.result != Ok)
        return;
    m_store->Touch(m_openPartition);
    f.hasChanged = true;
}

void CFileTransferHandler::OnFileOpen(SRequest& r)
{
    SFileRequest f = ReadFileKey(r);
    AnswerOnFile(r, f,
                 [&]
                 {
                     // A single transfer may be open at a time, so a pending write blocks opening
                     // just as a pending read does.
                     if (!f.file)
                         f.result = NotFound;
                     else if (m_read || m_write)
                         f.result = FileIsAlreadyOpen;
                     else
                     {
                         m_read = std::make_unique<SRead>();
                         m_read->partition = m_openPartition;
                         m_read->bank = f.bank;
                         m_read->location = f.location;
                         m_read->size = f.file->size;
                         m_read->in.open(m_store->GetDataPath(m_openPartition, f.bank, f.location), std::ios::binary);
                     }
                 });
}

void CFileTransferHandler::OnFileClose(SRequest& r)
{
    SFileRequest f = ReadFileKey(r);
    // Close sends its own notification, so hasChanged stays false here and the change is not
    // reported twice.
    AnswerOnFile(r, f, [&] { f.result = Close(f.bank, f.location); });
}

void CFileTransferHandler::OnFileDelete(SRequest& r)
{
    SFileRequest f = ReadFileKey(r);
    AnswerOnFile(r, f,
                 [&]
                 {
                     if (!OpenProfile().flags[FlagDelete])
                     {
                         f.result = NotSupported;
                         return;
                     }
                     // The reader of this file is dropped before the removal, so that no stream
                     // stays open on the deleted data.
                     if (m_read && m_read->bank == f.bank && m_read->location == f.location)
                         m_read.reset();
                     f.result = m_store->Remove(m_openPartition, f.bank, f.location) ? Ok : NotFound;
                     f.hasChanged = f.result == Ok;
                 });
}

void CFileTransferHandler::OnFileGetDependency(SRequest& r)
{
    SFileRequest f = ReadFileKey(r);
    // Reading the list changes nothing, so it is allowed during an erase.
    if (!Admit(r, f, true))
        return;
    if (f.isCarriedOut)
    {
        if (!f.file)
            f.result = NotFound;
        else if (!OpenProfile().flags[FlagDependencyLists])
            f.result = NotSupported;
    }
    AppendS32(r.out, f.result);
    AppendS32(r.out, f.bank);
    AppendS32(r.out, f.location);
    const std::vector<SStoredDependency> none;
    // Failures use the empty list and thus send a count of 0.
    const auto& list = f.result == Ok && f.file ? f.file->dependencies : none;
    AppendU32BE(r.out, static_cast<uint32_t>(list.size()));
    for (size_t i = 0; i < std::min<size_t>(list.size(), MaxDependencies); ++i)
    {
        const SStoredDependency& d = list[i];
        AppendU8(r.out, d.present);
        AppendU32BE(r.out, d.kind);
        AppendU32BE(r.out, d.partition);
        AppendU32BE(r.out, d.id);
        AppendName(r.out, d.name);
        if (m_version >= 9)
            for (uint32_t extra : d.extra)
                AppendU32BE(r.out, extra);
    }
}

void CFileTransferHandler::OnFileSetFocus(SRequest& r)
{
    SFileRequest f = ReadFileKey(r);
    AnswerOnFile(
        r, f,
        [&]
        {
            // The focus may rest on an empty slot; the location only has to exist. It is kept
            // without its partition, so one focus serves them all.
            if (!m_store->IsSlot(m_openPartition, f.bank, f.location))
                f.result = NotFound;
            else
                m_focus = {f.bank, f.location};
        },
        true);
}

void CFileTransferHandler::OnFileConvert(SRequest& r)
{
    SFileRequest f = ReadFileKey(r);
    AnswerOnFile(r, f,
                 [&]
                 {
                     // Converting amounts to raising the file's version by one, followed by the
                     // usual notification.
                     ChangeFile(f,
                                [](SStoredFile& file)
                                {
                                    ++file.version;
                                    return Ok;
                                });
                 });
}

// A copy and a move answer alike: both locations, the target as the firmware chose it.
void CFileTransferHandler::OnFileCopyOrMove(SRequest& r)
{
    const bool isCopy = r.code == ReqFileCopy;
    SFileRequest f = ReadFileKey(r);
    const int32_t targetBank = r.in.S32();
    int32_t targetLocation = r.in.S32();
    if (!Admit(r, f))
        return;
    if (f.isCarriedOut)
    {
        const int32_t open = m_openPartition;
        // A negative target location asks for the first free slot of the target bank. The chosen
        // one is sent back in the reply.
        if (targetLocation < 0)
            targetLocation = m_store->FirstFreeSlot(open, targetBank);
        // The checks run from support to source, target and space, and the store acts last, once
        // all of them passed. Free space is tested for a copy only, since a move needs no extra
        // blocks.
        if (!OpenProfile().flags[isCopy ? FlagCopy : FlagMove])
            f.result = NotSupported;
        else if (!f.file)
            f.result = NotFound;
        else if (!m_store->IsSlot(open, targetBank, targetLocation) ||
                 (isCopy && m_store->GetUsage(open).freeBlocks < m_store->BlocksFor(open, f.file->size)) ||
                 !(isCopy ? m_store->CopyFile(open, {f.bank, f.location}, {targetBank, targetLocation})
                          : m_store->Relocate(open, {f.bank, f.location}, {targetBank, targetLocation})))
            f.result = isCopy ? CopyError : MoveError;
        f.hasChanged = f.result == Ok;
    }
    AppendS32(r.out, f.result);
    AppendS32(r.out, f.bank);
    AppendS32(r.out, f.location);
    AppendS32(r.out, targetBank);
    AppendS32(r.out, targetLocation);
    // Both places are reported. After a move the source is empty, so Notify reports its bank
    // instead of a file.
    NotifyChanged(r, f, {{f.bank, f.location}, {targetBank, targetLocation}});
}

void CFileTransferHandler::OnFileSwap(SRequest& r)
{
    SFileRequest f = ReadFileKey(r);
    const int32_t targetBank = r.in.S32(), targetLocation = r.in.S32();
    if (!Admit(r, f))
        return;
    if (f.isCarriedOut)
    {
        const int32_t open = m_openPartition;
        // An empty location is not refused here as long as both slots exist; whether the swap
        // succeeds is left to SwapFiles.
        if (!OpenProfile().flags[FlagSwap])
            f.result = NotSupported;
        else if (!m_store->IsSlot(open, f.bank, f.location) || !m_store->IsSlot(open, targetBank, targetLocation) ||
                 !m_store->SwapFiles(open, {f.bank, f.location}, {targetBank, targetLocation}))
            f.result = SwapError;
        f.hasChanged = f.result == Ok;
    }
    // Unlike the other file requests, the reply holds the result alone.
    AppendS32(r.out, f.result);
    NotifyChanged(r, f, {{f.bank, f.location}, {targetBank, targetLocation}});
}

void CFileTransferHandler::OnFileRename(SRequest& r)
{
    SFileRequest f = ReadFileKey(r);
    const std::string name = r.in.Name();
    AnswerOnFile(r, f,
                 [&]
                 {
                     const SPartitionProfile& part = OpenProfile();
                     const auto& files = m_store->GetFiles(m_openPartition);
                     // The file itself is left out of the comparison, so renaming it to its
                     // present name is accepted even where duplicates are not.
                     const bool isTaken = !part.flags[FlagDuplicateNames] &&
                                          std::any_of(files.begin(), files.end(),
                                                      [&](const auto& entry) {
                                                          return entry.second.name == name &&
                                                                 entry.first != std::make_pair(f.bank, f.location);
                                                      });
                     if (!part.flags[FlagRename])
                     {
                         f.result = NotSupported;
                         return;
                     }
                     ChangeFile(f,
                                [&](SStoredFile& file)
                                {
                                    // A name of exactly maxNameLength still passes: with a limit
                                    // of 15, 16 characters fail.
                                    if (name.empty() || name.size() > part.maxNameLength || isTaken)
                                        return RenameError;
                                    file.name = name;
                                    return Ok;
                                });
                 });
}

void CFileTransferHandler::OnFileSetCategory(SRequest& r)
{
    SFileRequest f = ReadFileKey(r);
    const int32_t category = r.in.S32();
    AnswerOnFile(r, f,
                 [&]
                 {
                     ChangeFile(f,
                                [&](SStoredFile& file)
                                {
                                    file.category = category;
                                    return Ok;
                                });
                 });
}

void CFileTransferHandler::OnFileSetDependency(SRequest& r)
{
    SFileRequest f = ReadFileKey(r);
    const uint32_t count = r.in.U32();
    std::vector<SStoredDependency> dependencies;
    // The loop is bounded by the limit and not by the count from the frame, so a huge count costs
    // no more than eight rounds.
    for (uint32_t i = 0; i < std::min(count, MaxDependencies); ++i)
    {
        SStoredDependency d;
        d.present = r.in.U8();
        d.kind = r.in.U32();
        d.partition = r.in.U32();
        d.id = r.in.U32();
        d.name = r.in.Name();
        if (m_version >= 9)
            for (uint32_t& extra : d.extra)
                extra = r.in.U32();
        dependencies.push_back(std::move(d));
    }
    AnswerOnFile(r, f,
                 [&]
                 {
                     ChangeFile(f,
                                [&](SStoredFile& file)
                                {
                                    // These checks run inside the change, so a missing file is
                                    // reported before an unsupported partition.
                                    if (!OpenProfile().flags[FlagDependencyLists])
                                        return NotSupported;
                                    if (count > MaxDependencies)
                                        return TooManyDependencies;
                                    // A count of 0 arrives here as an empty list and clears the
                                    // dependencies.
                                    file.dependencies = std::move(dependencies);
                                    return Ok;
                                });
                 });
}

void CFileTransferHandler::AppendPartitionList(std::vector<uint8_t>& out)
{
    const size_t count = m_store->GetPartitionCount();
    AppendU8(out, static_cast<uint8_t>(count));
    // The host expects as many flags as its version knows: version 4 gets 10, version 7 gets 12,
    // version 10 gets 13. They are the leading entries of the flags array, so its order must stay
    // fixed.
    const size_t flags = m_version >= 10 ? 13 : m_version >= 5 ? 12 : 10;
    for (size_t i = 0; i < count; ++i)
    {
        const SPartitionProfile& p = m_store->GetPartition(i);
        AppendName(out, p.name);
        for (uint32_t value : {p.blockSize, p.fileOverhead, p.transferUnit, p.maxNameLength})
            AppendU32BE(out, value);
        for (size_t f = 0; f < flags; ++f)
            AppendU8(out, p.flags[f] ? 1 : 0);
    }
}

void CFileTransferHandler::AppendFileInfo(std::vector<uint8_t>& out, int32_t bank, int32_t location)
{
    // The file must exist, as the result of Find is used without a test.
    const SStoredFile& f = *m_store->Find(m_openPartition, bank, location);
    AppendU32BE(out, f.size);
    AppendU32BE(out, f.type);
    AppendS32(out, f.version);
    AppendU32BE(out, f.time);
    AppendS32(out, f.category);
    AppendName(out, f.name);
    AppendS32(out, f.attribute);
    if (m_version >= 4)
        AppendS32(out, f.status);
    if (m_version >= 10)
        AppendU32BE(out, 0);
}

// Reads a creation request and prepares the write. All fields are read before the first check, so
// a malformed frame changes nothing. The order of the checks decides which error the host sees,
// and bank and location end up holding the place actually chosen.
int32_t CFileTransferHandler::Create(CReader& in, int32_t& bank, int32_t& location)
{
    bank = in.S32();
    location = in.S32();
    SStoredFile file;
    file.size = in.U32();
    file.type = in.U32();
    file.time = in.U32();
    file.category = in.S32();
    file.name = in.Name();
    if (!in.IsWhole())
        return FileCreateError;
    const int32_t open = m_openPartition;
    if (!m_store->IsPartition(open))
        return PartitionError;
    const SPartitionProfile& part = m_store->GetPartition(static_cast<size_t>(open));
    if (!part.flags[FlagDownload])
        return NotSupported;
    if (m_erase)
        return EraseInProgress;
    if (m_write || m_read)
        return FileIsAlreadyOpen;
    if (file.name.empty() || file.name.size() > part.maxNameLength)
        return FileCreateError;
    // The firmware picks the bank's first free slot when the one asked for is taken or not given.
    if (bank < 0 || static_cast<size_t>(bank) >= part.banks.size())
        bank = 0;
    // If location 3 is asked for and taken, the file goes to the first free slot of the bank and
    // nothing is overwritten. A negative result means the bank has no room, which is answered as
    // FileExists.
    if (!m_store->IsSlot(open, bank, location) || m_store->Find(open, bank, location))
        location = m_store->FirstFreeSlot(open, bank);
    if (location < 0)
        return FileExists;
    if (m_store->BlocksFor(open, file.size) > m_store->GetUsage(open).freeBlocks)
        return NotEnoughSpace;
    m_write = std::make_unique<SWrite>();
    m_write->partition = open;
    m_write->bank = bank;
    m_write->location = location;
    // The file is moved here, so its size and name must be checked before this point.
    m_write->file = std::move(file);
    // Truncating discards what an earlier transfer may have left. If the open fails, the first
    // chunk finds the bad stream and answers FileWriteError.
    m_write->out.open(m_store->GetPartialPath(open), std::ios::binary | std::ios::trunc);
    return Ok;
}

// Takes the next chunk of the file being created. Chunks that fit are not answered until the last:
// a 1000-byte file sent as 512 and 488 bytes gets one answer, after the second.
void CFileTransferHandler::Write(CReader& in)
{
    const int32_t bank = in.S32(), location = in.S32();
    const uint32_t offset = in.U32(), length = in.U32();
    const uint8_t* data = in.Bytes(length);
    if (!in.IsWhole())
        return;
    auto answer = [&](int32_t result)
    {
        std::vector<uint8_t> p;
        AppendS32(p, result);
        AppendS32(p, bank);
        AppendS32(p, location);
        Reply(AckFileWrite, p);
    };
    if (!m_write || m_write->bank != bank || m_write->location != location)
        return answer(FileIsNotOpen);
    SWrite& w = *m_write;
    if (w.hasFailed)
        return; // the failure was answered once
    // Each chunk must start where the last one ended, so gaps and repeats both fail. The 64-bit
    // sum keeps a large length from wrapping past the size check, and the stream test catches
    // earlier disk errors.
    if (offset != w.received || uint64_t(offset) + length > w.file.size || !w.out)
    {
        w.hasFailed = true;
        return answer(FileWriteError);
    }
    w.out.write(reinterpret_cast<const char*>(data), length);
    w.received += length;
    const bool isHolding = m_hold && w.received >= m_holdBytes;
    if (w.received == w.file.size)
    {
        // Flushed before answering, so that a disk error shows in the stream state and the host is
        // not told Ok too early.
        w.out.flush();
        answer(w.out ? Ok : FileWriteError);
    }
    else if (isHolding)
        w.out.flush(); // whoever ends the instrument while it holds finds these bytes on its flash
    // The exchange empties m_hold before the call, so the hook runs once and can arm a new one
    // itself.
    if (isHolding)
        std::exchange(m_hold, nullptr)();
}

// Closes whichever transfer is open at this place. A read is simply dropped; a write is committed
// to the store, whether complete or not.
int32_t CFileTransferHandler::Close(int32_t bank, int32_t location)
{
    if (m_read && m_read->bank == bank && m_read->location == location)
    {
        m_read.reset();
        return Ok;
    }
    if (!m_write || m_write->bank != bank || m_write->location != location)
        return FileIsNotOpen;
    // Taken out of m_write first, so no write counts as open while the file is committed.
    std::unique_ptr<SWrite> w = std::move(m_write);
    w->out.close();
    // An empty file is complete without a single chunk, as 0 bytes received equal its size of 0.
    const bool isComplete = !w->hasFailed && w->received == w->file.size;
    // An incomplete file stays as a broken one until the host deletes it.
    if (!isComplete)
    {
        // The size is lowered to what arrived, so the stored entry matches its data.
        w->file.size = w->received;
        w->file.status = 2;
    }
    m_store->Commit(w->partition, bank, location, std::move(w->file), m_store->GetPartialPath(w->partition));
    if (!isComplete)
        return FileIncomplete;
    Notify(w->partition, bank, location);
    return Ok;
}

int32_t CFileTransferHandler::Read(int32_t bank, int32_t location, uint32_t offset, uint32_t length,
                                   std::vector<uint8_t>& data)
{
    if (!m_read || m_read->bank != bank || m_read->location != location)
        return FileIsNotOpen;
    // The range must lie inside the file, summed in 64 bits so that it cannot wrap, and the data
    // must fit a single reply frame.
    if (uint64_t(offset) + length > m_read->size || length > MaxReplyFrameBytes - ReadReplyOverhead)
        return FileReadError;
    data.resize(length);
    // An earlier short read leaves the stream in a failed state, in which seeking would do
    // nothing.
    m_read->in.clear();
    m_read->in.seekg(offset);
    m_read->in.read(reinterpret_cast<char*>(data.data()), length);
    if (static_cast<uint32_t>(m_read->in.gcount()) != length)
    {
        // Part of a range is not returned: the reply carries all the bytes asked for or none.
        data.clear();
        return FileReadError;
    }
    return Ok;
}

// Checks and records an erase; the store is untouched until FinishErase. An open transfer prevents
// it, just as a running erase prevents creating or opening a file.
int32_t CFileTransferHandler::StartErase(bool isFormat, uint32_t amount)
{
    const int32_t open = m_openPartition;
    if (!m_store->IsPartition(open))
        return PartitionError;
    if (m_erase)
        return EraseInProgress;
    if (m_write || m_read)
        return FileIsAlreadyOpen;
    const SPartitionProfile& part = m_store->GetPartition(static_cast<size_t>(open));
    SErase erase;
    erase.partition = open;
    erase.isFormat = isFormat;
    // A format covers all but the reserved blocks: for a sound partition of 64 megabytes, 16384
    // less 32 gives 16352.
    if (isFormat)
        erase.requested = part.totalBlocks - part.reservedBlocks;
    else
    {
        if (!part.flags[FlagDeletedSpace])
            return NotSupported;
        // Only as many blocks as deleted files still occupy can be erased. An amount of 0 is
        // accepted and completes at the first status query.
        if (amount > m_store->GetUsage(open).deletedBlocks)
            return NotEnoughDeletedBlocks;
        erase.requested = amount;
    }
    m_erase = erase;
    m_lastErase = erase;
    return Ok;
}

// Ends the erase, which must be running, and applies it to the partition it was started on, even
// if another one is open by now.
void CFileTransferHandler::FinishErase(bool isCancelled)
{
    const SErase erase = *m_erase;
    m_erase.reset();
    m_lastErase = erase;
    // A cancelled format leaves the store unchanged. A cancelled block erase keeps its progress:
    // of 100 blocks requested, cancelling after two default steps of 25 reclaims 50.
    if (erase.isFormat && !isCancelled)
        m_store->Format(erase.partition);
    else if (!erase.isFormat)
        m_store->ReclaimDeleted(erase.partition, erase.erased);
    Notify(erase.partition, -1, -1);
}
} // namespace VirtualInstrument
