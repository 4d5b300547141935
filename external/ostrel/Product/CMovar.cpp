/*
 * Builds five generations of one family on a shared constructor. CMovarBase adds the partitions in
 * their widest form, with both piano types and the four-locations flag; each derived constructor
 * then sets its firmware limits and takes away or narrows what its generation lacks. That order is
 * required, since the later steps look up or loop over partitions that must already exist. Two
 * generations also read the firmware version from the key, because the location rule changes
 * within their range.
 */
#include "Product/CMovar.h"

#include "Common/SharedConstants.h"
#include "Product/SPartition.h"
#include "Product/detail/ModelRules.h"

#include <algorithm>
#include <iterator>

namespace Ostrel::Product
{
namespace
{
// Firmware from which a program no longer occupies four piano locations.
constexpr uint32_t MovarSingleLocationVersion = 412;
constexpr uint32_t MovarXTSingleLocationVersion = 510;

// An unknown version gives false, which keeps the four-locations flag; it is tested first so that
// its marker is not taken for a version number. For Movar, 411 gives false and 412 gives true.
bool HasSingleLocationPrograms(const SProductKey& key, uint32_t threshold)
{
    return key.osVersion != UnknownVersion && key.osVersion >= threshold;
}
} // namespace

CMovarBase::CMovarBase(const SProductKey& key) : CBankMappedProduct("Vokra Movar", key, detail::MovarBanks)
{
    m_converterExtensions = {"vpno", "vmp"};
    m_backupExtension = "vmb";
    m_backupName = "Vokra Movar Backup";

    AddPartition(std::make_unique<SPartitionNative>("Native (FFS)"));

    auto piano = std::make_unique<SPartitionPiano>("vpno");
    piano->m_fileTypes.Add("vmp");
    piano->m_fourLocations = true;
    piano->m_hasSortOrder = true;
    const int32_t sortOrder[SPartition::SortColumnCount] = {3, 4, 5, 0, 1, 2};
    // An array member cannot be assigned from another array, so the elements are copied.
    std::copy(std::begin(sortOrder), std::end(sortOrder), piano->m_sortOrder);
    AddPartition(std::move(piano));

    auto program = std::make_unique<SPartitionUserE2P>("Program", "vmpg");
    program->m_categorized = false;
    AddPartition(std::move(program));
    auto synth = std::make_unique<SPartitionUserE2P>("Synth", "vms");
    synth->m_categorized = false;
    AddPartition(std::move(synth));
}

void CMovarBase::SetSingleLocationPrograms()
{
    if (SPartition* piano = FindPartition(PartitionNamePiano))
        piano->m_fourLocations = false;
}

CMovarPreV400::CMovarPreV400(const SProductKey& key) : CMovarBase(key)
{
    m_minVersion = 312;
    // No recommendation exists for this generation; the version range of the product code takes
    // the newest class's.
    m_recommendedVersion = 312;
    m_maxVersion = 399;
    // Remove changes nothing where a list has no "vpno", so the loop can run over every partition.
    // Piano is left with "vmp".
    for (auto& entry : m_partitions)
        entry.second->m_fileTypes.Remove(CFileType("vpno"));
    // The second type matches no real file.
    m_converterExtensions = {"vmp", "XXXX"};
}

CMovar_PreVPNOv5::CMovar_PreVPNOv5(const SProductKey& key) : CMovarBase(key)
{
    m_minVersion = 400;
    m_recommendedVersion = 420;
    m_maxVersion = 499;
    // The threshold 412 lies inside 400 to 499, so firmware on both sides of it reaches this class
    // and the key has to decide.
    if (HasSingleLocationPrograms(key, MovarSingleLocationVersion))
        SetSingleLocationPrograms();
    SetFileTypeRange(PartitionNamePiano, "vpno", 400, 499, "4.x");
}

CMovar::CMovar(const SProductKey& key) : CMovarBase(key)
{
    m_minVersion = 500;
    m_recommendedVersion = 504;
    m_maxVersion = NoMaxVersion;
    // The key needs no test here: this generation starts at 500, above the threshold of 412.
    SetSingleLocationPrograms();
    SetFileTypeRange(PartitionNamePiano, "vpno", 400, 599, "4.x or 5.x");
}

CMovarXT_PreVPNOv5::CMovarXT_PreVPNOv5(const SProductKey& key) : CMovarBase(key)
{
    // Replaces the name "Vokra Movar" that the base constructor passed on.
    m_name = "Vokra Movar XT";
    m_minVersion = 400;
    m_recommendedVersion = 516;
    m_maxVersion = 549;
    if (HasSingleLocationPrograms(key, MovarXTSingleLocationVersion))
        SetSingleLocationPrograms();
    SetFileTypeRange(PartitionNamePiano, "vpno", 400, 499, "4.x");
}

CMovarXT::CMovarXT(const SProductKey& key) : CMovarBase(key)
{
    m_name = "Vokra Movar XT";
    m_minVersion = 550;
    m_recommendedVersion = 604;
    m_maxVersion = NoMaxVersion;
    SetSingleLocationPrograms();
    SetFileTypeRange(PartitionNamePiano, "vpno", 400, 599, "4.x or 5.x");
}
} // namespace Ostrel::Product
