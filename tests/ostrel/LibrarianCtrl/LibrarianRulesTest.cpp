// The context menu, the drag record, the drop rules and the question texts of the librarian.
#include "LibrarianCtrl/LibrarianRules.h"

#include "Product/SPartition.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using namespace Ostrel::LibrarianCtrl;
using CSlots = std::vector<std::pair<int32_t, int32_t>>;

namespace
{
// The menu as "text[-]" per entry ("-" for a disabled item, "|" for a separator).
std::string Describe(const std::vector<SMenuEntry>& menu)
{
    // Joins the entries with single spaces, so one string comparison covers order, texts, enabled
    // states and separators. A submenu appears by its own text only; its children need separate
    // checks.
    std::string out;
    for (const SMenuEntry& entry : menu)
    {
        if (!out.empty())
            out += ' ';
        if (entry.m_kind == SMenuEntry::Separator)
            out += '|';
        else
            out += entry.m_text.ToStdString() + (entry.m_enabled ? "" : "-");
    }
    return out;
}

struct SMenuCase
{
    const char* name;
    SMenuInput input;
    const char* menu;
};

// Makes a selection of `selected` rows of which `files` hold a file, so (3, 0) means three empty
// slots. Delete and rename are supported here, and deleting is allowed as soon as one file is
// selected; queue mode is off unless asked for.
SMenuInput Input(std::initializer_list<int> flags, size_t selected, size_t files, bool queue = false)
{
    SMenuInput input;
    for (int flag : flags)
        input.m_options.m_flags[flag] = true;
    input.m_selected = selected;
    input.m_selectedFiles = files;
    input.m_queueMode = queue;
    input.m_deleteSupported = true;
    input.m_renameSupported = true;
    input.m_mayDelete = files > 0;
    return input;
}

// Starts from one selected file in queue mode. A transfer flag turns the plain Delete into the
// queue entry, and that entry is enabled only when all selected files are still queued.
SMenuInput Queued(bool allQueued, bool anyFlag)
{
    SMenuInput input = Input({}, 1, 1, true);
    input.m_anyTransferFlag = anyFlag;
    input.m_allQueued = allQueued;
    return input;
}

SMenuInput WithUsers(SMenuInput input, int users)
{
    input.m_users = users;
    return input;
}
} // namespace

class ContextMenuTest : public ::testing::TestWithParam<SMenuCase>
{
};

TEST_P(ContextMenuTest, OffersItsEntriesInOrderWithTheirEnabledState)
{
    EXPECT_EQ(Describe(BuildContextMenu(GetParam().input)), GetParam().menu);
}

