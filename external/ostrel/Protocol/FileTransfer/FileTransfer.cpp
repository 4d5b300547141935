/*
 * Runs the client side of the file-transfer protocol as a state machine with one outstanding
 * request. An operation checks that the client is idle, sends a message, starts the reply timer
 * and enters the state that names the awaited reply. The matching handler stops the timer, checks
 * that state, moves on and then tells the listener. Partition lists, file listings and file info
 * are chains in which a reply handler sends the next request. A failure leaves the client in an
 * error state that refuses further operations until ClearPending or a newly opened port makes it
 * idle again.
 */
#include "Protocol/FileTransfer/FileTransfer.h"

#include "Protocol/FileTransfer/FileTransferJobs.h"

#include "Port/PortUSB.h"
#include "USBManager/DeviceInfo.h"

#include "druvo/Port/BitStream.h"
#include "druvo/Port/PortBase.h"

#include <wx/string.h>

#include <algorithm>
#include <chrono>

namespace Ostrel::Protocol::FileTransfer
{
namespace FT = Druvo::Protocol::FileTransfer;

namespace
{
// Builds the failure text from the request name, the protocol's name for the result and its
// number, so that the listener's plain 0 or 1 code does not lose the instrument's own value.
wxString Failed(const char* request, int32_t result)
{
    return wxString::Format("%s failed: %s (%d)", request, FT::GetResultName(result), result);
}
} // namespace

// Registers with the port only in the body, after the records and the timer base exist, because a
// registered client can be called by the port. A null port is accepted and leaves the client
// unregistered.
CFileTransfer::CFileTransfer(Druvo::Port::CPortBase* port, IFileTransfer* listener, Ostrel::Port::ITimerFactory* timers)
    : CFileTransferBase(port, FT::DefaultVersion), CTimeoutHandlerEx(timers), m_listener(listener),
      m_records(std::make_unique<CPartitionRecords>())
{
    if (m_port)
        m_port->RegisterProtocol(this);
}

// Timers are stopped before the client leaves the port, so neither a timer nor the port calls into
// members that are being destroyed.
CFileTransfer::~CFileTransfer()
{
    StopReplyTimer();
    StopSecondTimer();
    if (m_port)
        m_port->UnregisterProtocol(this);
}

// Covers the codes an operation returns at once, before any reply. Results that come from the
// instrument are worded by Failed instead.
wxString CFileTransfer::GetResultText(int result)
{
    switch (result)
    {
    case ResultSent:
        return "Success";
    case ResultError:
        return "Error";
    case ResultBusy:
        return "Busy";
    case ResultPartitionError:
        return "Partition error";
    default:
        return "Unknown error";
    }
}

// The cast gives null both for a missing port and for one that is not USB; in both cases the text
// is empty, and a comparison with a product name then fails.
wxString CFileTransfer::GetDeviceProductText() const
{
    const auto* usb = dynamic_cast<const Ostrel::Port::CPortUSB*>(m_port);
    return usb ? usb->GetDeviceInfo().GetProductText() : wxString();
}

// Decides whether deleted files keep their blocks. From version 5 on the entry has a flag of its
// own for this; for earlier versions the answer is derived from other fields.
bool CFileTransfer::IsDeletedSpacePartition(const FT::SPartitionEntry& entry) const
{
    if (GetVersion() >= 5)
        return entry.m_flags[10];
    // Flag 9 is the one stored as m_slotCounted. Before version 5 a partition that is not counted
    // in locations is taken to keep deleted space.
    if (!entry.m_flags[9])
        return true;
    // Among the location-counted partitions of these versions, only this pair of product and
    // partition name keeps deleted space. Both texts must match exactly.
    return GetDeviceProductText() == "Vokra Brisca" && entry.m_name == "Program";
}

// A clock set in m_now takes precedence. The steady clock has no relation to the time of day, so
// the result serves only for differences and is not a file time.
int64_t CFileTransfer::Now() const
{
    if (m_now)
        return m_now();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Sets the rate in units of 1024 per second. An amount of 512000 after 4000 ms gives 512000 / 1024
// / 4 = 125. Up to and including RateDelayMs the old rate stays, which avoids a division by zero
// and wild values at the start; a negative span, possible with a replaced clock, is skipped too.
void CFileTransfer::UpdateRate(CRateBase& job) const
{
    const int64_t elapsed = Now() - job.m_startMs;
    if (elapsed < 0 || elapsed <= RateDelayMs)
        return;
    job.m_rate = job.GetAmountDone() / 1024.0 / (static_cast<double>(elapsed) / 1000.0);
}

// Serializes the message into the shared send buffer and starts the reply timer. Returns the
// port's sequence, or -1 when nothing was sent. The simple operations ignore the return value, so
// a send that fails there reaches the listener later as a timeout and not as a result code.
int CFileTransfer::SendRequest(FT::CMessage& message)
{
    // The buffer exists only while the port is open and reports a message size above zero. Without
    // it no timer is started either.
    if (m_sendBuffer.empty())
        return -1;
    // The stream takes its capacity in bits, hence the factor 8: a buffer of 1000 bytes gives
    // 8000.
    Druvo::Port::CBitStream stream(m_sendBuffer.data(), static_cast<uint32_t>(m_sendBuffer.size() * 8));
    // A frame that does not fit is not sent; like a send the port refuses, it ends by the timer.
    const int sequence = message.Write(stream) < 0 ? -1 : Send(stream);
    StartReplyTimer(Ostrel::Port::ReplyTimeoutMs);
    return sequence;
}

// The test for an open partition is needed because both a default key and the closed state use -1;
// without it, an empty key would match when nothing is open.
bool CFileTransfer::IsOpenKey(const SFileKey& key) const
{
    return m_openPartition >= 0 && key.m_partition == m_openPartition;
}

// Common entry check of the operations that name a partition instead of a file. The state is
// tested first, so a closed or failed client answers busy even when the partition is wrong as
// well.
int CFileTransfer::AdmitOpenPartition(int partition) const
{
    if (m_state != StateIdle)
        return ResultBusy;
    if (m_openPartition < 0 || partition != m_openPartition)
        return ResultPartitionError;
    return ResultSent;
}

// Replies name bank and location but no partition, so the open partition completes the key.
SFileKey CFileTransfer::ReplyKey(int32_t bank, int32_t location) const
{
    return {m_openPartition, bank, location};
}

// Gate at the head of a reply handler. The timer stops even for a reply that does not fit, since
// Unexpected then either hands over to Cancel or fails the client. On false the handler must
// return without touching the state, because it has already been changed or passed on.
bool CFileTransfer::Accept(int state, const char* name)
{
    StopReplyTimer();
    if (m_state == state)
        return true;
    Unexpected(name);
    return false;
}

// The same gate for a reply that serves two states. The state is left as it was, so the handler
// can still see which of them was active.
bool CFileTransfer::Accept(int state1, int state2, const char* name)
{
    StopReplyTimer();
    if (m_state == state1 || m_state == state2)
        return true;
    Unexpected(name);
    return false;
}

void CFileTransfer::Unexpected(const char* name)
{
    // With a cancel requested, the reply to the request still under way lands here because its own
    // state is gone. It is no error but the moment at which the cancel can go ahead.
    if (m_state == StateCancelRequested)
    {
        Cancel();
        return;
    }
    const wxString text = wxString::Format("Unexpected message: %s (m_state == %d)", name, m_state);
    Fail(text);
}

// Ends whatever ran without a completion: the job's record goes with it, so that a later Cancel
// never acts on an old transfer's location.
void CFileTransfer::Fail(const wxString& text)
{
    StopSecondTimer();
    m_state = StateError;
    DropJobs();
    if (m_listener)
        m_listener->OnError(text, text);
}

// Forgets the running upload, download and erase together with the sequence of the last write. The
// serial moves on each time, so a value remembered for an old job no longer equals the current
// one.
void CFileTransfer::DropJobs()
{
    ++m_jobSerial;
    m_upload.reset();
    m_download.reset();
    m_erase.reset();
    m_writeSequence = -1;
}

// Abandons whatever is under way and makes the client idle, also out of the error state. A closed
// client stays closed, because only OnPortOpened supplies the buffers. The open partition and the
// file map are kept.
void CFileTransfer::ClearPending()
{
    StopReplyTimer();
    StopSecondTimer();
    if (m_state != StateClosed)
        m_state = StateIdle;
    m_pendingItem.reset();
    DropJobs();
}

// --- Port and timer events -------------------------------------------------------------------

void CFileTransfer::OnPortOpened()
{
    // Opening starts from a clean slate: timers, pending item, listing and jobs of an earlier
    // session are dropped before the listener is told.
    StopReplyTimer();
    StopSecondTimer();
    m_maxMessageSize = m_port ? std::max(0, m_port->GetMaxMessageSize()) : 0;
    // A data request carries bank, location, offset and length (24 bytes) besides its data.
    const int overhead = m_port ? m_port->GetHeaderSize() + m_port->GetTrailerSize() + 24 : ChunkRequestOverhead;
    // A chunk is what remains of a message after the overhead, between 0 and MaxChunkBytes. With
    // messages of 1000 bytes and 20 bytes of header and trailer the overhead is 44 and the chunk
    // 956, or MaxChunkBytes if that is smaller. The lower bound keeps the size passed to assign
    // from going negative.
    m_maxChunkSize = std::clamp(m_maxMessageSize - overhead, 0, static_cast<int>(MaxChunkBytes));
    m_sendBuffer.assign(static_cast<size_t>(m_maxMessageSize), 0);
    m_chunkBuffer.assign(static_cast<size_t>(m_maxChunkSize), 0);
    m_state = StateIdle;
    m_pendingItem.reset();
    m_fileMap.Clear();
    DropJobs();
    if (m_listener)
        m_listener->OnPortOpened();
}

// Enters the closed state first and calls the listener last, when everything tied to the
// connection is gone. The buffers give their memory back, and SendRequest sends nothing until the
// port opens again.
void CFileTransfer::OnPortClosed()
{
    m_state = StateClosed;
    StopReplyTimer();
    StopSecondTimer();
    m_pendingItem.reset();
    m_fileMap.Clear();
    DropJobs();
    m_sendBuffer.clear();
    m_sendBuffer.shrink_to_fit();
    m_chunkBuffer.clear();
    m_chunkBuffer.shrink_to_fit();
    m_openPartition = -1;
    if (m_listener)
        m_listener->OnPortClosed();
}

void CFileTransfer::OnPortError(const Druvo::Port::SPortResult& result)
{
    // An error while closed, or in a state ordered below that, ends nothing and is not reported.
    if (m_state <= StateClosed)
        return;
    const auto* usb = dynamic_cast<const Ostrel::Port::CPortUSB*>(m_port);
    const wxString text = usb ? usb->GetResultText(result) : m_port ? m_port->GetErrorText(result.code) : wxString();
    // While chunks are written no reply timer runs; a write that failed never completes, so the
    // download is put under the timer until the next write completion shows it is still moving.
    if (m_state == StateDownloadWrite)
    {
        StartReplyTimer(Ostrel::Port::ReplyTimeoutMs);
        m_sendFailure = text;
    }
    // The error is only reported here; the state does not change. A request waiting for its reply
    // is ended by its timer.
    if (m_listener)
        m_listener->OnError(text, text);
}

// Ends any state that waits under the reply timer. The client goes to the error state and the
// listener gets OnError, not the completion call of the operation that was waiting.
void CFileTransfer::OnTimeout()
{
    Fail("Timeout: No reply from synth");
}

// --- Simple operations -----------------------------------------------------------------------

int CFileTransfer::SendReset()
{
    // The same test opens the other operations too: anything but idle, including closed and error,
    // counts as busy. ResultSent means that the request was accepted, not that the instrument has
    // answered.
    if (m_state != StateIdle)
        return ResultBusy;
    FT::CReqReset msg(this);
    SendRequest(msg);
    m_state = StateReset;
    return ResultSent;
}

int CFileTransfer::GetPartitionList()
{
    if (m_state != StateIdle)
        return ResultBusy;
    FT::CQryPartList msg(this);
    SendRequest(msg);
    m_state = StatePartList;
    return ResultSent;
}

// Needs no earlier End: an acknowledged begin simply replaces the open partition. Valid numbers
// are 0 to 31.
int CFileTransfer::Begin(int partition)
{
    if (m_state != StateIdle)
        return ResultBusy;
    if (partition < 0 || partition >= static_cast<int>(MaxPartitions))
        return ResultPartitionError;
    FT::CReqBegin msg(this);
    msg.m_partition = partition;
    SendRequest(msg);
    m_state = StateBegin;
    return ResultSent;
}

// The request carries no partition, so the argument only confirms that the caller means the open
// one. That partition stays recorded as open until OnAckEnd.
int CFileTransfer::End(int partition)
{
    if (const int result = AdmitOpenPartition(partition); result != ResultSent)
        return result;
    FT::CReqEnd msg(this);
    SendRequest(msg);
    m_state = StateEnd;
    return ResultSent;
}

int CFileTransfer::PartStateOnly(int partition)
{
    if (const int result = AdmitOpenPartition(partition); result != ResultSent)
        return result;
    FT::CQryPartState msg(this);
    msg.m_partition = partition;
    SendRequest(msg);
    m_state = StatePartState;
    return ResultSent;
}

// Sends the same query as PartStateOnly and then replaces the state it set. That state is the only
// thing that makes OnRpyPartState go on with the file list, so it must be changed only after a
// successful send.
int CFileTransfer::PartStateAndFileList(int partition)
{
    const int result = PartStateOnly(partition);
    if (result == ResultSent)
        m_state = StatePartStateAndList;
    return result;
}

namespace
{
// Sends a request that names one file and sets the client's state; shared by the one-file operations.
template <class TMsg> TMsg FileRequest(CFileTransfer* client, const SFileKey& key)
{
    // Fills in bank and location only; the partition is implied by the one that is open. The
    // caller adds other fields, sends the message and sets the state itself.
    TMsg msg(client);
    msg.m_bank = key.m_bank;
    msg.m_location = key.m_location;
    return msg;
}
} // namespace

int CFileTransfer::GetFileInfo(const SFileKey& key)
{
    if (m_state != StateIdle)
        return ResultBusy;
    if (!IsOpenKey(key))
        return ResultPartitionError;
    auto msg = FileRequest<FT::CQryFileInfo>(this, key);
    // Remembered because OnRpyFileInfo files its result under this key. It must be set before the
    // reply can arrive.
    m_requestKey = key;
    SendRequest(msg);
    m_state = StateFileInfo;
    return ResultSent;
}

int CFileTransfer::Delete(const SFileKey& key)
{
    if (m_state != StateIdle)
        return ResultBusy;
    if (!IsOpenKey(key))
        return ResultPartitionError;
    // Announced only after both refusals are ruled out, so each start is followed by a request.
    // The client is still idle during this call, and the listener must not begin another operation
    // from it.
    if (m_listener)
        m_listener->OnDeleteStarted();
    auto msg = FileRequest<FT::CReqFileDelete>(this, key);
    SendRequest(msg);
    m_state = StateDelete;
    return ResultSent;
}

int CFileTransfer::Convert(const SFileKey& key)
{
    if (m_state != StateIdle)
        return ResultBusy;
    if (!IsOpenKey(key))
        return ResultPartitionError;
    if (m_listener)
        m_listener->OnConvertStarted();
    auto msg = FileRequest<FT::CReqFileConvert>(this, key);
    SendRequest(msg);
    m_state = StateConvert;
    return ResultSent;
}

// Only the source is checked against the open partition. Of the target just bank and location are
// sent, so the copy stays within that partition and target.m_partition has no effect; Move and
// Swap work the same way.
int CFileTransfer::Copy(const SFileKey& key, const SFileKey& target)
{
    if (m_state != StateIdle)
        return ResultBusy;
    if (!IsOpenKey(key))
        return ResultPartitionError;
    auto msg = FileRequest<FT::CReqFileCopy>(this, key);
    msg.m_targetBank = target.m_bank;
    msg.m_targetLocation = target.m_location;
    SendRequest(msg);
    m_state = StateCopy;
    return ResultSent;
}

int CFileTransfer::Move(const SFileKey& key, const SFileKey& target)
{
    if (m_state != StateIdle)
        return ResultBusy;
    if (!IsOpenKey(key))
        return ResultPartitionError;
    auto msg = FileRequest<FT::CReqFileMove>(this, key);
    msg.m_targetBank = target.m_bank;
    msg.m_targetLocation = target.m_location;
    SendRequest(msg);
    m_state = StateMove;
    return ResultSent;
}

int CFileTransfer::Swap(const SFileKey& key, const SFileKey& other)
{
    if (m_state != StateIdle)
        return ResultBusy;
    if (!IsOpenKey(key))
        return ResultPartitionError;
    auto msg = FileRequest<FT::CReqFileSwap>(this, key);
    msg.m_otherBank = other.m_bank;
    msg.m_otherLocation = other.m_location;
    SendRequest(msg);
    m_state = StateSwap;
    return ResultSent;
}

int CFileTransfer::Rename(const SFileKey& key, const wxString& name)
{
    if (m_state != StateIdle)
        return ResultBusy;
    if (!IsOpenKey(key))
        return ResultPartitionError;
    auto msg = FileRequest<FT::CReqFileRename>(this, key);
    // The name is cut before the conversion. The limit in characters also holds in bytes, because
    // a character becomes one Windows-1252 byte, or '?' if it has none.
    msg.m_name = ToWindows1252(name.Left(FT::NameFieldBytes));
    SendRequest(msg);
    m_state = StateRename;
    return ResultSent;
}

int CFileTransfer::SetFocus(const SFileKey& key)
{
    if (m_state != StateIdle)
        return ResultBusy;
    if (!IsOpenKey(key))
        return ResultPartitionError;
    auto msg = FileRequest<FT::CReqFileSetFocus>(this, key);
    SendRequest(msg);
    m_state = StateSetFocus;
    return ResultSent;
}

int CFileTransfer::GetFocus(int partition)
{
    if (const int result = AdmitOpenPartition(partition); result != ResultSent)
        return result;
    FT::CQryFileGetFocus msg(this);
    SendRequest(msg);
    m_state = StateGetFocus;
    return ResultSent;
}

int CFileTransfer::SetCategory(const SFileKey& key, int category)
{
    if (m_state != StateIdle)
        return ResultBusy;
    if (!IsOpenKey(key))
        return ResultPartitionError;
    auto msg = FileRequest<FT::CReqFileSetCategory>(this, key);
    msg.m_category = category;
    SendRequest(msg);
    m_state = StateSetCategory;
    return ResultSent;
}

int CFileTransfer::GetDependency(const SFileKey& key)
{
    if (m_state != StateIdle)
        return ResultBusy;
    if (!IsOpenKey(key))
        return ResultPartitionError;
    auto msg = FileRequest<FT::CQryFileGetDependency>(this, key);
    // The dependency reply is reported under this key, shared with GetFileInfo; one outstanding
    // request at a time makes a single field enough.
    m_requestKey = key;
    SendRequest(msg);
    m_state = StateGetDependency;
    return ResultSent;
}

int CFileTransfer::SetDependency(const SFileKey& key, const std::vector<SDependency>& list)
{
    if (m_state != StateIdle)
        return ResultBusy;
    if (!IsOpenKey(key))
        return ResultPartitionError;
    auto msg = FileRequest<FT::CReqFileSetDependency>(this, key);
    msg.SetList(list);
    SendRequest(msg);
    m_state = StateSetDependency;
    return ResultSent;
}

// Needs an idle client but no open partition, unlike the file operations.
int CFileTransfer::InvalidateEnable(int partition, bool on)
{
    if (m_state != StateIdle)
        return ResultBusy;
    FT::CReqInvalidateEnable msg(this);
    msg.m_partition = partition;
    msg.m_enable = on ? 1 : 0;
    SendRequest(msg);
    m_state = StateInvalidateEnable;
    return ResultSent;
}

// --- Replies of the simple operations --------------------------------------------------------

void CFileTransfer::OnAckReset(const FT::CAckReset& msg)
{
    if (!Accept(StateReset, "CAckReset"))
        return;
    // The new state is set before the listener is called, here and in the other handlers, so that
    // the listener can start its next operation from within the callback. Set afterwards, it would
    // overwrite the state of that operation.
    m_state = msg.m_result == 0 ? StateIdle : StateError;
    if (m_listener)
        m_listener->OnResetSent(msg.m_result == 0 ? 0 : 1,
                                msg.m_result == 0 ? wxString("Success") : Failed("CReqReset", msg.m_result));
}

void CFileTransfer::OnAckBegin(const FT::CAckBegin& msg)
{
    if (!Accept(StateBegin, "CAckBegin"))
        return;
    // The open partition indexes the records: a partition outside them is a failed begin.
    const bool isValid = msg.m_partition >= 0 && msg.m_partition < static_cast<int32_t>(MaxPartitions);
    wxString text = "Success";
    if (msg.m_result != 0)
        text = Failed("CReqBegin", msg.m_result);
    else if (!isValid)
        text = wxString::Format("CReqBegin failed: partition %d out of range", msg.m_partition);
    const bool isOk = msg.m_result == 0 && isValid;
    // A failed begin also forgets a partition that was open before, so file operations are refused
    // with a partition error once the client is idle again.
    m_openPartition = isOk ? msg.m_partition : -1;
    m_state = isOk ? StateIdle : StateError;
    if (m_listener)
        m_listener->OnBeginSent(isOk ? 0 : 1, msg.m_partition, text);
}

void CFileTransfer::OnAckEnd(const FT::CAckEnd& msg)
{
    if (!Accept(StateEnd, "CAckEnd"))
        return;
    // Kept for the callback, since the field is cleared next. The partition counts as closed even
    // when the instrument reports a failure.
    const int partition = m_openPartition;
    m_openPartition = -1;
    m_state = msg.m_result == 0 ? StateIdle : StateError;
    if (m_listener)
        m_listener->OnEndSent(msg.m_result == 0 ? 0 : 1, partition,
                              msg.m_result == 0 ? wxString("Success") : Failed("CReqEnd", msg.m_result));
}

namespace
{
// The common reply rule's code and text.
int CodeOf(int32_t result)
{
    return result == 0 ? 0 : 1;
}
} // namespace

void CFileTransfer::OnAckFileDelete(const FT::CAckFileDelete& msg)
{
    StopReplyTimer();
    // A download that was cancelled or failed deletes its partial file, and the acknowledgement
    // arrives here. These states end through CompleteDownload and not through the delete callback.
    if (m_state == StateDownloadCancelDelete || m_state == StateDownloadFailDelete)
    {
        // After a failed write the listener gets the write error, whatever the result of the
        // delete. After a cancel the delete decides: code 2 and an idle client on success, code 1
        // and the error state otherwise.
        if (m_state == StateDownloadFailDelete)
            CompleteDownload(1, StateError, m_lastWriteError);
        else if (msg.m_result == 0)
            CompleteDownload(2, StateIdle, "Download cancelled");
        else
            CompleteDownload(1, StateError, Failed("CancelDownload: CReqFileDelete", msg.m_result));
        return;
    }
    if (!Accept(StateDelete, "CAckFileDelete"))
        return;
    m_state = msg.m_result == 0 ? StateIdle : StateError;
    if (m_listener)
        m_listener->OnDeleteCompleted(CodeOf(msg.m_result),
                                      msg.m_result == 0 ? wxString("Success") : Failed("CReqFileDelete", msg.m_result));
}

void CFileTransfer::OnAckFileConvert(const FT::CAckFileConvert& msg)
{
    if (!Accept(StateConvert, "CAckFileConvert"))
        return;
    m_state = msg.m_result == 0 ? StateIdle : StateError;
    if (m_listener)
        m_listener->OnConvertCompleted(CodeOf(msg.m_result), ReplyKey(msg.m_bank, msg.m_location),
                                       msg.m_result == 0 ? wxString("Success")
                                                         : Failed("CReqFileConvert", msg.m_result));
}

void CFileTransfer::OnAckFileCopy(const FT::CAckFileCopy& msg)
{
    if (!Accept(StateCopy, "CAckFileCopy"))
        return;
    m_state = msg.m_result == 0 ? StateIdle : StateError;
    if (m_listener)
        m_listener->OnCopyCompleted(CodeOf(msg.m_result), ReplyKey(msg.m_targetBank, msg.m_targetLocation),
                                    msg.m_result == 0 ? wxString("Success") : Failed("CReqFileCopy", msg.m_result));
}

void CFileTransfer::OnAckFileMove(const FT::CAckFileMove& msg)
{
    if (!Accept(StateMove, "CAckFileMove"))
        return;
    m_state = msg.m_result == 0 ? StateIdle : StateError;
    if (m_listener)
        m_listener->OnMoveCompleted(CodeOf(msg.m_result), ReplyKey(msg.m_targetBank, msg.m_targetLocation),
                                    msg.m_result == 0 ? wxString("Success") : Failed("CReqFileMove", msg.m_result));
}

void CFileTransfer::OnAckFileSwap(const FT::CAckFileSwap& msg)
{
    if (!Accept(StateSwap, "CAckFileSwap"))
        return;
    m_state = msg.m_result == 0 ? StateIdle : StateError;
    if (m_listener)
        m_listener->OnSwapCompleted(CodeOf(msg.m_result),
                                    msg.m_result == 0 ? wxString("Success") : Failed("CReqFileSwap", msg.m_result));
}

void CFileTransfer::OnAckFileRename(const FT::CAckFileRename& msg)
{
    if (!Accept(StateRename, "CAckFileRename"))
        return;
    m_state = msg.m_result == 0 ? StateIdle : StateError;
    if (m_listener)
        m_listener->OnRenameCompleted(CodeOf(msg.m_result), ReplyKey(msg.m_bank, msg.m_location),
                                      msg.m_result == 0 ? wxString("Success") : Failed("CReqFileRename", msg.m_result));
}

void CFileTransfer::OnAckFileSetFocus(const FT::CAckFileSetFocus& msg)
{
    if (!Accept(StateSetFocus, "CAckFileSetFocus"))
        return;
    m_state = msg.m_result == 0 ? StateIdle : StateError;
    if (m_listener)
        m_listener->OnSetFocusCompleted(
            CodeOf(msg.m_result), msg.m_result == 0 ? wxString("Success") : Failed("CReqFileSetFocus", msg.m_result));
}

void CFileTransfer::OnRpyFileGetFocus(const FT::CRpyFileGetFocus& msg)
{
    if (!Accept(StateGetFocus, "CRpyFileGetFocus"))
        return;
    m_state = msg.m_result == 0 ? StateIdle : StateError;
    if (m_listener)
        m_listener->OnGetFocusCompleted(CodeOf(msg.m_result), ReplyKey(msg.m_bank, msg.m_location),
                                        msg.m_result == 0 ? wxString("Success")
                                                          : Failed("CQryFileGetFocus", msg.m_result));
}

void CFileTransfer::OnAckFileSetCategory(const FT::CAckFileSetCategory& msg)
{
    if (!Accept(StateSetCategory, "CAckFileSetCategory"))
        return;
    m_state = msg.m_result == 0 ? StateIdle : StateError;
    if (m_listener)
        m_listener->OnSetCategoryCompleted(CodeOf(msg.m_result), msg.m_result == 0
                                                                     ? wxString("Success")
                                                                     : Failed("CReqFileSetCategory", msg.m_result));
}

void CFileTransfer::OnAckFileSetDependency(const FT::CAckFileSetDependency& msg)
{
    if (!Accept(StateSetDependency, "CAckFileSetDependency"))
        return;
    m_state = msg.m_result == 0 ? StateIdle : StateError;
    if (m_listener)
        m_listener->OnSetDependency(CodeOf(msg.m_result), ReplyKey(msg.m_bank, msg.m_location),
                                    msg.m_result == 0 ? wxString("Success")
                                                      : Failed("CReqFileSetDependency", msg.m_result));
}

void CFileTransfer::OnAckInvalidateEnable(const FT::CAckInvalidateEnable& msg)
{
    if (!Accept(StateInvalidateEnable, "CAckInvalidateEnable"))
        return;
    // Unlike the other acknowledgements, a nonzero result does not lead to the error state; it is
    // only passed on as a flag.
    m_state = StateIdle;
    if (m_listener)
        m_listener->OnInvalidateEnable(msg.m_result != 0, msg.m_partition);
}

// The three invalidate messages are notifications, not replies. They leave the state and the reply
// timer alone and can therefore arrive in the middle of any request.
void CFileTransfer::OnInvalidatePart(const FT::CInvalidatePart& msg)
{
    if (m_listener)
        m_listener->OnInvalidatePartition(msg.m_partition);
}

void CFileTransfer::OnInvalidateBank(const FT::CInvalidateBank& msg)
{
    if (m_listener)
        m_listener->OnInvalidateBank(msg.m_partition, msg.m_bank);
}

void CFileTransfer::OnInvalidateFile(const FT::CInvalidateFile& msg)
{
    if (m_listener)
        m_listener->OnInvalidateFile(msg.m_partition, msg.m_bank, msg.m_location);
}

// --- Partition list --------------------------------------------------------------------------

void CFileTransfer::FailPartitionList(int count, const wxString& text)
{
    m_state = StateError;
    if (m_listener)
        m_listener->OnPartitionListCompleted(1, *m_records, count, text);
}

void CFileTransfer::RequestBankList(int partition)
{
    FT::CQryBankList msg(this);
    msg.m_partition = partition;
    // OnRpyBankList compares the reply with this number before it uses the reply's partition as an
    // index.
    m_bankListPartition = partition;
    SendRequest(msg);
    m_state = StateBankList;
}

void CFileTransfer::OnRpyPartList(const FT::CRpyPartList& msg)
{
    if (!Accept(StatePartList, "CRpyPartList"))
        return;
    if (msg.m_result != 0)
    {
        m_partitionCount = 0;
        FailPartitionList(0, Failed("CRpyPartList", msg.m_result));
        return;
    }
    // The count bounds the loop that indexes entries and records, so 32 is accepted and 33 fails
    // the list.
    if (msg.m_count > MaxPartitions)
    {
        m_partitionCount = 0;
        FailPartitionList(0, wxString::Format("CRpyPartList failed: %u partitions (at most %u)", msg.m_count,
                                              static_cast<unsigned>(MaxPartitions)));
        return;
    }
    m_partitionCount = static_cast<int>(msg.m_count);
    for (int i = 0; i < m_partitionCount; ++i)
    {
        const FT::SPartitionEntry& entry = msg.m_entries[static_cast<size_t>(i)];
        SPartitionRecord& record = (*m_records)[static_cast<size_t>(i)];
        // Clears banks and block counts of an earlier list. The block counts stay 0 until a
        // partition state reply fills them.
        record = SPartitionRecord{};
        record.m_index = i;
        SPartInfo& info = record.m_info;
        info.m_blockSize = entry.m_values[0];
        info.m_fileOverhead = entry.m_values[1];
        info.m_transferUnit = entry.m_values[2];
        info.m_maxNameLength = entry.m_values[3];
        info.m_flashFileSystem = entry.m_flags[0];
        info.m_downloadSupported = entry.m_flags[1];
        info.m_deleteSupported = entry.m_flags[2];
        info.m_copySupported = entry.m_flags[3];
        info.m_moveSupported = entry.m_flags[4];
        info.m_swapSupported = entry.m_flags[5];
        info.m_renameSupported = entry.m_flags[6];
        info.m_duplicateNamesAllowed = entry.m_flags[7];
        info.m_keepsFileDates = entry.m_flags[8];
        info.m_deletedSpace = IsDeletedSpacePartition(entry);
        // Below version 6 the flag is not looked at and the partition counts as having no
        // dependency lists, which keeps the listing from asking for them.
        info.m_dependencyLists = GetVersion() >= 6 && entry.m_flags[11];
        info.m_slotCounted = entry.m_flags[9];
        CopyNameField(info.m_name, entry.m_name.c_str());
    }
    m_state = StateIdle;
    if (m_partitionCount == 0)
    {
        if (m_listener)
            m_listener->OnPartitionListCompleted(0, *m_records, 0, "Success");
        return;
    }
    // The list is reported only after the banks of every partition are known. With three
    // partitions the chain asks for 0, 1 and 2, one reply at a time, and OnRpyBankList completes
    // it after the last.
    RequestBankList(0);
}

void CFileTransfer::OnRpyBankList(const FT::CRpyBankList& msg)
{
    if (!Accept(StateBankList, "CRpyBankList"))
        return;
    if (msg.m_result != 0)
    {
        FailPartitionList(m_partitionCount, wxString::Format("CRpyBankList failed: %d", msg.m_result));
        return;
    }
    // Only the partition asked for, with no more banks than a record holds, may be stored.
    if (msg.m_partition != m_bankListPartition || msg.m_count > MaxBanks)
    {
        FailPartitionList(m_partitionCount, wxString::Format("CRpyBankList failed: %u banks of partition %d",
                                                             msg.m_count, msg.m_partition));
        return;
    }
    SPartInfo& info = (*m_records)[static_cast<size_t>(msg.m_partition)].m_info;
    info.m_bankCount = msg.m_count;
    for (uint32_t i = 0; i < msg.m_count; ++i)
    {
        info.m_banks[i].m_slotCount = msg.m_entries[i].m_slotCount;
        CopyNameField(info.m_banks[i].m_name, msg.m_entries[i].m_name.c_str());
    }
    m_state = StateIdle;
    if (msg.m_partition + 1 < m_partitionCount)
    {
        RequestBankList(msg.m_partition + 1);
        return;
    }
    if (m_listener)
        m_listener->OnPartitionListCompleted(0, *m_records, m_partitionCount, "Success");
}

// --- Partition state and file list -----------------------------------------------------------

void CFileTransfer::OnRpyPartState(const FT::CRpyPartState& msg)
{
    if (!Accept(StatePartState, StatePartStateAndList, "CRpyPartState"))
        return;
    SPartitionRecord& record = (*m_records)[static_cast<size_t>(std::max(m_openPartition, 0))];
    // Read before the state changes below, because it selects both the callback overload and the
    // next step.
    const bool isList = m_state == StatePartStateAndList;
    if (msg.m_result != 0)
    {
        m_state = StateError;
        const wxString text = Failed("CRpyPartState", msg.m_result);
        if (!m_listener)
            return;
        // No new listing has begun at this point, so the map passed on still holds the items of
        // the previous one. The record likewise keeps its earlier counts.
        if (isList)
            m_listener->OnPartitionState(1, m_fileMap, record, text);
        else
            m_listener->OnPartitionState(1, record, text);
        return;
    }
    record.m_fileCount = msg.m_fileCount;
    record.m_freeBlocks = msg.m_freeBlocks;
    record.m_usedBlocks = msg.m_usedBlocks;
    record.m_deletedBlocks = msg.m_deletedBlocks;
    record.m_reservedBlocks = msg.m_reservedBlocks;
    m_state = StateIdle;
    if (isList)
        StartFileList();
    else if (m_listener)
        m_listener->OnPartitionState(0, record, "Success");
}

// Starts a fresh listing at bank 0. Location -1 means before the first one, so a file at location
// 0 is found as well.
void CFileTransfer::StartFileList()
{
    m_pendingItem.reset();
    m_fileMap.Clear();
    RequestIterate(0, -1);
}

void CFileTransfer::RequestIterate(int32_t bank, int32_t location)
{
    FT::CQryFileIterate msg(this);
    msg.m_bank = bank;
    msg.m_location = location;
    // These two fields are the cursor of the listing. The iterate reply is checked against them,
    // and the info and dependency replies are filed under them.
    m_listBank = bank;
    m_listLocation = location;
    SendRequest(msg);
    m_state = StateListIterate;
}

// Ends a listing with the items gathered so far, also on failure. The index is valid because a
// listing starts only with an open partition, and End is refused while it runs.
void CFileTransfer::FinishListing(int code, const wxString& text)
{
    m_state = code == 0 ? StateIdle : StateError;
    if (m_listener)
        m_listener->OnPartitionState(code, m_fileMap, (*m_records)[static_cast<size_t>(m_openPartition)], text);
}

void CFileTransfer::OnRpyFileIterate(const FT::CRpyFileIterate& msg)
{
    if (!Accept(StateListIterate, "CRpyFileIterate"))
        return;
    // Result 0 names the next file, 1 means that the bank has no more, and others are errors. With
    // files at 2 and 5 in bank 0, the requests are (0,-1), (0,2) and (0,5); the last returns 1 and
    // the listing goes on with (1,-1).
    if (msg.m_result == 0)
    {
        // Each answer must name a later file of the bank asked for, so a listing always ends.
        if (msg.m_bank != m_listBank || msg.m_location < 0 || msg.m_location <= m_listLocation)
        {
            FinishListing(1, wxString::Format("CRpyFileIterate failed: location %d:%d does not follow %d:%d",
                                              msg.m_bank, msg.m_location, m_listBank, m_listLocation));
            return;
        }
        // The cursor moves before the info request, since that reply and the dependency reply are
        // stored under it and the next iterate request continues from it.
        m_listLocation = msg.m_location;
        FT::CQryFileInfo info(this);
        info.m_bank = msg.m_bank;
        info.m_location = msg.m_location;
        SendRequest(info);
        m_state = StateListFileInfo;
        return;
    }
    if (msg.m_result != 1)
    {
        FinishListing(1, Failed("CRpyFileIterate", msg.m_result));
        return;
    }
    const SPartInfo& info = (*m_records)[static_cast<size_t>(m_openPartition)].m_info;
    // With four banks the listing stops after bank 3, as 4 < 4 is false. Bank 0 is asked for even
    // when the record has no banks, because this test comes only after its reply.
    if (static_cast<uint32_t>(m_listBank + 1) < std::min<uint32_t>(info.m_bankCount, MaxBanks))
        RequestIterate(m_listBank + 1, -1);
    else
        FinishListing(0, "Success");
}

// Converts a wire reply into an item under the caller's key. The dependency state keeps its
// default of not read until a dependency reply is stored.
std::unique_ptr<CFile> CFileTransfer::MakeItem(const FT::CRpyFileInfo& msg, const SFileKey& key) const
{
    return std::make_unique<CFile>(key.m_partition, key.m_bank, key.m_location,
                                   FromWindows1252(msg.m_name.data(), msg.m_name.size()),
                                   static_cast<int32_t>(msg.m_size), msg.m_type, FileTimeFromWire(msg.m_time),
                                   msg.m_version, msg.m_category, msg.m_attribute, msg.m_status);
}

void CFileTransfer::ContinueListing()
{
    RequestIterate(m_listBank, m_listLocation);
}

// Serves the listing, a single query and an upload, so the state selects the path by a switch
// instead of Accept. The timer must be stopped first, as each path may start it again.
void CFileTransfer::OnRpyFileInfo(const FT::CRpyFileInfo& msg)
{
    StopReplyTimer();
    const bool hasDependencies =
        m_openPartition >= 0 && (*m_records)[static_cast<size_t>(m_openPartition)].m_info.m_dependencyLists;
    switch (m_state)
    {
    case StateListFileInfo:
    {
        const SFileKey key{m_openPartition, m_listBank, m_listLocation};
        std::unique_ptr<CFile> item;
        if (msg.m_result == 0)
            item = MakeItem(msg, key);
        else
        {
            // A file whose info fails still gets an item, marked with a broken checksum, so its
            // location shows up in the listing and one bad file does not end it.
            item = std::make_unique<CFile>(key.m_partition, key.m_bank, key.m_location);
            item->SetName("(Unknown name)");
            item->SetStatus(CFile::StatusBrokenChecksum);
        }
        m_fileMap.Insert(std::move(item));
        if (hasDependencies)
        {
            auto query = FileRequest<FT::CQryFileGetDependency>(this, key);
            SendRequest(query);
            // The item is already in the map, and OnRpyFileGetDependency finds it again through
            // the cursor. Only that reply moves the listing on.
            m_state = StateListDependency;
        }
        else
            ContinueListing();
        return;
    }
    case StateFileInfo:
    {
        if (msg.m_result != 0)
        {
            m_state = StateError;
            if (m_listener)
                m_listener->OnFileInfoCompleted(1, CFile(), Failed("CRpyFileInfo", msg.m_result));
            return;
        }
        // Keyed by the file asked about: the reply's numbers are not trusted as a key.
        m_pendingItem = MakeItem(msg, m_requestKey);
        if (hasDependencies)
        {
            auto query = FileRequest<FT::CQryFileGetDependency>(this, m_pendingItem->GetKey());
            SendRequest(query);
            m_state = StateFileInfoDependency;
            return;
        }
        m_state = StateIdle;
        // Moved into a local so that the item outlives the callback, even if the listener starts
        // another file-info request that fills m_pendingItem.
        std::unique_ptr<CFile> item = std::move(m_pendingItem);
        if (m_listener)
            m_listener->OnFileInfoCompleted(0, *item, "Success");
        return;
    }
    case StateUploadInfo:
        UploadInfoReceived(msg);
        return;
    default:
        Unexpected("CRpyFileInfo");
        return;
    }
}

void CFileTransfer::OnRpyFileGetDependency(const FT::CRpyFileGetDependency& msg)
{
    StopReplyTimer();
    const std::vector<SDependency>& entries = msg.m_entries;
    switch (m_state)
    {
    case StateListDependency:
    {
        // The lookup may give null, in which case the entries are dropped and the listing still
        // continues. A failed reply marks only this item, so a reader can tell an empty list from
        // one that could not be read.
        if (CFile* item = m_fileMap.Find(m_openPartition, m_listBank, m_listLocation))
        {
            if (msg.m_result == 0)
            {
                item->SetDependencies(entries);
                item->SetDependencyState(CFile::DependenciesRead);
            }
            else
                item->SetDependencyState(CFile::DependenciesFailed);
        }
        ContinueListing();
        return;
    }
    case StateGetDependency:
    case StateFileInfoDependency:
    {
        // A copy, because the listener may start a request in the callback that changes
        // m_requestKey.
        const SFileKey location = m_requestKey;
        // A failure of the second step of a file-info query is also reported through
        // OnGetDependency. While the state stays, new operations are refused as busy.
        if (msg.m_result != 0)
        {
            // The state stays; the owner clears it.
            if (m_listener)
                m_listener->OnGetDependency(1, location, {}, Failed("CQryFileGetDependency", msg.m_result));
            return;
        }
        const bool isFileInfo = m_state == StateFileInfoDependency;
        m_state = StateIdle;
        if (!isFileInfo)
        {
            if (m_listener)
                m_listener->OnGetDependency(0, location, entries, "Success");
            return;
        }
        std::unique_ptr<CFile> item = std::move(m_pendingItem);
        // Guarantees an item to fill and to pass by reference; it then carries just the key and
        // the dependencies.
        if (!item)
            item = std::make_unique<CFile>(location.m_partition, location.m_bank, location.m_location);
        item->SetDependencies(entries);
        item->SetDependencyState(CFile::DependenciesRead);
        if (m_listener)
            m_listener->OnFileInfoCompleted(0, *item, "Success");
        return;
    }
    default:
        Unexpected("CRpyFileGetDependency");
        return;
    }
}
} // namespace Ostrel::Protocol::FileTransfer
