/*
 * Passes each operation of IFileTransferClient on to a CFileTransfer held by value, so that the
 * file manager depends on the interface and not on the protocol class. MakeFileTransferClient is
 * the way in: it builds the adapter and returns it as the interface, while the class itself stays
 * in an unnamed namespace. Results come back unchanged, and nothing is queued, retried or checked
 * on the way.
 */
#include "FileManager/detail/FileTransferClient.h"

#include "Protocol/FileTransfer/FileTransfer.h"

namespace Ostrel::FileManager::detail
{
namespace
{
using Ostrel::Protocol::FileTransfer::CFileTransfer;

class CFileTransferClient : public IFileTransferClient
{
  public:
    // Both pointers go straight to m_client and are not deleted here, so the caller keeps port and
    // listener alive as long as this object.
    CFileTransferClient(Druvo::Port::CPortBase* port, Ostrel::Protocol::FileTransfer::IFileTransfer* listener)
        : m_client(port, listener)
    {
    }
    int SendReset() override { return m_client.SendReset(); }
    int GetPartitionList() override { return m_client.GetPartitionList(); }
    int Begin(int partition) override { return m_client.Begin(partition); }
    int End(int partition) override { return m_client.End(partition); }
    int PartStateOnly(int partition) override { return m_client.PartStateOnly(partition); }
    int PartStateAndFileList(int partition) override { return m_client.PartStateAndFileList(partition); }
    int GetFileInfo(const SFileKey& key) override { return m_client.GetFileInfo(key); }
    int Delete(const SFileKey& key) override { return m_client.Delete(key); }
    int Convert(const SFileKey& key) override { return m_client.Convert(key); }
    int Copy(const SFileKey& key, const SFileKey& target) override { return m_client.Copy(key, target); }
    int Move(const SFileKey& key, const SFileKey& target) override { return m_client.Move(key, target); }
    int Swap(const SFileKey& key, const SFileKey& other) override { return m_client.Swap(key, other); }
    int Rename(const SFileKey& key, const wxString& name) override { return m_client.Rename(key, name); }
    int SetFocus(const SFileKey& key) override { return m_client.SetFocus(key); }
    int GetFocus(int partition) override { return m_client.GetFocus(partition); }
    int SetCategory(const SFileKey& key, int category) override { return m_client.SetCategory(key, category); }
    int GetDependency(const SFileKey& key) override { return m_client.GetDependency(key); }
    int SetDependency(const SFileKey& key, const std::vector<SDependency>& list) override
    {
        return m_client.SetDependency(key, list);
    }
    int InvalidateEnable(int partition, bool on) override { return m_client.InvalidateEnable(partition, on); }
    // A result of 0 means sent, not finished, so the caller must not free item or stream when this
    // returns.
    int Upload(const SFileKey& key, CFile* item, wxOutputStream* stream) override
    {
        return m_client.Upload(key, item, stream);
    }
    int Download(const CFile& item, wxInputStream* stream) override { return m_client.Download(item, stream); }
    int Erase(int partition, uint32_t blocks) override { return m_client.Erase(partition, blocks); }
    int Format(int partition) override { return m_client.Format(partition); }
    void ClearPending() override { m_client.ClearPending(); }
    // A static function of CFileTransfer, so the text does not depend on the state of m_client.
    wxString GetResultText(int result) const override { return CFileTransfer::GetResultText(result); }
    int GetProtocolVersion() const override { return m_client.GetVersion(); }
    void SetProtocolVersion(int version) override { m_client.SetProtocolVersion(version); }

  private:
    // Held by value: it is built and destroyed with the adapter, and two adapters share no client
    // object.
    CFileTransfer m_client;
};
} // namespace

std::unique_ptr<IFileTransferClient> MakeFileTransferClient(Druvo::Port::CPortBase* port,
                                                            Ostrel::Protocol::FileTransfer::IFileTransfer* listener)
{
    return std::make_unique<CFileTransferClient>(port, listener);
}
} // namespace Ostrel::FileManager::detail
