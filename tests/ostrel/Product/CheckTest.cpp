/*
 * Tests the checks that run over a partition's cached files, both alone and through the check
 * lists that products carry. MakeCache builds a partition from types, statuses and versions, a
 * check or a whole list runs on it, and StatusAt reads back a file's status afterwards. A list
 * runs its checks in order and, on failure, reports the kind and message of the check that failed.
 * The order matters, because the old pedal check changes statuses in the cache that the status
 * check reads next.
 */
#include "Product/CCheck.h"

#include "FileManager/SPartitionCache.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Product/SPartition.h"
#include "Protocol/FileTransfer/File.h"

#include <gtest/gtest.h>

using namespace Ostrel::Product;
using Ostrel::FileManager::SFileLocation;
using Ostrel::FileManager::SPartitionCache;
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::FourCCFromString;

namespace
{
// Holds just the fields these tests vary; MakeCache fills in the rest with fixed values.
struct SFileSpec
{
    const char* type;
    int32_t status;
    int32_t version;
};

// A cache whose files lie at locations 0, 1, 2, ... of bank 0 in the order given.
SPartitionCache MakeCache(std::initializer_list<SFileSpec> files)
{
    SPartitionCache cache;
    int location = 0;
    for (const SFileSpec& f : files)
    {
        cache.AddFile(CFile(1, 0, location, wxString::Format("F%d", location), 4096, FourCCFromString(f.type), -1,
                            f.version, -1, 0, f.status));
        ++location;
    }
    return cache;
}

int StatusAt(const SPartitionCache& cache, int location)
{
    CFile* item = nullptr;
    EXPECT_EQ(0, cache.FindFile(SFileLocation{1, 0, location}, item));
    // A failed lookup is recorded but does not end the test, so item can still be null here.
    return item ? item->GetStatus() : -1;
}

std::unique_ptr<CProductBase> Movar2()
{
    std::unique_ptr<CProductBase> product;
    EXPECT_EQ(0, CProductFactory::Create({33, 200, 0, 7, 2}, product));
    return product;
}
} // namespace

TEST(Checks, EmptyPartition)
{
    SPartitionCache cache;
    CCheckFileStatus status;
    CCheckFileVersion version(6, "old");
    CCheckFileCntNonZero count;
    // The status and version checks look for a bad file, so with no files they pass; the count
    // check alone fails.
    EXPECT_TRUE(status.CheckPartition(cache));
    EXPECT_TRUE(version.CheckPartition(cache));
    EXPECT_FALSE(count.CheckPartition(cache));
    EXPECT_EQ("Warning: This partition does not contain any sounds.\nPlease download apropriate content from "
              "www.tessary.example and download it to your Vokra unit.",
              count.GetMessage());

    // The "Pipe" partition of the Z7: file status, then file count.
    std::unique_ptr<CProductBase> z7;
    ASSERT_EQ(0, CProductFactory::Create({9, 100, 0, 5, 0}, z7));
    CCheckList& checks = z7->GetPartition("Pipe")->m_checks;
    EXPECT_FALSE(checks.Run(cache));
    EXPECT_EQ(CCheck::KindFileCountNonZero, checks.GetKind());
    EXPECT_EQ(count.GetMessage(), checks.GetMessage());
}

TEST(Checks, FileStatusMessages)
{
    // Statuses 2, 3 and 4 select a message of their own. Statuses 1 and 7 fail too but keep the
    // default text, which is also there after a pass.
    const struct
    {
        int32_t status;
        bool passes;
        const char* message;
    } cases[] = {
        {0, true, MessageSoundsSeemBroken},     {1, false, MessageSoundsSeemBroken},
        {2, false, MessageSoundsBroken},        {3, false, MessageSoundsNotCompatible},
        {4, false, MessageSoundsNotCompatible}, {7, false, MessageSoundsSeemBroken},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        CCheckFileStatus check;
        EXPECT_EQ(CCheck::KindFileStatus, check.GetKind());
        CFile file(0, 0, 0, "A", 1, 0, -1, 1, -1, 0, c.status);
        EXPECT_EQ(c.passes, check.CheckFile(file));
        EXPECT_EQ(c.message, check.GetMessage());
    }
}

TEST(Checks, FileStatusStopsAtTheFirstBadFile)
{
    // The last file has status 2, so going on past the first bad file would leave
    // MessageSoundsBroken instead.
    SPartitionCache cache = MakeCache({{"vsmp", 0, 1}, {"vsmp", 3, 1}, {"vsmp", 2, 1}});
    CCheckFileStatus check;
    EXPECT_FALSE(check.CheckPartition(cache));
    EXPECT_EQ(MessageSoundsNotCompatible, check.GetMessage());

    SPartitionCache good = MakeCache({{"vsmp", 0, 1}});
    EXPECT_TRUE(check.CheckPartition(good));
    EXPECT_EQ(MessageSoundsNotCompatible, check.GetMessage()) << "the message stays as last set";
}

