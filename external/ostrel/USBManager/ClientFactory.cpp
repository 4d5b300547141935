/*
 * Creates the objects that work on an instrument's connection: port managers, the file manager
 * session, the UI manager and the note and stroke clients. The three wrapper classes each hold one
 * protocol object or file manager by value and forward calls to it, so callers see only the
 * interface. A Create function hands the caller sole ownership of the object it makes. Ports and
 * listeners are raw pointers that this code does not free.
 */
#include "USBManager/ClientFactory.h"

#include "FileManager/CFileManager.h"
#include "Port/PortUSB.h"
#include "Protocol/InstrCtrl/InstrCtrl.h"
#include "Protocol/MIDIX/MIDIX.h"
#include "UIManager/UIManager.h"
#include "USBManager/FeatureObject.h"
#include "USBManager/PortManager.h"
#include "USBManager/PortManagerMulti.h"

namespace Ostrel::USBManager
{
namespace
{
// Calls go down to the CMIDIX through this wrapper; the listener is given to the CMIDIX itself and
// is not kept here.
class CNoteEventClient : public INoteEventClient
{
  public:
    CNoteEventClient(Ostrel::Port::CPortUSB* port, Ostrel::Protocol::MIDIX::IMIDIX* listener) : m_client(port, listener)
    {
    }
    void UpstreamEnable(bool isEnabled) override { m_client.UpstreamEnable(isEnabled); }

  private:
    Ostrel::Protocol::MIDIX::CMIDIX m_client;
};

// Same arrangement as CNoteEventClient, around a CInstrCtrl: only the enable call is forwarded,
// and the listener is passed on at construction.
class CStrokeClient : public IStrokeClient
{
  public:
    CStrokeClient(Ostrel::Port::CPortUSB* port, Ostrel::Protocol::InstrCtrl::IInstrCtrl* listener)
        : m_client(port, listener)
    {
    }
    void StrokePlayedEnable(bool isEnabled) override { m_client.StrokePlayedEnable(isEnabled); }

  private:
    Ostrel::Protocol::InstrCtrl::CInstrCtrl m_client;
};
// The file manager of a connection, as the instrument manager drives it.
class CFileManagerSession : public IFileManagerSession
{
  public:
    using CFileLocations = Ostrel::FileManager::CFileLocations;
    using SFileLocation = Ostrel::FileManager::SFileLocation;

    // The port is used only to construct the file manager; the session keeps no pointer of its
    // own.
    explicit CFileManagerSession(Ostrel::Port::CPortUSB* port) : m_fm(port) {}

    // From here on each method passes its arguments on unchanged and returns the file manager's
    // answer as it is. The session adds no checks and keeps no state besides m_fm; override makes
    // the compiler refuse a signature that no longer fits the interface.
    void SetConverter(const Ostrel::FileStream::IConvert* converter) override { m_fm.SetConverter(converter); }
    void SetOwner(Ostrel::FileManager::IFileManagerOwner* owner) override { m_fm.SetOwner(owner); }
    void SetProtocolVersion(int version) override { m_fm.SetProtocolVersion(version); }
    int GetPartitionList() override { return m_fm.GetPartitionList(); }
    int InvalidatePartition(int partition) override { return m_fm.InvalidatePartition(partition); }
    int InvalidateFile(const CFileLocations& locations) override { return m_fm.InvalidateFile(locations); }
    int EnableInvalidate() override { return m_fm.EnableInvalidate(); }
    int DisableInvalidate() override { return m_fm.DisableInvalidate(); }
    void SetFourLocationPartition(int partition) override { m_fm.SetFourLocationPartition(partition); }
    void SetBankRestricted(int partition, bool isRestricted) override
    {
        m_fm.SetBankRestricted(partition, isRestricted);
    }

