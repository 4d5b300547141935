#pragma once

#include "FileManager/FileLocation.h"

#include <vector>

#include <wx/string.h>

class wxArrayString;

namespace Ostrel::FileStream
{
class CVokraFileOutputStream;
}
namespace Ostrel::Protocol::FileTransfer
{
struct SDependency;
}

namespace Ostrel::FileManager
{
class ICallback;

// The file commands and queries on the connected instrument. Implemented by the file manager, by
// the instrument manager (which queues each command as a request) and by the partition panel (a
// façade for its lists). GUI thread only. Commands answer an ECommandResult; a command that answers
// 0 reports its progress and end through ICallback.
class ICommand
{
  public:
    virtual ~ICommand() = default;

    // Registers the listener of a partition: 0; 1 when the file manager is busy; 5 when another
    // listener is registered. The listener is not owned and must outlive its registration.
    virtual int AddCallback(int partition, ICallback* callback) = 0;
    // Sends the files of the list that differ from those on the instrument; 2 when none does.
    [[nodiscard]] virtual int DownloadIfChanged(int partition, const wxArrayString& paths) = 0;
    // Sends files to the destination. mode: 0 refuses existing names, 1 replaces files of the same
    // name, other values ignore names.
    [[nodiscard]] virtual int Download(const SFileLocation& destination, const wxArrayString& paths, int mode) = 0;
    // Fetches files into folder (empty: the data folder); flat puts them all in that folder.
    [[nodiscard]] virtual int Upload(const CFileLocations& locations, bool flat, const wxString& folder) = 0;
    // Fetches one file into an instrument-file output stream. The caller keeps ownership of the
    // stream and keeps it alive until the upload has been reported; the file manager closes it.
    [[nodiscard]] virtual int UploadStream(const SFileLocation& location,
                                           Ostrel::FileStream::CVokraFileOutputStream* stream) = 0;
    virtual int Delete(const CFileLocations& locations) = 0;
    // Swaps first[i] with second[i]; both lists have the same length.
    [[nodiscard]] virtual int Swap(const CFileLocations& first, const CFileLocations& second) = 0;
    virtual int Move(const CFileLocations& sources, const CFileLocations& destinations) = 0;
    // Copies within one partition.
    [[nodiscard]] virtual int Copy(const CFileLocations& sources, const CFileLocations& destinations) = 0;
    virtual int Rename(const CFileLocations& locations, const wxArrayString& names) = 0;
    [[nodiscard]] virtual int RenameV4(const CFileLocations& locations, const wxArrayString& names,
                                       const std::vector<int>& categories) = 0;
    // Converts program files to the partition's current program version.
    [[nodiscard]] virtual int Convert(const CFileLocations& locations) = 0;
    // Frees the deleted space of a partition.
    [[nodiscard]] virtual int Erase(int partition) = 0;
    virtual int Format(int partition) = 0;
    // Reads the dependency lists of files of one partition.
    virtual int GetDependency(const CFileLocations& locations) = 0;
    [[nodiscard]] virtual int
    SetDependency(const SFileLocation& location,
                  const std::vector<Ostrel::Protocol::FileTransfer::SDependency>& dependencies) = 0;
    // Re-reads a partition's state and file list (PartitionAllRegistered: every registered one).
    virtual int GetPartitionStateAndFileList(int partition) = 0;
    // Text of a command result (GetCommandResultText).
    virtual wxString GetResultText(int code) const = 0;
    // Selects a location on the instrument.
    [[nodiscard]] virtual int SetFocus(const SFileLocation& location) = 0;
    // Reads the location selected on the instrument.
    virtual int GetFocus(int partition) = 0;
    [[nodiscard]] virtual int SetCategory(const CFileLocations& locations, const std::vector<int>& categories) = 0;
    // Detail of the last failure.
    virtual wxString GetLastError() const = 0;
};
} // namespace Ostrel::FileManager
