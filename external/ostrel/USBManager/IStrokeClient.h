#pragma once

namespace Ostrel::USBManager
{
// The instrument-control client's switch.
class IStrokeClient
{
  public:
    virtual ~IStrokeClient() = default;
    virtual void StrokePlayedEnable(bool isEnabled) = 0;
};
} // namespace Ostrel::USBManager
