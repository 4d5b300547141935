// The file manager's commands: result codes and texts, admission, queued-edit mode and the caches.
#include "FileManagerFakes.h"

#include "FileManager/SPartitionCache.h"

#include <gtest/gtest.h>

#include <wx/arrstr.h>

namespace FileManagerTest
{
namespace
{
using Ostrel::FileManager::CFileLocations;

wxArrayString Names(std::initializer_list<const char*> names)
{
    wxArrayString array;
    for (const char* name : names)
        array.Add(name);
    return array;
}

// One call with the result it must give. The commands are plain functions on the manager, so a
// table can mix calls with different arguments.
struct SCommandCase
{
    const char* name;
    std::function<int(CFileManager&)> command;
    int expected;
    const char* lastError; // null: not checked
};

// Starts each test from a connected manager with two partitions, each with 2 banks of 8 locations
// and 100 free blocks. Partition 0 holds A at 0/0/1, B at 0/0/2 and C at 0/1/3; partition 1 is
// empty. Tests lean on these places, for instance when a free location is looked for.
class FileManagerCommands : public ::testing::Test
{
  protected:
    FileManagerCommands() : link({MakeRecord(0, "Piano", 2, 8, 100), MakeRecord(1, "Samp Lib", 2, 8, 100, false, true)})
    {
        // SetFiles pumps the read to its end and clears the records, so the test body starts idle
        // and with an empty client log.
        link.SetFiles(0, {MakeItem(0, 0, 1, "A", 100), MakeItem(0, 0, 2, "B", 100), MakeItem(0, 1, 3, "C", 100)});
    }
    void RunCases(const std::vector<SCommandCase>& cases)
    {
        // The client log isn't cleared between cases: a request sent by one refused command also
        // fails the cases after it, so the first failing name is the one to look at.
        for (const SCommandCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.command(link.m_fm), c.expected);
            if (c.lastError)
            {
                EXPECT_EQ(link.m_fm.GetLastError(), c.lastError);
            }
            EXPECT_TRUE(link.m_client->m_log.empty()) << "a refused command queues nothing";
        }
    }
    CConnected link;
};

// A failure box shows the last error: each refusal sets its own, so that nothing of an earlier
// failure (here a Move's) is shown for a later one.
TEST_F(FileManagerCommands, EachRefusalSaysItsOwnWords)
{
    const std::vector<SCommandCase> cases = {
        {"clean of no partition", [](CFileManager& fm) { return fm.Erase(99); }, 5,
         "Internal Error: Invalid arguments for Erase."},
        {"format of no partition", [](CFileManager& fm) { return fm.Format(-3); }, 5,
         "Internal Error: Invalid arguments for Format."},
        {"upload of nothing", [](CFileManager& fm) { return fm.Upload({}, true, ""); }, 5,
         "Argument error: Nothing to upload."},
        {"upload into no folder",
         [](CFileManager& fm) {
             return fm.Upload({{0, 0, 1}}, true, "/no/such/folder");
         },
         10, "The folder /no/such/folder does not exist."},
        {"state of no partition", [](CFileManager& fm) { return fm.GetPartitionStateAndFileList(99); }, 5,
         "Internal Error: Invalid arguments for GetPartitionStateAndFileList."},
        {"focus of no partition",
         [](CFileManager& fm) {
             return fm.SetFocus({99, 0, 0});
         },
         5, "Internal Error: Invalid arguments for SetFocus."},
    };
    for (const SCommandCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One source and no destination makes Move fail on its list sizes, which leaves a text
        // behind that the next command has to replace.
        ASSERT_NE(link.m_fm.Move({{0, 0, 1}}, {}), 0);
        ASSERT_NE(link.m_fm.GetLastError(), CFileManager::DefaultLastError);
        EXPECT_EQ(c.command(link.m_fm), c.expected);
        EXPECT_EQ(link.m_fm.GetLastError(), c.lastError);
    }
}

// The commands that start work of the user's clear an earlier failure's text; the reads, switches
// and the others leave it, so a failure earlier in a batch is still what its box says at the end.
TEST_F(FileManagerCommands, OnlyTheUsersFileCommandsClearAnEarlierFailureText)
{
    struct SCase
    {
        const char* name;
        std::function<int(CFileManager&)> command;
        bool clears;
    };
    const SFileLocation a{0, 0, 1};
    const SFileLocation b{0, 0, 2};
    SDependency dependency;
    // A default-built SDependency is refused with 5 in ArgumentFaults; with the kind set, the
    // entry is accepted here although no name is given.
    dependency.m_kind = 1;
    const std::vector<SCase> cases = {
        {"delete", [&](CFileManager& fm) { return fm.Delete({a}); }, true},
        {"convert", [&](CFileManager& fm) { return fm.Convert({a}); }, true},
        {"swap", [&](CFileManager& fm) { return fm.Swap({a}, {b}); }, true},
        {"move",
         [&](CFileManager& fm) {
             return fm.Move({a}, {{0, 1, 5}});
         },
         true},
        {"copy",
         [&](CFileManager& fm) {
             return fm.Copy({a}, {{0, 1, 5}});
         },
         true},
        {"rename", [&](CFileManager& fm) { return fm.Rename({a}, Names({"N"})); }, true},
        {"set dependency", [&](CFileManager& fm) { return fm.SetDependency(a, {dependency}); }, true},
        {"clean", [](CFileManager& fm) { return fm.Erase(0); }, false},
        {"format", [](CFileManager& fm) { return fm.Format(0); }, false},
        {"read", [](CFileManager& fm) { return fm.GetPartitionStateAndFileList(0); }, false},
        {"read all", [](CFileManager& fm) { return fm.GetPartitionStatesAndFileLists(); }, false},
        {"changed partition", [](CFileManager& fm) { return fm.InvalidatePartition(0); }, false},
        {"changed file", [&](CFileManager& fm) { return fm.InvalidateFile({a}); }, false},
        {"notifications on", [](CFileManager& fm) { return fm.EnableInvalidate(); }, false},
        {"notifications off", [](CFileManager& fm) { return fm.DisableInvalidate(); }, false},
        {"select", [&](CFileManager& fm) { return fm.SetFocus(a); }, false},
        {"get selected", [](CFileManager& fm) { return fm.GetFocus(0); }, false},
        {"category", [&](CFileManager& fm) { return fm.SetCategory({a}, {3}); }, false},
        {"dependencies", [&](CFileManager& fm) { return fm.GetDependency({a}); }, false},
        {"rename with categories", [&](CFileManager& fm) { return fm.RenameV4({a}, Names({"N"}), {3}); }, false},
    };
    const wxString earlier = "Internal Error: Either no files to move, or different source and destination list sizes.";
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(link.m_fm.Move({a}, {}), 0);
        ASSERT_EQ(link.m_fm.GetLastError(), earlier);
        EXPECT_EQ(c.command(link.m_fm), 0);
        // Read before any answer is pumped: clearing happens as the command is accepted, not when
        // its jobs finish.
        EXPECT_EQ(link.m_fm.GetLastError(), c.clears ? wxString(CFileManager::DefaultLastError) : earlier);
        link.m_client->Pump();
        // A busy file manager refuses the reads without a word of its own either.
        ASSERT_NE(link.m_fm.Move({a}, {}), 0);
        link.m_fm.GetPartitionStateAndFileList(0);
        // Nothing is pumped between these two calls, so Erase arrives while the read still waits
        // for its answer. Only the text is checked, not the two results.
        link.m_fm.Erase(0);
        EXPECT_EQ(link.m_fm.GetLastError(), earlier);
        link.m_client->Pump();
    }
}

