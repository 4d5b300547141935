// Rows, sorting, search and cell texts of the file list, without a window.
#include "LibrarianCtrl/ListModel.h"

#include <gtest/gtest.h>

#include <string>

using namespace Ostrel::LibrarianCtrl;
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::CFileMap;

namespace
{
// The helper fixes what the tests don't vary: partition 3, type 0, version 100. The defaults let a
// test spell out just the fields it sorts or searches by.
CFile File(int bank, int location, const char* name, int size = 100, int64_t time = 1000, int category = 0)
{
    return CFile(3, bank, location, name, size, 0, time, 100, category, 0, 0);
}

// The rows as "bank:location" in order.
std::string Order(const std::vector<CItem*>& rows)
{
    // Going through text makes a wrong order readable in the failure message: two rows give "0:5
    // 1:0".
    std::string out;
    for (const CItem* row : rows)
        out += (out.empty() ? "" : " ") + std::to_string(row->GetBank()) + ":" + std::to_string(row->GetLocation());
    return out;
}

// The pointers are borrowed: items keeps ownership and has to outlive the returned rows. Sorting
// then rearranges pointers and leaves the items where they are.
std::vector<CItem*> Pointers(const CItems& items)
{
    std::vector<CItem*> rows;
    for (const auto& item : items)
        rows.push_back(item.get());
    return rows;
}
} // namespace

// Traced: choosing the name key gives direction 0, choosing it again flips to 1, and moving on to
// the size key leaves the 1 in place instead of starting over.
TEST(SortState, ANewKeyKeepsTheDirectionAndTheSameKeyTogglesIt)
{
    SSortState state;
    state.SelectKey(ColumnName);
    EXPECT_EQ(state.m_key, ColumnName);
    EXPECT_EQ(state.m_direction, 0);
    state.SelectKey(ColumnName);
    EXPECT_EQ(state.m_direction, 1);
    state.SelectKey(ColumnSize);
    EXPECT_EQ(state.m_key, ColumnSize);
    EXPECT_EQ(state.m_direction, 1);
}

// SetBankOrder returns how many entries it took, so 8 offered entries give 6. A null order gives 0
// and also withdraws the order set before, which m_orderGiven shows.
TEST(SortState, BankOrderIsCopiedUpToSixEntries)
{
    SSortState state;
    const int32_t order[8] = {3, 4, 5, 0, 1, 2, 7, 6};
    EXPECT_EQ(state.SetBankOrder(order, 8), 6);
    EXPECT_TRUE(state.m_orderGiven);
    EXPECT_EQ(state.SetBankOrder(nullptr, 6), 0);
    EXPECT_FALSE(state.m_orderGiven);
}

struct SSortCase
{
    int key;
    int direction;
    const char* order;
};

class SortRowsTest : public ::testing::TestWithParam<SSortCase>
{
};

// The rows go in out of order, so the expected strings can come only from the sort. The row built
// from partition, bank and location alone is the empty slot 1:1.
TEST_P(SortRowsTest, OrdersByKeyAndDirectionWithLocationAsTieBreak)
{
    // Bank 0: a (size 300, oldest), bank 1: B and c, with one empty slot in bank 1.
    CItems items;
    items.push_back(std::make_unique<CItem>(File(1, 2, "c", 300, 3000, 2)));
    items.push_back(std::make_unique<CItem>(File(0, 5, "abc", 300, 1000, 5)));
    items.push_back(std::make_unique<CItem>(File(1, 0, "ABD", 200, 2000, 1)));
    items.push_back(std::make_unique<CItem>(3, 1, 1));
    std::vector<CItem*> rows = Pointers(items);
    SSortState state;
    state.SetKey(GetParam().key, GetParam().direction);
    // The callback supplies the note text. Here it returns the name, which is why the note key
    // ends up with the same order as the name key in direction 0.
    SortRows(rows, state, [](const CItem& item) { return item.GetName(); });
    EXPECT_EQ(Order(rows), GetParam().order);
}