    int AddCallback(int partition, Ostrel::FileManager::ICallback* callback) override
    {
        return m_fm.AddCallback(partition, callback);
    }
    int DownloadIfChanged(int partition, const wxArrayString& paths) override
    {
        return m_fm.DownloadIfChanged(partition, paths);
    }
    int Download(const SFileLocation& destination, const wxArrayString& paths, int mode) override
    {
        return m_fm.Download(destination, paths, mode);
    }
    int Upload(const CFileLocations& locations, bool flat, const wxString& folder) override
    {
        return m_fm.Upload(locations, flat, folder);
    }
    // The stream pointer is passed on without taking ownership here.
    int UploadStream(const SFileLocation& location, Ostrel::FileStream::CVokraFileOutputStream* stream) override
    {
        return m_fm.UploadStream(location, stream);
    }
    int Delete(const CFileLocations& locations) override { return m_fm.Delete(locations); }
    int Swap(const CFileLocations& first, const CFileLocations& second) override { return m_fm.Swap(first, second); }
    int Move(const CFileLocations& sources, const CFileLocations& targets) override
    {
        return m_fm.Move(sources, targets);
    }
    int Copy(const CFileLocations& sources, const CFileLocations& targets) override
    {
        return m_fm.Copy(sources, targets);
    }
    int Rename(const CFileLocations& locations, const wxArrayString& names) override
    {
        return m_fm.Rename(locations, names);
    }
    int RenameV4(const CFileLocations& locations, const wxArrayString& names,
                 const std::vector<int>& categories) override
    {
        return m_fm.RenameV4(locations, names, categories);
    }
    int Convert(const CFileLocations& locations) override { return m_fm.Convert(locations); }
    int Erase(int partition) override { return m_fm.Erase(partition); }
    int Format(int partition) override { return m_fm.Format(partition); }
    int GetDependency(const CFileLocations& locations) override { return m_fm.GetDependency(locations); }
    int SetDependency(const SFileLocation& location,
                      const std::vector<Ostrel::Protocol::FileTransfer::SDependency>& dependencies) override
    {
        return m_fm.SetDependency(location, dependencies);
    }
    int GetPartitionStateAndFileList(int partition) override { return m_fm.GetPartitionStateAndFileList(partition); }
    wxString GetResultText(int code) const override { return m_fm.GetResultText(code); }
    int SetFocus(const SFileLocation& location) override { return m_fm.SetFocus(location); }
    int GetFocus(int partition) override { return m_fm.GetFocus(partition); }
    int SetCategory(const CFileLocations& locations, const std::vector<int>& categories) override
    {
        return m_fm.SetCategory(locations, categories);
    }
    wxString GetLastError() const override { return m_fm.GetLastError(); }
    bool IsReady() const override { return m_fm.IsReady(); }
    int GetPartitionCount() const override { return m_fm.GetPartitionCount(); }
    wxString GetSubFolderName(int partition, int bank) const override { return m_fm.GetSubFolderName(partition, bank); }
    wxString GetDataFolder() const override { return m_fm.GetDataFolder(); }
    void SetDataFolder(const wxString& folder) override { m_fm.SetDataFolder(folder); }
    // No copy is made: a change made through this reference lands in the very record the file
    // manager returned.
    Ostrel::FileManager::SPartitionCache& GetPartition(int partition) override { return m_fm.GetPartition(partition); }
    const Ostrel::FileManager::SPartitionCache& GetPartitionConst(int partition) const override
    {
        return m_fm.GetPartitionConst(partition);
    }
    int GetPartitionStatesAndFileLists() override { return m_fm.GetPartitionStatesAndFileLists(); }
    bool IsCommandSupported(int command) const override { return m_fm.IsCommandSupported(command); }
    // The queue calls return the file manager's bool and nothing is recorded here, so a caller
    // that needs the outcome must take it from the return value.
    bool IsQueueOpen() const override { return m_fm.IsQueueOpen(); }
    bool BeginQueue() override { return m_fm.BeginQueue(); }
    bool CommitQueue() override { return m_fm.CommitQueue(); }
    bool CancelQueue() override { return m_fm.CancelQueue(); }

  private:
    // The one data member: constructed from the port and destroyed with the session.
    Ostrel::FileManager::CFileManager m_fm;
};
} // namespace

// Picks the manager by mode and hands the other arguments on unchecked. A mode other than
// ModeSingle or ModeMulti gives nullptr, which the caller must test for.
std::unique_ptr<CPortManagerBase> CClientFactory::CreatePortManager(IPortManager* owner,
                                                                    const Ostrel::USB::CDeviceFilter& filter,
                                                                    float minimumVersion, float requiredVersion,
                                                                    int mode)
{
    if (mode == ModeSingle)
        return std::make_unique<CPortManager>(owner, filter, minimumVersion, requiredVersion);
    // The multi manager alone also receives m_makeProbeList; the single one is built without it.
    if (mode == ModeMulti)
        return std::make_unique<CPortManagerMulti>(owner, filter, minimumVersion, requiredVersion, m_makeProbeList);
    return nullptr;
}

// No port, no session: nullptr comes back instead of a file manager built on nothing.
std::unique_ptr<IFileManagerSession> CClientFactory::CreateFileManager(Ostrel::Port::CPortUSB* port)
{
    if (!port)
        return nullptr;
    return std::make_unique<CFileManagerSession>(port);
}

// The port goes to the constructor as it is, nullptr included; there is no early return as in
// CreateFileManager.
std::unique_ptr<Ostrel::UIManager::IUIManager> CClientFactory::CreateUIManager(Ostrel::Port::CPortUSB* port)
{
    return std::make_unique<Ostrel::UIManager::CUIManager>(port);
}

std::unique_ptr<INoteEventClient> CClientFactory::CreateNoteEventClient(Ostrel::Port::CPortUSB* port,
                                                                        Ostrel::Protocol::MIDIX::IMIDIX* listener)
{
    return std::make_unique<CNoteEventClient>(port, listener);
}

// Works as CreateNoteEventClient does, but with the stroke wrapper; each call builds a new client,
// even for the same port.
std::unique_ptr<IStrokeClient> CClientFactory::CreateStrokeClient(Ostrel::Port::CPortUSB* port,
                                                                  Ostrel::Protocol::InstrCtrl::IInstrCtrl* listener)
{
    return std::make_unique<CStrokeClient>(port, listener);
}

// The answer is nullptr whatever the arguments, so a caller must be able to go on without a
// feature object.
std::unique_ptr<IFeatureObject> CClientFactory::CreateFeature(int, Ostrel::FileManager::ICommandEx&,
                                                              Ostrel::Feature::IFeature&, const SBackupInfo*)
{
    return nullptr;
}

// The null test comes first, so a missing port counts as closed and IsOpen is not called on it.
bool CClientFactory::IsPortOpen(Ostrel::Port::CPortUSB* port)
{
    return port && port->IsOpen();
}

// With nullptr nothing happens, so callers need no test of their own.
void CClientFactory::SkipDevice(Ostrel::Port::CPortUSB* port)
{
    if (port)
        port->SkipDevice();
}
} // namespace Ostrel::USBManager
