#pragma once

#include "FileManager/FileLocation.h"
#include "FileManager/ICommandEx.h"

#include <functional>
#include <memory>

namespace Ostrel::FileManager
{
class IFileManagerOwner;
}
namespace Ostrel::FileStream
{
class IConvert;
}
namespace Ostrel::Port
{
class CPortUSB;
}
namespace Ostrel::Protocol::MIDIX
{
class IMIDIX;
}
namespace Ostrel::Protocol::InstrCtrl
{
class IInstrCtrl;
}
namespace Ostrel::UIManager
{
class IUIManager;
}
namespace Ostrel::USB
{
class CDeviceFilter;
}
namespace Ostrel::Feature
{
class IFeature;
}

namespace Ostrel::USBManager
{
class CPortManagerBase;
class IFeatureObject;
class IProbeList;
// Makes the instrument list the windows show (nullptr: none).
using ProbeListMaker = std::function<std::unique_ptr<IProbeList>()>;
class IPortManager;
struct SBackupInfo;

// The file manager of one connection as the instrument manager drives it: the command interface
// plus the set-up and the requests only the instrument manager makes. The last four requests
// answer 0 started, 1 not idle, 4 or 5 for a bad argument. GUI thread.
class IFileManagerSession : public Ostrel::FileManager::ICommandEx
{
public:
    // The product's location converter (not owned; it lives as long as the current product).
    virtual void SetConverter(const Ostrel::FileStream::IConvert* converter) = 0;
    // Receives the end of the partition list and the instrument's change notifications (not owned).
    virtual void SetOwner(Ostrel::FileManager::IFileManagerOwner* owner) = 0;
    virtual void SetProtocolVersion(int version) = 0;
    virtual int GetPartitionList() = 0;
    virtual int InvalidatePartition(int partition) = 0;
    virtual int InvalidateFile(const Ostrel::FileManager::CFileLocations& locations) = 0;
    virtual int EnableInvalidate() = 0;
    virtual int DisableInvalidate() = 0;
    // The partition whose program files may occupy several consecutive locations; -1 none.
    virtual void SetFourLocationPartition(int partition) = 0;
    virtual void SetBankRestricted(int partition, bool isRestricted) = 0;
};

// The note-event client's switch.
class INoteEventClient
{
public:
    virtual ~INoteEventClient() = default;
    virtual void UpstreamEnable(bool isEnabled) = 0;
};

// The instrument-control client's switch.
class IStrokeClient
{
public:
    virtual ~IStrokeClient() = default;
    virtual void StrokePlayedEnable(bool isEnabled) = 0;
};

// Makes what the instrument manager owns beside its own logic (the port manager, the clients of
// each connection, the features) and answers its questions about the port. The program uses
// CClientFactory; tests give their own. GUI thread.
class IClientFactory
{
public:
    virtual ~IClientFactory() = default;
    // mode 0: one instrument; mode 1: several, the user chooses; any other mode: none (nullptr).
    virtual std::unique_ptr<CPortManagerBase> CreatePortManager(IPortManager* owner, const Ostrel::USB::CDeviceFilter& filter,
                                                                float minimumVersion, float requiredVersion, int mode) = 0;
    // nullptr when no file manager can be made.
    virtual std::unique_ptr<IFileManagerSession> CreateFileManager(Ostrel::Port::CPortUSB* port) = 0;
    virtual std::unique_ptr<Ostrel::UIManager::IUIManager> CreateUIManager(Ostrel::Port::CPortUSB* port) = 0;
    virtual std::unique_ptr<INoteEventClient> CreateNoteEventClient(Ostrel::Port::CPortUSB* port,
                                                                    Ostrel::Protocol::MIDIX::IMIDIX* listener) = 0;
    virtual std::unique_ptr<IStrokeClient> CreateStrokeClient(Ostrel::Port::CPortUSB* port,
                                                              Ostrel::Protocol::InstrCtrl::IInstrCtrl* listener) = 0;
    // The feature object of a feature bit, or nullptr when the bit has no feature. backup: only
    // for the backup bit.
    virtual std::unique_ptr<IFeatureObject> CreateFeature(int bit, Ostrel::FileManager::ICommandEx& command,
                                                          Ostrel::Feature::IFeature& handler, const SBackupInfo* backup) = 0;
    virtual bool IsPortOpen(Ostrel::Port::CPortUSB* port) = 0;
    // Sets the open device aside and opens another match (a refused instrument).
    virtual void SkipDevice(Ostrel::Port::CPortUSB* port) = 0;
};

// The program's parts: the port manager of the mode, and on the connection's port the file
// manager, the display manager and the two event clients. The features are not part of this
// library yet: no feature object is made.
class CClientFactory : public IClientFactory
{
public:
    static constexpr int ModeSingle = 0;
    static constexpr int ModeMulti = 1;

    CClientFactory() = default;
    // makeProbeList: the instrument list that the several-instrument port manager shows (the
    // windows make it; without one only a single compatible instrument connects).
    explicit CClientFactory(ProbeListMaker makeProbeList) : m_makeProbeList(std::move(makeProbeList)) {}

    std::unique_ptr<CPortManagerBase> CreatePortManager(IPortManager* owner, const Ostrel::USB::CDeviceFilter& filter,
                                                        float minimumVersion, float requiredVersion, int mode) override;
    std::unique_ptr<IFileManagerSession> CreateFileManager(Ostrel::Port::CPortUSB* port) override;
    std::unique_ptr<Ostrel::UIManager::IUIManager> CreateUIManager(Ostrel::Port::CPortUSB* port) override;
    std::unique_ptr<INoteEventClient> CreateNoteEventClient(Ostrel::Port::CPortUSB* port,
                                                            Ostrel::Protocol::MIDIX::IMIDIX* listener) override;
    std::unique_ptr<IStrokeClient> CreateStrokeClient(Ostrel::Port::CPortUSB* port,
                                                      Ostrel::Protocol::InstrCtrl::IInstrCtrl* listener) override;
    std::unique_ptr<IFeatureObject> CreateFeature(int bit, Ostrel::FileManager::ICommandEx& command,
                                                  Ostrel::Feature::IFeature& handler, const SBackupInfo* backup) override;
    bool IsPortOpen(Ostrel::Port::CPortUSB* port) override;
    void SkipDevice(Ostrel::Port::CPortUSB* port) override;

private:
    ProbeListMaker m_makeProbeList;
};
} // namespace Ostrel::USBManager
