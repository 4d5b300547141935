/*
 * Walks an extracted backup on disk and builds the tree of labelled nodes to show for it.
 * ReadBackupContents makes a node for each partition folder, picks one icon for all files of that
 * partition, and hands every folder inside it to AddFiles, which flattens whatever lies below into
 * the node it is given. Nodes are plain values, so each one is filled before it is copied into its
 * parent.
 */
#include "Feature/BackupContents.h"

#include "Common/SharedConstants.h"
#include "FileSystem/FileSystem.h"

#include <wx/arrstr.h>
#include <wx/filename.h>

namespace Ostrel::Feature
{
namespace
{
// Appends to the node's children, so calls for several folders can gather in one node. A folder's
// own files come before those of its subfolders.
void AddFiles(const wxString& folder, int icon, SContentsNode& node)
{
    wxArrayString folders;
    wxArrayString files;
    Ostrel::FileSystem::ListFolder(folder, folders, files);
    for (const wxString& file : files)
        node.m_children.push_back({wxFileName(file).GetName(), icon, {}});
    for (const wxString& sub : folders)
        AddFiles(folder + "/" + sub, icon, node);
}

int FileIcon(const wxString& partition, const std::function<bool(const wxString&)>& isSettingsPartition)
{
    if (partition == PartitionNamePiano)
        return IconPianoSound;
    if (partition == PartitionNameSampLib)
        return IconSampLibSound;
    // An empty function is accepted and means no settings partition; calling it untested would
    // throw.
    return isSettingsPartition && isSettingsPartition(partition) ? IconSettingsFile : IconSoundFile;
}
} // namespace

SContentsNode ReadBackupContents(const wxString& workFolder,
                                 const std::function<bool(const wxString& partition)>& isSettingsPartition)
{
    SContentsNode root{"Backup Root", IconFolder, {}};
    wxArrayString partitions;
    wxArrayString ignored;
    Ostrel::FileSystem::ListFolder(workFolder, partitions, ignored);
    for (const wxString& partition : partitions)
    {
        const wxString partitionFolder = workFolder + "/" + partition;
        const int icon = FileIcon(partition, isSettingsPartition);
        SContentsNode node{partition, IconFolder, {}};
        wxArrayString banks;
        wxArrayString loose;
        Ostrel::FileSystem::ListFolder(partitionFolder, banks, loose);
        for (const wxString& bank : banks)
        {
            if (bank == partition)
            {
                // Piano/Piano/a.x becomes the leaf "a" right under "Piano".
                AddFiles(partitionFolder + "/" + bank, icon, node);
                continue;
            }
            SContentsNode bankNode{bank, IconFolder, {}};
            AddFiles(partitionFolder + "/" + bank, icon, bankNode);
            node.m_children.push_back(bankNode);
        }
        // The restore downloads files lying directly in a partition's folder too: they are shown.
        for (const wxString& file : loose)
            node.m_children.push_back({wxFileName(file).GetName(), icon, {}});
        root.m_children.push_back(node);
    }
    return root;
}
} // namespace Ostrel::Feature
