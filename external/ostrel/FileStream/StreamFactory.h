#pragma once

#include "FileStream/Convert.h"
#include "FileStream/Error.h"

#include <wx/string.h>

namespace Ostrel::Protocol::FileTransfer
{
class CFile;
}

namespace Ostrel::FileStream
{
class CVokraFileInputStream;

// Tells the three kinds of local instrument file apart: 1 a BIN container (by its tag alone), 2 a
// program container (magic and accepted version), 3 a plain file. Returns 0, or 5 when the path is
// not a readable regular file (the type then stays 3).
EError ProbeContainerType(const wxString& path, int& type);

// Opens a local instrument file for sending: probes it, creates the matching stream bound to `item`
// (BIN and program containers verify their checksum unless skipChecksum), fills the item from the
// file's header (for a BIN container holding a program, also the program's bank and, when the BIN
// header gives none, its version) and lets `converter` correct bank and location (null: none).
// Returns 0 and the new stream, which the caller owns and deletes; on any error returns the code and
// leaves `stream` null. The item must outlive the stream. GUI thread only.
EError OpenInputStream(const wxString& path, CVokraFileInputStream*& stream, Protocol::FileTransfer::CFile& item,
                       const IConvert* converter, bool skipChecksum);
} // namespace Ostrel::FileStream