// Upload needs a selected file and Download needs none, so (3, 0) gives "Upload...- Download..."
// and (2, 2) the reverse. Option 11 brings Replace and Relink Programs, the latter enabled only
// when the selected sound has users; option 4 puts Select In Instrument first. In queue mode the
// menu shrinks to one delete entry.
INSTANTIATE_TEST_SUITE_P(
    Modes, ContextMenuTest,
    ::testing::Values(SMenuCase{"SoundListNothingSelected", Input({11}, 0, 0),
                                "Upload...- Download... | Replace...- Relink Programs...- Rename...- | Delete-"},
                      SMenuCase{"SoundListOneUsedSound", WithUsers(Input({11}, 1, 1), 2),
                                "Upload... Download...- | Replace... Relink Programs... Rename... | Delete"},
                      SMenuCase{"SoundListOneUnusedSound", Input({11}, 1, 1),
                                "Upload... Download...- | Replace... Relink Programs...- Rename... | Delete"},
                      SMenuCase{"PlainListTwoFiles", Input({}, 2, 2), "Upload... Download...- | Rename... | Delete"},
                      SMenuCase{"EmptySlotsOnly", Input({}, 3, 0), "Upload...- Download... | Rename...- | Delete-"},
                      SMenuCase{"SelectInInstrument", Input({4}, 1, 1),
                                "Select In Instrument | Upload... Download...- | Rename... | Delete"},
                      SMenuCase{"QueueModeQueuedFile", Queued(true, true), "Delete From Download Queue"},
                      SMenuCase{"QueueModeDownloadingFile", Queued(false, true), "Delete From Download Queue-"},
                      SMenuCase{"QueueModePlainFile", Queued(false, false), "Delete"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContextMenu, ProgramListsOfferRelinkSubmenusPerDependencyName)
{
    Ostrel::Product::SDependencySlots slots;
    slots.Add("Samp Lib", "Slot A");
    slots.Add("Samp Lib", "Slot B");
    SMenuInput input = Input({5}, 1, 1);
    // The callback supplies the text after the slot name: called with 0 for Slot A, it gives "Slot
    // A:  sound 0". Both slots share one dependency name and so one submenu.
    input.m_relinkMenus = BuildRelinkMenus(slots, 1, [](int u) { return wxString::Format("sound %d", u); });
    const std::vector<SMenuEntry> menu = BuildContextMenu(input);
    EXPECT_EQ(Describe(menu), "Upload... Upload To Bundle... Download...- | Relink Samp Lib Rename... | Delete");
    // The separator counts as an entry: Upload, Upload To Bundle and Download are 0 to 2, the
    // separator is 3, so the submenu is 4.
    const SMenuEntry& submenu = menu[4];
    ASSERT_EQ(submenu.m_kind, SMenuEntry::Submenu);
    ASSERT_EQ(submenu.m_children.size(), 2u);
    EXPECT_EQ(submenu.m_children[0].m_text, "Slot A:  sound 0");
    // The child's position is added to MenuRelinkEntry, so the chosen slot can be recovered from
    // the menu id.
    EXPECT_EQ(submenu.m_children[1].m_id, MenuRelinkEntry + 1);
    const auto several = BuildRelinkMenus(slots, 3, [](int) { return wxString("x"); });
    EXPECT_EQ(several[0].m_children[1].m_text, "Slot B:  (For entire selection)");
}

TEST(DragRecord, WireBytesAndTheirChecks)
{
    SDragRecord record;
    record.m_partition = 1;
    record.m_entries = {{2, 5}};
    const std::vector<uint8_t> bytes = EncodeDragRecord(record);
    // Four-byte big-endian numbers: partition 1, count 1, then bank 2 and location 5. That is 8
    // bytes of header and 8 per entry, 16 here.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 5}));
    SDragRecord back;
    ASSERT_TRUE(DecodeDragRecord(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.m_partition, 1);
    EXPECT_EQ(back.m_entries, record.m_entries);
    EXPECT_FALSE(DecodeDragRecord(bytes.data(), 7, back));
    EXPECT_FALSE(DecodeDragRecord(bytes.data(), 15, back)) << "count 1 needs 16 bytes";
    std::vector<uint8_t> huge = bytes;
    huge[4] = 0xFF; // a count far beyond the data
    // The count now reads 0xFF000001, which at 8 bytes an entry means about 34 billion bytes,
    // against the 8 that follow the header.
    EXPECT_FALSE(DecodeDragRecord(huge.data(), huge.size(), back));
    // The good decode above put an entry into back, so this shows that a failed decode leaves none
    // behind.
    EXPECT_TRUE(back.m_entries.empty());
}

TEST(DragRecord, OutsideDataMustNameFilesOfThisPartition)
{
    const std::set<std::pair<int32_t, int32_t>> files = {{0, 3}, {1, 0}};
    auto hasFile = [&](int32_t b, int32_t l) { return files.count({b, l}) > 0; };
    const std::vector<uint32_t> slots = {128, 128};
    // The expected partition is 3, and each failing row has its own reason: partition 2 is another
    // one, bank 2 is past the two banks, bank -1 is negative, location 128 is one past the last
    // slot 127, 0:4 is in range but empty, and a record without entries names nothing.
    struct SCase
    {
        int32_t partition;
        CSlots entries;
        bool valid;
    } cases[] = {{3, {{0, 3}, {1, 0}}, true}, {2, {{0, 3}}, false}, {3, {{2, 0}}, false}, {3, {{-1, 3}}, false},
                 {3, {{0, 128}}, false},      {3, {{0, 4}}, false}, {3, {}, false}};
    for (const SCase& c : cases)
    {
        SDragRecord record;
        record.m_partition = c.partition;
        record.m_entries = c.entries;
        EXPECT_EQ(IsDragRecordValid(record, 3, slots, false, hasFile), c.valid) << ::testing::PrintToString(c.entries);
    }
}

TEST(DropDestinations, CountThroughTheBanks)
{
    CSlots destinations;
    // Counting starts at bank 0, location 126, and 3 places are wanted: 126 and 127 fill bank 0,
    // so the third is location 0 of bank 1.
    ASSERT_TRUE(ComputeDestinations({128, 128}, 0, 126, 3, true, destinations));
    EXPECT_EQ(destinations, (CSlots{{0, 126}, {0, 127}, {1, 0}}));
    EXPECT_FALSE(ComputeDestinations({128, 128}, 0, 126, 3, false, destinations)) << "only bank 0 shown";
    // The three places of the first call must be gone, so a caller cannot go on with an old list
    // after a refusal.
    EXPECT_TRUE(destinations.empty());
    EXPECT_FALSE(ComputeDestinations({128, 128}, 1, 127, 2, true, destinations)) << "beyond the last bank";
    EXPECT_FALSE(ComputeDestinations({128}, 3, 0, 1, true, destinations)) << "no such bank";
}

namespace
{
// Sources and destinations are parallel: the file at sources[i] goes to destinations[i]. An empty
// issuedSources means that no location may be handed on to a command.
struct SDropCase
{
    const char* name;
    CSlots sources;
    CSlots destinations;
    bool copy;
    SItemDrop::EKind kind;
    const char* message;
    CSlots issuedSources; // in the order issued
};

// Files at 0:3, 0:4, 0:7 and 0:9; a four-location program at 1:0 (continuations 1:1 to 1:3).
struct SPartitionFixture
{
    std::set<std::pair<int32_t, int32_t>> files = {{0, 3}, {0, 4}, {0, 7}, {0, 9}, {1, 0}};
    SSlotQuery Query() const
    {
        SSlotQuery query;
        // Continuations 1:1 to 1:3 count as occupied although the set lists only the head 1:0, so
        // a drop cannot treat them as free slots.
        query.m_hasFile = [this](int32_t b, int32_t l) { return files.count({b, l}) > 0 || (b == 1 && l <= 3); };
        query.m_isHead = [](int32_t b, int32_t l) { return b == 1 && l == 0; };
        query.m_isContinuation = [](int32_t b, int32_t l) { return b == 1 && l >= 1 && l <= 3; };
        query.m_slotCount = [](int32_t) { return 16u; };
        return query;
    }
};

SPartitionFlags AllSupported()
{
    SPartitionFlags flags;
    flags.m_copy = flags.m_move = flags.m_swap = true;
    return flags;
}

CSlots Issued(const Ostrel::FileManager::CFileLocations& locations)
{
    CSlots out;
    for (const auto& location : locations)
        out.emplace_back(location.m_bank, location.m_location);
    return out;
}
} // namespace

class ItemDropTest : public ::testing::TestWithParam<SDropCase>
{
};

TEST_P(ItemDropTest, DecidesMoveSwapCopyOrRefusal)
{
    const SPartitionFixture partition;
    const SDropCase& c = GetParam();
    // The sources are bank and location pairs only, so the issued locations must get their
    // partition, 2, from the first argument; the loop at the end checks that.
    const SItemDrop drop =
        DecideItemDrop(2, c.sources, c.destinations, c.copy, AllSupported(), true, partition.Query());
    EXPECT_EQ(drop.m_kind, c.kind);
    EXPECT_EQ(drop.m_message, c.message);
    EXPECT_EQ(Issued(drop.m_sources), c.issuedSources);
    for (const auto& location : drop.m_sources)
        EXPECT_EQ(location.m_partition, 2);
}

// A move or copy needs free destinations and a swap one file on each side, so 3,4 onto 7,8 is
// refused: 7 holds a file. A four-location program counts as one file but needs four places where
// it lands. Dropping 0:9 on it sends it to 0:9 to 0:12, and 10 to 12 are free, so they swap; from
// 0:3 it would need 0:4, which holds another file. In the overlapping move 4 goes to 5 first,
// since 3 would otherwise land on the file still at 4.
INSTANTIATE_TEST_SUITE_P(
    Drops, ItemDropTest,
    ::testing::Values(SDropCase{"OntoItself", {{0, 3}}, {{0, 3}}, false, SItemDrop::Nothing, "", {}},
                      SDropCase{"MoveToEmptySlot", {{0, 3}}, {{0, 5}}, false, SItemDrop::Move, "", {{0, 3}}},
                      // 3,4 onto 4,5 overlaps: issued from the far end
                      SDropCase{"OverlappingMoveReversed",
                                {{0, 3}, {0, 4}},
                                {{0, 4}, {0, 5}},
                                false,
                                SItemDrop::Move,
                                "",
                                {{0, 4}, {0, 3}}},
                      SDropCase{"MoveBackwardsKeepsOrder",
                                {{0, 3}, {0, 4}},
                                {{0, 1}, {0, 2}},
                                false,
                                SItemDrop::Move,
                                "",
                                {{0, 3}, {0, 4}}},
                      SDropCase{"SwapTwoFiles", {{0, 3}}, {{0, 7}}, false, SItemDrop::Swap, "", {{0, 3}}},
                      SDropCase{"TwoOntoOccupied",
                                {{0, 3}, {0, 4}},
                                {{0, 7}, {0, 8}},
                                false,
                                SItemDrop::Refused,
                                "Desired move / swap operation not possible. Please try again.",
                                {}},
                      SDropCase{"CopyToEmpty", {{0, 3}}, {{0, 5}}, true, SItemDrop::Copy, "", {{0, 3}}},
                      SDropCase{"CopyOntoOccupied",
                                {{0, 3}},
                                {{0, 7}},
                                true,
                                SItemDrop::Refused,
                                "Destination is not empty. Please delete file first.",
                                {}},
                      // a copy of 3,4 onto 4,5 would overwrite the sound at 4
                      SDropCase{"CopyOntoItsOwnSource",
                                {{0, 3}, {0, 4}},
                                {{0, 4}, {0, 5}},
                                true,
                                SItemDrop::Refused,
                                "Destination is not empty. Please delete file first.",
                                {}},
                      // a four-location program moves by its head only
                      SDropCase{"FourLocationMove",
                                {{1, 0}, {1, 1}, {1, 2}, {1, 3}},
                                {{1, 8}, {1, 9}, {1, 10}, {1, 11}},
                                false,
                                SItemDrop::Move,
                                "",
                                {{1, 0}}},
                      SDropCase{"FourLocationSwapWithFreeSlotsAfter",
                                {{1, 0}, {1, 1}, {1, 2}, {1, 3}},
                                {{0, 9}, {0, 10}, {0, 11}, {0, 12}},
                                false,
                                SItemDrop::Swap,
                                "",
                                {{1, 0}}},
                      SDropCase{
                          "SingleOntoFourLocationNeedsRoom", {{0, 9}}, {{1, 0}}, false, SItemDrop::Swap, "", {{0, 9}}},
                      SDropCase{"SingleOntoFourLocationWithoutRoom",
                                {{0, 3}},
                                {{1, 0}},
                                false,
                                SItemDrop::Refused,
                                "Desired move / swap operation not possible. Please try again.",
                                {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ItemDrop, UnsupportedOperationsAreRefusedWithTheirTexts)
{
    const SPartitionFixture partition;
    // The default flags support nothing, so what is asked for decides the text: without copy, the
    // empty slot 5 means a move and the occupied slot 7 a swap.
    const SPartitionFlags none;
    struct SCase
    {
        CSlots destination;
        bool copy;
        const char* message;
    } cases[] = {{{{0, 5}}, false, "Move is not supported on this file system."},
                 {{{0, 7}}, false, "Swap is not supported on this file system."},
                 {{{0, 5}}, true, "Copy is not supported on this file system."}};
    for (const SCase& c : cases)
    {
        const SItemDrop drop = DecideItemDrop(2, {{0, 3}}, c.destination, c.copy, none, false, partition.Query());
        EXPECT_EQ(drop.m_kind, SItemDrop::Refused);
        EXPECT_EQ(drop.m_message, c.message);
    }
}

TEST(Texts, InUseWarningAndDeleteQuestion)
{
    // The arguments are the number of sounds selected, how many of them are in use, and the number
    // of programs using them. With none in use the text is empty, which DeleteQuestion takes as no
    // warning.
    EXPECT_EQ(InUseWarning(2, 0, 0), "");
    EXPECT_EQ(InUseWarning(1, 1, 1),
              "This sound is in use. If you proceed, the 1 program using this sound will be incomplete.");
    EXPECT_EQ(InUseWarning(2, 2, 5),
              "These sounds are in use. If you proceed, the 5 programs using these sounds will be incomplete.");
    // Only 1 of 2 is in use, so the text names the share; it begins with a space, and "this sound"
    // follows the 1, not the 2.
    EXPECT_EQ(InUseWarning(2, 1, 3),
              " 1 of these sounds are in use. If you proceed, the 3 programs using this sound will be incomplete.");
    EXPECT_EQ(DeleteQuestion("Grand", false, ""), "Are you sure you want to delete Grand?");
    EXPECT_EQ(DeleteQuestion("these 2 sounds", true, ""),
              "Are you sure you want to delete these 2 sounds from download queue?");
    const wxString warned = DeleteQuestion("Grand", false, "W.");
    EXPECT_TRUE(warned.StartsWith("Are you sure you want to delete Grand?\n\nW.\n\nTip: If you want to replace"));
    EXPECT_EQ(ReplaceQuestion("Old", 2, "New"),
              "The sound \"Old\" is used by 2 programs.\n\nDo you wish to replace this sound with \"New\", and relink "
              "the programs using the old sound to use the new sound?");
    EXPECT_EQ(ReplaceQuestion("Old", 0, "New"),
              "The sound \"Old\" is currently unused.\n\nDo you wish to replace this sound with \"New\"?");
}

TEST(Texts, CategoryListAddsTheNumbersOfTheFiles)
{
    Ostrel::Protocol::FileTransfer::CFileMap files;
    // The ninth argument is the category: 9 for "a" and 2 for "b".
    files.Insert(std::make_unique<Ostrel::Protocol::FileTransfer::CFile>(0, 0, 0, "a", 1, 0, 0, 0, 9, 0, 0));
    files.Insert(std::make_unique<Ostrel::Protocol::FileTransfer::CFile>(0, 0, 1, "b", 1, 0, 0, 0, 2, 0, 0));
    // The names are given unsorted and the result is in number order: 1 Piano, 2 Bass, then 9,
    // which has no name and is therefore added as "Undefined". The 2 of file "b" is already named
    // and adds nothing.
    const auto list = BuildCategoryList({{2, "Bass"}, {1, "Piano"}}, files);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].second, "Piano");
    EXPECT_EQ(list[1].second, "Bass");
    EXPECT_EQ(list[2], (std::pair<int, wxString>(9, "Undefined")));
}

TEST(DroppedPaths, FoldersAreWalkedWithoutFollowingLinksAndMissingPathsSkipped)
{
    CTempDir temp;
    const std::filesystem::path root = temp.Path();
    std::filesystem::create_directories(root / "drop/sub");
    std::filesystem::create_directories(root / "elsewhere");
    std::ofstream(root / "drop/a.vsmp") << "a";
    std::ofstream(root / "drop/sub/b.vsmp") << "b";
    std::ofstream(root / "elsewhere/secret.vsmp") << "s";
    std::ofstream(root / "single.vsmp") << "c";
    // Both links lead from inside the dropped folder to something outside it; following either
    // would bring secret.vsmp into the list.
    std::filesystem::create_directory_symlink(root / "elsewhere", root / "drop/link");
    std::filesystem::create_symlink(root / "elsewhere/secret.vsmp", root / "drop/file-link.vsmp");
    wxArrayString dropped;
    dropped.Add((root / "drop").string());
    dropped.Add((root / "single.vsmp").string());
    // This path is never created, so it must drop out without stopping the others or leaving an
    // empty entry.
    dropped.Add((root / "gone.vsmp").string());
    const wxArrayString files = ExpandDroppedPaths(dropped);
    ASSERT_EQ(files.size(), 3u) << ::testing::PrintToString(std::vector<std::string>(files.begin(), files.end()));
    EXPECT_EQ(files[0], (root / "drop/a.vsmp").string());
    EXPECT_EQ(files[1], (root / "drop/sub/b.vsmp").string());
    EXPECT_EQ(files[2], (root / "single.vsmp").string());
}
