#pragma once

#include "FileManager/FileLocation.h"

class wxString;

namespace Ostrel::FileManager
{
struct SProgressInfo;
}
namespace Ostrel::USBManager
{
class IFeatureObject;
}

namespace Ostrel::Feature
{
// What a running feature reports to its handler; each call names the reporting feature first.
// GUI thread.
class IFeature
{
  public:
    virtual ~IFeature() = default;
    virtual void FeatureStarted(Ostrel::USBManager::IFeatureObject* feature) = 0;
    virtual void FeatureEnded(Ostrel::USBManager::IFeatureObject* feature) = 0;
    virtual void SetStatusText(Ostrel::USBManager::IFeatureObject* feature, const wxString& text) = 0;
    virtual void ShowMessage(Ostrel::USBManager::IFeatureObject* feature, const wxString& message,
                             const wxString& caption) = 0;
    // 1 when the user cancelled, else 0.
    virtual int Progress(Ostrel::USBManager::IFeatureObject* feature,
                         const Ostrel::FileManager::SProgressInfo& progress) = 0;
    virtual void EnableCancel(Ostrel::USBManager::IFeatureObject* feature, bool isEnabled) = 0;
    virtual void FilesChanged(Ostrel::USBManager::IFeatureObject* feature,
                              const Ostrel::FileManager::CFileLocations& locations) = 0;
};
} // namespace Ostrel::Feature
