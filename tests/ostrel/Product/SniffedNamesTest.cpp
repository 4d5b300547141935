/*
 * Runs the store of sound names against real cache files. Names are found by table and hash; the
 * first Acquire reads them from an XML file and the last Release writes them back. The tests write
 * a file, open the store, look names up and then parse what was saved with a reader of their own.
 * The store is shared by the whole process and counted, so an Acquire without its Release would
 * carry names into whatever runs next.
 */
#include "Product/CSniffedNames.h"

#include "common/Unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

using namespace Ostrel::Product;
namespace fs = std::filesystem;

namespace
{
using CEntries = std::vector<std::pair<int, std::string>>;

// Every test keeps its cache in a folder of its own (named after the test), as tests may run at once.
class SniffedNames : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_wx.IsOk());
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The application name has to be set before the path is asked for, because the cache
        // folder follows from it. WriteCache does not create that folder, so it must exist once
        // GetCachePath has returned.
        wxAppConsole::GetInstance()->SetAppName(wxString("VelloriaNames") + info->name());
        m_path = CSniffedNames::GetCachePath().ToStdString();
        // A file left by an aborted run would be loaded by the first Acquire.
        fs::remove(m_path);
    }

    void TearDown() override
    {
        // With an error code, a failed clean-up does not throw out of the fixture.
        std::error_code ec;
        fs::remove_all(fs::path(m_path).parent_path(), ec);
    }

    // Binary mode keeps damaged bytes as they are. The temporary stream closes at the end of the
    // statement, so the file is complete before the store opens it.
    void WriteCache(const std::string& content) { std::ofstream(m_path, std::ios::binary) << content; }

    // Names go in unescaped, so callers must keep XML special characters out. The version is text
    // so that a test can pass something that is no number.
    static std::string Xml(const CEntries& entries, const char* version = "1")
    {
        std::string xml =
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root version=\"") + version + "\">\n";
        for (const auto& [table, name] : entries)
            xml += " <entry map=\"" + std::to_string(table) + "\" name=\"" + name + "\"/>\n";
        return xml + "</root>\n";
    }

    // Keeps the order of the file, which several tests compare. An unreadable file gives an empty
    // list, just like one without entries.
    CEntries ReadCacheEntries() const
    {
        CEntries entries;
        wxXmlDocument document;
        if (!document.Load(m_path, "UTF-8"))
            return entries;
        EXPECT_EQ("root", document.GetRoot()->GetName());
        EXPECT_EQ("1", document.GetRoot()->GetAttribute("version"));
        for (const wxXmlNode* node = document.GetRoot()->GetChildren(); node; node = node->GetNext())
        {
            EXPECT_EQ("entry", node->GetName());
            entries.emplace_back(wxAtoi(node->GetAttribute("map")), node->GetAttribute("name").ToStdString());
        }
        return entries;
    }

    // Names the store knows after reading the cache file.
    CEntries KnownAfterLoad(const CEntries& candidates)
    {
        CEntries known;
        // A miss gives an empty string, so a candidate counts as known only if its own text comes
        // back.
        CSniffedNames* store = CSniffedNames::Acquire();
        for (const auto& [table, name] : candidates)
            if (store->Lookup(table, HashSoundName(wxString(name))) == wxString(name))
                known.emplace_back(table, name);
        // The input is deleted before Release, which may write the cache anew. To load the same
        // content again, call WriteCache first.
        fs::remove(m_path);
        CSniffedNames::Release();
        return known;
    }

    wxInitializer m_wx;
    std::string m_path;
};
} // namespace

TEST(SoundNameHash, CheckValues)
{
    // Fixed values are needed because the other tests compute the hash with the very function
    // under test: they would pass with a changed hash that no longer matched the instrument's. The
    // empty name gives 1, not 0.
    EXPECT_EQ(1u, HashSoundName(wxString()));
    EXPECT_EQ(0x13577C9Bu, HashSoundName(wxString("abc")));
    EXPECT_EQ(0xA71AB2C5u, HashSoundName(wxString("abcd")));
    EXPECT_EQ(0x6F5506FCu, HashSoundName(wxString("abcde")));
    EXPECT_EQ(0x13577C9Bu, HashSoundName("abc", 3));
}

