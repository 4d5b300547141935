#pragma once

#include "Feature/CFeatureBase.h"
#include "FileManager/FileLocation.h"

#include <functional>

#include <wx/string.h>

namespace Ostrel::Protocol::FileTransfer
{
struct SDependency;
}

namespace Ostrel::Feature
{
// Replaces a sound on the instrument and points every program that used it at the new sound
// ("Replace"), or only re-points programs from one sound to another ("Relink"). The requests run as
// one queued batch; the feature follows their results and ends at the manager's next ready
// notification. GUI thread only.
class CReplace : public CFeatureBase
{
  public:
    enum EState : int
    {
        StateIdle = 0,
        StateDialog = 1,
        StateDeleting = 2,
        StateDownloadAfterDelete = 3,
        StateLinking = 4,
        StateDownloading = 5,
        StateLinkingAfterDownload = 6,
    };
    // Results of the starts.
    enum EStartResult : int
    {
        StartOk = 0,
        StartNothingToDo = 2,
        StartRefused = 4,
        StartBusy = 5,
        StartNoSound = 6,
    };

    CReplace(Ostrel::FileManager::ICommandEx& command, IFeature& sink);

    // Deletes the sound at oldSound, downloads the local sound file newPath to its place and points
    // every program that used the old sound at the new one.
    int StartReplace(const Ostrel::FileManager::SFileLocation& oldSound, const wxString& newPath);
    // Points every program that uses a sound named oldName in the partition of newSound at the
    // sound at newSound.
    int StartRelink(const wxString& oldName, const Ostrel::FileManager::SFileLocation& newSound);
    int GetState() const { return m_state; }

    void OnState(int partition, int state, const wxString& text) override;
    void OnCommandText(int partition, int command, const wxString& text) override;
    bool OnProgress(int partition, int command, const Ostrel::FileManager::SProgressInfo& progress) override;
    void OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result) override;
    void OnUSBManagerReady() override;
    void OnFeatureError(const wxString& status, const wxString& title, const wxString& message) override;
    void OnDisconnected() override;

  private:
    void Fail(const wxString& text);
    void NotCompleted(const wxString& text);
    void EndWith(const wxString& format, const wxString& titleFormat, const wxString& text);
    // Ends the running operation without a text; false when none runs.
    bool Stop();
    // Queues one set-dependency request per program with a dependency that isOld accepts, each such
    // dependency naming newName; the number queued, or -1 after a refusal.
    int QueueLinks(const std::function<bool(const Ostrel::Protocol::FileTransfer::SDependency&)>& isOld,
                   const wxString& newName);
    int Refuse(const wxString& text);
    // The sound at the key in its partition's cache; null when there is none.
    const Ostrel::Protocol::FileTransfer::CFile* FindSound(const Ostrel::FileManager::SFileLocation& key) const;
    // Names the operation, reports the start and opens the queue; false after a refusal (ended).
    bool Begin(const wxString& operation, int state);

    int m_state = StateIdle;
    int m_pendingLinks = 0;
    wxString m_operation = "Replace";
    Ostrel::FileManager::CFileLocations m_changedFiles;
};
} // namespace Ostrel::Feature
