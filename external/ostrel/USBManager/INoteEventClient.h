#pragma once

namespace Ostrel::USBManager
{
// The note-event client's switch.
class INoteEventClient
{
  public:
    virtual ~INoteEventClient() = default;
    virtual void UpstreamEnable(bool isEnabled) = 0;
};
} // namespace Ostrel::USBManager