TEST(SoundNameHash, HashesTheInstrumentsBytes)
{
    // The instrument hashes Windows-1252 bytes: "é" is the one byte 0xE9.
    EXPECT_EQ(HashSoundName("Caf\xE9", 4), HashSoundName(wxString::FromUTF8("Café")));
    // In UTF-8 "é" takes two bytes, making five in all. Hashing those would make accented names
    // impossible to find.
    EXPECT_NE(HashSoundName("Caf\xC3\xA9", 5), HashSoundName(wxString::FromUTF8("Café")));
}

TEST_F(SniffedNames, TablesByPartitionName)
{
    CSniffedNames* store = CSniffedNames::Acquire();
    int table = -1;
    EXPECT_TRUE(store->GetTable("Piano", table));
    EXPECT_EQ(0, table);
    EXPECT_TRUE(store->GetTable("Samp Lib", table));
    EXPECT_EQ(1, table);
    // The partition name must match in full and in case.
    EXPECT_FALSE(store->GetTable("Samp Lib (Native)", table));
    EXPECT_FALSE(store->GetTable("piano", table));
    CSniffedNames::Release();
}

TEST_F(SniffedNames, LookupAndAdd)
{
    CSniffedNames* store = CSniffedNames::Acquire();
    EXPECT_EQ("", store->Lookup(1, 12345));
    store->Add(0, "Concert Grand");
    EXPECT_EQ("Concert Grand", store->Lookup(0, HashSoundName(wxString("Concert Grand"))));
    // The table is part of the key: the same hash finds nothing in table 1.
    EXPECT_EQ("", store->Lookup(1, HashSoundName(wxString("Concert Grand"))));
    // Adding to a table outside the known ones is quietly dropped.
    store->Add(2, "Elsewhere");
    store->Add(-1, "Elsewhere");
    EXPECT_EQ("", store->Lookup(2, HashSoundName(wxString("Elsewhere"))));
    CSniffedNames::Release();
}

TEST_F(SniffedNames, StoreLivesWhileAcquired)
{
    CSniffedNames* first = CSniffedNames::Acquire();
    CSniffedNames* second = CSniffedNames::Acquire();
    EXPECT_EQ(first, second);
    first->Add(1, "Strings");
    // This only lowers the count, so the pointer stays valid for the lookup below.
    CSniffedNames::Release();
    EXPECT_FALSE(fs::exists(m_path)) << "only the last release writes";
    EXPECT_EQ("Strings", second->Lookup(1, HashSoundName(wxString("Strings"))));
    CSniffedNames::Release();
    EXPECT_TRUE(fs::exists(m_path));
    CSniffedNames::Release(); // one too many does nothing
}

TEST_F(SniffedNames, RoundTripWritesNewestFirst)
{
    // Each entry read goes to the front, as if just added: C, then D, gives D, C. Adding A and B
    // makes it B, A, D, C.
    WriteCache(Xml({{0, "C"}, {1, "D"}}));
    CSniffedNames* store = CSniffedNames::Acquire();
    EXPECT_EQ("C", store->Lookup(0, HashSoundName(wxString("C"))));
    EXPECT_EQ("D", store->Lookup(1, HashSoundName(wxString("D"))));
    store->Add(0, "A");
    store->Add(1, "B");
    // A known name is neither stored twice nor moved: B appears once, and D stays behind A.
    store->Add(1, "B");
    store->Add(1, "D");
    CSniffedNames::Release();
    EXPECT_EQ((CEntries{{1, "B"}, {0, "A"}, {1, "D"}, {0, "C"}}), ReadCacheEntries());

    store = CSniffedNames::Acquire();
    for (const char* name : {"A", "C"})
        EXPECT_EQ(name, store->Lookup(0, HashSoundName(wxString(name))));
    for (const char* name : {"B", "D"})
        EXPECT_EQ(name, store->Lookup(1, HashSoundName(wxString(name))));
    CSniffedNames::Release();
    // Loading B, A, D, C puts each in front of the last, so a load and save without additions
    // turns the order round.
    EXPECT_EQ((CEntries{{0, "C"}, {1, "D"}, {0, "A"}, {1, "B"}}), ReadCacheEntries());
}