// Each fault must be found before anything is sent: RunCases also checks that the client log stays
// empty. Code 5 stands for bad arguments, 12 for files of several partitions and 10 for a missing
// folder.
TEST_F(FileManagerCommands, ArgumentFaults)
{
    const SFileLocation a{0, 0, 1};
    const std::vector<SCommandCase> cases = {
        {"delete nothing", [](CFileManager& fm) { return fm.Delete({}); }, 5, "Argument error: Nothing to delete."},
        {"convert nothing", [](CFileManager& fm) { return fm.Convert({}); }, 5, "Argument error: Nothing to convert."},
        {"swap 1 with 2",
         [a](CFileManager& fm) {
             return fm.Swap({a}, {a, a});
         },
         5, "Internal Error: Either no files to move, or different source and destination list sizes."},
        {"move 2 to 3",
         [a](CFileManager& fm) {
             return fm.Move({a, a}, {a, a, a});
         },
         5, "Internal Error: Either no files to move, or different source and destination list sizes."},
        {"copy nothing", [](CFileManager& fm) { return fm.Copy({}, {}); }, 5,
         "Internal Error: Either no files to copy, or different source and destination list sizes."},
        {"copy across partitions",
         [a](CFileManager& fm) {
             // Copy answers 12 when the target lies in another partition, whereas Swap and Move,
             // further down, answer 5 for the same fault.
             return fm.Copy({a}, {{1, 0, 1}});
         },
         12, "Internal Error: Files to copy are spread over different partitions."},
        {"rename nothing", [](CFileManager& fm) { return fm.Rename({}, {}); }, 5, nullptr},
        {"rename over partitions",
         [a](CFileManager& fm) {
             return fm.Rename({a, {1, 0, 1}}, Names({"x", "y"}));
         },
         12, nullptr},
        {"rename incomplete",
         [](CFileManager& fm) {
             // An open bank or location, written as -1, works as a Copy target (see JobSequences),
             // but not to name the file to be renamed.
             return fm.Rename({{0, -1, 1}}, Names({"x"}));
         },
         5, nullptr},
        {"rename one too long", [a](CFileManager& fm) { return fm.Rename({a}, Names({"ABCDEFGHIJKLMNOPQ"})); }, 5,
         "New file name 'ABCDEFGHIJKLMNOPQ' is too long (17 characters). Max length is 16 characters"},
        {"rename without names", [a](CFileManager& fm) { return fm.Rename({a}, Names({})); }, 5, nullptr},
        {"renameV4 without categories", [a](CFileManager& fm) { return fm.RenameV4({a}, Names({"x"}), {}); }, 5,
         nullptr},
        {"erase 32", [](CFileManager& fm) { return fm.Erase(32); }, 5, nullptr},
        {"format 32", [](CFileManager& fm) { return fm.Format(32); }, 5, nullptr},
        {"dependency of nothing", [](CFileManager& fm) { return fm.GetDependency({}); }, 5, nullptr},
        {"dependency over partitions",
         [a](CFileManager& fm) {
             return fm.GetDependency({a, {1, 0, 1}});
         },
         12, nullptr},
        {"set no dependencies", [a](CFileManager& fm) { return fm.SetDependency(a, {}); }, 5, nullptr},
        {"set dependency of unnamed file",
         [a](CFileManager& fm) { return fm.SetDependency(a, std::vector<SDependency>(1)); }, 5, nullptr},
        {"set category lists differ",
         [a](CFileManager& fm) {
             return fm.SetCategory({a}, {1, 2});
         },
         5, nullptr},
        {"invalidate nothing", [](CFileManager& fm) { return fm.InvalidateFile({}); }, 5, nullptr},
        {"upload stream without stream", [a](CFileManager& fm) { return fm.UploadStream(a, nullptr); }, 5, nullptr},
        {"upload nothing", [](CFileManager& fm) { return fm.Upload({}, false, ""); }, 5, nullptr},
        {"upload into missing folder", [a](CFileManager& fm) { return fm.Upload({a}, false, "/nonexistent/x"); }, 10,
         nullptr},
        {"download nothing",
         [](CFileManager& fm) {
             // The empty name list gets its own text, not the one about the destination, although
             // bank and location are open.
             return fm.Download({0, -1, -1}, {}, 0);
         },
         5, "Internal Error: No files to download"},
        {"download undefined bank",
         [](CFileManager& fm) {
             // Here a name is given. Bank -2 is not the -1 that marks an open bank, so the
             // destination counts as undefined.
             return fm.Download({0, -2, -1}, Names({"x"}), 0);
         },
         5, "Internal Error: Destination undefined"},
        {"download nowhere",
         [](CFileManager& fm) {
             return fm.Download({-1, 0, 1}, Names({"x"}), 0);
         },
         5, "Internal Error: Destination undefined"},
        {"download if changed of nothing", [](CFileManager& fm) { return fm.DownloadIfChanged(0, {}); }, 5,
         "No files to download"},
        {"swap across partitions",
         [a](CFileManager& fm) {
             // Both lists have one entry, so the length check passes and the refusal comes from
             // partition 1 in the second.
             return fm.Swap({a}, {{1, 0, 1}});
         },
         5, nullptr},
        {"move across partitions",
         [a](CFileManager& fm) {
             return fm.Move({a}, {{1, 0, 1}});
         },
         5, nullptr},
        {"delete in partition 32",
         [](CFileManager& fm) {
             return fm.Delete({{32, 0, 1}});
         },
         5, nullptr},
        {"partition state of 40", [](CFileManager& fm) { return fm.GetPartitionStateAndFileList(40); }, 5, nullptr},
    };
    RunCases(cases);
}

