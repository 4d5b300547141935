/*
 * Turns stream result codes into sentences for the user and names for logs. Both lookups apply the
 * same range test before indexing one constant table, so an unknown code gets a fallback text.
 */
#include "FileStream/Error.h"

namespace Ostrel::FileStream
{
namespace
{
struct SErrorInfo
{
    const char* name;
    const char* text;
};

// The row position is the code: row 3 answers ErrorChecksum. A new EError value needs its row at
// the same index.
constexpr SErrorInfo ErrorTable[] = {
    {"ErrorNone", "Success"},
    {"ErrorGeneric", "Error"},
    {"ErrorHeader", "Header error"},
    {"ErrorChecksum", "Checksum error (File seems broken)"},
    {"ErrorArgument", "Argument error"},
    {"ErrorFile", "File error"},
    {"ErrorInternal", "Internal error"},
    {"ErrorTag", "Tag error"},
    {"ErrorVersion", "Version error"},
    {"ErrorMemory", "Memory error"},
    {"ErrorStreamRead", "Stream read error"},
    {"ErrorStreamEof", "Stream EOF error"},
};

constexpr int ErrorCount = int(sizeof ErrorTable / sizeof ErrorTable[0]);
} // namespace

wxString GetErrorText(int code)
{
    return code >= 0 && code < ErrorCount ? wxString(ErrorTable[code].text) : wxString("Undefined error");
}

const char* GetErrorName(int code)
{
    return code >= 0 && code < ErrorCount ? ErrorTable[code].name : "ErrorUndefined";
}
} // namespace Ostrel::FileStream
