/*
 * Fills in the rules of two closely related models that derive straight from CProductBase, without
 * a bank table. Both constructors follow the same steps: versions, backup naming, categories, then
 * a native and a normal pipe partition followed by program, live and system. The flags set on the
 * partitions differ between the two, so they are not interchangeable.
 */
#include "Product/CZ7.h"

#include "Product/SPartition.h"

namespace Ostrel::Product
{
CZ7::CZ7(const SProductKey& key) : CProductBase("Vokra Z7", key)
{
    m_minVersion = 100;
    m_recommendedVersion = 132;
    m_maxVersion = NoMaxVersion;
    m_backupExtension = "vzb";
    m_backupName = "Vokra Z7 Backup";
    // The one-argument AddCategory looks up the standard name for each number. The map stays
    // readable through GetCategories although HasCategories answers false.
    for (int number : {18, 19, 20, 26})
        AddCategory(number);

    auto native = std::make_unique<SPartition>("Pipe (Native)");
    native->m_fileTypes.Add("vpip");
    native->m_fileTypes.Add("vpno");
    // Set for this model alone; CZ7D leaves the flag of its native partition at the default.
    native->m_zeroBased = true;
    native->m_categorized = false;
    AddPartition(std::move(native));

    auto pipe = std::make_unique<SPartitionROMFlash>("Pipe", "vpip");
    pipe->m_backup = true;
    pipe->m_categorized = false;
    AddPartition(std::move(pipe));

    AddPartition(std::make_unique<SPartitionUserE2P>("Program", "vzpg"));
    auto live = std::make_unique<SPartitionHiddenE2P>("Live", "vzli");
    live->m_backup = false;
    AddPartition(std::move(live));
    AddPartition(std::make_unique<SPartitionSettings>("System", "vzsy"));
}

bool CZ7::HasCategories(const SPartition&) const
{
    // The base test would depend on each partition's m_categorized flag, which is not cleared here
    // for Program, Live and System; the override answers for all of them at once.
    return false;
}

CZ7D::CZ7D(const SProductKey& key) : CProductBase("Vokra Z7D", key)
{
    m_minVersion = 100;
    m_recommendedVersion = 110;
    m_maxVersion = NoMaxVersion;
    m_backupExtension = "vz7b";
    m_backupName = "Vokra Z7D Backup";
    for (int number : {17, 18, 19, 20, 26})
        AddCategory(number);

    auto native = std::make_unique<SPartition>("Pipe (Native)");
    native->m_fileTypes.Add("vpip");
    native->m_fileTypes.Add("vpno");
    native->m_categorized = false;
    AddPartition(std::move(native));

    // Unlike in CZ7, m_backup is not touched here and keeps the value SPartitionROMFlash gives it.
    auto pipe = std::make_unique<SPartitionROMFlash>("Pipe", "vpip");
    pipe->m_categorized = false;
    AddPartition(std::move(pipe));

    AddPartition(std::make_unique<SPartitionUserE2P>("Program", "vz7p"));
    auto live = std::make_unique<SPartitionHiddenE2P>("Live", "vz7l");
    live->m_backup = false;
    AddPartition(std::move(live));
    AddPartition(std::make_unique<SPartitionSettings>("System", "vz7s"));
}

bool CZ7D::HasCategories(const SPartition&) const
{
    return false;
}
} // namespace Ostrel::Product
