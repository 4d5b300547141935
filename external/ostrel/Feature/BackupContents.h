#pragma once

#include <functional>
#include <vector>

#include <wx/string.h>

namespace Ostrel::Feature
{
// Icons of the backup contents tree: indexes into the shared feature image list.
enum EContentsIcon : int
{
    IconSoundFile = 0,
    IconPianoSound = 1,
    IconSampLibSound = 2,
    IconFolder = 5,
    IconSettingsFile = 6,
};

// One node of the contents tree: a partition, a bank or a file.
struct SContentsNode
{
    wxString m_label;
    int m_icon = IconFolder;
    std::vector<SContentsNode> m_children;
};

// What an extracted backup archive holds, as the contents dialog shows it: the root ("Backup
// Root") holds a node per partition folder; a partition holds its bank folders and the files that
// lie directly in it; a bank folder named like its partition gives its files to the partition
// node; every file below a bank folder, at any depth, is a leaf named without its extension.
// Every file and folder is shown, hidden ones too, as the restore takes every file; names are
// sorted.
// isSettingsPartition tells, by partition name, whether the connected model keeps settings there.
SContentsNode ReadBackupContents(const wxString& workFolder,
                                 const std::function<bool(const wxString& partition)>& isSettingsPartition);
} // namespace Ostrel::Feature