// The names are chosen so that case matters: a plain byte comparison would put "ABD" before "abc",
// since 'A' is 65 and 'a' is 97. Two rows share size 300, so the size key needs the tie-break: 0:5
// stays ahead of 1:2 whichever way the sizes run.
INSTANTIATE_TEST_SUITE_P(
    Keys, SortRowsTest,
    ::testing::Values(SSortCase{ColumnLocation, 0, "0:5 1:0 1:1 1:2"}, SSortCase{ColumnLocation, 1, "1:2 1:1 1:0 0:5"},
                      // names without regard to case: "" < abc < ABD < c
                      SSortCase{ColumnName, 0, "1:1 0:5 1:0 1:2"}, SSortCase{ColumnName, 1, "1:2 1:0 0:5 1:1"},
                      // equal sizes keep location order in both directions; the empty row's size is -1
                      SSortCase{ColumnSize, 0, "1:1 1:0 0:5 1:2"}, SSortCase{ColumnSize, 1, "0:5 1:2 1:0 1:1"},
                      SSortCase{ColumnCategory, 0, "1:1 1:0 1:2 0:5"},
                      // direction 0 lists the newest first and the empty row (time 0) last
                      SSortCase{ColumnDate, 0, "1:2 1:0 0:5 1:1"}, SSortCase{ColumnDate, 1, "1:1 0:5 1:0 1:2"},
                      SSortCase{ColumnNote, 0, "1:1 0:5 1:0 1:2"}));

TEST(SortRows, CustomBankOrderListsItsBanksFirst)
{
    CItems items;
    for (int bank = 0; bank < 6; ++bank)
        items.push_back(std::make_unique<CItem>(File(bank, 0, "x")));
    std::vector<CItem*> rows = Pointers(items);
    SSortState state;
    const int32_t order[6] = {3, 4, 5, 0, 1, 2};
    state.SetBankOrder(order, 6);
    state.SelectKey(ColumnLocation); // a key selection activates the order
    // SelectKey flips the direction when the key was already the current one, so direction 0 is
    // set explicitly to make the expected order independent of the initial state.
    state.SetKey(ColumnLocation, 0);
    SortRows(rows, state, nullptr);
    EXPECT_EQ(Order(rows), "3:0 4:0 5:0 0:0 1:0 2:0");
}

// Three levels decide the order. The broken file goes behind the files without a status. Among
// those, "a" precedes "B" and "b", which are equal without regard to case. The transfer flag then
// puts the unqueued 0:2 before the queued 0:1, the reverse of their location order.
TEST(SortRows, NoteKeySortsByStatusThenTextThenTransferFlag)
{
    CItems items;
    CFile broken = File(0, 0, "z");
    broken.SetStatus(CFile::StatusBrokenChecksum);
    CFile queued = File(0, 1, "b");
    queued.SetTransferFlag(CFile::TransferQueued);
    items.push_back(std::make_unique<CItem>(broken));
    items.push_back(std::make_unique<CItem>(queued));
    items.push_back(std::make_unique<CItem>(File(0, 2, "B")));
    items.push_back(std::make_unique<CItem>(File(0, 3, "a")));
    std::vector<CItem*> rows = Pointers(items);
    SSortState state;
    state.SetKey(ColumnNote, 0);
    SortRows(rows, state, [](const CItem& item) { return item.GetName(); });
    EXPECT_EQ(Order(rows), "0:3 0:2 0:1 0:0");
}

struct SPositionCase
{
    std::vector<int32_t> order; // empty: none given
    int32_t bankCount;
    std::vector<int32_t> positions;
};

class BankPositionsTest : public ::testing::TestWithParam<SPositionCase>
{
};

