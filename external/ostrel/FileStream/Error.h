#pragma once

#include <wx/string.h>

namespace Ostrel::FileStream
{
// Result of every operation of the instrument-file streams; 0 is success. The values are shared with
// callers that map them to their own codes (checksum and version errors in particular).
enum EError : int
{
    ErrorNone = 0,        // "Success"
    ErrorGeneric = 1,     // "Error": an unspecified stream failure
    ErrorHeader = 2,      // "Header error": a container header or information block that is unusable
    ErrorChecksum = 3,    // "Checksum error (File seems broken)"
    ErrorArgument = 4,    // "Argument error": no item bound to the stream
    ErrorFile = 5,        // "File error": the file cannot be opened, created, written or completed
    ErrorInternal = 6,    // "Internal error"
    ErrorTag = 7,         // "Tag error": wrong container tag or magic
    ErrorVersion = 8,     // "Version error": container or format version not supported
    ErrorMemory = 9,      // "Memory error"
    ErrorStreamRead = 10, // "Stream read error"
    ErrorStreamEof = 11,  // "Stream EOF error"
};

// The user's sentence for a code; "Undefined error" for any value outside 0..11.
wxString GetErrorText(int code);
// A stable identifier for logs ("ErrorChecksum"); "ErrorUndefined" outside 0..11.
const char* GetErrorName(int code);
} // namespace Ostrel::FileStream