TEST_F(SniffedNames, XmlSpecialCharactersSurvive)
{
    const std::string name = "Grand <\"Hall\"> & 'Room'";
    CSniffedNames::Acquire()->Add(0, name);
    CSniffedNames::Release();
    // Checked twice: by the parser here, which proves the file is well formed, and by the store's
    // own reader.
    EXPECT_EQ((CEntries{{0, name}}), ReadCacheEntries());
    EXPECT_EQ((CEntries{{0, name}}), KnownAfterLoad({{0, name}}));
}

TEST_F(SniffedNames, ForeignVersionAddsNothing)
{
    WriteCache(Xml({{0, "A"}}, "2"));
    EXPECT_TRUE(KnownAfterLoad({{0, "A"}}).empty());
    // A missing version counts as foreign, and so does one that is not a number.
    WriteCache("<root><entry map=\"0\" name=\"A\"/></root>");
    EXPECT_TRUE(KnownAfterLoad({{0, "A"}}).empty());
    WriteCache(Xml({{0, "A"}}, "one"));
    EXPECT_TRUE(KnownAfterLoad({{0, "A"}}).empty());
}

TEST_F(SniffedNames, BadEntryEndsTheReading)
{
    // A bad entry stops the reading instead of being skipped: table 2 does not exist, so D behind
    // it stays unknown while A and B are kept.
    WriteCache(Xml({{0, "A"}, {1, "B"}, {2, "C"}, {0, "D"}}));
    EXPECT_EQ((CEntries{{0, "A"}, {1, "B"}}), KnownAfterLoad({{0, "A"}, {1, "B"}, {0, "D"}}));

    // 128 characters is the longest name accepted; 129 ends the reading.
    const std::string longest(128, 'x');
    const std::string tooLong(129, 'y');
    WriteCache(Xml({{0, longest}, {0, tooLong}, {0, "After"}}));
    EXPECT_EQ((CEntries{{0, longest}}), KnownAfterLoad({{0, longest}, {0, tooLong}, {0, "After"}}));

    // The name is valid UTF-8, but a character outside ASCII also ends the reading.
    WriteCache(Xml({{1, "Before"}, {1, "Caf\xC3\xA9"}, {1, "After"}}));
    EXPECT_EQ((CEntries{{1, "Before"}}), KnownAfterLoad({{1, "Before"}, {1, "After"}}));

    WriteCache("<?xml version=\"1.0\"?><root version=\"1\"><entry map=\"0\" name=\"A\"/><entry map=\"1\"/>"
               "<entry map=\"0\" name=\"B\"/></root>");
    EXPECT_EQ((CEntries{{0, "A"}}), KnownAfterLoad({{0, "A"}, {0, "B"}}));

    WriteCache("<?xml version=\"1.0\"?><root version=\"1\"><entry map=\"-1\" name=\"A\"/></root>");
    // Both tables are asked, to show that entry -1 did not land in either.
    EXPECT_TRUE(KnownAfterLoad({{0, "A"}, {1, "A"}}).empty());
}

TEST_F(SniffedNames, DamagedFileIsIgnoredAndReplaced)
{
    // In the first case entry A is sound but the root is not closed, and A must stay unknown:
    // nothing counts unless the whole document parses. The second string starts with a zero byte,
    // so it needs its length, or it would be built empty.
    for (const std::string& damaged :
         {std::string("<?xml version=\"1.0\"?><root version=\"1\"><entry map=\"0\" name=\"A\"/>"),
          std::string("\x00\x01\x02\xFF garbage", 13), std::string(),
          std::string("<root version=\"1\">&undefined;</root>")})
    {
        SCOPED_TRACE(damaged);
        WriteCache(damaged);
        CSniffedNames* store = CSniffedNames::Acquire();
        EXPECT_EQ("", store->Lookup(0, HashSoundName(wxString("A"))));
        store->Add(1, "Fresh");
        CSniffedNames::Release();
        EXPECT_EQ((CEntries{{1, "Fresh"}}), ReadCacheEntries());
    }
}

