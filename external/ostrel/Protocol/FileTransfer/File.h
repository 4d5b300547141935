#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

// The transfer file item and the types that travel with it: one file on the instrument or about to be
// written to it, its dependency entries, the ordered item map and the partition description.
namespace Ostrel::Protocol::FileTransfer
{
// Length of every fixed name field of the file-transfer protocol, NUL included.
constexpr size_t NameFieldLength = 128;
// The instrument lists at most 32 partitions and 128 banks per partition.
constexpr size_t MaxPartitions = 32;
constexpr size_t MaxBanks = 128;
// A message carries at most 8 dependency entries.
constexpr size_t MaxDependencies = 8;

// Wire value of an unknown file time.
constexpr uint32_t UnknownWireTime = 0xFFFFFFFF;

// Names and extensions are Windows-1252 bytes on the instrument and in its files. A character that
// has no Windows-1252 form becomes '?'; the conversion never fails. The code points U+0081, U+008D,
// U+008F, U+0090 and U+009D become the byte of the same value, so decoded bytes encode back unchanged.
std::string ToWindows1252(const wxString& text);
// Decodes up to `length` bytes, stopping at the first NUL. Bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) decode as the code point of the same value.
wxString FromWindows1252(const char* bytes, size_t length);

// Type code of a file extension: character i (0..3) in bits 31-8i..24-8i, missing characters zero;
// "abc" gives 0x61626300. Characters beyond the fourth are ignored.
uint32_t FourCCFromString(const wxString& text);
// The same for a C string; at most the first 4 characters are looked at. A null pointer gives 0.
uint32_t FourCCFromChars(const char* text);
// Extension of a type code: the bytes from the most significant down to the first zero byte.
wxString FourCCToString(uint32_t type);

// File times travel as whole seconds since 1970 (unsigned); the item keeps milliseconds.
int64_t FileTimeFromWire(uint32_t seconds);
// Milliseconds to wire seconds; a negative time or one of 0x7FFFFFFF seconds or later is unknown.
uint32_t FileTimeToWire(int64_t milliseconds);

// Copies at most NameFieldLength - 1 bytes of `source` into a name field and NUL-terminates it.
void CopyNameField(char (&target)[NameFieldLength], const char* source);

// One sound that a program uses. Copied by value.
struct SDependency
{
    enum EKind : uint32_t
    {
        KindFile = 0,    // a file on the instrument, named by m_name
        KindBuiltIn = 1, // a built-in sound, identified by m_id
        KindNone = 3,    // no sound
    };

    bool m_present = false; // on the wire true only for the byte value 1
    uint32_t m_kind = KindFile;
    uint32_t m_partition = 0;          // partition of the used file
    uint32_t m_id = 0;                 // built-in sound id
    char m_name[NameFieldLength] = {}; // NUL-terminated, Windows-1252
    uint32_t m_extra[3] = {};          // carried from protocol version 9 on, copied unchanged

    void SetName(const char* name) { CopyNameField(m_name, name); }
};

// Key of an item in every map: (partition, bank, location).
struct SFileKey
{
    int32_t m_partition = -1;
    int32_t m_bank = -1;
    int32_t m_location = -1;

    bool operator==(const SFileKey& other) const = default;
};

// Orders keys lexicographically with each number compared as unsigned, so -1 sorts after every
// real index.
struct SFileKeyLess
{
    bool operator()(const SFileKey& a, const SFileKey& b) const;
};

// One file: on the instrument (filled from a file-info reply) or local, about to be written to it.
// Items are deleted through base pointers (list items derive from it); copies are deep.
class CFile
{
  public:
    enum EStatus : int32_t
    {
        StatusOk = 0,
        StatusUnknown = 1,
        StatusBrokenChecksum = 2,
        StatusUnsupportedVersion = 3,
        StatusUnsupportedType = 4,
    };
    enum ETransferFlag : int32_t
    {
        TransferNone = 0,
        TransferQueued = 1,
        TransferDownloading = 2,
        TransferCompleted = 3,
    };
    enum EDependencyState : int32_t
    {
        DependenciesRead = 0,
        DependenciesNotRead = 1,
        DependenciesFailed = 2,
    };

    CFile() = default;
    CFile(int32_t partition, int32_t bank, int32_t location);
    CFile(int32_t partition, int32_t bank, int32_t location, const wxString& name, int32_t size, uint32_t type,
          int64_t time, int32_t version, int32_t category, int32_t attribute, int32_t status);
    CFile(const CFile& other) = default;
    CFile& operator=(const CFile& other) = default;
    virtual ~CFile() = default;

    SFileKey GetKey() const { return {m_partition, m_bank, m_location}; }

    int32_t GetPartition() const { return m_partition; }
    int32_t GetBank() const { return m_bank; }
    int32_t GetLocation() const { return m_location; }
    const wxString& GetName() const { return m_name; }
    int32_t GetSize() const { return m_size; }
    uint32_t GetType() const { return m_type; }
    // Milliseconds since 1 January 1970 UTC; -1 unknown.
    int64_t GetTime() const { return m_time; }
    int32_t GetVersion() const { return m_version; }
    int32_t GetCategory() const { return m_category; }
    // Program information value of the file-info reply; 4 marks a program over four locations.
    int32_t GetAttribute() const { return m_attribute; }
    int32_t GetStatus() const { return m_status; }
    int32_t GetTransferFlag() const { return m_transferFlag; }
    int32_t GetProgress() const { return m_progress; }
    int32_t GetDependencyState() const { return m_dependencyState; }
    const std::vector<SDependency>& GetDependencies() const { return m_dependencies; }
    std::vector<SDependency>& GetDependencies() { return m_dependencies; }

