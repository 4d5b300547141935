/*
 * Lets a test drive the file manager step by step without an instrument. CConnected builds the
 * manager with a factory that gives it a CFakeClient and keeps a pointer to that client. A command
 * on the manager calls the client, which logs a line and queues an answer; pumping runs the
 * answer, which calls the manager's listener and may so cause the next request. What the manager
 * then reports ends up in CRecordingCallback. The client's records and files play the instrument's
 * side: after changing them, a test has to have the partition read again before the manager's
 * cache follows.
 */
#pragma once

// A scripted file-transfer client and a recording listener for the file manager's tests: the client
// records every request as a line and answers it only when the test pumps, the way replies arrive
// later as events in the program.
#include "FileManager/CFileManager.h"
#include "FileManager/CommandResult.h"
#include "FileManager/ICallback.h"
#include "FileManager/ProgressInfo.h"
#include "FileManager/detail/FileTransferClient.h"
#include "Protocol/FileTransfer/File.h"

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/stream.h>

namespace FileManagerTest
{
using Ostrel::FileManager::CFileManager;
using Ostrel::FileManager::SFileLocation;
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::CFileMap;
using Ostrel::Protocol::FileTransfer::CPartitionRecords;
using Ostrel::Protocol::FileTransfer::SDependency;
using Ostrel::Protocol::FileTransfer::SFileKey;
using Ostrel::Protocol::FileTransfer::SPartitionRecord;

inline std::string Str(const SFileKey& k)
{
    return std::to_string(k.m_partition) + "/" + std::to_string(k.m_bank) + "/" + std::to_string(k.m_location);
}

class CFakeClient : public Ostrel::FileManager::detail::IFileTransferClient
{
  public:
    // The listener is not owned and is called from the queued answers, so it has to live as long
    // as they may be pumped.
    explicit CFakeClient(Ostrel::Protocol::FileTransfer::IFileTransfer* listener) : m_listener(listener) {}

    // Every request, in order ("Begin 0", "Delete 0/1/2", ...).
    std::vector<std::string> m_log;
    // Requests whose answer is due.
    std::deque<std::function<void()>> m_pending;
    // Request names ("Delete") answered with failure (code 1) the next time(s) they come.
    std::map<std::string, int> m_failNext;
    // Request names refused with this client result.
    std::map<std::string, int> m_refuse;
    // What the "instrument" lists per partition.
    std::map<int, std::vector<CFile>> m_files;
    // By partition index. Answers read it when pumped, so a change made after the request is still
    // seen. RecordOf adds a default record for an index not set, which GetPartitionList then lists
    // too.
    std::map<int, SPartitionRecord> m_records;
    int m_version = 10;
    // Added to the requested blocks in the erase report: Erase(0, 5) with 2 here reports 5 and 7.
    uint32_t m_eraseSurplus = 0;
    // Where a download lands instead of its item's location (partition -1: where asked).
    SFileKey m_relocateTo{-1, -1, -1};
    // What an upload hands back. Its location is overwritten with the requested one, so a test
    // need not set it.
    CFile m_uploadItem;

    // Common path of the requests. The line is logged even if the request is then refused; a
    // refusal returns its code and queues no answer. Otherwise 0 comes back at once and the result
    // arrives with the pump.
    int Request(const std::string& name, const std::string& arguments, std::function<void(int)> answer)
    {
        m_log.push_back(arguments.empty() ? name : name + " " + arguments);
        // Looked up by count, since operator[] would create an entry with 0, and from then on the
        // request would return 0 without ever being answered.
        if (m_refuse.count(name))
            return m_refuse[name];
        int code = 0;
        // The failure is used up when the request is made, not when it is answered: with 2 for
        // Delete, the first two deletes fail and the third succeeds.
        if (m_failNext[name] > 0)
        {
            --m_failNext[name];
            code = 1;
        }
        m_pending.push_back([answer, code] { answer(code); });
        return 0;
    }
    // Answers every request, including those sent while answering.
    void Pump(int limit = 100000)
    {
        // The limit counts answers, so Pump(1) leaves whatever that one answer caused still
        // waiting; the default ends a chain that never runs dry.
        while (!m_pending.empty() && limit-- > 0)
        {
            auto next = m_pending.front();
            // Taken out before it is called: the answer may send new requests or call
            // ClearPending, either of which changes the queue.
            m_pending.pop_front();
            next();
        }
    }
    static wxString Text(int code) { return code == 0 ? "Success" : "Failed"; }
    SPartitionRecord RecordOf(int p) { return m_records[p]; }

