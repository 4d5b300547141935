/*
 * Fills in the rules of three related models in their constructors: versions, backup naming and
 * the partition list, on top of the bank table handed to CBankMappedProduct. CTarsi lists its
 * partitions itself, while CTarsi2 and CTarsi3 share AddTarsiSoundPartitions for the sound part.
 * The latter two also offer key ranges through SetVariant, a separate step that the constructors
 * do not take.
 */
#include "Product/CTarsi.h"

#include "Common/SharedConstants.h"
#include "Product/ProgramPartitions.h"
#include "Product/detail/ModelPartitions.h"
#include "Product/detail/ModelRules.h"

#include <functional>

namespace Ostrel::Product
{
namespace
{
// The sound partitions of Tarsi 2 and 3, in front of their program partition.
void AddTarsiSoundPartitions(std::function<void(std::unique_ptr<SPartition>)> add)
{
    // AddPartition is protected, so this free function cannot call it; each constructor passes a
    // lambda that can. Ownership of every description moves through the callback into the product.
    add(std::make_unique<SPartitionNative>("Piano (Native)"));
    add(detail::MakeGeneration5Piano());
    add(std::make_unique<SPartitionNative>("Piano Pedal (Native)"));
    add(std::make_unique<SPartitionPedal>("vpdl"));
    add(std::make_unique<SPartitionNative>("Samp Lib (Native)"));
    add(std::make_unique<SPartitionSampLib>("vsmp"));
}
} // namespace

CTarsi::CTarsi(const SProductKey& key) : CBankMappedProduct("Vokra Tarsi", key, detail::TarsiBanks)
{
    m_minVersion = 100;
    m_recommendedVersion = 148;
    m_maxVersion = NoMaxVersion;
    m_backupExtension = "vtb";
    m_backupName = "Vokra Tarsi Backup";

    AddPartition(std::make_unique<SPartitionNative>("Piano (Native)"));
    AddPartition(detail::MakeGeneration5Piano());
    AddPartition(std::make_unique<SPartitionNative>("Pedal (Native)"));
    AddPartition(std::make_unique<SPartitionUserE2P>("Program", "vtpg"));
    AddPartition(std::make_unique<SPartitionHiddenE2P>("Live", "vtli"));
    AddPartition(std::make_unique<SPartitionSettings>("System", "vtsy"));
}

CTarsi2::CTarsi2(const SProductKey& key) : CBankMappedProduct("Vokra Tarsi 2", key, detail::Movar2Banks)
{
    // RunCascade reads this value to accept or refuse the firmware, so it must be set in the
    // constructor.
    m_minVersion = 100;
    m_recommendedVersion = 120;
    m_maxVersion = NoMaxVersion;
    m_backupExtension = "vt2b";
    m_backupName = "Vokra Tarsi 2 Backup";

    AddTarsiSoundPartitions([this](std::unique_ptr<SPartition> p) { AddPartition(std::move(p)); });
    auto program = std::make_unique<CPartitionProgramVT2>("Program", "vt2p");
    // With this flag off, the HasCategories test of CProductBase is false for the partition even
    // if the model has categories.
    program->m_categorized = false;
    program->m_bundles = true;
    program->m_bundleExtension = "vt2pb";
    program->m_bundleName = "Program Bundle";
    program->m_dependencySlots.Add(PartitionNamePiano, wxString());
    program->m_dependencySlots.Add(PartitionNameSampLib, wxString());
    // The description must be complete by now: after the move the local pointer is null, and later
    // changes would have to go through FindPartition.
    AddPartition(std::move(program));
    AddPartition(std::make_unique<SPartitionHiddenE2P>("Live", "vt2l"));
    AddPartition(std::make_unique<SPartitionSettings>("Settings", "vt2s"));
}

int CTarsi2::SetVariant(uint32_t variant)
{
    // Variant 3 is the one listed, with MIDI notes 21 to 108, that is 108 - 21 + 1 = 88 keys.
    return SelectKeyRange({{3, 21, 108}}, variant);
}

CTarsi3::CTarsi3(const SProductKey& key) : CBankMappedProduct("Vokra Tarsi 3", key, detail::Tarsi3Banks)
{
    m_minVersion = 1;
    m_recommendedVersion = 100;
    m_maxVersion = NoMaxVersion;
    m_backupExtension = "vt3b";
    m_backupName = "Vokra Tarsi 3 Backup";

    AddTarsiSoundPartitions([this](std::unique_ptr<SPartition> p) { AddPartition(std::move(p)); });
    AddPartition(std::make_unique<CPartitionProgramVT3>("Program", "vt3p"));
    AddPartition(std::make_unique<SPartitionHiddenE2P>("Live", "vt3l"));
    AddPartition(std::make_unique<SPartitionSettings>("Settings", "vt3s"));
}

int CTarsi3::SetVariant(uint32_t variant)
{
    // Variants 0 and 1 share the same 88-key range but need an entry each, since the list is
    // searched by variant.
    return SelectKeyRange({{0, 21, 108}, {1, 21, 108}}, variant);
}
} // namespace Ostrel::Product