TEST(Checks, OldPedalSoundsAreMarkedForTheStatusCheck)
{
    const auto product = Movar2();
    CCheckList& checks = product->GetPartition("Piano Pedal")->m_checks;
    // The first bad status, 3, sits on the file tagged "VPNO", so the case of the tag does not
    // matter. The old pedal check copies it to location 0, and the status check that follows then
    // fails.
    SPartitionCache cache = MakeCache({{"vpno", 0, 500}, {"VPNO", 3, 500}, {"vpdl", 0, 1}});
    EXPECT_FALSE(checks.Run(cache));
    EXPECT_EQ(3, StatusAt(cache, 0));
    EXPECT_EQ(3, StatusAt(cache, 1));
    EXPECT_EQ(0, StatusAt(cache, 2));
    EXPECT_EQ(CCheck::KindFileStatus, checks.GetKind());
    EXPECT_EQ(MessageSoundsNotCompatible, checks.GetMessage());
}

TEST(Checks, OldPedalCheckNeverFails)
{
    CCheckOldPedalSounds check;
    EXPECT_EQ(CCheck::KindOldPedalSounds, check.GetKind());
    EXPECT_EQ("No error message will be printed for this check", check.GetMessage());
    // The bad status belongs to a "vpdl" file, so it must not spread to the piano sound at
    // location 0.
    SPartitionCache clean = MakeCache({{"vpno", 0, 500}, {"vpdl", 2, 1}});
    EXPECT_TRUE(check.CheckPartition(clean));
    EXPECT_EQ(0, StatusAt(clean, 0));
    EXPECT_EQ(2, StatusAt(clean, 1)) << "other types keep their status";

    SPartitionCache broken = MakeCache({{"vpno", 2, 500}, {"vpno", 4, 500}});
    EXPECT_TRUE(check.CheckPartition(broken));
    EXPECT_EQ(2, check.m_status);
    EXPECT_EQ(2, StatusAt(broken, 1)) << "every piano sound takes the first bad status";
    const auto clone = check.Clone();
    EXPECT_EQ(2, static_cast<CCheckOldPedalSounds&>(*clone).m_status);
}

TEST(Checks, ProgramVersionTip)
{
    const auto product = Movar2();
    CCheckList& checks = product->GetPartition("Program")->m_checks;
    // With a minimum of 6, versions 6 and 7 pass and 5 fails. The statuses are 0 so that the
    // status check ahead lets the files through.
    SPartitionCache cache = MakeCache({{"vm2p", 0, 6}, {"vm2p", 0, 7}, {"vm2p", 0, 5}});
    EXPECT_FALSE(checks.Run(cache));
    EXPECT_EQ(CCheck::KindFileVersion, checks.GetKind());
    EXPECT_EQ(wxString::Format(MessageConvertProgramsTip, 6), checks.GetMessage());

    CCheckFileVersion version(6, "m");
    // As an unsigned number, -1 is 4294967295, far above the minimum of 6.
    CFile unknown(0, 0, 0, "A", 1, 0, -1, -1, -1, 0, 0);
    EXPECT_TRUE(version.CheckFile(unknown)) << "versions compare unsigned";
}

TEST(Checks, PassingRunKeepsTheEarlierFailure)
{
    const auto product = Movar2();
    CCheckList& checks = product->GetPartition("Program")->m_checks;
    SPartitionCache old = MakeCache({{"vm2p", 0, 5}});
    EXPECT_FALSE(checks.Run(old));
    SPartitionCache current = MakeCache({{"vm2p", 0, 6}});
    // A passing run does not clear the kind and message, so they describe the latest run only if
    // it returned false.
    EXPECT_TRUE(checks.Run(current));
    EXPECT_EQ(CCheck::KindFileVersion, checks.GetKind());
    EXPECT_EQ(wxString::Format(MessageConvertProgramsTip, 6), checks.GetMessage());
}

TEST(Checks, ClonesAreIndependent)
{
    CCheckFileVersion check(6, "tip");
    const auto clone = check.Clone();
    EXPECT_EQ("tip", clone->GetMessage());
    EXPECT_EQ(CCheck::KindFileVersion, clone->GetKind());
    EXPECT_EQ(6u, static_cast<CCheckFileVersion&>(*clone).m_minVersion);
    CCheckFileStatus status;
    auto statusClone = status.Clone();
    // Status 2 is shown to the clone alone; shared message state would change the original's text
    // as well.
    statusClone->CheckFile(CFile(0, 0, 0, "A", 1, 0, -1, 1, -1, 0, 2));
    EXPECT_EQ(MessageSoundsSeemBroken, status.GetMessage());
    EXPECT_EQ(MessageSoundsBroken, statusClone->GetMessage());
}
