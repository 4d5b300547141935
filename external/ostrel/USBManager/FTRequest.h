#pragma once

#include "FileManager/FileLocation.h"
#include "USBManager/QueueEntry.h"

#include <functional>

#include <wx/arrstr.h>

namespace Ostrel::USBManager
{
class IFileManagerSession;

// A request on the file manager (not owned; may be absent, which fails the entry as "not ready"):
// runs it, and on failure fills the status text from the result's text and, where the request has a
// title, the message from the file manager's last error. Completes when the file manager reports
// "Ready". The texts of each request stand in one table row.
class CFTRequest : public CQueueEntry
{
  public:
    enum ERequest : int
    {
        PartList,
        PartStates,
        PartitionState,
        InvalidateEnable,
        InvalidatePartition,
        InvalidateFile,
        Download,
        // Nothing to send (result 2) counts as success and completes at once.
        DownloadIfChanged,
        Upload,
        Delete,
        Convert,
        GetDependency,
        Swap,
        Move,
        Copy,
        Rename,
        Erase,
        Format,
        SetDependency,
        SetFocus,
        GetFocus,
        SetCategory,
    };
    // Calls the file manager; its result is the entry's.
    using CStart = std::function<int(IFileManagerSession&)>;
    // Result before the entry has run.
    static constexpr int NotRun = 4;

    CFTRequest(IFileManagerSession* fileManager, ERequest request, CStart start)
        : m_fileManager(fileManager), m_request(request), m_start(std::move(start))
    {
    }
    // A download: the files it sends to location (bank and location -1: where the partition has room).
    void SetFiles(const Ostrel::FileManager::SFileLocation& location, const wxArrayString& paths);

    [[nodiscard]] int Execute() override;
    bool IsComplete() const override { return m_isUpToDate; }
    void ReportNotRun(Ostrel::FileManager::ICallback& listener, const wxString& message) const override;

    // True for the entries that send files to the instrument.
    bool HasDownloaded() const { return m_hasFiles; }
    // The partition the files go to.
    int GetPartition() const { return m_filesLocation.m_partition; }
    int GetResult() const { return m_result; }

  private:
    IFileManagerSession* m_fileManager;
    ERequest m_request;
    CStart m_start;
    int m_result = NotRun;
    bool m_isUpToDate = false;
    bool m_hasFiles = false;
    Ostrel::FileManager::SFileLocation m_filesLocation;
    wxArrayString m_paths;
};
} // namespace Ostrel::USBManager