    int SendReset() override
    {
        return Request("SendReset", "", [this](int c) { m_listener->OnResetSent(c, Text(c)); });
    }
    int GetPartitionList() override
    {
        return Request("GetPartitionList", "",
                       [this](int c)
                       {
                           CPartitionRecords records;
                           int count = 0;
                           for (auto& [p, record] : m_records)
                           {
                               records[size_t(p)] = record;
                               // Highest index plus one, not the number of records: records 0 and
                               // 3 give a count of 4.
                               count = std::max(count, p + 1);
                           }
                           m_listener->OnPartitionListCompleted(c, records, count, Text(c));
                       });
    }
    int Begin(int p) override
    {
        return Request("Begin", std::to_string(p), [this, p](int c) { m_listener->OnBeginSent(c, p, Text(c)); });
    }
    int End(int p) override
    {
        return Request("End", std::to_string(p), [this, p](int c) { m_listener->OnEndSent(c, p, Text(c)); });
    }
    int PartStateOnly(int p) override
    {
        return Request("PartStateOnly", std::to_string(p),
                       [this, p](int c) { m_listener->OnPartitionState(c, RecordOf(p), Text(c)); });
    }
    int PartStateAndFileList(int p) override
    {
        return Request("PartStateAndFileList", std::to_string(p),
                       [this, p](int c)
                       {
                           // The map takes ownership, so it gets copies and m_files can serve the
                           // next read. The list is sent even along with a failure code.
                           CFileMap map;
                           for (const CFile& f : m_files[p])
                               map.Insert(std::make_unique<CFile>(f));
                           m_listener->OnPartitionState(c, map, RecordOf(p), Text(c));
                       });
    }
    int GetFileInfo(const SFileKey& k) override
    {
        return Request("GetFileInfo", Str(k),
                       [this, k](int c)
                       {
                           // A location that isn't listed is answered with a bare item carrying
                           // only its place. That happens after a Copy, as the fake never changes
                           // m_files on an edit.
                           CFile item(k.m_partition, k.m_bank, k.m_location);
                           for (const CFile& f : m_files[k.m_partition])
                               if (f.GetKey() == k)
                                   item = f;
                           m_listener->OnFileInfoCompleted(c, item, Text(c));
                       });
    }
    int Delete(const SFileKey& k) override
    {
        // Reported inside the call, before the request can be refused, so the manager hears of the
        // start even if no answer follows.
        m_listener->OnDeleteStarted();
        return Request("Delete", Str(k), [this](int c) { m_listener->OnDeleteCompleted(c, Text(c)); });
    }
    int Convert(const SFileKey& k) override
    {
        m_listener->OnConvertStarted();
        return Request("Convert", Str(k), [this, k](int c) { m_listener->OnConvertCompleted(c, k, Text(c)); });
    }
    int Copy(const SFileKey& k, const SFileKey& t) override
    {
        return Request("Copy", Str(k) + " " + Str(t), [this, t](int c) { m_listener->OnCopyCompleted(c, t, Text(c)); });
    }
    int Move(const SFileKey& k, const SFileKey& t) override
    {
        return Request("Move", Str(k) + " " + Str(t), [this, t](int c) { m_listener->OnMoveCompleted(c, t, Text(c)); });
    }
    int Swap(const SFileKey& k, const SFileKey& o) override
    {
        return Request("Swap", Str(k) + " " + Str(o), [this](int c) { m_listener->OnSwapCompleted(c, Text(c)); });
    }
    int Rename(const SFileKey& k, const wxString& name) override
    {
        return Request("Rename", Str(k) + " " + name.ToStdString(),
                       [this, k](int c) { m_listener->OnRenameCompleted(c, k, Text(c)); });
    }
    int SetFocus(const SFileKey& k) override
    {
        return Request("SetFocus", Str(k), [this](int c) { m_listener->OnSetFocusCompleted(c, Text(c)); });
    }
    int GetFocus(int p) override
    {
        return Request("GetFocus", std::to_string(p),
                       [this, p](int c) {
                           // The focus is given as bank 0, location 1 of the partition asked for,
                           // whatever SetFocus was sent before.
                           m_listener->OnGetFocusCompleted(c, {p, 0, 1}, Text(c));
                       });
    }
    int SetCategory(const SFileKey& k, int category) override
    {
        return Request("SetCategory", Str(k) + " " + std::to_string(category),
                       [this](int c) { m_listener->OnSetCategoryCompleted(c, Text(c)); });
    }
    int GetDependency(const SFileKey& k) override
    {
        return Request("GetDependency", Str(k),
                       [this, k](int c)
                       {
                           std::vector<SDependency> list(1);
                           list[0].m_present = true;
                           list[0].SetName("Grand");
                           m_listener->OnGetDependency(c, k, list, Text(c));
                       });
    }
    int SetDependency(const SFileKey& k, const std::vector<SDependency>&) override
    {
        return Request("SetDependency", Str(k), [this, k](int c) { m_listener->OnSetDependency(c, k, Text(c)); });
    }
    int InvalidateEnable(int p, bool on) override
    {
        // This answer carries a flag in place of a code, true for a failure, and no text.
        return Request("InvalidateEnable", std::to_string(p) + (on ? " on" : " off"),
                       [this, p](int c) { m_listener->OnInvalidateEnable(c != 0, p); });
    }
    int Upload(const SFileKey& k, CFile* item, wxOutputStream* stream) override
    {
        // The item and stream pointers are used only when the answer runs, so both must live until
        // then. Start, data, progress and completion all come in that one answer, even if its code
        // is a failure.
        return Request("Upload", Str(k),
                       [this, k, item, stream](int c)
                       {
                           *item = m_uploadItem;
                           item->SetPartition(k.m_partition);
                           item->SetBank(k.m_bank);
                           item->SetLocation(k.m_location);
                           m_listener->OnUploadStarted();
                           const char payload[] = "instrument bytes";
                           // sizeof counts the closing zero as well, so 17 bytes are written.
                           stream->Write(payload, sizeof payload);
                           m_listener->OnUploadProgress(100.0, 400.0);
                           m_listener->OnUploadCompleted(c, k, 400.0, Text(c));
                       });
    }
    int Download(const CFile& item, wxInputStream*) override
    {
        // Copied here because the item is a reference that may be gone by the time the answer
        // runs.
        const SFileKey asked = item.GetKey();
        m_listener->OnDownloadStarted();
        return Request("Download", Str(asked) + " " + item.GetName().ToStdString(),
                       [this, asked](int c)
                       {
                           SFileKey actual = asked;
                           if (m_relocateTo.m_partition != -1)
                           {
                               actual = m_relocateTo;
                               // Used once, so the next download lands where it asks. With 0/1/5
                               // set and 0/0/1 asked for, the change from one to the other is
                               // reported first and the completion then names 0/1/5.
                               m_relocateTo = {-1, -1, -1};
                               m_listener->OnDownloadLocationChanged(asked, actual);
                           }
                           m_listener->OnDownloadProgress(50.0, 400.0);
                           m_listener->OnDownloadCompleted(c, actual, 400.0, Text(c));
                       });
    }
    int Erase(int p, uint32_t blocks) override
    {
        m_listener->OnEraseStarted();
        return Request("Erase", std::to_string(p) + " " + std::to_string(blocks),
                       [this, blocks](int c)
                       { m_listener->OnEraseCompleted(c, blocks, blocks + m_eraseSurplus, 475.0, Text(c)); });
    }
    int Format(int p) override
    {
        // Format has no start or completion report of its own and uses those of Erase, with 0 for
        // both block counts.
        m_listener->OnEraseStarted();
        return Request("Format", std::to_string(p),
                       [this](int c) { m_listener->OnEraseCompleted(c, 0, 0, 530.0, Text(c)); });
    }
    void ClearPending() override
    {
        m_log.push_back("ClearPending");
        // Answers not yet pumped are dropped, so the manager never hears of those requests.
        m_pending.clear();
    }
    wxString GetResultText(int result) const override { return result == 3 ? "Busy" : "Unknown error"; }
    int GetProtocolVersion() const override { return m_version; }
    void SetProtocolVersion(int version) override { m_version = version; }

