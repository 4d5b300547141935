#pragma once

#include "FileManager/FileLocation.h"

#include <cstdint>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

namespace Ostrel::FileManager
{
struct SPartitionCache;
}

namespace Ostrel::Feature
{
// One instrument file of an extracted backup archive.
struct SArchiveFile
{
    wxString m_path;
    wxString m_name;                               // without extension: the name on the instrument
    Ostrel::FileManager::SFileLocation m_location; // where its header says it belongs
    uint32_t m_size = 0;
};

// The work that makes the instrument's partitions match an archive: deletes, swaps (first[i] with
// second[i]) and moves (from[i] to to[i]), to be run in this order, then the downloads.
struct SRestorePlan
{
    Ostrel::FileManager::CFileLocations m_delete;
    Ostrel::FileManager::CFileLocations m_moveFrom;
    Ostrel::FileManager::CFileLocations m_moveTo;
    Ostrel::FileManager::CFileLocations m_swapFirst;
    Ostrel::FileManager::CFileLocations m_swapSecond;
    wxArrayString m_downloads;
};

// Plans one partition from its archive files (in listing order) and its cache. With isWhole every
// cached file is deleted and every archive file downloaded. Otherwise cached files whose name the
// archive lacks are deleted; a cached file the archive places elsewhere is moved there when that
// place will be free (empty, or emptied by a delete or a move), else swapped with what lies
// there, once per pair; every archive file is downloaded (the file manager skips unchanged ones).
void PlanPartitionRestore(const std::vector<SArchiveFile>& files, int partition, bool isWhole,
                          const Ostrel::FileManager::SPartitionCache& cache, SRestorePlan& plan);

// Blocks the files take in the partition: ceil((size + per-file overhead) / block size) each.
uint64_t BlocksNeeded(const std::vector<SArchiveFile>& files, uint32_t blockSize, uint32_t fileOverhead);
} // namespace Ostrel::Feature
