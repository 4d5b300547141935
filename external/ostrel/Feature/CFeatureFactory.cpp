/*
 * Makes the feature object for a feature bit and remembers its address for later lookup.
 * CreateFeature passes the request to MakeFeature, which picks the class, and GetLatest reads what
 * CreateFeature stored.
 */
#include "Feature/CFeatureFactory.h"

#include "Feature/CBackup.h"
#include "Feature/CBundle.h"
#include "Feature/CExport.h"
#include "Feature/CProgramConvert.h"
#include "Feature/CReplace.h"
#include "USBManager/FeatureHandler.h"

namespace Ostrel::Feature
{
Ostrel::USBManager::IFeatureObject* CFeatureFactory::GetLatest(int bit) const
{
    const auto it = m_latest.find(bit);
    return it == m_latest.end() ? nullptr : it->second;
}

std::unique_ptr<Ostrel::USBManager::IFeatureObject>
CFeatureFactory::CreateFeature(int bit, Ostrel::FileManager::ICommandEx& command, IFeature& handler,
                               const Ostrel::USBManager::SBackupInfo* backup)
{
    auto feature = MakeFeature(bit, command, handler, backup);
    // The address stays the same when the unique_ptr moves to the caller. A bit for which nothing
    // was made stores null, which also replaces an earlier entry.
    m_latest[bit] = feature.get();
    return feature;
}

std::unique_ptr<Ostrel::USBManager::IFeatureObject>
CFeatureFactory::MakeFeature(int bit, Ostrel::FileManager::ICommandEx& command, IFeature& handler,
                             const Ostrel::USBManager::SBackupInfo* backup)
{
    // Tested first because the restore needs only the backup windows; without backup information
    // this bit ends in the null result below.
    if (bit == Ostrel::USBManager::FeatureBackup && backup)
        return std::make_unique<CBackup>(command, handler, m_backupWindows, *backup);
    if (!m_featureWindows)
        return nullptr;
    switch (bit)
    {
    case Ostrel::USBManager::FeatureBundle:
        return std::make_unique<CBundle>(command, handler, *m_featureWindows);
    case Ostrel::USBManager::FeatureReplace:
        return std::make_unique<CReplace>(command, handler);
    case Ostrel::USBManager::FeatureExport:
        return std::make_unique<CExport>(command, handler, *m_featureWindows);
    case Ostrel::USBManager::FeatureProgramConvert:
        return std::make_unique<CProgramConvert>(command, handler, *m_featureWindows);
    default:
        return nullptr;
    }
}
} // namespace Ostrel::Feature
