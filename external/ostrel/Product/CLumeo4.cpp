/*
 * Sets up the Lumeo 4 in its constructor. The variant is used in two independent places: the
 * constructor reads it from the key to choose the backup naming, while SetVariant takes it as an
 * argument to choose the keyboard range. The bank table is the one Lumeo 3 uses.
 */
#include "Product/CLumeo4.h"

#include "Common/SharedConstants.h"
#include "Product/ProgramPartitions.h"
#include "Product/detail/ModelPartitions.h"
#include "Product/detail/ModelRules.h"

namespace Ostrel::Product
{
namespace
{
constexpr uint32_t VariantD = 1;
}

CLumeo4::CLumeo4(const SProductKey& key) : CBankMappedProduct("Vokra Lumeo 4", key, detail::Lumeo3Banks)
{
    m_minVersion = 100;
    m_recommendedVersion = 120;
    m_maxVersion = NoMaxVersion;
    // Only variant 1 gets "vl4db"; any other value, 2 and 3 included, falls to "vl4b".
    const bool isD = key.variant == VariantD;
    m_backupExtension = isD ? "vl4db" : "vl4b";
    m_backupName = isD ? "Vokra Lumeo 4D Backup" : "Vokra Lumeo 4 LX73/RT Backup";
    for (int number : {14, 18, 19, 20, 21, 22})
        AddCategory(number);
    AddCategory(23, "EPiano1");
    AddCategory(24, "EPiano2");
    AddCategory(25);

    AddPartition(std::make_unique<SPartitionNative>("Piano (Native)"));
    AddPartition(std::make_unique<SPartitionNative>("Samp Lib (Native)"));
    AddPartition(detail::MakeGeneration5Piano());
    AddPartition(std::make_unique<SPartitionSampLib>("vsmp"));
    auto program = std::make_unique<CPartitionProgramL4>("Program", "vl4p");
    program->m_bundles = true;
    program->m_bundleExtension = "vl4pb";
    program->m_bundleName = "Program Bundle";
    // One entry lists both partitions. It has to be added before the move below, after which
    // program is empty.
    program->m_dependencySlots.Add("Piano/SampLib", wxString(), {PartitionNamePiano, PartitionNameSampLib});
    AddPartition(std::move(program));
    AddPartition(std::make_unique<SPartitionHiddenE2P>("Live", "vl4l"));
    AddPartition(std::make_unique<SPartitionSettings>("Settings", "vl4s"));
}

int CLumeo4::SetVariant(uint32_t variant)
{
    return SelectKeyRange({{1, 36, 96}, {2, 29, 101}, {3, 29, 101}}, variant);
}
} // namespace Ostrel::Product
