#pragma once

#include "USBManager/IFileManagerSession.h"
#include "USBManager/INoteEventClient.h"
#include "USBManager/IStrokeClient.h"

#include <memory>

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
class IPortManager;
struct SBackupInfo;

// Makes what the instrument manager owns beside its own logic (the port manager, the clients of
// each connection, the features) and answers its questions about the port. The program uses
// CClientFactory; tests give their own. GUI thread.
class IClientFactory
{
  public:
    virtual ~IClientFactory() = default;
    // mode 0: one instrument; mode 1: several, the user chooses; any other mode: none (nullptr).
    virtual std::unique_ptr<CPortManagerBase> CreatePortManager(IPortManager* owner,
                                                                const Ostrel::USB::CDeviceFilter& filter,
                                                                float minimumVersion, float requiredVersion,
                                                                int mode) = 0;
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
                                                          Ostrel::Feature::IFeature& handler,
                                                          const SBackupInfo* backup) = 0;
    virtual bool IsPortOpen(Ostrel::Port::CPortUSB* port) = 0;
    // Sets the open device aside and opens another match (a refused instrument).
    virtual void SkipDevice(Ostrel::Port::CPortUSB* port) = 0;
};
} // namespace Ostrel::USBManager
