#pragma once

#include "FileManager/FileLocation.h"

#include <wx/string.h>

namespace Ostrel::FileManager
{
// Results of the file commands of ICommand and ICommandEx; 0 is success.
enum ECommandResult : int
{
    ResultSuccess = 0,
    ResultNotReady = 1,  // the file manager takes no command now
    ResultUpToDate = 2,  // nothing needs to be sent
    ResultCancelled = 3, // cancelled by the user; not a failure to report
    ResultGenericError = 4,
    ResultArgumentError = 5,
    ResultFileExists = 6,
    ResultLocalFileAccess = 7,
    ResultInvalidChecksum = 8,
    ResultUnsupportedVersion = 9,
    ResultLocalFolderAccess = 10,
    ResultWrongType = 11,
    ResultSeveralPartitions = 12,
    ResultFileSystemTooSmall = 13,
    ResultBankTooSmall = 14,
    ResultFileSystemFull = 15,
    ResultPartitionNotRegistered = 16,
    ResultPartitionListFull = 17,
    ResultNotAllowed = 18,
    ResultCount
};

// The user's text of a result ("Synth is not ready"); "Unknown error" for any other value.
wxString GetCommandResultText(int result);
// A stable identifier of a result for logs ("NotReady"); "Unknown" for any other value.
const char* GetCommandResultName(int result);

// Outcome of one finished job, as OnCommandCompleted reports it.
struct SCommandResult
{
    // Values of m_result.
    enum EOutcome : int
    {
        OutcomeSuccess = 0,
        OutcomeCancelled = 1,
        OutcomeFailed = 2,
        OutcomeOther = 4,
    };

    int m_command = 0; // ECommand
    int m_result = OutcomeSuccess;
    SFileLocation m_location; // bank and location -1 when the job concerns the whole partition
    wxString m_message;       // "<command> completed successfully.", " cancelled." or " failed: ..."
    wxString m_detail;        // local path of a download or upload; empty otherwise
};
} // namespace Ostrel::FileManager
