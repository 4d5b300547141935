#pragma once

#include "FileManager/FileLocation.h"

#include <memory>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

namespace Ostrel::FileManager
{
class ICallback;
}
namespace Ostrel::FileStream
{
class CVokraFileOutputStream;
}
namespace Ostrel::Protocol::FileTransfer
{
struct SDependency;
}
namespace Ostrel::UIManager
{
class ICommand;
}

namespace Ostrel::USBManager
{
class IFileManagerSession;
class INoteEventClient;
class IStrokeClient;
class IQueueProcessor;

// One request of a batch: starts one operation on a client and either completes at once or waits
// for the client's completion report. The texts are filled only when the entry fails.
class CQueueEntry
{
public:
    CQueueEntry() = default;
    CQueueEntry(const CQueueEntry&) = delete;
    CQueueEntry& operator=(const CQueueEntry&) = delete;
    virtual ~CQueueEntry() = default;

    // 0 started or done; non-zero failed (texts filled).
    [[nodiscard]] virtual int Execute() = 0;
    // True: the runner goes on at once; false: the entry waits for a completion report.
    virtual bool IsComplete() const = 0;
    // The batch ended before this entry ran: each file it was to send ends with a failed result
    // carrying message (nothing for entries that send no files).
    virtual void ReportNotRun(Ostrel::FileManager::ICallback&, const wxString&) const {}

    const wxString& GetStatusText() const { return m_status; }
    const wxString& GetTitle() const { return m_title; }
    const wxString& GetMessage() const { return m_message; }

protected:
    void SetFailure(const wxString& status, const wxString& title = {}, const wxString& message = {})
    {
        m_status = status;
        m_title = title;
        m_message = message;
    }

private:
    wxString m_status;
    wxString m_title;
    wxString m_message;
};

// Display entries; the display manager's command interface may be absent (not owned).
class CUIReqBase : public CQueueEntry
{
public:
    explicit CUIReqBase(Ostrel::UIManager::ICommand* ui) : m_ui(ui) {}

protected:
    // Runs the request, or fails with "UIManager is null" or with the given status text.
    [[nodiscard]] int Run(int (*request)(Ostrel::UIManager::ICommand&, const wxString&), const wxString& failure,
            const wxString& argument = {});

    Ostrel::UIManager::ICommand* m_ui;
};

class CUIReqInfo : public CUIReqBase
{
public:
    using CUIReqBase::CUIReqBase;
    [[nodiscard]] int Execute() override;
    bool IsComplete() const override { return false; }
};

class CUIReqBegin : public CUIReqBase
{
public:
    using CUIReqBase::CUIReqBase;
    [[nodiscard]] int Execute() override;
    bool IsComplete() const override { return false; }
};

class CUIReqEnd : public CUIReqBase
{
public:
    using CUIReqBase::CUIReqBase;
    [[nodiscard]] int Execute() override;
    bool IsComplete() const override { return false; }
};

class CUIReqText : public CUIReqBase
{
public:
    CUIReqText(Ostrel::UIManager::ICommand* ui, const wxString& text) : CUIReqBase(ui), m_text(text) {}
    [[nodiscard]] int Execute() override;
    bool IsComplete() const override { return true; }

private:
    wxString m_text;
};

// Closes the display without waiting for its acknowledgement.
class CUIShutdownNoAck : public CUIReqBase
{
public:
    using CUIReqBase::CUIReqBase;
    [[nodiscard]] int Execute() override;
    bool IsComplete() const override { return true; }
};

// Switches the instrument's stroke reports; completes on the client's enable result. Without a
// client there is nothing to wait for.
class CInstrCtrlEnable : public CQueueEntry
{
public:
    CInstrCtrlEnable(IStrokeClient* client, bool isOn) : m_client(client), m_isOn(isOn) {}
    [[nodiscard]] int Execute() override;
    bool IsComplete() const override { return m_client == nullptr; }

private:
    IStrokeClient* m_client;
    bool m_isOn;
};

// Switches the instrument's note reports; completes on the client's enable result.
class CMIDIXEnable : public CQueueEntry
{
public:
    CMIDIXEnable(INoteEventClient* client, bool isOn) : m_client(client), m_isOn(isOn) {}
    [[nodiscard]] int Execute() override;
    bool IsComplete() const override { return m_client == nullptr; }

private:
    INoteEventClient* m_client;
    bool m_isOn;
};

// Entries on the file manager (not owned; may be absent, which fails the entry as "not ready").
class CFTBaseQueueEntry : public CQueueEntry
{
public:
    // Result before the entry has run.
    static constexpr int NotRun = 4;

