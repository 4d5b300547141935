/*
 * Pins which files a partition accepts, and the small records around it. CheckFileType judges the
 * extension alone, while CheckFile also weighs the version; both answer 0 for an accepted file and
 * 4 for an extension that matches no entry, and CheckFile answers 3 when only the version fails.
 * The tests build their own objects, apart from the one that reads the default partition, so what
 * one of them adds to a file type list does not reach the next.
 */
#include "Product/SPartition.h"

#include <gtest/gtest.h>

using namespace Ostrel::Product;

namespace
{
struct SFileCase
{
    const char* extension;
    // Signed here although versions compare unsigned: a row with -1 asks about 0xFFFFFFFF.
    int32_t version;
    int result;
};

void ExpectCheckFile(const SPartition& partition, std::initializer_list<SFileCase> cases)
{
    for (const SFileCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.extension << " " << c.version);
        EXPECT_EQ(c.result, partition.CheckFile(c.extension, c.version));
    }
}
} // namespace

TEST(Partition, CheckFileWithOneRange)
{
    SPartition partition("Piano");
    // Both bounds belong to the range: 400 and 599 pass, 399 and 600 give 3. The extension matches
    // in either case and is judged first, so "vpdl" gets 4 although 500 would fit.
    partition.m_fileTypes.Add(CFileType("vpno", "4.x or 5.x", 400, 599));
    ExpectCheckFile(
        partition,
        {{"VPNO", 599, 0}, {"vpno", 400, 0}, {"vpno", 600, 3}, {"vpno", 399, 3}, {"vpdl", 500, 4}, {"vpno", -1, 3}});
    EXPECT_EQ(0, partition.CheckFileType("Vpno"));
    // A mere prefix of a listed extension is no match.
    EXPECT_EQ(4, partition.CheckFileType("vpn"));
}

TEST(Partition, AnyTypeAcceptsEverything)
{
    // Nothing is added here: the native kind comes with an entry that takes the empty extension
    // and version -1 too.
    const SPartitionNative partition("Piano (Native)");
    ExpectCheckFile(partition, {{"vpno", 0, 0}, {"xyz", -1, 0}, {"", 123456, 0}});
}

TEST(Partition, EmptyListAcceptsNothing)
{
    const SPartition& partition = GetDefaultPartition();
    // "*" is a wildcard as a list entry, not as a question: with no entry to match, even "*" gets
    // 4.
    for (const char* extension : {"vpno", "vsmp", "*", ""})
    {
        SCOPED_TRACE(extension);
        EXPECT_EQ(4, partition.CheckFileType(extension));
        EXPECT_EQ(4, partition.CheckFile(extension, 1));
    }
}

TEST(Partition, LaterEntryCanAcceptTheVersion)
{
    SPartition partition("Piano");
    partition.m_fileTypes.Add("vmp");
    partition.m_fileTypes.Add(CFileType("vpno", "4.x", 400, 499));
    ExpectCheckFile(partition, {{"vmp", 7, 0}, {"vpno", 500, 3}, {"vpno", 450, 0}});
    // A second entry for the same extension widens the range, so the search has to go on after a
    // version misfit: 500 fails 400-499, then fits 500-599. 600 fails both and still gives 3, as
    // the extension was known.
    partition.m_fileTypes.Add(CFileType("VPNO", "5.x", 500, 599));
    ExpectCheckFile(partition, {{"vpno", 500, 0}, {"vpno", 600, 3}});
}

TEST(Partition, OpenBoundsAndUnsignedComparison)
{
    SPartition partition("P");
    // As a bound, -1 leaves that side open; as a version it is a plain, very large number. So "a"
    // (from 5 up) takes version -1 and "b" (up to 5) refuses it.
    partition.m_fileTypes.Add(CFileType("a", "", 5, -1));
    partition.m_fileTypes.Add(CFileType("b", "", -1, 5));
    // Versions compare unsigned: -1 is the largest version there is.
    ExpectCheckFile(partition, {{"a", 4, 3}, {"a", 5, 0}, {"a", -1, 0}, {"b", 0, 0}, {"b", 6, 3}, {"b", -1, 3}});
}

