#pragma once

#include "Feature/CFeatureBase.h"
#include "FileManager/FileLocation.h"
#include "Zip/IZip.h"

#include <cstdint>
#include <memory>

#include <wx/string.h>

namespace Ostrel::Feature
{
class CBundleFileList;
class CMetaDataReader;
class IFeatureWindows;

// Program bundles: a zip archive of programs of one program partition, every sound they use and
// the manifest "meta.xml". Download installs a bundle on the instrument; Upload writes programs of
// the instrument with their sounds into a bundle file. Both run in a private work folder that is
// removed at every ending. GUI thread only.
class CBundle : public CFeatureBase, public Ostrel::Zip::IZip
{
  public:
    // Results of Download and Upload.
    enum EResult : int
    {
        ResultStarted = 0,
        ResultCancelled = 1,
        ResultNothingToDo = 2,
        ResultSkipped = 3, // a file that is not sent
        ResultFailed = 4,
        ResultBusy = 5,
        ResultEmptyPath = 6,
        ResultExtractFailed = 7,
        ResultManifestRefused = 8,
        ResultNoPartition = 9,
    };
    enum EState : int
    {
        StateIdle = 0,
        StateReadingDependencies = 1,
        StateUploading = 3,
        StateDownloading = 4,
        StateDownloaded = 6,
        StateUploadCancelled = 7,
        StateDownloadCancelled = 8,
    };

    CBundle(Ostrel::FileManager::ICommandEx& command, IFeature& sink, IFeatureWindows& windows);
    ~CBundle() override;

    int Download(const wxString& path, const Ostrel::FileManager::SFileLocation& destination) override;
    // Writes the programs at the keys (one program partition) and every sound they use into the
    // bundle file path. sourceBank: the bank the programs came from, or -1. previousBundle: an
    // earlier bundle whose sound files are reused where they are the same files; empty for none.
    int Upload(const Ostrel::FileManager::CFileLocations& programs, const wxString& path, int sourceBank,
               const wxString& previousBundle = wxString());
    int GetState() const { return m_state; }
    const wxString& GetWorkFolder() const { return m_workFolder; }

    void OnState(int partition, int state, const wxString& text) override;
    void OnCommandText(int partition, int command, const wxString& text) override;
    bool OnProgress(int partition, int command, const Ostrel::FileManager::SProgressInfo& progress) override;
    void OnCommandCompleted(const Ostrel::FileManager::SCommandResult& result) override;
    void OnUSBManagerReady() override;
    void OnFeatureError(const wxString& status, const wxString& title, const wxString& message) override;
    void OnDisconnected() override;

    bool Progress(double percent) override;

  private:
    // Reports the start of a download (1) or creation (0) of the bundle at path, resets the feature
    // and makes its work folder; false after failing when the folder cannot be made.
    bool Begin(int direction, const wxString& path, const wxString& status);
    bool MakeWorkFolder();
    void RemoveWorkFolder();
    void Reset();
    void Succeed(const wxString& text);
    void EndSilently();
    void Fail(const wxString& text);
    void FailWithLastError();
    void FailWithJob(const Ostrel::FileManager::SCommandResult& result);
    // An ending of the running operation; false when it has already ended.
    bool BeginEnding();
    // Extracts or writes the bundle file; error: the zip's text of a failure, naming the file.
    int ExtractBundle(const wxString& path, wxString& error);
    int CreateBundleFile(wxString& error);
    // The bytes all partitions of the instrument can hold: all a bundle's files may take.
    uint64_t GetInstrumentBytes() const;
    // The text with the work folder's files named by their paths in the bundle.
    wxString InBundleTerms(const wxString& text) const;
    wxString GetMetaDataPath() const;
    bool LoadMetaData(CMetaDataReader& reader, const wxString& path);
    bool SaveMetaData(const wxString& path);
    bool GetSourcePartition(int& partition) const;
    bool GetBankFiles(int bank, Ostrel::FileManager::CFileLocations& keys) const;
    bool ConfirmReplace(int bank);
    int StartDownloads(int bank);
    int DownloadFile(const wxString& path, int bank);
    void OnFileDownloaded(const wxString& localPath, const Ostrel::FileManager::SFileLocation& key);
    // Creation.
    void OnDependenciesRead(const Ostrel::FileManager::SFileLocation& key);
    void OnUploaded(const Ostrel::FileManager::SFileLocation& key, const wxString& localPath);
    int UploadFiles(const Ostrel::FileManager::CFileLocations& keys);
    bool CheckUploadLimits(wxString& text);
    bool DeletePreviousFiles(wxString& text);

    IFeatureWindows& m_windows;
    std::unique_ptr<CBundleFileList> m_fileList;
    std::unique_ptr<CBundleFileList> m_previousList;
    bool m_reusePrevious = false;
    int m_missingCount = 0;
    int m_sourceBank = -1;
    Ostrel::FileManager::SFileLocation m_destination;
    bool m_replaceMode = false;
    Ostrel::FileManager::CFileLocations m_changedFiles;
    int m_direction = 0;
    wxString m_bundlePath;
    int m_programsPending = 0;
    int m_transfersPending = 0;
    int m_state = StateIdle;
    bool m_isRunning = false; // started and not yet ended
    wxString m_workFolder;
};
} // namespace Ostrel::Feature