TEST_F(FileManagerCommands, NotReadyWhileBusy)
{
    ASSERT_EQ(link.m_fm.SetFocus({0, 0, 1}), 0); // exclusive: a list runs, its begin is in flight
    // SetFocus has logged its Begin; RunCases expects an empty log, so that line must go first.
    link.m_client->m_log.clear();
    const SFileLocation a{0, 0, 1};
    const std::vector<SCommandCase> cases = {
        {"copy",
         [a](CFileManager& fm) {
             // The target is a valid place in the same partition, so nothing but the busy manager
             // can cause the refusal.
             return fm.Copy({a}, {{0, 1, 1}});
         },
         1, "Synth is not ready"},
        {"rename", [a](CFileManager& fm) { return fm.Rename({a}, Names({"x"})); }, 1, "Synth is not ready"},
        {"erase", [](CFileManager& fm) { return fm.Erase(0); }, 1, nullptr},
        {"format", [](CFileManager& fm) { return fm.Format(0); }, 1, nullptr},
        {"set focus", [a](CFileManager& fm) { return fm.SetFocus(a); }, 1, nullptr},
        {"get focus", [](CFileManager& fm) { return fm.GetFocus(0); }, 1, nullptr},
        {"partition states", [](CFileManager& fm) { return fm.GetPartitionStatesAndFileLists(); }, 1, nullptr},
        {"enable invalidate", [](CFileManager& fm) { return fm.EnableInvalidate(); }, 1, nullptr},
        {"add callback", [](CFileManager& fm) { return fm.AddCallback(0, nullptr); }, 1, nullptr},
    };
    // No answer is pumped in RunCases, so the manager stays busy for the whole table.
    RunCases(cases);
    EXPECT_FALSE(link.m_fm.BeginQueue());
}

