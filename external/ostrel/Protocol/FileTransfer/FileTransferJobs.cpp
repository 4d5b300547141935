/*
 * Runs the long jobs of CFileTransfer, which are reading a file from the instrument, writing one
 * to it, and erasing blocks or a whole partition, as chains of replies. A starter creates the job
 * record, sends one request and sets m_state; the handler of the matching reply checks that state
 * and takes the next step. Uploads and erases advance on replies, while a download's chunks
 * advance on the port's send completions. The listener's progress answer can turn a running job
 * into a cancel. The Complete functions end a job by setting the final state, releasing the record
 * and telling the listener, so a caller has to return right after them.
 */
#include "Protocol/FileTransfer/FileTransfer.h"

#include "Protocol/FileTransfer/FileTransferJobs.h"

#include "Port/PortUSB.h"
#include "USB/Result.h"

#include "druvo/Port/BitStream.h"

#include <wx/stream.h>
#include <wx/string.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace Ostrel::Protocol::FileTransfer
{
namespace FT = Druvo::Protocol::FileTransfer;

namespace
{
// Builds the failure text shared by the handlers: a request name and a result of 5 give the
// request name, " failed: ", the name of result 5 and "(5)".
wxString Failed(const char* request, int32_t result)
{
    return wxString::Format("%s failed: %s (%d)", request, FT::GetResultName(result), result);
}

// Percent of done in total; an empty total counts as complete rather than dividing by zero.
double Percent(double done, double total)
{
    return total > 0 ? done / total * 100.0 : 100.0;
}
} // namespace

// Gives the largest multiple of the partition's transfer unit that fits the maximum chunk size.
// The index is not checked here, so callers test the key with IsOpenKey first.
int CFileTransfer::ChunkSizeFor(int partition) const
{
    // A transfer unit of 0 imposes no multiple.
    const uint32_t unit = std::max<uint32_t>((*m_records)[static_cast<size_t>(partition)].m_info.m_transferUnit, 1);
    // The integer division rounds down: a maximum of 1000 with a unit of 256 gives 3 * 256 = 768.
    // A unit above the maximum gives 0, which Upload and Download refuse with ResultError.
    const uint32_t chunk = static_cast<uint32_t>(std::max(m_maxChunkSize, 0)) / unit * unit;
    return static_cast<int>(chunk);
}

// --- Upload (instrument to PC) ---------------------------------------------------------------

int CFileTransfer::Upload(const SFileKey& key, CFile* item, wxOutputStream* stream)
{
    // The refusals come before the first change to a member, so a refused call leaves a running
    // job and its chunk size untouched.
    if (m_state != StateIdle)
        return ResultBusy;
    if (!IsOpenKey(key))
        return ResultPartitionError;
    const int chunk = ChunkSizeFor(key.m_partition);
    if (chunk <= 0 || !item || !stream)
        return ResultError;
    m_chunkSize = chunk;
    ++m_jobSerial;
    m_upload = std::make_unique<CTransfer>(Now(), key);
    // The record keeps both raw pointers across several replies, so the caller must keep the item
    // and the stream alive until the job has ended.
    m_upload->m_item = item;
    m_upload->m_output = stream;
    FT::CQryFileInfo msg(this);
    msg.m_bank = key.m_bank;
    msg.m_location = key.m_location;
    SendRequest(msg);
    m_state = StateUploadInfo;
    return ResultSent;
}

// Ends an upload with code 0 for success, 1 for failure or 2 for cancelled. The state is set and
// the record moved out before the listener is called, so during that call HasJob no longer counts
// this upload, and after StateIdle a new operation can be started from it. The record dies on
// return, so references to it must not be used afterwards.
void CFileTransfer::CompleteUpload(int code, int state, const wxString& text)
{
    m_state = state;
    std::unique_ptr<CTransfer> job = std::move(m_upload);
    const SFileKey location = job ? job->m_location : SFileKey{};
    const double rate = job ? job->m_rate : 0;
    if (m_listener)
        m_listener->OnUploadCompleted(code, location, rate, text);
}

void CFileTransfer::UploadInfoReceived(const FT::CRpyFileInfo& msg)
{
    if (!m_upload)
        return Unexpected("CRpyFileInfo");
    if (msg.m_result != 0)
        return CompleteUpload(1, StateError, Failed("CRpyFileInfo", msg.m_result));
    CTransfer& job = *m_upload;
    CFile& item = *job.m_item;
    // The file asked for; the reply's numbers are not trusted as its key.
    item.SetPartition(m_openPartition);
    item.SetBank(job.m_location.m_bank);
    item.SetLocation(job.m_location.m_location);
    item.SetName(FromWindows1252(msg.m_name.data(), msg.m_name.size()));
    item.SetTime(FileTimeFromWire(msg.m_time));
    item.SetVersion(msg.m_version);
    item.SetCategory(msg.m_category);
    item.SetType(msg.m_type);
    item.SetSize(static_cast<int32_t>(msg.m_size));
    item.SetStatus(msg.m_status);
    if (m_listener)
        m_listener->OnUploadStarted();
    // The length of the transfer is the size the instrument has just reported, and the chunk
    // requests count up to it.
    job.m_total = msg.m_size;
    job.m_done = 0;
    FT::CReqFileOpen open(this);
    open.m_bank = job.m_location.m_bank;
    open.m_location = job.m_location.m_location;
    SendRequest(open);
    m_state = StateUploadOpen;
}

// Accept runs first, so a reply out of turn cannot end the upload through its result code. False
// means the caller must return at once, because after a failed result the record is gone.
bool CFileTransfer::AcceptUploadAck(int state, const char* name, const char* request, int32_t result)
{
    if (!Accept(state, name))
        return false;
    if (result == 0)
        return true;
    CompleteUpload(1, StateError, Failed(request, result));
    return false;
}

void CFileTransfer::OnAckFileOpen(const FT::CAckFileOpen& msg)
{
    if (!AcceptUploadAck(StateUploadOpen, "CAckFileOpen", "CReqOpenFile", msg.m_result))
        return;
    // The start is set again once the file is open, so the wait for the information and open
    // replies is left out of it.
    m_upload->m_startMs = Now();
    RequestChunk();
}

void CFileTransfer::RequestChunk()
{
    CTransfer& job = *m_upload;
    // The last chunk is the remainder: 2500 bytes in chunks of 1024 are asked for as 1024 at 0,
    // 1024 at 1024 and 452 at 2048. An empty file asks once for 0 bytes, and that answer leads
    // straight to the close.
    job.m_chunkLength = std::min(job.m_total - job.m_done, static_cast<uint32_t>(m_chunkSize));
    FT::CReqFileRead msg(this);
    msg.m_bank = job.m_location.m_bank;
    msg.m_location = job.m_location.m_location;
    msg.m_offset = job.m_done;
    msg.m_length = job.m_chunkLength;
    SendRequest(msg);
    m_state = StateUploadRead;
}

void CFileTransfer::OnAckFileRead(const FT::CAckFileRead& msg)
{
    if (!AcceptUploadAck(StateUploadRead, "CAckFileRead", "CReqFileRead", msg.m_result))
        return;
    CTransfer& job = *m_upload;
    // Only the bytes asked for are taken: a shorter answer would never end, a longer one would run
    // past the file.
    if (msg.m_offset != job.m_done || msg.m_length != job.m_chunkLength || (msg.m_length > 0 && !msg.m_data))
        return CompleteUpload(1, StateError,
                              wxString::Format("CReqFileRead failed: %u bytes at %u answered, %u at %u asked",
                                               msg.m_length, msg.m_offset, job.m_chunkLength, job.m_done));
    // The bytes are counted before they are written, so the progress report already includes this
    // chunk. A cancel answered to that report leaves the chunk unwritten.
    job.m_done += msg.m_length;
    UpdateRate(job);
    // The listener may drop this job or even start another during the report, which would leave
    // job dangling. Testing m_upload alone would miss the second case, since it would then hold a
    // different record; the serial differs in both.
    const uint64_t serial = m_jobSerial;
    const int answer = m_listener ? m_listener->OnUploadProgress(Percent(job.m_done, job.m_total), job.m_rate) : 0;
    if (serial != m_jobSerial || !m_upload)
        return; // the report ended the job
    if (answer == 1)
        return Cancel();
    if (msg.m_length > 0)
    {
        job.m_output->Write(msg.m_data, msg.m_length);
        // A stream may take fewer bytes than offered, for example on a full disk, and going on
        // would leave a gap in the file.
        if (job.m_output->LastWrite() != msg.m_length)
            return CompleteUpload(1, StateError, "Unable to write to stream");
    }
    if (job.m_done < job.m_total)
        return RequestChunk();
    CloseRecordFile(StateUploadClose);
}

// Sends the close for the running transfer, with -1 for bank and location when there is no record.
// The state passed in decides how OnAckFileClose reads the reply: as the normal end, a cancel or a
// failed write.
void CFileTransfer::CloseRecordFile(int state)
{
    const CTransfer* job = m_download ? m_download.get() : m_upload.get();
    FT::CReqFileClose msg(this);
    msg.m_bank = job ? job->m_location.m_bank : -1;
    msg.m_location = job ? job->m_location.m_location : -1;
    SendRequest(msg);
    m_state = state;
}

// --- Download (PC to instrument) -------------------------------------------------------------

int CFileTransfer::Download(const CFile& item, wxInputStream* stream)
{
    if (m_state != StateIdle)
        return ResultBusy;
    if (!IsOpenKey(item.GetKey()))
        return ResultPartitionError;
    const int chunk = ChunkSizeFor(item.GetPartition());
    // A size of 0 is allowed and makes an empty file; a negative size is refused.
    if (chunk <= 0 || item.GetSize() < 0 || !stream)
        return ResultError;
    m_chunkSize = chunk;
    m_writeSequence = -1;
    if (m_listener)
        m_listener->OnDownloadStarted();
    ++m_jobSerial;
    // The item is read only during this call, but the stream is kept in the record and must stay
    // valid until the job has ended.
    m_download = std::make_unique<CTransfer>(Now(), item.GetKey());
    m_download->m_total = static_cast<uint32_t>(item.GetSize());
    m_download->m_input = stream;
    FT::CReqFileCreate msg(this);
    msg.m_bank = item.GetBank();
    msg.m_location = item.GetLocation();
    msg.m_size = static_cast<uint32_t>(item.GetSize());
    msg.m_type = item.GetType();
    msg.m_time = FileTimeToWire(item.GetTime());
    msg.m_category = item.GetCategory();
    msg.m_name = ToWindows1252(item.GetName());
    SendRequest(msg);
    m_state = StateDownloadCreate;
    return ResultSent;
}

// The counterpart of CompleteUpload, with the same codes and order. Resetting the write sequence
// keeps a late completion of this job's last chunk from matching a later download.
void CFileTransfer::CompleteDownload(int code, int state, const wxString& text)
{
    m_state = state;
    m_writeSequence = -1;
    std::unique_ptr<CTransfer> job = std::move(m_download);
    const SFileKey location = job ? job->m_location : SFileKey{};
    const double rate = job ? job->m_rate : 0;
    if (m_listener)
        m_listener->OnDownloadCompleted(code, location, rate, text);
}

void CFileTransfer::OnAckFileCreate(const FT::CAckFileCreate& msg)
{
    if (!Accept(StateDownloadCreate, "CAckFileCreate"))
        return;
    if (msg.m_result != 0)
        return CompleteDownload(1, StateError, Failed("CReqCreateFile", msg.m_result));
    CTransfer& job = *m_download;
    // The place becomes a key of the caches and of every later request: it must be a real one.
    if (msg.m_bank < 0 || msg.m_bank >= static_cast<int32_t>(MaxBanks) || msg.m_location < 0)
        return CompleteDownload(
            1, StateError, wxString::Format("CReqCreateFile failed: file placed at %d:%d", msg.m_bank, msg.m_location));
    const SFileKey placed = ReplyKey(msg.m_bank, msg.m_location);
    if (!(placed == job.m_location))
    {
        if (m_listener)
            m_listener->OnDownloadLocationChanged(job.m_location, placed);
        // The instrument may place the file elsewhere than asked. The writes, the close and the
        // delete after a cancel or failure must address the actual place, so the record takes it
        // over once the listener has been told both keys.
        job.m_location = placed;
    }
    job.m_done = 0;
    job.m_startMs = Now();
    // With nothing to write there is no write acknowledgement to wait for, so an empty file goes
    // directly to its close.
    if (job.m_total == 0)
    {
        UpdateRate(job);
        return CloseRecordFile(StateDownloadClose);
    }
    // This state must be set before a chunk leaves, because OnSendComplete ignores completions in
    // other states and the stream would stop after the first chunk.
    m_state = StateDownloadWrite;
    SendChunk();
}

void CFileTransfer::SendChunk()
{
    // Sends the next chunk from the offset m_done. m_chunkBuffer must hold m_chunkSize bytes, and
    // m_sendBuffer that many plus the message framing.
    CTransfer& job = *m_download;
    const uint32_t length = std::min(job.m_total - job.m_done, static_cast<uint32_t>(m_chunkSize));
    job.m_input->Read(m_chunkBuffer.data(), length);
    // A stream that ends before the announced size fails the download, since the file was created
    // with that size.
    if (job.m_input->LastRead() != length)
        return CompleteDownload(1, StateError, "Read from stream failed");
    job.m_chunkLength = length;
    FT::CReqFileWrite msg(this);
    msg.m_bank = job.m_location.m_bank;
    msg.m_location = job.m_location.m_location;
    msg.m_offset = job.m_done;
    msg.m_length = length;
    msg.m_data = m_chunkBuffer.data();
    // The capacity is given in bits, so a buffer of 1000 bytes is passed as 8000.
    Druvo::Port::CBitStream stream(m_sendBuffer.data(), static_cast<uint32_t>(m_sendBuffer.size() * 8));
    // Data chunks go without the reply timer: the instrument answers once, for the whole file.
    m_sendFailure.clear();
    // A message that cannot be written into the buffer and a send the port refuses both end as a
    // negative sequence and share the handling below.
    m_writeSequence = msg.Write(stream) < 0 ? -1 : Send(stream);
    // A USB port that closed without telling the protocols yet lost its device: the news of the
    // unplug is still on its way.
    if (const auto* usb = dynamic_cast<const Ostrel::Port::CPortUSB*>(m_port);
        m_writeSequence < 0 && m_sendFailure.empty() && usb && !usb->IsOpen())
        m_sendFailure = Ostrel::USB::DisconnectedReason;
    // A write the port cannot start never completes; end the job instead of waiting for it, with the
    // cause the port reported on the way (an instrument that has just left), where it gave one.
    if (m_writeSequence < 0)
        CompleteDownload(1, StateError,
                         "CReqFileWrite failed: " +
                             (m_sendFailure.empty() ? wxString("the data could not be sent") : m_sendFailure));
}

// Paces the download: a finished chunk is counted and reported, and only then is the next one
// sent, so one chunk is with the port at a time. Completions of other messages are ignored by
// their sequence. For 2500 bytes in chunks of 1000 the reports are 40, 80 and 100 percent.
void CFileTransfer::OnSendComplete(int sequence)
{
    if (m_state != StateDownloadWrite || !m_download || sequence != m_writeSequence)
        return;
    StopReplyTimer();
    CTransfer& job = *m_download;
    job.m_done += job.m_chunkLength;
    UpdateRate(job);
    const uint64_t serial = m_jobSerial;
    const int answer = m_listener ? m_listener->OnDownloadProgress(Percent(job.m_done, job.m_total), job.m_rate) : 0;
    if (serial != m_jobSerial || !m_download)
        return; // the report ended the job
    if (answer == 1)
        return Cancel();
    if (job.m_done < job.m_total)
        return SendChunk();
    // Everything is written; the instrument's single acknowledgement is awaited under the timer.
    StartReplyTimer(Ostrel::Port::ReplyTimeoutMs);
}

void CFileTransfer::OnAckFileWrite(const FT::CAckFileWrite& msg)
{
    // A write acknowledgement that crosses a cancel is expected; the close's timer keeps running.
    if (m_state == StateDownloadCancelClose)
        return;
    if (!Accept(StateDownloadWrite, "CAckFileWrite"))
        return;
    if (msg.m_result != 0)
    {
        // The text is kept in a member because the failure is reported only after the close has
        // been answered, and by default after the delete that follows it.
        m_lastWriteError = Failed("CReqFileWrite", msg.m_result);
        return CloseRecordFile(StateDownloadFailClose);
    }
    UpdateRate(*m_download);
    CloseRecordFile(StateDownloadClose);
}

// Accept is not used here because several states wait for a close. The state tells which job is
// closing and why, and so picks the code, the text and the next step.
void CFileTransfer::OnAckFileClose(const FT::CAckFileClose& msg)
{
    StopReplyTimer();
    const int32_t result = msg.m_result;
    switch (m_state)
    {
    case StateUploadClose:
        if (result == 0)
            return CompleteUpload(0, StateIdle, "Success");
        return CompleteUpload(1, StateError, Failed("CReqFileClose", result));
    case StateUploadCancelClose:
        if (result == 0)
            return CompleteUpload(2, StateIdle, "Upload was cancelled");
        return CompleteUpload(1, StateError, Failed("CancelRead: CReqFileClose", result));
    case StateDownloadClose:
        if (result == 0)
            return CompleteDownload(0, StateIdle, "Success");
        return CompleteDownload(1, StateError, Failed("CReqFileClose", result));
    case StateDownloadCancelClose:
    case StateDownloadFailClose:
    {
        // Cancel and failed write take the same path of close, then delete. The difference lives
        // on in the text chosen here and in the state set for the delete's reply.
        const bool isCancel = m_state == StateDownloadCancelClose;
        // An incomplete file cannot be closed, but its partial data must still go.
        if (result != 0 && result != FT::ResultFileIncomplete)
            return CompleteDownload(1, StateError,
                                    isCancel ? Failed("CancelWrite: CReqFileClose", result) : m_lastWriteError);
        FT::CReqFileDelete request(this);
        // The record must still exist here and is kept on, as it holds the place of the partial
        // file.
        request.m_bank = m_download->m_location.m_bank;
        request.m_location = m_download->m_location.m_location;
        SendRequest(request);
        m_state = isCancel ? StateDownloadCancelDelete : StateDownloadFailDelete;
        return;
    }
    default:
        Unexpected("CAckFileClose");
        return;
    }
}

// --- Cancel ----------------------------------------------------------------------------------

void CFileTransfer::Cancel()
{
    // What runs now decides; records of ended jobs never exist.
    switch (m_state)
    {
    case StateEraseBlock:
    case StateErasePoll:
    case StateFormatPoll:
    case StateFormat:
    {
        // The poll timer is stopped first so that no status query goes out while the cancel waits
        // for its answer. The record stays, since OnAckEraseCancel reports its last counts.
        StopSecondTimer();
        FT::CReqEraseCancel msg(this);
        SendRequest(msg);
        m_state = StateEraseCancel;
        return;
    }
    case StateDownloadCreate:
    case StateDownloadWrite:
        // A download needs the close and then a delete, because a partial file would otherwise
        // remain on the instrument. An upload below needs only the close, as it changes nothing
        // there.
        if (m_download)
            return CloseRecordFile(StateDownloadCancelClose);
        break;
    case StateUploadInfo:
    case StateUploadOpen:
    case StateUploadRead:
        if (m_upload)
            return CloseRecordFile(StateUploadCancelClose);
        break;
    default:
        break;
    }
    m_state = StateCancelRequested;
}

// --- Erasing ---------------------------------------------------------------------------------

int CFileTransfer::Erase(int partition, uint32_t blocks)
{
    if (const int result = AdmitOpenPartition(partition); result != ResultSent)
        return result;
    if (m_listener)
    {
        m_listener->OnEraseStarted();
        m_listener->OnEraseProgress(0, DBL_MAX);
    }
    ++m_jobSerial;
    m_erase = std::make_unique<CErase>(Now(), (*m_records)[static_cast<size_t>(partition)].m_info.m_blockSize, false);
    // Kept so that a failure before the first status reply can still report the amount; each
    // accepted status without an error then replaces it with the instrument's own figure.
    m_erase->m_requested = blocks;
    FT::CReqEraseBlock msg(this);
    msg.m_amount = blocks;
    SendRequest(msg);
    m_state = StateEraseBlock;
    return ResultSent;
}

int CFileTransfer::Format(int partition)
{
    if (const int result = AdmitOpenPartition(partition); result != ResultSent)
        return result;
    if (m_listener)
        m_listener->OnEraseStarted();
    ++m_jobSerial;
    // No block count is known for a whole partition, so the first good status reply supplies it.
    // The flag true makes a cancel read "Format" instead of "Clean".
    m_erase = std::make_unique<CErase>(Now(), (*m_records)[static_cast<size_t>(partition)].m_info.m_blockSize, true);
    FT::CReqEraseAll msg(this);
    SendRequest(msg);
    m_state = StateFormat;
    return ResultSent;
}

// The counts are taken by value because callers read them from the record that is released here.
// Stopping the poll timer keeps a pending poll from following the end of the job.
void CFileTransfer::CompleteErase(int code, int state, uint32_t requested, uint32_t erased, const wxString& text)
{
    m_state = state;
    StopSecondTimer();
    std::unique_ptr<CErase> job = std::move(m_erase);
    const double rate = job ? job->m_rate : 0;
    if (m_listener)
        m_listener->OnEraseCompleted(code, requested, erased, rate, text);
}

void CFileTransfer::OnAckEraseBlock(const FT::CAckEraseBlock& msg)
{
    if (!Accept(StateEraseBlock, "CAckBlockErase"))
        return;
    if (msg.m_result != 0)
        return CompleteErase(1, StateError, m_erase->m_requested, m_erase->m_erased,
                             Failed("CReqEraseBlock", msg.m_result));
    // The state comes first because SchedulePoll may call OnSecondTimeout directly, which sends
    // nothing outside the two poll states.
    m_state = StateErasePoll;
    SchedulePoll();
}

void CFileTransfer::OnAckEraseAll(const FT::CAckEraseAll& msg)
{
    if (!Accept(StateFormat, "CAckFormat"))
        return;
    if (msg.m_result != 0)
        return CompleteErase(1, StateError, m_erase->m_requested, m_erase->m_erased,
                             Failed("CReqEraseAll", msg.m_result));
    // The first status is asked for at once; later ones wait for the poll interval through
    // SchedulePoll.
    FT::CQryEraseStatus query(this);
    SendRequest(query);
    m_state = StateFormatPoll;
}

void CFileTransfer::SchedulePoll()
{
    if (StartSecondTimer(ErasePollMs))
        return;
    // The poll timer already runs: wait here and poll at once.
    if (m_wait)
        m_wait(ErasePollMs);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ErasePollMs));
    OnSecondTimeout();
}

