/*
 * Sets up one synthesizer model entirely in its constructor: version limits, backup naming,
 * categories, then five partitions. Where a partition needs flags they are set first and
 * AddPartition comes last, because std::move leaves the local pointer empty.
 */
#include "Product/CBrisca.h"

#include "Product/SPartition.h"

namespace Ostrel::Product
{
CBrisca::CBrisca(const SProductKey& key) : CProductBase("Vokra Brisca", key)
{
    m_minVersion = 200;
    m_recommendedVersion = 214;
    m_maxVersion = NoMaxVersion;
    m_backupExtension = "vob";
    m_backupName = "Vokra Brisca Backup";
    // The bound is inclusive, so this adds 18 categories, 0 to 17.
    for (int number = 0; number <= 17; ++number)
        AddCategory(number);

    auto sampLib = std::make_unique<SPartitionSampLib>("vsmp");
    sampLib->m_fileTypes.Add("voi");
    sampLib->m_showDates = true;
    AddPartition(std::move(sampLib));

    auto program = std::make_unique<SPartitionFlash>("Program", "vop");
    program->m_backup = true;
    program->m_hidden = false;
    program->m_showDates = false;
    AddPartition(std::move(program));

    AddPartition(std::make_unique<SPartitionROMFlash>("SBrisca", "vos"));
    auto ramfs = std::make_unique<SPartitionHiddenE2P>("RAMFS", "vor");
    ramfs->m_backup = false;
    AddPartition(std::move(ramfs));
    auto system = std::make_unique<SPartitionSettings>("System", "vosy");
    system->m_showVersions = false;
    AddPartition(std::move(system));
}
} // namespace Ostrel::Product
