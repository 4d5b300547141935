#pragma once

#include "FileManager/Queue/BlockJob.h"

#include <memory>

namespace Ostrel::FileStream
{
class CVokraFileOutputStream;
}

namespace Ostrel::FileManager::Queue
{
// An upload: the instrument's bytes go to a stream, its file information to the item.
class CUploadBase : public CBlockBase
{
  public:
    using CBlockBase::CBlockBase;
    // The stream the instrument's bytes go to; not owned by the caller.
    virtual Ostrel::FileStream::CVokraFileOutputStream* GetStream() = 0;
    CFile* GetItem() const { return m_item.get(); }
    void SetItem(std::unique_ptr<CFile> item) { m_item = std::move(item); }

  private:
    std::unique_ptr<CFile> m_item;
};
} // namespace Ostrel::FileManager::Queue
