/*
 * Starts an upload that writes into a stream supplied by the caller.
 */
#include "FileManager/Queue/UploadStream.h"

#include "FileManager/CFileManager.h"
#include "FileManager/detail/FileTransferClient.h"
#include "FileStream/VokraFileStream.h"

namespace Ostrel::FileManager::Queue
{
CUploadStream::CUploadStream(const SFileLocation& location, Ostrel::FileStream::CVokraFileOutputStream* stream,
                             uint32_t blocks)
    : CUploadBase(KindUploadStream, location, blocks), m_stream(stream)
{
}

void CUploadStream::Start(IJobHost& host)
{
    // GetItem() is null unless SetItem was called before, because this class creates no item
    // itself.
    Send(host, CFileManager::StateUpload, "Upload",
         [this](detail::IFileTransferClient& client) { return client.Upload(GetKey(), GetItem(), m_stream); });
}
} // namespace Ostrel::FileManager::Queue
