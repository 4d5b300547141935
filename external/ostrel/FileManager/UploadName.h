#pragma once

#include <wx/string.h>

namespace Ostrel::Protocol::FileTransfer
{
class CFile;
}

namespace Ostrel::FileManager
{
// The file name an upload gives the item on the computer: its name and extension as one safe path
// component, "Unnamed" in front of the extension of an item without a name.
wxString GetUploadFileName(const Ostrel::Protocol::FileTransfer::CFile& item);
} // namespace Ostrel::FileManager
