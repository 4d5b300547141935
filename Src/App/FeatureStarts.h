#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

class wxCommandEvent;
class wxFrame;
class wxMenu;
class wxString;
class wxTimer;

namespace Ostrel::Product
{
struct SPartition;
}
namespace Ostrel::Feature
{
class CBackupWindows;
class CFeatureFactory;
class CFeatureWindows;
class CReplace;
} // namespace Ostrel::Feature
namespace Ostrel::FileManager
{
struct SFileLocation;
}
namespace Ostrel::USBManager
{
class CManager;
class IClientFactory;
} // namespace Ostrel::USBManager

// The starts of the optional instrument features in the "Manager" menu: one item per feature whose
// bit is set in the feature mask, each asking the user what the feature needs and starting it. Also
// owns the features' windows and the factory that makes the features, which must outlive the
// manager. GUI thread only.
class CFeatureStarts
{
  public:
    CFeatureStarts();
    ~CFeatureStarts();
    CFeatureStarts(const CFeatureStarts&) = delete;
    CFeatureStarts& operator=(const CFeatureStarts&) = delete;

    Ostrel::USBManager::IClientFactory* GetFactory();
    // Appends the items of the set bits to the menu; their commands go to the frame. manager gives
    // the connected manager, or null.
    void AppendItems(wxFrame& frame, wxMenu& menu, int mask, std::function<Ostrel::USBManager::CManager*()> manager);

  private:
    void ExportSoundLists();
    void ReplaceSound();
    // A PC sound file dropped on a sound in the librarian, which the user chose to replace: the
    // relaying partition panel's selected sound is replaced by the file at the event's path.
    void ReplaceDroppedFile(wxCommandEvent& event);
    // Starts replacing the sound at key by the file at path; says so when it cannot start.
    void StartReplace(const Ostrel::FileManager::SFileLocation& key, const wxString& path);
    // The replace feature of the connected manager (also returned in manager), or null.
    Ostrel::Feature::CReplace* ReplaceFeature(Ostrel::USBManager::CManager*& manager);
    void RelinkPrograms();
    void ConvertPrograms();
    void UploadToBundle();
    // A bundle chosen by the user, given to the manager's download for the partition that takes it.
    void DownloadBundle();
    // A backup archive chosen by the user, given to the manager's download, which restores it.
    void RestoreBackup();
    // Gives the file to the manager's download as a page's "Sound Download..." would; the manager
    // hands a backup or a bundle to its feature. A refusal is said in its own words.
    void GiveToDownload(Ostrel::USBManager::CManager& manager, const Ostrel::FileManager::SFileLocation& destination,
                        const wxString& path);
    // Asks whether the sound at key shall be replaced by the file at path, naming the programs
    // that will be relinked; true only for "Replace".
    bool ConfirmReplace(Ostrel::USBManager::CManager& manager, const Ostrel::FileManager::SFileLocation& key,
                        const wxString& path);
    void Tell(const wxString& message, const char* title = "Manager", bool isError = false);
    // Whether the partitions that the start needs (by their rules and whether the instrument keeps
    // dependency lists in them) have been listed. The manager lists only the partitions a window
    // shows; the others are read here one after another, and the start runs again once they are.
    bool AreListed(Ostrel::USBManager::CManager& manager,
                   bool (*isNeeded)(const Ostrel::Product::SPartition& rules, bool hasDependencyLists),
                   void (CFeatureStarts::*start)());
    void ContinueListing();

    std::unique_ptr<Ostrel::Feature::CBackupWindows> m_backupWindows;
    std::unique_ptr<Ostrel::Feature::CFeatureWindows> m_featureWindows;
    std::unique_ptr<Ostrel::Feature::CFeatureFactory> m_factory;
    std::function<Ostrel::USBManager::CManager*()> m_manager;
    wxFrame* m_frame = nullptr;
    // The listing of AreListed: the partitions still to read, those asked for, and the start to run
    // again afterwards.
    std::unique_ptr<wxTimer> m_listTimer;
    std::vector<int> m_unlisted;
    std::set<int> m_listRequested;
    void (CFeatureStarts::*m_startAfterListing)() = nullptr;
};
