/*
 * Keeps one slot per feature bit and stands between the feature objects and the instrument
 * manager. CreateAll fills the enabled slots through the client factory; a feature then calls back
 * with itself as first argument, and for its start and end FindBit turns that pointer into the bit
 * passed to m_handler. Status, message, progress and file reports go through without that lookup.
 * m_isRunning decides which feature counts as active and receives errors. Releasing only moves
 * objects to m_retired, so pointers from GetFeature outlive the slot.
 */
#include "USBManager/FeatureHandler.h"

#include "FileManager/ICommandEx.h"
#include "FileManager/SPartitionCache.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Product/SPartition.h"
#include "USBManager/ClientFactory.h"
#include "USBManager/IFeatureHandler.h"

#include <cmath>

#include <wx/datetime.h>

namespace Ostrel::USBManager
{
namespace
{
// Features that lack Restore or Download answer the same value, so a caller can't tell a missing
// feature from one without the operation.
constexpr int FeatureNotAvailable = 4;
} // namespace

wxString GetFeatureName(int bit)
{
    switch (bit)
    {
    case FeatureUnused:
        return "Unused";
    case FeatureBackup:
        return "Backup";
    case FeatureBundle:
        return "Bundle";
    case FeatureReplace:
        return "Replace";
    case FeatureExport:
        return "Export";
    case FeatureProgramConvert:
        return "Program Convert";
    default:
        return "Unknown feature";
    }
}

int GetFeatureSlot(int bit)
{
    if (bit <= 0)
        return -1;
    // Truncation gives a combined value the slot of its highest bit: 8 gives 3, and 6 (Backup and
    // Bundle) gives 2, the Bundle slot. Pass single bits.
    return static_cast<int>(std::log(static_cast<double>(bit)) / std::log(2.0));
}

int GetFeatureBit(int slot)
{
    return 1 << slot;
}

wxString FormatDate(const wxDateTime& date)
{
    return date.Format("%Y-%m-%d", wxDateTime::Local);
}

CFeatureHandler::CFeatureHandler(int mask, IFeatureHandler* handler, IClientFactory* factory)
    : m_handler(handler), m_factory(factory), m_mask(mask)
{
}

CFeatureHandler::~CFeatureHandler()
{
    // The slots are emptied first, so a feature that reports its end while being deleted is no
    // longer found by FindBit and the report is dropped.
    ReleaseAll();
    m_retired.clear();
}

bool CFeatureHandler::IsEnabled(int bit) const
{
    // Comparing with bit rather than testing for non-zero demands all the bits of a combined
    // value; an argument of 0 therefore counts as enabled.
    return (m_mask & bit) == bit;
}

IFeatureObject* CFeatureHandler::GetFeature(int bit) const
{
    const int slot = GetFeatureSlot(bit);
    // A bit beyond the known features ends here: 64 gives slot 6, one past the last, and so
    // nullptr.
    if (slot < 0 || slot >= SlotCount)
        return nullptr;
    return m_features[static_cast<size_t>(slot)].get();
}

bool CFeatureHandler::IsActive() const
{
    for (int slot = 0; slot < SlotCount; ++slot)
        if (IsEnabled(GetFeatureBit(slot)) && m_isRunning[static_cast<size_t>(slot)])
            return true;
    return false;
}

IFeatureObject* CFeatureHandler::GetActiveFeature() const
{
    for (int slot = 0; slot < SlotCount; ++slot)
        if (IsEnabled(GetFeatureBit(slot)) && m_isRunning[static_cast<size_t>(slot)])
            return m_features[static_cast<size_t>(slot)].get();
    return nullptr;
}

void CFeatureHandler::ForwardError(const wxString& status, const wxString& title, const wxString& message)
{
    for (int slot = 0; slot < SlotCount; ++slot)
        if (IsEnabled(GetFeatureBit(slot)) && m_isRunning[static_cast<size_t>(slot)] &&
            m_features[static_cast<size_t>(slot)])
            m_features[static_cast<size_t>(slot)]->OnFeatureError(status, title, message);
}

int CFeatureHandler::DownloadBundle(const wxString& path, const Ostrel::FileManager::SFileLocation& location)
{
    IFeatureObject* bundle = GetFeature(FeatureBundle);
    return bundle ? bundle->Download(path, location) : FeatureNotAvailable;
}

int CFeatureHandler::RestoreBackup(const wxString& path)
{
    IFeatureObject* backup = GetFeature(FeatureBackup);
    return backup ? backup->Restore(path) : FeatureNotAvailable;
}

void CFeatureHandler::CreateAll(Ostrel::FileManager::ICommandEx& command)
{
    for (int slot = 0; slot < SlotCount; ++slot)
        if (IsEnabled(GetFeatureBit(slot)))
            CreateFeature(GetFeatureBit(slot), command);
}

void CFeatureHandler::CreateFeature(int bit, Ostrel::FileManager::ICommandEx& command)
{
    // The Unused bit never gets an object, and without a factory every slot stays empty even when
    // its bit is enabled.
    if (bit == FeatureUnused || !m_factory)
        return;
    const int slot = GetFeatureSlot(bit);
    if (slot < 0 || slot >= SlotCount)
        return;
    std::unique_ptr<IFeatureObject> feature;
    if (bit == FeatureBackup)
    {
        // This local lives only for the factory call, so the feature must copy what it wants to
        // keep from the pointer.
        const SBackupInfo backup = MakeBackupInfo(command);
        feature = m_factory->CreateFeature(bit, command, *this, &backup);
    }
    else
        feature = m_factory->CreateFeature(bit, command, *this, nullptr);
    m_isRunning[static_cast<size_t>(slot)] = false;
    // A second synchronisation can find the slot still filled. The old object is retired instead
    // of deleted because its own code may still be on the call stack.
    if (m_features[static_cast<size_t>(slot)])
        m_retired.push_back(std::move(m_features[static_cast<size_t>(slot)]));
    m_features[static_cast<size_t>(slot)] = std::move(feature);
}

SBackupInfo CFeatureHandler::MakeBackupInfo(Ostrel::FileManager::ICommandEx& command) const
{
    const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
    SBackupInfo info;
    info.m_dataFolder = command.GetDataFolder();
    info.m_backupExtension = product->GetBackupExtension();
    info.m_backupName = product->GetBackupName();
    // The dot is added here, so the extension is expected without one; with extension "abc" the
    // name reads like "Backup 2024-03-05.abc".
    info.m_defaultArchiveName = "Backup " + FormatDate(wxDateTime::Now()) + "." + info.m_backupExtension;
    const int count = command.GetPartitionCount();
    for (int index = 0; index < count && index < Ostrel::FileManager::MaxPartitionCount; ++index)
    {
        const Ostrel::FileManager::SPartitionCache& cache = command.GetPartitionConst(index);
        if (!product->GetPartition(cache.GetName())->m_backup)
            continue;
        const auto& flags = cache.GetRecord().m_info;
        // The value is 0 only for a partition that keeps file dates and forbids duplicate names;
        // either condition missing gives 1.
        const int isWhole = flags.m_keepsFileDates && !flags.m_duplicateNamesAllowed ? 0 : 1;
        info.m_partitions.emplace_back(index, isWhole);
    }
    return info;
}

// Clearing the flag along with the slot makes IsActive false at once. A retired feature's later
// start or end is ignored, as FindBit no longer knows it, but its status and progress reports
// still reach m_handler.
void CFeatureHandler::ReleaseAll()
{
    for (int slot = 0; slot < SlotCount; ++slot)
        if (IsEnabled(GetFeatureBit(slot)) && m_features[static_cast<size_t>(slot)])
        {
            m_isRunning[static_cast<size_t>(slot)] = false;
            m_retired.push_back(std::move(m_features[static_cast<size_t>(slot)]));
        }
}

void CFeatureHandler::Reset()
{
    // This comes before the release so that a FeatureEnded sent from inside OnDisconnected still
    // finds its slot and reaches the instrument manager.
    if (IFeatureObject* running = GetActiveFeature())
        running->OnDisconnected();
    ReleaseAll();
}

int CFeatureHandler::FindBit(const IFeatureObject* feature) const
{
    for (int slot = 0; slot < SlotCount; ++slot)
        if (feature && m_features[static_cast<size_t>(slot)].get() == feature)
            return GetFeatureBit(slot);
    return 0;
}

void CFeatureHandler::FeatureStarted(IFeatureObject* feature)
{
    const int bit = FindBit(feature);
    if (bit == 0)
        return;
    // The flag is set after the call, so while m_handler handles the start, IsActive is still
    // false and GetActiveFeature doesn't return this feature.
    m_handler->FeatureStarted(bit);
    m_isRunning[static_cast<size_t>(GetFeatureSlot(bit))] = true;
}

void CFeatureHandler::FeatureEnded(IFeatureObject* feature)
{
    const int bit = FindBit(feature);
    // A feature that never started (a refused request) has nothing to end: the windows would
    // read its end as a finished operation.
    if (bit == 0 || !m_isRunning[static_cast<size_t>(GetFeatureSlot(bit))])
        return;
    // Cleared before the call, so m_handler already sees the feature as inactive and a repeated
    // end report stops at the check above.
    m_isRunning[static_cast<size_t>(GetFeatureSlot(bit))] = false;
    m_handler->FeatureEnded(bit);
}

void CFeatureHandler::SetStatusText(IFeatureObject*, const wxString& text)
{
    m_handler->SetStatusText(text);
}

void CFeatureHandler::ShowMessage(IFeatureObject*, const wxString& message, const wxString& caption)
{
    m_handler->ShowFeatureMessage(message, caption);
}

int CFeatureHandler::Progress(IFeatureObject*, const Ostrel::FileManager::SProgressInfo& progress)
{
    return m_handler->Progress(progress) ? 1 : 0;
}

void CFeatureHandler::EnableCancel(IFeatureObject*, bool isEnabled)
{
    m_handler->EnableCancel(isEnabled);
}

void CFeatureHandler::FilesChanged(IFeatureObject*, const Ostrel::FileManager::CFileLocations& locations)
{
    m_handler->FilesChanged(locations);
}
} // namespace Ostrel::USBManager
