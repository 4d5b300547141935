#pragma once

namespace Ostrel::USBManager
{
// What the instrument list reports to the port manager. GUI thread.
class IProbeDialog
{
  public:
    virtual ~IProbeDialog() = default;
    // The user chose the instrument on that port.
    virtual void OnDeviceChosen(int portIndex) = 0;
    // The user cancelled the list.
    virtual void OnDialogClosed() = 0;
};
} // namespace Ostrel::USBManager