TEST_P(BankPositionsTest, MapsChooserPositionsOnlyOntoRealBanks)
{
    SSortState state;
    // An empty list stands for a state on which SetBankOrder was not called, so the default order
    // is tested and not an order of length zero.
    if (!GetParam().order.empty())
        state.SetBankOrder(GetParam().order.data(), static_cast<int>(GetParam().order.size()));
    const std::vector<int32_t> positions = BankPositions(state, GetParam().bankCount);
    EXPECT_EQ(positions, GetParam().positions);
    // The position after the last bank is "All", never a real bank.
    EXPECT_EQ(BankAtPosition(positions, GetParam().bankCount, GetParam().bankCount), GetParam().bankCount);
}

// Banks from the order come first, then the remaining ones ascending. For {5, 5, 1} with 3 banks,
// both 5s are skipped because banks run from 0 to 2, 1 is taken, and 0 and 2 follow, giving {1, 0,
// 2}. With 8 banks and six entries, 6 and 7 are appended.
INSTANTIATE_TEST_SUITE_P(
    Orders, BankPositionsTest,
    ::testing::Values(SPositionCase{{}, 4, {0, 1, 2, 3}}, SPositionCase{{3, 4, 5, 0, 1, 2}, 6, {3, 4, 5, 0, 1, 2}},
                      SPositionCase{{3, 4, 5, 0, 1, 2}, 8, {3, 4, 5, 0, 1, 2, 6, 7}},
                      // fewer banks than the order names: the missing banks are skipped, none repeats
                      SPositionCase{{3, 4, 5, 0, 1, 2}, 4, {3, 0, 1, 2}}, SPositionCase{{5, 5, 1}, 3, {1, 0, 2}},
                      SPositionCase{{2, 0, 1}, 1, {0}}));

TEST(CellTexts, SizeVersionAndStatusTexts)
{
    EXPECT_EQ(SizeText(1023, 1023), "1023 B");
    // 1536 bytes are 1.5 KB, shown rounded to whole kilobytes; megabytes keep one decimal.
    EXPECT_EQ(SizeText(1536, 1536), "2 KB");
    EXPECT_EQ(SizeText(3 * 1048576, 3 * 1048576), "3.0 MB");
    // A second argument of -1 blanks the text although the first holds a real size.
    EXPECT_EQ(SizeText(4096, -1), "");
    // The version counts hundredths, so 105 reads 1.05, while a small number such as 7 is printed
    // as it is.
    EXPECT_EQ(VersionText(105), "1.05");
    EXPECT_EQ(VersionText(7), "7");
    EXPECT_EQ(VersionText(-1), "");
    EXPECT_EQ(DateText(-1), "");
    // The time is in milliseconds. The test asks only that some text appears, not how the date is
    // written.
    EXPECT_FALSE(DateText(1700000000000LL).empty());
    // Status 0 passes the given note through; the other statuses tested here bring their own text.
    EXPECT_EQ(StatusNoteText(0, "Unused"), "Unused");
    EXPECT_EQ(StatusNoteText(2, ""), "Broken - Invalid checksum");
    EXPECT_EQ(StatusNoteText(3, ""), "Unsupported version");
    EXPECT_EQ(StatusNoteText(4, ""), "Unsupported type");
    EXPECT_EQ(StatusNoteText(1, ""), "Unknown file status");
    EXPECT_EQ(StatusNoteText(9, ""), "Unknown state");
    EXPECT_EQ(FoundText(0), "Found no matches");
    EXPECT_EQ(FoundText(12), "Found 12 matches");
}

// The needles are lower case while the name is upper case, so "abc" has to match "ABCD". The
// category text takes part in the search only once its flag is set, whereas the note comes from
// the callback.
TEST(Search, MatchesNameCategoryAndNoteWithoutRegardToCase)
{
    SViewOptions options;
    options.m_categories = {{1, "Strings"}};
    const CFile file = File(0, 0, "ABCD", 100, 0, 1);
    auto note = [] { return wxString("Unused"); };
    EXPECT_TRUE(MatchesSearch(file, "abc", options, note));
    EXPECT_FALSE(MatchesSearch(file, "string", options, note)) << "categories only with the category column";
    options.m_flags[SViewOptions::FlagShowCategory] = true;
    EXPECT_TRUE(MatchesSearch(file, "string", options, note));
    EXPECT_TRUE(MatchesSearch(file, "unus", options, note));
    EXPECT_FALSE(MatchesSearch(file, "xyz", options, note));
    // Category 9 is not in m_categories, so the search runs against a substitute text that
    // contains "undef".
    EXPECT_TRUE(MatchesSearch(File(0, 0, "x", 1, 0, 9), "undef", options, note)) << "an unknown category";
}