void CFileTransfer::OnSecondTimeout()
{
    // Drops a tick that arrives after the job was cancelled or ended. Otherwise the state stays as
    // it is, and OnRpyEraseStatus expects exactly that state.
    if (m_state != StateErasePoll && m_state != StateFormatPoll)
        return;
    FT::CQryEraseStatus query(this);
    SendRequest(query);
}

void CFileTransfer::OnRpyEraseStatus(const FT::CRpyEraseStatus& msg)
{
    if (!Accept(StateErasePoll, StateFormatPoll, "CRpyStatusErase"))
        return;
    CErase& job = *m_erase;
    if (msg.m_result != 0)
        return CompleteErase(1, StateError, job.m_requested, job.m_erased, Failed("CQryEraseStatus", msg.m_result));
    job.m_requested = msg.m_requested;
    // Limited so that progress cannot pass 100 percent: 12 erased of 10 requested counts as 10.
    // The completion below passes on the instrument's unlimited figure.
    job.m_erased = std::min(msg.m_erased, msg.m_requested);
    UpdateRate(job);
    // The instrument is done when it is no longer busy, and this last status goes to the
    // completion report rather than to a progress report.
    if (msg.m_busy == 0)
        return CompleteErase(0, StateIdle, msg.m_requested, msg.m_erased,
                             wxString::Format("%s completed successfully.", "Erase"));
    const uint64_t serial = m_jobSerial;
    const int answer = m_listener ? m_listener->OnEraseProgress(Percent(job.m_erased, job.m_requested), job.m_rate) : 0;
    if (serial != m_jobSerial || !m_erase)
        return; // the report ended the job
    if (answer == 1)
        return Cancel();
    SchedulePoll();
}

void CFileTransfer::OnAckEraseCancel(const FT::CAckEraseCancel& msg)
{
    if (!Accept(StateEraseCancel, "CAckEraseCancel"))
        return;
    // The counts are copied first, with 0 standing in when there is no record, so that both
    // outcomes below can report how far the erase came.
    const uint32_t requested = m_erase ? m_erase->m_requested : 0;
    const uint32_t erased = m_erase ? m_erase->m_erased : 0;
    if (msg.m_result == 0)
        return CompleteErase(
            2, StateIdle, requested, erased,
            wxString::Format("%s was cancelled.", m_erase && m_erase->m_isFormat ? "Format" : "Clean"));
    CompleteErase(1, StateError, requested, erased, Failed("CReqEraseCancel", msg.m_result));
}
} // namespace Ostrel::Protocol::FileTransfer
