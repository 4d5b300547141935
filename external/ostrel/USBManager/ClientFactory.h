#pragma once

#include "USBManager/IClientFactory.h"

#include <functional>
#include <memory>

namespace Ostrel::USBManager
{
class IProbeList;
// Makes the instrument list the windows show (nullptr: none).
using ProbeListMaker = std::function<std::unique_ptr<IProbeList>()>;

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
                                                  Ostrel::Feature::IFeature& handler,
                                                  const SBackupInfo* backup) override;
    bool IsPortOpen(Ostrel::Port::CPortUSB* port) override;
    void SkipDevice(Ostrel::Port::CPortUSB* port) override;

  private:
    ProbeListMaker m_makeProbeList;
};
} // namespace Ostrel::USBManager
