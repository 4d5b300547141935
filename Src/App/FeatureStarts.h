#pragma once

#include <functional>
#include <memory>

class wxCommandEvent;
class wxFrame;
class wxMenu;
class wxString;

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
    void Tell(const wxString& message);

    std::unique_ptr<Ostrel::Feature::CBackupWindows> m_backupWindows;
    std::unique_ptr<Ostrel::Feature::CFeatureWindows> m_featureWindows;
    std::unique_ptr<Ostrel::Feature::CFeatureFactory> m_factory;
    std::function<Ostrel::USBManager::CManager*()> m_manager;
    wxFrame* m_frame = nullptr;
};