TEST_F(SniffedNames, ReadsAtMost4098Entries)
{
    CEntries entries;
    for (int i = 0; i < 4200; ++i)
        entries.emplace_back(i % 2, "N" + std::to_string(i));
    WriteCache(Xml(entries));
    // Counting from 0, N4097 is the 4098th entry and the last one read. The limit covers both
    // tables together.
    const CEntries known = KnownAfterLoad({{0, "N4096"}, {1, "N4097"}, {0, "N4098"}, {1, "N4099"}});
    EXPECT_EQ((CEntries{{0, "N4096"}, {1, "N4097"}}), known);

    CSniffedNames* store = CSniffedNames::Acquire();
    for (int i = 0; i < 4200; ++i)
        store->Add(i % 2, "M" + std::to_string(i));
    CSniffedNames::Release();
    const CEntries written = ReadCacheEntries();
    // The writer keeps to the reader's limit. As the newest come first, the cut falls on the
    // oldest; M4199 has an odd number and so is in table 1.
    ASSERT_EQ(4098u, written.size());
    EXPECT_EQ((std::pair<int, std::string>{1, "M4199"}), written.front());
}

TEST_F(SniffedNames, NamesTheReaderRefusesAreNotWritten)
{
    CSniffedNames* store = CSniffedNames::Acquire();
    store->Add(0, "First");
    store->Add(0, wxString::FromUTF8("Café"));
    store->Add(0, std::string(129, 'z'));
    store->Add(0, "Last");
    // Memory takes what the file does not: the name is found, but written out it would stop the
    // next reading and lose "First", which stands behind it.
    EXPECT_EQ(wxString::FromUTF8("Café"), store->Lookup(0, HashSoundName("Caf\xE9", 4)));
    CSniffedNames::Release();
    EXPECT_EQ((CEntries{{0, "Last"}, {0, "First"}}), ReadCacheEntries());
}

TEST_F(SniffedNames, WritesThroughATemporaryFile)
{
    WriteCache(Xml({{0, "Old"}}));
    CSniffedNames::Acquire()->Add(0, "New");
    CSniffedNames::Release();
    EXPECT_EQ((CEntries{{0, "New"}, {0, "Old"}}), ReadCacheEntries());
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(m_path).parent_path()))
    {
        ++files;
        EXPECT_EQ(fs::path(m_path).filename(), entry.path().filename());
    }
    EXPECT_EQ(1u, files) << "no temporary file is left behind";
}

TEST_F(SniffedNames, UnwritableFileIsKept)
{
    WriteCache(Xml({{0, "Old"}}));
    // Replacing a file by renaming needs rights to the folder, not to the file, so the read-only
    // mode alone would not stop it; the store has to respect the mode itself. The superuser
    // ignores such modes, hence the lowered rights.
    fs::permissions(m_path, fs::perms::owner_read);
    EXPECT_TRUE(RunUnprivileged({fs::path(m_path).parent_path()},
                                []
                                {
                                    CSniffedNames::Acquire()->Add(0, "New");
                                    CSniffedNames::Release();
                                    return true;
                                }));
    fs::permissions(m_path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ((CEntries{{0, "Old"}}), ReadCacheEntries());
}

TEST_F(SniffedNames, FolderInTheWayIsLeftAlone)
{
    // A folder at the cache path can be neither read nor written as a file. The store must then
    // work from memory and not replace it or put anything in it.
    fs::create_directory(m_path);
    CSniffedNames* store = CSniffedNames::Acquire();
    store->Add(0, "Grand");
    EXPECT_EQ("Grand", store->Lookup(0, HashSoundName(wxString("Grand"))));
    CSniffedNames::Release();
    EXPECT_TRUE(fs::is_directory(m_path));
    EXPECT_TRUE(fs::is_empty(m_path));
}

TEST(SniffedNamesWithoutApplication, KeepNamesInMemoryOnly)
{
    // Needs a plain TEST: the fixture's wxInitializer would create an application, and with it a
    // cache path.
    ASSERT_EQ(nullptr, wxAppConsole::GetInstance());
    EXPECT_TRUE(CSniffedNames::GetCachePath().empty());
    CSniffedNames* store = CSniffedNames::Acquire();
    store->Add(1, "Strings");
    EXPECT_EQ("Strings", store->Lookup(1, HashSoundName(wxString("Strings"))));
    CSniffedNames::Release();
}
