#pragma once

#include "FileManager/FileLocation.h"

#include <wx/string.h>

class wxArrayString;

namespace Ostrel::FileManager
{
class ICommandEx;
}
namespace Ostrel::FileStream
{
class CVokraFileInputStream;
}
namespace Ostrel::Product
{
struct SPartition;
}

namespace Ostrel::USBManager
{
// Checks local files against the connected model's rules before they are sent, and moves against
// the bank rule: the type the partition accepts, the file's content tag and version, and the bank a
// bank-bound file must stay in. A refusal leaves one message, the first failing file's. GUI thread,
// synchronous.
class CDownloadCheck
{
  public:
    // command: the instrument manager's command interface (not owned), which reads the partition caches.
    explicit CDownloadCheck(Ostrel::FileManager::ICommandEx* command) : m_command(command) {}

    // True when the partition accepts every file's extension.
    [[nodiscard]] bool CheckFileTypes(int partition, const wxArrayString& paths, wxString& message) const;
    // 0 when every file passes; else 7, 8, 9, 11 or 18 (command results).
    [[nodiscard]] int CheckFiles(const Ostrel::FileManager::SFileLocation& location, const wxArrayString& paths,
                                 wxString& message) const;
    // False when a move would take a file out of its bank in a bank-bound partition.
    [[nodiscard]] bool CheckMove(const Ostrel::FileManager::CFileLocations& sources,
                                 const Ostrel::FileManager::CFileLocations& targets, wxString& message) const;

    // The type message for a file type text and file name.
    wxString MakeTypeMessage(int partition, const wxString& type, const wxString& name) const;
    // The version message.
    wxString MakeVersionMessage(int partition, const wxString& type, int32_t version, const wxString& name) const;

  private:
    [[nodiscard]] bool ReadContentTag(Ostrel::FileStream::CVokraFileInputStream& stream, int partition,
                                      wxString& message) const;
    int CheckOneFile(const Ostrel::FileManager::SFileLocation& location, const wxString& path, wxString& message) const;
    bool IsValidPartition(int partition) const;
    // The cache's partition name; empty for an index outside the caches.
    wxString GetPartitionName(int partition) const;
    // The current product's rules for the partition of that index; never null.
    const Ostrel::Product::SPartition& GetProductPartition(int partition) const;
    // The bank's name from the partition record; empty for a bank the record does not list.
    wxString GetBankName(int partition, int bank) const;

    Ostrel::FileManager::ICommandEx* m_command;
};
} // namespace Ostrel::USBManager
