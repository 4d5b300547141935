#pragma once

#include "USBManager/ClientFactory.h"

#include <map>

namespace Ostrel::Feature
{
class IBackupWindows;
class IFeatureWindows;

// The program's parts with the features: CClientFactory, and for the feature bits the feature
// objects (backup restore, bundles, replace and relink, sound-list export, program conversion).
// GUI thread.
class CFeatureFactory : public Ostrel::USBManager::CClientFactory
{
  public:
    // The windows: not owned; they outlive every feature made here. Without feature windows only
    // the backup restore is made.
    explicit CFeatureFactory(IBackupWindows& backupWindows, IFeatureWindows* featureWindows = nullptr)
        : m_backupWindows(backupWindows), m_featureWindows(featureWindows)
    {
    }

    std::unique_ptr<Ostrel::USBManager::IFeatureObject>
    CreateFeature(int bit, Ostrel::FileManager::ICommandEx& command, IFeature& handler,
                  const Ostrel::USBManager::SBackupInfo* backup) override;

    // The feature of the bit made last (not owned: the manager's feature handler keeps it), or
    // null. The program's menu starts reach the features through it.
    Ostrel::USBManager::IFeatureObject* GetLatest(int bit) const;

  private:
    std::unique_ptr<Ostrel::USBManager::IFeatureObject> MakeFeature(int bit, Ostrel::FileManager::ICommandEx& command,
                                                                    IFeature& handler,
                                                                    const Ostrel::USBManager::SBackupInfo* backup);

    IBackupWindows& m_backupWindows;
    std::map<int, Ostrel::USBManager::IFeatureObject*> m_latest;
    IFeatureWindows* m_featureWindows;
};
} // namespace Ostrel::Feature
