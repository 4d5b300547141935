/*
 * An upload job for callers that bring their own stream; it only borrows the pointer.
 */
#pragma once

#include "FileManager/Queue/UploadBase.h"

namespace Ostrel::FileManager::Queue
{
// Uploads into the caller's stream (not owned).
class CUploadStream : public CUploadBase
{
  public:
    CUploadStream(const SFileLocation& location, Ostrel::FileStream::CVokraFileOutputStream* stream, uint32_t blocks);
    Ostrel::FileStream::CVokraFileOutputStream* GetStream() override { return m_stream; }
    void Start(IJobHost& host) override;

  private:
    // Must stay valid as long as the job may use it.
    Ostrel::FileStream::CVokraFileOutputStream* m_stream;
};
} // namespace Ostrel::FileManager::Queue
