#pragma once

#include <functional>
#include <memory>

class wxFrame;
class wxMenu;
class wxString;

namespace Ostrel::Feature
{
class CBackupWindows;
class CFeatureFactory;
class CFeatureWindows;
} // namespace Ostrel::Feature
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
