/*
 * The transfer and file commands carry nothing out: each appends its own name to m_log, some first
 * copy their arguments into public fields, and the caller gets m_result back. A test adds its
 * partitions, passes the object to the code under test, and then reads the log and the fields.
 * Several commands share the same fields, so these hold the arguments of the latest command that
 * wrote them, and the log tells which command that was. Partition lookups read m_caches, which
 * starts empty.
 */
#pragma once

// A command interface over partition caches that the test fills, recording the commands it is given.

#include "FileManager/ICommandEx.h"
#include "FileManager/SPartitionCache.h"

#include <string>
#include <vector>
#include <wx/arrstr.h>

class CFakeCommand : public Ostrel::FileManager::ICommandEx
{
  public:
    using CFileLocations = Ostrel::FileManager::CFileLocations;
    using SFileLocation = Ostrel::FileManager::SFileLocation;

    // Adds a partition of the given name and description flags; answers its index.
    int AddPartition(const char* name, bool dependencyLists = false)
    {
        Ostrel::Protocol::FileTransfer::SPartitionRecord record;
        // The index is the size before the cache is appended, so the first partition gets 0 and
        // the index is also its position in m_caches, which GetPartition relies on.
        record.m_index = static_cast<int32_t>(m_caches.size());
        Ostrel::Protocol::FileTransfer::CopyNameField(record.m_info.m_name, name);
        record.m_info.m_dependencyLists = dependencyLists;
        // Growing the vector can move its elements, so a reference from GetPartition must not be
        // kept across a later AddPartition.
        m_caches.emplace_back();
        m_caches.back().SetRecord(record);
        return record.m_index;
    }

    // The callback is dropped, so no command reports progress or completion; a test calls the
    // listener's methods itself.
    int AddCallback(int, Ostrel::FileManager::ICallback*) override { return Log("AddCallback"); }
    int DownloadIfChanged(int, const wxArrayString&) override { return Log("DownloadIfChanged"); }
    int Download(const SFileLocation& destination, const wxArrayString& paths, int mode) override
    {
        m_destination = destination;
        m_paths = paths;
        m_mode = mode;
        return Log("Download");
    }
    int Upload(const CFileLocations& locations, bool, const wxString& folder) override
    {
        m_first = locations;
        m_folder = folder;
        return Log("Upload");
    }
    int UploadStream(const SFileLocation&, Ostrel::FileStream::CVokraFileOutputStream*) override
    {
        return Log("UploadStream");
    }
    int Delete(const CFileLocations& locations) override
    {
        m_first = locations;
        return Log("Delete");
    }
    int Swap(const CFileLocations& a, const CFileLocations& b) override { return Pairs("Swap", a, b); }
    int Move(const CFileLocations& a, const CFileLocations& b) override { return Pairs("Move", a, b); }
    int Copy(const CFileLocations& a, const CFileLocations& b) override { return Pairs("Copy", a, b); }
    int Rename(const CFileLocations& locations, const wxArrayString& names) override
    {
        m_first = locations;
        m_paths = names;
        return Log("Rename");
    }
    int RenameV4(const CFileLocations& locations, const wxArrayString& names,
                 const std::vector<int>& categories) override
    {
        m_first = locations;
        m_paths = names;
        m_categories = categories;
        return Log("RenameV4");
    }
    int Convert(const CFileLocations&) override { return Log("Convert"); }
    int Erase(int) override { return Log("Erase"); }
    int Format(int) override { return Log("Format"); }
    int GetDependency(const CFileLocations&) override { return Log("GetDependency"); }
    int SetDependency(const SFileLocation&, const std::vector<Ostrel::Protocol::FileTransfer::SDependency>&) override
    {
        return Log("SetDependency");
    }
    int GetPartitionStateAndFileList(int) override { return Log("GetPartitionStateAndFileList"); }
    wxString GetResultText(int code) const override { return wxString::Format("result %d", code); }
    int SetFocus(const SFileLocation& location) override
    {
        // Shares m_destination with Download, so a test that runs both needs the log to tell whose
        // location it sees.
        m_destination = location;
        return Log("SetFocus");
    }
    int GetFocus(int) override { return Log("GetFocus"); }
    int SetCategory(const CFileLocations&, const std::vector<int>&) override { return Log("SetCategory"); }
    wxString GetLastError() const override { return "last error"; }
    bool IsReady() const override { return true; }
    int GetPartitionCount() const override { return static_cast<int>(m_caches.size()); }
    wxString GetSubFolderName(int, int) const override { return wxString(); }
    wxString GetDataFolder() const override { return wxString(); }
    void SetDataFolder(const wxString&) override {}
    // at() throws std::out_of_range for an index that AddPartition has not given out, a negative
    // one included.
    Ostrel::FileManager::SPartitionCache& GetPartition(int partition) override { return m_caches.at(partition); }
    const Ostrel::FileManager::SPartitionCache& GetPartitionConst(int partition) const override
    {
        return m_caches.at(partition);
    }
    int GetPartitionStatesAndFileLists() override { return Log("GetPartitionStatesAndFileLists"); }
    bool IsCommandSupported(int) const override { return true; }
    // The queue stays closed and BeginQueue refuses, so code under test sees no queue at all.
    bool IsQueueOpen() const override { return false; }
    bool BeginQueue() override { return false; }
    bool CommitQueue() override { return false; }
    bool CancelQueue() override { return false; }

    std::vector<Ostrel::FileManager::SPartitionCache> m_caches;
    std::vector<std::string> m_log;
    // Answer of every logged command; a test can change the default 0 before the call to imitate
    // another result.
    int m_result = 0;
    SFileLocation m_destination;
    wxArrayString m_paths;
    // Stays -1 until the first Download.
    int m_mode = -1;
    wxString m_folder;
    CFileLocations m_first;
    CFileLocations m_second;
    std::vector<int> m_categories;

  private:
    int Log(const char* what)
    {
        m_log.push_back(what);
        return m_result;
    }
    int Pairs(const char* what, const CFileLocations& a, const CFileLocations& b)
    {
        // Only Swap, Move and Copy come through here and write m_second, so after another command
        // it may still hold the second list of an older pair.
        m_first = a;
        m_second = b;
        return Log(what);
    }
};
