#pragma once

#include "FileManager/FileLocation.h"
#include "Protocol/FileTransfer/File.h"

#include <cstdint>
#include <vector>
#include <wx/string.h>

namespace Ostrel::FileManager
{
class ICommandEx;
}

// Questions about the sounds that programs use, answered over the file manager's partition caches.
namespace Ostrel::LibrarianCtrl
{
// One dependency of a program with the name of the partition its sound lives in.
class CDependencyRef
{
  public:
    CDependencyRef(const Ostrel::Protocol::FileTransfer::SDependency& dependency, const wxString& partitionName)
        : m_dependency(&dependency), m_partitionName(partitionName)
    {
    }
    bool HasSound() const;
    // Only a dependency on a stored name can be found; file receives the cache's item.
    bool Find(const Ostrel::FileManager::ICommandEx& command,
              const Ostrel::Protocol::FileTransfer::CFile** file = nullptr) const;
    // The stored name, the factory name of a built-in sound ("(Unknown)" when not known), "(No
    // sound)", or "ERROR: Status %d".
    wxString GetName() const;
    // Whether the dependency refers to the sound file: a file of the sound's partition named by its
    // stored name, or a factory sound whose name hashes as the file's name does, or whose name in
    // the name table is the file's. Every question about which programs use a sound asks this.
    bool RefersTo(const Ostrel::Protocol::FileTransfer::CFile& sound) const;
    // The file of the instrument the dependency refers to, of either kind; null when there is none.
    const Ostrel::Protocol::FileTransfer::CFile* Locate(const Ostrel::FileManager::ICommandEx& command) const;

  private:
    const Ostrel::Protocol::FileTransfer::SDependency* m_dependency;
    wxString m_partitionName;
};

class CDepWalker
{
  public:
    enum EResult : int
    {
        Ok = 0,
        NotRead = 1,      // FindUsers: a program's dependency list has not been read yet
        NotFound = 2,     // FindUsers: no file at the location
        BadPartition = 2, // Walk: a dependency names a partition beyond the partition count
    };
    explicit CDepWalker(const Ostrel::FileManager::ICommandEx& command) : m_command(command) {}

    // Sorts the program's dependencies into those found and those missing; sounds of status 3 are
    // left out of both.
    int Walk(const Ostrel::Protocol::FileTransfer::CFile& program,
             std::vector<Ostrel::Protocol::FileTransfer::SDependency>& found,
             std::vector<Ostrel::Protocol::FileTransfer::SDependency>& missing) const;
    // Appends the location of every program that uses the file at the location (once per program).
    int FindUsers(const Ostrel::FileManager::SFileLocation& location, Ostrel::FileManager::CFileLocations& users) const;

  private:
    const Ostrel::FileManager::ICommandEx& m_command;
};

// The partition's keeps-file-dates rule of the connected product.
bool PartitionHasFileDates(const Ostrel::FileManager::ICommandEx& command, int partition);
// Bytes a file occupies on the partition: whole blocks of (size + overhead).
uint32_t RoundUpToBlocks(uint32_t blockSize, uint32_t overhead, uint32_t size);
} // namespace Ostrel::LibrarianCtrl