    void SetPartition(int32_t partition) { m_partition = partition; }
    void SetBank(int32_t bank) { m_bank = bank; }
    void SetLocation(int32_t location) { m_location = location; }
    void SetName(const wxString& name) { m_name = name; }
    void SetSize(int32_t size) { m_size = size; }
    void SetType(uint32_t type) { m_type = type; }
    void SetTime(int64_t time) { m_time = time; }
    void SetVersion(int32_t version) { m_version = version; }
    void SetCategory(int32_t category) { m_category = category; }
    void SetAttribute(int32_t attribute) { m_attribute = attribute; }
    void SetStatus(int32_t status) { m_status = status; }
    void SetTransferFlag(int32_t flag) { m_transferFlag = flag; }
    void SetProgress(int32_t progress) { m_progress = progress; }
    void SetDependencyState(int32_t state) { m_dependencyState = state; }
    void SetDependencies(const std::vector<SDependency>& dependencies) { m_dependencies = dependencies; }

    // Name, ".", and the extension of the type code ("name." for type 0).
    wxString GetFileName() const;
    // Text of the item's transfer flag, with the progress while downloading.
    wxString GetTransferFlagText() const;
    static wxString GetTransferFlagText(int32_t flag, int32_t progress);

  private:
    int32_t m_partition = -1;
    int32_t m_bank = -1;
    int32_t m_location = -1;
    wxString m_name;
    int32_t m_size = -1;
    uint32_t m_type = 0;
    int64_t m_time = -1;
    int32_t m_version = -1;
    int32_t m_category = -1;
    int32_t m_attribute = 0;
    int32_t m_status = StatusOk;
    int32_t m_transferFlag = TransferNone;
    int32_t m_progress = 0;
    int32_t m_dependencyState = DependenciesNotRead;
    std::vector<SDependency> m_dependencies;
};

// Items by key, in key order; the map owns its items and deletes them when cleared or destroyed.
class CFileMap
{
  public:
    using Map = std::map<SFileKey, std::unique_ptr<CFile>, SFileKeyLess>;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    CFileMap() = default;
    CFileMap(const CFileMap&) = delete;
    CFileMap& operator=(const CFileMap&) = delete;
    CFileMap(CFileMap&&) = default;
    CFileMap& operator=(CFileMap&&) = default;

    // The item under the key, or null. The map keeps ownership.
    CFile* Find(const SFileKey& key) const;
    CFile* Find(int32_t partition, int32_t bank, int32_t location) const
    {
        return Find(SFileKey{partition, bank, location});
    }
    // Files the item under its own key and takes ownership. When the key is taken the existing item
    // stays, the given one is deleted, and the result is false.
    bool Insert(std::unique_ptr<CFile> item);
    bool Insert(CFile* item) { return Insert(std::unique_ptr<CFile>(item)); }
    // Removes the item under the key and hands it to the caller (null when absent).
    std::unique_ptr<CFile> Take(const SFileKey& key);
    // Removes and deletes the item under the key; false when absent.
    bool Erase(const SFileKey& key);
    // Deletes every item.
    void Clear() { m_items.clear(); }
    // Adds a deep copy of every item of `other`; keys already present keep their items.
    void CopyFrom(const CFileMap& other);

    size_t Size() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }
    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

  private:
    Map m_items;
};

// One bank of a partition as the bank list reports it.
struct SBankInfo
{
    uint32_t m_slotCount = 0;
    char m_name[NameFieldLength] = {};
};

// One partition of the instrument as the partition list and the bank list describe it.
struct SPartInfo
{
    uint32_t m_blockSize = 0;       // bytes per block; all space is counted in blocks
    uint32_t m_fileOverhead = 0;    // bytes added to a file's size before rounding up to blocks
    uint32_t m_transferUnit = 0;    // file data chunks are whole multiples of it
    uint32_t m_maxNameLength = 0;   // longest file name the partition accepts
    bool m_flashFileSystem = false; // locations of a bank are numbered from 1
    bool m_downloadSupported = false;
    bool m_deleteSupported = false;
    bool m_copySupported = false;
    bool m_moveSupported = false;
    bool m_swapSupported = false;
    bool m_renameSupported = false;
    bool m_duplicateNamesAllowed = false;
    bool m_keepsFileDates = false;
    bool m_deletedSpace = false;    // deleted files keep their blocks until a block erase
    bool m_dependencyLists = false; // files carry dependency lists
    bool m_slotCounted = false;     // use is counted in locations, not bytes
    char m_name[NameFieldLength] = {};
    uint32_t m_bankCount = 0; // valid entries of m_banks, at most MaxBanks
    SBankInfo m_banks[MaxBanks];

    SPartInfo() { Clear(); }
    // Every number and flag 0; the partition and bank names "Undefined".
    void Clear();
    // Sum of the slot counts of the first m_bankCount banks (never beyond MaxBanks).
    uint32_t GetTotalSlots() const;
};

// What the file-transfer client reports for one partition: its index, description and block counts.
struct SPartitionRecord
{
    int32_t m_index = -1; // position in the partition list; -1 for an empty record
    SPartInfo m_info;
    uint32_t m_fileCount = 0;
    uint32_t m_freeBlocks = 0;
    uint32_t m_usedBlocks = 0;
    uint32_t m_deletedBlocks = 0;  // blocks of deleted files not yet erased
    uint32_t m_reservedBlocks = 0; // counted only in the size of a format
};
} // namespace Ostrel::Protocol::FileTransfer

namespace Druvo::Protocol::FileTransfer
{
// The message family carries the same dependency entry.
using Ostrel::Protocol::FileTransfer::SDependency;
} // namespace Druvo::Protocol::FileTransfer
