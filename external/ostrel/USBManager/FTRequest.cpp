/*
 * Runs one file manager call for a queue entry and turns its result code into status text. Execute
 * picks the row of texts by request number, calls the start function given to the constructor and
 * stores the result for GetResult. SetFiles matters for downloads: it must come before
 * ReportNotRun, which can name only the files stored there.
 */
#include "USBManager/FTRequest.h"

#include "FileManager/CommandCodes.h"
#include "FileManager/CommandResult.h"
#include "FileManager/ICallback.h"
#include "USBManager/ClientFactory.h"

#include <iterator>

namespace Ostrel::USBManager
{
namespace
{
using namespace Ostrel::FileManager;

struct SFTRequestRow
{
    const char* m_failureFormat; // one "%s" for the result's text
    const char* m_failureTitle;  // empty: no title and no message
};

// In the order of CFTRequest::ERequest.
const SFTRequestRow FTRequestRows[] = {
    {"GetPartitionList failed: %s", "File Listing Failed"},
    {"GetPartitionStatesAndFileLists failed: %s", "File Listing Failed"},
    {"GetPartitionStateAndFileList failed: %s", "File Listing Failed"},
    {"InvalidateEnable failed: %s", ""},
    {"InvalidatePartition failed: %s", ""},
    {"InvalidateFile failed: %s", ""},
    {"Unable to download: %s", "Download Failed"},
    {"Unable to download: %s", "Download Failed"},
    {"Unable to upload: %s", "Upload Failed"},
    {"Unable to delete: %s", "Delete Failed"},
    {"Unable to convert: %s", "Convert Failed"},
    {"GetDependency failed: %s", ""},
    {"Unable to swap: %s", "Swap Failed"},
    {"Unable to move: %s", "Move Failed"},
    {"Unable to copy: %s", "Copy Failed"},
    {"Unable to rename: %s", "Rename Failed"},
    {"Clean failed: %s", "Clean Failed"},
    {"Format failed: %s", "Format Failed"},
    {"SetDependency failed: %s", ""},
    {"Unable to set focus: %s", ""},
    {"Unable to get focus: %s", ""},
    {"Unable to set category: %s", "Set Category Failed"},
};
// The enum value is the row index, so a request added to ERequest needs its row at the same
// position. This check catches a wrong number of rows, not a wrong order.
static_assert(std::size(FTRequestRows) == CFTRequest::SetCategory + 1, "one row per request");
} // namespace

void CFTRequest::SetFiles(const SFileLocation& location, const wxArrayString& paths)
{
    m_hasFiles = true;
    m_filesLocation = location;
    m_paths = paths;
}

int CFTRequest::Execute()
{
    const SFTRequestRow& row = FTRequestRows[m_request];
    // With no session to ask, the text comes from GetCommandResultText, and no title or message is
    // passed.
    if (!m_fileManager)
    {
        m_result = ResultNotReady;
        SetFailure(wxString::Format(row.m_failureFormat, GetCommandResultText(m_result)));
        return m_result;
    }
    int result = m_start(*m_fileManager);
    // ResultUpToDate is a success for this request alone; from a plain Download it is a failure.
    // The flag makes IsComplete true, so the entry need not wait for a transfer.
    if (m_request == DownloadIfChanged && result == ResultUpToDate)
    {
        m_isUpToDate = true;
        result = ResultSuccess;
    }
    m_result = result;
    if (result == 0)
        return 0;
    const wxString title = row.m_failureTitle;
    SetFailure(wxString::Format(row.m_failureFormat, m_fileManager->GetResultText(result)), title,
               title.empty() ? wxString() : m_fileManager->GetLastError());
    return result;
}

// An entry without SetFiles has no paths and reports nothing. With three paths the listener gets
// three failed download results that share one location and message.
void CFTRequest::ReportNotRun(ICallback& listener, const wxString& message) const
{
    for (const wxString& path : m_paths)
        listener.OnCommandCompleted({CommandDownload, SCommandResult::OutcomeFailed, m_filesLocation, message, path});
}
} // namespace Ostrel::USBManager
