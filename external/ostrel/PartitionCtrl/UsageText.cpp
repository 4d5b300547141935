/*
 * Turns a partition record into display figures, and such figures into sentences, bar widths and a
 * pie angle. ComputeUsage yields amounts with their unit, as UsageText takes them, or file and
 * slot counts, as CountText takes them, plus the percentages that BarGeometry and PieFreeAngle
 * work on. The functions share no state, so each result depends on its arguments alone.
 */
#include "PartitionCtrl/UsageText.h"

#include <algorithm>

namespace Ostrel::PartitionCtrl
{
wxString CountText(bool circle, const wxString& partitionName, uint64_t used, uint64_t total)
{
    const auto u = static_cast<unsigned long long>(used);
    const auto t = static_cast<unsigned long long>(total);
    if (circle)
        return total != 0 ? wxString::Format("%llu / %llu used", u, t) : wxString("-- / -- used");
    return total != 0 ? wxString::Format("%s partition: %llu/%llu used.", partitionName, u, t)
                      : wxString("Partition: --/-- used.");
}

wxString UsageText(bool circle, const wxString& partitionName, double used, double deleted, double free,
                   const wxString& unit, bool withNote)
{
    const wxString note = withNote ? wxString::Format(" (of which %.1f %s deleted)", deleted, unit) : wxString();
    const bool none = used == 0 && deleted == 0 && free == 0;
    if (circle)
    {
        if (none)
            return wxString::Format("-- %s used, -- %s free", unit, unit);
        return wxString::Format("%.1f %s used, %.1f %s free%s", used, unit, deleted + free, unit, note);
    }
    if (none)
        return wxString::Format("Partition: -- %s used,", unit) + wxString::Format(" -- %s available.", unit);
    return wxString::Format("%s partition: %.1f %s used,", partitionName, used, unit) +
           wxString::Format(" %.1f %s available%s.", deleted + free, unit, note);
}

SUsageFigures ComputeUsage(const Ostrel::Protocol::FileTransfer::SPartitionRecord& record, size_t fileCount)
{
    SUsageFigures figures;
    figures.m_slotCounted = record.m_info.m_slotCounted;
    if (figures.m_slotCounted)
    {
        figures.m_fileCount = fileCount;
        figures.m_slotTotal = record.m_info.GetTotalSlots();
        // Whole percent, rounded down: 5 files in 8 slots give 500 / 8 = 62, leaving 38 free.
        // Without slots the result is 0 used and 100 free.
        const uint64_t percent =
            figures.m_slotTotal == 0 ? 0 : std::min<uint64_t>(100, figures.m_fileCount * 100 / figures.m_slotTotal);
        figures.m_used = static_cast<double>(figures.m_fileCount);
        figures.m_usedPercent = static_cast<double>(percent);
        figures.m_freePercent = 100.0 - figures.m_usedPercent;
        return figures;
    }
    const uint64_t blockSize = record.m_info.m_blockSize;
    const uint64_t blocks = uint64_t(record.m_freeBlocks) + record.m_usedBlocks + record.m_deletedBlocks;
    double divisor = 1048576.0;
    // An empty record keeps the unit of the reset display.
    if (blocks * blockSize != 0 && static_cast<double>(blocks * blockSize) / 1048576.0 < 1.0)
    {
        // The whole partition picks the unit, so all three amounts share it: 100 blocks of 4096
        // bytes are 409600 bytes, about 0.39 MB, and count as 400 KB.
        figures.m_unit = "KB";
        divisor = 1024.0;
    }
    auto size = [&](uint64_t count) { return static_cast<double>(count * blockSize) / divisor; };
    figures.m_used = size(record.m_usedBlocks);
    figures.m_deleted = size(record.m_deletedBlocks);
    figures.m_free = size(record.m_freeBlocks);
    const double total = size(blocks);
    // A zero total would divide by zero; the shares then stay 0, for which PieFreeAngle returns
    // -1.
    if (total > 0)
    {
        figures.m_freePercent = figures.m_free * 100.0 / total;
        figures.m_deletedPercent = figures.m_deleted * 100.0 / total;
        figures.m_usedPercent = figures.m_used * 100.0 / total;
    }
    return figures;
}

SBarGeometry BarGeometry(int width, double free, double deleted, double used)
{
    SBarGeometry geometry;
    // The casts truncate: 320 pixels with 25% used and 75% free or deleted give 80 and 240, with
    // green from 80. With 0.5% used, 1.6 becomes 1 and the start moves to 2; below one pixel it
    // stays 0.
    geometry.m_usedWidth = static_cast<int>(width * used / 100.0);
    geometry.m_freeWidth = static_cast<int>(width * (free + deleted) / 100.0);
    if (geometry.m_usedWidth >= 1)
        geometry.m_freeStart = geometry.m_usedWidth == 1 ? 2 : geometry.m_usedWidth;
    return geometry;
}

double PieFreeAngle(double free, double deleted, double used)
{
    if (free == 0 && deleted == 0 && used == 0)
        return -1.0;
    // Each part is cut to a whole percent, so their sum, not 100, is the divisor: 66.7 and 33.3
    // become 66 and 33, and 66 / 99 * 360 is 240.
    const int a = static_cast<int>(free + deleted);
    const int b = static_cast<int>(used);
    // Shares such as 0.5 and 0.4 both truncate to 0 and would divide by zero.
    if (a + b == 0)
        return -1.0;
    return static_cast<double>(a) / (a + b) * 360.0;
}
} // namespace Ostrel::PartitionCtrl
