// The bundle manifest written and read back, manifests that must be refused as a whole, the checks
// that keep a manifest path inside the work folder, and the bundle file list.
#include "Feature/BundleFiles.h"
#include "Feature/BundleCapacity.h"
#include "FileSystem/FileSystem.h"
#include "Zip/CZipArchive.h"

#include "BundleCapacityFixture.h"

#include "common/TempDir.h"
#include "ostrel/LibrarianCtrl/FakeCommand.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace Ostrel::Feature;

namespace
{
// Reads in binary, so that the text compared is byte for byte what was written. A file that cannot
// be opened yields an empty string, on which the searches below fail.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

wxArrayString Paths(std::initializer_list<const char*> paths)
{
    wxArrayString list;
    for (const char* path : paths)
        list.Add(wxString::FromUTF8(path));
    return list;
}
} // namespace

TEST(BundleManifest, WrittenManifestsReadBackWithProgramsSortedByPath)
{
    CTempDir dir;
    const std::string path = dir / "meta.xml";
    CMetaDataWriter writer(path);
    writer.SetVersion(1);
    writer.SetProduct(33);
    writer.SetSource(2);
    // Zeta is added before Alpha so that the order of writing differs from the sorted order
    // expected after reading.
    writer.AddFile("Program/Bank 3/Zeta.vm2p", Paths({"Samp Lib/Bank 1/Strings.vsmp", "Piano/A/Grand.vpno"}));
    writer.AddFile("Program/Bank 3/Alpha.vm2p", wxArrayString());
    // The name carries a two-byte UTF-8 letter, an ampersand and angle brackets, which have a
    // meaning of their own in XML; it has to come back unchanged.
    writer.AddFile(wxString::FromUTF8("Program/Bank 3/Caf\xC3\xA9 & <Bar>.vm2p"),
                   Paths({"Samp Lib/Bank 1/Strings.vsmp"}));
    ASSERT_TRUE(writer.Save());

    const std::string text = ReadText(path);
    EXPECT_NE(text.find("<bundle version=\"1\" product=\"33\" source=\"2\">"), std::string::npos) << text;
    // The raw text pins the format: depCnt equals the number of dep attributes, and these are
    // numbered from 0 in the order given.
    EXPECT_NE(text.find("<file name=\"Program/Bank 3/Zeta.vm2p\" depCnt=\"2\" dep0=\"Samp Lib/Bank 1/Strings.vsmp\" "
                        "dep1=\"Piano/A/Grand.vpno\"/>"),
              std::string::npos)
        << text;
    EXPECT_LT(text.find("Zeta"), text.find("Alpha")) << "elements are written in the order added";

    CMetaDataReader reader(path);
    ASSERT_TRUE(reader.Load());
    EXPECT_EQ(reader.GetVersion(), 1);
    EXPECT_EQ(reader.GetProduct(), 33);
    EXPECT_EQ(reader.GetSource(), 2);
    CBundleFileList list;
    list.FromManifest(reader.GetFiles());
    const wxArrayString programs = list.GetProgramNames();
    ASSERT_EQ(programs.size(), 3u);
    EXPECT_EQ(programs[0], "Program/Bank 3/Alpha.vm2p");
    EXPECT_EQ(programs[1], wxString::FromUTF8("Program/Bank 3/Caf\xC3\xA9 & <Bar>.vm2p"));
    EXPECT_EQ(programs[2], "Program/Bank 3/Zeta.vm2p");
    // Each program followed by its sounds not listed before; a shared sound is one entry.
    ASSERT_EQ(list.GetEntries().size(), 5u);
    // The five entries are Alpha, Café, Strings, Zeta and Grand. Alpha has no sounds, Strings
    // comes in with Café, and Zeta adds only Grand, since Strings is there already.
    EXPECT_EQ(list.GetEntries()[2]->GetName(), "Samp Lib/Bank 1/Strings.vsmp");
    EXPECT_EQ(list.GetEntries()[4]->GetName(), "Piano/A/Grand.vpno");
    EXPECT_EQ(list.FindByName("Program/Bank 3/Zeta.vm2p")->GetDependencyNames(),
              Paths({"Samp Lib/Bank 1/Strings.vsmp", "Piano/A/Grand.vpno"}));
    // Compares the entries themselves and not their names: both programs must point at one shared
    // Strings entry.
    EXPECT_EQ(list.FindByName(programs[1])->m_dependencies[0],
              list.FindByName("Program/Bank 3/Zeta.vm2p")->m_dependencies[0]);
    EXPECT_EQ(list.ToManifest(), reader.GetFiles());
}

