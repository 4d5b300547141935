#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include <wx/string.h>

namespace Ostrel::Product
{
// The instrument's hash of a sound name, as program dependency records carry it for factory sounds:
// MurmurHash2 mixing with seed 0 over the name's Windows-1252 bytes, blocks read with the first byte
// most significant; a result of 0 becomes 1. "" gives 1, "abc" gives 0x13577C9B.
uint32_t HashSoundName(const wxString& name);
uint32_t HashSoundName(const char* bytes, size_t length);

// The way back from a sound-name hash to the name: one table of piano sounds and one of
// sample-library sounds. They start from the built-in factory names, learn every sound name read
// from the instrument's "Piano" and "Samp Lib" partitions, and keep the learned names between runs
// in "sniffed_names.xml" in the user's application-data folder. A process-wide store that exists
// while it is acquired. GUI thread only.
class CSniffedNames
{
  public:
    enum ETable : int
    {
        TablePiano = 0,
        TableSampLib = 1,
    };
    // Entries read from or written to the cache file at most.
    static constexpr size_t MaxCacheEntries = 4098;
    // Longest name the cache file may hold, in characters.
    static constexpr size_t MaxCachedNameLength = 128;
    static constexpr const char* CacheFileName = "sniffed_names.xml";

    // The store; the first call builds the tables and reads the cache file. Each call counts one
    // reference that Release must give back.
    static CSniffedNames* Acquire();
    // The last release writes the cache file and discards the store.
    static void Release();
    // The cache file's path; its folder is created when missing. Empty without an application object
    // (the standard paths need one): the store then reads and writes no file.
    static wxString GetCachePath();

    // "Piano" → TablePiano, "Samp Lib" → TableSampLib (exact); false for any other name.
    bool GetTable(const wxString& partitionName, int& table) const;
    // The name stored under the hash, or the empty text.
    wxString Lookup(int table, uint32_t hash) const;
    // Learns a name, unless the table already holds one under its hash or the table is not 0 or 1.
    void Add(int table, const wxString& name);

    CSniffedNames(const CSniffedNames&) = delete;
    CSniffedNames& operator=(const CSniffedNames&) = delete;
    ~CSniffedNames();

  private:
    CSniffedNames();

    void LoadBuiltInNames();
    void ReadCache();
    void WriteCache() const;

    std::map<uint32_t, wxString> m_tables[2];
    std::vector<wxString> m_learnedNames; // in the order they were learned
};
} // namespace Ostrel::Product
