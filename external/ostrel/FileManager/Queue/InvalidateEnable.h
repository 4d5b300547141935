#pragma once

#include "FileManager/Queue/Entry.h"

namespace Ostrel::FileManager::Queue
{
// Switches the instrument's change notifications of the partition on or off.
class CInvalidateEnable : public CEntry
{
  public:
    CInvalidateEnable(const SFileLocation& location, bool isOn) : CEntry(KindInvalidateEnable, location), m_isOn(isOn)
    {
    }
    bool IsOn() const { return m_isOn; }
    void Start(IJobHost& host) override;

  private:
    bool m_isOn;
};
} // namespace Ostrel::FileManager::Queue