TEST(BundleManifest, DocumentsThatAreNoManifestAreRefusedAsAWhole)
{
    // The first row is the accepted form and shows that a negative source is allowed. Of the root,
    // all three attributes are required, and its children must be file elements, at least one. The
    // dep attributes must cover depCnt, so a count of 2 with only dep0 is refused.
    const struct
    {
        const char* label;
        const char* text;
        bool isValid;
    } cases[] = {
        {"valid, no sounds",
         "<bundle version='1' product='33' source='-1'><file name='Program/B/P.vm2p' depCnt='0'/></bundle>", true},
        {"another root",
         "<bundles version='1' product='33' source='0'><file name='Program/B/P.vm2p' depCnt='0'/></bundles>", false},
        {"no version", "<bundle product='33' source='0'><file name='Program/B/P.vm2p' depCnt='0'/></bundle>", false},
        {"no product", "<bundle version='1' source='0'><file name='Program/B/P.vm2p' depCnt='0'/></bundle>", false},
        {"no source", "<bundle version='1' product='33'><file name='Program/B/P.vm2p' depCnt='0'/></bundle>", false},
        {"no child", "<bundle version='1' product='33' source='0'></bundle>", false},
        {"a comment",
         "<bundle version='1' product='33' source='0'><!-- x --><file name='Program/B/P.vm2p' depCnt='0'/></bundle>",
         false},
        {"foreign element",
         "<bundle version='1' product='33' source='0'><file name='Program/B/P.vm2p' depCnt='0'/><x/></bundle>", false},
        {"no name", "<bundle version='1' product='33' source='0'><file depCnt='0'/></bundle>", false},
        {"no depCnt", "<bundle version='1' product='33' source='0'><file name='Program/B/P.vm2p'/></bundle>", false},
        {"a dep missing",
         "<bundle version='1' product='33' source='0'><file name='Program/B/P.vm2p' depCnt='2' dep0='Samp "
         "Lib/B/S.vsmp'/></bundle>",
         false},
        {"negative count",
         "<bundle version='1' product='33' source='0'><file name='Program/B/P.vm2p' depCnt='-1'/></bundle>", false},
        {"huge count",
         "<bundle version='1' product='33' source='0'><file name='Program/B/P.vm2p' depCnt='2147483647'/></bundle>",
         false},
        {"not XML", "bundle version=1", false},
        {"empty", "", false},
        {"unclosed", "<bundle version='1' product='33' source='0'><file name='Program/B/P.vm2p' depCnt='0'/>", false},
    };
    CTempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string path = dir / "meta.xml";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the reader opens it. Truncating clears the previous case's text.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        CMetaDataReader reader(path);
        EXPECT_EQ(reader.Load(), c.isValid);
        if (!c.isValid)
        {
            // Some refused documents hold a good file element before the bad part, such as the one
            // with the foreign element. That element must not be left in the map.
            EXPECT_TRUE(reader.GetFiles().empty());
        }
    }
    EXPECT_FALSE(CMetaDataReader(dir / "missing.xml").Load());
}