TEST(Partition, RemoveTakesTheFirstOfTheSameType)
{
    CFileTypeList list;
    list.Add("*");
    list.Add("vpno");
    list.Add(CFileType("VPNO", "5.x", 500, 599));
    // Remove compares extensions only, ignoring case, label and range: "Vpno" takes the entry at
    // index 1 and leaves "5.x", which the next call takes.
    EXPECT_TRUE(list.Remove(CFileType("Vpno")));
    ASSERT_EQ(2u, list.GetCount());
    EXPECT_EQ("*", list[0].m_extension);
    EXPECT_EQ("5.x", list[1].m_label);
    EXPECT_TRUE(list.Remove(CFileType("vpno")));
    EXPECT_FALSE(list.Remove(CFileType("vpno")));
    EXPECT_EQ(1u, list.GetCount()) << "a \"*\" entry is not removed by a named type";
}

TEST(Partition, FileTypeCopies)
{
    const CFileType type("vpno", "5.x", 500, 599);
    const auto clone = type.Clone();
    EXPECT_EQ("vpno", clone->m_extension);
    EXPECT_EQ("5.x", clone->m_label);
    EXPECT_EQ(500, clone->m_minVersion);
    EXPECT_EQ(599, clone->m_maxVersion);
    const CFileType plain("vsmp");
    EXPECT_TRUE(plain.m_label.empty());
    EXPECT_EQ(-1, plain.m_minVersion);
    EXPECT_EQ(-1, plain.m_maxVersion);
}

TEST(Partition, FormatLocationCountsFromOneOrZero)
{
    SPartition partition("P");
    EXPECT_EQ("1", partition.FormatLocation(0));
    EXPECT_EQ("8", partition.FormatLocation(7));
    partition.m_zeroBased = true;
    EXPECT_EQ("0", partition.FormatLocation(0));
}

TEST(Partition, FileFilters)
{
    EXPECT_EQ("Piano (Native) files (*.*)|*.*", SPartitionNative("Piano (Native)").GetFileFilter());
    // Without file types both halves of the filter are empty, but the "|" between the shown text
    // and the pattern stays.
    EXPECT_EQ("Name files ()|", SPartition("Name").GetFileFilter());
    SPartition samples("Samp Lib");
    samples.m_fileTypes.Add("vsmp");
    samples.m_fileTypes.Add("voi");
    EXPECT_EQ("Samp Lib files (*.vsmp;*.voi)|*.vsmp;*.voi", samples.GetFileFilter());
}

TEST(Partition, KindDefaults)
{
    const SPartitionPiano piano("vpno");
    EXPECT_EQ("Piano", piano.m_name);
    EXPECT_EQ("Samp Lib", SPartitionSampLib("vsmp").m_name);
    EXPECT_EQ("Piano Pedal", SPartitionPedal("vpdl").m_name);
    EXPECT_FALSE(piano.m_fourLocations);
    EXPECT_FALSE(piano.m_hasSortOrder);
    EXPECT_FALSE(piano.m_bundles);
    EXPECT_EQ(0, piano.m_programVersion);
    const SPartition plain("P");
    EXPECT_TRUE(plain.m_hidden);
    EXPECT_TRUE(plain.m_showDates);
    EXPECT_TRUE(plain.m_categorized);
    EXPECT_TRUE(plain.m_showVersions);
    EXPECT_FALSE(plain.m_backup);
    EXPECT_EQ(0, plain.m_dependencySlots.m_count);
}

TEST(Partition, DependencySlotsInternTheirNames)
{
    SDependencySlots slots;
    EXPECT_TRUE(slots.Add("Piano", "Slot A"));
    EXPECT_TRUE(slots.Add("Samp Lib", "Slot A"));
    EXPECT_TRUE(slots.Add("Piano", "Slot B"));
    EXPECT_TRUE(slots.Add("Samp Lib", "Slot B"));
    // The refused call leaves no trace: neither "Organ" nor "Slot C" enters the name lists checked
    // below.
    EXPECT_FALSE(slots.Add("Organ", "Slot C")) << "four slots at most";
    EXPECT_EQ(4, slots.m_count);
    EXPECT_TRUE(slots.m_usesSlotNames);
    EXPECT_EQ((std::vector<wxString>{"Piano", "Samp Lib"}), slots.m_names);
    EXPECT_EQ((std::vector<wxString>{"Slot A", "Slot B"}), slots.m_slotNames);
    // Slot 2 was added as "Piano", "Slot B". Each string is stored once and slots hold indexes, so
    // it refers to name 0 and slot name 1.
    EXPECT_EQ(1, slots.m_slots[2].slotIndex);
    EXPECT_EQ(0, slots.m_slots[2].nameIndex);
    EXPECT_EQ("Samp Lib Slot B", slots.GetDisplayText(3));
    EXPECT_EQ("", slots.GetDisplayText(4));
}
