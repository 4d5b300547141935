/*
 * Builds the fallback model with a single native partition, and answers GetPartition with it
 * whatever name is asked for. The constructor and the lookup share one name constant, since a
 * mismatch would make the lookup miss the partition.
 */
#include "Product/CGeneric.h"

#include "Product/SPartition.h"

namespace Ostrel::Product
{
namespace
{
constexpr const char* GenericPartitionName = "Generic";
}

CGeneric::CGeneric(const SProductKey& key) : CProductBase("Generic", key)
{
    m_minVersion = 0;
    m_recommendedVersion = 0;
    m_maxVersion = NoMaxVersion;
    m_backupExtension = "vgb";
    m_backupName = "Vokra Generic Backup";
    for (int number = 0; number <= 25; ++number)
        AddCategory(number);
    auto partition = std::make_unique<SPartitionNative>(GenericPartitionName);
    partition->m_backup = true;
    partition->m_hidden = false;
    AddPartition(std::move(partition));
}

SPartition* CGeneric::GetPartition(const wxString&) const
{
    return FindPartition(GenericPartitionName);
}
} // namespace Ostrel::Product
