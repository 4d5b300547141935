#pragma once

namespace Ostrel::Port
{
class CPortUSB;
}

namespace Ostrel::USBManager
{
struct SInstrumentInfo;

// What the instrument manager holds of a port manager. GUI thread.
class CPortManagerBase
{
  public:
    virtual ~CPortManagerBase() = default;
    // The port the protocol clients use (the placeholder port when there is none).
    virtual Ostrel::Port::CPortUSB* GetPort() = 0;
    // The connected instrument, or the empty record.
    virtual const SInstrumentInfo& GetDeviceInfo() const = 0;
    // Only a manager of several instruments offers a choice and probes.
    virtual void ShowDeviceList() = 0;
    virtual void StartProbe() = 0;
    virtual void CloseDevice() = 0;
};
} // namespace Ostrel::USBManager
