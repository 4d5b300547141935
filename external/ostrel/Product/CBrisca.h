#pragma once

#include "Product/CProductBase.h"

namespace Ostrel::Product
{
// The synthesizer (product code 5): a fixed keyboard of MIDI notes 36 to 84.
class CBrisca : public CProductBase
{
  public:
    explicit CBrisca(const SProductKey& key);

    int GetLowestKey() const override { return m_lowestKey; }
    int GetHighestKey() const override { return m_highestKey; }

  private:
    int m_lowestKey = 36;
    int m_highestKey = 84;
};
} // namespace Ostrel::Product