TEST_F(FileManagerCommands, AppendableCommandsRefusedWithoutAList)
{
    // A closed port leaves no running list that the delete could join, so it gets 1 and the words
    // of the busy commands.
    link.m_fm.OnPortClosed();
    EXPECT_EQ(link.m_fm.Delete({{0, 0, 1}}), 1);
    EXPECT_EQ(link.m_fm.GetLastError(), "Synth is not ready");
}

TEST_F(FileManagerCommands, SecondCallbackIsRefused)
{
    CRecordingCallback other;
    // CConnected has already registered m_listener for partition 1, so another callback is refused
    // with 5.
    EXPECT_EQ(link.m_fm.AddCallback(1, &other), 5);
    // Registering the same callback again is accepted, so the call may be repeated. Getting 0 also
    // shows that the refused one did not take its place.
    EXPECT_EQ(link.m_fm.AddCallback(1, &link.m_listener), 0);
    EXPECT_TRUE(link.m_fm.GetPartitionConst(1).IsRegistered());
}

TEST_F(FileManagerCommands, ResultTexts)
{
    EXPECT_EQ(link.m_fm.GetResultText(19), "Unknown error");
    EXPECT_EQ(link.m_fm.GetResultText(-1), "Unknown error");
    EXPECT_EQ(link.m_fm.GetResultText(1), "Synth is not ready");
    // The arguments are the command code, the outcome and a message. Outcome 0 gives "completed
    // successfully.", 1 gives "cancelled." and 2 gives "failed: " followed by the message; 4 has
    // no wording of its own and gives "Unknown result".
    EXPECT_EQ(CFileManager::GetCommandText(2, 0, "Success"), "Download completed successfully.");
    EXPECT_EQ(CFileManager::GetCommandText(2, 2, "CReqCreateFile failed: X (3)"),
              "Download failed: CReqCreateFile failed: X (3)");
    EXPECT_EQ(CFileManager::GetCommandText(8, 1, ""), "Clean cancelled.");
    EXPECT_EQ(CFileManager::GetCommandText(11, 4, ""), "Unknown command failed: Unknown result");
    EXPECT_EQ(CFileManager::GetCommandText(3, 2, ""), "Upload failed: Unknown error");
}

