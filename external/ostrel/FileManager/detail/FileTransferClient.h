#pragma once

#include "Protocol/FileTransfer/File.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/string.h>

class wxInputStream;
class wxOutputStream;

namespace Druvo::Port
{
class CPortBase;
}
namespace Ostrel::Protocol::FileTransfer
{
class IFileTransfer;
}

namespace Ostrel::FileManager::detail
{
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::SDependency;
using Ostrel::Protocol::FileTransfer::SFileKey;

// The file-transfer client operations the file manager calls: the real client in the program, a
// recording fake in tests. Results are the client's (0 sent, 3 busy, 4 partition error).
class IFileTransferClient
{
  public:
    virtual ~IFileTransferClient() = default;
    [[nodiscard]] virtual int SendReset() = 0;
    virtual int GetPartitionList() = 0;
    virtual int Begin(int partition) = 0;
    virtual int End(int partition) = 0;
    virtual int PartStateOnly(int partition) = 0;
    virtual int PartStateAndFileList(int partition) = 0;
    virtual int GetFileInfo(const SFileKey& key) = 0;
    [[nodiscard]] virtual int Delete(const SFileKey& key) = 0;
    virtual int Convert(const SFileKey& key) = 0;
    [[nodiscard]] virtual int Copy(const SFileKey& key, const SFileKey& target) = 0;
    virtual int Move(const SFileKey& key, const SFileKey& target) = 0;
    [[nodiscard]] virtual int Swap(const SFileKey& key, const SFileKey& other) = 0;
    virtual int Rename(const SFileKey& key, const wxString& name) = 0;
    [[nodiscard]] virtual int SetFocus(const SFileKey& key) = 0;
    virtual int GetFocus(int partition) = 0;
    [[nodiscard]] virtual int SetCategory(const SFileKey& key, int category) = 0;
    virtual int GetDependency(const SFileKey& key) = 0;
    [[nodiscard]] virtual int SetDependency(const SFileKey& key, const std::vector<SDependency>& list) = 0;
    virtual int InvalidateEnable(int partition, bool on) = 0;
    // item, stream: not owned; they live until the completion.
    [[nodiscard]] virtual int Upload(const SFileKey& key, CFile* item, wxOutputStream* stream) = 0;
    virtual int Download(const CFile& item, wxInputStream* stream) = 0;
    [[nodiscard]] virtual int Erase(int partition, uint32_t blocks) = 0;
    virtual int Format(int partition) = 0;
    virtual void ClearPending() = 0;
    virtual wxString GetResultText(int result) const = 0;
    virtual int GetProtocolVersion() const = 0;
    virtual void SetProtocolVersion(int version) = 0;
};

// The program's client on the connection's port (not owned), reporting to listener (not owned).
std::unique_ptr<IFileTransferClient> MakeFileTransferClient(Druvo::Port::CPortBase* port,
                                                            Ostrel::Protocol::FileTransfer::IFileTransfer* listener);
} // namespace Ostrel::FileManager::detail
