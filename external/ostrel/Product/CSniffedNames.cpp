/*
 * Maps sound-name hashes back to names and carries learned names from one run to the next in an
 * XML file. The first Acquire fills the two tables from the built-in names and then from the
 * cache; Add extends them while the store lives, and the last Release writes the file. Add also
 * records each new name in m_learnedNames, and that list, not the tables, decides what is written.
 * Names are hashed over the same Windows-1252 bytes on every path, so built-in, cached and newly
 * learned names share one key space.
 */
#include "Product/CSniffedNames.h"

#include "Common/SharedConstants.h"
#include "FileSystem/FileSystem.h"
#include "FileSystem/SaveTemporary.h"
#include "Product/detail/FactoryNames.h"
#include "Protocol/FileTransfer/File.h"

#include <cstring>
#include <memory>

#include <wx/app.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/wfstream.h>
#include <wx/xml/xml.h>

namespace Ostrel::Product
{
namespace
{
constexpr uint32_t HashMultiplier = 0x5BD1E995;
// A cache file of the largest allowed content is far below this; anything bigger is not ours.
constexpr wxFileOffset MaxCacheFileBytes = 4 * 1024 * 1024;
constexpr int CacheFormatVersion = 1;

struct SStoreState
{
    std::unique_ptr<CSniffedNames> m_store;
    int m_references = 0;
};

SStoreState& StoreState()
{
    static SStoreState state;
    return state;
}

// A missing attribute arrives as an empty text and is refused like any other non-number. ToCLong
// ignores the user's locale and fails when characters are left over.
bool ParseDecimal(const wxString& text, long& value)
{
    return !text.empty() && text.ToCLong(&value, 10);
}

// A name the cache reader accepts: plain ASCII of at most 128 characters.
bool IsCacheableName(const wxString& name)
{
    if (name.length() > CSniffedNames::MaxCachedNameLength)
        return false;
    for (wxString::const_iterator it = name.begin(); it != name.end(); ++it)
        if ((*it).GetValue() >= 0x80)
            return false;
    return true;
}
} // namespace

uint32_t HashSoundName(const char* bytes, size_t length)
{
    // Bytes above 0x7F must be read as unsigned; a signed char would be sign-extended and spoil
    // the upper bits of the hash.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    uint32_t h = uint32_t(length);
    size_t i = 0;
    for (; i + 4 <= length; i += 4)
    {
        // Assembling the block by shifts gives the same value on little-endian and big-endian
        // machines.
        uint32_t k =
            uint32_t(data[i]) << 24 | uint32_t(data[i + 1]) << 16 | uint32_t(data[i + 2]) << 8 | uint32_t(data[i + 3]);
        k *= HashMultiplier;
        k ^= k >> 24;
        k *= HashMultiplier;
        h *= HashMultiplier;
        h ^= k;
    }
    // The cases fall through so that each remaining byte is mixed in before the one
    // multiplication. For "abc" no full block exists: h starts as 3, the tail contributes
    // 0x636261, and h becomes 0x636262 before it is multiplied and goes through the final mixing.
    switch (length - i)
    {
    case 3:
        h ^= uint32_t(data[i + 2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= uint32_t(data[i + 1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= uint32_t(data[i]);
        h *= HashMultiplier;
        break;
    default:
        break;
    }
    h ^= h >> 13;
    h *= HashMultiplier;
    h ^= h >> 15;
    // With an empty name h stays 0 through all the mixing, so this is the step that makes it 1.
    return h == 0 ? 1 : h;
}

uint32_t HashSoundName(const wxString& name)
{
    const std::string bytes = Ostrel::Protocol::FileTransfer::ToWindows1252(name);
    return HashSoundName(bytes.data(), bytes.size());
}

CSniffedNames::CSniffedNames() = default;
CSniffedNames::~CSniffedNames() = default;

CSniffedNames* CSniffedNames::Acquire()
{
    SStoreState& state = StoreState();
    if (state.m_references == 0)
    {
        state.m_store.reset(new CSniffedNames());
        // Built-in names go in before the cache because the first name under a hash stays. A
        // cached name that is also a factory name is therefore ignored and drops out of the next
        // cache file.
        state.m_store->LoadBuiltInNames();
        state.m_store->ReadCache();
    }
    ++state.m_references;
    return state.m_store.get();
}

void CSniffedNames::Release()
{
    SStoreState& state = StoreState();
    // A surplus Release is ignored, so the count cannot go negative and spoil the next Acquire.
    if (state.m_references <= 0)
        return;
    if (--state.m_references == 0)
    {
        state.m_store->WriteCache();
        state.m_store.reset();
    }
}

wxString CSniffedNames::GetCachePath()
{
    // The standard paths need the application object; code running without one (tools, tests of
    // other parts) keeps its names in memory only.
    if (!wxAppConsole::GetInstance())
        return wxString();
    const wxString folder = wxStandardPaths::Get().GetUserDataDir();
    if (!Ostrel::FileSystem::DirExists(folder))
        static_cast<void>(Ostrel::FileSystem::MakeDirRecursive(folder)); // the write reports a missing folder
    return folder + wxFILE_SEP_PATH + CacheFileName;
}

bool CSniffedNames::GetTable(const wxString& partitionName, int& table) const
{
    if (partitionName == PartitionNamePiano)
        table = TablePiano;
    else if (partitionName == PartitionNameSampLib)
        table = TableSampLib;
    else
        return false;
    return true;
}

wxString CSniffedNames::Lookup(int table, uint32_t hash) const
{
    // The table number is used as an array index, so it is checked here as well as in Add.
    if (table != TablePiano && table != TableSampLib)
        return wxString();
    const auto it = m_tables[table].find(hash);
    return it == m_tables[table].end() ? wxString() : it->second;
}

void CSniffedNames::Add(int table, const wxString& name)
{
    if (table != TablePiano && table != TableSampLib)
        return;
    // Only a name that was really inserted is recorded, which keeps factory names and repeats out
    // of the cache file.
    if (m_tables[table].emplace(HashSoundName(name), name).second)
        m_learnedNames.push_back(name);
}

void CSniffedNames::LoadBuiltInNames()
{
    const detail::SFactoryNames arrays[2] = {detail::GetFactoryPianoNames(), detail::GetFactorySampLibNames()};
    // The table constants index both the local array and m_tables, so the order of the initialiser
    // above must match ETable.
    for (int table = TablePiano; table <= TableSampLib; ++table)
    {
        for (size_t i = 0; i < arrays[table].m_count; ++i)
        {
            const char* text = arrays[table].m_records[i].m_name;
            // The length is bounded by the field size because a name may fill its record without a
            // terminating zero.
            const size_t length = strnlen(text, sizeof(arrays[table].m_records[i].m_name));
            // Inserted directly rather than through Add, which would list every factory name as
            // learned and write it to the cache.
            m_tables[table].emplace(HashSoundName(text, length),
                                    Ostrel::Protocol::FileTransfer::FromWindows1252(text, length));
        }
    }
}

void CSniffedNames::ReadCache()
{
    const wxString path = GetCachePath();
    if (path.empty() || !Ostrel::FileSystem::Exists(path))
        return;
    // The file comes from outside the program: a damaged one is skipped without a message.
    wxLogNull noLog;
    // The size is checked before loading, so an oversized file is never parsed into memory.
    const wxFileOffset size = wxFile(path).Length();
    if (size < 0 || size > MaxCacheFileBytes)
        return;
    wxXmlDocument document;
    if (!document.Load(path, "UTF-8") || !document.GetRoot())
        return;
    const wxXmlNode* root = document.GetRoot();
    long version = 0;
    // A missing, malformed or different version discards the whole file; change CacheFormatVersion
    // whenever the layout changes.
    if (!ParseDecimal(root->GetAttribute("version"), version) || version != CacheFormatVersion)
        return;
    size_t count = 0;
    for (const wxXmlNode* entry = root->GetChildren(); entry; entry = entry->GetNext())
    {
        if (entry->GetType() != wxXML_ELEMENT_NODE)
            continue;
        long table = 0;
        if (!ParseDecimal(entry->GetAttribute("map"), table) || table < TablePiano || table > TableSampLib)
            return;
        wxString name;
        // The first bad entry ends the reading, but the names added before it are kept.
        if (!entry->GetAttribute("name", &name) || !IsCacheableName(name))
            return;
        // Going through Add puts cached names into m_learnedNames, so WriteCache saves them again;
        // otherwise each run would forget the names of the previous ones.
        Add(int(table), name);
        if (++count >= MaxCacheEntries)
            return;
    }
}

void CSniffedNames::WriteCache() const
{
    wxLogNull noLog;
    const wxString path = GetCachePath();
    if (path.empty() || wxFileName::DirExists(path))
        return;
    if (Ostrel::FileSystem::Exists(path) && !wxFile::Access(path, wxFile::write))
        return;

    wxXmlDocument document;
    document.SetFileEncoding("UTF-8");
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "root");
    root->AddAttribute("version", wxString::Format("%d", CacheFormatVersion));
    document.SetRoot(root);
    // Newest first, so that the names of earlier runs follow those learned in this one.
    std::vector<std::pair<int, const wxString*>> entries;
    // Learned names A, B, C are written as C, B, A. Once MaxCacheEntries is reached, the names at
    // the start of the list are the ones left out. The entries point into m_learnedNames, which
    // must not change until the nodes are built.
    for (auto it = m_learnedNames.rbegin(); it != m_learnedNames.rend() && entries.size() < MaxCacheEntries; ++it)
    {
        // A name the reader would refuse would end the reading of every later entry.
        if (!IsCacheableName(*it))
            continue;
        const uint32_t hash = HashSoundName(*it);
        if (m_tables[TablePiano].count(hash))
            entries.emplace_back(TablePiano, &*it);
        else if (m_tables[TableSampLib].count(hash))
            entries.emplace_back(TableSampLib, &*it);
    }
    // Linking each node behind the last one avoids searching for the end of the list for every
    // entry. These setters do not fill in the parent, so it is set by hand. The document owns the
    // root and, through it, all entries.
    wxXmlNode* last = nullptr;
    for (const auto& [table, name] : entries)
    {
        auto* entry = new wxXmlNode(wxXML_ELEMENT_NODE, "entry");
        entry->AddAttribute("map", wxString::Format("%d", table));
        entry->AddAttribute("name", *name);
        if (last)
            last->SetNext(entry);
        else
            root->SetChildren(entry);
        entry->SetParent(root);
        last = entry;
    }

    wxString temporary;
    const int fd = FileSystem::CreateSaveTemporary(path, temporary);
    if (fd < 0)
        return;
    bool saved = false;
    {
        wxFile file(fd);
        wxFileOutputStream out(file);
        // Both closes are part of the test, because a write error may show up only then. The block
        // ends before the commit so that no open handle remains on the temporary file, and the
        // existing cache file is replaced only after a complete save.
        saved = out.IsOk() && document.Save(out, 1) && out.Close() && file.Close();
    }
    if (saved)
        FileSystem::CommitSaveTemporary(temporary, path);
    else
        FileSystem::Remove(temporary);
}
} // namespace Ostrel::Product
