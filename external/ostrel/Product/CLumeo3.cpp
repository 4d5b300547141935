/*
 * Describes the Lumeo 3 models through values set in constructors: version limits, backup naming,
 * categories and partitions. CLumeo3Base and CLumeo3RT have only CBankMappedProduct in common, so
 * a free function builds the partitions both need. The CLumeo3Base constructor runs first and
 * creates the Piano partition with an open version range; its two derived constructors then fill
 * in the firmware limits and narrow that range. SetVariant selects the keyboard range separately
 * from construction.
 */
#include "Product/CLumeo3.h"

#include "Common/SharedConstants.h"
#include "Product/ProgramPartitions.h"
#include "Product/detail/ModelRules.h"

#include <functional>

namespace Ostrel::Product
{
namespace
{
// The partitions of the Lumeo 3 models; they differ in their piano file types and program locations.
void AddLumeo3Partitions(std::function<void(std::unique_ptr<SPartition>)> add, const CFileType& pianoType,
                         std::unique_ptr<SPartition> program)
{
    add(std::make_unique<SPartitionNative>("Native (Piano)"));
    add(std::make_unique<SPartitionNative>("Native (Samp Lib)"));
    auto piano = std::make_unique<SPartitionPiano>(pianoType);
    piano->m_fourLocations = true;
    add(std::move(piano));
    add(std::make_unique<SPartitionSampLib>("vsmp"));
    add(std::move(program));
    auto live = std::make_unique<SPartitionHiddenE2P>("Live", "vlli");
    live->m_backup = false;
    add(std::move(live));
    auto system = std::make_unique<SPartitionSettings>("System", "vlsy");
    system->m_backup = false;
    add(std::move(system));
    auto organPresets = std::make_unique<SPartitionUserE2P>("Organ Presets", "vlop");
    organPresets->m_bankRestricted = true;
    organPresets->m_categorized = false;
    add(std::move(organPresets));
}
} // namespace

CLumeo3Base::CLumeo3Base(const SProductKey& key) : CBankMappedProduct("Vokra Lumeo 3", key, detail::Lumeo3Banks)
{
    // These three are placeholders that both derived constructors overwrite.
    m_minVersion = UnknownVersion;
    m_recommendedVersion = UnknownVersion;
    m_maxVersion = UnknownVersion;
    m_backupExtension = "vlb";
    m_backupName = "Vokra Lumeo 3 Backup";
    for (int number : {14, 17, 18, 19, 20, 21, 22, 23, 24, 25})
        AddCategory(number);
    // The lambda lets the free function call this object's AddPartition, and ownership moves
    // through it. "vpno" alone carries no bounds, so the type accepts every version until a
    // derived class calls SetFileTypeRange.
    AddLumeo3Partitions([this](std::unique_ptr<SPartition> p) { AddPartition(std::move(p)); }, CFileType("vpno"),
                        std::make_unique<CPartitionProgramL3>("Program", "vlpg"));
}

int CLumeo3Base::SetVariant(uint32_t variant)
{
    // Variant 1 gives 96 - 36 + 1 = 61 keys and variant 2 gives 101 - 29 + 1 = 73.
    return SelectKeyRange({{1, 36, 96}, {2, 29, 101}}, variant);
}

CLumeo3_PreVPNOv5::CLumeo3_PreVPNOv5(const SProductKey& key) : CLumeo3Base(key)
{
    m_minVersion = 100;
    m_recommendedVersion = 206;
    m_maxVersion = 206;
    // This relies on the base constructor having added the Piano partition. The upper bound leaves
    // out version 500, which CLumeo3 takes.
    SetFileTypeRange(PartitionNamePiano, "vpno", 400, 499, "4.x");
}

CLumeo3::CLumeo3(const SProductKey& key) : CLumeo3Base(key)
{
    m_minVersion = 250;
    m_recommendedVersion = 312;
    m_maxVersion = NoMaxVersion;
    SetFileTypeRange(PartitionNamePiano, "vpno", 400, 599, "4.x or 5.x");
}

CLumeo3RT::CLumeo3RT(const SProductKey& key) : CBankMappedProduct("Vokra Lumeo 3 RT", key, detail::Lumeo3Banks)
{
    m_minVersion = 100;
    m_recommendedVersion = 314;
    m_maxVersion = NoMaxVersion;
    m_backupExtension = "vlb";
    m_backupName = "Vokra Lumeo 3 Backup";
    for (int number : {14, 18, 19, 20, 21, 22})
        AddCategory(number);
    AddCategory(23, "EPiano1");
    AddCategory(24, "EPiano2");
    AddCategory(25);
    // The piano range is complete from the start, so no SetFileTypeRange call follows; a 4.x file
    // such as 499 falls below it.
    AddLumeo3Partitions([this](std::unique_ptr<SPartition> p) { AddPartition(std::move(p)); },
                        CFileType("vpno", "5.x", 500, 599), std::make_unique<CPartitionProgramL3RT>("Program", "vlpg"));
}

int CLumeo3RT::SetVariant(uint32_t variant)
{
    return SelectKeyRange({{3, 29, 101}}, variant);
}
} // namespace Ostrel::Product
