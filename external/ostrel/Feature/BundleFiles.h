#pragma once

#include "FileManager/FileLocation.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

namespace Ostrel::FileManager
{
class ICommandEx;
struct SPartitionCache;
} // namespace Ostrel::FileManager

namespace Ostrel::Feature
{
// A program path of a bundle and the paths of the sounds it uses, ordered by program path.
using CManifestMap = std::map<wxString, wxArrayString>;

// The only manifest version there is.
inline constexpr long BundleVersion = 1;
// Name of the manifest inside a bundle.
inline constexpr const char* ManifestName = "meta.xml";

// Writes "meta.xml": the root "bundle" with version, product and source bank, one "file" element
// per program naming its sounds. Paths are stored with "/" between their components.
class CMetaDataWriter : public wxXmlDocument
{
  public:
    explicit CMetaDataWriter(const wxString& path);
    void SetVersion(long version) { SetRootAttribute("version", version); }
    void SetProduct(long code) { SetRootAttribute("product", code); }
    void SetSource(long bank) { SetRootAttribute("source", bank); }
    void AddFile(const wxString& path, const wxArrayString& dependencies);
    // False when the file cannot be written.
    bool Save();

  private:
    void SetRootAttribute(const wxString& name, long value);

    wxString m_path;
    wxXmlNode* m_lastFile = nullptr; // keeps the files in the order added
};

// Reads "meta.xml". Load refuses a document that is not a manifest as a whole; the paths it gives
// are not yet checked (CheckManifestPaths).
class CMetaDataReader : public wxXmlDocument
{
  public:
    explicit CMetaDataReader(const wxString& path) : m_path(path) {}
    bool Load();
    // Load from bytes already in memory (the same checks).
    bool LoadFromStream(wxInputStream& stream);
    long GetVersion() const { return m_version; }
    long GetProduct() const { return m_product; }
    long GetSource() const { return m_source; }
    const CManifestMap& GetFiles() const { return m_files; }

  private:
    bool ReadDocument();

    wxString m_path;
    long m_version = 0;
    long m_product = 0;
    long m_source = -1;
    CManifestMap m_files;
};

// Why a path of a manifest cannot be used.
enum EManifestPath : int
{
    ManifestPathOk = 0,
    ManifestPathUnsafe = 1,           // absolute, drive, "..", ".", empty component, control byte, no file
    ManifestPathUnknownPartition = 2, // the first component names no partition of the instrument
};

// A manifest path is outside input: it must be relative, name a partition of the instrument (exact
// name) as its first component and a file below it, and hold no "..", ".", empty component, drive
// name, backslash or control character. Only such a path is ever joined to the work folder.
int CheckManifestPath(const wxString& path, const wxArrayString& partitionNames);
// Checks every program and sound path of the map; the first bad path and its reason on failure.
int CheckManifestPaths(const CManifestMap& files, const wxArrayString& partitionNames, wxString& badPath);

// One file of a bundle: a program or a sound, by its path below the base folder and the instrument
// file it stands for.
struct SBundleEntry
{
    const Ostrel::FileManager::SFileLocation& GetKey() const { return m_key; }
    void SetKey(const Ostrel::FileManager::SFileLocation& key) { m_key = key; }
    bool IsProgram() const { return m_isProgram; }
    bool IsHandled() const { return m_isHandled; }
    void SetHandled(bool isHandled = true) { m_isHandled = isHandled; }
    const wxString& GetName() const { return m_name; }
    void SetName(const wxString& name) { m_name = name; }
    wxArrayString GetDependencyNames() const;

    wxString m_name;
    Ostrel::FileManager::SFileLocation m_key;
    bool m_isHandled = false;
    bool m_isProgram = false;
    std::vector<SBundleEntry*> m_dependencies; // entries of the same list
};

// The files of one bundle, in insertion order, with paths relative to the base folder.
class CBundleFileList
{
  public:
    using SFileLocation = Ostrel::FileManager::SFileLocation;

    void SetBaseFolder(const wxString& folder) { m_baseFolder = folder; }
    const wxString& GetBaseFolder() const { return m_baseFolder; }
    const std::vector<std::unique_ptr<SBundleEntry>>& GetEntries() const { return m_entries; }

    void FromManifest(const CManifestMap& files);
    wxArrayString GetProgramNames() const;
    Ostrel::FileManager::CFileLocations GetProgramKeys() const;
    SBundleEntry* FindByName(const wxString& path) const;
    SBundleEntry* FindByKey(const SFileLocation& key) const;
    SBundleEntry* FindByLocalPath(const wxString& fullPath) const;
    void SetHandledByKeys(const Ostrel::FileManager::CFileLocations& keys);
    void SetNameByKey(const SFileLocation& key, const wxString& path);
    void SetUploadedName(const SFileLocation& key, const wxString& fullPath);
    SBundleEntry& FindOrAddByKey(const SFileLocation& key);
    void AddDependencies(const SFileLocation& program, const Ostrel::FileManager::CFileLocations& dependencies);
    // Programs and their sounds by key, names empty.
    void CopyStructure(const CBundleFileList& other);
    void Clear() { m_entries.clear(); }
    // The manifest of the list: each program path with its sound paths, "/" between components.
    CManifestMap ToManifest() const;

  private:
    SBundleEntry& AddByName(const wxString& path);
    wxString MakeRelative(const wxString& fullPath) const;

    std::vector<std::unique_ptr<SBundleEntry>> m_entries;
    wxString m_baseFolder;
};

// The first folder of a path; empty without one.
wxString GetFirstFolder(const wxString& path);
// The first partition, in index order, whose name equals the path's first folder.
bool GetPartitionOfPath(const Ostrel::FileManager::ICommandEx& command, const wxString& path, int& index);
// The cache of the partition of that name; null when the instrument has none of that name.
const Ostrel::FileManager::SPartitionCache* FindPartitionByName(const Ostrel::FileManager::ICommandEx& command,
                                                                const wxString& name);
// The partition named by the path holds a file of the path's name (without folder and extension).
bool IsOnInstrument(const Ostrel::FileManager::ICommandEx& command, const wxString& path);
// Size of the file, rounded to the blocks of its partition: the instrument's file of that name, else
// the local file below the list's base folder. False (0 bytes) when neither can be read.
bool GetFileBytes(const Ostrel::FileManager::ICommandEx& command, const CBundleFileList& list, const wxString& path,
                  uint64_t& bytes);
// Per partition name: programs counted one each, and the bytes of the distinct sounds (all of them,
// or only those not on the instrument).
std::map<wxString, uint64_t> SumByPartition(const Ostrel::FileManager::ICommandEx& command, const CBundleFileList& list,
                                            bool allSounds);
wxString ToNativeSeparators(const wxString& path);
wxString ToManifestSeparators(const wxString& path);
bool ReadIntAttribute(const wxXmlNode& element, const wxString& name, long& value);
// The bank and location that a program file stores, in the given partition.
bool ReadStoredLocation(const wxString& localPath, int partition, Ostrel::FileManager::SFileLocation& key);
// The names of every partition of the instrument, by index.
wxArrayString GetPartitionNames(const Ostrel::FileManager::ICommandEx& command);
// Where an instrument file goes in a bundle: partition, bank sub-folder and "name.type", each made
// one safe path component. False when the cache holds no file at the key.
bool GetBundlePath(const Ostrel::FileManager::ICommandEx& command, const Ostrel::FileManager::SFileLocation& key,
                   wxString& path);
} // namespace Ostrel::Feature
