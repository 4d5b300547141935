#pragma once

#include "Codec/CBinOutput.h"

#include <memory>

#include <wx/string.h>

namespace Ostrel::FileStream
{
class CBINFileOutputStream;
}
namespace Ostrel::Protocol::FileTransfer
{
class CFile;
}

// The encoder's output file: the coder's bytes as the payload of a BIN container (type from the
// path's extension, bank and location -1, category -1, format version 8). The container is built in
// a temporary file and only a successful Close puts it under its path.
class CBinOutputVokraFile : public Ostrel::Codec::CBinOutput
{
  public:
    static constexpr int BufferBytes = 65536;

    CBinOutputVokraFile();
    // Closes the file when it is still open and sound.
    ~CBinOutputVokraFile() override;

    // True when the container stream was created and holds no error.
    [[nodiscard]] bool Open(const wxString& path);
    // Flushes and completes the container (header, checksum). False when any write failed or the
    // completion failed; the path then holds no new file.
    [[nodiscard]] bool Close();
    bool IsOpen() const { return m_stream != nullptr; }
    // The system's error number of the first failure to create, write or complete the file (ENOSPC
    // for a full disk); 0 when the system reported none. Kept after Close.
    int GetSystemError() const;

  protected:
    [[nodiscard]] bool WriteBlock(const uint8_t* bytes, int count, int64_t position) override;

  private:
    std::unique_ptr<Ostrel::Protocol::FileTransfer::CFile> m_item;
    std::unique_ptr<Ostrel::FileStream::CBINFileOutputStream> m_stream;
    int m_closedSystemError = 0; // of the last stream closed
};