TEST(BundleManifest, AProgramGivenTwiceKeepsTheSoundsOfItsLastElement)
{
    CTempDir dir;
    const std::string path = dir / "meta.xml";
    // Same path, different sounds: the second element replaces the first list instead of adding to
    // it, so First.vsmp is gone.
    std::ofstream(path) << "<bundle version='2' product='33' source='1'>"
                           "<file name='Program/B/P.vm2p' depCnt='1' dep0='Samp Lib/B/First.vsmp'/>"
                           "<file name='Program/B/P.vm2p' depCnt='1' dep0='Samp Lib/B/Second.vsmp'/></bundle>";
    CMetaDataReader reader(path);
    ASSERT_TRUE(reader.Load());
    EXPECT_EQ(reader.GetVersion(), 2) << "the version is the feature's to refuse";
    ASSERT_EQ(reader.GetFiles().size(), 1u);
    EXPECT_EQ(reader.GetFiles().begin()->second, Paths({"Samp Lib/B/Second.vsmp"}));
}

TEST(BundleManifest, OnlyRelativePathsBelowAPartitionOfTheInstrumentAreUsable)
{
    const wxArrayString partitions = Paths({"Piano", "Samp Lib", "Program"});
    // The first folder must equal a partition name, case included, and something must follow it; a
    // bank folder in between is not required. The form of the path outranks the partition:
    // C:/Program/P.vm2p names no known partition either, yet the answer is ManifestPathUnsafe.
    // Empty parts, parts of one or two dots, backslashes and the control character give the same
    // result.
    const struct
    {
        const char* path;
        int result;
    } cases[] = {
        {"Program/Bank 1/P.vm2p", ManifestPathOk},
        {"Samp Lib/S.vsmp", ManifestPathOk},
        {"Nowhere/Bank 1/P.vm2p", ManifestPathUnknownPartition},
        {"program/Bank 1/P.vm2p", ManifestPathUnknownPartition},
        {"/etc/passwd", ManifestPathUnsafe},
        {"../Program/P.vm2p", ManifestPathUnsafe},
        {"Program/../../P.vm2p", ManifestPathUnsafe},
        {"Program/Bank 1/..", ManifestPathUnsafe},
        {"Program/./P.vm2p", ManifestPathUnsafe},
        {"Program//P.vm2p", ManifestPathUnsafe},
        {"Program/Bank 1/", ManifestPathUnsafe},
        {"Program", ManifestPathUnsafe},
        {"C:/Program/P.vm2p", ManifestPathUnsafe},
        {"Program\\..\\..\\P.vm2p", ManifestPathUnsafe},
        {"Program/Bank\x01/P.vm2p", ManifestPathUnsafe},
        {"", ManifestPathUnsafe},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckManifestPath(wxString::FromUTF8(c.path), partitions), c.result) << c.path;

    CManifestMap files;
    // The program path and the first sound pass, so the result can only come from the second
    // sound, and bad must hand back that very path.
    files["Program/B/P.vm2p"] = Paths({"Samp Lib/B/S.vsmp", "Samp Lib/../../../home/x"});
    wxString bad;
    EXPECT_EQ(CheckManifestPaths(files, partitions, bad), ManifestPathUnsafe);
    EXPECT_EQ(bad, "Samp Lib/../../../home/x") << "a sound path is checked like a program path";
}

