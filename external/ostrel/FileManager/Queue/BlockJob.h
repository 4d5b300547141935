#pragma once

#include "FileManager/Queue/Entry.h"

#include <cstdint>

namespace Ostrel::FileManager::Queue
{
// A job whose blocks enter space accounting and the progress estimate (IsBlockKind), or a delete,
// whose blocks become deleted ones.
class CBlockBase : public CEntry
{
  public:
    CBlockBase(int kind, const SFileLocation& location, uint32_t blocks) : CEntry(kind, location), m_blocks(blocks) {}
    uint32_t GetBlocks() const { return m_blocks; }
    void SetBlocks(uint32_t blocks) { m_blocks = blocks; }

  private:
    uint32_t m_blocks;
};
} // namespace Ostrel::FileManager::Queue
