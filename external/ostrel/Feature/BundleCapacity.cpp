/*
 * Decides whether a bundle can be downloaded and words the reasons when it cannot. SumByPartition
 * gives one total per partition name, and CheckCapacity compares each with the room in the
 * partition cache: a slot-counted partition is measured in programs against one bank, the others
 * in bytes against their blocks. The flags only go from true to false and the size texts pile up,
 * so one failing partition does not hide another.
 */
#include "Feature/BundleCapacity.h"

#include "Feature/BundleFiles.h"
#include "FileManager/ICommandEx.h"
#include "FileManager/SPartitionCache.h"
#include "Protocol/FileTransfer/File.h"

#include <wx/arrstr.h>

namespace Ostrel::Feature
{
namespace
{
constexpr double BytesPerMB = 1048576.0;

wxString Plural(int64_t count)
{
    return count == 1 ? "" : "s";
}
} // namespace

// Walks all files the partition cache holds and compares their bank. A partition index out of
// range counts as 0 files instead of reaching GetPartitionConst.
int CountBankFiles(const Ostrel::FileManager::ICommandEx& command, int partition, int bank)
{
    if (partition < 0 || partition >= command.GetPartitionCount())
        return 0;
    const auto& cache = command.GetPartitionConst(partition);
    int count = 0;
    for (auto it = cache.FilesBegin(); it != cache.FilesEnd(); ++it)
        if (it->second->GetBank() == bank)
            ++count;
    return count;
}

wxArrayString GetBankChoices(const Ostrel::FileManager::ICommandEx& command, const CBundleFileList& list)
{
    wxArrayString choices;
    const wxArrayString programs = list.GetProgramNames();
    // The first program's path alone picks the partition whose banks are offered. A list without
    // programs, or a first folder the instrument does not have, gives no choices.
    int partition = -1;
    if (programs.empty() || !GetPartitionOfPath(command, programs[0], partition))
        return choices;
    const auto& info = command.GetPartitionConst(partition).GetRecord().m_info;
    // Bounded by MaxBanks as well as by the count in the record, so a larger reported count cannot
    // carry the index past that limit.
    for (uint32_t bank = 0; bank < info.m_bankCount && bank < Ostrel::Protocol::FileTransfer::MaxBanks; ++bank)
    {
        const int count = CountBankFiles(command, partition, static_cast<int>(bank));
        choices.Add(wxString::Format("%s (%d program%s)",
                                     Ostrel::Protocol::FileTransfer::FromWindows1252(
                                         info.m_banks[bank].m_name, Ostrel::Protocol::FileTransfer::NameFieldLength),
                                     count, Plural(count)));
    }
    return choices;
}

SCapacityCheck CheckCapacity(const Ostrel::FileManager::ICommandEx& command, const CBundleFileList& list, int bank,
                             bool isReplace)
{
    SCapacityCheck check;
    // With false, sounds already on the instrument are left out, so the byte totals cover just
    // what has to be sent.
    const auto totals = SumByPartition(command, list, false);
    int64_t programs = 0;
    uint64_t totalBytes = 0;
    for (const auto& [name, total] : totals)
    {
        const Ostrel::FileManager::SPartitionCache* cache = FindPartitionByName(command, name);
        if (!cache)
        {
            // Never measured against another partition's room.
            check.fits = check.sizeFits = false;
            check.sizeText += wxString::Format("The bundle names the partition %s, which this instrument does not "
                                               "have.\n",
                                               name);
            continue;
        }
        const auto& record = cache->GetRecord();
        if (record.m_info.m_slotCounted)
        {
            const int partition = record.m_index;
            // A negative or too large bank index gives 0 slots, so the programs do not fit, and
            // m_banks is not read outside its range.
            const uint32_t slots = bank >= 0 && static_cast<uint32_t>(bank) < record.m_info.m_bankCount &&
                                           static_cast<size_t>(bank) < Ostrel::Protocol::FileTransfer::MaxBanks
                                       ? record.m_info.m_banks[bank].m_slotCount
                                       : 0;
            // Signed, as a bank may hold more files than it has slots. With 128 slots, 100 files
            // and 30 programs to add, capacity is 28 and the text asks for 2 more locations; when
            // replacing, capacity is 128 and they fit.
            const int64_t capacity =
                isReplace ? int64_t{slots} : int64_t{slots} - CountBankFiles(command, partition, bank);
            programs = static_cast<int64_t>(total);
            check.bankFits = capacity >= programs;
            check.fits = check.fits && check.bankFits;
            if (!check.bankFits)
                check.bankText =
                    isReplace ? wxString::Format("Program bundle contains %lld programs, but bank can only contain "
                                                 "%lld.\n",
                                                 static_cast<long long>(programs), static_cast<long long>(capacity))
                              : wxString::Format("Bank requires %lld additional free location%s.\n",
                                                 static_cast<long long>(programs - capacity),
                                                 programs - capacity > 1 ? "s" : "");
            continue;
        }
        totalBytes += total;
        const uint64_t blockSize = record.m_info.m_blockSize;
        // Deleted blocks count as room. Widening the first operand makes the sum and the product
        // 64-bit; in 32 bits a large partition would wrap to a small size.
        const uint64_t available = (uint64_t{record.m_freeBlocks} + record.m_deletedBlocks) * blockSize;
        if (total <= available)
            continue;
        check.fits = check.sizeFits = false;
        // Used space tells the two refusals apart. With 15 MB available and 85 MB used, a need of
        // 20 MB asks for 5.0 MB more, which deleting sounds can give; a need of 120 MB exceeds the
        // whole 100 MB, so deleting cannot help.
        const uint64_t whole = available + uint64_t{record.m_usedBlocks} * blockSize;
        check.sizeText +=
            total < whole
                ? wxString::Format("%s partition requires an additional %.1f MB of free space.\nPlease delete some "
                                   "sounds and try again.",
                                   name, static_cast<double>(total - available) / BytesPerMB)
                : wxString::Format("The bundle does not fit in this product: %s partition is not big enough.\nThe "
                                   "bundle contains %.1f MB, but partition size is %.1f MB.",
                                   name, static_cast<double>(total) / BytesPerMB,
                                   static_cast<double>(whole) / BytesPerMB);
    }
    check.summary = totalBytes != 0 ? wxString::Format("Total download size is %.1f MB.",
                                                       static_cast<double>(totalBytes) / BytesPerMB)
                                    : wxString("All pianos/samples are already downloaded.");
    check.summary += wxString::Format("\n\nProgram bundle contains %lld program%s:", static_cast<long long>(programs),
                                      programs > 1 ? "s" : "");
    return check;
}
} // namespace Ostrel::Feature
