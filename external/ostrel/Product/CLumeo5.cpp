/*
 * Sets up the Lumeo 5 in its constructor and maps variant numbers to keyboard ranges. It relocates
 * files with the bank table of Movar 2, not the one Lumeo 3 and 4 use, and gets its Piano
 * partition from a helper that Lumeo 4 and Movar 2 call too.
 */
#include "Product/CLumeo5.h"

#include "Product/ProgramPartitions.h"
#include "Product/detail/ModelPartitions.h"
#include "Product/detail/ModelRules.h"

namespace Ostrel::Product
{
CLumeo5::CLumeo5(const SProductKey& key) : CBankMappedProduct("Vokra Lumeo 5", key, detail::Movar2Banks)
{
    m_minVersion = 100;
    m_recommendedVersion = 128;
    m_maxVersion = NoMaxVersion;
    m_backupExtension = "vl5b";
    m_backupName = "Vokra Lumeo 5 Backup";
    for (int number : {14, 17, 18, 19, 20, 21, 22})
        AddCategory(number);
    AddCategory(23, "EPiano1");
    AddCategory(24, "EPiano2");
    AddCategory(25);

    AddPartition(std::make_unique<SPartitionNative>("Piano (Native)"));
    AddPartition(detail::MakeGeneration5Piano());
    AddPartition(std::make_unique<SPartitionNative>("Samp Lib (Native)"));
    AddPartition(std::make_unique<SPartitionSampLibLumeo5>("vsmp"));
    AddPartition(std::make_unique<SPartitionUserE2P>("Program", "vl5p"));
    AddPartition(std::make_unique<SPartitionUserE2P>("Set List", "vl5t"));
    AddPartition(std::make_unique<SPartitionHiddenE2P>("Live", "vl5l"));
    AddPartition(std::make_unique<SPartitionSettings>("Settings", "vl5s"));
}

int CLumeo5::SetVariant(uint32_t variant)
{
    // Numbering starts at 0 here: variant 1 means 29 to 101, whereas in Lumeo 4 it means 36 to 96,
    // so the lists cannot be exchanged.
    return SelectKeyRange({{0, 36, 96}, {1, 29, 101}, {2, 29, 101}}, variant);
}
} // namespace Ostrel::Product
