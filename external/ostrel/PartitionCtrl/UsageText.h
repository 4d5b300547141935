#pragma once

#include "Protocol/FileTransfer/File.h"

#include <cstdint>
#include <wx/string.h>

// The numbers and texts of a partition's usage display, apart from the windows that show them.
namespace Ostrel::PartitionCtrl
{
// "%d / %d used" (circle) or "%s partition: %d/%d used." (bar); dashes without slots.
wxString CountText(bool circle, const wxString& partitionName, uint64_t used, uint64_t total);
// "%.1f %s used, %.1f %s free" (circle) or "%s partition: %.1f %s used, %.1f %s available." (bar),
// deleted space counted as free; dashes when all three are 0; withNote adds what is deleted.
wxString UsageText(bool circle, const wxString& partitionName, double used, double deleted, double free,
                   const wxString& unit, bool withNote);

// The usage of a partition record in the unit the panel shows it.
struct SUsageFigures
{
    bool m_slotCounted = false;
    wxString m_unit = "MB";
    double m_used = 0.0; // in the unit (slot-counted: files)
    double m_deleted = 0.0;
    double m_free = 0.0;
    // Shares in percent of the whole partition, each 0 to 100.
    double m_freePercent = 0.0;
    double m_deletedPercent = 0.0;
    double m_usedPercent = 0.0;
    uint64_t m_fileCount = 0; // slot-counted: files
    uint64_t m_slotTotal = 0; // slot-counted: slots
};

// Block-counted partitions in MB (KB below one MB), in 64-bit arithmetic; slot-counted ones by file
// count against the slots, the percentage held to 100 when more files than slots are reported.
SUsageFigures ComputeUsage(const Ostrel::Protocol::FileTransfer::SPartitionRecord& record, size_t fileCount);

// The bar gauge's widths in pixels for a width w.
struct SBarGeometry
{
    int m_usedWidth = 0;
    int m_freeWidth = 0;
    int m_freeStart = 0; // where the green part and its black line begin
};
SBarGeometry BarGeometry(int width, double free, double deleted, double used);
// The pie's free (and deleted) angle in degrees, 0 to 360; negative when nothing is drawn.
double PieFreeAngle(double free, double deleted, double used);
} // namespace Ostrel::PartitionCtrl
