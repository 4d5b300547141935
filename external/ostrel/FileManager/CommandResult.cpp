/*
 * Turns a result number into its log name or its user text by using the number itself as the index
 * into one table. Both lookups pass the same range check first, so they answer every int, in or
 * out of range.
 */
#include "FileManager/CommandResult.h"

#include <iterator>

namespace Ostrel::FileManager
{
namespace
{
struct SResultTexts
{
    const char* m_name;
    const char* m_text;
};

// Rows stand in the order of ECommandResult: ResultLocalFileAccess is 7, so its row must be the
// eighth.
constexpr SResultTexts ResultTexts[] = {
    {"Success", "Success"},
    {"NotReady", "Synth is not ready"},
    {"UpToDate", "Synth is up to date"},
    {"Cancelled", "Cancelled by user"},
    {"GenericError", "Generic error"},
    {"ArgumentError", "Input argument error"},
    {"FileExists", "File already exists"},
    {"LocalFileAccess", "Unable to access local file"},
    {"InvalidChecksum", "File has invalid checksum"},
    {"UnsupportedVersion", "File has unsupported version"},
    {"LocalFolderAccess", "Unable to access local folder"},
    {"WrongType", "File is not of the required type"},
    {"SeveralPartitions", "File operations over several partitions not permitted"},
    {"FileSystemTooSmall", "File system is too small for files"},
    {"BankTooSmall", "Bank is too small for files"},
    {"FileSystemFull", "File system is full"},
    {"PartitionNotRegistered", "Partition is not registered"},
    {"PartitionListFull", "Partition list is full"},
    {"NotAllowed", "Operation is not allowed"},
};
// Catches a code added without its row, or the reverse (19 of each now), but not two rows that
// changed places.
static_assert(std::size(ResultTexts) == ResultCount);

bool IsKnown(int result)
{
    // Negative numbers and those from 19 up get the callers' fallback strings.
    return result >= 0 && result < int(std::size(ResultTexts));
}
} // namespace

wxString GetCommandResultText(int result)
{
    return IsKnown(result) ? ResultTexts[result].m_text : "Unknown error";
}

const char* GetCommandResultName(int result)
{
    return IsKnown(result) ? ResultTexts[result].m_name : "Unknown";
}
} // namespace Ostrel::FileManager
