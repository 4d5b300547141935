#pragma once

#include "FileManager/Queue/UploadBase.h"

#include <memory>

#include <wx/string.h>

namespace Ostrel::FileStream
{
class CBINFileOutputStream;
}

namespace Ostrel::FileManager::Queue
{
// Uploads into a BIN container at a temporary path; the file manager renames it to its final name.
class CUploadTempFile : public CUploadBase
{
  public:
    CUploadTempFile(const SFileLocation& location, const wxString& tempPath, uint32_t blocks);
    // Deletes the stream, then removes a temporary file left under the path, so that a failed upload
    // leaves nothing behind.
    ~CUploadTempFile() override;

    Ostrel::FileStream::CVokraFileOutputStream* GetStream() override;
    const wxString& GetTempPath() const { return m_tempPath; }
    void SetStream(std::unique_ptr<Ostrel::FileStream::CBINFileOutputStream> stream);
    // Creates the temporary file first.
    void Start(IJobHost& host) override;

  private:
    wxString m_tempPath;
    std::unique_ptr<Ostrel::FileStream::CBINFileOutputStream> m_stream;
};
} // namespace Ostrel::FileManager::Queue