  private:
    Ostrel::Protocol::FileTransfer::IFileTransfer* m_listener;
};

// Records every report as a line.
class CRecordingCallback : public Ostrel::FileManager::ICallback
{
  public:
    std::vector<std::string> m_log;
    std::vector<Ostrel::FileManager::SCommandResult> m_results;
    std::vector<Ostrel::FileManager::SProgressInfo> m_listProgress;
    std::vector<std::pair<int, std::string>> m_states;
    // Returned from every OnProgress call, so a test can ask for a cancel in the middle of a
    // command.
    bool m_cancel = false;

    void OnStateAll(int active, int state, int other, const wxString& text) override
    {
        m_log.push_back("StateAll " + std::to_string(active) + " " + std::to_string(state) + " " +
                        std::to_string(other) + " " + text.ToStdString());
    }
    void OnState(int partition, int state, const wxString& text) override
    {
        m_states.push_back({state, text.ToStdString()});
        m_log.push_back("State " + std::to_string(partition) + " " + std::to_string(state) + " " + text.ToStdString());
    }
    void OnCommandText(int partition, int command, const wxString& text) override
    {
        m_log.push_back("Text " + std::to_string(partition) + " " + std::to_string(command) + " " + text.ToStdString());
    }
    bool OnProgress(int, int command, const Ostrel::FileManager::SProgressInfo& progress) override
    {
        // Progress is kept for command 11 only; other commands get the same return value but leave
        // no trace.
        if (command == 11)
            m_listProgress.push_back(progress);
        return m_cancel;
    }
    void OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result) override
    {
        m_results.push_back(result);
        m_log.push_back("Completed " + std::to_string(result.m_command) + " " + std::to_string(result.m_result) + " " +
                        result.m_message.ToStdString());
    }
    void OnPartitionChanged(int partition, int result, const SPartitionRecord&, const CFileMap&, const wxString& reason,
                            bool local) override
    {
        // The record and the files are left out of the line; a trailing "local" marks a change
        // flagged as local.
        m_log.push_back("Changed " + std::to_string(partition) + " " + std::to_string(result) + " " +
                        reason.ToStdString() + (local ? " local" : ""));
    }
    void OnFileChanged(int partition, const CFile& item) override
    {
        m_log.push_back("File " + std::to_string(partition) + " " + Str(item.GetKey()) + " flag " +
                        std::to_string(item.GetTransferFlag()) + " " + std::to_string(item.GetProgress()));
    }
};

