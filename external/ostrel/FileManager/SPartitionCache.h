#pragma once

#include "FileManager/FileLocation.h"
#include "Protocol/FileTransfer/File.h"

#include <cstdint>
#include <map>
#include <vector>

#include <wx/string.h>

namespace Ostrel::FileManager
{
// The file manager's picture of one partition of the connected instrument: flags, the partition
// record (index, description, block counts), every file item keyed by (partition, bank, location),
// an index of the items by name (only where names may not repeat) and the count of begin-end
// brackets open on the instrument. All block counts are in blocks of the partition's block size.
// The file manager owns one cache per partition and alone changes it; everyone else reads it.
// GUI thread only.
struct SPartitionCache
{
    using CFile = Ostrel::Protocol::FileTransfer::CFile;
    using CFileMap = Ostrel::Protocol::FileTransfer::CFileMap;
    using SPartitionRecord = Ostrel::Protocol::FileTransfer::SPartitionRecord;
    using SDependency = Ostrel::Protocol::FileTransfer::SDependency;

    // Results of the lookups and changes: 0 done, else the item (or a free target) is missing.
    enum EResult : int
    {
        Found = 0,
        NotFound = 1,
        NoItemAtLocation = 2, // RemoveFileAt, DeleteFile, RemoveQueuedFile
        TargetOccupied = 3,   // MoveFile onto another item
    };

    SPartitionCache();
    // Deep copies: items are copied and both maps built again.
    SPartitionCache(const SPartitionCache& other);
    SPartitionCache& operator=(const SPartitionCache& other);
    ~SPartitionCache();

    // Reading.
    CFileMap::iterator FilesBegin() { return m_files.begin(); }
    CFileMap::iterator FilesEnd() { return m_files.end(); }
    CFileMap::const_iterator FilesBegin() const { return m_files.begin(); }
    CFileMap::const_iterator FilesEnd() const { return m_files.end(); }
    const CFileMap& GetFiles() const { return m_files; }
    size_t GetFileCount() const { return m_files.Size(); }
    int FindFile(const SFileLocation& location, CFile*& item) const;
    // Exact, case-sensitive name without extension; finds nothing where names may repeat.
    int FindFileByName(const wxString& name, CFile*& item) const;
    // Partition name of the description ("Undefined" when empty).
    wxString GetName() const;
    bool IsValid() const { return m_isValid; }
    bool IsChanged() const { return m_isChanged; }
    bool IsStateKnown() const { return m_isStateKnown; }
    bool IsRegistered() const { return m_isRegistered; }
    bool IsFileListOutdated() const { return m_isFileListOutdated; }
    bool IsBankRestricted() const { return m_isBankRestricted; }
    bool IsSwitchAcknowledged() const { return m_isSwitchAcknowledged; }
    int GetOpenCount() const { return m_openCount; }
    const SPartitionRecord& GetRecord() const { return m_record; }
    // Names are unique in the partition, so the name index is kept.
    bool AreNamesUnique() const { return !m_record.m_info.m_duplicateNamesAllowed; }

    // Changing (the file manager only). "Changed" means to be reported; "modified" means changed and
    // no longer confirmed by the instrument (state known cleared).
    void SetValid(bool isValid) { m_isValid = isValid; }
    void SetChanged(bool isChanged) { m_isChanged = isChanged; }
    void SetStateKnown(bool isStateKnown) { m_isStateKnown = isStateKnown; }
    void SetRegistered(bool isRegistered = true) { m_isRegistered = isRegistered; }
    void SetBankRestricted(bool isBankRestricted) { m_isBankRestricted = isBankRestricted; }
    void SetSwitchAcknowledged(bool isAcknowledged = true) { m_isSwitchAcknowledged = isAcknowledged; }
    void SetOpenCount(int count) { m_openCount = count; }
    // Copies index, description and counts; the name index follows the description's name rule.
    void SetRecord(const SPartitionRecord& record);
    void MarkFileListOutdated();
    void ClearFileListOutdated() { m_isFileListOutdated = false; }

    // Files a copy of the item under its key (and its name where names are unique); the counts stay.
    // False when the key is already taken (the cache keeps its item).
    bool AddFile(const CFile& item);
    // AddFile, then one file more and `blocks` moved from free to used; marks modified.
    bool AddNewFile(const CFile& item, uint32_t blocks);
    // Deletes the item at the location: 0, or NoItemAtLocation.
    [[nodiscard]] int RemoveFileAt(const SFileLocation& location);
    // A delete on the instrument: its blocks become deleted space where the partition keeps it,
    // else free. Marks modified.
    [[nodiscard]] int DeleteFile(const SFileLocation& location, uint32_t blocks);
    // A queued download that never reached the instrument: its blocks become free. Marks modified.
    [[nodiscard]] int RemoveQueuedFile(const SFileLocation& location, uint32_t blocks);
    // An erase freed deleted blocks. EraseBlocks marks modified, ReleaseErasedBlocks changed.
    void EraseBlocks(uint32_t blocks);
    void ReleaseErasedBlocks(uint32_t blocks);
    // The item at `from` takes the key of `to`. NotFound when `from` is empty, TargetOccupied when
    // another item lies at `to` (nothing changes then). Marks modified.
    [[nodiscard]] int MoveFile(const SFileLocation& from, const SFileLocation& to);
    // The two items exchange bank and location; NotFound when either is missing. Marks modified.
    [[nodiscard]] int SwapFiles(const SFileLocation& a, const SFileLocation& b);
    int SetFileCategory(const SFileLocation& location, int category);
    // The item's dependency list becomes a copy of the list and counts as read.
    [[nodiscard]] int SetFileDependencies(const SFileLocation& location, const std::vector<SDependency>& dependencies);
    // Renaming to the same name changes nothing (not marked).
    [[nodiscard]] int RenameFile(const SFileLocation& location, const wxString& name);
    // Replaces whatever lies at the item's key by a copy of the item; marks changed.
    void ReplaceFile(const CFile& item);
    // Deletes all items, then adds a copy of every item of the map.
    void ReplaceAllFiles(const CFileMap& files);
    // Deletes all items.
    void Clear();

  private:
    void MarkChanged() { m_isChanged = true; }
    void MarkModified();
    void IndexName(CFile* item);
    void UnindexName(const CFile* item);
    void RebuildNameIndex();
    void CopyFrom(const SPartitionCache& other);
    static uint32_t Subtract(uint32_t value, uint32_t amount);
    // Deletes the item at the location and counts its blocks as deleted space (isDeletedSpace) or
    // free: 0, or NoItemAtLocation. Marks modified.
    int RemoveCountedFile(const SFileLocation& location, uint32_t blocks, bool isDeletedSpace);

    bool m_isValid = false;
    bool m_isChanged = false;
    bool m_isStateKnown = false;
    bool m_isRegistered = false;
    bool m_isFileListOutdated = false;
    bool m_isBankRestricted = false;
    bool m_isSwitchAcknowledged = false;
    SPartitionRecord m_record;
    CFileMap m_files;
    std::map<wxString, CFile*> m_nameIndex; // items belong to m_files
    int m_openCount = 0;
};
} // namespace Ostrel::FileManager