namespace
{
// Each file is copied into its own allocation, which the map takes over, so the source list may be
// a temporary.
CFileMap MapOf(const std::vector<CFile>& files)
{
    CFileMap map;
    for (const CFile& file : files)
        map.Insert(std::make_unique<CFile>(file));
    return map;
}

// One letter per row: e for an empty slot, c for a continuation, h for the head of a program with
// continuations, f for any other row. The tests are made in that order, so an empty row counts as
// e before anything else is asked.
std::string RowKinds(const CItems& rows)
{
    std::string out;
    for (const auto& row : rows)
        out += row->IsEmpty() ? 'e' : (row->IsContinuation() ? 'c' : (row->IsHead() ? 'h' : 'f'));
    return out;
}
} // namespace

TEST(BuildRows, OrganizeModeListsEveryEmptySlotOfTheBank)
{
    const CFileMap files = MapOf({File(0, 1, "a"), File(0, 3, "b"), File(1, 0, "other")});
    SRowRequest request;
    request.m_partition = 3;
    request.m_bank = 0;
    // Each pair is a bank and its number of slots. Slots 0 to 4 with files at 1 and 3 give
    // "efefe"; the file in bank 1 is left out because m_bank selects bank 0.
    request.m_banks = {{0, 5}};
    request.m_withEmpty = true;
    size_t matches = 0;
    const CItems rows = BuildRows(files, request, SViewOptions(), nullptr, matches);
    EXPECT_EQ(RowKinds(rows), "efefe");
    // Empty rows do not count as matches: five rows, two files.
    EXPECT_EQ(matches, 2u);
    // Row 0 has no file behind it, so its partition has to come from the request.
    EXPECT_EQ(rows[0]->GetPartition(), 3);
}

TEST(BuildRows, SearchFiltersAllBanksAndFourLocationProgramsGetContinuationRows)
{
    CFile program = File(0, 8, "Grand");
    // Together with m_fourLocations this attribute makes the program at 8 a head row followed by
    // continuations at 9, 10 and 11. The files without it stay single rows.
    program.SetAttribute(4);
    const CFileMap files = MapOf({program, File(1, 0, "grandiose"), File(1, 1, "Violin")});
    SRowRequest request;
    request.m_allBanks = true;
    request.m_fourLocations = true;
    // The needle is handed over already in lower case, as the field's name demands.
    request.m_lowerNeedle = "grand";
    size_t matches = 0;
    const CItems rows = BuildRows(files, request, SViewOptions(), nullptr, matches);
    EXPECT_EQ(matches, 2u);
    ASSERT_EQ(RowKinds(rows), "hcccf");
    // Row 3 is the last continuation, 8 + 3 = 11. It points back to its head through the owner
    // location and does not inherit the head's attribute. The match count stays at 2 because
    // continuations are not counted.
    EXPECT_EQ(rows[3]->GetLocation(), 11);
    EXPECT_EQ(rows[3]->GetOwnerLocation(), 8);
    EXPECT_EQ(rows[3]->GetAttribute(), 0);
}

// The bank claims 5000 slots, but rows stop at 1024, so a reported slot count cannot make the list
// arbitrarily long.
TEST(BuildRows, SlotCountsAboveTheLimitAreCut)
{
    SRowRequest request;
    request.m_banks = {{0, 5000}};
    request.m_withEmpty = true;
    size_t matches = 0;
    EXPECT_EQ(BuildRows(CFileMap(), request, SViewOptions(), nullptr, matches).size(), 1024u);
}