TEST(BundleManifest, ArchiveNamesAndManifestPathsRefuseTheSameCharacters)
{
    // One rule for both: a name the zip reader would extract is a path the manifest may name, and
    // the other way round.
    const wxArrayString partitions = Paths({"Samp Lib"});
    // The codes lie on both sides of the edges of the Unicode control ranges, 0x00 to 0x1F and
    // 0x7F to 0x9F: for example 0x1F beside 0x20, and 0x9F beside 0xA0.
    for (const unsigned code :
         {0x01u, 0x09u, 0x1Fu, 0x20u, 0x7Eu, 0x7Fu, 0x80u, 0x85u, 0x9Bu, 0x9Fu, 0xA0u, 0xE9u, 0x2028u})
    {
        SCOPED_TRACE(code);
        const wxString path = "Samp Lib/A" + wxString(wxUniChar(code)) + "B.vsmp";
        wxString relative;
        const bool isExtracted = Ostrel::Zip::MakeSafeEntryPath(path, relative);
        // Two comparisons tie three answers together: the manifest check with the zip reader, and
        // the zip reader with IsControlCharacter. Changing the rule in one place alone can break
        // this.
        EXPECT_EQ(CheckManifestPath(path, partitions) == ManifestPathOk, isExtracted);
        EXPECT_EQ(isExtracted, !Ostrel::FileSystem::IsControlCharacter(wxUniChar(code)));
    }
}

TEST(BundleFileList, EntriesByKeyKeepOneEntryPerFile)
{
    using Ostrel::FileManager::SFileLocation;
    CBundleFileList list;
    list.SetBaseFolder("/work");
    const SFileLocation p1{6, 0, 1}, p2{6, 0, 2}, s1{5, 0, 3}, s2{5, 1, 0};
    list.FindOrAddByKey(p1).m_isProgram = true;
    list.FindOrAddByKey(p2).m_isProgram = true;
    // Adds an entry for a sound not yet known and links to the present one otherwise. Both
    // programs name s2, so two programs and two sounds make 4 entries.
    list.AddDependencies(p1, {s1, s2});
    list.AddDependencies(p2, {s2});
    list.AddDependencies({6, 9, 9}, {s1}); // no such program: nothing happens
    ASSERT_EQ(list.GetEntries().size(), 4u);
    EXPECT_EQ(list.FindByKey(p2)->m_dependencies[0], list.FindByKey(s2));
    EXPECT_EQ(list.GetProgramKeys(), (Ostrel::FileManager::CFileLocations{p1, p2}));

    // The name is what remains after the base folder: /work/Samp Lib/Bank 2/Choir.vsmp becomes
    // Samp Lib/Bank 2/Choir.vsmp. FindByLocalPath must lead from the full path back to the same
    // entry.
    list.SetUploadedName(s2, "/work/Samp Lib/Bank 2/Choir.vsmp");
    EXPECT_EQ(list.FindByKey(s2)->GetName(), "Samp Lib/Bank 2/Choir.vsmp");
    EXPECT_EQ(list.FindByLocalPath("/work/Samp Lib/Bank 2/Choir.vsmp"), list.FindByKey(s2));
    // Programs and sounds may be mixed. Only the keys given are marked: p2 is among them, yet its
    // sound s2 stays unhandled.
    list.SetHandledByKeys({s1, p2});
    EXPECT_TRUE(list.FindByKey(s1)->IsHandled());
    EXPECT_FALSE(list.FindByKey(s2)->IsHandled());

    CBundleFileList copy;
    // Carries over keys and links but not the progress made: the name given to s2 and the mark on
    // s1 stay behind.
    copy.CopyStructure(list);
    ASSERT_EQ(copy.GetEntries().size(), 4u);
    EXPECT_TRUE(copy.FindByKey(s2)->GetName().empty());
    EXPECT_EQ(copy.FindByKey(p1)->m_dependencies.size(), 2u);
    EXPECT_FALSE(copy.FindByKey(s1)->IsHandled());
}

