/*
 * Sets up the Movar 2, whose partitions depend on the file transfer version in the key as well as
 * on the model. One flag computed from that version decides whether the old-sound-checked pedal
 * partition is added and whether Program and Synth get bundles, dependency slots and a version
 * check, so these features come and go together. SetVariant picks the keyboard range separately.
 */
#include "Product/CMovar2.h"

#include "Common/SharedConstants.h"
#include "Product/ProgramPartitions.h"
#include "Product/detail/ModelPartitions.h"
#include "Product/detail/ModelRules.h"

namespace Ostrel::Product
{
namespace
{
// Protocol version from which the instrument has the pedal partition and program features.
constexpr uint32_t ProgramFeaturesTransferVersion = 7;
// Serves both as the program version of the two partitions and as the argument of their checks, so
// that these agree.
constexpr int32_t CurrentProgramVersion = 6;
} // namespace

CMovar2::CMovar2(const SProductKey& key) : CBankMappedProduct("Vokra Movar 2", key, detail::Movar2Banks)
{
    m_minVersion = 100;
    m_recommendedVersion = 210;
    m_maxVersion = NoMaxVersion;
    m_backupExtension = "vm2b";
    m_backupName = "Vokra Movar 2 Backup";
    for (int number : {0, 1, 2, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 17, 21, 22})
        AddCategory(number);
    AddCategory(23, "EPiano1");
    AddCategory(24, "EPiano2");
    for (int number : {27, 28, 30})
        AddCategory(number);

    // Transfer version 6 gives false, 7 and later give true.
    const bool hasProgramFeatures = key.fileTransferVersion >= ProgramFeaturesTransferVersion;

    AddPartition(std::make_unique<SPartitionNative>("Piano (Native)"));
    AddPartition(detail::MakeGeneration5Piano());
    AddPartition(std::make_unique<SPartitionNative>("Pedal (Native)"));
    // "Pedal (Native)" is added either way; only this second pedal partition depends on the flag.
    if (hasProgramFeatures)
        AddPartition(detail::MakePedalWithOldSoundCheck());
    AddPartition(std::make_unique<SPartitionNative>("Samp Lib (Native)"));
    AddPartition(std::make_unique<SPartitionSampLib>("vsmp"));

    auto program = std::make_unique<CPartitionProgramVM2>("Program", "vm2p");
    auto synth = std::make_unique<SPartitionUserE2P>("Synth", "vm2s");
    synth->m_categorized = false;
    // This block must come before the AddPartition calls below, which move both pointers away and
    // leave them empty.
    if (hasProgramFeatures)
    {
        program->m_programVersion = CurrentProgramVersion;
        program->m_bundles = true;
        program->m_bundleExtension = "vm2pb";
        program->m_bundleName = "Program Bundle";
        // Piano and Samp Lib are each entered once per slot, which makes four entries; the synth
        // further down has one, for Samp Lib alone.
        program->m_dependencySlots.Add(PartitionNamePiano, "Slot A");
        program->m_dependencySlots.Add(PartitionNameSampLib, "Slot A");
        program->m_dependencySlots.Add(PartitionNamePiano, "Slot B");
        program->m_dependencySlots.Add(PartitionNameSampLib, "Slot B");
        program->m_checks.Append(detail::MakeProgramVersionCheck(CurrentProgramVersion));

        synth->m_programVersion = CurrentProgramVersion;
        synth->m_bundles = true;
        synth->m_bundleExtension = "vm2synthpb";
        synth->m_bundleName = "Synth Program Bundle";
        synth->m_dependencySlots.Add(PartitionNameSampLib, wxString());
        synth->m_checks.Append(detail::MakeProgramVersionCheck(CurrentProgramVersion));
    }
    AddPartition(std::move(program));
    AddPartition(std::move(synth));
    AddPartition(std::make_unique<SPartitionHiddenE2P>("Live", "vm2l"));
    AddPartition(std::make_unique<SPartitionSettings>("Settings", "vm2y"));
}

int CMovar2::SetVariant(uint32_t variant)
{
    // The variants span 73, 77 and 88 keys; for variant 2 that is 103 - 27 + 1 = 77.
    return SelectKeyRange({{1, 29, 101}, {2, 27, 103}, {3, 21, 108}}, variant);
}
} // namespace Ostrel::Product
