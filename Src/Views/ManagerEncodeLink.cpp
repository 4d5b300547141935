/*
 * Passes calls on to the manager, converting between SLocation and the manager's own partition,
 * bank and location triple. Only FindFile does work of its own, by searching the cached file list
 * of one partition.
 */
#include "Views/ManagerEncodeLink.h"

#include "FileManager/SPartitionCache.h"
#include "Protocol/FileTransfer/File.h"
#include "USBManager/Manager.h"

bool CManagerEncodeLink::IsReady() const
{
    return m_manager.IsReady();
}

int CManagerEncodeLink::GetPartitionCount() const
{
    return m_manager.GetPartitionCount();
}

wxString CManagerEncodeLink::GetPartitionName(int index) const
{
    return m_manager.GetPartitionName(index);
}

int CManagerEncodeLink::GetFileTransferVersion() const
{
    return m_manager.GetFileTransferVersion();
}

int CManagerEncodeLink::Download(const SLocation& destination, const wxArrayString& files, int flags)
{
    // The braces are filled by position, so the order partition, bank, location has to match the
    // manager's type.
    return m_manager.Download({destination.partition, destination.bank, destination.location}, files, flags);
}

int CManagerEncodeLink::DownloadIfChanged(int partition, const wxArrayString& files)
{
    return m_manager.DownloadIfChanged(partition, files);
}

wxString CManagerEncodeLink::GetResultText(int code) const
{
    return m_manager.GetResultText(code);
}

wxString CManagerEncodeLink::GetFailureText() const
{
    return m_manager.GetBatchFailureText();
}

bool CManagerEncodeLink::FindFile(int partition, const wxString& fileName, SLocation& found) const
{
    // The cache comes back as a reference, which cannot express a missing partition, so the index
    // is checked first. On a false result `found` is left untouched.
    if (partition < 0 || partition >= m_manager.GetPartitionCount())
        return false;
    const Ostrel::FileManager::SPartitionCache& cache = m_manager.GetPartitionConst(partition);
    for (auto it = cache.FilesBegin(); it != cache.FilesEnd(); ++it)
    {
        const Ostrel::Protocol::FileTransfer::CFile& file = *it->second;
        // The comparison is exact, including case, and the first match in the cache's order ends
        // the search.
        if (file.GetFileName() == fileName)
        {
            found = {file.GetPartition(), file.GetBank(), file.GetLocation()};
            return true;
        }
    }
    return false;
}

int CManagerEncodeLink::SetFocus(const SLocation& location)
{
    return m_manager.SetFocus({location.partition, location.bank, location.location});
}
