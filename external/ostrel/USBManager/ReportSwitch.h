#pragma once

#include "USBManager/QueueEntry.h"

#include <functional>

namespace Ostrel::USBManager
{
class INoteEventClient;
class IStrokeClient;

// Switches one of the instrument's event reports (the strokes played, the notes); completes on the
// client's enable result. Without a client (not owned) there is nothing to wait for.
class CReportSwitch : public CQueueEntry
{
  public:
    CReportSwitch(IStrokeClient* client, bool isOn);
    CReportSwitch(INoteEventClient* client, bool isOn);
    [[nodiscard]] int Execute() override;
    bool IsComplete() const override { return !m_switch; }

  private:
    std::function<void()> m_switch; // empty without a client
};
} // namespace Ostrel::USBManager
