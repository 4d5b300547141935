#pragma once

#include "Feature/CFeatureBase.h"
#include "Feature/RestorePlan.h"
#include "FileManager/FileLocation.h"
#include "USBManager/BackupInfo.h"
#include "Zip/IZip.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <wx/arrstr.h>
#include <wx/event.h>

namespace Ostrel::Feature
{
class IBackupWindows;

// Restores a backup archive to the connected instrument: synchronises, extracts the archive into
// a private work folder, lets the user confirm its contents, compares every backed-up partition of
// the archive with the file manager's cache and queues one batch of deletes, swaps, moves and
// downloads that makes the instrument match the archive. GUI thread only.
class CBackup : public CFeatureBase, public Ostrel::Zip::IZip
{
  public:
    // Results of Restore.
    enum ERestoreResult : int
    {
        RestoreStarted = 0,
        RestoreRunning = 3,  // a restore runs already; it is left untouched
        RestoreNotReady = 4, // the instrument manager takes no command
        RestoreWrongExtension = 5,
        RestoreSyncRefused = 6,
    };

    // command, sink and windows: not owned. Registers as listener of every backed-up partition.
    CBackup(Ostrel::FileManager::ICommandEx& command, IFeature& sink, IBackupWindows& windows,
            const Ostrel::USBManager::SBackupInfo& settings);
    ~CBackup() override;

    int Restore(const wxString& path) override;
    bool IsRunning() const { return m_state != StateIdle; }
    // The work folder of the running restore; empty when none exists.
    const wxString& GetWorkFolder() const { return m_workFolder; }

    void OnStateAll(int activePartition, int state, int otherState, const wxString& text) override;
    void OnState(int partition, int state, const wxString& text) override;
    void OnCommandText(int partition, int command, const wxString& text) override;
    bool OnProgress(int partition, int command, const Ostrel::FileManager::SProgressInfo& progress) override;
    void OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result) override;
    void OnUSBManagerReady() override;
    void OnFeatureError(const wxString& status, const wxString& title, const wxString& message) override;
    void OnDisconnected() override;

    bool Progress(double percent) override;

  private:
    enum EState : int
    {
        StateIdle = 0,
        StateSynchronising = 3,
        StateRunning = 4,
        StatePreparing = 5,
    };
    // StartBatch's answer when it has already finished the restore.
    static constexpr int AlreadyFinished = -1;

    void Advance();
    void Finish();
    void Fail(const wxString& text);
    int StartBatch();
    int PrepareWorkFolder();
    int Unzip();
    int ComparePartition(int partition, bool isWhole, SRestorePlan& plan);
    int ReadArchiveFiles(int partition, const wxString& folder, std::vector<SArchiveFile>& files);
    bool CheckPartitionSize(int partition, const std::vector<SArchiveFile>& files);
    // The bytes the backed-up partitions can hold: all an archive's files may take.
    uint64_t GetRestorableBytes() const;
    // Nothing of the list differs from the instrument, by the file manager's rule for
    // DownloadIfChanged (which answers "queued" also when it queued nothing).
    bool IsUpToDate(int partition, const wxArrayString& files) const;
    int QueueBatch(const SRestorePlan& batch, const std::vector<std::pair<int, wxArrayString>>& downloads,
                   bool& isQueued);
    void EndWithDisconnection(const wxString& text);
    // A refused request's text, naming the refused file as the archive names it.
    wxString DescribeRefusal(int result) const;
    // The text with the work folder's files named by their paths in the archive.
    wxString InArchiveTerms(const wxString& text) const;
    // Remembers the archive's files that replace files of the instrument: the batch deletes those
    // before their versions from the archive are sent.
    void NoteReplacedFiles(int partition, bool isWhole, const std::vector<SArchiveFile>& files,
                           const SRestorePlan& plan);
    // After a batch cut off: which files were deleted and not sent again, and that running the
    // restore again puts them back; empty when none.
    wxString DescribeUnstoredFiles() const;

    wxEvtHandler m_deferred;
    IBackupWindows& m_windows;
    int m_state = StateIdle;
    wxString m_workFolder;
    wxString m_archiveName;
    wxString m_archivePath;
    bool m_isFailed = false;
    bool m_isBatchDone = false; // the file manager reported the end of the restore's jobs
    wxString m_errorText;
    Ostrel::USBManager::SBackupInfo m_settings;

    // What the running batch replaces and what became of it, for the text of a batch cut off.
    struct SReplacedFile
    {
        wxString m_name;                               // on the instrument, without extension
        Ostrel::FileManager::SFileLocation m_location; // where it lay when the batch was planned
        bool m_isWhole = false;                        // its partition is deleted whole first
    };
    std::map<wxString, SReplacedFile> m_replaced; // by the local path of its version in the archive
    std::set<wxString> m_stored;                  // local paths sent
    std::set<wxString> m_unsent;                  // local paths whose transfer failed or never ran
    std::map<int, Ostrel::FileManager::CFileLocations> m_wholeDeletes; // per whole partition, in order
    std::map<int, size_t> m_deletesDone;                               // deletes done per partition
    Ostrel::FileManager::CFileLocations m_cutDeletes;                  // deletes cut off while running
};
} // namespace Ostrel::Feature
