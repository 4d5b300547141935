#pragma once

#include "FileManager/Queue/Entry.h"

namespace Ostrel::FileManager::Queue
{
// Selects one file on the instrument's display.
class CSetFocus : public CEntry
{
  public:
    explicit CSetFocus(const SFileLocation& location) : CEntry(KindSetFocus, location) {}
    void Start(IJobHost& host) override;
};
} // namespace Ostrel::FileManager::Queue
