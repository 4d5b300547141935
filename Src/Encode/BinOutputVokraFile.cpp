#include "Encode/BinOutputVokraFile.h"

#include "FileStream/BINFileStream.h"
#include "Protocol/FileTransfer/File.h"

#include <wx/filename.h>

namespace
{
// Format version of the sample files inside their containers.
constexpr int32_t SampleFileVersion = 8;
} // namespace

CBinOutputVokraFile::CBinOutputVokraFile() : CBinOutput(BufferBytes) {}

CBinOutputVokraFile::~CBinOutputVokraFile()
{
    // Only an output nobody closed ends here (an encode that failed or was stopped); its file is
    // not used, so a failing close has no one to tell.
    static_cast<void>(Close());
}

bool CBinOutputVokraFile::Open(const wxString& path)
{
    using Ostrel::Protocol::FileTransfer::CFile;
    m_stream.reset();
    m_closedSystemError = 0;
    m_item = std::make_unique<CFile>();
    m_item->SetType(Ostrel::Protocol::FileTransfer::FourCCFromString(wxFileName(path).GetExt()));
    m_item->SetBank(-1);
    m_item->SetLocation(-1);
    m_item->SetCategory(-1);
    m_item->SetVersion(SampleFileVersion);
    m_stream = std::make_unique<Ostrel::FileStream::CBINFileOutputStream>(path, m_item.get());
    return m_stream->IsOk() && m_stream->GetStoredError() == Ostrel::FileStream::ErrorNone;
}

bool CBinOutputVokraFile::Close()
{
    if (!m_stream)
        return false;
    bool ok = m_stream->IsOk() && m_stream->GetStoredError() == Ostrel::FileStream::ErrorNone;
    if (ok)
    {
        Flush();
        ok = !HasFailed();
    }
    // Without a successful Close the stream leaves nothing under the path when it is destroyed.
    if (ok)
        ok = m_stream->Close();
    m_closedSystemError = m_stream->GetSystemError();
    m_stream.reset();
    m_item.reset();
    return ok;
}

int CBinOutputVokraFile::GetSystemError() const
{
    return m_stream ? m_stream->GetSystemError() : m_closedSystemError;
}

bool CBinOutputVokraFile::WriteBlock(const uint8_t* bytes, int count, int64_t position)
{
    if (!m_stream || !m_stream->IsOk())
        return false;
    if (m_stream->SeekO(position, wxFromStart) != position)
        return false;
    m_stream->Write(bytes, static_cast<size_t>(count));
    return m_stream->LastWrite() == static_cast<size_t>(count) && m_stream->IsOk();
}
