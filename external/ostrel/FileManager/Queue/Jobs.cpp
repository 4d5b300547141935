/*
 * Holds the block-kind test and the ownership rules of the transfer jobs: a download owns its item
 * and the stream reading into it, a temporary-file upload owns its stream and cleans up its file,
 * and a stream upload only borrows the caller's stream.
 */
#include "FileManager/Queue/Jobs.h"

#include "FileStream/BINFileStream.h"
#include "FileStream/VokraFileStream.h"
#include "FileSystem/FileSystem.h"

namespace Ostrel::FileManager::Queue
{
// Delete is not among these kinds, although CDelete carries a block count.
bool IsBlockKind(int kind)
{
    return kind == KindDownload || kind == KindUploadTempFile || kind == KindUploadStream || kind == KindErase ||
           kind == KindFormat;
}

CDownload::CDownload(const SFileLocation& location, const wxString& localPath, uint32_t blocks)
    : CBlockBase(KindDownload, location, blocks), m_localPath(localPath)
{
}

CDownload::~CDownload()
{
    // The stream holds a pointer to the item.
    m_stream.reset();
    m_item.reset();
}

void CDownload::Bind(std::unique_ptr<CFile> item, std::unique_ptr<Ostrel::FileStream::CVokraFileInputStream> stream)
{
    // The old stream must go before the item it points to is replaced.
    m_stream.reset();
    m_item = std::move(item);
    m_stream = std::move(stream);
}

CUploadTempFile::CUploadTempFile(const SFileLocation& location, const wxString& tempPath, uint32_t blocks)
    : CUploadBase(KindUploadTempFile, location, blocks), m_tempPath(tempPath)
{
}

CUploadTempFile::~CUploadTempFile()
{
    m_stream.reset();
    // An empty path, or a file already renamed away, leaves nothing to remove.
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

CUploadStream::CUploadStream(const SFileLocation& location, Ostrel::FileStream::CVokraFileOutputStream* stream,
                             uint32_t blocks)
    : CUploadBase(KindUploadStream, location, blocks), m_stream(stream)
{
}
} // namespace Ostrel::FileManager::Queue