TEST(BundleFileList, APathOfAnUnknownPartitionFindsNoPartition)
{
    CFakeCommand command;
    command.AddPartition("Samp Lib");
    command.AddPartition("Program", true);
    int index = -1;
    EXPECT_TRUE(GetPartitionOfPath(command, "Program/B/P.vm2p", index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(GetPartitionOfPath(command, "Piano/A/Grand.vpno", index));
    EXPECT_EQ(FindPartitionByName(command, "Program"), &command.GetPartitionConst(1));
    EXPECT_EQ(FindPartitionByName(command, "Piano"), nullptr) << "never the last partition in its place";
    EXPECT_EQ(GetFirstFolder("Program/B/P.vm2p"), "Program");
    // Without a slash there is no folder, and the file name is not taken for one.
    EXPECT_EQ(GetFirstFolder("P.vm2p"), "");
}

TEST(BundleCapacity, BanksAndSoundPartitionsAreCheckedAsTheyWouldBeFilled)
{
    // Bank rows: 60 of 64 slots leave 4, so 6 programs lack 2 and 5 lack 1, which also turns the
    // text to the singular. Replacing counts against all 64 slots, so 6 fit and 70 do not. Size
    // rows: the new sound needs about 200 blocks of 1024 bytes. With 120 free it lacks about 80,
    // shown as 0.1 MB, and deleting can help, as 120 + 100 used = 220. With 10 free the whole
    // partition has only 110.
    const struct
    {
        const char* label;
        int programs;
        uint32_t freeBlocks;
        int bank;
        bool isReplace;
        bool fits, sizeFits, bankFits;
        const char* bankText;
        const char* sizeText;
    } cases[] = {
        {"adding 6 to 60 of 64", 6, 1000, 0, false, false, true, false, "Bank requires 2 additional free locations.\n",
         ""},
        {"adding 5 to 60 of 64", 5, 1000, 0, false, false, true, false, "Bank requires 1 additional free location.\n",
         ""},
        {"replacing with 6", 6, 1000, 0, true, true, true, true, "", ""},
        {"replacing with 70", 70, 1000, 0, true, false, true, false,
         "Program bundle contains 70 programs, but bank can only contain 64.\n", ""},
        {"adding 6 to an empty bank", 6, 1000, 1, false, true, true, true, "", ""},
        {"no room for the new sound", 1, 120, 1, false, false, false, true, "",
         "Samp Lib partition requires an additional 0.1 MB of free space.\nPlease delete some sounds and try again."},
        {"a partition too small", 1, 10, 1, false, false, false, true, "",
         "The bundle does not fit in this product: Samp Lib partition is not big enough.\nThe bundle contains 0.2 MB, "
         "but partition size is 0.1 MB."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        SBundleCapacityFixture f(c.programs, c.freeBlocks);
        const SCapacityCheck check = CheckCapacity(f.command, f.files, c.bank, c.isReplace);
        EXPECT_EQ(check.fits, c.fits);
        EXPECT_EQ(check.sizeFits, c.sizeFits);
        EXPECT_EQ(check.bankFits, c.bankFits);
        EXPECT_EQ(check.bankText.utf8_string(), c.bankText);
        EXPECT_EQ(check.sizeText.utf8_string(), c.sizeText);
    }
    SBundleCapacityFixture f(1);
    // Strings is on the instrument already, so only the 200 KB of New count towards the total.
    EXPECT_EQ(CheckCapacity(f.command, f.files, 1, false).summary,
              "Total download size is 0.2 MB.\n\nProgram bundle contains 1 program:");
    // The 60 old programs are all in the first bank; the bundle's own program is not counted in
    // the second.
    EXPECT_EQ(GetBankChoices(f.command, f.files), Paths({"Bank 1 (60 programs)", "Bank 2 (0 programs)"}));

    // A bundle whose sounds name a partition the instrument lacks is never measured against another.
    CManifestMap foreign;
    // The instrument has only Samp Lib and Program, so Piano must be reported by name and the
    // bundle refused, even though the chosen bank is empty.
    foreign["Program/Bank 2/P.vm2p"] = Paths({"Piano/A/Grand.vpno"});
    CBundleFileList list;
    list.FromManifest(foreign);
    const SCapacityCheck check = CheckCapacity(f.command, list, 1, false);
    EXPECT_FALSE(check.fits);
    EXPECT_EQ(check.sizeText, "The bundle names the partition Piano, which this instrument does not have.\n");
}