    CFTBaseQueueEntry(IFileManagerSession* fileManager, int partition) : m_fileManager(fileManager), m_partition(partition) {}

    // True for the entries that send files to the instrument.
    virtual bool HasDownloaded() const { return false; }
    int GetResult() const { return m_result; }
    int GetPartition() const { return m_partition; }

protected:
    int m_result = NotRun;
    IFileManagerSession* m_fileManager;
    int m_partition;
};

class CFTNotifyBase : public CFTBaseQueueEntry
{
public:
    explicit CFTNotifyBase(Ostrel::FileManager::ICallback* listener) : CFTBaseQueueEntry(nullptr, -1), m_listener(listener) {}

protected:
    Ostrel::FileManager::ICallback* m_listener;
};

// A "Ready" report held back until the entries queued before it have run.
class CFTNotifyState : public CFTNotifyBase
{
public:
    CFTNotifyState(Ostrel::FileManager::ICallback* listener, int partition, int state, int otherState, const wxString& text)
        : CFTNotifyBase(listener), m_statePartition(partition), m_state(state), m_otherState(otherState), m_text(text)
    {
    }
    [[nodiscard]] int Execute() override;
    bool IsComplete() const override { return true; }

private:
    int m_statePartition;
    int m_state;
    int m_otherState;
    wxString m_text;
};

// A request on the file manager: runs it, and on failure fills the status text from the result's
// text and, where the request has a title, the message from the file manager's last error.
// Completes when the file manager reports "Ready".
class CFTReqBase : public CFTBaseQueueEntry
{
public:
    using CFTBaseQueueEntry::CFTBaseQueueEntry;
    [[nodiscard]] int Execute() override;
    bool IsComplete() const override { return false; }

protected:
    // Starts the request; the file manager is present.
    [[nodiscard]] virtual int Start(IFileManagerSession& fileManager) = 0;
    // Status text on failure with one "%s" for the result's text.
    virtual wxString GetFailureFormat() const = 0;
    // Empty: no title and no message on failure.
    virtual wxString GetFailureTitle() const { return {}; }
};

// The file manager must report the partition list.
class CFTReqPartList : public CFTReqBase
{
public:
    explicit CFTReqPartList(IFileManagerSession* fileManager) : CFTReqBase(fileManager, -1) {}

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override { return "GetPartitionList failed: %s"; }
    wxString GetFailureTitle() const override { return "File Listing Failed"; }
};

class CFTReqPartStates : public CFTReqBase
{
public:
    explicit CFTReqPartStates(IFileManagerSession* fileManager) : CFTReqBase(fileManager, -1) {}

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override { return "GetPartitionStatesAndFileLists failed: %s"; }
    wxString GetFailureTitle() const override { return "File Listing Failed"; }
};

class CFTReqPartitionState : public CFTReqBase
{
public:
    using CFTReqBase::CFTReqBase;

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override { return "GetPartitionStateAndFileList failed: %s"; }
    wxString GetFailureTitle() const override { return "File Listing Failed"; }
};

class CFTReqInvalidateEnable : public CFTReqBase
{
public:
    CFTReqInvalidateEnable(IFileManagerSession* fileManager, bool isOn) : CFTReqBase(fileManager, -1), m_isOn(isOn) {}

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override { return "InvalidateEnable failed: %s"; }

private:
    bool m_isOn;
};

class CFTReqInvalidate : public CFTReqBase
{
public:
    using CFTReqBase::CFTReqBase;

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override { return "InvalidatePartition failed: %s"; }
};

class CFTReqInvalidateFile : public CFTReqBase
{
public:
    // The partition is that of the first location.
    CFTReqInvalidateFile(IFileManagerSession* fileManager, const Ostrel::FileManager::CFileLocations& locations);

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override { return "InvalidateFile failed: %s"; }

private:
    Ostrel::FileManager::CFileLocations m_locations;
};

class CFTReqDownload : public CFTReqBase
{
public:
    CFTReqDownload(IFileManagerSession* fileManager, const Ostrel::FileManager::SFileLocation& location,
                   const wxArrayString& paths, int mode)
        : CFTReqBase(fileManager, location.m_partition), m_location(location), m_paths(paths), m_mode(mode)
    {
    }
    bool HasDownloaded() const override { return true; }
    void ReportNotRun(Ostrel::FileManager::ICallback& listener, const wxString& message) const override;

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override { return "Unable to download: %s"; }
    wxString GetFailureTitle() const override { return "Download Failed"; }

private:
    Ostrel::FileManager::SFileLocation m_location;
    wxArrayString m_paths;
    int m_mode;
};

// Nothing to send (result 2) counts as success and completes at once.
class CFTReqDownloadIfChanged : public CFTReqBase
{
public:
    CFTReqDownloadIfChanged(IFileManagerSession* fileManager, int partition, const wxArrayString& paths)
        : CFTReqBase(fileManager, partition), m_paths(paths)
    {
    }
    bool HasDownloaded() const override { return true; }
    bool IsComplete() const override { return m_isUpToDate; }
    void ReportNotRun(Ostrel::FileManager::ICallback& listener, const wxString& message) const override;

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override { return "Unable to download: %s"; }
    wxString GetFailureTitle() const override { return "Download Failed"; }

private:
    wxArrayString m_paths;
    bool m_isUpToDate = false;
};

class CFTReqUpload : public CFTReqBase
{
public:
    CFTReqUpload(IFileManagerSession* fileManager, const Ostrel::FileManager::CFileLocations& locations, bool isFlat,
                 const wxString& folder);

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override { return "Unable to upload: %s"; }
    wxString GetFailureTitle() const override { return "Upload Failed"; }

private:
    Ostrel::FileManager::CFileLocations m_locations;
    bool m_isFlat;
    wxString m_folder;
};

// The stream is the caller's (not owned).
class CFTReqUploadStream : public CFTReqBase
{
public:
    CFTReqUploadStream(IFileManagerSession* fileManager, const Ostrel::FileManager::SFileLocation& location,
                       Ostrel::FileStream::CVokraFileOutputStream* stream)
        : CFTReqBase(fileManager, location.m_partition), m_location(location), m_stream(stream)
    {
    }

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override { return "Unable to upload: %s"; }
    wxString GetFailureTitle() const override { return "Upload Failed"; }

private:
    Ostrel::FileManager::SFileLocation m_location;
    Ostrel::FileStream::CVokraFileOutputStream* m_stream;
};

// An entry over one list of locations (partition of the first), with a fixed operation and texts.
class CFTReqLocations : public CFTReqBase
{
public:
    enum EOperation : int
    {
        OpDelete,
        OpConvert,
        OpGetDependency,
    };
    CFTReqLocations(IFileManagerSession* fileManager, EOperation operation,
                    const Ostrel::FileManager::CFileLocations& locations);

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override;
    wxString GetFailureTitle() const override;

private:
    EOperation m_operation;
    Ostrel::FileManager::CFileLocations m_locations;
};

class CFTReqDelete : public CFTReqLocations
{
public:
    CFTReqDelete(IFileManagerSession* fileManager, const Ostrel::FileManager::CFileLocations& locations)
        : CFTReqLocations(fileManager, OpDelete, locations)
    {
    }
};

class CFTReqConvert : public CFTReqLocations
{
public:
    CFTReqConvert(IFileManagerSession* fileManager, const Ostrel::FileManager::CFileLocations& locations)
        : CFTReqLocations(fileManager, OpConvert, locations)
    {
    }
};

class CFTReqGetDependency : public CFTReqLocations
{
public:
    CFTReqGetDependency(IFileManagerSession* fileManager, const Ostrel::FileManager::CFileLocations& locations)
        : CFTReqLocations(fileManager, OpGetDependency, locations)
    {
    }
};

// An entry over two lists of locations (source and target).
class CFTReqPairs : public CFTReqBase
{
public:
    enum EOperation : int
    {
        OpSwap,
        OpMove,
        OpCopy,
    };
    CFTReqPairs(IFileManagerSession* fileManager, EOperation operation, const Ostrel::FileManager::CFileLocations& first,
                const Ostrel::FileManager::CFileLocations& second);

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override;
    wxString GetFailureTitle() const override;

private:
    EOperation m_operation;
    Ostrel::FileManager::CFileLocations m_first;
    Ostrel::FileManager::CFileLocations m_second;
};

class CFTReqSwap : public CFTReqPairs
{
public:
    CFTReqSwap(IFileManagerSession* fm, const Ostrel::FileManager::CFileLocations& a, const Ostrel::FileManager::CFileLocations& b)
        : CFTReqPairs(fm, OpSwap, a, b)
    {
    }
};

class CFTReqMove : public CFTReqPairs
{
public:
    CFTReqMove(IFileManagerSession* fm, const Ostrel::FileManager::CFileLocations& a, const Ostrel::FileManager::CFileLocations& b)
        : CFTReqPairs(fm, OpMove, a, b)
    {
    }
};

class CFTReqCopy : public CFTReqPairs
{
public:
    CFTReqCopy(IFileManagerSession* fm, const Ostrel::FileManager::CFileLocations& a, const Ostrel::FileManager::CFileLocations& b)
        : CFTReqPairs(fm, OpCopy, a, b)
    {
    }
};

class CFTReqRename : public CFTReqBase
{
public:
    CFTReqRename(IFileManagerSession* fileManager, const Ostrel::FileManager::CFileLocations& locations,
                 const wxArrayString& names);

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override { return "Unable to rename: %s"; }
    wxString GetFailureTitle() const override { return "Rename Failed"; }

private:
    Ostrel::FileManager::CFileLocations m_locations;
    wxArrayString m_names;
};

class CFTReqRenameV4 : public CFTReqBase
{
public:
    CFTReqRenameV4(IFileManagerSession* fileManager, const Ostrel::FileManager::CFileLocations& locations,
                   const wxArrayString& names, const std::vector<int>& categories);

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override { return "Unable to rename: %s"; }
    wxString GetFailureTitle() const override { return "Rename Failed"; }

private:
    Ostrel::FileManager::CFileLocations m_locations;
    wxArrayString m_names;
    std::vector<int> m_categories;
};

// Erase ("Clean") or format of one partition.
class CFTReqErase : public CFTReqBase
{
public:
    CFTReqErase(IFileManagerSession* fileManager, int partition) : CFTReqBase(fileManager, partition) {}

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override { return "Clean failed: %s"; }
    wxString GetFailureTitle() const override { return "Clean Failed"; }
};

class CFTReqFormat : public CFTReqBase
{
public:
    CFTReqFormat(IFileManagerSession* fileManager, int partition) : CFTReqBase(fileManager, partition) {}

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override { return "Format failed: %s"; }
    wxString GetFailureTitle() const override { return "Format Failed"; }
};

class CFTReqSetDependency : public CFTReqBase
{
public:
    CFTReqSetDependency(IFileManagerSession* fileManager, const Ostrel::FileManager::SFileLocation& location,
                        const std::vector<Ostrel::Protocol::FileTransfer::SDependency>& dependencies);
    ~CFTReqSetDependency() override;

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override { return "SetDependency failed: %s"; }

private:
    Ostrel::FileManager::SFileLocation m_location;
    std::vector<Ostrel::Protocol::FileTransfer::SDependency> m_dependencies;
};

class CFTReqSetFocus : public CFTReqBase
{
public:
    CFTReqSetFocus(IFileManagerSession* fileManager, const Ostrel::FileManager::SFileLocation& location)
        : CFTReqBase(fileManager, location.m_partition), m_location(location)
    {
    }

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override { return "Unable to set focus: %s"; }

private:
    Ostrel::FileManager::SFileLocation m_location;
};

class CFTReqGetFocus : public CFTReqBase
{
public:
    CFTReqGetFocus(IFileManagerSession* fileManager, int partition) : CFTReqBase(fileManager, partition) {}

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override { return "Unable to get focus: %s"; }
};

class CFTReqSetCategory : public CFTReqBase
{
public:
    CFTReqSetCategory(IFileManagerSession* fileManager, const Ostrel::FileManager::CFileLocations& locations,
                      const std::vector<int>& categories);

protected:
    [[nodiscard]] int Start(IFileManagerSession& fileManager) override;
    wxString GetFailureFormat() const override { return "Unable to set category: %s"; }
    wxString GetFailureTitle() const override { return "Set Category Failed"; }

private:
    Ostrel::FileManager::CFileLocations m_locations;
    std::vector<int> m_categories;
};

// Runs the edits collected in the file manager's edit queue.
class CFTQueuePost : public CFTBaseQueueEntry
{
public:
    explicit CFTQueuePost(IFileManagerSession* fileManager) : CFTBaseQueueEntry(fileManager, -1) {}
    [[nodiscard]] int Execute() override;
    bool IsComplete() const override { return false; }
};

// One batch: the entries in order (owned).
class CRequestList
{
public:
    void Add(std::unique_ptr<CQueueEntry> entry);
    // The first entry, taken out of the list (sets the started flag); nullptr when empty.
    std::unique_ptr<CQueueEntry> TakeFirst();
    bool IsEmpty() const { return m_entries.empty(); }
    size_t GetCount() const { return m_entries.size(); }
    // The entries not yet taken, in order.
    const std::vector<std::unique_ptr<CQueueEntry>>& GetEntries() const { return m_entries; }
    bool IsStarted() const { return m_isStarted; }
    int GetAddedCount() const { return m_addedCount; }

private:
    std::vector<std::unique_ptr<CQueueEntry>> m_entries;
    bool m_isStarted = false;
    int m_addedCount = 0;
};

// Runs one batch, one entry at a time; a failed entry is reported and the batch goes on. GUI thread.
//
// Entries call clients whose reports may come back at once, before Execute returns: a completion
// report that arrives during Execute is remembered and acted on when Execute returns; and a runner
// that its owner abandons during Execute touches nothing afterwards (the owner keeps it until
// IsExecuting is false).
class CQueueRunner
{
public:
    // processor: not owned.
    CQueueRunner(std::unique_ptr<CRequestList> list, IQueueProcessor* processor);
    ~CQueueRunner();
    CQueueRunner(const CQueueRunner&) = delete;
    CQueueRunner& operator=(const CQueueRunner&) = delete;

    // Ends the current entry and starts the next; the processor hears the end of the batch.
    void RunNext();
    void SetFailed() { m_isFailed = true; }
    void SetCancelled() { m_isCancelled = true; }
    // Appends an entry to the running batch.
    void Append(std::unique_ptr<CQueueEntry> entry);
    // The runner does nothing more.
    void Abandon() { m_isAbandoned = true; }
    // Each entry that has not run yet tells the files it was to send (CQueueEntry::ReportNotRun).
    void ReportNotRun(Ostrel::FileManager::ICallback& listener, const wxString& message) const;
    bool IsExecuting() const { return m_isExecuting; }

private:
    std::unique_ptr<CRequestList> m_list;
    std::unique_ptr<CQueueEntry> m_current;
    IQueueProcessor* m_processor;
    bool m_isFailed = false;
    bool m_isCancelled = false;
    bool m_isExecuting = false;
    bool m_isContinueRequested = false;
    bool m_isAbandoned = false;
};
} // namespace Ostrel::USBManager
