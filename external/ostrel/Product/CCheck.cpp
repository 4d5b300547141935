/*
 * Tests the cached files of a partition and picks the message for the user. CCheckList::Run calls
 * CheckPartition on its checks in order and stops at the first failure; the default CheckPartition
 * in turn calls the virtual CheckFile for the files. One check writes to the cache instead of
 * failing, so its place in the list matters: it has to run before the status check that is to see
 * its changes.
 */
#include "Product/CCheck.h"

#include "FileManager/SPartitionCache.h"
#include "Protocol/FileTransfer/File.h"

namespace Ostrel::Product
{
namespace
{
using Ostrel::Protocol::FileTransfer::CFile;

// Where the empty-partition message sends the user for content.
constexpr const char* ContentWebSite = "www.tessary.example";

bool IsPianoSound(const CFile& file)
{
    // The false argument makes the comparison ignore case, so "VPNO" counts too.
    return Ostrel::Protocol::FileTransfer::FourCCToString(file.GetType()).IsSameAs("vpno", false);
}
} // namespace

bool CCheck::CheckPartition(Ostrel::FileManager::SPartitionCache& cache)
{
    for (auto it = cache.FilesBegin(); it != cache.FilesEnd(); ++it)
        if (!CheckFile(*it->second))
            return false;
    return true;
}

CCheckFileStatus::CCheckFileStatus() : CCheck(MessageSoundsSeemBroken, KindFileStatus) {}

bool CCheckFileStatus::CheckFile(const CFile& file)
{
    // Each failing branch sets m_message, so the text left by an earlier failure is not reported
    // for a new one.
    switch (file.GetStatus())
    {
    case CFile::StatusOk:
        return true;
    case CFile::StatusBrokenChecksum:
        m_message = MessageSoundsBroken;
        return false;
    case CFile::StatusUnsupportedVersion:
    case CFile::StatusUnsupportedType:
        m_message = MessageSoundsNotCompatible;
        return false;
    default:
        m_message = MessageSoundsSeemBroken;
        return false;
    }
}

CCheckFileCntNonZero::CCheckFileCntNonZero()
    : CCheck(
          wxString("Warning: This partition does not contain any sounds.\nPlease download apropriate content from ") +
              ContentWebSite + " and download it to your Vokra unit.",
          KindFileCountNonZero)
{
}

bool CCheckFileCntNonZero::CheckFile(const CFile&)
{
    return true;
}

bool CCheckFileCntNonZero::CheckPartition(Ostrel::FileManager::SPartitionCache& cache)
{
    return cache.GetFileCount() > 0;
}

CCheckFileVersion::CCheckFileVersion(uint32_t minVersion, const wxString& message)
    : CCheck(message, KindFileVersion), m_minVersion(minVersion)
{
}

bool CCheckFileVersion::CheckFile(const CFile& file)
{
    // A stored version of -1 becomes 4294967295 here and so passes whatever the minimum.
    return uint32_t(file.GetVersion()) >= m_minVersion;
}

CCheckOldPedalSounds::CCheckOldPedalSounds()
    : CCheck("No error message will be printed for this check", KindOldPedalSounds)
{
}

bool CCheckOldPedalSounds::CheckFile(const CFile& file)
{
    if (!IsPianoSound(file) || file.GetStatus() == CFile::StatusOk)
        return true;
    m_status = file.GetStatus();
    return false;
}

bool CCheckOldPedalSounds::CheckPartition(Ostrel::FileManager::SPartitionCache& cache)
{
    // The inherited loop calls this class's CheckFile, which stores the status of the first bad
    // piano sound. If three piano sounds have the statuses ok, A and B, the loop stops at A and
    // all three are then set to A; files of other types keep theirs.
    if (CCheck::CheckPartition(cache))
        return true;
    for (auto it = cache.FilesBegin(); it != cache.FilesEnd(); ++it)
        if (IsPianoSound(*it->second))
            it->second->SetStatus(m_status);
    return true;
}

bool CCheckList::Run(Ostrel::FileManager::SPartitionCache& cache)
{
    for (auto& check : m_items)
    {
        if (!check->CheckPartition(cache))
        {
            m_message = check->GetMessage();
            m_kind = check->GetKind();
            return false;
        }
    }
    return true;
}
} // namespace Ostrel::Product
