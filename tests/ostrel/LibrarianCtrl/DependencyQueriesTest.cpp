// Which sounds a program misses and which programs use a sound, over partition caches.
#include "LibrarianCtrl/DependencyQueries.h"

#include "FakeCommand.h"

#include "Product/CSniffedNames.h"

#include <gtest/gtest.h>

using namespace Ostrel::LibrarianCtrl;
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::SDependency;

namespace
{
// Builds a dependency from plain numbers, so tests can also pass kinds and partitions that do not
// exist, such as kind 2 or partition 40.
SDependency Dependency(uint32_t kind, uint32_t partition, const char* name, uint32_t id = 0)
{
    SDependency dependency;
    dependency.m_kind = kind;
    dependency.m_partition = partition;
    dependency.m_id = id;
    dependency.SetName(name);
    return dependency;
}

// Three partitions with two sounds in "Samp Lib", rebuilt for each test. The order of the
// AddPartition calls matters: the tests write partition 1 for "Samp Lib" and 0 for another one as
// plain numbers.
struct DependencyTest : ::testing::Test
{
    DependencyTest()
    {
        piano = command.AddPartition("Piano");
        sampLib = command.AddPartition("Samp Lib");
        programs = command.AddPartition("Program", true);
        // "Strings" at location 4 and "Choir" at location 0 are the places the lookups below
        // expect.
        command.GetPartition(sampLib).AddFile(CFile(sampLib, 0, 4, "Strings", 1000, 0, 0, 100, 0, 0, 0));
        command.GetPartition(sampLib).AddFile(CFile(sampLib, 1, 0, "Choir", 1000, 0, 0, 100, 0, 0, 0));
    }
    // The location also makes the name, so 2 gives "P2". With read set to false the program counts
    // as one whose dependencies are still unknown, whatever the list holds.
    void AddProgram(int location, std::vector<SDependency> dependencies, bool read = true)
    {
        CFile program(programs, 0, location, wxString::Format("P%d", location), 10, 0, 0, 100, 0, 0, 0);
        program.SetDependencies(dependencies);
        program.SetDependencyState(read ? CFile::DependenciesRead : CFile::DependenciesNotRead);
        command.GetPartition(programs).AddFile(program);
    }
    CFakeCommand command;
    int piano = 0, sampLib = 0, programs = 0;
};
} // namespace

TEST_F(DependencyTest, NamesOfEachKind)
{
    const SDependency unknownFactory = Dependency(SDependency::KindBuiltIn, 1, "", 0xDEADBEEF);
    EXPECT_EQ(CDependencyRef(unknownFactory, "Samp Lib").GetName(), "(Unknown)");
    EXPECT_EQ(CDependencyRef(Dependency(SDependency::KindNone, 1, ""), "Samp Lib").GetName(), "(No sound)");
    // A kind without a meaning is shown as its number instead of being hidden.
    EXPECT_EQ(CDependencyRef(Dependency(2, 1, ""), "Samp Lib").GetName(), "ERROR: Status 2");
    EXPECT_EQ(CDependencyRef(Dependency(SDependency::KindFile, 1, "Strings"), "Samp Lib").GetName(), "Strings");
}

TEST_F(DependencyTest, FindOnlyFindsStoredNames)
{
    const CFile* file = nullptr;
    EXPECT_TRUE(CDependencyRef(Dependency(SDependency::KindFile, 1, "Strings"), "Samp Lib").Find(command, &file));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetLocation(), 4);
    // The name matches a stored file, but Find goes by name for the file kind and not for a
    // built-in sound; Locate, tested below, can resolve one by its hash.
    EXPECT_FALSE(CDependencyRef(Dependency(SDependency::KindBuiltIn, 1, "Strings"), "Samp Lib").Find(command));
    EXPECT_FALSE(CDependencyRef(Dependency(SDependency::KindFile, 1, "Brass"), "Samp Lib").Find(command));
}

TEST_F(DependencyTest, WalkSortsFoundAndMissingAndStopsAtABadPartition)
{
    CFile program(programs, 0, 0, "P", 10, 0, 0, 100, 0, 0, 0);
    // One dependency that is stored, one that is not, and a third whose kind puts it in neither
    // list.
    program.SetDependencies({Dependency(0, 1, "Strings"), Dependency(0, 1, "Brass"), Dependency(3, 1, "")});
    std::vector<SDependency> found, missing;
    EXPECT_EQ(CDepWalker(command).Walk(program, found, missing), CDepWalker::Ok);
    EXPECT_EQ(found.size(), 1u);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_STREQ(missing[0].m_name, "Brass");

    // Partition 40 does not exist. It comes second to show that the walk handles entries in order
    // and keeps what it sorted before stopping.
    program.SetDependencies({Dependency(0, 1, "Strings"), Dependency(0, 40, "Brass")});
    found.clear();
    missing.clear();
    EXPECT_EQ(CDepWalker(command).Walk(program, found, missing), CDepWalker::BadPartition);
    EXPECT_EQ(found.size(), 1u) << "the first dependency was sorted before the stop";
}

