#pragma once

#include <wx/string.h>

#include <utility>
#include <vector>

namespace Ostrel::USBManager
{
// A backup archive's frame: where it goes, how it is named and which partitions it holds
// ({partition index, whole-partition flag 0 or 1}).
struct SBackupInfo
{
    wxString m_dataFolder;
    wxString m_backupExtension;
    wxString m_backupName;
    wxString m_defaultArchiveName;
    std::vector<std::pair<int, int>> m_partitions;
};
} // namespace Ostrel::USBManager
