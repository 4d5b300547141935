// The usage figures, texts and gauge geometry of the partition panel, without a window.
#include "PartitionCtrl/UsageText.h"

#include <gtest/gtest.h>

using namespace Ostrel::PartitionCtrl;
using Ostrel::Protocol::FileTransfer::SPartitionRecord;

namespace
{
// Builds a block-counted record. The four counts are whole blocks, so the byte size of each share
// is its count times blockSize: 150 blocks of 4096 bytes are 614,400 bytes, or 0.586 MB.
SPartitionRecord Blocks(uint32_t blockSize, uint32_t used, uint32_t deleted, uint32_t free)
{
    SPartitionRecord record;
    record.m_info.m_blockSize = blockSize;
    record.m_usedBlocks = used;
    record.m_deletedBlocks = deleted;
    record.m_freeBlocks = free;
    return record;
}

// Builds a slot-counted record with one entry per bank. Its capacity is the sum of the banks, so
// {4, 6} stands for ten slots. The banks are written by index with no bounds check, so the list
// must not be longer than m_banks.
SPartitionRecord Slots(std::vector<uint32_t> banks)
{
    SPartitionRecord record;
    record.m_info.m_slotCounted = true;
    record.m_info.m_bankCount = static_cast<uint32_t>(banks.size());
    for (size_t i = 0; i < banks.size(); ++i)
        record.m_info.m_banks[i].m_slotCount = banks[i];
    return record;
}
} // namespace

TEST(UsageTexts, CountAndUsageTextsOfBothGauges)
{
    EXPECT_EQ(CountText(true, "Piano", 3, 10), "3 / 10 used");
    EXPECT_EQ(CountText(false, "Piano", 3, 10), "Piano partition: 3/10 used.");
    // A total of 0 means there is nothing to count yet. Both forms then show dashes, and the long
    // form also drops the partition name.
    EXPECT_EQ(CountText(true, "Piano", 0, 0), "-- / -- used");
    EXPECT_EQ(CountText(false, "Piano", 0, 0), "Partition: --/-- used.");
    // The free figure is the deleted share plus the free share, 2 + 8 = 10. The last argument only
    // decides whether the deleted part is mentioned; the sum is the same either way.
    EXPECT_EQ(UsageText(true, "", 10, 2, 8, "MB", false), "10.0 MB used, 10.0 MB free");
    EXPECT_EQ(UsageText(true, "", 10, 2, 8, "MB", true), "10.0 MB used, 10.0 MB free (of which 2.0 MB deleted)");
    EXPECT_EQ(UsageText(true, "", 0, 0, 0, "MB", false), "-- MB used, -- MB free");
    EXPECT_EQ(UsageText(false, "Samp Lib", 10, 2, 8, "MB", true),
              "Samp Lib partition: 10.0 MB used, 10.0 MB available (of which 2.0 MB deleted).");
    EXPECT_EQ(UsageText(false, "Samp Lib", 0, 0, 0, "KB", false), "Partition: -- KB used, -- KB available.");
}

// One row of the usage table. For block records the sizes are in the given unit; for slot records
// used is a plain count of files, deleted and free stay 0, and only the percentages describe the
// free slots.
struct SFigureCase
{
    const char* name;
    SPartitionRecord record;
    size_t files;
    const char* unit;
    double used, deleted, free;
    double usedPercent, deletedPercent, freePercent;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SFigureCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SFigureCase& c, std::ostream* out)
{
    *out << c.name;
}

class UsageFiguresTest : public ::testing::TestWithParam<SFigureCase>
{
};

TEST_P(UsageFiguresTest, ComputesSizesAndShares)
{
    const SFigureCase& c = GetParam();
    const SUsageFigures figures = ComputeUsage(c.record, c.files);
    EXPECT_EQ(figures.m_unit, c.unit);
    // The expected sizes are rounded to three decimals (0.586 for 0.5859375), hence a tolerance
    // instead of equality.
    EXPECT_NEAR(figures.m_used, c.used, 0.005);
    EXPECT_NEAR(figures.m_deleted, c.deleted, 0.005);
    EXPECT_NEAR(figures.m_free, c.free, 0.005);
    EXPECT_NEAR(figures.m_usedPercent, c.usedPercent, 0.01);
    EXPECT_NEAR(figures.m_deletedPercent, c.deletedPercent, 0.01);
    EXPECT_NEAR(figures.m_freePercent, c.freePercent, 0.01);
}

// The unit follows the total: 300 blocks of 4096 bytes are 1.17 MB, while 100 blocks are 400 KB
// and shown in KB. An empty partition falls back to MB. The last argument turns each case name
// into part of the test name, so names must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Partitions, UsageFiguresTest,
                         ::testing::Values(SFigureCase{"ThreeHundredBlocksInMB", Blocks(4096, 150, 0, 150), 0, "MB",
                                                       0.586, 0, 0.586, 50, 0, 50},
                                           SFigureCase{"HundredBlocksInKB", Blocks(4096, 25, 25, 50), 0, "KB", 100, 100,
                                                       200, 25, 25, 50},
                                           SFigureCase{"AllZero", Blocks(4096, 0, 0, 0), 0, "MB", 0, 0, 0, 0, 0, 0},
                                           // 2,000,000 blocks of 4096 bytes: 7.6 GiB, beyond 32-bit byte counts
                                           SFigureCase{"AboveFourGiB", Blocks(4096, 1500000, 0, 500000), 0, "MB",
                                                       5859.375, 0, 1953.125, 75, 0, 25},
                                           SFigureCase{"SlotsThreeOfTen", Slots({4, 6}), 3, "MB", 3, 0, 0, 30, 0, 70},
                                           SFigureCase{"SlotsNone", Slots({}), 0, "MB", 0, 0, 0, 0, 0, 100},
                                           // more files than slots: the gauge is full, not beyond
                                           SFigureCase{"SlotsOverfull", Slots({4}), 9, "MB", 9, 0, 0, 100, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GaugeGeometry, BarWidthsAndPieAngle)
{
    // The shares come in the order free, deleted, used. Used takes 25 % of 320 = 80 pixels, and
    // free takes the other 240, because the deleted 15 % is counted with the free 60 %.
    const SBarGeometry bar = BarGeometry(320, 60, 15, 25);
    EXPECT_EQ(bar.m_usedWidth, 80);
    EXPECT_EQ(bar.m_freeWidth, 240);
    EXPECT_EQ(bar.m_freeStart, 80);
    // 0.4 % of 320 is 1.28, cut to a width of 1. The free part then starts at 2, not 1, unlike the
    // wide bar above, where it starts exactly at the used width.
    const SBarGeometry tiny = BarGeometry(320, 99.6, 0, 0.4);
    EXPECT_EQ(tiny.m_usedWidth, 1);
    EXPECT_EQ(tiny.m_freeStart, 2);
    EXPECT_EQ(BarGeometry(100, 99.9, 0, 0.1).m_freeStart, 0) << "used width 0: green from 0";
    EXPECT_DOUBLE_EQ(PieFreeAngle(50, 0, 50), 180.0);
    EXPECT_DOUBLE_EQ(PieFreeAngle(100, 0, 0), 360.0);
    // A negative angle is the answer when no share is large enough to draw, so callers have to
    // test the sign before using it.
    EXPECT_LT(PieFreeAngle(0, 0, 0), 0.0);
    EXPECT_LT(PieFreeAngle(0.5, 0.2, 0.2), 0.0) << "every share below 1 %";
}