TEST_F(DependencyTest, FindUsersCountsEachProgramOnce)
{
    // The same sound twice in one program must give one user, not two.
    AddProgram(0, {Dependency(0, 1, "Strings"), Dependency(0, 1, "Strings")});
    AddProgram(1, {Dependency(0, 1, "Choir")});
    // The first entry has the right name but a kind that does not refer to a file; the second is
    // what makes this program a user.
    AddProgram(2, {Dependency(3, 1, "Strings"), Dependency(0, 1, "Strings")});
    Ostrel::FileManager::CFileLocations users;
    EXPECT_EQ(CDepWalker(command).FindUsers({sampLib, 0, 4}, users), CDepWalker::Ok);
    EXPECT_EQ(users, (Ostrel::FileManager::CFileLocations{{programs, 0, 0}, {programs, 0, 2}}));
    // No file is at location 99, which is reported as NotFound and not as a sound without users.
    EXPECT_EQ(CDepWalker(command).FindUsers({sampLib, 0, 99}, users), CDepWalker::NotFound);
    // A single unread program turns the whole answer into NotRead, since it might use the sound
    // too.
    AddProgram(3, {}, false);
    users.clear();
    EXPECT_EQ(CDepWalker(command).FindUsers({sampLib, 0, 4}, users), CDepWalker::NotRead);
}

TEST_F(DependencyTest, AFactorySoundIsUsedByTheProgramsThatNameItsHashAsByThoseThatNameIt)
{
    // The name table knows neither hash: the sound is found by the hash of its file's name, as the
    // export's dependency cells find it.
    const uint32_t strings = Ostrel::Product::HashSoundName("Strings");
    AddProgram(0, {Dependency(SDependency::KindBuiltIn, 1, "", strings)});
    AddProgram(1, {Dependency(SDependency::KindFile, 1, "Strings")});
    AddProgram(2, {Dependency(SDependency::KindBuiltIn, 0, "", strings)}); // another partition's
    // Same kind and partition but the hash of another sound, so this program must not be listed.
    AddProgram(3, {Dependency(SDependency::KindBuiltIn, 1, "", Ostrel::Product::HashSoundName("Choir"))});
    Ostrel::FileManager::CFileLocations users;
    EXPECT_EQ(CDepWalker(command).FindUsers({sampLib, 0, 4}, users), CDepWalker::Ok);
    EXPECT_EQ(users, (Ostrel::FileManager::CFileLocations{{programs, 0, 0}, {programs, 0, 1}}));

    const SDependency byHash = Dependency(SDependency::KindBuiltIn, 1, "", strings);
    // The name is empty, so only the hash can lead to the file.
    const CFile* sound = CDependencyRef(byHash, "Samp Lib").Locate(command);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetName(), "Strings");
    EXPECT_EQ(CDependencyRef(Dependency(SDependency::KindFile, 1, "Choir"), "Samp Lib").Locate(command)->GetLocation(),
              0);
    // No stored file's name hashes to 7, so the result is null; callers have to check before using
    // it.
    EXPECT_EQ(CDependencyRef(Dependency(SDependency::KindBuiltIn, 1, "", 7), "Samp Lib").Locate(command), nullptr);
    // A dependency without a sound finds nothing, even when its name matches a file.
    EXPECT_EQ(CDependencyRef(Dependency(SDependency::KindNone, 1, "Strings"), "Samp Lib").Locate(command), nullptr);
}

TEST(RoundUpToBlocks, WholeBlocksOfSizeAndOverhead)
{
    // The overhead is added before rounding up. Size 0 still needs 64 bytes and so one block; 4032
    // + 64 fills 4096 exactly, and one byte more takes a second block, 8192. With block size 1 and
    // no overhead the size comes back unchanged.
    EXPECT_EQ(RoundUpToBlocks(4096, 64, 0), 4096u);
    EXPECT_EQ(RoundUpToBlocks(4096, 64, 4032), 4096u);
    EXPECT_EQ(RoundUpToBlocks(4096, 64, 4033), 8192u);
    EXPECT_EQ(RoundUpToBlocks(1, 0, 1023), 1023u);
}
