#pragma once

#include "FileManager/Queue/BlockJob.h"

#include <memory>

#include <wx/string.h>

namespace Ostrel::FileStream
{
class CVokraFileInputStream;
}

namespace Ostrel::FileManager::Queue
{
// Sends a local file to the instrument. Its stream is opened when the job starts; the instrument
// may store the file elsewhere than asked (the final location).
class CDownload : public CBlockBase
{
  public:
    CDownload(const SFileLocation& location, const wxString& localPath, uint32_t blocks);
    ~CDownload() override;

    const wxString& GetLocalPath() const { return m_localPath; }
    CFile* GetItem() const { return m_item.get(); }
    Ostrel::FileStream::CVokraFileInputStream* GetStream() const { return m_stream.get(); }
    // The stream reads into the item, so the item is bound first and outlives the stream.
    void Bind(std::unique_ptr<CFile> item, std::unique_ptr<Ostrel::FileStream::CVokraFileInputStream> stream);
    const SFileLocation& GetFinalLocation() const { return m_finalLocation; }
    void SetFinalLocation(const SFileLocation& location) { m_finalLocation = location; }
    // A download that replaces a file of the instrument, which a delete job before it removes:
    // the replaced file's name and location (empty name for a plain download).
    void SetReplaced(const wxString& fileName, const SFileLocation& location)
    {
        m_replacedName = fileName;
        m_replacedLocation = location;
    }
    const wxString& GetReplacedName() const { return m_replacedName; }
    const SFileLocation& GetReplacedLocation() const { return m_replacedLocation; }

    void Start(IJobHost& host) override;
    // The file is listed at once, marked as queued, with its size on this computer.
    void Simulate(SPartitionCache& cache) const override;
    // Stored where asked, its information is read back; elsewhere, the file list.
    void Complete(IJobHost& host, SPartitionCache& cache) override;

  private:
    wxString m_localPath;
    wxString m_replacedName;
    SFileLocation m_replacedLocation;
    std::unique_ptr<CFile> m_item;
    std::unique_ptr<Ostrel::FileStream::CVokraFileInputStream> m_stream;
    SFileLocation m_finalLocation;
};
} // namespace Ostrel::FileManager::Queue
