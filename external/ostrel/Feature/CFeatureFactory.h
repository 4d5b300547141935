#pragma once

#include "USBManager/ClientFactory.h"

namespace Ostrel::Feature
{
class IBackupWindows;

// The program's parts with the features: CClientFactory, and for the feature bits the feature
// objects that exist (the backup restore). GUI thread.
class CFeatureFactory : public Ostrel::USBManager::CClientFactory
{
  public:
    // backupWindows: not owned; outlives every feature made here.
    explicit CFeatureFactory(IBackupWindows& backupWindows) : m_backupWindows(backupWindows) {}

    std::unique_ptr<Ostrel::USBManager::IFeatureObject>
    CreateFeature(int bit, Ostrel::FileManager::ICommandEx& command, IFeature& handler,
                  const Ostrel::USBManager::SBackupInfo* backup) override;

  private:
    IBackupWindows& m_backupWindows;
};
} // namespace Ostrel::Feature
