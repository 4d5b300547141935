#pragma once

#include "FileManager/Queue/Entry.h"

namespace Ostrel::FileManager::Queue
{
// A job with a second location: the swap partner, the move or copy destination.
class CTwoLocations : public CEntry
{
  public:
    CTwoLocations(int kind, const SFileLocation& location, const SFileLocation& second)
        : CEntry(kind, location), m_second(second)
    {
    }
    const SFileLocation& GetSecond() const { return m_second; }
    SFileKey GetSecondKey() const { return {m_second.m_partition, m_second.m_bank, m_second.m_location}; }

  private:
    SFileLocation m_second;
};
} // namespace Ostrel::FileManager::Queue
