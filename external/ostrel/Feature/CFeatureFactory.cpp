#include "Feature/CFeatureFactory.h"

#include "Feature/CBackup.h"
#include "USBManager/FeatureHandler.h"

namespace Ostrel::Feature
{
std::unique_ptr<Ostrel::USBManager::IFeatureObject>
CFeatureFactory::CreateFeature(int bit, Ostrel::FileManager::ICommandEx& command, IFeature& handler,
                               const Ostrel::USBManager::SBackupInfo* backup)
{
    if (bit == Ostrel::USBManager::FeatureBackup && backup)
        return std::make_unique<CBackup>(command, handler, m_backupWindows, *backup);
    return nullptr;
}
} // namespace Ostrel::Feature