// Pins the requests of one command each, in order. Edits run between Begin and End of their
// partition and finish with a fresh read of its state.
TEST_F(FileManagerCommands, JobSequences)
{
    struct SCase
    {
        const char* name;
        std::function<int(CFileManager&)> command;
        std::vector<std::string> expected;
    };
    // After Erase only the state is read again, after Format the file list as well.
    const std::vector<SCase> cases = {
        {"erase", [](CFileManager& fm) { return fm.Erase(0); }, {"Begin 0", "Erase 0 0", "PartStateOnly 0", "End 0"}},
        {"format",
         [](CFileManager& fm) { return fm.Format(0); },
         {"Begin 0", "Format 0", "PartStateAndFileList 0", "End 0"}},
        {"rename",
         [](CFileManager& fm) {
             return fm.Rename({{0, 0, 1}}, Names({"Z"}));
         },
         {"Begin 0", "Rename 0/0/1 Z", "PartStateOnly 0", "End 0"}},
        {"renameV4",
         [](CFileManager& fm) {
             // The category goes first, while the old name still stands; both requests address the
             // file by its location.
             return fm.RenameV4({{0, 0, 1}}, Names({"Z"}), {7});
         },
         {"Begin 0", "SetCategory 0/0/1 7", "Rename 0/0/1 Z", "PartStateOnly 0", "End 0"}},
        {"copy to a free location",
         [](CFileManager& fm) {
             // Bank and location -1 let the manager choose. A and B fill locations 1 and 2 of bank
             // 0, so the first copy gets 0/0/0. The second must not get that one again although
             // nothing has been copied yet, so it goes past 1 and 2 to 0/0/3.
             return fm.Copy({{0, 0, 1}, {0, 0, 2}}, {{0, -1, -1}, {0, -1, -1}});
         },
         {"Begin 0", "Copy 0/0/1 0/0/0", "Copy 0/0/2 0/0/3", "GetFileInfo 0/0/0", "GetFileInfo 0/0/3",
          "PartStateOnly 0", "End 0"}},
        {"convert",
         [](CFileManager& fm) {
             return fm.Convert({{0, 0, 1}});
         },
         {"Begin 0", "Convert 0/0/1", "GetFileInfo 0/0/1", "PartStateOnly 0", "End 0"}},
        {"invalidate over two partitions",
         [](CFileManager& fm) {
             // Files of two partitions are allowed here. They are grouped: each partition gets its
             // own Begin, reads and End, and the first is closed before the second begins.
             return fm.InvalidateFile({{0, 0, 1}, {1, 0, 2}});
         },
         {"Begin 0", "GetFileInfo 0/0/1", "PartStateOnly 0", "End 0", "Begin 1", "GetFileInfo 1/0/2", "PartStateOnly 1",
          "End 1"}},
        {"switch notifications",
         [](CFileManager& fm) { return fm.EnableInvalidate(); },
         {"InvalidateEnable 0 on", "InvalidateEnable 1 on"}},
        {"get focus", [](CFileManager& fm) { return fm.GetFocus(1); }, {"Begin 1", "GetFocus 1", "End 1"}},
        {"dependencies",
         [](CFileManager& fm) {
             return fm.GetDependency({{0, 0, 1}});
         },
         {"Begin 0", "GetDependency 0/0/1", "PartStateOnly 0", "End 0"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Drops the lines of the case before, since the whole log is compared.
        link.m_client->m_log.clear();
        ASSERT_EQ(c.command(link.m_fm), 0);
        link.m_client->Pump();
        EXPECT_EQ(link.m_client->m_log, c.expected);
        EXPECT_EQ(link.m_fm.GetState(), CFileManager::StateIdle);
    }
}

TEST_F(FileManagerCommands, QueuedEditShowsWorkAndCancelRestoresCaches)
{
    ASSERT_TRUE(link.m_fm.BeginQueue());
    ASSERT_EQ(link.m_fm.Delete({{0, 0, 2}}), 0);
    auto& cache = link.m_fm.GetPartition(0);
    EXPECT_EQ(cache.GetFileCount(), 2u);
    // A goes from 0/0/1 to 0/1/3 and C the other way, so finding A at 0/1/3 proves the exchange.
    EXPECT_EQ(link.m_fm.Swap({{0, 0, 1}}, {{0, 1, 3}}), 0);
    CFile* item = nullptr;
    ASSERT_EQ(cache.FindFile({0, 1, 3}, item), 0);
    EXPECT_EQ(item->GetName(), "A") << "queued swaps show in the cache at once";
    ASSERT_TRUE(link.m_fm.CancelQueue());
    EXPECT_EQ(link.m_fm.GetPartitionConst(0).GetFileCount(), 3u) << "the snapshot is back";
    // The count alone would not show that the swap was undone, so A is looked up at its old place.
    ASSERT_EQ(link.m_fm.GetPartitionConst(0).FindFile({0, 0, 1}, item), 0);
    EXPECT_EQ(item->GetName(), "A");
    EXPECT_TRUE(link.m_client->m_log.empty());
}

TEST_F(FileManagerCommands, CancelQueueWhileRunningStopsAtTheNextJob)
{
    ASSERT_EQ(link.m_fm.Delete({{0, 0, 1}, {0, 0, 2}}), 0);
    link.m_client->Pump(1); // begin answered, first delete in flight
    EXPECT_TRUE(link.m_fm.CancelQueue());
    link.m_client->Pump();
    // The delete of 0/0/2 never appears. In place of the state-only read of a finished edit, the
    // file list is read again, so the cache can match what was really deleted, and End still
    // closes the partition.
    EXPECT_EQ(link.m_client->m_log,
              (std::vector<std::string>{"Begin 0", "Delete 0/0/1", "ClearPending", "PartStateAndFileList 0", "End 0"}));
}

TEST_F(FileManagerCommands, SubFolderNames)
{
    // A copy, so the client keeps its own record; only the manager's cache gets the odd bank
    // names.
    auto record = link.m_client->m_records[0];
    Ostrel::Protocol::FileTransfer::CopyNameField(record.m_info.m_banks[1].m_name, "A/B");
    Ostrel::Protocol::FileTransfer::CopyNameField(record.m_info.m_banks[0].m_name, "..");
    link.m_fm.GetPartition(0).SetRecord(record);
    // A bank name becomes one path element, so its slash is turned into an underscore and can't
    // open another level.
    EXPECT_EQ(link.m_fm.GetSubFolderName(0, 1), "Piano/A_B");
    EXPECT_EQ(link.m_fm.GetSubFolderName(0, 0), "Piano/Unnamed..") << "a bank may not name the parent folder";
    // The record has banks 0 and 1 only. A missing bank or partition gives a fixed text, not an
    // empty path.
    EXPECT_EQ(link.m_fm.GetSubFolderName(0, 2), "GetSubFolderNameError");
    EXPECT_EQ(link.m_fm.GetSubFolderName(32, 0), "GetSubFolderNameError");
}

TEST_F(FileManagerCommands, CachesOutsideTheRangeOrAfterADisconnectAreEmpty)
{
    // An index out of range still gives a usable cache object, empty or named "Undefined", so
    // callers need no check before reading.
    EXPECT_EQ(link.m_fm.GetPartitionConst(32).GetFileCount(), 0u);
    EXPECT_EQ(link.m_fm.GetPartition(-1).GetName(), "Undefined");
    link.m_fm.OnPortClosed();
    EXPECT_EQ(link.m_fm.GetPartitionConst(0).GetFileCount(), 0u);
    EXPECT_EQ(link.m_fm.AddCallback(0, &link.m_listener), 0);
}

TEST_F(FileManagerCommands, CommandSupport)
{
    // CConnected connects with protocol version 10 by default: Download, Convert and Clean are
    // supported, Swap is not.
    EXPECT_TRUE(link.m_fm.IsCommandSupported(2));
    EXPECT_TRUE(link.m_fm.IsCommandSupported(18));
    EXPECT_TRUE(link.m_fm.IsCommandSupported(8));
    EXPECT_FALSE(link.m_fm.IsCommandSupported(5));
    // Format, which JobSequences runs under version 10, isn't supported under 4; the change counts
    // without a new connection.
    link.m_fm.SetProtocolVersion(4);
    EXPECT_FALSE(link.m_fm.IsCommandSupported(9));
}
} // namespace
} // namespace FileManagerTest