// A partition record: banks of `slots` locations, blocks of 4096 bytes.
inline SPartitionRecord MakeRecord(int index, const char* name, int banks, int slots, uint32_t freeBlocks,
                                   bool deletedSpace = false, bool duplicates = false)
{
    SPartitionRecord record;
    record.m_index = index;
    record.m_info.m_blockSize = 4096;
    record.m_info.m_maxNameLength = 16;
    record.m_info.m_deletedSpace = deletedSpace;
    record.m_info.m_duplicateNamesAllowed = duplicates;
    Ostrel::Protocol::FileTransfer::CopyNameField(record.m_info.m_name, name);
    record.m_info.m_bankCount = uint32_t(banks);
    for (int b = 0; b < banks; ++b)
    {
        record.m_info.m_banks[b].m_slotCount = uint32_t(slots);
        Ostrel::Protocol::FileTransfer::CopyNameField(record.m_info.m_banks[b].m_name,
                                                      ("Bank" + std::to_string(b)).c_str());
    }
    record.m_freeBlocks = freeBlocks;
    return record;
}

inline CFile MakeItem(int p, int b, int l, const char* name, int32_t size, const char* type = "vsmp")
{
    return CFile(p, b, l, name, size, Ostrel::Protocol::FileTransfer::FourCCFromString(type), -1, 1, -1, 0, 0);
}

// A connected file manager over the fake client, its listener registered for every partition and
// every partition read once.
class CConnected
{
  public:
    // The factory must run inside the manager's constructor, since the body uses m_client straight
    // away. It captures this, so the object has to stay where it was built.
    explicit CConnected(std::vector<SPartitionRecord> records, int version = 10)
        : m_fm(
              [this](Ostrel::Protocol::FileTransfer::IFileTransfer* listener)
              {
                  auto client = std::make_unique<CFakeClient>(listener);
                  m_client = client.get();
                  return client;
              })
    {
        m_client->m_version = version;
        for (auto& record : records)
            m_client->m_records[record.m_index] = record;
        m_fm.OnPortOpened();
        m_fm.GetPartitionList();
        // An unanswered list request would leave the partitions unknown when callbacks are added
        // and files are read.
        m_client->Pump();
        for (auto& record : records)
            m_fm.AddCallback(record.m_index, &m_listener);
        m_fm.GetPartitionStatesAndFileLists();
        m_client->Pump();
        ForgetWhatWasSeen();
    }
    // Puts the files on the "instrument" and reads the partition again.
    void SetFiles(int partition, std::vector<CFile> files)
    {
        SPartitionRecord& record = m_client->m_records[partition];
        // Taken before the files are moved away below; it keeps the record's count in step with
        // the list.
        record.m_fileCount = uint32_t(files.size());
        m_client->m_files[partition] = std::move(files);
        m_fm.GetPartitionStateAndFileList(partition);
        m_client->Pump();
        ForgetWhatWasSeen();
    }

    // The order of these members matters. m_client comes before m_fm, whose constructor runs the
    // factory that fills it; declared later, it would be reset to null. m_listener comes before
    // m_fm too, so it outlives the manager it is registered with.
    CFakeClient* m_client = nullptr;
    CRecordingCallback m_listener;
    CFileManager m_fm;

  private:
    // Clears the client's and the listener's records, so a test sees only what it causes.
    void ForgetWhatWasSeen()
    {
        // Only what was recorded is cleared; scripted failures, refusals and files stay in force.
        m_client->m_log.clear();
        m_listener.m_log.clear();
        m_listener.m_results.clear();
        m_listener.m_states.clear();
        m_listener.m_listProgress.clear();
    }
};
} // namespace FileManagerTest
