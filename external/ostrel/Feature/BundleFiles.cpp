/*
 * Keeps the list of programs and sounds that make up a bundle and converts it to and from its XML
 * manifest. Reading goes from CMetaDataReader to a map of program path to dependency paths, which
 * the CheckManifestPath functions can test and FromManifest turns into linked entries. The other
 * way, entries are made by instrument key, get their paths later, and leave through ToManifest.
 * The list owns its entries and they point at each other without owning, so a sound shared by
 * programs exists once. The free functions match paths to partitions by their first folder and
 * work out sizes.
 */
#include "Feature/BundleFiles.h"

#include "FileManager/ICommandEx.h"
#include "FileManager/SPartitionCache.h"
#include "FileManager/detail/Naming.h"
#include "FileStream/Error.h"
#include "FileStream/StreamFactory.h"
#include "FileStream/VokraFileStream.h"
#include "FileSystem/FileSystem.h"
#include "LibrarianCtrl/DependencyQueries.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Protocol/FileTransfer/File.h"

#include <cstdlib>
#include <set>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

namespace Ostrel::Feature
{
using Ostrel::FileManager::SFileLocation;
using Ostrel::FileManager::SPartitionCache;

namespace
{
const char* const RootName = "bundle";
const char* const FileName = "file";

// The path with from replaced by to where the system's separator is not '/'; where it is, the
// manifest's and the system's separators are the same and the path stays as it is.
wxString SwapSeparators(const wxString& path, const wxString& from, const wxString& to)
{
    if (wxFileName::GetPathSeparator() == '/')
        return path;
    wxString swapped = path;
    swapped.Replace(from, to);
    return swapped;
}
} // namespace

CMetaDataWriter::CMetaDataWriter(const wxString& path) : m_path(path)
{
    SetRoot(new wxXmlNode(wxXML_ELEMENT_NODE, RootName));
}

// AddAttribute appends without looking for the same name, so the old one goes first and a value
// set twice appears once.
void CMetaDataWriter::SetRootAttribute(const wxString& name, long value)
{
    GetRoot()->DeleteAttribute(name);
    GetRoot()->AddAttribute(name, wxString::Format("%ld", value));
}

// Two dependencies give the attributes name, depCnt="2", dep0 and dep1. ReadDocument relies on
// this numbering from 0 without gaps.
void CMetaDataWriter::AddFile(const wxString& path, const wxArrayString& dependencies)
{
    auto* file = new wxXmlNode(wxXML_ELEMENT_NODE, FileName);
    file->AddAttribute("name", ToManifestSeparators(path));
    file->AddAttribute("depCnt", wxString::Format("%zu", dependencies.size()));
    for (size_t i = 0; i < dependencies.size(); ++i)
        file->AddAttribute(wxString::Format("%s%d", "dep", static_cast<int>(i)), ToManifestSeparators(dependencies[i]));
    // Inserting after the remembered node keeps the order of the calls and spares AddChild's walk
    // over all earlier children. The root owns the node once it is linked, so m_lastFile is just a
    // position.
    if (m_lastFile)
        GetRoot()->InsertChildAfter(file, m_lastFile);
    else
        GetRoot()->AddChild(file);
    m_lastFile = file;
}

bool CMetaDataWriter::Save()
{
    return wxXmlDocument::Save(m_path, 1);
}

// The map is emptied before anything can fail, so a refused manifest leaves no files of an earlier
// one behind.
bool CMetaDataReader::Load()
{
    m_files.clear();
    // wx logs a parse error; a refused manifest is reported by the feature instead.
    wxLogNull quiet;
    if (!wxFileName::FileExists(m_path) || !wxXmlDocument::Load(m_path, "UTF-8"))
        return false;
    return ReadDocument();
}

bool CMetaDataReader::LoadFromStream(wxInputStream& stream)
{
    m_files.clear();
    wxLogNull quiet;
    if (!wxXmlDocument::Load(stream, "UTF-8"))
        return false;
    return ReadDocument();
}

// Strict about structure: any child of the root other than a "file" element, even an XML comment,
// refuses the whole document. The files are gathered in a local map and handed over at the end, so
// a refusal halfway leaves m_files empty, while the root's numbers are stored as they are read.
bool CMetaDataReader::ReadDocument()
{
    const wxXmlNode* root = GetRoot();
    if (!root || root->GetType() != wxXML_ELEMENT_NODE || root->GetName() != RootName)
        return false;
    if (!ReadIntAttribute(*root, "version", m_version) || !ReadIntAttribute(*root, "product", m_product) ||
        !ReadIntAttribute(*root, "source", m_source))
        return false;
    // A manifest without any file is refused.
    const wxXmlNode* child = root->GetChildren();
    if (!child)
        return false;
    CManifestMap files;
    for (; child; child = child->GetNext())
    {
        if (child->GetType() != wxXML_ELEMENT_NODE || child->GetName() != FileName)
            return false;
        wxString name;
        long count = 0;
        if (!child->GetAttribute("name", &name) || !ReadIntAttribute(*child, "depCnt", count) || count < 0)
            return false;
        wxArrayString dependencies;
        for (long i = 0; i < count; ++i)
        {
            wxString dependency;
            // More "dep" attributes than an element can hold means the count is false.
            if (!child->GetAttribute(wxString::Format("%s%ld", "dep", i), &dependency))
                return false;
            dependencies.Add(ToNativeSeparators(dependency));
        }
        // If a name comes twice, the later element's dependencies replace the earlier ones.
        files[ToNativeSeparators(name)] = dependencies;
    }
    m_files = std::move(files);
    return true;
}

// Tests the form of the path first and the partition last, so ManifestPathUnknownPartition is
// returned just for a path whose form has passed. The first component must equal a partition name,
// case included.
int CheckManifestPath(const wxString& path, const wxArrayString& partitionNames)
{
    if (path.empty() || path[0] == '/' || path.Contains("\\"))
        return ManifestPathUnsafe;
    // Empty pieces are kept on purpose: "Piano//a" gives "Piano", "" and "a", and "Piano/" ends in
    // an empty piece, so the loop below refuses both. The tokenizer's default mode would drop
    // them.
    const wxArrayString parts = wxStringTokenize(path, "/", wxTOKEN_RET_EMPTY_ALL);
    if (parts.size() < 2)
        return ManifestPathUnsafe; // a partition and a file below it at least
    for (const wxString& part : parts)
    {
        if (part.empty() || part == "." || part == "..")
            return ManifestPathUnsafe;
        for (const wxUniChar c : part)
            if (Ostrel::FileSystem::IsControlCharacter(c))
                return ManifestPathUnsafe;
    }
    // "C:" as a first component is a drive on some systems; no partition is named so.
    if (parts[0].length() >= 2 && parts[0][1] == ':')
        return ManifestPathUnsafe;
    if (partitionNames.Index(parts[0], true) == wxNOT_FOUND)
        return ManifestPathUnknownPartition;
    return ManifestPathOk;
}

// Tests programs and dependencies alike. Despite its name, worst holds the first failure in map
// order and not the gravest; badPath belongs to that same failure and stays untouched when all
// paths pass.
int CheckManifestPaths(const CManifestMap& files, const wxArrayString& partitionNames, wxString& badPath)
{
    int worst = ManifestPathOk;
    auto check = [&](const wxString& path)
    {
        const int result = CheckManifestPath(path, partitionNames);
        if (result != ManifestPathOk && worst == ManifestPathOk)
        {
            worst = result;
            badPath = path;
        }
    };
    for (const auto& [program, dependencies] : files)
    {
        check(program);
        for (const wxString& dependency : dependencies)
            check(dependency);
    }
    return worst;
}

wxArrayString SBundleEntry::GetDependencyNames() const
{
    wxArrayString names;
    for (const SBundleEntry* dependency : m_dependencies)
        names.Add(dependency->m_name);
    return names;
}

// Entries are allocated one by one, so this reference and the pointers in m_dependencies stay
// valid when m_entries grows.
SBundleEntry& CBundleFileList::AddByName(const wxString& path)
{
    if (SBundleEntry* entry = FindByName(path))
        return *entry;
    m_entries.push_back(std::make_unique<SBundleEntry>());
    m_entries.back()->m_name = path;
    return *m_entries.back();
}

// Two programs that name the same sound get two pointers to one entry. Running it again on the
// same map would add no entries but would append the dependencies a second time.
void CBundleFileList::FromManifest(const CManifestMap& files)
{
    for (const auto& [program, dependencies] : files)
    {
        SBundleEntry& entry = AddByName(program);
        entry.m_isProgram = true;
        for (const wxString& dependency : dependencies)
        {
            SBundleEntry* sound = &AddByName(dependency);
            entry.m_dependencies.push_back(sound);
        }
    }
}

wxArrayString CBundleFileList::GetProgramNames() const
{
    wxArrayString names;
    for (const auto& entry : m_entries)
        if (entry->m_isProgram)
            names.Add(entry->m_name);
    return names;
}

// Walks the entries in the same order and with the same filter as GetProgramNames, so the two
// results match index by index.
Ostrel::FileManager::CFileLocations CBundleFileList::GetProgramKeys() const
{
    Ostrel::FileManager::CFileLocations keys;
    for (const auto& entry : m_entries)
        if (entry->m_isProgram)
            keys.push_back(entry->m_key);
    return keys;
}

// An exact comparison, so the path must have the separators the entry was stored with.
SBundleEntry* CBundleFileList::FindByName(const wxString& path) const
{
    for (const auto& entry : m_entries)
        if (entry->m_name == path)
            return entry.get();
    return nullptr;
}

SBundleEntry* CBundleFileList::FindByKey(const SFileLocation& key) const
{
    for (const auto& entry : m_entries)
        if (entry->m_key == key)
            return entry.get();
    return nullptr;
}

// With the base folder /tmp/b, /tmp/b/Piano/a.x becomes Piano/a.x, the form in which entries are
// named. The base folder must therefore be set before any lookup by local path.
wxString CBundleFileList::MakeRelative(const wxString& fullPath) const
{
    wxFileName name(fullPath);
    name.MakeRelativeTo(m_baseFolder);
    return name.GetFullPath();
}

SBundleEntry* CBundleFileList::FindByLocalPath(const wxString& fullPath) const
{
    return FindByName(MakeRelative(fullPath));
}

void CBundleFileList::SetHandledByKeys(const Ostrel::FileManager::CFileLocations& keys)
{
    for (const SFileLocation& key : keys)
        if (SBundleEntry* entry = FindByKey(key))
            entry->m_isHandled = true;
}

void CBundleFileList::SetNameByKey(const SFileLocation& key, const wxString& path)
{
    if (SBundleEntry* entry = FindByKey(key))
        entry->m_name = path;
}

// Gives an entry known by its key the path of its local file, relative to the base folder. A key
// without an entry is ignored.
void CBundleFileList::SetUploadedName(const SFileLocation& key, const wxString& fullPath)
{
    SetNameByKey(key, MakeRelative(fullPath));
}

// A new entry has just its key; its path has to follow through SetNameByKey or SetUploadedName
// before names or a manifest are taken from the list.
SBundleEntry& CBundleFileList::FindOrAddByKey(const SFileLocation& key)
{
    if (SBundleEntry* entry = FindByKey(key))
        return *entry;
    m_entries.push_back(std::make_unique<SBundleEntry>());
    m_entries.back()->m_key = key;
    return *m_entries.back();
}

// The program's entry must exist already, or nothing is added. The pointer to it survives the
// entries that FindOrAddByKey appends in the loop. Repeated keys are linked again, not merged.
void CBundleFileList::AddDependencies(const SFileLocation& program,
                                      const Ostrel::FileManager::CFileLocations& dependencies)
{
    SBundleEntry* entry = FindByKey(program);
    if (!entry)
        return;
    for (const SFileLocation& key : dependencies)
    {
        SBundleEntry* sound = &FindOrAddByKey(key);
        entry->m_dependencies.push_back(sound);
    }
}

// Copies the keys, the program marks and the links, but no names or handled marks. Links are
// rebuilt by key because the other list's pointers lead to entries which that list owns.
void CBundleFileList::CopyStructure(const CBundleFileList& other)
{
    for (const auto& entry : other.m_entries)
    {
        if (!entry->m_isProgram)
            continue;
        // Must come before AddDependencies, which does nothing for an unknown program.
        FindOrAddByKey(entry->m_key).m_isProgram = true;
        Ostrel::FileManager::CFileLocations keys;
        for (const SBundleEntry* dependency : entry->m_dependencies)
            keys.push_back(dependency->m_key);
        AddDependencies(entry->m_key, keys);
    }
}

// Keyed by name, so programs that share a name, or have none yet, collapse into one line with the
// last one's dependencies.
CManifestMap CBundleFileList::ToManifest() const
{
    CManifestMap files;
    for (const auto& entry : m_entries)
        if (entry->m_isProgram)
            files[entry->m_name] = entry->GetDependencyNames();
    return files;
}

// "Piano/Grand/a.x" gives "Piano"; a bare file name gives an empty string, which
// GetPartitionOfPath takes as no partition.
wxString GetFirstFolder(const wxString& path)
{
    const wxString native = ToNativeSeparators(path);
    const int separator = native.Find(wxFileName::GetPathSeparator());
    return separator == wxNOT_FOUND ? wxString() : native.Left(static_cast<size_t>(separator));
}

bool GetPartitionOfPath(const Ostrel::FileManager::ICommandEx& command, const wxString& path, int& index)
{
    const wxString folder = GetFirstFolder(path);
    if (folder.empty())
        return false;
    for (int p = 0; p < command.GetPartitionCount(); ++p)
        if (command.GetPartitionConst(p).GetName() == folder)
        {
            index = p;
            return true;
        }
    return false;
}

// The pointer leads into the command's own cache and is not the caller's to delete.
const SPartitionCache* FindPartitionByName(const Ostrel::FileManager::ICommandEx& command, const wxString& name)
{
    for (int p = 0; p < command.GetPartitionCount(); ++p)
        if (command.GetPartitionConst(p).GetName() == name)
            return &command.GetPartitionConst(p);
    return nullptr;
}

// Only the partition and the bare file name count: folders between them and the extension are
// ignored, so a sound stored under another bank is found too.
bool IsOnInstrument(const Ostrel::FileManager::ICommandEx& command, const wxString& path)
{
    const SPartitionCache* cache = FindPartitionByName(command, GetFirstFolder(path));
    Ostrel::Protocol::FileTransfer::CFile* item = nullptr;
    return cache && cache->FindFileByName(wxFileName(path).GetName(), item) == SPartitionCache::Found;
}

// Takes the size from the partition cache if the instrument has the file, otherwise from the local
// copy under the list's base folder. On false, bytes is 0.
bool GetFileBytes(const Ostrel::FileManager::ICommandEx& command, const CBundleFileList& list, const wxString& path,
                  uint64_t& bytes)
{
    bytes = 0;
    const SPartitionCache* cache = FindPartitionByName(command, GetFirstFolder(path));
    if (!cache)
        return false;
    const auto& info = cache->GetRecord().m_info;
    Ostrel::Protocol::FileTransfer::CFile* item = nullptr;
    int32_t size = -1;
    if (cache->FindFileByName(wxFileName(path).GetName(), item) == SPartitionCache::Found)
        size = item->GetSize();
    else
    {
        Ostrel::Protocol::FileTransfer::CFile local;
        Ostrel::FileStream::CVokraFileInputStream* opened = nullptr;
        const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
        const auto error =
            Ostrel::FileStream::OpenInputStream(list.GetBaseFolder() + wxFileName::GetPathSeparator() + path, opened,
                                                local, product ? product->GetConverter() : nullptr, false);
        // Takes ownership before the error is looked at, so a stream is freed on every way out.
        std::unique_ptr<Ostrel::FileStream::CVokraFileInputStream> stream(opened);
        if (error != Ostrel::FileStream::ErrorNone || !stream || !stream->IsOk())
            return false;
        size = local.GetSize();
    }
    // Must come before the cast below, which would turn -1 into 4294967295 bytes.
    if (size < 0)
        return false;
    bytes = Ostrel::LibrarianCtrl::RoundUpToBlocks(info.m_blockSize, info.m_fileOverhead, static_cast<uint32_t>(size));
    return true;
}

// The totals have two units: a program adds 1 to its partition, a sound adds its bytes in blocks
// to its own. Two programs in one partition sharing a 3 MB sound give 2 there and about 3 MB,
// once, for the sound's partition.
std::map<wxString, uint64_t> SumByPartition(const Ostrel::FileManager::ICommandEx& command, const CBundleFileList& list,
                                            bool allSounds)
{
    std::map<wxString, uint64_t> totals;
    std::set<wxString> counted;
    for (const auto& entry : list.GetEntries())
    {
        if (!entry->m_isProgram)
            continue;
        totals[GetFirstFolder(entry->m_name)] += 1;
        for (const SBundleEntry* dependency : entry->m_dependencies)
        {
            const wxString& path = dependency->m_name;
            // The instrument test comes first, so sounds it drops are not put into counted; insert
            // then fails for a path already summed.
            if ((!allSounds && IsOnInstrument(command, path)) || !counted.insert(path).second)
                continue;
            uint64_t bytes = 0;
            GetFileBytes(command, list, path, bytes);
            // Runs even when no size was found: a partition the instrument lacks still gets an
            // entry, with 0 bytes, and that is how CheckCapacity learns its name.
            totals[GetFirstFolder(path)] += bytes;
        }
    }
    return totals;
}

wxString ToNativeSeparators(const wxString& path)
{
    return SwapSeparators(path, "/", wxString(wxFileName::GetPathSeparator()));
}

wxString ToManifestSeparators(const wxString& path)
{
    return SwapSeparators(path, wxString(wxFileName::GetPathSeparator()), "/");
}

// False means the attribute is missing, not that its text is no number: "12abc" gives 12 and "abc"
// gives 0, both with true. Callers have to check the range themselves, as ReadDocument does for a
// negative count.
bool ReadIntAttribute(const wxXmlNode& element, const wxString& name, long& value)
{
    wxString text;
    if (!element.GetAttribute(name, &text))
        return false;
    // The leading digits, as the manifest's writers have always been read; none gives 0.
    value = std::strtol(text.utf8_str().data(), nullptr, 10);
    return true;
}

// Bank and location come from what opening the file fills into the item, the partition from the
// caller. On failure the key is left as it was.
bool ReadStoredLocation(const wxString& localPath, int partition, SFileLocation& key)
{
    Ostrel::Protocol::FileTransfer::CFile item;
    Ostrel::FileStream::CVokraFileInputStream* opened = nullptr;
    const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
    const auto error = Ostrel::FileStream::OpenInputStream(localPath, opened, item,
                                                           product ? product->GetConverter() : nullptr, false);
    std::unique_ptr<Ostrel::FileStream::CVokraFileInputStream> stream(opened);
    if (error != Ostrel::FileStream::ErrorNone || !stream || !stream->IsOk())
        return false;
    key = {partition, item.GetBank(), item.GetLocation()};
    return true;
}

// Position in the result equals the partition index.
wxArrayString GetPartitionNames(const Ostrel::FileManager::ICommandEx& command)
{
    wxArrayString names;
    for (int p = 0; p < command.GetPartitionCount(); ++p)
        names.Add(command.GetPartitionConst(p).GetName());
    return names;
}

bool GetBundlePath(const Ostrel::FileManager::ICommandEx& command, const SFileLocation& key, wxString& path)
{
    if (key.m_partition < 0 || key.m_partition >= command.GetPartitionCount())
        return false;
    Ostrel::Protocol::FileTransfer::CFile* item = nullptr;
    if (command.GetPartitionConst(key.m_partition).FindFile(key, item) != SPartitionCache::Found || !item)
        return false;
    // GetSubFolderName reports failure through this text, so it has to be caught here or it would
    // become a folder in the path.
    const wxString folder = command.GetSubFolderName(key.m_partition, key.m_bank);
    if (folder == "GetSubFolderNameError")
        return false;
    // The same file name the upload gives the file, so the uploaded file is found at this path.
    wxString name = item->GetFileName();
    // An item without a name whose file name is ".x" becomes "Unnamed.x".
    if (item->GetName().empty())
        name = "Unnamed" + name;
    // Just the file name goes through SafePathComponent; the folder may consist of several
    // components, so its separators are converted instead.
    path = ToNativeSeparators(folder) + wxFileName::GetPathSeparator() +
           Ostrel::FileManager::detail::SafePathComponent(name);
    return true;
}
} // namespace Ostrel::Feature
