/*
 * Names an uploaded item locally; a nameless one gets its prefix here because SafePathComponent
 * would let a bare ".vos" through unchanged.
 */
#include "FileManager/UploadName.h"

#include "FileManager/detail/Naming.h"
#include "Protocol/FileTransfer/File.h"

namespace Ostrel::FileManager
{
wxString GetUploadFileName(const Ostrel::Protocol::FileTransfer::CFile& item)
{
    wxString name = item.GetFileName();
    if (item.GetName().empty())
        name = "Unnamed" + name;
    return detail::SafePathComponent(name);
}
} // namespace Ostrel::FileManager
