#include "USBManager/ClientFactory.h"

#include "Port/PortUSB.h"
#include "Protocol/InstrCtrl/InstrCtrl.h"
#include "Protocol/MIDIX/MIDIX.h"
#include "UIManager/UIManager.h"
#include "USBManager/FeatureObject.h"
#include "USBManager/PortManager.h"

namespace Ostrel::USBManager
{
namespace
{
class CNoteEventClient : public INoteEventClient
{
public:
    CNoteEventClient(Ostrel::Port::CPortUSB* port, Ostrel::Protocol::MIDIX::IMIDIX* listener) : m_client(port, listener) {}
    void UpstreamEnable(bool isEnabled) override { m_client.UpstreamEnable(isEnabled); }

private:
    Ostrel::Protocol::MIDIX::CMIDIX m_client;
};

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
} // namespace

std::unique_ptr<CPortManagerBase> CClientFactory::CreatePortManager(IPortManager* owner,
                                                                    const Ostrel::USB::CDeviceFilter& filter,
                                                                    float minimumVersion, float requiredVersion, int mode)
{
    if (mode != 0)
        return nullptr;
    return std::make_unique<CPortManager>(owner, filter, minimumVersion, requiredVersion);
}

std::unique_ptr<IFileManagerSession> CClientFactory::CreateFileManager(Ostrel::Port::CPortUSB*)
{
    return nullptr;
}

std::unique_ptr<Ostrel::UIManager::IUIManager> CClientFactory::CreateUIManager(Ostrel::Port::CPortUSB* port)
{
    return std::make_unique<Ostrel::UIManager::CUIManager>(port);
}

std::unique_ptr<INoteEventClient> CClientFactory::CreateNoteEventClient(Ostrel::Port::CPortUSB* port,
                                                                        Ostrel::Protocol::MIDIX::IMIDIX* listener)
{
    return std::make_unique<CNoteEventClient>(port, listener);
}

std::unique_ptr<IStrokeClient> CClientFactory::CreateStrokeClient(Ostrel::Port::CPortUSB* port,
                                                                  Ostrel::Protocol::InstrCtrl::IInstrCtrl* listener)
{
    return std::make_unique<CStrokeClient>(port, listener);
}

std::unique_ptr<IFeatureObject> CClientFactory::CreateFeature(int, Ostrel::FileManager::ICommandEx&,
                                                              Ostrel::Feature::IFeature&, const SBackupInfo*)
{
    return nullptr;
}

bool CClientFactory::IsPortOpen(Ostrel::Port::CPortUSB* port)
{
    return port && port->IsOpen();
}

void CClientFactory::SkipDevice(Ostrel::Port::CPortUSB* port)
{
    if (port)
        port->SkipDevice();
}
} // namespace Ostrel::USBManager
