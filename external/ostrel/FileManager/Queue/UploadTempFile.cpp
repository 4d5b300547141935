/*
 * Uploads a file into a temporary container that the job creates on start and cleans up on
 * destruction. Start builds the item, then the stream that refers to it, and only then sends the
 * request.
 */
#include "FileManager/Queue/UploadTempFile.h"

#include "FileManager/CFileManager.h"
#include "FileManager/Queue/JobHost.h"
#include "FileManager/detail/FileTransferClient.h"
#include "FileStream/BINFileStream.h"
#include "FileStream/Error.h"
#include "FileSystem/FileSystem.h"

namespace Ostrel::FileManager::Queue
{
CUploadTempFile::CUploadTempFile(const SFileLocation& location, const wxString& tempPath, uint32_t blocks)
    : CUploadBase(KindUploadTempFile, location, blocks), m_tempPath(tempPath)
{
}

CUploadTempFile::~CUploadTempFile()
{
    // The stream goes first because Windows normally refuses to remove a file that is still open.
    m_stream.reset();
    if (!m_tempPath.empty() && Ostrel::FileSystem::Exists(m_tempPath))
        Ostrel::FileSystem::Remove(m_tempPath);
}

Ostrel::FileStream::CVokraFileOutputStream* CUploadTempFile::GetStream()
{
    return m_stream.get();
}

void CUploadTempFile::SetStream(std::unique_ptr<Ostrel::FileStream::CBINFileOutputStream> stream)
{
    m_stream = std::move(stream);
}

void CUploadTempFile::Start(IJobHost& host)
{
    // The stream takes a pointer to this item, so the item must exist first; as a base class
    // member it also outlives the stream.
    SetItem(std::make_unique<CFile>());
    auto stream = std::make_unique<Ostrel::FileStream::CBINFileOutputStream>(m_tempPath, GetItem());
    // On failure nothing is sent and m_stream stays as it was.
    if (!stream->IsOk())
    {
        host.FailStart(wxString::Format("Upload failed: Unable to open file %s", m_tempPath),
                       wxString::Format("Unable to open file %s: %s", m_tempPath,
                                        Ostrel::FileStream::GetErrorText(stream->GetError())));
        return;
    }
    m_stream = std::move(stream);
    Send(host, CFileManager::StateUpload, "Upload",
         [this](detail::IFileTransferClient& client) { return client.Upload(GetKey(), GetItem(), m_stream.get()); });
}
} // namespace Ostrel::FileManager::Queue
